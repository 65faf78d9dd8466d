#include "batch/signals.h"

#include "pictures/pendingentries.h"

#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace bf {

void stopOnSignals(std::function<void()> lastWords)
{
    sigset_t stopping;
    sigemptyset(&stopping);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM})
        sigaddset(&stopping, signal);
    ::pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    // Waited for, not handled: the thread that takes the signal may lock and
    // allocate, which a handler may not.
    std::thread([stopping, lastWords = std::move(lastWords)] {
        int signal = 0;
        while (::sigwait(&stopping, &signal) != 0) {
        }
        PendingEntries::removeAllAndExit(128 + signal, lastWords);
    }).detach();
}

void stopAsOn(int signal)
{
    // Sent to the process, so that the waiting thread takes it.
    ::kill(::getpid(), signal);
}

} // namespace bf
