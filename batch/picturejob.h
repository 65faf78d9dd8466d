#pragma once

#include "batch/settings.h"
#include "core/bmpfile.h"
#include "core/canvas.h"

#include <QByteArray>
#include <QImage>
#include <memory>

namespace bf {

// What every picture of a batch shares: the looks and the canvas font.
// Read-only once made, so the workers share it.
class MosaicSetup
{
public:
    explicit MosaicSetup(const Looks &looks);
    const Looks &looks() const { return mLooks; }
    const QFont &font() const { return mFont; }
    // How many canvas rows a band should have at least, so that the glyphs
    // that reach into a band from above cost little beside its own.
    int minimumBandRows() const { return mMinimumBandRows; }

private:
    Looks mLooks;
    QFont mFont;
    int mMinimumBandRows;
};

// Writes a finished result; the one step that knows the output's format.
SaveResult writeResult(const QImage &result, const QByteArray &path);

// One picture of a batch, from its source file to its result file: loaded,
// drawn band by band (several threads may draw different bands at once),
// then written.
class PictureJob
{
public:
    PictureJob(const MosaicSetup &setup, QByteArray source, QByteArray result);
    ~PictureJob();

    // Reads the source and makes the blank canvas; the reason when it cannot.
    [[nodiscard]] std::optional<QString> load();
    QSize size() const { return mSource.size(); }

    // Splits the canvas into count bands of rows, each drawn by drawBand.
    void splitInto(int count);
    int bandCount() const { return mBandCount; }
    void drawBand(int band);

    // Writes the result once every band is drawn, then lets the pictures go.
    SaveResult save();

    const QByteArray &source() const { return mSourcePath; }
    const QByteArray &result() const { return mResultPath; }

private:
    const MosaicSetup &mSetup;
    QByteArray mSourcePath;
    QByteArray mResultPath;
    QImage mSource;
    std::unique_ptr<Canvas> mCanvas;
    int mBandCount = 1;
};

} // namespace bf
