#pragma once

#include "batch/names.h"
#include "batch/plan.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace bf {

// The pictures of a batch, planned ahead of the workers on a thread of its
// own, a bounded backlog at a time: the names are read and planned while the
// pictures before them are drawn, and a list of any length holds no more than
// the backlog in memory.
class PictureFeed
{
public:
    // Plans the items of source with planner; backlog is the most pictures
    // planned and not yet taken.
    PictureFeed(NameSource &source, Planner &planner, qsizetype backlog);
    // A feed of pictures planned already, for tests.
    explicit PictureFeed(const std::vector<PlannedPicture> &pictures);
    ~PictureFeed();
    PictureFeed(const PictureFeed &) = delete;
    PictureFeed &operator=(const PictureFeed &) = delete;

    // The next picture, waiting for it to be planned; nothing at the end.
    std::optional<PlannedPicture> next();

    // Pictures given by next() and waiting in the backlog, and whether that
    // is all there will be.
    struct Count
    {
        qsizetype known = 0;
        bool complete = false;
    };
    Count count() const;

private:
    void plan(NameSource &source, Planner &planner);

    qsizetype mBacklog;
    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<PlannedPicture> mWaiting;
    qsizetype mGiven = 0;
    bool mComplete = false;
    std::thread mPlanner;
};

} // namespace bf
