#include "pictures/safesave.h"

#include "pictures/descriptor.h"
#include "pictures/names.h"
#include "pictures/pendingentries.h"
#include "pictures/saveseams.h"

#include <QRandomGenerator>
#include <algorithm>
#include <charconv>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace bf {

namespace {

constexpr QByteArrayView TemporaryPrefix = ".brindlecap-";
constexpr QByteArrayView TemporarySuffix = ".tmp";

// A hidden name of its own beside the final one, ".brindlecap-PID-RANDOM.tmp":
// the process id tells a later save whether the writer is still at work.
QByteArray temporaryName()
{
    return TemporaryPrefix.toByteArray() + QByteArray::number(::getpid()) + '-'
           + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + TemporarySuffix.toByteArray();
}

// The writer's process id in one of our temporary names; 0 for any other name.
pid_t writerOf(QByteArrayView name)
{
    if (!name.startsWith(TemporaryPrefix) || !name.endsWith(TemporarySuffix))
        return 0;
    const QByteArrayView middle =
        name.sliced(TemporaryPrefix.size(), name.size() - TemporaryPrefix.size() - TemporarySuffix.size());
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(middle.data(), middle.data() + middle.size(), pid);
    if (error != std::errc() || pid <= 0 || end == middle.data() + middle.size() || *end != '-')
        return 0;
    const QByteArrayView random = middle.sliced(end - middle.data() + 1);
    const bool base36 = !random.isEmpty() && std::all_of(random.begin(), random.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    });
    return base36 ? pid : 0;
}

// Removes the temporaries that saves killed half way left in the folder: only
// names of our own pattern, and only those whose writer no longer runs.
void removeLeftovers(int folder)
{
    DIR *listing = ::fdopendir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing)
        return;
    while (const dirent *entry = ::readdir(listing)) {
        const pid_t writer = writerOf(entry->d_name);
        if (writer != 0 && ::kill(writer, 0) != 0 && errno == ESRCH)
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(listing);
}

} // namespace

namespace detail {

// A file that is written beside its final name and becomes visible only by
// a rename. With O_TMPFILE it has no name at all until it is complete, so a
// program killed half way leaves nothing behind.
class NewEntry
{
public:
    NewEntry(int folder, const QByteArray &name) : mFolder(folder), mName(name) {}
    ~NewEntry()
    {
        mFile.reset();
        if (mTemporaryName.isEmpty())
            return;
        const auto lock = PendingEntries::lock();
        ::unlinkat(mFolder, mTemporaryName.constData(), 0);
        PendingEntries::remove(mFolder, mTemporaryName);
    }

    bool create()
    {
        if (!createFile())
            return false;
        keepPermissions();
        return true;
    }

    int fd() const { return mFile.get(); }

    // Gives the synced file its final name; false with errno set. The
    // rename is made durable with the others in the folder
    // (PendingEntries::committing); a folder that cannot sync still holds it.
    bool commit()
    {
        std::optional<PendingEntries::Folder> folder;
        {
            const auto lock = PendingEntries::lock();
            folder = PendingEntries::committing(mFolder);
        }
        const bool renamed = syncAndRename(folder);
        const int error = errno;
        if (folder)
            PendingEntries::settle(*folder);
        else if (renamed)
            (void)saveSeams().syncFolder(mFolder);
        errno = error;
        return renamed;
    }

private:
    bool createFile()
    {
        if (saveSeams().unnamedEntries) {
            mFile.reset(::openat(mFolder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
            if (mFile.get() >= 0)
                return true;
        }
        // File systems without O_TMPFILE: a name of our own, made exclusively.
        removeLeftovers(mFolder);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = temporaryName();
            const auto lock = PendingEntries::lock();
            mFile.reset(::openat(mFolder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (mFile.get() >= 0) {
                named(name);
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    // A file replaced at the name passes its permissions on, so that a
    // private result stays private. A link there is replaced, never followed,
    // and leaves the new file with the umask's permissions. File systems that
    // keep no permissions refuse the change; the file is saved all the same.
    void keepPermissions()
    {
        struct stat replaced
        {
        };
        if (::fstatat(mFolder, mName.constData(), &replaced, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(replaced.st_mode))
            ::fchmod(mFile.get(), replaced.st_mode & 0777);
    }

    // Links the unnamed file under a temporary name, from which it is renamed
    // onto the final one (a link cannot replace an existing name).
    bool linkUnnamed()
    {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(mFile.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = temporaryName();
            const auto lock = PendingEntries::lock();
            if (::linkat(AT_FDCWD, self.constData(), mFolder, name.constData(), AT_SYMLINK_FOLLOW) == 0
                || ::linkat(mFile.get(), "", mFolder, name.constData(), AT_EMPTY_PATH) == 0) {
                named(name);
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    // Syncs the file and renames it onto the name, and tells the folder's
    // commits how that ended; false with errno set.
    bool syncAndRename(const std::optional<PendingEntries::Folder> &folder)
    {
        const auto failed = [&](std::unique_lock<std::mutex> lock) {
            const int error = errno;
            if (!lock.owns_lock())
                lock = PendingEntries::lock();
            if (folder)
                PendingEntries::committed(*folder, false);
            errno = error;
            return false;
        };
        if (saveSeams().syncEntry(mFile.get()) != 0)
            return failed({});
        if (mTemporaryName.isEmpty() && !linkUnnamed())
            return failed({});
        auto lock = PendingEntries::lock();
        if (::renameat(mFolder, mTemporaryName.constData(), mFolder, mName.constData()) != 0)
            return failed(std::move(lock));
        PendingEntries::remove(mFolder, mTemporaryName);
        mTemporaryName.clear();
        if (folder)
            PendingEntries::committed(*folder, true);
        PendingEntries::placed();
        return true;
    }

    // With the pending entries' lock held: the file now has a name to remove
    // should the program be ended before the rename.
    void named(const QByteArray &name)
    {
        mTemporaryName = name;
        PendingEntries::add(mFolder, name);
    }

    int mFolder;
    QByteArray mName;
    QByteArray mTemporaryName;
    Descriptor mFile;
};

} // namespace detail

using detail::NewEntry;

PendingSave::PendingSave(const QByteArray &path)
{
    if (path.contains('\0')) {
        mState = {QStringLiteral("the name holds a NUL byte")};
        return;
    }
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    if (name.isEmpty()) {
        mState = {QStringLiteral("the path names no file")};
        return;
    }
    const QByteArray folderPath = folderOf(path);
    mFolder.reset(
        ::open(folderPath.isEmpty() ? "." : folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (mFolder.get() < 0) {
        mState = {systemError("cannot open the folder")};
        return;
    }
    mEntry = std::make_unique<NewEntry>(mFolder.get(), name);
    if (!mEntry->create()) {
        mState = {systemError("cannot create a file in the folder")};
        mEntry.reset();
    }
}

PendingSave::~PendingSave() = default;

int PendingSave::fd() const
{
    return mEntry ? mEntry->fd() : -1;
}

void PendingSave::writeFailed()
{
    mState = {systemError("cannot write the file")};
    mEntry.reset();
}

SaveResult PendingSave::commit()
{
    if (!mEntry)
        return mState;
    if (!mEntry->commit())
        mState = {systemError("cannot put the file in place")};
    mEntry.reset();
    return mState;
}

SaveResult saveSafely(const QByteArray &path, const std::function<bool(int fd)> &write)
{
    PendingSave save(path);
    if (save.ok() && !write(save.fd()))
        save.writeFailed();
    return save.commit();
}

} // namespace bf
