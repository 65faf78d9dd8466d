#pragma once

#include "batch/settings.h"
#include "core/bmpfile.h"
#include "core/mosaic.h"

#include <QByteArray>
#include <QImage>
#include <functional>
#include <optional>

namespace bf {

// What every picture of a batch shares: the looks and the glyphs of the text
// in the canvas font. Made once on the toolkit's thread; read-only
// afterwards, so the workers share it.
class MosaicSetup
{
public:
    explicit MosaicSetup(const Looks &looks);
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
};

// The canvas a source of size is drawn on: scale times its width and height;
// empty for SVG, which is written from the walk without one.
QSize canvasSize(QSize source, const Looks &looks);

// One picture of a batch, from its source file to its result file.
class PictureJob
{
public:
    PictureJob(const MosaicSetup &setup, QByteArray source, QByteArray result);

    // Reads the source, in parts through inParts, and allocates the canvas,
    // whose pixels the bands clear; the reason when it cannot.
    [[nodiscard]] std::optional<QString> load(const PartRunner &inParts);
    // The rows of the canvas (0 without one).
    int canvasRows() const { return mCanvas.height(); }

    // Splits the canvas into count bands of rows, at most one a row.
    void splitInto(int count);

    // Draws the result and writes it, band by band through inBands, then
    // lets the pictures go and calls picturesGone (once, whatever happens);
    // returns once the file is in place, or why it is not. The one step that
    // knows the result's format.
    SaveResult finish(const PartRunner &inBands, const std::function<void()> &picturesGone);

private:
    int bandTop(int band) const;
    void drawBand(int band);
    SaveResult writeBitmapInBands(const PartRunner &inBands, const std::function<void()> &letGo);
    void release();

    const MosaicSetup &mSetup;
    QByteArray mSourcePath;
    QByteArray mResultPath;
    QImage mSource;
    QImage mCanvas;
    std::optional<PixelRows> mRows;
    int mBandCount = 1;
};

} // namespace bf
