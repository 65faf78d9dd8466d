// libFuzzer target for the batch's intake of PNG and JPEG: bytes in, a
// picture under the reader's limits or a refusal out, never a crash.

#include "pictures/jpegread.h"
#include "pictures/picturefile.h"
#include "pictures/pngread.h"

#include <cstdint>
#include <cstring>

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
    // Keeping the rows a walk at spacing 10 reads decodes the same: those
    // rows of the whole, or the same refusal.
    const bf::KeptRows kept{11, 10};
    const bf::LoadResult rows = bf::decodePicture(bytes, kept);
    if (rows.ok() != loaded.ok() || rows.error != loaded.error)
        __builtin_trap();
    if (!loaded.ok()) {
        if (loaded.error.isEmpty()) // a refusal always says why
            __builtin_trap();
        return 0;
    }
    if (rows.size != loaded.image.size() || rows.image.height() != int(kept.heldRows(rows.size.height())))
        __builtin_trap();
    for (std::int64_t index = 0; index < kept.count(rows.size.height()); ++index)
        if (std::memcmp(rows.image.constScanLine(int(index)),
                        loaded.image.constScanLine(int(kept.rowAt(index))),
                        std::size_t(loaded.image.width()) * 4)
            != 0)
            __builtin_trap();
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
