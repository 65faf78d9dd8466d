// libFuzzer target for the batch's intake of PNG and JPEG: bytes in, a
// picture under the reader's limits or a refusal out, never a crash.

#include "core/jpegread.h"
#include "core/picturefile.h"
#include "core/pngread.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    // The BMP reader has a target of its own.
    const bf::PictureKind kind = bf::pictureKind(bytes);
    if (kind != bf::PictureKind::Png && kind != bf::PictureKind::Jpeg)
        return 0;
    // The intake allows far larger pictures; the fuzzer keeps to small ones to stay fast.
    bf::bmp::SpanInput input(std::span(data, size));
    const std::optional<QSize> declared =
        kind == bf::PictureKind::Png ? bf::pngSize(input) : bf::jpegSize(input);
    if (declared && qint64(declared->width()) * declared->height() > (qint64(1) << 22))
        return 0;
    const bf::LoadResult loaded = bf::decodePicture(bytes);
    if (!loaded.ok()) {
        if (loaded.error.isEmpty()) // a refusal always says why
            __builtin_trap();
        return 0;
    }
    // Every picture taken is the surfaces' kind: opaque RGB32, of the size declared.
    if (loaded.image.format() != QImage::Format_RGB32 || !declared || loaded.image.size() != *declared)
        __builtin_trap();
    for (int y = 0; y < loaded.image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(loaded.image.constScanLine(y));
        for (int x = 0; x < loaded.image.width(); ++x)
            if (qAlpha(row[x]) != 255)
                __builtin_trap();
    }
    return 0;
}
