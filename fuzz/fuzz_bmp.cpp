// libFuzzer target for the BMP reader: bytes in, a picture or a refusal out.

#include "pictures/bmpdecode.h"

#include <algorithm>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    // As the loader reads a file: the headers from its first bytes and its size.
    const bf::bmp::ParseResult parsed =
        bf::bmp::parse(bytes.first(std::min(size, bf::bmp::HeadBytes)), std::uint64_t(size));
    if (!parsed.ok)
        return 0;
    const bf::bmp::Layout &layout = parsed.layout;
    // The reader allows far larger pictures; the fuzzer keeps to small ones to stay fast.
    if (layout.width * layout.height > (std::int64_t(1) << 22))
        return 0;
    std::vector<std::uint32_t> pixels(std::size_t(layout.width * layout.height));
    bf::bmp::SpanInput input(bytes);
    bf::bmp::decode(input, layout, pixels.data(), std::size_t(layout.width));
    std::uint32_t opaque = 0xFF000000u;
    for (std::uint32_t p : pixels)
        opaque &= p;
    return opaque == 0xFF000000u ? 0 : -1; // every pixel decoded is opaque
}
