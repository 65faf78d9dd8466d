/*
 * Checks the rounded overhang's range before narrowing it to 16 bits.
 */
#include "gui/rules/scroll.h"

#include <cmath>
#include <limits>

namespace bf {

std::optional<qint16> scrollMaximum(float surface, float view)
{
    const double rounded = std::nearbyint(double(surface) - double(view)); // ties to even
    // Negated so that NaN, failing both comparisons, gives nothing too.
    if (!(rounded >= std::numeric_limits<qint16>::min() && rounded <= std::numeric_limits<qint16>::max()))
        return std::nullopt;
    return qint16(rounded);
}

} // namespace bf
