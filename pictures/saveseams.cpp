/*
 * One set of hooks for the whole program, syncing through fsync.
 */
#include "pictures/saveseams.h"

namespace bf {

SaveSeams &saveSeams()
{
    static SaveSeams seams{true, ::fsync};
    return seams;
}

} // namespace bf
