#include "batch/queue.h"

#include "batch/memory.h"
#include "pictures/pendingentries.h"
#include "pictures/picturefile.h"

#include <algorithm>
#include <chrono>
#include <sched.h>
#include <sys/stat.h>

namespace bf {

namespace {
// The worker the calling thread is, or -1 for any other thread.
thread_local int thisWorker = -1;
} // namespace

int processorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(CPU_COUNT(&set), 1);
    return int(std::max(std::thread::hardware_concurrency(), 1u));
}

PictureQueue::PictureQueue(const MosaicSetup &setup, PictureFeed &feed, QueueLimits limits, Language language)
    : mSetup(setup), mFeed(feed), mLimits(limits), mLanguage(language),
      mLoad([this](const QByteArray &path, const PartRunner &inParts) {
          return loadPictureFile(path, inParts, walkRows(mSetup.looks().spacing));
      }),
      mReadDeclared(declaredPicture)
{
    mLimits.jobs = std::max(mLimits.jobs, 1);
    mStillSince.assign(std::size_t(mLimits.jobs), -1);
}

void PictureQueue::run(const OutcomeHandler &outcome, const PlacedHandler &placed,
                       const std::function<void()> &tick, int tickMs)
{
    mOutcome = &outcome;
    mPlaced = &placed;
    std::vector<std::thread> threads;
    for (int i = 0; i < mLimits.jobs; ++i) {
        threads.emplace_back([this, i] { work(i); });
        threads.emplace_back([this] { sync(); });
    }
    {
        std::unique_lock lock(mMutex);
        while (!allEnded()) {
            mChanged.wait_for(lock, std::chrono::milliseconds(tickMs));
            lock.unlock();
            tick();
            lock.lock();
        }
    }
    for (std::thread &thread : threads)
        thread.join();
}

bool PictureQueue::allEnded() const
{
    return mFeedDone && mOwners == 0 && mCommits.empty() && mCommitting == 0;
}

qint64 PictureQueue::mostHeld() const
{
    const std::lock_guard lock(mMutex);
    return mMostHeld;
}

int PictureQueue::heldPictures() const
{
    const std::lock_guard lock(mMutex);
    return mHeldPictures;
}

int PictureQueue::stillWorkers() const
{
    const std::lock_guard lock(mMutex);
    return int(std::count(mStillSince.begin(), mStillSince.end(), mChanges));
}

void PictureQueue::changed()
{
    ++mChanges;
    mChanged.notify_all();
}

// Waits for a change, with the calling worker counted as one with nothing to do meanwhile.
void PictureQueue::waitForChange(std::unique_lock<std::mutex> &lock)
{
    if (thisWorker >= 0)
        mStillSince[std::size_t(thisWorker)] = mChanges;
    mChanged.wait(lock);
}

qsizetype PictureQueue::ended() const
{
    const std::lock_guard lock(mMutex);
    return mEnded;
}

double PictureQueue::doneFraction() const
{
    const qsizetype known = mFeed.count().known;
    const std::lock_guard lock(mMutex);
    double share = double(mEnded);
    for (const Bands *bands : mBands) {
        if (bands->drawing)
            share += double(bands->done) / (bands->count + 1); // the sync still to come
    }
    return known == 0 ? 1.0 : share / double(known);
}

void PictureQueue::work(int worker)
{
    thisWorker = worker;
    std::unique_lock lock(mMutex);
    for (;;) {
        if (!mFeedDone && !mTaking && mMemoryWaiters == 0) {
            takeNext(lock);
            continue;
        }
        if (runOneBand(lock))
            continue;
        if (mFeedDone && mOwners == 0)
            break;
        waitForChange(lock);
    }
    thisWorker = -1;
}

