/*
 * Turns the first bytes of a BMP file into a Layout that the decoder can follow, or a reason for
 * refusing it. parse() works from the front: signature, header size, header fields, encoding,
 * channel masks, palette, and lastly whether the file is long enough for its pixels. The order
 * matters, because the small readers do no bounds checks and rely on the length tests made before
 * them. No pixel data is read here.
 */
#include "pictures/bmpdecode.h"

#include <algorithm>
#include <bit>

namespace bf::bmp {

namespace {

using Bytes = std::span<const std::uint8_t>;

// The caller must have checked that at + 1 lies within b. Building the value from bytes makes it
// independent of the host's byte order and alignment.
std::uint32_t u16(Bytes b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8;
}

std::uint32_t u32(Bytes b, std::size_t at)
{
    return u16(b, at) | u16(b, at + 2) << 16;
}

std::int32_t i32(Bytes b, std::size_t at)
{
    return std::int32_t(u32(b, at));
}

ParseResult refuse(std::string why)
{
    ParseResult r;
    r.error = std::move(why);
    return r;
}

// Splits a mask into shift and range: 0x7C00 has 10 trailing zeros, so shift is 10 and max is 31.
Channel channelOf(std::uint32_t mask)
{
    Channel c;
    c.mask = mask;
    // A zero mask would give a shift of 32, which is undefined for a 32-bit value; shift and max
    // stay 0 instead.
    if (mask == 0)
        return c;
    c.shift = std::countr_zero(mask);
    c.max = mask >> c.shift;
    return c;
}

enum class Kind { Os2v1, Os2v2, Windows };

struct Header
{
    Kind kind;
    std::uint32_t size;
    std::int64_t width;
    std::int64_t height;
    std::uint32_t planes;
    std::uint32_t bitCount;
    std::uint32_t compression;
    std::uint32_t colorsUsed;
};

// Sizes outside this list that parse() lets through are read as OS/2 headers: 12 as version 1, the
// others as 2.x.
bool isWindowsSize(std::uint32_t size)
{
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// Needs b to hold the whole header of the given size, which parse() has checked. Offsets count
// from the start of the file, so they include the 14-byte file header.
Header readHeader(Bytes b, std::uint32_t size)
{
    Header h{};
    h.size = size;
    // The short header has unsigned 16-bit sizes, so its pictures are never top-down. Compression
    // and colorsUsed keep the zeros of the initialiser.
    if (size == 12) {
        h.kind = Kind::Os2v1;
        h.width = u16(b, 18);
        h.height = u16(b, 20);
        h.planes = u16(b, 22);
        h.bitCount = u16(b, 24);
        return h;
    }
    h.kind = isWindowsSize(size) ? Kind::Windows : Kind::Os2v2;
    h.width = i32(b, 18);
    h.height = i32(b, 22);
    h.planes = u16(b, 26);
    h.bitCount = u16(b, 28);
    // An OS/2 2.x header may stop after any field; missing fields are 0.
    h.compression = size >= 20 ? u32(b, 30) : 0;
    // The field ends at byte 50, which is 14 + 36, hence the least size of 36.
    h.colorsUsed = size >= 36 ? u32(b, 46) : 0;
    return h;
}

// Picks the pixel encoding from bit count and compression; false if unknown.
bool chooseEncoding(const Header &h, Layout &l, bool &bitfields, int &maskCount)
{
    bitfields = false;
    maskCount = 0;
    const std::uint32_t bpp = h.bitCount;
    switch (h.compression) {
    case 0:
        if (bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8)
            l.encoding = Encoding::Indexed;
        else if (bpp == 16)
            l.encoding = Encoding::Direct16;
        else if (bpp == 24)
            l.encoding = Encoding::Rgb24;
        else if (bpp == 32)
            l.encoding = Encoding::Direct32;
        else
            return false;
        return true;
    // The encoding is set even when the bit count does not match; parse() then discards the
    // layout.
    case 1: l.encoding = Encoding::Rle8; return bpp == 8;
    case 2: l.encoding = Encoding::Rle4; return bpp == 4;
    case 3: // bit fields; for OS/2 2.x this code means Huffman 1D
    case 6: // alpha bit fields
        if (h.kind != Kind::Windows || (bpp != 16 && bpp != 32))
            return false;
        l.encoding = bpp == 16 ? Encoding::Direct16 : Encoding::Direct32;
        bitfields = true;
        maskCount = h.compression == 6 ? 4 : 3;
        return true;
    default: // JPEG, PNG, OS/2 RLE24 and the rest
        return false;
    }
}

void setDefaultChannels(Layout &l)
{
    // The 16-bit default is 5 bits a channel. The other branch also runs for encodings that do not
    // use channels, where it does no harm.
    if (l.encoding == Encoding::Direct16)
        l.channels = {channelOf(0x7C00), channelOf(0x03E0), channelOf(0x001F)};
    else
        l.channels = {channelOf(0xFF0000), channelOf(0xFF00), channelOf(0xFF)};
}

// Reads the palette that follows the header; entries the file lacks stay black.
void readPalette(Bytes b, const Header &h, std::size_t start, std::size_t dataOffset, Layout &l)
{
    l.palette.fill(0xFF000000u);
    const std::size_t entrySize = h.kind == Kind::Os2v1 ? 3 : 4;
    // The shift stays within the 256 palette entries because parse() calls this for indexed and
    // RLE encodings alone, which have at most 8 bits a pixel.
    const std::size_t maxEntries = std::size_t(1) << h.bitCount;
    std::size_t count = maxEntries;
    // Zero means a full palette, and a count above the maximum is treated the same way.
    if (h.colorsUsed != 0 && h.colorsUsed < maxEntries)
        count = h.colorsUsed;
    // The palette ends where the pixels begin. A data offset that lies before the palette cannot
    // bound it, so the bytes at hand do.
    const std::size_t end = dataOffset >= start ? std::min(dataOffset, b.size()) : b.size();
    // Whole entries only: 10 bytes left at 4 bytes an entry give 2.
    if (end > start)
        count = std::min(count, (end - start) / entrySize);
    else
        count = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = start + i * entrySize;
        // Entries are stored blue, green, red; a fourth byte, if present, is ignored and the pixel
        // made opaque.
        l.palette[i] = 0xFF000000u | std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 1]) << 8 | b[at];
    }
}

} // namespace

