#include "batch/signals.h"

#include "core/pendingentries.h"

#include <csignal>
#include <pthread.h>
#include <thread>

namespace bf {

void stopOnSignals(std::function<void()> lastWords)
{
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    // Waited for, not handled: the thread that takes the signal may lock and
    // allocate, which a handler may not.
    std::thread([stopping, lastWords = std::move(lastWords)] {
        int signal = 0;
        while (::sigwait(&stopping, &signal) != 0) {
        }
        lastWords();
        PendingEntries::removeAllAndExit(128 + signal);
    }).detach();
}

} // namespace bf
