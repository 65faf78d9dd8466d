/*
 * Gathers result paths in memory and writes them to a descriptor later, so that keeping a path
 * does not wait for a slow reader. Bytes move from mKept into a local buffer under mKeptMutex and
 * go out once that lock is free again. Both flushes take mWriting first and mKeptMutex inside it.
 */
#include "batch/output.h"

#include "batch/progress.h"
#include "batch/texts.h"
#include "pictures/descriptor.h"

#include <chrono>

namespace bf {

ResultOutput::ResultOutput(int fd, bool nulEnded, bool escaped, ErrorOutput *sharedTerminal)
    : mFd(fd), mEnd(nulEnded ? '\0' : '\n'), mEscaped(escaped), mSharedTerminal(sharedTerminal)
{
}

void ResultOutput::keep(const QByteArray &path)
{
    const std::lock_guard lock(mKeptMutex);
    mKept += (mEscaped ? terminalSafe(path) : path) + mEnd;
}

void ResultOutput::flush()
{
    const std::lock_guard writing(mWriting);
    QByteArray bytes;
    {
        const std::lock_guard lock(mKeptMutex);
        // Swapped out before the failure is checked, so after a failed write later flushes still
        // empty mKept and drop those paths.
        bytes.swap(mKept);
        if (mFailure || bytes.isEmpty())
            return;
    }
    const auto write = [&] {
        if (!writeAll(mFd, bytes)) {
            const std::lock_guard lock(mKeptMutex);
            mFailure = errno;
        }
    };
    if (mSharedTerminal)
        mSharedTerminal->writeBeside(write);
    else
        write();
}

void ResultOutput::flushBeforeExit()
{
    // A writer that holds the turn waits on a stream nobody reads.
    if (!mWriting.try_lock_for(std::chrono::seconds(1)))
        return;
    // Adopts the lock won above, so that every return below gives it back.
    const std::lock_guard writing(mWriting, std::adopt_lock);
    QByteArray bytes;
    {
        const std::lock_guard lock(mKeptMutex);
        bytes.swap(mKept);
        if (mFailure)
            return;
    }
    (void)writeWithoutHanging(mFd, bytes);
}

std::optional<int> ResultOutput::failure() const
{
    const std::lock_guard lock(mKeptMutex);
    return mFailure;
}

} // namespace bf
