#include "batch/picturejob.h"

#include "core/bmpdecode.h"
#include "core/canvas.h"
#include "core/fonts.h"
#include "core/picturefile.h"
#include "core/picturememory.h"
#include "core/pngwrite.h"
#include "core/svgwrite.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

namespace bf {

namespace {

// The canvas font the window starts with; the run then sets its size.
constexpr double CanvasPoints = 14.25;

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
    : mLooks(looks), mPrintFont(canvasFont(looks)), mGlyphs(mPrintFont, looks.text),
      mMinimumBandRows(std::max(128, 8 * (mGlyphs.reachBottom() - mGlyphs.reachTop() + 1)))
{
}

QRgb MosaicSetup::pen() const
{
    return Canvas::StartingPen; // as the window's result canvas has it before its first run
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

std::optional<QString> PictureJob::load(const PartRunner &inParts)
{
    const LoadResult loaded = loadPictureFile(mSourcePath, inParts);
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
    QImage canvas = qAlpha(looks.background) == 255 ? newPicture(size) : QImage(size, QImage::Format_ARGB32);
    if (canvas.isNull()) {
        mSource = QImage();
        return QStringLiteral("not enough memory for the canvas");
    }
    setSurfaceResolution(canvas);
    mCanvas = std::move(canvas); // not shared, so taking its pixels copies nothing
    mRows = PixelRows::of(mCanvas);
    return std::nullopt;
}

void PictureJob::splitInto(int count)
{
    mBandCount = std::clamp(count, 1, std::max(mCanvas.height(), 1));
}

int PictureJob::bandTop(int band) const
{
    return int(qint64(mCanvas.height()) * band / mBandCount);
}

void PictureJob::drawBand(int band)
{
    const Looks &looks = mSetup.looks();
    const int top = bandTop(band);
    const int bottom = bandTop(band + 1);
    for (int y = top; y < bottom; ++y)
        std::fill_n(mRows->pixels + y * mRows->stride, mRows->size.width(), looks.background);
    drawMosaicRows(mSource, *mRows, mSetup.glyphs(), looks.spacing, mSetup.pen(), top, bottom, looks.scale);
}

void PictureJob::release()
{
    mRows.reset();
    mCanvas = QImage();
    mSource = QImage();
}

// A band holds its final pixels once drawn (it draws every glyph that reaches
// into it), so it is written at once, while it is in the cache.
SaveResult PictureJob::writeBitmapInBands(const PartRunner &inBands, const std::function<void()> &letGo)
{
    return saveSafely(mResultPath, [&](int fd) {
        std::atomic<int> error = writeBitmapHeader(fd, mCanvas) ? 0 : errno;
        std::mutex turns;
        if (error == 0) {
            inBands(mBandCount, [&](int band) {
                drawBand(band);
                if (error == 0 && !writeBitmapRows(fd, mCanvas, bandTop(band), bandTop(band + 1), &turns))
                    error = errno;
            });
        }
        // The bytes are written: the pictures are not needed while the file is synced.
        letGo();
        errno = error;
        return error == 0;
    });
}

SaveResult PictureJob::finish(const PartRunner &inBands, const std::function<void()> &picturesGone)
{
    bool gone = false;
    const auto letGo = [&] {
        if (gone)
            return;
        gone = true;
        release();
        picturesGone();
    };
    const Looks &looks = mSetup.looks();
    SaveResult saved;
    switch (looks.format) {
    case OutputFormat::Bmp: saved = writeBitmapInBands(inBands, letGo); break;
    case OutputFormat::Png:
        // As the bitmap's: each band is compressed as soon as it is drawn.
        // The source goes with the last band drawn, while the stream's end
        // is still compressed.
        saved = saveSafely(mResultPath, [&](int fd) {
            PngWriter png(fd, mCanvas);
            if (!png.start())
                return false;
            std::atomic<int> drawn = 0;
            inBands(mBandCount, [&](int band) {
                drawBand(band);
                if (++drawn == mBandCount)
                    mSource = QImage();
                png.rowsFinal(bandTop(band), bandTop(band + 1));
            });
            const bool written = png.finish();
            const int error = errno;
            letGo();
            errno = error;
            return written;
        });
        break;
    case OutputFormat::Svg:
        saved = saveMosaicSvg(mResultPath, mSource, looks.text, mSetup.glyphs(), looks.spacing, looks.scale,
                              mSetup.printFont(), mSetup.pen(), looks.background);
        break;
    }
    letGo(); // after a PNG or an SVG, or a save that failed before it could write
    return saved;
}

} // namespace bf
