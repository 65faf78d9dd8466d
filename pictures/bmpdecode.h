#pragma once

// The program's own BMP decoder. Pure C++, so that the fuzz target builds it
// without Qt. Two steps: parse() checks every header field and size from the
// file's first bytes and its size, before anything is allocated; decode()
// reads what the pixels need, a chunk at a time, into a caller's buffer and
// defines every pixel of it.

#include "pictures/keptrows.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace bf::bmp {

// Pixels larger than this are refused: 16384 x 16384 scans and 64-megapixel
// photos fit, and one picture plus its canvas at 4 bytes a pixel stay within 2 GiB.
inline constexpr std::int64_t MaxPixels = std::int64_t(16384) * 16384;

// The colour of pixels that an RLE stream skips or never reaches: black.
inline constexpr std::uint32_t UndefinedPixel = 0xFF000000u;

enum class Encoding { Indexed, Rle8, Rle4, Direct16, Rgb24, Direct32 };

struct Channel
{
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0; // mask >> shift; 0 for a missing channel
};

struct Layout
{
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    int bitsPerPixel = 0;
    Encoding encoding = Encoding::Indexed;
    std::size_t dataOffset = 0;
    std::size_t stride = 0;                   // bytes per stored row, uncompressed only
    std::array<std::uint32_t, 256> palette{}; // 0xFFRRGGBB; entries not in the file are black
    std::array<Channel, 3> channels{};        // red, green, blue of 16 and 32 bits
};

struct ParseResult
{
    bool ok = false;
    std::string error; // why the file is refused, when !ok
    Layout layout;
};

// How many of a file's first bytes parse() needs: every header, bit field
// mask and palette lies within them.
inline constexpr std::size_t HeadBytes = 4096;

// Reads and checks the headers of a BMP file of fileSize bytes whose first
// bytes are head (all of them, or at least HeadBytes).
ParseResult parse(std::span<const std::uint8_t> head, std::uint64_t fileSize);
// The same for a file held whole in bytes.
ParseResult parse(std::span<const std::uint8_t> bytes);

// A file as decode() reads it.
class Input
{
public:
    virtual ~Input() = default;
    // Reads up to n bytes at offset into to; fewer only at the end of the
    // file or on a read error.
    virtual std::size_t readAt(std::uint64_t offset, std::uint8_t *to, std::size_t n) = 0;
    // True once a read has failed (not merely reached the end).
    virtual bool failed() const { return false; }
};

// A file held whole in memory.
class SpanInput : public Input
{
public:
    explicit SpanInput(std::span<const std::uint8_t> bytes) : mBytes(bytes) {}
    std::size_t readAt(std::uint64_t offset, std::uint8_t *to, std::size_t n) override;

private:
    std::span<const std::uint8_t> mBytes;
};

// Decodes the kept rows into pixels (0xFFRRGGBB, top row first,
// strideInPixels apart), which must hold layout.width x kept.count(height).
// Reads only what the pixels need, in chunks: of an uncompressed picture,
// only the kept rows. False when the file could not be read as far as
// parse() found it to reach (a read error, or a file that shrank); every
// pixel is defined even then. May throw std::bad_alloc for its small buffers.
bool decode(Input &input, const Layout &layout, std::uint32_t *pixels, std::size_t strideInPixels,
            const KeptRows &kept = {});

// Whether decodePart can decode the picture a part at a time: an uncompressed
// encoding, whose rows lie at places of their own.
bool decodesInParts(const Layout &layout);

// decode() for the held rows top to bottom - 1 alone (the picture's rows,
// when every row is kept), of a layout that decodesInParts. Parts that do
// not overlap may be decoded at once on several threads when input may be
// read so.
bool decodePart(Input &input, const Layout &layout, std::uint32_t *pixels, std::size_t strideInPixels,
                std::int64_t top, std::int64_t bottom, const KeptRows &kept = {});

} // namespace bf::bmp
