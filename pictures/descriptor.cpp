#include "pictures/descriptor.h"

#include <cerrno>
#include <cstring>

namespace bf {

namespace {

// Puts all of n bytes through put(data, count, done), which writes them
// (write or pwrite) and returns what it took, again after an interrupting
// signal; false with errno set when it cannot (EIO when nothing more would go).
template <typename Put> bool putAll(const char *data, qsizetype n, Put &&put)
{
    qsizetype done = 0;
    while (done < n) {
        const ssize_t taken = put(data + done, std::size_t(n - done), done);
        if (taken < 0 && errno == EINTR)
            continue;
        if (taken <= 0) {
            if (taken == 0)
                errno = EIO;
            return false;
        }
        done += taken;
    }
    return true;
}

} // namespace

bool writeAll(int fd, QByteArrayView bytes)
{
    return putAll(bytes.data(), bytes.size(),
                  [fd](const char *data, std::size_t count, qsizetype) { return ::write(fd, data, count); });
}

bool writeAllAt(int fd, const void *data, qsizetype n, off_t offset)
{
    return putAll(static_cast<const char *>(data), n,
                  [fd, offset](const char *from, std::size_t count, qsizetype done) {
                      return ::pwrite(fd, from, count, offset + off_t(done));
                  });
}

qsizetype readAllAt(int fd, void *to, qsizetype n, off_t offset)
{
    auto *into = static_cast<char *>(to);
    qsizetype done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, into + done, std::size_t(n - done), offset + off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

QString systemError(const char *what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace bf
