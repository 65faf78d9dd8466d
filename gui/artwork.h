#pragma once

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <array>
#include <future>
#include <optional>

namespace bf {

// A picture of the window's artwork, sharp at the screen's scale: it is kept
// at 1, 2 and 3 times its size (NAME.png, NAME@2x.png, NAME@3x.png) and drawn
// from the one that matches the device pixel ratio it is painted at. Only
// what is drawn is ever decoded: the one for the screen's ratio on a thread
// of its own from construction, so that the first paint finds it decoded;
// any other at the first paint that needs it.
class Artwork : public QLabel
{
public:
    Artwork(const QString &resource, QWidget *parent);

    // The picture drawn at ratio: the smallest at least as fine, else the
    // finest; decoded the first time it is asked for.
    const QPixmap &pixmapFor(qreal ratio) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QPixmap &atScale(int scale) const;

    QString mResource;
    mutable std::array<std::optional<QPixmap>, 3> mScales;
    // The picture being decoded ahead of the first paint, and its scale.
    mutable std::future<QImage> mDecoding;
    int mDecodingScale = 0;
};

} // namespace bf
