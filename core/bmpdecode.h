#pragma once

// The program's own BMP decoder. Pure C++ over a byte span, so that the fuzz
// target builds it without Qt. Two steps: parse() checks every header field
// and size before anything is allocated; decode() fills a caller's buffer and
// defines every pixel of it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace bf::bmp {

// Pixels larger than this are refused: 16384 x 16384 scans and 64-megapixel
// photos fit, and one picture plus its canvas stay within 2 GiB.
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

// Reads and checks the headers of a BMP file held whole in bytes.
ParseResult parse(std::span<const std::uint8_t> bytes);

// Decodes into pixels (0xFFRRGGBB, top row first, strideInPixels apart), which
// must hold layout.width x layout.height. Never reads outside bytes.
void decode(std::span<const std::uint8_t> bytes, const Layout &layout, std::uint32_t *pixels,
            std::size_t strideInPixels);

} // namespace bf::bmp
