#pragma once

#include "batch/feed.h"
#include "batch/picturejob.h"
#include "batch/plan.h"
#include "pictures/picturefile.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace bf {

// How a picture ended.
enum class Outcome {
    Written,
    Skipped,     // its result exists (--skip-existing)
    OwnResult,   // it is a result of this batch
    GivenBefore, // the same file was given before
    Failed,
};

struct QueueLimits
{
    int jobs = 1;       // threads that draw: pictures and their bands together
    qint64 memory = -1; // bytes the pictures held at once may take; negative: no limit
    bool skipExisting = false;
};

// Told of each picture's end, one picture at a time, from the thread that
// ended it, outside every lock a signal needs. text is the failure's reason,
// or for a result written a note on it (empty otherwise).
using OutcomeHandler = std::function<void(const PlannedPicture &, Outcome, const QString &text)>;
// Told of a result the moment it is put in place, with the lock of the
// pending entries held: it keeps what it needs and writes nothing.
using PlacedHandler = std::function<void(const PlannedPicture &)>;

// The pictures of a batch over a fixed pool of jobs workers. A worker takes
// the next picture of the feed, loads it, and draws and writes it in bands,
// which every worker waiting for something takes meanwhile; a picture waits
// for the memory it needs (none starts whose pictures would not fit beside
// those held), and while it waits no later picture is taken, so that pictures
// start in the feed's order and a large one is never left behind small ones.
// A picture that fails for memory while others are held is tried again alone.
// A written file is synced and put in place by a second pool of jobs threads,
// which only wait for the disk, so that no worker does.
class PictureQueue
{
public:
    PictureQueue(const MosaicSetup &setup, PictureFeed &feed, QueueLimits limits, Language language);

    // Reads the sources through load from now on (at first loadPictureFile,
    // keeping the rows the walk reads).
    void setLoader(PictureJob::Loader load) { mLoad = std::move(load); }
    // How the size a source declares is read, for the memory it will need.
    using DeclaredReader = std::function<std::optional<DeclaredPicture>(const QByteArray &path)>;
    // Reads what sources declare through read from now on (declaredPicture at first).
    void setDeclaredReader(DeclaredReader read) { mReadDeclared = std::move(read); }

    // Works through every picture, calling tick about every tickMs on the
    // calling thread meanwhile; returns when every picture has ended.
    void run(const OutcomeHandler &outcome, const PlacedHandler &placed, const std::function<void()> &tick,
             int tickMs);

    // Pictures ended and known (ended, worked on and planned), whether no
    // more will come, and the share of the work known done (0 to 1).
    qsizetype ended() const;
    PictureFeed::Count count() const { return mFeed.count(); }
    double doneFraction() const;
    // The most bytes the pictures held at once took.
    qint64 mostHeld() const;
    // The pictures held now.
    int heldPictures() const;
    // The workers that have found nothing to do since the queue last
    // changed: when every worker outside a loader or a size reader is one of
    // them, nothing moves until those return.
    int stillWorkers() const;
    int jobs() const { return mLimits.jobs; }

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
    struct Commit
    {
        PlannedPicture picture;
        std::unique_ptr<PendingSave> save;
        QString note;
    };

    // What is known of a picture when it is taken.
    struct Taken
    {
        PlannedPicture picture;
        bool exists = false;                     // its result, under --skip-existing
        std::optional<DeclaredPicture> declared; // by its source
    };

    void work(int worker);
    void sync();
    void takeNext(std::unique_lock<std::mutex> &lock);
    Taken examine(PlannedPicture picture) const;
    void takePicture(std::unique_lock<std::mutex> &lock, const Taken &taken);
    void book(std::unique_lock<std::mutex> &lock, qint64 need, bool alone);
    void unbook(qint64 need);
    void commit(Commit &commit);
    void runInBands(int count, const std::function<void(int)> &work, bool drawing);
    bool runOneBand(std::unique_lock<std::mutex> &lock);
    bool allEnded() const;
    void end(std::unique_lock<std::mutex> &lock, const PlannedPicture &picture, Outcome outcome,
             const QString &text);
    void tell(const PlannedPicture &picture, Outcome outcome, const QString &text);
    QString noteOn(const WrittenResult &written) const;
    void changed();
    void waitForChange(std::unique_lock<std::mutex> &lock);

    const MosaicSetup &mSetup;
    PictureFeed &mFeed;
    QueueLimits mLimits;
    Language mLanguage;
    PictureJob::Loader mLoad;
    DeclaredReader mReadDeclared;
    const OutcomeHandler *mOutcome = nullptr;
    const PlacedHandler *mPlaced = nullptr;

    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    qint64 mChanges = 0;             // every change of the state below
    std::vector<qint64> mStillSince; // for each worker, the change it last found nothing to do at
    std::mutex mReportMutex;
    bool mTaking = false;   // a worker takes a picture and looks at it
    bool mFeedDone = false; // the feed has no more
    int mOwners = 0;        // pictures taken and not yet written
    int mMemoryWaiters = 0; // pictures waiting for memory: none is taken meanwhile
    qint64 mHeld = 0;       // bytes of the pictures held
    int mHeldPictures = 0;
    qint64 mBookings = 0; // pictures ever held
    bool mAlone = false;  // a picture tried again alone is held
    qint64 mMostHeld = 0;
    qsizetype mEnded = 0;
    std::list<Bands *> mBands; // oldest first
    std::deque<Commit> mCommits;
    int mCommitting = 0;
};

// The processors this process may run on (its affinity, which taskset and
// cgroup cpusets set).
int processorCount();

} // namespace bf
