/*
 * Has unwritten background filled in on demand, or paints it in its colour while leaving the stale
 * pixels as they are.
 */
#include "mosaic/lazybackground.h"

#include <QPainter>

namespace bf {

void LazyBackground::settle(const QRect &area, const std::function<void(const QRect &)> &write)
{
    const QRegion due = mUnset.intersected(area);
    for (const QRect &r : due)
        write(r);
    // The region shrinks only after the last write, so isUnset() still holds for these pixels
    // while write runs.
    setUnset(mUnset - due);
}

void LazyBackground::paint(QPainter &painter, const QImage &pixels, const QRect &area) const
{
    const QRegion unset = mUnset.intersected(area);
    if (unset.isEmpty()) {
        painter.drawImage(area.topLeft(), pixels, area);
        return;
    }
    for (const QRect &r : QRegion(area) - unset)
        painter.drawImage(r.topLeft(), pixels, r);
    for (const QRect &r : unset)
        painter.fillRect(r, QColor::fromRgb(mColour));
}

} // namespace bf
