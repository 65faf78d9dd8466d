#include "pictures/bmpdecode.h"

#include "pictures/scratch.h"

#include <algorithm>
#include <new>
#include <vector>

namespace bf::bmp {

std::size_t SpanInput::readAt(std::uint64_t offset, std::uint8_t *to, std::size_t n)
{
    if (offset >= mBytes.size())
        return 0;
    const std::size_t count = std::min<std::uint64_t>(n, mBytes.size() - offset);
    std::copy_n(mBytes.data() + offset, count, to);
    return count;
}

namespace {

// Scales a channel value to 8 bits by rounding, so that 5-bit white is 255.
std::uint32_t scaled(const Channel &c, std::uint32_t value)
{
    if (c.max == 0)
        return 0;
    const std::uint64_t v = (value & c.mask) >> c.shift;
    return std::uint32_t((v * 255 + c.max / 2) / c.max);
}

std::uint32_t direct(const Layout &l, std::uint32_t value)
{
    return 0xFF000000u | scaled(l.channels[0], value) << 16 | scaled(l.channels[1], value) << 8
           | scaled(l.channels[2], value);
}

// Rows are read this many bytes at a time (at least one row).
constexpr std::size_t ChunkBytes = std::size_t(1) << 20;

void decodeRow(const std::uint8_t *src, const Layout &l, std::uint32_t *dst,
               const std::vector<std::uint32_t> &lut16)
{
    const std::int64_t w = l.width;
    switch (l.encoding) {
    case Encoding::Indexed: {
        const int bpp = l.bitsPerPixel;
        const int perByte = 8 / bpp;
        const std::uint32_t mask = (1u << bpp) - 1;
        for (std::int64_t x = 0; x < w; ++x) {
            const int slot = int(x % perByte);
            const std::uint32_t index = (src[x / perByte] >> (8 - bpp * (slot + 1))) & mask;
            dst[x] = l.palette[index];
        }
        break;
    }
    case Encoding::Direct16:
        for (std::int64_t x = 0; x < w; ++x)
            dst[x] = lut16[std::size_t(src[2 * x]) | std::size_t(src[2 * x + 1]) << 8];
        break;
    case Encoding::Rgb24:
        for (std::int64_t x = 0; x < w; ++x) {
            const std::uint8_t *p = src + 3 * x;
            dst[x] = 0xFF000000u | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
        }
        break;
    case Encoding::Direct32:
        for (std::int64_t x = 0; x < w; ++x) {
            const std::uint8_t *p = src + 4 * x;
            const std::uint32_t v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
                                    | std::uint32_t(p[3]) << 24;
            dst[x] = direct(l, v);
        }
        break;
    case Encoding::Rle8:
    case Encoding::Rle4: break;
    }
}

// Kept rows read together while the bytes between two of them are at most
// this many: fewer reads, and little read for nothing.
constexpr std::uint64_t SkippedBytesRead = 4096;

// The held rows top to bottom - 1 of an uncompressed picture, read in the
// file's order, runs of them at a time: a run reads at most a chunk, and a
// row alone when the rows between are many. The file's last row may lack
// its padding.
bool decodeRows(Input &input, const Layout &l, std::uint32_t *pixels, std::size_t stride,
                const KeptRows &kept, std::int64_t top, std::int64_t bottom)
{
    std::vector<std::uint32_t> lut16;
    if (l.encoding == Encoding::Direct16) {
        lut16.resize(65536);
        for (std::uint32_t v = 0; v < 65536; ++v)
            lut16[v] = direct(l, v);
    }
    const std::size_t rowBytes = std::size_t((l.width * l.bitsPerPixel + 7) / 8);
    const std::size_t capacity = std::max(ChunkBytes, l.stride);
    const ScratchBuffer buffer(capacity);
    std::uint8_t *const chunk = buffer.data();
    if (!chunk)
        throw std::bad_alloc();
    const std::int64_t count = std::max<std::int64_t>(bottom - top, 0);
    // The n-th held row in the file's order, and where it starts in the file.
    const auto heldAt = [&](std::int64_t n) { return l.topDown ? top + n : bottom - 1 - n; };
    const auto offsetOf = [&](std::int64_t n) {
        const std::int64_t y = kept.rowAt(heldAt(n));
        return l.dataOffset + std::uint64_t(l.topDown ? y : l.height - 1 - y) * l.stride;
    };
    std::int64_t n = 0;
    while (n < count) {
        const std::uint64_t start = offsetOf(n);
        std::int64_t last = n;
        while (last + 1 < count) {
            const std::uint64_t next = offsetOf(last + 1);
            if (next + rowBytes - start > capacity || next - (offsetOf(last) + rowBytes) > SkippedBytesRead)
                break;
            ++last;
        }
        const std::size_t wanted = std::size_t(offsetOf(last) + rowBytes - start);
        if (input.readAt(start, chunk, wanted) != wanted)
            break;
        for (; n <= last; ++n)
            decodeRow(chunk + (offsetOf(n) - start), l, pixels + std::size_t(heldAt(n)) * stride, lut16);
    }
    if (n == count)
        return true;
    for (; n < count; ++n)
        std::fill_n(pixels + std::size_t(heldAt(n)) * stride, std::size_t(l.width), UndefinedPixel);
    return false;
}

// The bytes of a compressed stream, one at a time, read a chunk at a time,
// and no further than limit.
class Stream
{
public:
    Stream(Input &input, std::uint64_t start, std::uint64_t limit)
        : mInput(input), mNext(start), mLimit(limit), mBuffer(64 * 1024)
    {
    }

