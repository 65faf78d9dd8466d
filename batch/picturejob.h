#pragma once

#include "batch/settings.h"
#include "mosaic/mosaic.h"
#include "pictures/bmpfile.h"

#include <QByteArray>
#include <QImage>
#include <functional>
#include <memory>
#include <optional>

namespace bf {

// What every picture of a batch shares: the looks and the glyphs of the text
// in the canvas font. Made once on the toolkit's thread; read-only
// afterwards, so the workers share it.
class MosaicSetup
{
public:
    explicit MosaicSetup(const Looks &looks);
    // The bytes the glyph masks hold, for the whole batch.
    qint64 glyphBytes() const { return mGlyphBytes; }
    const Looks &looks() const { return mLooks; }
    const MosaicGlyphs &glyphs() const { return mGlyphs; }
    // The font the glyphs come from, as the canvas prints with it.
    const QFont &printFont() const { return mPrintFont; }
    QRgb pen() const;
    // How many canvas rows a band should have at least, so that the glyphs
    // that reach into a band from the rows around it cost little beside its own.
    int minimumBandRows() const { return mMinimumBandRows; }

private:
    Looks mLooks;
    QFont mPrintFont;
    MosaicGlyphs mGlyphs;
    int mMinimumBandRows;
    qint64 mGlyphBytes;
};

// The font a batch prints with: the looks' family at their size times their
// scale, exactly as the window's canvas prints.
QFont printFontOf(const Looks &looks);

// What rendering the glyphs of text in font takes at most, for one glyph at
// a time: the pixels of the largest box a glyph is drawn in.
qint64 glyphRenderPixels(const QFont &font, const QString &text);

// The result's pixels for a source of size: scale times its width and
// height; empty for a size beyond what resultFits allows.
QSize resultSize(QSize source, const Looks &looks);

// The canvas a source of size is drawn on, whole or a band at a time: the
// result's pixels; empty for a format drawn on none (SVG, written from the
// walk) and for a result that does not fit.
QSize canvasSize(QSize source, const Looks &looks);

// What the batch holds of a source of size: its width, and the rows the
// walk at the looks' spacing reads.
QSize heldSourceSize(QSize source, const Looks &looks);

// Whether the result of a source of size at the looks' scale can be made:
// its width and height times the scale within an int (the SVG's coordinates
// too), and its pixels within the format's pixel limit. Every product in 64
// bits.
bool resultFits(QSize source, const Looks &looks);

// Why a picture could not be loaded.
struct LoadFailure
{
    QString reason;
    bool outOfMemory = false; // it may load when less else is held
};

// A result of the looks of a setup as its format's writer draws it.
class MosaicDrawing final : public ResultDrawing
{
public:
    explicit MosaicDrawing(const MosaicSetup &setup) : mSetup(setup) {}

    // Takes the source loaded, for a canvas of canvasSize (empty: none).
    void take(const LoadResult &loaded, QSize canvasSize);
    // Allocates the canvas whole, its pixels left for the bands to clear;
    // false, and the source let go, when memory is short.
    [[nodiscard]] bool holdCanvas();
    // Splits the canvas's rows into count bands, at most one a row.
    void splitInto(int count);
    // Lets the source and the canvas go.
    void release();

    MosaicSource source() const override { return {mSource, mSourceSize, mSourceRows}; }
    QSize canvasSize() const override { return mCanvasSize; }
    // Null unless holdCanvas made it.
    const QImage &canvas() const override { return mCanvas; }
    int bandCount() const override { return mBandCount; }
    int bandTop(int band) const override;
    void drawRows(const PixelRows &rows, int top, int bottom) const override;
    void drawBand(int band) override;
    void releaseSource() override { mSource = QImage(); }
    MosaicSvgLooks svgLooks() const override;

private:
    const MosaicSetup &mSetup;
    QImage mSource; // the rows the walk reads
    QSize mSourceSize;
    KeptRows mSourceRows;
    QSize mCanvasSize;
    QImage mCanvas;
    std::optional<PixelRows> mRows; // of mCanvas
    int mBandCount = 1;
};

// One picture of a batch, from its source file to its result file.
class PictureJob
{
public:
    // How a source is read: loadPictureFile, or a test's stand-in.
    using Loader = std::function<LoadResult(const QByteArray &path, const PartRunner &inParts)>;

    PictureJob(const MosaicSetup &setup, QByteArray source, QByteArray result);

    // Reads the source through load, in parts through inParts, and allocates
    // the canvas of a format that holds one whole, whose pixels the bands
    // clear; why when it cannot.
    [[nodiscard]] std::optional<LoadFailure> load(const Loader &load, const PartRunner &inParts);
    // The rows of the canvas (0 without one).
    int canvasRows() const { return mDrawing.canvasSize().height(); }

    // Splits the canvas into count bands of rows, at most one a row.
    void splitInto(int count) { mDrawing.splitInto(count); }

    // Draws the result and writes it in the looks' format, band by band
    // through inBands, then lets the pictures go and calls picturesGone
    // (once, whatever happens). The result comes back written and still to
    // be committed.
    WrittenResult finish(const PartRunner &inBands, const std::function<void()> &picturesGone);

private:
    const MosaicSetup &mSetup;
    QByteArray mSourcePath;
    QByteArray mResultPath;
    MosaicDrawing mDrawing;
};

} // namespace bf
