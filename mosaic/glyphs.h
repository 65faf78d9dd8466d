#pragma once

#include <QFont>
#include <QHash>
#include <QRect>
#include <QRgb>
#include <QString>
#include <vector>

namespace bf {

// The blank border around a glyph's ink box in the image it is rendered into.
inline constexpr int GlyphMargin = 4;

// The pixels that drawText sets for one text, without antialiasing, as runs
// relative to the top-left of its character cell.
struct GlyphMask
{
    struct Span
    {
        int y, x0, x1; // x1 exclusive
    };
    std::vector<Span> spans;
    QRect bounds; // of all spans; empty when nothing is drawn
};

// Sets mask's pixels, its cell's top-left at cell, to colour in an RGB32 image
// given as the first pixel of its row firstRow and its row stride (in
// pixels), which holds the rows of clip; only the pixels inside clip change.
// Takes raw rows so that threads drawing disjoint bands of one image never
// touch the image's shared state, and so that a band may be drawn alone.
void fillGlyph(QRgb *pixels, qsizetype stride, const GlyphMask &mask, QPoint cell, QRgb colour,
               const QRect &clip, int firstRow = 0);
// The same where area is the mask's box at cell already clipped, and not empty.
void fillClippedGlyph(QRgb *pixels, qsizetype stride, const GlyphMask &mask, QPoint cell, QRgb colour,
                      const QRect &area, int firstRow = 0);

// Renders each text once per font and keeps its mask, so that printing it
// again costs only its own pixels.
class GlyphCache
{
public:
    void setFont(const QFont &font);
    const QFont &font() const { return mFont; }
    const GlyphMask &mask(const QString &text);
    // The memory the masks rendered so far hold.
    qint64 bytes() const;

private:
    GlyphMask render(const QString &text) const;

    QFont mFont;
    QHash<QString, GlyphMask> mMasks;
};

} // namespace bf
