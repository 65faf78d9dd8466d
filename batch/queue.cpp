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

PictureQueue::PictureQueue(const MosaicSetup &setup, std::vector<PlannedPicture> pictures, QueueLimits limits,
                           Language language)
    : mSetup(setup), mPictures(std::move(pictures)), mLimits(limits), mLanguage(language)
{
    mLimits.jobs = std::max(mLimits.jobs, 1);
    mLimits.threads = std::max(mLimits.threads, mLimits.jobs);
}

void PictureQueue::run(const OutcomeHandler &outcome, const std::function<void()> &tick, int tickMs)
{
    mOutcome = &outcome;
    std::vector<std::thread> workers;
    for (int i = 0; i < mLimits.threads; ++i)
        workers.emplace_back([this] { work(); });
    {
        std::unique_lock lock(mMutex);
        while (mEnded < size()) {
            mChanged.wait_for(lock, std::chrono::milliseconds(tickMs));
            lock.unlock();
            tick();
            lock.lock();
        }
    }
    for (std::thread &worker : workers)
        worker.join();
    // Every picture has ended, so no finisher is started any more.
    for (std::thread &finisher : mFinishers)
        finisher.join();
}

qint64 PictureQueue::mostHeld() const
{
    const std::lock_guard lock(mMutex);
    return mMostHeld;
}

qsizetype PictureQueue::ended() const
{
    const std::lock_guard lock(mMutex);
    return mEnded;
}

double PictureQueue::doneFraction() const
{
    const std::lock_guard lock(mMutex);
    double share = double(mEnded);
    for (const Bands *bands : mBands) {
        if (bands->drawing)
            share += double(bands->done) / (bands->count + 1); // the sync still to come
    }
    return mPictures.empty() ? 1.0 : share / double(mPictures.size());
}

void PictureQueue::work()
{
    std::unique_lock lock(mMutex);
    for (;;) {
        if (mNext < mPictures.size() && mOwners < mLimits.jobs && mMemoryWaiters == 0) {
            takePicture(lock, mNext++);
            continue;
        }
        if (runOneBand(lock))
            continue;
        if (mNext >= mPictures.size() && mOwners == 0)
            return;
        mChanged.wait(lock);
    }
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

// Publishes the bands to the workers and waits until they are all done; a
// worker helps meanwhile (with any bands, so that workers that all wait for
// their own still get on).
void PictureQueue::runInBands(int count, const std::function<void(int)> &work, bool helping)
{
    std::unique_lock lock(mMutex);
    Bands bands{&work, count, !helping};
    mBands.push_back(&bands);
    mChanged.notify_all();
    while (bands.done < bands.count) {
        if (!helping || !runOneBand(lock))
            mChanged.wait(lock);
    }
    mBands.remove(&bands);
}

void PictureQueue::end(std::unique_lock<std::mutex> &lock, std::size_t index, Outcome outcome,
                       const QString &text)
{
    lock.unlock();
    tell(index, outcome, text);
    lock.lock();
    ++mEnded;
    mChanged.notify_all();
}

void PictureQueue::tell(std::size_t index, Outcome outcome, const QString &text)
{
    const std::lock_guard report(mReportMutex);
    (*mOutcome)(mPictures[index], outcome, text);
}

// Takes the picture from its name until it is loaded; the lock is held on
// entry and on return, and let go for every step that takes time.
void PictureQueue::takePicture(std::unique_lock<std::mutex> &lock, std::size_t index)
{
    const PlannedPicture &planned = mPictures[index];
    if (planned.refusal) {
        end(lock, index, Outcome::Failed, reasonText(mLanguage, *planned.refusal, planned.detail));
        return;
    }
    ++mOwners;
    lock.unlock();
    struct stat st
    {
    };
    const bool exists = mLimits.skipExisting && ::lstat(planned.result.constData(), &st) == 0;
    const std::optional<QSize> size = exists ? std::nullopt : declaredPictureSize(planned.source);
    lock.lock();
    if (exists) {
        --mOwners;
        end(lock, index, Outcome::Skipped, {});
        return;
    }

    // A picture that does not fit waits, and none starts before it; the
    // workers draw the bands of those held meanwhile.
    const qint64 need = size ? pictureBytes(*size, canvasSize(*size, mSetup.looks())) : 0;
    ++mMemoryWaiters;
    while (!fitsBeside(mHeld, need, mLimits.memory)) {
        if (!runOneBand(lock))
            mChanged.wait(lock);
    }
    --mMemoryWaiters;
    mHeld += need;
    mMostHeld = std::max(mMostHeld, mHeld);
    mChanged.notify_all();

    auto job = std::make_shared<PictureJob>(mSetup, planned.source, planned.result);
    lock.unlock();
    const std::optional<QString> loadError =
        job->load([this](int count, const std::function<void(int)> &work) { runInBands(count, work, true); });
    lock.lock();
    if (loadError) {
        mHeld -= need;
        --mOwners;
        end(lock, index, Outcome::Failed, reasonText(mLanguage, Reason::CannotRead, *loadError));
        return;
    }
    const int rows = std::max(job->canvasRows(), 1);
    job->splitInto(
        std::min((rows + mSetup.minimumBandRows() - 1) / mSetup.minimumBandRows(), 4 * mLimits.threads));
    mFinishers.emplace_back([this, index, job, need] { finishPicture(index, job, need); });
}

// On a thread of its own: the bands go to the workers, and this thread waits
// for them, then for the disk.
void PictureQueue::finishPicture(std::size_t index, std::shared_ptr<PictureJob> job, qint64 held)
{
    // Told as the file is put in place, so that a batch a signal ends has
    // told of every result it leaves.
    bool told = false;
    PendingEntries::setPlacedHandler([&] {
        tell(index, Outcome::Written, {});
        told = true;
    });
    const SaveResult saved = job->finish(
        [this](int count, const std::function<void(int)> &work) { runInBands(count, work, false); },
        [this, held] {
            const std::lock_guard lock(mMutex);
            mHeld -= held;
            --mOwners;
            mChanged.notify_all();
        });
    PendingEntries::setPlacedHandler({});
    std::unique_lock lock(mMutex);
    if (told) {
        ++mEnded;
        mChanged.notify_all();
    } else {
        end(lock, index, Outcome::Failed, reasonText(mLanguage, Reason::CannotSave, saved.error));
    }
}

} // namespace bf
