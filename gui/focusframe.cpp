/*
 * Draws the focus ring by cutting it into rectangles, those into lines one pixel thick, and those
 * into runs of one ink, chosen from the colour the caller reports under each pixel; the painter is
 * never read back.
 */
#include "gui/focusframe.h"

#include "gui/rules/contrast.h"

#include <QRegion>

namespace bf {

namespace {

// Fills one row (or column) of the ring, a rectangle for each stretch of pixels of one ink.
void fillLine(QPainter &painter, QPoint start, QPoint step, int length, const FocusInks &inks,
              const std::function<QRgb(int x, int y)> &under)
{
    int begin = 0;
    QRgb ink = focusInkOver(under(start.x(), start.y()), inks);
    // One step past the end closes the last run without asking for the colour there: with length 5
    // and inks A A B B B, rectangles are filled at i = 2 (pixels 0 to 1) and i = 5 (pixels 2 to
    // 4).
    for (int i = 1; i <= length; ++i) {
        const QPoint at = start + step * i;
        const QRgb next = i < length ? focusInkOver(under(at.x(), at.y()), inks) : ink;
        if (i < length && next == ink)
            continue;
        const QPoint from = start + step * begin;
        const QSize size = step.x() ? QSize(i - begin, 1) : QSize(1, i - begin);
        painter.fillRect(QRect(from, size), QColor::fromRgb(ink));
        begin = i;
        ink = next;
    }
}

} // namespace

void paintFocusFrameOver(const QWidget &widget, QPainter &painter, const QRect &area, const QRegion &exposed,
                         const std::function<QRgb(int x, int y)> &under)
{
    const FocusInks inks = focusInks(widget.palette().color(QPalette::Highlight).rgb());
    // A 10 by 10 area leaves 6 by 6 inside; one at most 4 pixels wide or high leaves nothing, so
    // the ring fills it.
    const QRect inside = area.adjusted(FocusFrameWidth, FocusFrameWidth, -FocusFrameWidth, -FocusFrameWidth);
    const QRegion ring = (QRegion(area) - QRegion(inside)).intersected(exposed);
    for (const QRect &part : ring) {
        // Along the part's longer side, so that a stretch of one ink is one rectangle.
        if (part.width() >= part.height()) {
            for (int y = part.top(); y <= part.bottom(); ++y)
                fillLine(painter, QPoint(part.left(), y), QPoint(1, 0), part.width(), inks, under);
        } else {
            for (int x = part.left(); x <= part.right(); ++x)
                fillLine(painter, QPoint(x, part.top()), QPoint(0, 1), part.height(), inks, under);
        }
    }
}

void paintFocusFrame(const QWidget &widget, QPainter &painter, const QRect &area)
{
    if (!widget.hasFocus())
        return;
    const QRgb background = widget.palette().color(widget.backgroundRole()).rgb();
    // One colour everywhere means one ink, so each line is a single rectangle.
    paintFocusFrameOver(widget, painter, area, QRegion(area), [background](int, int) { return background; });
}

} // namespace bf
