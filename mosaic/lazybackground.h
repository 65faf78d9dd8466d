#pragma once

#include <QImage>
#include <QRegion>
#include <functional>

class QPainter;

namespace bf {

// A canvas's background colour, and where the canvas has not written it yet.
// The background is written only where it is looked at or drawn over: a
// picture-sized canvas cleared at a drop and again at RUN is written once, at
// its first print, on several threads. Until then the pixels there are stale,
// and only this says which.
class LazyBackground
{
public:
    explicit LazyBackground(QRgb colour) : mColour(colour) {}

    QRgb colour() const { return mColour; }

    // Written everywhere: tested at every print.
    bool allSet() const { return mAllSet; }
    // Whether the pixel at p is background not written yet.
    bool isUnset(QPoint p) const { return mUnset.contains(p); }
    // The part of area whose pixels hold what they show.
    QRegion written(const QRect &area) const { return QRegion(area) - mUnset; }
    // From now on the background is unwritten where unset says, and only there.
    void setUnset(const QRegion &unset)
    {
        mUnset = unset;
        mAllSet = unset.isEmpty();
    }

    // Calls write(r) for each rectangle r of area where the background is not
    // written yet, to write it there; from then on it counts as written.
    void settle(const QRect &area, const std::function<void(const QRect &)> &write);

    // Draws the part area of pixels at the same place on painter, the
    // background where it is not written yet.
    void paint(QPainter &painter, const QImage &pixels, const QRect &area) const;

private:
    QRgb mColour;
    QRegion mUnset;
    bool mAllSet = true; // mUnset is empty
};

} // namespace bf
