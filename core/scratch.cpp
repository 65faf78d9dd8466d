/*
 * Lends a thread's one kept buffer to a ScratchBuffer while keeping is on, and otherwise allocates
 * memory that the ScratchBuffer owns.
 */
#include "core/scratch.h"

#include <atomic>
#include <new>

namespace bf {

namespace {

std::atomic<bool> keeping = false;

struct KeptBuffer
{
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
    bool lent = false;
};

thread_local KeptBuffer kept;

} // namespace

ScratchBuffer::ScratchBuffer(std::size_t bytes)
{
    if (keeping && !kept.lent) {
        if (kept.size < bytes) {
            kept.bytes.reset(); // the smaller one goes first
            kept.bytes.reset(new (std::nothrow) std::uint8_t[bytes]);
            // Size 0 after a failed allocation makes the next request try again.
            kept.size = kept.bytes ? bytes : 0;
        }
        if (kept.bytes) {
            kept.lent = true;
            mLent = true;
            mData = kept.bytes.get();
            return;
        }
    }
    mOwn.reset(new (std::nothrow) std::uint8_t[bytes]);
    mData = mOwn.get();
}

ScratchBuffer::~ScratchBuffer()
{
    // The mark is per thread, so a borrower must end on the thread that made it.
    if (mLent)
        kept.lent = false;
}

void keepScratchBuffers(bool keep)
{
    // Turning this off frees nothing: kept bytes stay until their thread ends.
    keeping = keep;
}

} // namespace bf
