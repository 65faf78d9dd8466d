#pragma once

#include <functional>
#include <unistd.h>

namespace bf {

// The places where tests look into a save: whether a new entry may be
// unnamed (false takes the way of file systems without O_TMPFILE), the sync
// of the written entry before its rename, and the sync of a folder after
// renames in it (fsync; the test's own wrapper sees the entry or folder as
// it is synced).
struct SaveSeams
{
    bool unnamedEntries = true;
    std::function<int(int fd)> syncEntry;
    std::function<int(int fd)> syncFolder = ::fsync;
};
SaveSeams &saveSeams();

} // namespace bf
