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
    : mSource(source), mCanvas(canvas), mGlyphs(glyphs), mRules(spacing, glyphs.length()),
      mColour(toRgb(canvas.ForeColor()))
{
}

void MosaicWalk::printPoint()
{
    mGridX = mRules.next(mGridX);
    mCanvas.CurrentX = float(mGridX);
    mCanvas.CurrentY = float(mGridY);
    // Rounded once, for the colour read and for the print.
    const QPoint cell(toPixel(mCanvas.CurrentX), mRowPixel);
    mColour = GridWalk::pointColour(mSource.pixelAt(cell), mColour);
    mCanvas.setForeColorRgb(mColour);
    if (GridWalk::prints(mCharPos))
        mCanvas.Print(mGlyphs.at(mCharPos), cell);
    mCharPos = mRules.nextCharPos(mCharPos);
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

// Where a grid value puts a cell on a canvas scale times the source's size;
// far beyond the edge all places are alike, and the glyph's box must not overflow.
int canvasPlace(int value, int scale)
{
    return int(std::min<qint64>(qint64(value) * scale, INT_MAX / 2));
}

// The walk's printed characters, in its order, whose glyphs may touch rows top
// to bottom (inclusive) of a canvas scale times the source's size: visit gets
// each one's cell on the canvas, its position in the text and its colour. pen
// is the canvas's pen before the walk.
template <typename Visit>
void visitCharacters(const MosaicSource &source, const MosaicGlyphs &glyphs, int spacing, QRgb pen, int scale,
                     int top, int bottom, Visit &&visit)
{
    if (glyphs.reachTop() > glyphs.reachBottom())
        return;
    const GridWalk walk(spacing, glyphs.length());
    const int width = source.size.width();
    const int height = source.size.height();
    const std::vector<int> xs = walk.values(width);
    const std::vector<int> ys = walk.values(height);
    std::vector<int> places(xs.size());
    std::transform(xs.begin(), xs.end(), places.begin(), [&](int x) { return canvasPlace(x, scale); });
    // The points of a row that lie inside the source come first.
    const std::size_t inside = std::size_t(std::lower_bound(xs.begin(), xs.end(), width) - xs.begin());
    const auto sourceRow = [&](int y) -> const QRgb * {
        if (y >= height)
            return nullptr;
        return reinterpret_cast<const QRgb *>(source.rows->constScanLine(int(source.kept.indexOf(y))));
    };
    const auto sourceColour = [&](const QRgb *row, std::size_t point) -> std::optional<QRgb> {
        if (!row || point >= inside)
            return std::nullopt;
        return 0xFF000000 | row[xs[point]];
    };
    const qint64 perRow = qint64(xs.size());

    for (std::size_t row = 0; row < ys.size(); ++row) {
        const int y = ys[row];
        const int place = canvasPlace(y, scale);
        if (qint64(place) + glyphs.reachTop() > bottom || qint64(place) + glyphs.reachBottom() < top)
            continue;
        // A row begins in the colour the row before ends in: that of its last
        // point inside the source, as the rows share their columns and only
        // the last row lies below the source.
        QRgb colour = pen;
        if (row > 0 && inside > 0)
            colour = GridWalk::pointColour(sourceColour(sourceRow(ys[row - 1]), inside - 1), pen);
        const QRgb *const pixels = sourceRow(y);
        qsizetype charPos = walk.charPosAfter(qint64(row) * perRow);
        for (std::size_t i = 0; i < xs.size(); ++i) {
            colour = GridWalk::pointColour(sourceColour(pixels, i), colour);
            if (GridWalk::prints(charPos))
                visit(QPoint(places[i], place), charPos, colour);
            charPos = walk.nextCharPos(charPos);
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
    // The grid's rows, whatever the text.
    const GridWalk grid(spacing, 0);
    return {qint64(grid.next(GridWalk::Start)), qint64(spacing)};
}

void drawMosaicRows(const MosaicSource &source, const PixelRows &canvas, const MosaicGlyphs &glyphs,
                    int spacing, QRgb pen, int top, int bottom, int scale)
{
    const QRect clip =
        QRect(0, top, canvas.size.width(), bottom - top).intersected(QRect(QPoint(), canvas.size));
    if (clip.isEmpty())
        return;
    visitCharacters(source, glyphs, spacing, pen, scale, clip.top(), clip.bottom(),
                    [&](QPoint cell, qsizetype position, QRgb colour) {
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
                    [&](QPoint cell, qsizetype position, QRgb colour) {
                        if (showsIn(glyphs.at(position), cell, canvas))
                            visit(cell, position, colour);
                    });
}

} // namespace bf
