/*
 * Turns text into runs of set pixels and writes those runs, clipped, into raw image rows.
 * GlyphCache renders a text on its first request by painting it into a scratch image and scanning
 * that for ink; later requests find the mask by its text. Span coordinates are relative to the
 * cell's top-left, so one mask serves every position and colour.
 */
#include "mosaic/glyphs.h"

#include "mosaic/rects.h"
#include "pictures/picturememory.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>

namespace bf {

void fillGlyph(QRgb *pixels, qsizetype stride, const GlyphMask &mask, QPoint cell, QRgb colour,
               const QRect &clip, int firstRow)
{
    const QRect area = intersection(mask.bounds.translated(cell), clip);
    if (!area.isEmpty())
        fillClippedGlyph(pixels, stride, mask, cell, colour, area, firstRow);
}

void fillClippedGlyph(QRgb *pixels, qsizetype stride, const GlyphMask &mask, QPoint cell, QRgb colour,
                      const QRect &area, int firstRow)
{
    for (const GlyphMask::Span &span : mask.spans) {
        const int y = cell.y() + span.y;
        if (y < area.top() || y > area.bottom())
            continue;
        const int x0 = std::max(cell.x() + span.x0, area.left());
        // QRect::right() is the last column inside, while x1 is exclusive: an area of columns 0 to
        // 9 has right() 9 and cuts the run at 10.
        const int x1 = std::min(cell.x() + span.x1, area.right() + 1);
        if (x0 < x1) {
            QRgb *row = pixels + qsizetype(y - firstRow) * stride;
            std::fill(row + x0, row + x1, colour);
        }
    }
}

void GlyphCache::setFont(const QFont &font)
{
    if (font == mFont)
        return;
    mFont = font;
    // The masks are keyed by text without the font, so none may outlast a change of it; references
    // handed out by mask() end here.
    mMasks.clear();
}

const GlyphMask &GlyphCache::mask(const QString &text)
{
    auto it = mMasks.constFind(text);
    // Inserting may move the stored masks, so a returned reference holds only until the next new
    // text.
    if (it == mMasks.constEnd())
        it = mMasks.insert(text, render(text));
    return *it;
}

qint64 GlyphCache::bytes() const
{
    qint64 total = 0;
    for (const GlyphMask &mask : mMasks)
        total += qint64(sizeof(GlyphMask) + mask.spans.capacity() * sizeof(GlyphMask::Span));
    return total;
}

GlyphMask GlyphCache::render(const QString &text) const
{
    QImage probe(1, 1, QImage::Format_RGB32);
    setSurfaceResolution(probe);
    const QFontMetrics metrics(mFont, &probe);
    // A text without ink (a blank, a TAB, a line break) draws nothing; a TAB's
    // box even lies far outside, and would ask for an image of that size.
    const QRect inkBox = metrics.boundingRect(text);
    if (inkBox.isEmpty())
        return {};
    // The ink may reach beyond the cell on any side (italic overhang, accents).
    const QRect ink = inkBox.united(QRect(0, -metrics.ascent(), 1, metrics.height()));
    const QRect area = ink.adjusted(-GlyphMargin, -GlyphMargin, GlyphMargin, GlyphMargin);

    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    setSurfaceResolution(image);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(mFont);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(-area.left(), -area.top()), text);
    }

    // The baseline origin sits at (-area.left, -area.top) within the image, the
    // cell's top-left one ascent above it.
    const int cellX = -area.left();
    // With an ascent of 12 and ink no higher, area.top() is -16 and cellY is 4: image row 4
    // becomes span row 0, and ink above the cell gets a negative y.
    const int cellY = -area.top() - metrics.ascent();
    GlyphMask mask;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int x = 0;
        while (x < image.width()) {
            if (qAlpha(row[x]) == 0) {
                ++x;
                continue;
            }
            const int start = x;
            // Any alpha above 0 counts as fully set, so a smoothed font would give thickened
            // glyphs.
            while (x < image.width() && qAlpha(row[x]) != 0)
                ++x;
            mask.spans.push_back({y - cellY, start - cellX, x - cellX});
            mask.bounds |= QRect(start - cellX, y - cellY, x - start, 1);
        }
    }
    return mask;
}

} // namespace bf
