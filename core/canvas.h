#pragma once

#include "core/colour.h"
#include "core/glyphs.h"

#include <QFont>
#include <QImage>
#include <QRegion>
#include <functional>
#include <vector>

class QPainter;

namespace bf {

class Canvas;

// A surface's persistent image, passed by reference: taking it copies nothing.
struct SurfaceImage
{
    const Canvas *canvas;
};

enum class LineStyle { Line, Box, FilledBox };

// The drawable area of a picture surface: a persistent image measured in
// pixels from its top-left, with a text cursor, a pen colour and a font.
//
// A canvas can show another canvas's image as its picture without copying it
// (setPicture(SurfaceImage)). While it does, the other canvas saves the few
// pixels it is about to overwrite in the part this one shows, so this canvas
// keeps showing the image as it was when it was set, until it is set again.
// Setting it again costs nothing beyond reporting what changed.
class Canvas
{
public:
    explicit Canvas(QSize size = {}, QRgb background = qRgb(255, 255, 255),
                    QRgb foreground = qRgb(0, 0, 0));
    ~Canvas();
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    int ScaleWidth() const { return mSize.width(); }
    int ScaleHeight() const { return mSize.height(); }
    QSize size() const { return mSize; }
    QRect rect() const { return QRect(QPoint(), mSize); }

    // New drawable size; what was drawn stays at the top-left, new parts are background.
    void resize(QSize size);

    SurfaceImage Image() const { return {this}; }
    // The persistent image as it is now, as a value of its own.
    QImage snapshot() const;

    // Replaces all drawn with the picture at the top-left, the rest background.
    // With autoSize the canvas first takes the picture's size.
    void setPicture(const QImage &picture, bool autoSize);
    // The same with another canvas's image, shared rather than copied.
    void setPicture(SurfaceImage image);

    void Cls();

    float CurrentX = 0;
    float CurrentY = 0;

    // Colour 0x00BBGGRR; anything else (NoColour) is refused and leaves the pen as it was.
    bool setForeColor(Colour colour);
    Colour ForeColor() const { return fromRgb(mForeground); }

    void setFont(const QFont &font);
    const QFont &font() const { return mFont; }
    // False when the size is not a positive number of points.
    bool setFontSize(double points);

    // Draws text with its cell's top-left at the cursor, in the pen colour;
    // only glyph pixels change. The cursor then moves to the start of the next line.
    void Print(const QString &text);

    // The colour of a pixel of the persistent image, NoColour outside it.
    Colour Point(float x, float y) const;

    // Copies the whole image unscaled with its top-left at (x, y), clipped.
    void PaintPicture(SurfaceImage image, float x, float y);

    // From corner to corner, both included, in the colour.
    void Line(float x1, float y1, float x2, float y2, Colour colour, LineStyle style);

    // Draws the part area of the persistent image at the same place on painter.
    void paint(QPainter &painter, const QRect &area) const;

    // Told which part of the persistent image changed.
    void setChangeHandler(std::function<void(const QRegion &)> handler) { mChanged = std::move(handler); }

private:
    QRgb pixelAt(int x, int y) const;
    void unlink();
    void materialise();
    void willWrite(const QRect &area);
    void changed(const QRegion &area);
    void stashFromSource(const QRect &area);
    void paintComposed(QPainter &painter, const QRect &area) const;

    QSize mSize;
    QImage mImage; // own pixels; unused while mSource is set
    QRgb mBackground;
    QRgb mForeground;
    QFont mFont;
    int mLineHeight = 0;
    GlyphCache mGlyphs;

    const Canvas *mSource = nullptr; // whose image this canvas shows as its picture
    QImage mStash;                   // the source's pixels as they were when shown
    QRegion mStashed;                // where mStash holds them
    mutable std::vector<Canvas *> mViewers; // canvases showing this one's image

    std::function<void(const QRegion &)> mChanged;
};

} // namespace bf