ParseResult parse(Bytes b)
{
    return parse(b, b.size());
}

ParseResult parse(Bytes b, std::uint64_t fileSize)
{
    // Bytes beyond the stated file size must not count as part of the file.
    if (b.size() > fileSize)
        b = b.first(std::size_t(fileSize));
    // 18 bytes reach to the end of the header size field at offset 14, which is read next.
    if (b.size() < 18)
        return refuse("file too short for a bitmap header");
    if (b[0] != 'B' || b[1] != 'M')
        return refuse("not a bitmap: the file does not start with BM");
    const std::uint32_t headerSize = u32(b, 14);
    if (headerSize != 12 && !isWindowsSize(headerSize) && (headerSize < 16 || headerSize > 64))
        return refuse("unknown header size " + std::to_string(headerSize));
    const std::size_t headerEnd = 14 + std::size_t(headerSize);
    if (headerEnd > b.size())
        return refuse("header runs past the end of the file");

    const Header h = readHeader(b, headerSize);
    if (h.planes != 1)
        return refuse("plane count is not 1");
    if (h.width <= 0 || h.height == 0)
        return refuse("width or height is not positive");

    ParseResult r;
    Layout &l = r.layout;
    l.width = h.width;
    l.topDown = h.height < 0;
    // Negating in 64 bits is sound even for the lowest 32-bit height, and the product below stays
    // under 2^63.
    l.height = h.height < 0 ? -h.height : h.height;
    if (l.width * l.height > MaxPixels)
        return refuse("picture larger than the pixel limit");
    l.bitsPerPixel = int(h.bitCount);

    bool bitfields = false;
    int maskCount = 0;
    if (!chooseEncoding(h, l, bitfields, maskCount))
        return refuse("unsupported bit count " + std::to_string(h.bitCount) + " with compression "
                      + std::to_string(h.compression));
    const bool rle = l.encoding == Encoding::Rle8 || l.encoding == Encoding::Rle4;
    // A negative height is refused here because RLE data is taken as bottom-up.
    if (rle && l.topDown)
        return refuse("a compressed bitmap cannot be top-down");

    std::size_t paletteStart = headerEnd;
    setDefaultChannels(l);
    if (bitfields) {
        // A 40-byte header keeps its masks after it; longer ones hold them inside.
        const std::size_t masksAt = headerSize == 40 ? headerEnd : 54;
        // Matters for the 40-byte header, whose masks lie beyond the part already checked; a
        // header of 52 bytes or more ends at byte 66 or later and so contains them.
        if (masksAt + 12 > b.size())
            return refuse("bit field masks run past the end of the file");
        l.channels = {channelOf(u32(b, masksAt)), channelOf(u32(b, masksAt + 4)),
                      channelOf(u32(b, masksAt + 8))};
        if (headerSize == 40)
            paletteStart += std::size_t(maskCount) * 4;
    }

    l.dataOffset = u32(b, 10);
    // Also keeps fileSize - dataOffset below from wrapping round.
    if (l.dataOffset >= fileSize)
        return refuse("pixel data offset lies past the end of the file");
    if (l.encoding == Encoding::Indexed || rle)
        readPalette(b, h, paletteStart, l.dataOffset, l);

    // RLE rows have no fixed length, so stride stays 0 and a short stream is left for decode() to
    // deal with.
    if (!rle) {
        const std::int64_t rowBits = l.width * l.bitsPerPixel;
        // Rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, giving 151 / 32 * 4 = 16
        // bytes. With 2 rows, needed is 16 + 15 = 31.
        l.stride = std::size_t((rowBits + 31) / 32 * 4);
        // The last row may lack its padding; everything before it must be there.
        const std::int64_t needed = std::int64_t(l.stride) * (l.height - 1) + (rowBits + 7) / 8;
        if (needed > std::int64_t(fileSize - l.dataOffset))
            return refuse("pixel data is shorter than the header declares");
    }
    r.ok = true;
    return r;
}

} // namespace bf::bmp
