#pragma once

#include <QImage>
#include <QRect>
#include <vector>

class QPainter;

namespace bf {

// What a canvas shows while its picture is another canvas's image, shared
// rather than copied: the source's pixels, and those pixels as they were when
// the picture was set, kept only where the source has drawn over them since.
// The source calls keep() before every write, so the viewer goes on showing
// the picture it was given until it is given it again (takeKept()).
class PictureLink
{
public:
    // source is the shown canvas's own pixels, which must outlive the link;
    // size and background are the viewer's.
    PictureLink(const QImage &source, QSize size, QRgb background);

    // The source is about to write area: keeps what of it is shown and not
    // kept yet. False when the keeping buffer cannot be allocated.
    [[nodiscard]] bool keep(const QRect &area);

    // Forgets what was kept, so the source shows through as it is now;
    // returns a box around where that differs from what was shown.
    QRect takeKept();

    // Draws the shown picture's part area at the same place on painter.
    void paint(QPainter &painter, const QRect &area) const;

    // The shown colour of a pixel inside the viewer's size.
    QRgb pixel(int x, int y) const;

private:
    QRect rect() const { return QRect(QPoint(), mSize); }
    void copyToKept(const QRect &r);

    const QImage *mSource;
    QSize mSize;
    QRgb mBackground;
    QImage mKept; // the source's pixels as they were when shown
    // Where mKept holds them: disjoint rectangles, most often one between two
    // takes, so a print costs no region arithmetic.
    std::vector<QRect> mKeptRects;
};

} // namespace bf
