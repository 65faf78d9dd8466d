#include "batch/picturejob.h"

#include "core/bmpdecode.h"
#include "core/canvas.h"
#include "core/fonts.h"
#include "core/picturefile.h"
#include "core/svgwrite.h"

#include <algorithm>

namespace bf {

namespace {

// The canvas font the window starts with; the run then sets its size.
constexpr double CanvasPoints = 14.25;
// The canvas's pen, as the window's result canvas has it before a run.
constexpr QRgb Pen = 0xFF000000;

// The font exactly as the window's canvas prints with it, in the family of
// the looks, at scale times the size.
QFont canvasFont(const Looks &looks)
{
    Canvas canvas(QSize(1, 1));
    canvas.setFont(mosaicFont(looks.font, CanvasPoints));
    (void)canvas.setFontSize(double(looks.size) * looks.scale);
    return canvas.printFont();
}

} // namespace

MosaicSetup::MosaicSetup(const Looks &looks)
    : mLooks(looks), mPen(Pen), mPrintFont(canvasFont(looks)), mGlyphs(mPrintFont, looks.text),
      mMinimumBandRows(std::max(128, 8 * (mGlyphs.reachBottom() - mGlyphs.reachTop() + 1)))
{
}

QSize canvasSize(QSize source, const Looks &looks)
{
    if (looks.format == OutputFormat::Svg)
        return {};
    return source * looks.scale;
}

PictureJob::PictureJob(const MosaicSetup &setup, QByteArray source, QByteArray result)
    : mSetup(setup), mSourcePath(std::move(source)), mResultPath(std::move(result))
{
}

std::optional<QString> PictureJob::load()
{
    const LoadResult loaded = loadPictureFile(mSourcePath);
    if (!loaded.ok())
        return loaded.error;
    const Looks &looks = mSetup.looks();
    const QSize size = canvasSize(loaded.image.size(), looks);
    if (qint64(size.width()) * size.height() > bmp::MaxPixels)
        return QStringLiteral("the result at scale %1 would be larger than the pixel limit").arg(looks.scale);
    mSource = loaded.image;
    if (size.isEmpty())
        return std::nullopt;
    // Left uncleared: each band clears its own rows, so the first touch of
    // the canvas's pages is shared out over the threads too.
    QImage canvas(size, qAlpha(looks.background) == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    if (canvas.isNull()) {
        mSource = QImage();
        return QStringLiteral("not enough memory for the canvas");
    }
    setSurfaceResolution(canvas);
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
    if (!mRows)
        return; // written from the walk at the save
    const Looks &looks = mSetup.looks();
    const int height = mCanvas.height();
    const int top = int(qint64(height) * band / mBandCount);
    const int bottom = int(qint64(height) * (band + 1) / mBandCount);
    for (int y = top; y < bottom; ++y)
        std::fill_n(mRows->pixels + y * mRows->stride, mRows->size.width(), looks.background);
    drawMosaicRows(mSource, *mRows, mSetup.glyphs(), looks.spacing, mSetup.pen(), top, bottom, looks.scale);
}

SaveResult PictureJob::save()
{
    const SaveResult saved = writeResult();
    mSource = QImage();
    mRows.reset();
    mCanvas = QImage();
    return saved;
}

// The one step that knows the result's format.
SaveResult PictureJob::writeResult() const
{
    const Looks &looks = mSetup.looks();
    switch (looks.format) {
    case OutputFormat::Bmp: break;
    case OutputFormat::Png: return savePng(mCanvas, mResultPath);
    case OutputFormat::Svg:
        return saveMosaicSvg(mResultPath, mSource, looks.text, looks.spacing, looks.scale, mSetup.printFont(),
                             looks.background);
    }
    return SavePicture(mCanvas, mResultPath);
}

} // namespace bf
