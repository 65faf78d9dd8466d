#include "gui/rules/contrast.h"

#include <QColor>
#include <cmath>

namespace bf {

namespace {

double linear(int channel)
{
    const double v = channel / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The luminances of the two inks. Against a colour of luminance L the dark
// ink stands out 3 : 1 from L = 0.175 up, the light one up to L = 0.183:
// every colour is covered by one of them.
constexpr double DarkLuminance = 0.025;
constexpr double LightLuminance = 0.65;

// The colour of the hue and saturation of highlight whose lightness gives
// the luminance wanted, found by halving: on the dark side at most, on the
// light side at least that luminance.
QRgb withLuminance(QRgb highlight, double wanted, bool darkSide)
{
    const QColor hsl = QColor::fromRgb(highlight).toHsl();
    double low = 0;
    double high = 1;
    for (int step = 0; step < 24; ++step) {
        const double middle = (low + high) / 2;
        const QRgb colour = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), middle).rgb();
        (relativeLuminance(colour) < wanted ? low : high) = middle;
    }
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), darkSide ? low : high).rgb();
}

} // namespace

double relativeLuminance(QRgb colour)
{
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

double contrastRatio(QRgb a, QRgb b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

FocusInks focusInks(QRgb highlight)
{
    return {withLuminance(highlight, DarkLuminance, true), withLuminance(highlight, LightLuminance, false)};
}

QRgb focusInkOver(QRgb under, const FocusInks &inks)
{
    return contrastRatio(under, inks.dark) >= contrastRatio(under, inks.light) ? inks.dark : inks.light;
}

} // namespace bf
