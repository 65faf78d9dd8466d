/*
 * Lends a thread's kept buffers out again while keeping is on; with it off, or both lent, memory
 * is allocated afresh.
 */
#include "pictures/scratch.h"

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

// Two a thread: a band's pixels, and the rows it writes them through.
thread_local KeptBuffer kept[2];

} // namespace

ScratchBuffer::ScratchBuffer(std::size_t bytes)
{
    KeptBuffer *free = nullptr;
    for (KeptBuffer &buffer : kept) {
        // The first that fits, else the larger: for 100 bytes, 40 and 60 give 60.
        if (!buffer.lent && (!free || (free->size < bytes && buffer.size > free->size)))
            free = &buffer;
    }
    if (keeping && free) {
        if (free->size < bytes) {
            free->bytes.reset(); // the smaller one goes first
            free->bytes.reset(new (std::nothrow) std::uint8_t[bytes]);
            // Size 0 after a failure makes the next loan allocate again.
            free->size = free->bytes ? bytes : 0;
        }
        if (free->bytes) {
            free->lent = true;
            mLent = free;
            mData = free->bytes.get();
            return;
        }
    }
    mOwn.reset(new (std::nothrow) std::uint8_t[bytes]);
    mData = mOwn.get();
}

ScratchBuffer::~ScratchBuffer()
{
    if (mLent)
        static_cast<KeptBuffer *>(mLent)->lent = false;
}

void keepScratchBuffers(bool keep)
{
    // Turning it off frees nothing already kept; that stays until its thread ends.
    keeping = keep;
}

} // namespace bf
