/*
 * Estimates the memory there is and the memory a picture takes, and decides whether another
 * picture may start beside those held. No state is kept here: the caller passes in what is held
 * and the limit.
 */
#include "batch/memory.h"

#include <QFile>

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
        // 13 is the length of "MemAvailable:". A value of "2048 kB" gives 2048 * 1024 = 2097152;
        // without the unit the number is taken as bytes.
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

std::optional<qint64> availableMemory(const QString &meminfo)
{
    QFile file(meminfo);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return memAvailable(file.readAll());
}

qint64 pictureBytes(QSize source, QSize canvas)
{
    // The width is widened before multiplying, so the area of a large picture does not overflow an
    // int.
    const auto pixels = [](QSize size) { return size.isEmpty() ? 0 : qint64(size.width()) * size.height(); };
    return 4 * (pixels(source) + pixels(canvas)) + WriterBytes;
}

bool fitsBeside(qint64 held, qint64 need, qint64 limit)
{
    return held == 0 || limit < 0 || held + need <= limit;
}

} // namespace bf
