#pragma once

#include <QLabel>
#include <QPixmap>
#include <array>

namespace bf {

// A picture of the window's artwork, sharp at the screen's scale: it is kept
// at 1, 2 and 3 times its size (NAME.png, NAME@2x.png, NAME@3x.png) and drawn
// from the one that matches the device pixel ratio it is painted at.
class Artwork : public QLabel
{
public:
    Artwork(const QString &resource, QWidget *parent);

    // The picture drawn at ratio: the smallest at least as fine, else the finest.
    const QPixmap &pixmapFor(qreal ratio) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::array<QPixmap, 3> mScales;
};

} // namespace bf