// Takes the next picture of the feed, and looks at its result and its size
// with the turn to take still held: a picture is in line for memory before
// the next one is taken, so that a later picture, quicker to look at, never
// starts before it.
void PictureQueue::takeNext(std::unique_lock<std::mutex> &lock)
{
    mTaking = true;
    ++mOwners;
    lock.unlock();
    std::optional<PlannedPicture> picture = mFeed.next();
    std::optional<Taken> taken;
    if (picture)
        taken = examine(std::move(*picture));
    lock.lock();
    mTaking = false;
    if (!taken) {
        mFeedDone = true;
        --mOwners;
    } else if (taken->picture.plan == PlannedPicture::Plan::Draw && !taken->exists) {
        ++mMemoryWaiters;
    }
    changed();
    if (taken)
        takePicture(lock, *taken);
}

PictureQueue::Taken PictureQueue::examine(PlannedPicture picture) const
{
    Taken taken{std::move(picture), false, std::nullopt};
    if (taken.picture.plan != PlannedPicture::Plan::Draw)
        return taken;
    struct stat st
    {
    };
    taken.exists = mLimits.skipExisting && ::lstat(taken.picture.result.constData(), &st) == 0;
    if (!taken.exists)
        taken.declared = mReadDeclared(taken.picture.source);
    return taken;
}

// Commits written files, one at a time, until every picture has ended.
void PictureQueue::sync()
{
    std::unique_lock lock(mMutex);
    for (;;) {
        if (!mCommits.empty()) {
            Commit next = std::move(mCommits.front());
            mCommits.pop_front();
            ++mCommitting;
            changed();
            lock.unlock();
            commit(next);
            lock.lock();
            --mCommitting;
            ++mEnded;
            changed();
            continue;
        }
        if (mFeedDone && mOwners == 0)
            return;
        waitForChange(lock);
    }
}

void PictureQueue::commit(Commit &commit)
{
    bool told = false;
    PendingEntries::setPlacedHandler([&] {
        (*mPlaced)(commit.picture);
        told = true;
    });
    const SaveResult saved = commit.save->commit();
    PendingEntries::setPlacedHandler({});
    commit.save.reset();
    if (told)
        tell(commit.picture, Outcome::Written, commit.note);
    else
        tell(commit.picture, Outcome::Failed, reasonText(mLanguage, Reason::CannotSave, saved.error));
}

// Runs one band of the oldest work that has one left; false when none has.
bool PictureQueue::runOneBand(std::unique_lock<std::mutex> &lock)
{
    const auto found =
        std::find_if(mBands.begin(), mBands.end(), [](const Bands *b) { return b->next < b->count; });
    if (found == mBands.end())
        return false;
    Bands &bands = **found;
    const int band = bands.next++;
    lock.unlock();
    (*bands.work)(band);
    lock.lock();
    ++bands.done; // its publisher waits for this before it lets go of bands
    changed();
    return true;
}

// Publishes the bands to the workers and waits until they are all done,
// helping meanwhile (with any bands, so that workers that all wait for their
// own still get on).
void PictureQueue::runInBands(int count, const std::function<void(int)> &work, bool drawing)
{
    std::unique_lock lock(mMutex);
    Bands bands{&work, count, drawing};
    mBands.push_back(&bands);
    changed();
    while (bands.done < bands.count) {
        if (!runOneBand(lock))
            waitForChange(lock);
    }
    mBands.remove(&bands);
}

void PictureQueue::end(std::unique_lock<std::mutex> &lock, const PlannedPicture &picture, Outcome outcome,
                       const QString &text)
{
    lock.unlock();
    tell(picture, outcome, text);
    lock.lock();
    ++mEnded;
    changed();
}

void PictureQueue::tell(const PlannedPicture &picture, Outcome outcome, const QString &text)
{
    const std::lock_guard report(mReportMutex);
    (*mOutcome)(picture, outcome, text);
}

