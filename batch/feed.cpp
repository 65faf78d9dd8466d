/*
 * Passes planned pictures from one planning thread to the callers of next() through a deque under
 * one mutex. The planner sleeps while the backlog is full, next() while it is empty, and both wake
 * on one condition variable.
 */
#include "batch/feed.h"

namespace bf {

// mPlanner is declared last in the class, so the mutex, the condition and the deque exist before
// the thread uses them.
PictureFeed::PictureFeed(NameSource &source, Planner &planner, qsizetype backlog)
    : mBacklog(std::max<qsizetype>(backlog, 1)),
      mPlanner([this, &source, &planner] { plan(source, planner); })
{
}

PictureFeed::PictureFeed(const std::vector<PlannedPicture> &pictures)
    : mBacklog(qsizetype(pictures.size())), mWaiting(pictures.begin(), pictures.end()), mComplete(true)
{
}

PictureFeed::~PictureFeed()
{
    if (mPlanner.joinable())
        mPlanner.join();
}

void PictureFeed::plan(NameSource &source, Planner &planner)
{
    while (const std::optional<NameItem> item = source.next()) {
        PlannedPicture planned = planner.plan(*item);
        std::unique_lock lock(mMutex);
        mChanged.wait(lock, [this] { return qsizetype(mWaiting.size()) < mBacklog; });
        mWaiting.push_back(std::move(planned));
        mChanged.notify_all();
    }
    const std::lock_guard lock(mMutex);
    mComplete = true;
    mChanged.notify_all();
}

std::optional<PlannedPicture> PictureFeed::next()
{
    std::unique_lock lock(mMutex);
    mChanged.wait(lock, [this] { return !mWaiting.empty() || mComplete; });
    // Empty here means planning is complete too; pictures still waiting when it completes are
    // given first.
    if (mWaiting.empty())
        return std::nullopt;
    PlannedPicture picture = std::move(mWaiting.front());
    mWaiting.pop_front();
    ++mGiven;
    mChanged.notify_all();
    return picture;
}

PictureFeed::Count PictureFeed::count() const
{
    const std::lock_guard lock(mMutex);
    return {mGiven + qsizetype(mWaiting.size()), mComplete};
}

} // namespace bf
