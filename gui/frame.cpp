#include "gui/frame.h"

#include <QTimer>
#include <chrono>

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

FramePace::FramePace(const QObject *context, std::function<void()> hold, std::function<void()> show)
    : mContext(context), mHold(std::move(hold)), mShow(std::move(show)), mClock(&systemFrameClock())
{
}

void FramePace::changed()
{
    if (!mInFrame) {
        mShow();
        return;
    }
    if (!mHeld) {
        mHeld = true;
        mHold();
    }
}

void FramePace::shown()
{
    beginFrame();
}

void FramePace::holdForAFrame()
{
    beginFrame();
}

void FramePace::flush()
{
    mInFrame = false;
    ++mFrame;
    if (mHeld) {
        mHeld = false;
        mShow();
    }
}

void FramePace::beginFrame()
{
    mInFrame = true;
    const quint64 frame = ++mFrame;
    mClock->callAt(mClock->now() + FrameNs, mContext, [this, frame] { endFrame(frame); });
}

void FramePace::endFrame(quint64 frame)
{
    if (frame != mFrame)
        return;
    mInFrame = false;
    if (mHeld) {
        mHeld = false;
        mShow();
    }
}

} // namespace bf
