#pragma once

#include "gui/platform.h"

#include <QtGlobal>
#include <functional>
#include <vector>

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

class FramePace;

// A display frame. It begins when something is seen while none runs, and at
// its end what was held during it shows. The things a window shows live
// share one, so that they repaint in one pass, and a window system that is
// handed a caption or a repaint pays for one pass a frame.
class Frame
{
public:
    explicit Frame(const QObject *context);

    void setClock(FrameClock &clock) { mClock = &clock; }
    bool isRunning() const { return mRunning; }

    // Something was seen: a frame begins, unless one runs.
    void seen();
    // A frame begins now, whether one runs or not: what changes for a frame
    // from now is held, as after a showing.
    void begin();
    // Ends the frame now, and what was held shows.
    void end();

private:
    friend class FramePace;

    const QObject *mContext;
    FrameClock *mClock;
    bool mRunning = false;
    quint64 mNumber = 0; // tells the end of this frame from those of frames ended early
    std::vector<FramePace *> mHeld;
};

// Shows something that changes far more often than a screen can show it
// (the message, the caption during a run, a view's repaints) at most once a
// frame. A change while no frame runs shows at once; a change during a frame
// is held, and at the frame's end the newest of them shows. What shows tells
// shown() when it is seen (a paint, a caption handed to the window system).
class FramePace
{
public:
    // hold keeps what changes from showing until show is called, which shows
    // the newest; either may do nothing. The pace has a frame of its own
    // until it shares one.
    FramePace(const QObject *context, std::function<void()> hold, std::function<void()> show);
    FramePace(const FramePace &) = delete;
    FramePace &operator=(const FramePace &) = delete;

    // Paces by frame, which must outlive this pace's use, from now on.
    void shareFrame(Frame &frame) { mFrame = &frame; }

    // Something new to show.
    void changed();
    // What was shown has been seen now.
    void shown() { mFrame->seen(); }
    // Shows what is held at once; the frame goes on.
    void flush();

private:
    std::function<void()> mHold;
    std::function<void()> mShow;
    Frame mOwnFrame;
    Frame *mFrame = &mOwnFrame;
    bool mHeld = false;
};

} // namespace bf
