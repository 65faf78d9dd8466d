#pragma once

#include <QString>
#include <optional>

namespace bf {

// The path without its last four UTF-16 units; nothing when it is shorter.
std::optional<QString> CutName(const QString &path);

// True when the last four units are exactly ".bmp" or ".BMP" (".Bmp" is not).
bool hasBitmapExtension(QStringView path);

// How far a surface of size surface extends beyond a view of size view, as a
// scroll maximum: the nearest integer, ties to even; nothing when it does not
// fit 16 bits.
std::optional<qint16> scrollMaximum(float surface, float view);

} // namespace bf
