#pragma once

#include "gui/platform.h"

#include <QtGlobal>
#include <functional>

class QObject;

namespace bf {

// The time by which the window paces what it shows live: the system's
// steady clock and Qt's timers, or a clock a test moves by hand.
class FrameClock
{
public:
    virtual ~FrameClock() = default;
    // Nanoseconds from a fixed start; never goes back.
    virtual qint64 now() const = 0;
    // Calls call once, in an event pass, when now() has reached due; never
    // once context is gone.
    virtual void callAt(qint64 due, const QObject *context, std::function<void()> call) = 0;
};

// The steady clock, with Qt's timers: the window's own.
FrameClock &systemFrameClock();

constexpr qint64 FrameNs = qint64(RepaintIntervalMs) * 1000000;

// Shows something that changes far more often than a screen can show it
// (the message, the caption during a run) at most once a frame. A change
// while no frame runs shows at once; a change during a frame is held, and at
// the frame's end the newest of them shows. A frame begins when something is
// seen (shown(): a paint, a caption handed to the window system).
class FramePace
{
public:
    // hold keeps what changes from showing until show is called, which shows
    // the newest; either may do nothing.
    FramePace(const QObject *context, std::function<void()> hold, std::function<void()> show);

    void setClock(FrameClock &clock) { mClock = &clock; }

    // Something new to show.
    void changed();
    // What was shown has been seen now: a frame begins.
    void shown();
    // A frame begins now although nothing was seen: the changes of its
    // length are held, as after a showing.
    void holdForAFrame();
    // Shows what is held at once, and ends the frame.
    void flush();

private:
    void beginFrame();
    void endFrame(quint64 frame);

    const QObject *mContext;
    std::function<void()> mHold;
    std::function<void()> mShow;
    FrameClock *mClock;
    bool mInFrame = false;
    bool mHeld = false;
    quint64 mFrame = 0; // tells the end of this frame from those of frames ended early
};

} // namespace bf
