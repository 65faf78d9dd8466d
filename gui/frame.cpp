/*
 * Limits how often changes reach the screen. A change shows at once while no frame runs; during
 * one, its pace is queued in the frame and flushed when the frame ends. Being seen starts a frame,
 * and the clock's callback ends it.
 */
#include "gui/frame.h"

#include <QTimer>
#include <chrono>
#include <utility>

namespace bf {

namespace {

class SystemFrameClock : public FrameClock
{
public:
    qint64 now() const override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // A timer may fire a little early: it is set again for what is left.
    void callAt(qint64 due, const QObject *context, std::function<void()> call) override
    {
        const qint64 left = due - now();
        if (left <= 0) {
            QTimer::singleShot(0, context, std::move(call));
            return;
        }
        // Rounded up, so the timer does not aim short of due: 1000001 ns left gives 2 ms.
        const int ms = int((left + 999999) / 1000000);
        QTimer::singleShot(ms, Qt::PreciseTimer, context,
                           [this, due, context, call = std::move(call)]() mutable {
                               if (now() < due)
                                   callAt(due, context, std::move(call));
                               else
                                   call();
                           });
    }
};

} // namespace

FrameClock &systemFrameClock()
{
    static SystemFrameClock clock;
    return clock;
}

Frame::Frame(const QObject *context) : mContext(context), mClock(&systemFrameClock()) {}

void Frame::seen()
{
    if (!mRunning)
        begin();
}

void Frame::begin()
{
    mRunning = true;
    const quint64 number = ++mNumber;
    mClock->callAt(mClock->now() + FrameNs, mContext, [this, number] {
        // Beginning or ending a frame moves the number on: if frame 1 is restarted as 2, the call
        // holding 1 does nothing.
        if (number == mNumber)
            end();
    });
}

void Frame::end()
{
    // Cleared before the flushes, since seen() begins a frame only while this is false.
    mRunning = false;
    ++mNumber;
    // A showing may begin the next frame and hold more in it.
    const std::vector<FramePace *> held = std::exchange(mHeld, {});
    for (FramePace *pace : held)
        pace->flush();
}

FramePace::FramePace(const QObject *context, std::function<void()> hold, std::function<void()> show)
    : mHold(std::move(hold)), mShow(std::move(show)), mOwnFrame(context)
{
}

void FramePace::changed()
{
    if (!mFrame->isRunning()) {
        mShow();
        return;
    }
    if (!mHeld) {
        mHeld = true;
        mHold();
        mFrame->mHeld.push_back(this);
    }
}

void FramePace::flush()
{
    // An early flush leaves the pace queued in its frame, so the flush at the frame's end may find
    // nothing held.
    if (!mHeld)
        return;
    mHeld = false;
    mShow();
}

} // namespace bf
