#include "core/safesave.h"

#include "core/descriptor.h"
#include "core/names.h"

#include <QRandomGenerator>
#include <fcntl.h>
#include <sys/stat.h>

namespace bf {

namespace {

// A hidden name of its own beside the final one; short, since the final name
// may already take all 255 bytes a name can have.
QByteArray temporaryName()
{
    return ".brindlecap-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
}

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
        if (!mTemporaryName.isEmpty())
            ::unlinkat(mFolder, mTemporaryName.constData(), 0);
    }

    bool create()
    {
        mFile.reset(::openat(mFolder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (mFile.get() >= 0)
            return true;
        // File systems without O_TMPFILE: a name of our own, made exclusively.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = temporaryName();
            mFile.reset(::openat(mFolder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (mFile.get() >= 0) {
                mTemporaryName = name;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    int fd() const { return mFile.get(); }

    // Gives the synced file its final name; false with errno set.
    bool commit()
    {
        if (::fsync(mFile.get()) != 0)
            return false;
        if (mTemporaryName.isEmpty() && !linkUnnamed())
            return false;
        if (::renameat(mFolder, mTemporaryName.constData(), mFolder, mName.constData()) != 0)
            return false;
        mTemporaryName.clear();
        ::fsync(mFolder); // the rename itself is durable; a folder that cannot sync still holds it
        return true;
    }

private:
    // Links the unnamed file under a temporary name, from which it is renamed
    // onto the final one (a link cannot replace an existing name).
    bool linkUnnamed()
    {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(mFile.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = temporaryName();
            if (::linkat(AT_FDCWD, self.constData(), mFolder, name.constData(), AT_SYMLINK_FOLLOW) == 0
                || ::linkat(mFile.get(), "", mFolder, name.constData(), AT_EMPTY_PATH) == 0) {
                mTemporaryName = name;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    int mFolder;
    QByteArray mName;
    QByteArray mTemporaryName;
    Descriptor mFile;
};

} // namespace

SaveResult saveSafely(const QByteArray &path, const std::function<bool(int fd)> &write)
{
    if (path.contains('\0'))
        return {QStringLiteral("the name holds a NUL byte")};
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    if (name.isEmpty())
        return {QStringLiteral("the path names no file")};
    const QByteArray folderPath = folderOf(path);
    const Descriptor folder(
        ::open(folderPath.isEmpty() ? "." : folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return {systemError("cannot open the folder")};

    NewEntry entry(folder.get(), name);
    if (!entry.create())
        return {systemError("cannot create a file in the folder")};
    if (!write(entry.fd()))
        return {systemError("cannot write the file")};
    if (!entry.commit())
        return {systemError("cannot put the file in place")};
    return {};
}

} // namespace bf
