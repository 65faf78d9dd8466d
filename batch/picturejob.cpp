#include "batch/picturejob.h"

#include "batch/formats.h"
#include "mosaic/canvas.h"
#include "pictures/picturememory.h"

#include <QFontMetrics>
#include <algorithm>
#include <limits>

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
    const std::optional<qint64> limit = looks.format->pixelLimit();
    return !limit || width * height <= *limit;
}

QSize heldSourceSize(QSize source, const Looks &looks)
{
    return QSize(source.width(), int(walkRows(looks.spacing).heldRows(source.height())));
}

QSize resultSize(QSize source, const Looks &looks)
{
    if (!resultFits(source, looks))
        return {};
    return QSize(source.width() * looks.scale, source.height() * looks.scale);
}

QSize canvasSize(QSize source, const Looks &looks)
{
    if (looks.format->canvasUse() == CanvasUse::None)
        return {};
    return resultSize(source, looks);
}

void MosaicDrawing::take(const LoadResult &loaded, QSize canvasSize)
{
    mSource = loaded.image;
    mSourceSize = loaded.size;
    mSourceRows = loaded.kept;
    mCanvasSize = canvasSize;
}

bool MosaicDrawing::holdCanvas()
{
    // Left uncleared: each band clears its own rows, so the first touch of
    // the canvas's pages is shared out over the threads too.
    QImage canvas = qAlpha(mSetup.looks().background) == 255 ? newPicture(mCanvasSize)
                                                             : QImage(mCanvasSize, QImage::Format_ARGB32);
    if (canvas.isNull()) {
        mSource = QImage();
        return false;
    }
    setSurfaceResolution(canvas);
    mCanvas = std::move(canvas); // not shared, so taking its pixels copies nothing
    mRows = PixelRows::of(mCanvas);
    return true;
}

void MosaicDrawing::splitInto(int count)
{
    mBandCount = std::clamp(count, 1, std::max(mCanvasSize.height(), 1));
}

int MosaicDrawing::bandTop(int band) const
{
    return int(qint64(mCanvasSize.height()) * band / mBandCount);
}

void MosaicDrawing::drawRows(const PixelRows &rows, int top, int bottom) const
{
    const Looks &looks = mSetup.looks();
    for (int y = top; y < bottom; ++y)
        std::fill_n(rows.pixels + (y - rows.top) * rows.stride, rows.size.width(), looks.background);
    drawMosaicRows(source(), rows, mSetup.glyphs(), looks.spacing, mSetup.pen(), top, bottom, looks.scale);
}

void MosaicDrawing::drawBand(int band)
{
    drawRows(*mRows, bandTop(band), bandTop(band + 1));
}

MosaicSvgLooks MosaicDrawing::svgLooks() const
{
    const Looks &looks = mSetup.looks();
    return {looks.text,         mSetup.glyphs(), looks.spacing,   looks.scale,
            mSetup.printFont(), mSetup.pen(),    looks.background};
}

void MosaicDrawing::release()
{
    mRows.reset();
    mCanvas = QImage();
    mSource = QImage();
}

PictureJob::PictureJob(const MosaicSetup &setup, QByteArray source, QByteArray result)
    : mSetup(setup), mSourcePath(std::move(source)), mResultPath(std::move(result)), mDrawing(setup)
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
    mDrawing.take(loaded, canvasSize(loaded.size, looks));
    // Made here rather than when the result is drawn: a load that fails
    // for memory is tried again alone.
    if (looks.format->canvasUse() == CanvasUse::Whole && !mDrawing.holdCanvas())
        return LoadFailure{QStringLiteral("not enough memory for the canvas"), true};
    return std::nullopt;
}

WrittenResult PictureJob::finish(const PartRunner &inBands, const std::function<void()> &picturesGone)
{
    WrittenResult written = mSetup.looks().format->write(mDrawing, mResultPath, inBands);
    // The bytes are written: the pictures are not needed while the file is synced.
    mDrawing.release();
    picturesGone();
    return written;
}

} // namespace bf
