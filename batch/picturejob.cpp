#include "batch/picturejob.h"

#include "core/canvas.h"
#include "core/fonts.h"

#include <algorithm>

namespace bf {

namespace {

// The canvas font the window starts with; the run then sets its size.
constexpr double CanvasPoints = 14.25;
// The canvas's colours, as the window's result canvas has them before a run.
constexpr QRgb Background = 0xFFFFFFFF;
constexpr QRgb Pen = 0xFF000000;

// The font exactly as the window's canvas prints with it.
QFont canvasFont(int points)
{
    Canvas canvas(QSize(1, 1));
    canvas.setFont(gothicFont(CanvasPoints));
    (void)canvas.setFontSize(points);
    return canvas.printFont();
}

} // namespace

MosaicSetup::MosaicSetup(const Looks &looks)
    : mLooks(looks), mPen(Pen), mGlyphs(canvasFont(looks.size), looks.text),
      mMinimumBandRows(std::max(128, 8 * (mGlyphs.reachBottom() - mGlyphs.reachTop() + 1)))
{
}

SaveResult writeResult(const QImage &result, const QByteArray &path)
{
    return SavePicture(result, path);
}

PictureJob::PictureJob(const MosaicSetup &setup, QByteArray source, QByteArray result)
    : mSetup(setup), mSourcePath(std::move(source)), mResultPath(std::move(result))
{
}

std::optional<QString> PictureJob::load()
{
    const LoadResult loaded = LoadPicture(mSourcePath);
    if (!loaded.ok())
        return loaded.error;
    // Left uncleared: each band clears its own rows, so the first touch of
    // the canvas's pages is shared out over the threads too.
    QImage canvas(loaded.image.size(), QImage::Format_RGB32);
    if (canvas.isNull())
        return QStringLiteral("not enough memory for the canvas");
    setSurfaceResolution(canvas);
    mSource = loaded.image;
    mCanvas = canvas;
    mRows = PixelRows::of(mCanvas);
    return std::nullopt;
}

void PictureJob::splitInto(int count)
{
    mBandCount = std::clamp(count, 1, std::max(mCanvas.height(), 1));
}

void PictureJob::drawBand(int band)
{
    const int height = mCanvas.height();
    const int top = int(qint64(height) * band / mBandCount);
    const int bottom = int(qint64(height) * (band + 1) / mBandCount);
    for (int y = top; y < bottom; ++y)
        std::fill_n(mRows->pixels + y * mRows->stride, mRows->size.width(), Background);
    drawMosaicRows(mSource, *mRows, mSetup.glyphs(), mSetup.looks().spacing, mSetup.pen(), top, bottom);
}

SaveResult PictureJob::save()
{
    mSource = QImage();
    const SaveResult saved = writeResult(mCanvas, mResultPath);
    mRows.reset();
    mCanvas = QImage();
    return saved;
}

} // namespace bf
