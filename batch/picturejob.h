#pragma once

#include "batch/settings.h"
#include "core/bmpfile.h"
#include "core/mosaic.h"

#include <QByteArray>
#include <QImage>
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
    QRgb pen() const { return mPen; }
    // How many canvas rows a band should have at least, so that the glyphs
    // that reach into a band from the rows around it cost little beside its own.
    int minimumBandRows() const { return mMinimumBandRows; }

private:
    Looks mLooks;
    QRgb mPen;
    QFont mPrintFont;
    MosaicGlyphs mGlyphs;
    int mMinimumBandRows;
};

// The canvas a source of size is drawn on: scale times its width and height;
// empty for SVG, which is written from the walk without one.
QSize canvasSize(QSize source, const Looks &looks);

// One picture of a batch, from its source file to its result file: loaded,
// drawn band by band (several threads may draw different bands at once),
// then written.
class PictureJob
{
public:
    PictureJob(const MosaicSetup &setup, QByteArray source, QByteArray result);

    // Reads the source and allocates the canvas, whose pixels the bands
    // clear; the reason when it cannot.
    [[nodiscard]] std::optional<QString> load();
    QSize size() const { return mSource.size(); }

    // Splits the canvas into count bands of rows, at most one a row; each is
    // cleared and drawn by drawBand, in any order, on any thread.
    void splitInto(int count);
    int bandCount() const { return mBandCount; }
    void drawBand(int band);

    // Writes the result once every band is drawn, letting the pictures go.
    SaveResult save();

private:
    SaveResult writeResult() const;

    const MosaicSetup &mSetup;
    QByteArray mSourcePath;
    QByteArray mResultPath;
    QImage mSource;
    QImage mCanvas;
    std::optional<PixelRows> mRows;
    int mBandCount = 1;
};

} // namespace bf
