#pragma once

// How the batch's results look beyond the window's three settings: the
// background, the font and the scale. Left at their defaults they make
// exactly the window's result.

#include <QFont>
#include <QRgb>
#include <QString>
#include <optional>

namespace bf {

// The transparent background: a pixel with alpha 0.
inline constexpr QRgb Transparent = 0x00000000u;

// A colour as --background takes it: "#rrggbb", a colour name (SVG's names,
// "white", "navy", ...) or "transparent"; nothing for anything else. Opaque
// colours come back with alpha 255.
std::optional<QRgb> parseBackground(QStringView text);

// The largest --scale: a one-pixel source at this scale is already as large
// as a picture may be.
inline constexpr int MaxScale = 16384;

// A whole number from 1 to MaxScale, written in plain digits.
std::optional<int> parseScale(QStringView text);

// The family the toolkit draws for name, resolved as fontconfig resolves it:
// a family name of an installed font (any of its names, as fc-list : family
// prints them, localized ones too; case does not matter), or a generic name
// (sans-serif, serif, monospace, Sans, ...) as the family fontconfig matches
// for it. Nothing for a name fontconfig would only substitute another for.
// Needs the application's font database.
std::optional<QString> resolveFamily(const QString &name);

// The font a result is drawn in: family at points; the window's Gothic when
// family is empty.
QFont mosaicFont(const QString &family, double points);

} // namespace bf
