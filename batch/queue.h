#pragma once

#include "batch/picturejob.h"
#include "batch/plan.h"

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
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

// Told of each picture's end, one picture at a time, from the thread that
// ended it. text is the failure's reason (empty otherwise).
using OutcomeHandler = std::function<void(const PlannedPicture &, Outcome, const QString &text)>;

// The pictures of a batch over the cores. A worker takes the next picture
// and loads it; its bands are then drawn and written by every worker that has
// no picture to take (a picture waits for the memory it needs: none starts
// whose pictures would not fit beside those held), and the file is synced
// and put in place on a thread of its own, so that no core waits for a disk.
class PictureQueue
{
public:
    PictureQueue(const MosaicSetup &setup, std::vector<PlannedPicture> pictures, QueueLimits limits,
                 Language language);

    // Works through every picture, calling tick about every tickMs on the
    // calling thread meanwhile; returns when every picture has ended.
    void run(const OutcomeHandler &outcome, const std::function<void()> &tick, int tickMs);

    // Pictures ended, and the share of the whole work done (0 to 1).
    qsizetype ended() const;
    double doneFraction() const;
    qsizetype size() const { return qsizetype(mPictures.size()); }
    // The most bytes the pictures held at once took.
    qint64 mostHeld() const;

private:
    // Work split into bands that any worker may take.
    struct Bands
    {
        const std::function<void(int)> *work;
        int count;
        bool drawing; // the bands of a result, which the progress counts
        int next = 0;
        int done = 0;
    };

    void work();
    void takePicture(std::unique_lock<std::mutex> &lock, std::size_t index);
    void finishPicture(std::size_t index, std::shared_ptr<PictureJob> job, qint64 held);
    void runInBands(int count, const std::function<void(int)> &work, bool helping);
    bool runOneBand(std::unique_lock<std::mutex> &lock);
    void end(std::unique_lock<std::mutex> &lock, std::size_t index, Outcome outcome, const QString &text);
    void tell(std::size_t index, Outcome outcome, const QString &text);

    const MosaicSetup &mSetup;
    std::vector<PlannedPicture> mPictures;
    QueueLimits mLimits;
    Language mLanguage;
    const OutcomeHandler *mOutcome = nullptr;

    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    std::mutex mReportMutex;
    std::size_t mNext = 0;  // the next picture to take
    int mOwners = 0;        // pictures worked on: taken, and not yet all written
    int mMemoryWaiters = 0; // pictures waiting for memory: none may start before them
    qint64 mHeld = 0;       // bytes of the pictures held
    qint64 mMostHeld = 0;
    qsizetype mEnded = 0;
    std::list<Bands *> mBands; // oldest first
    std::vector<std::thread> mFinishers;
};

// The processors this process may run on.
int processorCount();

} // namespace bf
