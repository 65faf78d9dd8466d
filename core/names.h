#pragma once

#include <QString>
#include <optional>

namespace bf {

// The path without its last four UTF-16 units; nothing when it is shorter.
std::optional<QString> CutName(const QString &path);

// True when the last four units are exactly ".bmp" or ".BMP" (".Bmp" is not).
bool hasBitmapExtension(QStringView path);

} // namespace bf
