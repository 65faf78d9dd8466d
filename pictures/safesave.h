#pragma once

#include "pictures/descriptor.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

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

namespace detail {
class NewEntry;
}

// saveSafely in two steps, for a writer that leaves the sync to another
// thread: the entry is made at once and written through fd(); commit() then
// syncs it and renames it onto the name. An entry never committed is removed
// with the object.
class PendingSave
{
public:
    explicit PendingSave(const QByteArray &path);
    ~PendingSave();
    PendingSave(const PendingSave &) = delete;
    PendingSave &operator=(const PendingSave &) = delete;

    // Whether the entry was made and nothing has failed since.
    bool ok() const { return mState.ok(); }
    // The entry's descriptor; -1 once it failed.
    int fd() const;
    // The write failed, errno saying why: the entry goes, and commit() tells the reason.
    void writeFailed();
    // Syncs and renames the entry onto the name; the reason of any failure so far.
    SaveResult commit();

private:
    SaveResult mState;
    Descriptor mFolder;
    std::unique_ptr<detail::NewEntry> mEntry;
};

} // namespace bf
