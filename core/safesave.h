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
// link there is replaced, not followed). A file replaced at the name passes
// its permissions on; a new one has those the umask leaves. On any failure
// the name is left as it was and nothing stays behind.
//
// Where the file system has no unnamed files (O_TMPFILE), the entry is made
// under a hidden name that carries the writer's process id; such a save also
// removes the leftovers in the folder of earlier saves whose writer is gone.
SaveResult saveSafely(const QByteArray &path, const std::function<bool(int fd)> &write);

// The two places where tests look into a save: whether a new entry may be
// unnamed (false takes the way of file systems without O_TMPFILE), and the
// sync of the written entry before its rename (fsync; the test's own wrapper
// sees the entry as it is synced).
struct SaveSeams
{
    bool unnamedEntries = true;
    std::function<int(int fd)> syncEntry;
};
SaveSeams &saveSeams();

} // namespace bf
