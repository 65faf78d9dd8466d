#pragma once

#include <QRgb>
#include <QtGlobal>

namespace bf {

// A colour as the surfaces take and give it: 0x00BBGGRR, red in the low byte.
// NoColour is what Point gives outside a surface.
using Colour = qint32;
inline constexpr Colour NoColour = -1;

inline constexpr bool isColour(Colour c)
{
    return c >= 0 && c <= 0xFFFFFF;
}

inline constexpr QRgb toRgb(Colour c)
{
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

inline constexpr Colour fromRgb(QRgb rgb)
{
    return Colour(qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16));
}

} // namespace bf
