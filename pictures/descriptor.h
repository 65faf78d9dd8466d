#pragma once

#include <QByteArrayView>
#include <QString>
#include <sys/types.h>
#include <unistd.h>

namespace bf {

// Closes a descriptor when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : mFd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return mFd; }
    void reset(int fd = -1)
    {
        if (mFd >= 0)
            ::close(mFd);
        mFd = fd;
    }

private:
    int mFd;
};

// Writes all of bytes to fd, again after an interrupting signal; false with
// errno set when it cannot (EIO when nothing more would go).
bool writeAll(int fd, QByteArrayView bytes);

// Writes all n bytes at offset, whatever the file's position, so that several
// threads may write parts of one file at once; as writeAll otherwise.
bool writeAllAt(int fd, const void *data, qsizetype n, off_t offset);

// Reads up to n bytes at offset, again after an interrupting signal: fewer
// only where the file ends; -1 with errno set on a read error.
qsizetype readAllAt(int fd, void *to, qsizetype n, off_t offset);

// What failed, and the system's reason for it (from errno).
QString systemError(const char *what);

} // namespace bf