    // The next byte, or -1 at the end.
    int get()
    {
        if (mPos == mEnd && !refill())
            return -1;
        return mBuffer[mPos++];
    }

    // The next n bytes into to; false (and nothing taken) when fewer remain.
    bool take(std::uint8_t *to, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            const int b = get();
            if (b < 0)
                return false;
            to[i] = std::uint8_t(b);
        }
        return true;
    }

private:
    bool refill()
    {
        if (mNext >= mLimit)
            return false;
        const std::size_t n = std::size_t(std::min<std::uint64_t>(mBuffer.size(), mLimit - mNext));
        mEnd = mInput.readAt(mNext, mBuffer.data(), n);
        mNext += mEnd;
        mPos = 0;
        if (mEnd < n)
            mLimit = mNext; // the end of the file, or a read error
        return mEnd > 0;
    }

    Input &mInput;
    std::uint64_t mNext;
    std::uint64_t mLimit;
    std::vector<std::uint8_t> mBuffer;
    std::size_t mPos = 0;
    std::size_t mEnd = 0;
};

// No sensible encoder spends more on a picture than this: two bytes a pixel
// (runs of one) and an end of line a row, twice over. Reading stops there, so
// a small picture followed by gigabytes of bytes costs only the picture.
std::uint64_t rleLimit(const Layout &l)
{
    return l.dataOffset + 4 * std::uint64_t(l.width) * std::uint64_t(l.height) + 4 * std::uint64_t(l.height)
           + 64 * 1024;
}

// Walks an RLE4 or RLE8 stream, keeping the pixels of the kept rows. Pixels
// it never sets keep UndefinedPixel. Every step consumes input or ends the
// walk, so it ends in time linear in the stream plus the picture.
void decodeRle(Input &input, const Layout &l, std::uint32_t *pixels, std::size_t stride, const KeptRows &kept)
{
    const bool four = l.encoding == Encoding::Rle4;
    std::int64_t x = 0;
    std::int64_t y = 0; // rows counted from the bottom
    // The held row of the row the walk is on; null when it is not kept.
    std::uint32_t *row = nullptr;
    const auto rowOf = [&] {
        const std::int64_t fromTop = l.height - 1 - y;
        row = y < l.height && kept.keeps(fromTop) ? pixels + std::size_t(kept.indexOf(fromTop)) * stride
                                                  : nullptr;
    };
    rowOf();
    auto put = [&](std::uint32_t index) {
        if (x < l.width && row)
            row[x] = l.palette[index];
        ++x;
    };
    Stream in(input, l.dataOffset, rleLimit(l));
    std::uint8_t literal[256];
    while (y < l.height) {
        const int count = in.get();
        const int code = in.get();
        if (count < 0 || code < 0)
            return;
        if (count > 0) {
            const std::uint32_t n =
                std::uint32_t(std::min<std::int64_t>(count, std::max<std::int64_t>(l.width - x, 0)));
            for (std::uint32_t i = 0; i < n; ++i)
                put(four ? (i % 2 == 0 ? std::uint32_t(code) >> 4 : std::uint32_t(code) & 0xF)
                         : std::uint32_t(code));
            x += count - std::int64_t(n);
        } else if (code == 0) {
            x = 0;
            ++y;
            rowOf();
        } else if (code == 1) {
            return;
        } else if (code == 2) {
            const int dx = in.get();
            const int dy = in.get();
            if (dx < 0 || dy < 0)
                return;
            x += dx;
            y += dy;
            rowOf();
        } else {
            const std::size_t bytes = four ? std::size_t(code + 1) / 2 : std::size_t(code);
            if (!in.take(literal, bytes))
                return;
            for (int i = 0; i < code; ++i) {
                const std::uint8_t v = literal[four ? i / 2 : i];
                put(four ? (i % 2 == 0 ? v >> 4 : v & 0xF) : v);
            }
            if (bytes % 2 != 0)
                in.get(); // runs are padded to whole words
        }
    }
}

} // namespace

bool decode(Input &input, const Layout &l, std::uint32_t *pixels, std::size_t stride, const KeptRows &kept)
{
    const std::int64_t held = kept.count(l.height);
    if (l.encoding == Encoding::Rle8 || l.encoding == Encoding::Rle4) {
        for (std::int64_t row = 0; row < held; ++row)
            std::fill_n(pixels + std::size_t(row) * stride, std::size_t(l.width), UndefinedPixel);
        decodeRle(input, l, pixels, stride, kept);
        return !input.failed();
    }
    return decodeRows(input, l, pixels, stride, kept, 0, held) && !input.failed();
}

bool decodesInParts(const Layout &l)
{
    return l.encoding != Encoding::Rle8 && l.encoding != Encoding::Rle4;
}

bool decodePart(Input &input, const Layout &l, std::uint32_t *pixels, std::size_t stride, std::int64_t top,
                std::int64_t bottom, const KeptRows &kept)
{
    return decodeRows(input, l, pixels, stride, kept, top, std::min(bottom, kept.count(l.height)))
           && !input.failed();
}

} // namespace bf::bmp