// Waits until a picture of need bytes, counted among those waiting for
// memory, may be held (alone: until nothing else is), drawing bands
// meanwhile, and books it.
void PictureQueue::book(std::unique_lock<std::mutex> &lock, qint64 need, bool alone)
{
    const auto mayStart = [&] {
        if (mAlone)
            return false;
        return alone ? mHeldPictures == 0 : fitsBeside(mHeld, need, mLimits.memory);
    };
    while (!mayStart()) {
        if (!runOneBand(lock))
            waitForChange(lock);
    }
    --mMemoryWaiters;
    mHeld += need;
    ++mHeldPictures;
    ++mBookings;
    mAlone = alone;
    mMostHeld = std::max(mMostHeld, mHeld);
    changed();
}

void PictureQueue::unbook(qint64 need)
{
    mHeld -= need;
    --mHeldPictures;
    if (mHeldPictures == 0)
        mAlone = false;
    changed();
}

QString PictureQueue::noteOn(const WrittenResult &written) const
{
    return written.characters > LargeSvgCharacters ? largeSvgNote(mLanguage, written.characters) : QString();
}

// Takes the picture from its plan until it is written; the lock is held on
// entry and on return, and let go for every step that takes time.
void PictureQueue::takePicture(std::unique_lock<std::mutex> &lock, const Taken &taken)
{
    const PlannedPicture &planned = taken.picture;
    const auto ended = [&](Outcome outcome, const QString &text) {
        --mOwners;
        end(lock, planned, outcome, text);
    };
    switch (planned.plan) {
    case PlannedPicture::Plan::Refused:
        return ended(Outcome::Failed, reasonText(mLanguage, *planned.refusal, planned.detail));
    case PlannedPicture::Plan::OwnResult: return ended(Outcome::OwnResult, {});
    case PlannedPicture::Plan::GivenBefore: return ended(Outcome::GivenBefore, {});
    case PlannedPicture::Plan::Draw: break;
    }
    if (taken.exists)
        return ended(Outcome::Skipped, {});

    // Booked for the picture's whole time, the decode's own memory too,
    // though it is given back before the canvas is made.
    const std::optional<DeclaredPicture> &declared = taken.declared;
    const Looks &looks = mSetup.looks();
    const qint64 need = declared ? looks.format->bookedBytes(heldSourceSize(declared->size, looks),
                                                             resultSize(declared->size, looks))
                                       + declared->decodeExtraBytes
                                 : 0;
    PictureJob job(mSetup, planned.source, planned.result);
    const PartRunner inParts = [this](int count, const std::function<void(int)> &work) {
        runInBands(count, work, false);
    };
    // A picture that fails for memory beside others is tried again alone.
    for (bool alone = false;; alone = true) {
        if (alone)
            ++mMemoryWaiters;
        book(lock, need, alone);
        // Whether any other picture was held while this one loaded.
        const bool othersAtStart = mHeldPictures > 1;
        const qint64 bookings = mBookings;
        lock.unlock();
        const std::optional<LoadFailure> failed = job.load(mLoad, inParts);
        lock.lock();
        if (!failed)
            break;
        const bool others = othersAtStart || mBookings != bookings || mHeldPictures > 1;
        unbook(need);
        if (!failed->outOfMemory || alone || !others)
            return ended(Outcome::Failed, reasonText(mLanguage, Reason::CannotRead, failed->reason));
    }
    const int rows = std::max(job.canvasRows(), 1);
    job.splitInto(
        std::min((rows + mSetup.minimumBandRows() - 1) / mSetup.minimumBandRows(), 4 * mLimits.jobs));
    lock.unlock();

    WrittenResult written =
        job.finish([this](int count, const std::function<void(int)> &work) { runInBands(count, work, true); },
                   [this, need] {
                       const std::lock_guard held(mMutex);
                       unbook(need);
                   });
    lock.lock();
    // The syncs waiting are bounded as the workers are.
    while (qsizetype(mCommits.size()) >= mLimits.jobs) {
        if (!runOneBand(lock))
            waitForChange(lock);
    }
    const QString note = noteOn(written);
    mCommits.push_back({planned, std::move(written.pending), note});
    --mOwners;
    changed();
}

} // namespace bf
