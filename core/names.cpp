/*
 * Works on the path as text only, without touching the file system.
 */
#include "core/names.h"

namespace bf {

std::optional<QString> CutName(const QString &path)
{
    if (path.size() < 4)
        return std::nullopt;
    // Exactly four units leave an empty string, not nullopt.
    return path.left(path.size() - 4);
}

bool hasBitmapExtension(QStringView path)
{
    if (path.size() < 4)
        return false;
    const QStringView last = path.right(4);
    return last == u".bmp" || last == u".BMP";
}

} // namespace bf
