#include "batch/picturejob.h"

#include "mosaic/canvas.h"
#include "mosaic/svgwrite.h"
#include "pictures/bmpdecode.h"
#include "pictures/picturefile.h"
#include "pictures/picturememory.h"
#include "pictures/pngwrite.h"
#include "pictures/scratch.h"

#include <QFontMetrics>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <mutex>

namespace bf {

namespace {

// The canvas font the window starts with; the run then sets its size.
constexpr double CanvasPoints = 14.25;

} // namespace

// The font exactly as the window's canvas prints with it, in the family of
// the looks, at scale times the size.
QFont printFontOf(const Looks &looks)
{
    Canvas canvas(QSize(1, 1));
    canvas.setFont(mosaicFont(looks.font, CanvasPoints));
    (void)canvas.setFontSize(double(looks.size) * looks.scale);
    return canvas.printFont();
}

qint64 glyphRenderPixels(const QFont &font, const QString &text)
{
    QImage probe(1, 1, QImage::Format_RGB32);
    setSurfaceResolution(probe);
    const QFontMetrics metrics(font, &probe);
    qint64 most = 0;
    for (const QChar c : text) {
        const QRect ink =
            metrics.boundingRect(QString(c)).united(QRect(0, -metrics.ascent(), 1, metrics.height()));
        most = std::max(most, qint64(ink.width() + 2 * GlyphMargin) * (ink.height() + 2 * GlyphMargin));
    }
    return most;
}

MosaicSetup::MosaicSetup(const Looks &looks)
    : mLooks(looks), mPrintFont(printFontOf(looks)), mGlyphs(mPrintFont, looks.text),
      mMinimumBandRows(std::max(128, 8 * (mGlyphs.reachBottom() - mGlyphs.reachTop() + 1))),
      mGlyphBytes(mGlyphs.bytes())
{
}

QRgb MosaicSetup::pen() const
{
    return Canvas::StartingPen; // as the window's result canvas has it before its first run
}

bool resultFits(QSize source, const Looks &looks)
{
    const qint64 width = qint64(source.width()) * looks.scale;
    const qint64 height = qint64(source.height()) * looks.scale;
    if (width > std::numeric_limits<int>::max() / 2 || height > std::numeric_limits<int>::max() / 2)
        return false;
    return looks.format == OutputFormat::Svg || width * height <= bmp::MaxPixels;
}

QSize heldSourceSize(QSize source, const Looks &looks)
{
    return QSize(source.width(), int(walkRows(looks.spacing).heldRows(source.height())));
}

QSize canvasSize(QSize source, const Looks &looks)
{
    if (looks.format == OutputFormat::Svg || !resultFits(source, looks))
        return {};
    return QSize(source.width() * looks.scale, source.height() * looks.scale);
}

PictureJob::PictureJob(const MosaicSetup &setup, QByteArray source, QByteArray result)
    : mSetup(setup), mSourcePath(std::move(source)), mResultPath(std::move(result))
{
}

std::optional<LoadFailure> PictureJob::load(const Loader &load, const PartRunner &inParts)
{
    const LoadResult loaded = load(mSourcePath, inParts);
    if (!loaded.ok())
        return LoadFailure{loaded.error, loaded.outOfMemory};
    const Looks &looks = mSetup.looks();
    if (!resultFits(loaded.size, looks))
        return LoadFailure{
            QStringLiteral("the result at scale %1 would be larger than the pixel limit").arg(looks.scale)};
    const QSize size = canvasSize(loaded.size, looks);
    mSource = loaded.image;
    mSourceSize = loaded.size;
    mSourceRows = loaded.kept;
    mCanvasSize = size;
    // A bitmap is drawn and written a band at a time in rows of the band's
    // own (drawBandAlone): it needs no canvas.
    if (size.isEmpty() || looks.format == OutputFormat::Bmp)
        return std::nullopt;
    // Left uncleared: each band clears its own rows, so the first touch of
    // the canvas's pages is shared out over the threads too.
    QImage canvas = qAlpha(looks.background) == 255 ? newPicture(size) : QImage(size, QImage::Format_ARGB32);
    if (canvas.isNull()) {
        mSource = QImage();
        return LoadFailure{QStringLiteral("not enough memory for the canvas"), true};
    }
    setSurfaceResolution(canvas);
    mCanvas = std::move(canvas); // not shared, so taking its pixels copies nothing
    mRows = PixelRows::of(mCanvas);
    return std::nullopt;
}

void PictureJob::splitInto(int count)
{
    mBandCount = std::clamp(count, 1, std::max(mCanvasSize.height(), 1));
}

int PictureJob::bandTop(int band) const
{
    return int(qint64(mCanvasSize.height()) * band / mBandCount);
}

void PictureJob::drawRows(const PixelRows &rows, int top, int bottom)
{
    const Looks &looks = mSetup.looks();
    for (int y = top; y < bottom; ++y)
        std::fill_n(rows.pixels + (y - rows.top) * rows.stride, rows.size.width(), looks.background);
    drawMosaicRows(source(), rows, mSetup.glyphs(), looks.spacing, mSetup.pen(), top, bottom, looks.scale);
}

void PictureJob::drawBand(int band)
{
    drawRows(*mRows, bandTop(band), bandTop(band + 1));
}

void PictureJob::release()
{
    mRows.reset();
    mCanvas = QImage();
    mSource = QImage();
}

// A band holds its final pixels once drawn (it draws every glyph that reaches
// into it), so it is drawn in rows of its own, which the thread keeps for
// its next band, and written at once, while they are in the cache: the
// bitmap's pixels are never held whole.
std::unique_ptr<PendingSave> PictureJob::writeBitmapInBands(const PartRunner &inBands)
{
    auto save = std::make_unique<PendingSave>(mResultPath);
    if (!save->ok())
        return save;
    const int fd = save->fd();
    std::atomic<int> error =
        writeBitmapHeader(fd, mCanvasSize, SurfaceDotsPerMeter, SurfaceDotsPerMeter) ? 0 : errno;
    std::mutex turns;
    if (error == 0) {
        inBands(mBandCount, [&](int band) {
            const int top = bandTop(band);
            const int bottom = bandTop(band + 1);
            const qsizetype stride = mCanvasSize.width();
            const ScratchBuffer pixels(std::size_t(bottom - top) * std::size_t(stride) * sizeof(QRgb));
            if (!pixels.data()) {
                error = ENOMEM;
                return;
            }
            const PixelRows rows{reinterpret_cast<QRgb *>(pixels.data()), stride, mCanvasSize, top};
            drawRows(rows, top, bottom);
            if (error == 0 && !writeBitmapRows(fd, mCanvasSize, rows.pixels, stride, top, bottom, &turns))
                error = errno;
        });
    }
    if (error != 0) {
        errno = error;
        save->writeFailed();
    }
    return save;
}

// As the bitmap's: each band is compressed as soon as it is drawn. The
// source goes with the last band drawn, while the stream's end is still
// compressed.
std::unique_ptr<PendingSave> PictureJob::writePngInBands(const PartRunner &inBands)
{
    auto save = std::make_unique<PendingSave>(mResultPath);
    if (!save->ok())
        return save;
    PngWriter png(save->fd(), mCanvas);
    if (!png.start()) {
        save->writeFailed();
        return save;
    }
    std::atomic<int> drawn = 0;
    inBands(mBandCount, [&](int band) {
        drawBand(band);
        if (++drawn == mBandCount)
            mSource = QImage();
        png.rowsFinal(bandTop(band), bandTop(band + 1));
    });
    if (!png.finish())
        save->writeFailed();
    return save;
}

std::unique_ptr<PendingSave> PictureJob::writeSvg(qsizetype &characters)
{
    const Looks &looks = mSetup.looks();
    auto save = std::make_unique<PendingSave>(mResultPath);
    const MosaicSvgLooks svg{looks.text,         mSetup.glyphs(), looks.spacing,   looks.scale,
                             mSetup.printFont(), mSetup.pen(),    looks.background};
    if (save->ok() && !writeMosaicSvg(save->fd(), source(), svg, &characters))
        save->writeFailed();
    return save;
}

WrittenResult PictureJob::finish(const PartRunner &inBands, const std::function<void()> &picturesGone)
{
    WrittenResult written;
    switch (mSetup.looks().format) {
    case OutputFormat::Bmp: written.pending = writeBitmapInBands(inBands); break;
    case OutputFormat::Png: written.pending = writePngInBands(inBands); break;
    case OutputFormat::Svg: written.pending = writeSvg(written.characters); break;
    }
    // The bytes are written: the pictures are not needed while the file is synced.
    release();
    picturesGone();
    return written;
}

} // namespace bf
