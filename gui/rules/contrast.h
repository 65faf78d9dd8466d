#pragma once

#include <QRgb>

namespace bf {

// The relative luminance of an sRGB colour, from 0 (black) to 1 (white), and
// the contrast of two colours, from 1 (the same) to 21 (black on white), as
// the accessibility guidelines for the web measure them.
double relativeLuminance(QRgb colour);
double contrastRatio(QRgb a, QRgb b);

// The two inks of the focus indication: the highlight's hue made very dark
// and made light, so far apart that against any colour one of them stands
// out at least 3 : 1.
struct FocusInks
{
    QRgb dark;
    QRgb light;
};
FocusInks focusInks(QRgb highlight);

// The ink of the two that stands out more against the colour under it.
QRgb focusInkOver(QRgb under, const FocusInks &inks);

} // namespace bf
