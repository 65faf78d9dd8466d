#include "batch/memory.h"

#include "core/bmpdecode.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bf {

namespace {
// The writer streams its rows through a buffer of this size.
constexpr qint64 WriterBytes = qint64(1) << 20;
} // namespace

std::optional<qint64> memAvailable(QByteArrayView meminfo)
{
    for (const QByteArray &line : meminfo.toByteArray().split('\n')) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        QByteArray value = line.mid(13).trimmed();
        const bool kilobytes = value.endsWith(" kB");
        if (kilobytes)
            value.chop(3);
        bool ok = false;
        const qint64 amount = value.trimmed().toLongLong(&ok);
        if (!ok || amount < 0)
            return std::nullopt;
        return kilobytes ? amount * 1024 : amount;
    }
    return std::nullopt;
}

std::optional<qint64> availableMemory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return std::nullopt;
    return memAvailable(meminfo.readAll());
}

qint64 pictureBytes(QSize size)
{
    return 2 * 4 * qint64(size.width()) * size.height() + WriterBytes;
}

bool fitsBeside(qint64 held, qint64 need, qint64 limit)
{
    return held == 0 || limit < 0 || held + need <= limit;
}

std::optional<QSize> bitmapSize(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st
    {
    };
    std::uint8_t head[bmp::HeadBytes];
    ssize_t got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        got = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    if (got < 0)
        return std::nullopt;
    const bmp::ParseResult parsed = bmp::parse(std::span(head, std::size_t(got)), std::uint64_t(st.st_size));
    if (!parsed.ok)
        return std::nullopt;
    return QSize(int(parsed.layout.width), int(parsed.layout.height));
}

} // namespace bf
