#pragma once

namespace bf {

// The window is laid out in twips; the screen has 15 twips to a pixel.
inline constexpr int TwipsPerPixel = 15;

inline constexpr int twipsToPixels(int twips)
{
    return twips / TwipsPerPixel;
}

} // namespace bf
