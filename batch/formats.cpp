#include "batch/formats.h"

#include "batch/memory.h"
#include "mosaic/svgwrite.h"
#include "pictures/bmpdecode.h"
#include "pictures/picturememory.h"
#include "pictures/pngwrite.h"
#include "pictures/scratch.h"

#include <atomic>
#include <cerrno>
#include <mutex>

namespace bf {

namespace {

// The program's own bitmap: with the looks left at their defaults, byte for
// byte the window's result.
class BmpFormat final : public OutputFormat
{
public:
    QStringView name() const override { return u"bmp"; }
    QStringView extension() const override { return u".bmp"; }
    bool holdsTransparency() const override { return false; } // no alpha
    std::optional<qint64> pixelLimit() const override { return bmp::MaxPixels; }
    CanvasUse canvasUse() const override { return CanvasUse::InBands; }
    // A whole canvas, though no more of it is held at once than the rows of
    // the bands being drawn: the bound stays the one a canvas held whole
    // would need.
    qint64 bookedBytes(QSize held, QSize result) const override { return pictureBytes(held, result); }
    WrittenResult write(ResultDrawing &drawing, const QByteArray &path,
                        const PartRunner &inBands) const override;
};

class PngFormat final : public OutputFormat
{
public:
    QStringView name() const override { return u"png"; }
    QStringView extension() const override { return u".png"; }
    bool holdsTransparency() const override { return true; }
    std::optional<qint64> pixelLimit() const override { return bmp::MaxPixels; }
    CanvasUse canvasUse() const override { return CanvasUse::Whole; }
    qint64 bookedBytes(QSize held, QSize result) const override { return pictureBytes(held, result); }
    WrittenResult write(ResultDrawing &drawing, const QByteArray &path,
                        const PartRunner &inBands) const override;
};

// Every character as text: no pixels, so no pixel limit and no canvas.
class SvgFormat final : public OutputFormat
{
public:
    QStringView name() const override { return u"svg"; }
    QStringView extension() const override { return u".svg"; }
    bool holdsTransparency() const override { return true; }
    std::optional<qint64> pixelLimit() const override { return std::nullopt; }
    CanvasUse canvasUse() const override { return CanvasUse::None; }
    qint64 bookedBytes(QSize held, QSize) const override { return pictureBytes(held, {}); }
    WrittenResult write(ResultDrawing &drawing, const QByteArray &path,
                        const PartRunner &inBands) const override;
};

constexpr BmpFormat Bmp;
constexpr PngFormat Png;
constexpr SvgFormat Svg;
constexpr const OutputFormat *Formats[] = {&Bmp, &Png, &Svg};

// A band holds its final pixels once drawn (it draws every glyph that reaches
// into it), so it is drawn in rows of its own, which the thread keeps for
// its next band, and written at once, while they are in the cache: the
// bitmap's pixels are never held whole.
WrittenResult BmpFormat::write(ResultDrawing &drawing, const QByteArray &path,
                               const PartRunner &inBands) const
{
    auto save = std::make_unique<PendingSave>(path);
    if (!save->ok())
        return {.pending = std::move(save)};
    const QSize size = drawing.canvasSize();
    const int fd = save->fd();
    std::atomic<int> error =
        writeBitmapHeader(fd, size, SurfaceDotsPerMeter, SurfaceDotsPerMeter) ? 0 : errno;
    std::mutex turns;
    if (error == 0) {
        inBands(drawing.bandCount(), [&](int band) {
            const int top = drawing.bandTop(band);
            const int bottom = drawing.bandTop(band + 1);
            const qsizetype stride = size.width();
            const ScratchBuffer pixels(std::size_t(bottom - top) * std::size_t(stride) * sizeof(QRgb));
            if (!pixels.data()) {
                error = ENOMEM;
                return;
            }
            const PixelRows rows{reinterpret_cast<QRgb *>(pixels.data()), stride, size, top};
            drawing.drawRows(rows, top, bottom);
            if (error == 0 && !writeBitmapRows(fd, size, rows.pixels, stride, top, bottom, &turns))
                error = errno;
        });
    }
    if (error != 0) {
        errno = error;
        save->writeFailed();
    }
    return {.pending = std::move(save)};
}

// As the bitmap's: each band is compressed as soon as it is drawn. The
// source goes with the last band drawn, while the stream's end is still
// compressed.
WrittenResult PngFormat::write(ResultDrawing &drawing, const QByteArray &path,
                               const PartRunner &inBands) const
{
    auto save = std::make_unique<PendingSave>(path);
    if (!save->ok())
        return {.pending = std::move(save)};
    PngWriter png(save->fd(), drawing.canvas());
    if (!png.start()) {
        save->writeFailed();
        return {.pending = std::move(save)};
    }
    std::atomic<int> drawn = 0;
    inBands(drawing.bandCount(), [&](int band) {
        drawing.drawBand(band);
        if (++drawn == drawing.bandCount())
            drawing.releaseSource();
        png.rowsFinal(drawing.bandTop(band), drawing.bandTop(band + 1));
    });
    if (!png.finish())
        save->writeFailed();
    return {.pending = std::move(save)};
}

// Written from the walk on the calling thread: there are no bands to share.
WrittenResult SvgFormat::write(ResultDrawing &drawing, const QByteArray &path, const PartRunner &) const
{
    WrittenResult written{.pending = std::make_unique<PendingSave>(path)};
    if (written.pending->ok()
        && !writeMosaicSvg(written.pending->fd(), drawing.source(), drawing.svgLooks(), &written.characters))
        written.pending->writeFailed();
    return written;
}

} // namespace

const OutputFormat *formatNamed(QStringView name)
{
    for (const OutputFormat *format : Formats) {
        if (format->name() == name)
            return format;
    }
    return nullptr;
}

const OutputFormat &bitmapFormat()
{
    return Bmp;
}

} // namespace bf
