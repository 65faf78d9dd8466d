#include "mosaic/gridwalk.h"

#include <algorithm>
#include <climits>

namespace bf {

std::vector<int> GridWalk::values(int length) const
{
    // A double holds every whole number of an int's range and twice beyond,
    // so a whole spacing gives whole values.
    std::vector<int> values;
    for (double value = Start; pointFollows(value, length); value = next(value))
        values.push_back(int(std::min<double>(next(value), INT_MAX)));
    return values;
}

} // namespace bf
