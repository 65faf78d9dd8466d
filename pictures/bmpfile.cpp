/*
 * Loads and saves BMP pictures, tying file descriptors and QImage to the decoder in bf::bmp. A
 * load from a path opens and checks the file, reads its first bytes for parse(), then decodes
 * straight into a newly allocated picture; bytes already in memory join at the parse step.
 * Failures come back as a LoadResult without an image. Saving runs the other way: a 54-byte
 * header, then rows converted to 24 bits and written at computed offsets, so neither direction
 * depends on the descriptor's position.
 */
#include "pictures/bmpfile.h"

#include "pictures/bmpdecode.h"
#include "pictures/descriptor.h"
#include "pictures/picturememory.h"
#include "pictures/scratch.h"

#include <QtEndian>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace bf {

// A failed read returns 0 even when some bytes had already arrived, and records errno, which turns
// failed() on. A short count at the end of the file leaves mErrno alone, so the two cases stay
// apart.
std::size_t FileInput::readAt(std::uint64_t offset, std::uint8_t *to, std::size_t n)
{
    const qsizetype got = readAllAt(mFd, to, qsizetype(n), off_t(offset));
    if (got >= 0)
        return std::size_t(got);
    mErrno = errno;
    return 0;
}

namespace {

// Sets the flag that LoadResult::failed() leaves false, so a caller can tell want of memory from a
// file that cannot be decoded.
LoadResult outOfMemory(const QString &why)
{
    return {QImage(), why, true};
}

// Rows of a picture decoded a part at a time, so that the first touch of
// a large picture's pages is shared out too.
constexpr std::int64_t PartRows = 256;

// Decodes in parts through inParts where the layout allows; true when every
// part could be read. A part that cannot allocate its buffer counts as unread.
bool decodeInParts(bmp::Input &input, const bmp::Layout &layout, std::uint32_t *pixels, std::size_t stride,
                   const PartRunner &inParts, const KeptRows &kept)
{
    // Parts divide the held rows, not the picture's height. The division rounds up: 600 held rows
    // give (600 + 255) / 256 = 3 parts, the last covering rows 512 to 599.
    const std::int64_t held = kept.count(layout.height);
    const int parts = int((held + PartRows - 1) / PartRows);
    // Parts may finish on several threads, hence the atomic. It goes from true to false and never
    // back, and is read after inParts has returned, when no part is still running.
    std::atomic<bool> complete = true;
    inParts(parts, [&](int part) {
        const std::int64_t top = part * PartRows;
        const std::int64_t bottom = std::min(top + PartRows, held);
        // The exception is caught within the part because one that escaped on a worker thread
        // would end the program.
        try {
            if (!bmp::decodePart(input, layout, pixels, stride, top, bottom, kept))
                complete = false;
        } catch (const std::bad_alloc &) {
            // Keeps the promise that every pixel is defined. The stride counts pixels, so the fill
            // covers any row padding too.
            std::fill_n(pixels + std::size_t(top) * stride, std::size_t(bottom - top) * stride,
                        bmp::UndefinedPixel);
            complete = false;
        }
    });
    return complete;
}

LoadResult decodeInto(bmp::Input &input, const bmp::Layout &layout, const PartRunner &inParts = {},
                      const KeptRows &kept = {})
{
    // The casts to int cannot overflow: parse() has limited width x height to MaxPixels, and
    // neither is below 1.
    const QSize size(int(layout.width), int(layout.height));
    QImage image = newKeptPicture(size, kept);
    if (image.isNull())
        return LoadResult::noMemoryFor(size);
    // Before the image is shared: setting it later would copy it.
    setSurfaceResolution(image);
    auto *pixels = reinterpret_cast<std::uint32_t *>(image.bits());
    const std::size_t stride = std::size_t(image.bytesPerLine() / 4);
    // An empty PartRunner tests false, so callers without one take the single-threaded path, as do
    // RLE pictures, whose rows have no fixed place in the file.
    const bool decodingInParts = inParts && bmp::decodesInParts(layout);
    // A decoder on one thread writes at memory speed once the pages are
    // faulted in on several; parts fault in their own pages.
    if (!decodingInParts)
        touchPicture(image);
    try {
        const bool complete = decodingInParts ? decodeInParts(input, layout, pixels, stride, inParts, kept)
                                              : bmp::decode(input, layout, pixels, stride, kept);
        // A partly read picture is dropped rather than returned, although its pixels are all
        // defined.
        if (!complete)
            return LoadResult::failed(QStringLiteral("the file could not be read to its end"));
    } catch (const std::bad_alloc &) {
        return outOfMemory(QStringLiteral("not enough memory to read the file"));
    }
    return LoadResult::ofRows(image, size, kept);
}

} // namespace

