// Stops on SIGINT and SIGTERM as the batch does, in the middle of a save:
// writes part of a file into its new entry beside PATH, says "writing" on
// standard output, and waits there for the signal. With "named" the entry has
// a hidden name from the start, as on file systems without O_TMPFILE; without,
// it is unnamed until the rename. Whoever starts it checks the exit status
// and that nothing stays beside PATH.
//   signal_probe PATH [named]
// With "renamed" the save is whole and renamed onto PATH, and the sync of
// its folder after the rename never ends: the probe says "renamed" and
// waits for the signal; a folder sync after that says "synced" and the
// names the folder holds.
//   signal_probe PATH renamed

#include "batch/signals.h"
#include "pictures/safesave.h"
#include "pictures/saveseams.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

namespace {

// Says "renamed" at the first sync of a folder and waits there; says
// "synced" and what the folder holds at any later one.
int syncFolderOnce(int fd)
{
    static std::atomic<int> syncs = 0;
    if (syncs++ == 0) {
        std::puts("renamed");
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    std::fputs("synced", stdout);
    if (DIR *listing = ::fdopendir(::dup(fd))) {
        while (const dirent *entry = ::readdir(listing)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                std::printf(" %s", entry->d_name);
        }
        ::closedir(listing);
    }
    std::puts("");
    std::fflush(stdout);
    return ::fsync(fd);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    bf::stopOnSignals([] {});
    if (argc > 2 && std::strcmp(argv[2], "renamed") == 0) {
        bf::saveSeams().syncFolder = syncFolderOnce;
        (void)bf::saveSafely(argv[1], [](int fd) { return ::write(fd, "BM a whole picture", 18) == 18; });
        return 3; // the sync never ends
    }
    bf::saveSeams().unnamedEntries = !(argc > 2 && std::strcmp(argv[2], "named") == 0);
    (void)bf::saveSafely(argv[1], [](int fd) {
        if (::write(fd, "BM part of a picture", 20) != 20)
            return false;
        std::puts("writing");
        std::fflush(stdout);
        for (;;)
            ::pause();
    });
    return 3; // the signal never came
}
