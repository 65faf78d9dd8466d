#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSize>
#include <optional>

namespace bf {

// The MemAvailable line of /proc/meminfo's text, in bytes; nothing without one.
std::optional<qint64> memAvailable(QByteArrayView meminfo);

// MemAvailable now, as the file meminfo (the system's /proc/meminfo) tells
// it; nothing where it does not.
std::optional<qint64> availableMemory(const QString &meminfo);

// What one picture holds while it is worked on: the source and the canvas
// (empty for a result written without one) at 4 bytes a pixel, and the
// writer's buffer.
qint64 pictureBytes(QSize source, QSize canvas);

// Whether a picture of need bytes may start beside held bytes within limit
// (negative: no limit). A picture starts alone whatever it needs, so that one
// too large for the limit is tried rather than waited for forever.
bool fitsBeside(qint64 held, qint64 need, qint64 limit);

} // namespace bf