LoadResult decodeBitmap(QByteArrayView bytes, const KeptRows &kept)
{
    // A view, not a copy: the caller's bytes are read during decoding, which ends before this
    // function returns.
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                                             std::size_t(bytes.size()));
    const bmp::ParseResult parsed = bmp::parse(data);
    if (!parsed.ok)
        return LoadResult::failed(QString::fromStdString(parsed.error));
    bmp::SpanInput input(data);
    return decodeInto(input, parsed.layout, {}, kept);
}

LoadResult readRegularFile(const QByteArray &path,
                           const std::function<LoadResult(int fd, std::uint64_t fileSize)> &read)
{
    // open() takes a C string and would stop at the NUL: a name of "a", NUL, "b" would open the
    // file "a".
    if (path.contains('\0'))
        return LoadResult::failed(QStringLiteral("the name holds a NUL byte"));
    // O_NONBLOCK lets the open of a pipe without a writer return at once, so that the check below
    // can refuse it. O_CLOEXEC keeps the descriptor from programs the process starts.
    const Descriptor fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return LoadResult::failed(systemError("cannot open the file"));
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0)
        return LoadResult::failed(systemError("cannot examine the file"));
    if (!S_ISREG(st.st_mode))
        return LoadResult::failed(QStringLiteral("not a regular file"));
    // The size is a snapshot. If the file shrinks afterwards, decoding meets a short read and
    // reports it.
    return read(fd.get(), std::uint64_t(st.st_size));
}

LoadResult LoadPicture(const QByteArray &path, const PartRunner &inParts)
{
    return readRegularFile(path,
                           [&](int fd, std::uint64_t fileSize) { return readBitmap(fd, fileSize, inParts); });
}

LoadResult readBitmap(int fd, std::uint64_t fileSize, const PartRunner &inParts, const KeptRows &kept)
{
    FileInput input(fd);
    std::uint8_t head[bmp::HeadBytes];
    const std::size_t headSize = input.readAt(0, head, sizeof head);
    // Must come before parse(): a failed read returns 0 bytes, which parse() would report as a
    // file too short.
    if (input.failed())
        return LoadResult::failed(QStringLiteral("cannot read the file: ")
                                  + QString::fromLocal8Bit(std::strerror(input.error())));
    // The span covers just the bytes that were read, which for a small file are fewer than
    // HeadBytes; the rest of head is uninitialised.
    const bmp::ParseResult parsed = bmp::parse(std::span(head, headSize), fileSize);
    if (!parsed.ok)
        return LoadResult::failed(QString::fromStdString(parsed.error));
    LoadResult loaded = decodeInto(input, parsed.layout, inParts, kept);
    // Adds the system's reason when a read failed; a file that merely ended early has none to
    // give.
    if (!loaded.ok() && input.failed())
        loaded.error += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(input.error()));
    return loaded;
}

namespace {

// The rows go out through one buffer of this size.
constexpr std::size_t WriteBufferBytes = std::size_t(1) << 20;

// Bytes of a 24-bit row, rounded up to a multiple of 4: width 5 gives (15 + 3) / 4 * 4 = 16, width
// 4 stays at 12.
std::size_t rowBytesOf(int width)
{
    return (std::size_t(width) * 3 + 3) / 4 * 4;
}

// The 54 bytes in front of the rows: a file header and a 40-byte info
// header, 24 bits a pixel, bottom-up, no compression.
void putHeader(std::uint8_t *h, QSize size, int dotsPerMeterX, int dotsPerMeterY)
{
    const std::uint32_t pixelBytes = std::uint32_t(rowBytesOf(size.width())) * std::uint32_t(size.height());
    const auto resolution = [](int dotsPerMeter) {
        return std::uint32_t(dotsPerMeter > 0 ? dotsPerMeter : 2834);
    };
    // Fields not set below stay zero, among them the compression code, where 0 means uncompressed.
    std::memset(h, 0, 54);
    h[0] = 'B';
    h[1] = 'M';
    // qToLittleEndian stores byte by byte order of the format on any host and accepts unaligned
    // targets, which offsets such as 2 and 10 need.
    qToLittleEndian<std::uint32_t>(54 + pixelBytes, h + 2);
    qToLittleEndian<std::uint32_t>(54, h + 10);
    qToLittleEndian<std::uint32_t>(40, h + 14);
    qToLittleEndian<std::int32_t>(size.width(), h + 18);
    // A positive height marks the rows as bottom-up, which must agree with the offsets
    // writeBitmapRows computes.
    qToLittleEndian<std::int32_t>(size.height(), h + 22);
    qToLittleEndian<std::uint16_t>(1, h + 26);
    qToLittleEndian<std::uint16_t>(24, h + 28);
    qToLittleEndian<std::uint32_t>(pixelBytes, h + 34);
    qToLittleEndian<std::uint32_t>(resolution(dotsPerMeterX), h + 38);
    qToLittleEndian<std::uint32_t>(resolution(dotsPerMeterY), h + 42);
}

} // namespace

