#include "core/names.h"

#include <cmath>
#include <limits>

namespace bf {

std::optional<QString> CutName(const QString &path)
{
    if (path.size() < 4)
        return std::nullopt;
    return path.left(path.size() - 4);
}

bool hasBitmapExtension(QStringView path)
{
    if (path.size() < 4)
        return false;
    const QStringView last = path.right(4);
    return last == u".bmp" || last == u".BMP";
}

std::optional<qint16> scrollMaximum(float surface, float view)
{
    const double rounded = std::nearbyint(double(surface) - double(view)); // ties to even
    if (!(rounded >= std::numeric_limits<qint16>::min() && rounded <= std::numeric_limits<qint16>::max()))
        return std::nullopt;
    return qint16(rounded);
}

} // namespace bf
