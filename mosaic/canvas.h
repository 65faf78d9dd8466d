#pragma once

#include "mosaic/changehandler.h"
#include "mosaic/colour.h"
#include "mosaic/glyphs.h"
#include "mosaic/lazybackground.h"
#include "mosaic/rects.h"
#include "mosaic/sharedpicture.h"

#include <QFont>
#include <QImage>
#include <climits>
#include <functional>
#include <optional>

class QPainter;

namespace bf {

// The pixel a coordinate falls in, halves rounded up: floor(v + 0.5) by
// truncation. std::floor, on x86-64 processors without a rounding
// instruction, is a dozen dependent steps, and every print rounds twice.
// Values beyond an int's range (and NaN) give its ends.
inline int toPixel(float v)
{
    const float r = v + 0.5f;
    if (!(r > -2147483648.0f && r < 2147483648.0f))
        return r > 0 ? INT_MAX : INT_MIN;
    const int truncated = int(r);
    // Above 2^24 a float holds only whole numbers, so the truncation is exact
    // there and float(truncated) == r.
    return float(truncated) > r ? truncated - 1 : truncated;
}

enum class LineStyle { Line, Box, FilledBox };

// The drawable area of a picture surface: a persistent image measured in
// pixels from its top-left, with a pen colour, a font and a text cursor.
//
// A canvas can show another canvas's image as its picture without copying it
// (setPicture(const Canvas &)), and keeps what it shows unchanged while the
// other canvas goes on drawing: the sharing is ShownPicture's and Viewers'
// (sharedpicture.h). The background it has not written yet is LazyBackground's.
class Canvas
{
public:
    // The pen of a canvas before anything set it.
    static constexpr QRgb StartingPen = qRgb(0, 0, 0);

    explicit Canvas(QSize size = {}, QRgb background = qRgb(255, 255, 255), QRgb foreground = StartingPen);
    ~Canvas();
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    int ScaleWidth() const { return mSize.width(); }
    int ScaleHeight() const { return mSize.height(); }
    QSize size() const { return mSize; }
    QRect rect() const { return QRect(QPoint(), mSize); }

    // New drawable size; what was drawn stays at the top-left, new parts are
    // background. False, with nothing changed, when the pixels cannot be allocated.
    [[nodiscard]] bool resize(QSize size);

    // The persistent image as it is now, as a value of its own.
    QImage snapshot() const;

    // Replaces all drawn with the picture at the top-left, the rest background.
    // With autoSize the canvas first takes the picture's size. A picture of
    // that size in RGB32 is shared, not copied. False, with nothing changed,
    // when the picture is null or pixels cannot be allocated.
    [[nodiscard]] bool setPicture(const QImage &picture, bool autoSize);
    // Shows source's persistent image as it is now, shared rather than
    // copied; setting it again brings the view up to date.
    void setPicture(const Canvas &source);
    // Shows source's persistent image as it is now and from then on as it is
    // drawn, not as it was when set, and reports every change to it as a
    // change of this canvas: as if it were set again after each drawing, at
    // the cost of nothing kept. What the source clears and has not written yet
    // shows as it was. Setting a picture, or stopFollowing(), ends following.
    void followPicture(const Canvas &source);
    void stopFollowing() { mShown.setFollowing(false); }
    // Drawing on this canvas takes the picture into its own pixels, which ends following.
    bool isFollowing() const { return mShown.isFollowing(); }

    void Cls();

    float CurrentX = 0;
    float CurrentY = 0;

    // Colour 0x00BBGGRR; anything else (NoColour) is refused and leaves the pen as it was.
    bool setForeColor(Colour colour)
    {
        if (!isColour(colour))
            return false;
        mForeground = toRgb(colour);
        return true;
    }
    Colour ForeColor() const { return fromRgb(mForeground); }
    // The pen in the colour of a pixel as this canvas's pixels hold it.
    void setForeColorRgb(QRgb pixel) { mForeground = pixel | 0xFF000000; }

    void setFont(const QFont &font);
    const QFont &font() const { return mFont; }
    // The font as Print renders it (the surface's rendering options applied).
    const QFont &printFont() const { return mGlyphs.font(); }
    // False when the size is not a positive number of points.
    bool setFontSize(double points);