bool writeBitmapHeader(int fd, QSize size, int dotsPerMeterX, int dotsPerMeterY)
{
    std::uint8_t header[54];
    putHeader(header, size, dotsPerMeterX, dotsPerMeterY);
    return writeAllAt(fd, header, qsizetype(sizeof header), 0);
}

bool writeBitmapHeader(int fd, const QImage &image)
{
    return writeBitmapHeader(fd, image.size(), image.dotsPerMeterX(), image.dotsPerMeterY());
}

bool writeBitmapRows(int fd, QSize size, const QRgb *rows, qsizetype stride, int top, int bottom,
                     std::mutex *turns)
{
    const std::size_t width = std::size_t(size.width());
    const std::size_t rowBytes = rowBytesOf(size.width());
    // A whole number of rows, so that used meets capacity exactly. Width 1000 has 3000-byte rows,
    // of which 349 fit; a row longer than WriteBufferBytes gets a buffer of one row.
    const std::size_t capacity = std::max(WriteBufferBytes / rowBytes, std::size_t(1)) * rowBytes;
    const ScratchBuffer buffer(capacity);
    if (!buffer.data()) {
        errno = ENOMEM;
        return false;
    }
    // Bottom-up: the lowest row of the range comes first in the file.
    const auto offsetOf = [&](int y) { return off_t(54 + std::uint64_t(size.height() - 1 - y) * rowBytes); };
    std::size_t used = 0;
    int first = bottom - 1; // the buffer's first row
    for (int y = bottom - 1; y >= top; --y) {
        if (used == 0)
            first = y;
        // rows points at row top, not at the picture's first row, so the index is relative to top.
        const QRgb *row = rows + qsizetype(y - top) * stride;
        std::uint8_t *out = buffer.data() + used;
        for (std::size_t x = 0; x < width; ++x, out += 3) {
            out[0] = std::uint8_t(qBlue(row[x]));
            out[1] = std::uint8_t(qGreen(row[x]));
            out[2] = std::uint8_t(qRed(row[x]));
        }
        // Clears the 0 to 3 padding bytes; the buffer is reused, so they would otherwise carry
        // leftovers into the file.
        std::memset(out, 0, rowBytes - width * 3);
        used += rowBytes;
        // The second condition flushes a last buffer that is not full.
        if (used == capacity || y == top) {
            // Taken per buffer and released after its write, so other threads can write while this
            // one converts. Without turns the lock holds nothing.
            std::unique_lock<std::mutex> turn;
            if (turns)
                turn = std::unique_lock(*turns);
            // With 10 rows of 16 bytes, a buffer starting at row 9 goes to offset 54 and one
            // starting at row 4 to 54 + 5 * 16 = 134. Ranges that do not overlap therefore never
            // touch the same bytes.
            if (!writeAllAt(fd, buffer.data(), qsizetype(used), offsetOf(first)))
                return false;
            used = 0;
        }
    }
    return true;
}

// The image must have 32 bits a pixel, since its scan lines are read as QRgb. An empty range
// returns before constScanLine is asked for a row that may not exist.
bool writeBitmapRows(int fd, const QImage &image, int top, int bottom, std::mutex *turns)
{
    if (top >= bottom)
        return true;
    return writeBitmapRows(fd, image.size(), reinterpret_cast<const QRgb *>(image.constScanLine(top)),
                           image.bytesPerLine() / 4, top, bottom, turns);
}

SaveResult SavePicture(const QImage &picture, const QByteArray &path)
{
    if (picture.isNull())
        return {QStringLiteral("there is no picture to save")};
    // Both formats store a pixel as a QRgb, so they are used without conversion; the alpha of
    // ARGB32 is dropped when rows are written.
    const QImage image = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                             ? picture
                             : picture.convertToFormat(QImage::Format_RGB32);
    // convertToFormat gives a null image when it cannot allocate the new one.
    if (image.isNull())
        return {QStringLiteral("not enough memory to convert the picture")};

    return saveSafely(path, [&image](int fd) {
        return writeBitmapHeader(fd, image) && writeBitmapRows(fd, image, 0, image.height());
    });
}

} // namespace bf
