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

// The canvas a source of size is drawn on: scale times its width and height;
// empty for SVG, which is written from the walk without one, and for a size
// whose product does not fit in an int.
QSize canvasSize(QSize source, const Looks &looks);

// What the batch holds of a source of size: its width, and the rows the
// walk at the looks' spacing reads.
QSize heldSourceSize(QSize source, const Looks &looks);

// Whether the result of a source of size at the looks' scale can be made:
// its width and height times the scale within an int (the SVG's coordinates
// too), and, for a result with a canvas, its pixels within the pixel limit.
// Every product in 64 bits.
bool resultFits(QSize source, const Looks &looks);

// Why a picture could not be loaded.
struct LoadFailure
{
    QString reason;
    bool outOfMemory = false; // it may load when less else is held
};

// What drawing and writing a result came to: a file written (or failed on the
// way) whose sync and rename are still to come.
struct WrittenResult
{
    std::unique_ptr<PendingSave> pending;
    qsizetype characters = 0; // the text elements of an SVG
};

// One picture of a batch, from its source file to its result file.
class PictureJob
{
public:
    // How a source is read: loadPictureFile, or a test's stand-in.
    using Loader = std::function<LoadResult(const QByteArray &path, const PartRunner &inParts)>;

    PictureJob(const MosaicSetup &setup, QByteArray source, QByteArray result);

    // Reads the source through load, in parts through inParts, and allocates
    // the canvas (a bitmap needs none), whose pixels the bands clear; why
    // when it cannot.
    [[nodiscard]] std::optional<LoadFailure> load(const Loader &load, const PartRunner &inParts);
    // The rows of the canvas (0 without one).
    int canvasRows() const { return mCanvasSize.height(); }

    // Splits the canvas into count bands of rows, at most one a row.
    void splitInto(int count);

    // Draws the result and writes it, band by band through inBands, then
    // lets the pictures go and calls picturesGone (once, whatever happens).
    // The result comes back written and still to be committed. The one step
    // that knows the result's format.
    WrittenResult finish(const PartRunner &inBands, const std::function<void()> &picturesGone);

private:
    int bandTop(int band) const;
    // Clears and draws rows top to bottom - 1 of the canvas, which rows hold.
    void drawRows(const PixelRows &rows, int top, int bottom);
    void drawBand(int band);
    std::unique_ptr<PendingSave> writeBitmapInBands(const PartRunner &inBands);
    std::unique_ptr<PendingSave> writePngInBands(const PartRunner &inBands);
    std::unique_ptr<PendingSave> writeSvg(qsizetype &characters);
    void release();
    MosaicSource source() const { return {mSource, mSourceSize, mSourceRows}; }

    const MosaicSetup &mSetup;
    QByteArray mSourcePath;
    QByteArray mResultPath;
    QImage mSource; // the rows the walk reads
    QSize mSourceSize;
    KeptRows mSourceRows;
    QSize mCanvasSize;
    QImage mCanvas; // of a result written from it whole (not a bitmap)
    std::optional<PixelRows> mRows;
    int mBandCount = 1;
};

} // namespace bf
