#include "gui/platform.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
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

// Qt runs the main thread's events through glib's default main context when
// it is built with glib and QT_NO_GLIB is not set.
bool qtRunsOnGlib()
{
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

// The whole main context (every source's prepare and check, whatever other
// libraries attached) is looked at this often at least, in milliseconds: its
// timers, and what a source holds without a descriptor showing it. A
// platform theme's source asks its display connection in its prepare, a
// system call at every look, so the passes between looks leave it out.
constexpr int FullLookIntervalMs = 1;

// Polls the main context's descriptors on a thread of its own and raises a
// flag when one of them has something, or when the next full look is due, so
// that a pass learns it from one load instead of a system call or a clock.
// The descriptors are the context's wake-up, which Qt signals for its own
// window-system events and for posted events, and those of other libraries
// (a platform theme's display connection, D-Bus). The thread only polls:
// everything runs on the main thread.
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

    // Something arrived on a watched descriptor, or the interval passed,
    // since watch() was last called.
    bool due() const { return mDue.load(std::memory_order_acquire); }

    // Watches fds from now on for an interval, and lowers the flag.
    void watch(const GPollFD *fds, int count)
    {
        {
            const std::lock_guard lock(mMutex);
            mFds.assign(fds, fds + count);
            mFresh = true;
            mDue.store(false, std::memory_order_release);
        }
        interrupt();
        mCondition.notify_one();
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
            while ((polled = g_poll(fds.data(), guint(fds.size()), FullLookIntervalMs)) < 0
                   && errno == EINTR) {
            }
            fds.pop_back();
            // The interval passed, or a poll failed: the main thread looks as well.
            waitForSet = polled <= 0;
            for (const GPollFD &fd : fds)
                waitForSet = waitForSet || fd.revents != 0;
            // Stays raised until the main thread has looked and hands a set again.
            if (waitForSet)
                mDue.store(true, std::memory_order_release);
        }
    }

    const int mInterrupt;
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::vector<GPollFD> mFds;
    bool mFresh = false;
    bool mStop = false;
    std::atomic<bool> mDue{false};
    std::thread mThread;
};

// Runs everything the main context has ready, then hands its descriptors to
// the watch. True when the next pass is to look again: something is ready
// still, or a timer is due within the millisecond.
bool lookAtEverything(DescriptorWatch &watch)
{
    QCoreApplication::processEvents();
    GMainContext *context = g_main_context_default();
    if (!g_main_context_acquire(context))
        return true;
    gint priority = 0;
    const bool ready = g_main_context_prepare(context, &priority);
    // Kept from look to look: a look comes about once a millisecond.
    static std::vector<GPollFD> fds(16);
    gint timeout = -1;
    gint count = 0;
    while ((count = g_main_context_query(context, priority, &timeout, fds.data(), gint(fds.size())))
           > gint(fds.size()))
        fds.resize(std::size_t(count));
    g_main_context_release(context);
    if (ready || timeout == 0)
        return true;
    watch.watch(fds.data(), count);
    return false;
}

// The watch of the main thread's passes; null where Qt does not run on glib.
DescriptorWatch *theWatch()
{
    static const std::unique_ptr<DescriptorWatch> watch = qtRunsOnGlib() ? DescriptorWatch::start() : nullptr;
    return watch.get();
}

#endif

} // namespace

void platformDoEvents()
{
#ifdef BF_HAVE_GLIB
    if (DescriptorWatch *watch = theWatch()) {
        // Posted events, a queued click among them, run at every pass.
        QCoreApplication::sendPostedEvents();
        static bool lookAgain = true;
        if (lookAgain || watch->due())
            lookAgain = lookAtEverything(*watch);
        return;
    }
#endif
    QCoreApplication::processEvents();
}

bool platformPassLooksAtEverything()
{
#ifdef BF_HAVE_GLIB
    if (const DescriptorWatch *watch = theWatch())
        return watch->due();
#endif
    return true;
}

void platformEndProgram()
{
    std::_Exit(0);
}

} // namespace bf
