#include "gui/platform.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <chrono>
#include <cstdlib>

#ifdef BF_HAVE_GLIB
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <glib.h>
#include <memory>
#include <mutex>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>
#endif

namespace bf {

void platformBeep()
{
    QApplication::beep();
}

namespace {

#ifdef BF_HAVE_GLIB

using Clock = std::chrono::steady_clock;

// Qt runs the main thread's events through glib's default main context when
// it is built with glib and QT_NO_GLIB is not set.
bool qtRunsOnGlib()
{
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

// The whole main context (every source's prepare and check, whatever other
// libraries attached) is looked at this often at least. A platform theme's
// source asks its display connection in its prepare, a system call at every
// look, so the passes between looks leave it out.
constexpr std::chrono::microseconds FullLookInterval{1000};

// Polls the main context's descriptors on a thread of its own and raises a
// flag when one of them has something, so that a pass learns it from one
// load instead of a system call. The descriptors are the context's wake-up,
// which Qt signals for its own window-system events and for posted events,
// and those of other libraries (a platform theme's display connection, D-Bus).
// The thread only polls: everything runs on the main thread.
class DescriptorWatch
{
public:
    // Null when the thread or its interrupt cannot be had.
    static std::unique_ptr<DescriptorWatch> start()
    {
        const int interrupt = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (interrupt < 0)
            return nullptr;
        auto watch = std::unique_ptr<DescriptorWatch>(new DescriptorWatch(interrupt));
        try {
            watch->mThread = std::thread([w = watch.get()] { w->run(); });
        } catch (const std::system_error &) {
            return nullptr;
        }
        return watch;
    }

    ~DescriptorWatch()
    {
        {
            const std::lock_guard lock(mMutex);
            mStop = true;
        }
        interrupt();
        mCondition.notify_one();
        if (mThread.joinable())
            mThread.join();
        ::close(mInterrupt);
    }

    DescriptorWatch(const DescriptorWatch &) = delete;
    DescriptorWatch &operator=(const DescriptorWatch &) = delete;

    // Something arrived on a watched descriptor since watch() was last called.
    bool signalled() const { return mSignalled.load(std::memory_order_acquire); }

    // Watches fds from now on, and lowers the flag.
    void watch(const GPollFD *fds, int count)
    {
        {
            const std::lock_guard lock(mMutex);
            mFds.assign(fds, fds + count);
            mFresh = true;
            mSignalled.store(false, std::memory_order_release);
        }
        interrupt();
        mCondition.notify_one();
    }

    // Whether fds are what is watched already, with nothing signalled.
    bool watching(const GPollFD *fds, int count)
    {
        if (signalled())
            return false;
        const std::lock_guard lock(mMutex);
        if (mFds.size() != std::size_t(count))
            return false;
        for (int i = 0; i < count; ++i) {
            if (mFds[std::size_t(i)].fd != fds[i].fd || mFds[std::size_t(i)].events != fds[i].events)
                return false;
        }
        return true;
    }

private:
    explicit DescriptorWatch(int interrupt) : mInterrupt(interrupt) {}

    void interrupt() const
    {
        const std::uint64_t one = 1;
        (void)!::write(mInterrupt, &one, sizeof one);
    }

    void run()
    {
        std::vector<GPollFD> fds;
        bool waitForSet = true; // nothing to watch yet
        for (;;) {
            {
                std::unique_lock lock(mMutex);
                mCondition.wait(lock, [&] { return mFresh || mStop || !waitForSet; });
                if (mStop)
                    return;
                if (mFresh)
                    fds = mFds;
                mFresh = false;
                // Interrupts up to here are answered: the set taken is the newest.
                std::uint64_t count = 0;
                (void)!::read(mInterrupt, &count, sizeof count);
            }
            fds.push_back({mInterrupt, G_IO_IN, 0});
            for (GPollFD &fd : fds)
                fd.revents = 0;
            int polled = 0;
            while ((polled = g_poll(fds.data(), guint(fds.size()), -1)) < 0 && errno == EINTR) {
            }
            fds.pop_back();
            // A poll that fails sends the main thread to look as well.
            waitForSet = polled < 0;
            for (const GPollFD &fd : fds)
                waitForSet = waitForSet || fd.revents != 0;
            // Stays raised until the main thread has looked and hands a set again.
            if (waitForSet)
                mSignalled.store(true, std::memory_order_release);
        }
    }

    const int mInterrupt;
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::vector<GPollFD> mFds;
    bool mFresh = false;
    bool mStop = false;
    std::atomic<bool> mSignalled{false};
    std::thread mThread;
};

// Runs everything the main context has ready, then learns what to wait for:
// its descriptors, handed to the watch, and when its next timer is due.
// Returns when the next full look is due.
Clock::time_point lookAtEverything(DescriptorWatch &watch)
{
    QCoreApplication::processEvents();
    const Clock::time_point now = Clock::now();
    GMainContext *context = g_main_context_default();
    if (!g_main_context_acquire(context))
        return now;
    gint priority = 0;
    const bool ready = g_main_context_prepare(context, &priority);
    std::vector<GPollFD> fds(16);
    gint timeout = -1;
    gint count = 0;
    while ((count = g_main_context_query(context, priority, &timeout, fds.data(), gint(fds.size())))
           > gint(fds.size()))
        fds.resize(std::size_t(count));
    g_main_context_release(context);
    if (ready || timeout == 0)
        return now;
    if (!watch.watching(fds.data(), count))
        watch.watch(fds.data(), count);
    const auto untilTimer = timeout < 0 ? FullLookInterval : std::chrono::milliseconds(timeout);
    return now + std::min<Clock::duration>(untilTimer, FullLookInterval);
}

#endif

} // namespace

void platformDoEvents()
{
#ifdef BF_HAVE_GLIB
    static const std::unique_ptr<DescriptorWatch> watch = qtRunsOnGlib() ? DescriptorWatch::start() : nullptr;
    if (watch) {
        // Posted events, a queued click among them, run at every pass.
        QCoreApplication::sendPostedEvents();
        static Clock::time_point nextLook;
        if (watch->signalled() || Clock::now() >= nextLook)
            nextLook = lookAtEverything(*watch);
        return;
    }
#endif
    QCoreApplication::processEvents();
}

void platformEndProgram()
{
    std::_Exit(0);
}

} // namespace bf
