#pragma once

#include "mosaic/canvas.h"
#include "mosaic/glyphs.h"
#include "mosaic/gridwalk.h"
#include "pictures/keptrows.h"

#include <QImage>
#include <QString>
#include <functional>
#include <vector>

namespace bf {

// The glyph masks of a mosaic text by position: 1 to length() the text's
// UTF-16 units, one printed a grid point; 0 prints nothing. Each distinct
// unit is rendered once; afterwards the set is only read, so threads may
// share it.
class MosaicGlyphs
{
public:
    // font is the font as the canvas prints it (Canvas::printFont()).
    MosaicGlyphs(const QFont &font, const QString &text);

    // The masks are the ones of this font and text.
    bool areFor(const QFont &font, const QString &text) const
    {
        return text == mText && font == mCache.font();
    }

    qsizetype length() const { return qsizetype(mByPosition.size()); }
    // The memory the masks hold.
    qint64 bytes() const { return mCache.bytes() + qint64(mByPosition.capacity() * sizeof(void *)); }
    // The mask at a position from 1 to length().
    const GlyphMask &at(qsizetype position) const { return *mByPosition[std::size_t(position - 1)]; }
    // The rows that any of the masks reaches, relative to its cell's top;
    // empty when none prints a pixel.
    int reachTop() const { return mReach.top(); }
    int reachBottom() const { return mReach.bottom(); } // inclusive; an empty QRect has top 0, bottom -1

private:
    GlyphCache mCache;
    QString mText;
    std::vector<const GlyphMask *> mByPosition;
    QRect mReach; // of all the masks
};

// The run's walk (GridWalk's rules): a square grid over the source, and at
// every grid point the next character of the text printed on the canvas in
// the source's colour there. It is driven a step at a time, so that a caller
// can do its own work between the steps (the window's event passes, its stop
// test and its live view); walkToEnd() takes every step at once.
class MosaicWalk
{
public:
    // glyphs are of the canvas's print font; spacing is at least 1. Both
    // canvases and the glyphs must outlive the walk. The walk begins with the
    // canvas's pen.
    MosaicWalk(const Canvas &source, Canvas &canvas, const MosaicGlyphs &glyphs, double spacing);

    bool rowRemains() const { return GridWalk::pointFollows(mGridY, mSource.ScaleHeight()); }
    void startRow()
    {
        mGridY = mRules.next(mGridY);
        mRowPixel = toPixel(float(mGridY)); // the row's points share it
    }
    bool pointRemains() const { return GridWalk::pointFollows(mGridX, mSource.ScaleWidth()); }
    // Advances to the next point of the row and prints its character there.
    void printPoint();
    void endRow() { mGridX = GridWalk::Start; }
    void walkToEnd();

    double gridX() const { return mGridX; }
    double gridY() const { return mGridY; }

private:
    const Canvas &mSource;
    Canvas &mCanvas;
    const MosaicGlyphs &mGlyphs;
    const GridWalk mRules;
    double mGridX = GridWalk::Start;
    double mGridY = GridWalk::Start;
    int mRowPixel = 1;
    qsizetype mCharPos = 0;
    QRgb mColour; // the canvas's pen, which it is given at every point
};

// The rows of an RGB32 image as raw pixels, taken once: QImage::bits()
// checks for sharing on every call, which threads must not do at once. The
// rows may be some of an image's alone, from its row top on.
struct PixelRows
{
    QRgb *pixels;     // of row top
    qsizetype stride; // in pixels
    QSize size;       // of the whole image
    int top = 0;

    // image must be RGB32 (or ARGB32, for a transparent canvas) and outlive the rows.
    static PixelRows of(QImage &image);
};

// The rows of a source the walk reads, whatever its size: the grid's rows.
KeptRows walkRows(int spacing);

// A source as the walk reads it: an RGB32 picture of size, of which rows
// holds the kept rows (every row, for a picture given whole). The rows
// kept must be those of walkRows, or all of them.
struct MosaicSource
{
    MosaicSource(const QImage &whole) : rows(&whole), size(whole.size()) {}
    MosaicSource(const QImage &keptRows, QSize pictureSize, KeptRows keptOf)
        : rows(&keptRows), size(pictureSize), kept(keptOf)
    {
    }

    const QImage *rows; // outlives the walk
    QSize size;
    KeptRows kept;
};

// The walk's result in one band of a canvas scale times the size of the RGB32
// source (canvas, which holds the band's rows at least): draws, in the walk's order, every character whose
// glyph touches rows top to bottom - 1, clipped to them, and nothing else. pen is the canvas's pen colour
// before the walk (a point without colour keeps it). Only the band's rows are written, so threads may draw
// disjoint bands of one canvas at once; the bands together give exactly the pixels of the walk above. spacing
// is a whole number of at least 1. With a scale above 1 the walk samples the same source points and prints at
// scale times their places (glyphs then come from a font scale times the size): a print of the same mosaic at
// a higher resolution.
void drawMosaicRows(const MosaicSource &source, const PixelRows &canvas, const MosaicGlyphs &glyphs,
                    int spacing, QRgb pen, int top, int bottom, int scale = 1);

// The characters drawMosaicRows draws that show on the canvas (a glyph
// with a pixel inside it), in the walk's order: each one's cell on the canvas,
// its position in the text and the colour it is drawn in.
void forEachShownCharacter(const MosaicSource &source, const MosaicGlyphs &glyphs, int spacing, QRgb pen,
                           int scale,
                           const std::function<void(QPoint cell, qsizetype position, QRgb colour)> &visit);

} // namespace bf
