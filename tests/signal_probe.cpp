// Stops on SIGINT and SIGTERM as the batch does, in the middle of a save:
// writes part of a file into its new entry beside PATH, says "writing" on
// standard output, and waits there for the signal. With "named" the entry has
// a hidden name from the start, as on file systems without O_TMPFILE; without,
// it is unnamed until the rename. Whoever starts it checks the exit status
// and that nothing stays beside PATH.
//   signal_probe PATH [named]

#include "batch/signals.h"
#include "core/safesave.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    bf::stopOnSignals([] {});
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
