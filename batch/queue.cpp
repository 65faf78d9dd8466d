#include "batch/queue.h"

#include "batch/memory.h"
#include "core/pendingentries.h"
#include "core/picturefile.h"

#include <algorithm>
#include <chrono>
#include <sched.h>
#include <sys/stat.h>

namespace bf {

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
      })
{
    mLimits.jobs = std::max(mLimits.jobs, 1);
}

void PictureQueue::run(const OutcomeHandler &outcome, const PlacedHandler &placed,
                       const std::function<void()> &tick, int tickMs)
{
    mOutcome = &outcome;
    mPlaced = &placed;
    std::vector<std::thread> threads;
    for (int i = 0; i < mLimits.jobs; ++i) {
        threads.emplace_back([this] { work(); });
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

void PictureQueue::work()
{
    std::unique_lock lock(mMutex);
    for (;;) {
        if (!mFeedDone && !mTaking && mMemoryWaiters == 0) {
            mTaking = true;
            ++mOwners;
            lock.unlock();
            const std::optional<PlannedPicture> picture = mFeed.next();
            lock.lock();
            mTaking = false;
            if (picture) {
                takePicture(lock, *picture);
            } else {
                mFeedDone = true;
                --mOwners;
            }
            mChanged.notify_all();
            continue;
        }
        if (runOneBand(lock))
            continue;
        if (mFeedDone && mOwners == 0)
            return;
        mChanged.wait(lock);
    }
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
            mChanged.notify_all();
            lock.unlock();
            commit(next);
            lock.lock();
            --mCommitting;
            ++mEnded;
            mChanged.notify_all();
            continue;
        }
        if (mFeedDone && mOwners == 0)
            return;
        mChanged.wait(lock);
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
    mChanged.notify_all();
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
    mChanged.notify_all();
    while (bands.done < bands.count) {
        if (!runOneBand(lock))
            mChanged.wait(lock);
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
    mChanged.notify_all();
}

void PictureQueue::tell(const PlannedPicture &picture, Outcome outcome, const QString &text)
{
    const std::lock_guard report(mReportMutex);
    (*mOutcome)(picture, outcome, text);
}

// Waits until a picture of need bytes may be held (alone: until nothing else
// is), drawing bands meanwhile, and books it.
void PictureQueue::book(std::unique_lock<std::mutex> &lock, qint64 need, bool alone)
{
    ++mMemoryWaiters;
    const auto mayStart = [&] {
        if (mAlone)
            return false;
        return alone ? mHeldPictures == 0 : fitsBeside(mHeld, need, mLimits.memory);
    };
    while (!mayStart()) {
        if (!runOneBand(lock))
            mChanged.wait(lock);
    }
    --mMemoryWaiters;
    mHeld += need;
    ++mHeldPictures;
    ++mBookings;
    mAlone = alone;
    mMostHeld = std::max(mMostHeld, mHeld);
    mChanged.notify_all();
}

void PictureQueue::unbook(qint64 need)
{
    mHeld -= need;
    --mHeldPictures;
    if (mHeldPictures == 0)
        mAlone = false;
    mChanged.notify_all();
}

QString PictureQueue::noteOn(const WrittenResult &written) const
{
    return written.characters > LargeSvgCharacters ? largeSvgNote(mLanguage, written.characters) : QString();
}

// Takes the picture from its plan until it is written; the lock is held on
// entry and on return, and let go for every step that takes time.
void PictureQueue::takePicture(std::unique_lock<std::mutex> &lock, const PlannedPicture &planned)
{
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
    lock.unlock();
    struct stat st
    {
    };
    const bool exists = mLimits.skipExisting && ::lstat(planned.result.constData(), &st) == 0;
    const std::optional<DeclaredPicture> declared = exists ? std::nullopt : declaredPicture(planned.source);
    lock.lock();
    if (exists)
        return ended(Outcome::Skipped, {});

    // Booked for the picture's whole time, the decode's own memory too,
    // though it is given back before the canvas is made.
    const qint64 need = declared ? pictureBytes(heldSourceSize(declared->size, mSetup.looks()),
                                                canvasSize(declared->size, mSetup.looks()))
                                       + declared->decodeExtraBytes
                                 : 0;
    PictureJob job(mSetup, planned.source, planned.result);
    const PartRunner inParts = [this](int count, const std::function<void(int)> &work) {
        runInBands(count, work, false);
    };
    // A picture that fails for memory beside others is tried again alone.
    for (bool alone = false;; alone = true) {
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
            mChanged.wait(lock);
    }
    const QString note = noteOn(written);
    mCommits.push_back({planned, std::move(written.pending), note});
    --mOwners;
    mChanged.notify_all();
}

} // namespace bf