    // Draws text with its cell's top-left at the cursor, in the pen colour;
    // only glyph pixels change. The cursor then moves to the start of the next line.
    void Print(const QString &text);
    // The same for text whose mask is known, rendered in this canvas's font.
    void Print(const GlyphMask &mask) { Print(mask, QPoint(toPixel(CurrentX), toPixel(CurrentY))); }
    // The same where cell is the cursor's pixel, rounded already: the walk
    // rounds its point once for the colour it reads and the character it
    // prints. Inline, as the walk prints at every point.
    void Print(const GlyphMask &mask, QPoint cell)
    {
        CurrentX = 0;
        CurrentY += float(lineHeight());
        const QRect box = mask.bounds.translated(cell);
        if (box.isEmpty() || !overlaps(box, rect()))
            return;
        const QRect area = intersection(box, rect());
        (void)drawOver(area, [&] {
            QRgb *const pixels = writablePixels(); // before mRowStride, which it sets
            fillClippedGlyph(pixels, mRowStride, mask, cell, mForeground, area);
            return true;
        });
    }

    // The colour of a pixel of the persistent image, NoColour outside it.
    Colour Point(float x, float y) const
    {
        const std::optional<QRgb> pixel = pixelAt(QPoint(toPixel(x), toPixel(y)));
        return pixel ? fromRgb(*pixel) : NoColour;
    }
    // The pixel a point falls in as this canvas's pixels hold it, nothing
    // outside them. Inline, with its own pixels set: the walk reads one at
    // every point.
    std::optional<QRgb> pixelAt(QPoint pixel) const
    {
        const int px = pixel.x();
        const int py = pixel.y();
        if (px < 0 || py < 0 || px >= mSize.width() || py >= mSize.height())
            return std::nullopt;
        if (mShown.isSet() || !mBackground.allSet())
            return shownOrUnsetPixel(px, py);
        const QRgb *pixels = readablePixels();
        return pixels[qsizetype(py) * mRowStride + px];
    }

    // Copies source's whole image unscaled with its top-left at (x, y), clipped.
    void PaintPicture(const Canvas &source, float x, float y);

    // From corner to corner, both included, in the colour.
    void Line(float x1, float y1, float x2, float y2, Colour colour, LineStyle style);

    // Draws the part area of the persistent image at the same place on painter.
    void paint(QPainter &painter, const QRect &area) const;

    // Told of a box around the part of the persistent image that changed.
    void setChangeHandler(std::function<void(const QRect &)> handler) { mChanged.set(std::move(handler)); }

private:
    // Every drawing operation: the canvas takes its own pixels, the canvases
    // that show it keep what they show of area, draw changes the pixels, and
    // the change is reported. Each draw returns true; false refuses the write.
    template <typename Draw> bool write(const QRect &area, Draw &&draw)
    {
        if (area.isEmpty())
            return true;
        if (!materialise())
            return false;
        beforeWrite(area);
        if (!draw())
            return false;
        mChanged(area);
        return true;
    }
    // A write that draws over the pixels as they are: the background first.
    template <typename Draw> bool drawOver(const QRect &area, Draw &&draw)
    {
        return write(area, [&] {
            settle(rect());
            return draw();
        });
    }
    void settle(const QRect &area) const
    {
        if (!mBackground.allSet())
            settleSome(area);
    }
    void settleSome(const QRect &area) const;
    QRgb shownOrUnsetPixel(int px, int py) const;
    void showPicture(const Canvas &source, bool following);
    int lineHeight() { return mLineHeight ? *mLineHeight : measureLineHeight(); }
    int measureLineHeight();
    void beforeWrite(const QRect &area)
    {
        if (mViewers.showPartOf(area))
            keepForViewers(area);
    }
    void keepForViewers(const QRect &area);
    bool materialise() { return !mShown.isSet() || materialiseLinked(); }
    bool materialiseLinked();
    void replaceImage(const QImage &image);
    // mImage's pixels for writing (unshared, bits() having detached them) and
    // for reading, taken once and kept until mImage may have moved them:
    // bits() checks for sharing on every call, and a print must not pay that.
    QRgb *writablePixels() { return mWritable ? mWritable : takeWritablePixels(); }
    const QRgb *readablePixels() const { return mReadable ? mReadable : takeReadablePixels(); }
    QRgb *takeWritablePixels();
    const QRgb *takeReadablePixels() const;
    void forgetPixels() const { mWritable = nullptr, mReadable = nullptr; }

    QSize mSize;
    // Own pixels; null while mShown is set. Where mBackground says, they are
    // background not written yet (settle() writes it), so reading them
    // writes them: both are mutable.
    mutable QImage mImage;
    mutable LazyBackground mBackground;
    mutable QRgb *mWritable = nullptr;
    mutable const QRgb *mReadable = nullptr;
    mutable qsizetype mRowStride = 0; // in pixels, of both
    QRgb mForeground;
    QFont mFont;
    std::optional<int> mLineHeight;
    GlyphCache mGlyphs;

    ChangeHandler mChanged;
    ShownPicture mShown{mChanged, [this] { (void)materialise(); }}; // another canvas's image as the picture
    mutable Viewers mViewers;                                       // the canvases showing this one's image
};

} // namespace bf
