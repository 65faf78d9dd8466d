#include "batch/queue.h"

#include "batch/memory.h"
#include "core/picturefile.h"

#include <algorithm>
#include <chrono>
#include <sched.h>
#include <sys/stat.h>
#include <thread>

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
    for (const Drawing &drawing : mDrawing)
        share += double(drawing.bandsDone) / drawing.job->bandCount();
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
        if (drawOneBand(lock))
            continue;
        if (mNext >= mPictures.size() && mOwners == 0)
            return;
        mChanged.wait(lock);
    }
}

// Draws one band of the oldest picture that has one left; false when none has.
bool PictureQueue::drawOneBand(std::unique_lock<std::mutex> &lock)
{
    const auto drawing = std::find_if(mDrawing.begin(), mDrawing.end(),
                                      [](const Drawing &d) { return d.nextBand < d.job->bandCount(); });
    if (drawing == mDrawing.end())
        return false;
    const int band = drawing->nextBand++;
    lock.unlock();
    drawing->job->drawBand(band);
    lock.lock();
    ++drawing->bandsDone; // the list keeps the element in place while its bands are drawn
    mChanged.notify_all();
    return true;
}

// Draws bands of any picture until done() holds, waiting when there is none.
template <typename Done> void PictureQueue::helpUntil(std::unique_lock<std::mutex> &lock, Done &&done)
{
    while (!done()) {
        if (!drawOneBand(lock))
            mChanged.wait(lock);
    }
}

void PictureQueue::end(std::unique_lock<std::mutex> &lock, std::size_t index, Outcome outcome,
                       const QString &text)
{
    lock.unlock();
    {
        const std::lock_guard report(mReportMutex);
        (*mOutcome)(mPictures[index], outcome, text);
    }
    lock.lock();
    ++mEnded;
    mChanged.notify_all();
}

// The picture is this worker's from its name to its result; the lock is held
// on entry and on return, and let go for every step that takes time.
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
    const std::optional<QSize> size = declaredPictureSize(planned.source);
    lock.lock();
    if (exists) {
        --mOwners;
        end(lock, index, Outcome::Skipped, {});
        return;
    }

    // A picture that does not fit waits, and none starts before it.
    const qint64 need = size ? pictureBytes(*size, canvasSize(*size, mSetup.looks())) : 0;
    ++mMemoryWaiters;
    helpUntil(lock, [&] { return fitsBeside(mHeld, need, mLimits.memory); });
    --mMemoryWaiters;
    mHeld += need;
    mChanged.notify_all();

    PictureJob job(mSetup, planned.source, planned.result);
    lock.unlock();
    const std::optional<QString> loadError = job.load();
    if (!loadError) {
        const int rows = std::max(job.size().height(), 1);
        const int bands = (rows + mSetup.minimumBandRows() - 1) / mSetup.minimumBandRows();
        job.splitInto(std::min(bands, 4 * mLimits.threads));
    }
    lock.lock();

    Outcome outcome = Outcome::Failed;
    QString text;
    if (loadError) {
        text = reasonText(mLanguage, Reason::CannotRead, *loadError);
    } else {
        mDrawing.push_back({&job});
        Drawing &drawing = mDrawing.back();
        helpUntil(lock, [&] { return drawing.bandsDone == job.bandCount(); });
        mDrawing.remove_if([&](const Drawing &d) { return d.job == &job; });
        lock.unlock();
        const SaveResult saved = job.save();
        lock.lock();
        outcome = saved.ok() ? Outcome::Written : Outcome::Failed;
        if (!saved.ok())
            text = reasonText(mLanguage, Reason::CannotSave, saved.error);
    }
    mHeld -= need;
    --mOwners;
    end(lock, index, outcome, text);
}

} // namespace bf
