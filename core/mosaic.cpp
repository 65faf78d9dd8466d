#include "core/mosaic.h"

#include "core/canvas.h"
#include "core/runrules.h"

#include <QHash>
#include <algorithm>

namespace bf {

MosaicGlyphs::MosaicGlyphs(const QFont &font, const QString &text)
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
        if (mask.bounds.isEmpty())
            continue;
        if (mReachTop > mReachBottom) {
            mReachTop = mask.bounds.top();
            mReachBottom = mask.bounds.bottom();
        } else {
            mReachTop = std::min(mReachTop, mask.bounds.top());
            mReachBottom = std::max(mReachBottom, mask.bounds.bottom());
        }
    }
}

MosaicWalk::MosaicWalk(const Canvas &source, Canvas &canvas, const QString &text, double spacing)
    : mSource(source), mCanvas(canvas), mGlyphs(canvas.printFont(), text), mSpacing(spacing)
{
}

bool MosaicWalk::rowRemains() const
{
    return mGridY < mSource.ScaleHeight();
}

bool MosaicWalk::pointRemains() const
{
    return mGridX < mSource.ScaleWidth();
}

void MosaicWalk::printPoint()
{
    mGridX += mSpacing;
    mCanvas.CurrentX = float(mGridX);
    mCanvas.CurrentY = float(mGridY);
    // Outside the source there is no colour, and the pen stays as it was.
    (void)mCanvas.setForeColor(mSource.Point(float(mGridX), float(mGridY)));
    if (mCharPos > 0)
        mCanvas.Print(mGlyphs.at(mCharPos));
    mCharPos = nextCharPos(int(mCharPos), mGlyphs.length());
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

} // namespace

void drawMosaicRows(const QImage &source, const PixelRows &canvas, const MosaicGlyphs &glyphs, int spacing,
                    QRgb pen, int top, int bottom)
{
    const int width = source.width();
    const int height = source.height();
    const QRect clip = QRect(0, top, width, bottom - top).intersected(QRect(QPoint(), canvas.size));
    if (clip.isEmpty() || glyphs.reachTop() > glyphs.reachBottom())
        return;
    const std::vector<int> xs = gridValues(width, spacing);
    const std::vector<int> ys = gridValues(height, spacing);
    // The points of a row that lie inside the source come first; the rest keep
    // the colour of the last one, or the pen of the row before.
    const std::size_t inside = std::size_t(std::lower_bound(xs.begin(), xs.end(), width) - xs.begin());
    const auto colourAt = [&](int x, int y) {
        return 0xFF000000 | reinterpret_cast<const QRgb *>(source.constScanLine(y))[x];
    };
    const qint64 cycle = glyphs.length() + 1;
    const qint64 perRow = qint64(xs.size());

    for (std::size_t row = 0; row < ys.size(); ++row) {
        const int y = ys[row];
        if (qint64(y) + glyphs.reachTop() > clip.bottom() || qint64(y) + glyphs.reachBottom() < clip.top())
            continue;
        QRgb colour = pen;
        if (row > 0 && inside > 0)
            colour = colourAt(xs[inside - 1], ys[row - 1]);
        qint64 charPos = qint64(row) * perRow % cycle;
        for (std::size_t i = 0; i < xs.size(); ++i) {
            if (i < inside && y < height)
                colour = colourAt(xs[i], y);
            if (charPos > 0)
                fillGlyph(canvas.pixels, canvas.stride, glyphs.at(charPos), QPoint(xs[i], y), colour, clip);
            charPos = charPos + 1 == cycle ? 0 : charPos + 1;
        }
    }
}

} // namespace bf
