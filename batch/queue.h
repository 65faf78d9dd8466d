#pragma once

#include "batch/picturejob.h"
#include "batch/plan.h"

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace bf {

// How a picture ended.
enum class Outcome { Written, Skipped, Failed };

struct QueueLimits
{
    int threads = 1;    // drawing threads; bands of a picture go to those with no picture of their own
    int jobs = 1;       // pictures worked on at once
    qint64 memory = -1; // bytes the pictures held at once may take; negative: no limit
    bool skipExisting = false;
};

// Told of each picture's end, from the worker that finished it; the pictures
// are told one at a time. text is the failure's reason (empty otherwise).
using OutcomeHandler = std::function<void(const PlannedPicture &, Outcome, const QString &text)>;

// The pictures of a batch over the cores: each picture is loaded, drawn and
// written by the worker that took it, its bands also drawn by the workers
// that have no picture to take, and no picture starts whose memory would
// not fit beside the pictures held.
class PictureQueue
{
public:
    PictureQueue(const MosaicSetup &setup, std::vector<PlannedPicture> pictures, QueueLimits limits,
                 Language language);

    // Works through every picture, calling tick about every interval on the
    // calling thread meanwhile; returns when every picture has ended.
    void run(const OutcomeHandler &outcome, const std::function<void()> &tick, int tickMs);

    // Pictures ended, and the share of the whole work done (0 to 1).
    qsizetype ended() const;
    double doneFraction() const;
    qsizetype size() const { return qsizetype(mPictures.size()); }

private:
    struct Drawing
    {
        PictureJob *job;
        int nextBand = 0;
        int bandsDone = 0;
    };

    void work();
    void takePicture(std::unique_lock<std::mutex> &lock, std::size_t index);
    bool drawOneBand(std::unique_lock<std::mutex> &lock);
    template <typename Done> void helpUntil(std::unique_lock<std::mutex> &lock, Done &&done);
    void end(std::unique_lock<std::mutex> &lock, std::size_t index, Outcome outcome, const QString &text);

    const MosaicSetup &mSetup;
    std::vector<PlannedPicture> mPictures;
    QueueLimits mLimits;
    Language mLanguage;
    const OutcomeHandler *mOutcome = nullptr;

    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    std::mutex mReportMutex;
    std::size_t mNext = 0;  // the next picture to take
    int mOwners = 0;        // workers with a picture of their own
    int mMemoryWaiters = 0; // pictures waiting for memory: none may start before them
    qint64 mHeld = 0;       // bytes of the pictures held
    qsizetype mEnded = 0;
    double mBandShare = 0;       // of the pictures being drawn, in pictures
    std::list<Drawing> mDrawing; // oldest first
};

// The processors this process may run on.
int processorCount();

} // namespace bf
