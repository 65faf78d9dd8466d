#pragma once

// The buffers the readers and writers move rows through. Pure C++, as the
// BMP decoder that takes one is.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace bf {

// A buffer of at least the bytes asked for, for the calling thread's work
// of the moment, its bytes not set. Where keepScratchBuffers() is on, each
// thread keeps two buffers from one use to the next (each grown to the
// largest asked of it), so that a program that moves many files through its
// threads neither maps nor first-touches a buffer again; otherwise, and for
// a thread's third buffer at once, it is the buffer's own. Null data() when
// the memory cannot be had.
class ScratchBuffer
{
public:
    explicit ScratchBuffer(std::size_t bytes);
    ~ScratchBuffer();
    ScratchBuffer(const ScratchBuffer &) = delete;
    ScratchBuffer &operator=(const ScratchBuffer &) = delete;

    std::uint8_t *data() const { return mData; }

private:
    std::uint8_t *mData = nullptr;
    std::unique_ptr<std::uint8_t[]> mOwn;
    void *mLent = nullptr; // the thread's kept buffer that mData is
};

// Whether threads keep their buffers (off at first: a window has no use for
// one held beside its pictures).
void keepScratchBuffers(bool keep);

} // namespace bf
