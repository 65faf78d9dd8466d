#include "mosaic/mosaic.h"

#include "mosaic/canvas.h"

#include <QHash>
#include <algorithm>

namespace bf {

MosaicGlyphs::MosaicGlyphs(const QFont &font, const QString &text) : mText(text)
{
    mCache.setFont(font);
    // Every mask is rendered before any is taken: the cache may move its
    // masks while it grows.
    for (const QChar c : text)
        (void)mCache.mask(QString(c));
    mByPosition.reserve(std::size_t(text.size()));
    for (const QChar c : text) {
        const GlyphMask &mask = mCache.mask(QString(c));
        mByPosition.push_back(&mask);
        mReach |= mask.bounds; // an empty box adds nothing
    }
}

MosaicWalk::MosaicWalk(const Canvas &source, Canvas &canvas, const MosaicGlyphs &glyphs, double spacing)
    : mSource(source), mCanvas(canvas), mGlyphs(glyphs), mSpacing(spacing)
{
}

void MosaicWalk::printPoint()
{
    mGridX += mSpacing;
    mCanvas.CurrentX = float(mGridX);
    mCanvas.CurrentY = float(mGridY);
    // Rounded once, for the colour read and for the print.
    const QPoint cell(toPixel(mCanvas.CurrentX), mRowPixel);
    // Outside the source there is no colour, and the pen stays as it was.
    if (const std::optional<QRgb> colour = mSource.pixelAt(cell))
        mCanvas.setForeColorRgb(*colour);
    if (mCharPos > 0)
        mCanvas.Print(mGlyphs.at(mCharPos), cell);
    mCharPos = nextCharPos(mCharPos, mGlyphs.length());
}

void MosaicWalk::walkToEnd()
{
    while (rowRemains()) {
        startRow();
        while (pointRemains())
            printPoint();
        endRow();
    }
}

PixelRows PixelRows::of(QImage &image)
{
    return {reinterpret_cast<QRgb *>(image.bits()), image.bytesPerLine() / qsizetype(sizeof(QRgb)),
            image.size()};
}

namespace {

// The grid values the walk takes along one axis of a length: it starts at 1
// and advances while the value before the advance lies below the length.
std::vector<int> gridValues(int length, int spacing)
{
    std::vector<int> values;
    for (qint64 before = 1; before < length; before += spacing)
        values.push_back(int(std::min<qint64>(before + spacing, INT_MAX)));
    return values;
}

// Where a grid value puts a cell on a canvas scale times the source's size;
// far beyond the edge all places are alike, and the glyph's box must not overflow.
int canvasPlace(int value, int scale)
{
    return int(std::min<qint64>(qint64(value) * scale, INT_MAX / 2));
}

// The walk's printed characters, in its order, whose glyphs may touch rows top
// to bottom (inclusive) of a canvas scale times the source's size: visit gets
// each one's cell on the canvas, its mask and its colour. pen is the canvas's
// pen before the walk (a point without colour keeps the colour before it).
template <typename Visit>
void visitCharacters(const MosaicSource &source, const MosaicGlyphs &glyphs, int spacing, QRgb pen, int scale,
                     int top, int bottom, Visit &&visit)
{
    if (glyphs.reachTop() > glyphs.reachBottom())
        return;
    const int width = source.size.width();
    const int height = source.size.height();
    const std::vector<int> xs = gridValues(width, spacing);
    const std::vector<int> ys = gridValues(height, spacing);
    std::vector<int> places(xs.size());
    std::transform(xs.begin(), xs.end(), places.begin(), [&](int x) { return canvasPlace(x, scale); });
    // The points of a row that lie inside the source come first; the rest keep
    // the colour of the last one, or the pen of the row before.
    const std::size_t inside = std::size_t(std::lower_bound(xs.begin(), xs.end(), width) - xs.begin());
    const auto colourAt = [&](int x, int y) {
        const int held = int(source.kept.indexOf(y));
        return 0xFF000000 | reinterpret_cast<const QRgb *>(source.rows->constScanLine(held))[x];
    };
    const qint64 cycle = glyphs.length() + 1;
    const qint64 perRow = qint64(xs.size());

    for (std::size_t row = 0; row < ys.size(); ++row) {
        const int y = ys[row];
        const int place = canvasPlace(y, scale);
        if (qint64(place) + glyphs.reachTop() > bottom || qint64(place) + glyphs.reachBottom() < top)
            continue;
        QRgb colour = pen;
        if (row > 0 && inside > 0)
            colour = colourAt(xs[inside - 1], ys[row - 1]);
        qint64 charPos = qint64(row) * perRow % cycle;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            if (i < inside && y < height)
                colour = colourAt(xs[i], y);
            if (charPos > 0)
                visit(QPoint(places[i], place), charPos, colour);
            charPos = charPos + 1 == cycle ? 0 : charPos + 1;
        }
    }
}

// Whether any pixel of mask, its cell at cell, lies inside area.
bool showsIn(const GlyphMask &mask, QPoint cell, const QRect &area)
{
    const QRect box = mask.bounds.translated(cell);
    if (area.contains(box))
        return !box.isEmpty();
    if (!area.intersects(box))
        return false;
    return std::any_of(mask.spans.begin(), mask.spans.end(), [&](const GlyphMask::Span &span) {
        const int y = cell.y() + span.y;
        return y >= area.top() && y <= area.bottom() && cell.x() + span.x1 > area.left()
               && cell.x() + span.x0 <= area.right();
    });
}

} // namespace

KeptRows walkRows(int spacing)
{
    // The grid values start at 1 and advance before they are used.
    return {1 + qint64(spacing), qint64(spacing)};
}

void drawMosaicRows(const MosaicSource &source, const PixelRows &canvas, const MosaicGlyphs &glyphs,
                    int spacing, QRgb pen, int top, int bottom, int scale)
{
    const QRect clip =
        QRect(0, top, canvas.size.width(), bottom - top).intersected(QRect(QPoint(), canvas.size));
    if (clip.isEmpty())
        return;
    visitCharacters(source, glyphs, spacing, pen, scale, clip.top(), clip.bottom(),
                    [&](QPoint cell, qint64 position, QRgb colour) {
                        fillGlyph(canvas.pixels, canvas.stride, glyphs.at(position), cell, colour, clip,
                                  canvas.top);
                    });
}

void forEachShownCharacter(const MosaicSource &source, const MosaicGlyphs &glyphs, int spacing, QRgb pen,
                           int scale, const std::function<void(QPoint, qsizetype, QRgb)> &visit)
{
    const QRect canvas(0, 0, canvasPlace(source.size.width(), scale),
                       canvasPlace(source.size.height(), scale));
    visitCharacters(source, glyphs, spacing, pen, scale, canvas.top(), canvas.bottom(),
                    [&](QPoint cell, qint64 position, QRgb colour) {
                        if (showsIn(glyphs.at(position), cell, canvas))
                            visit(cell, qsizetype(position), colour);
                    });
}

} // namespace bf
