#include "gui/platform.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <chrono>
#include <cstdlib>

#ifdef BF_HAVE_GLIB
#include <glib.h>
#endif

namespace bf {

void platformBeep()
{
    QApplication::beep();
}

namespace {

#ifdef BF_HAVE_GLIB

// Qt runs the main thread's events through glib's default main context when
// it is built with glib and QT_NO_GLIB is not set.
bool qtRunsOnGlib()
{
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

// The main context's descriptors besides its own wake-up are polled at most
// this often by a pass that finds nothing else waiting. User input to the
// window reaches the main thread as a wake-up, which prepare sees; the
// descriptors are other libraries', which a millisecond's wait does not hurt.
constexpr std::chrono::microseconds ForeignPollInterval{1000};

// Asks the main context what a glib iteration asks before it dispatches: is
// a source ready (prepare: posted events, window-system events, X wake-ups,
// due timers)? Answers without a system call. Only the throttled look at
// foreign descriptors queries, polls and checks them.
bool mainContextIdle()
{
    GMainContext *context = g_main_context_default();
    if (!g_main_context_acquire(context))
        return false;
    gint priority = 0;
    bool idle = !g_main_context_prepare(context, &priority);
    static std::chrono::steady_clock::time_point lastPoll;
    const auto now = std::chrono::steady_clock::now();
    if (idle && now - lastPoll >= ForeignPollInterval) {
        lastPoll = now;
        constexpr gint MaxFds = 16;
        GPollFD fds[MaxFds];
        gint timeout = -1;
        const gint count = g_main_context_query(context, priority, &timeout, fds, MaxFds);
        if (timeout == 0 || count > MaxFds) {
            idle = false;
        } else if (count > 1) {
            // One of them is the context's own wake-up, which only signals
            // what prepare has seen already; the others belong to other
            // libraries (a platform theme's display connection, D-Bus).
            for (gint i = 0; i < count; ++i)
                fds[i].revents = 0;
            g_poll(fds, guint(count), 0);
            idle = !g_main_context_check(context, priority, fds, count);
        }
    }
    g_main_context_release(context);
    return idle;
}

#endif

} // namespace

void platformDoEvents()
{
#ifdef BF_HAVE_GLIB
    static const bool glib = qtRunsOnGlib();
    if (glib && mainContextIdle())
        return;
#endif
    QCoreApplication::processEvents();
}

void platformEndProgram()
{
    std::_Exit(0);
}

} // namespace bf
