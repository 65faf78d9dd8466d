#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace bf {

// Whether a file was written, and why not.
struct [[nodiscard]] SaveResult
{
    QString error; // empty on success

    bool ok() const { return error.isEmpty(); }
};

// Writes a file under path (the file system's bytes) without ever exposing a
// partial one: write fills a new entry beside the name through its descriptor
// (false, with errno set, on a failure); the entry is then synced and only
// then renamed onto the name, which replaces whatever entry has the name (a
// link there is replaced, not followed). On any failure the name is left as
// it was and nothing stays behind.
SaveResult saveSafely(const QByteArray &path, const std::function<bool(int fd)> &write);

} // namespace bf
