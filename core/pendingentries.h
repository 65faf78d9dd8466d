#pragma once

#include <QByteArray>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/types.h>

namespace bf {

// The names a save gives to files that are not complete yet (a hidden
// temporary beside the result). A program that a signal ends removes them
// first, so that an interrupted save leaves nothing behind. Every such name is
// made, renamed and removed while lock() is held, so none is missed.
class PendingEntries
{
public:
    static std::unique_lock<std::mutex> lock();

    // With lock() held: name, in the folder open as folder, is not complete.
    static void add(int folder, const QByteArray &name);
    // With lock() held: name was renamed or removed; folder stays open until then.
    static void remove(int folder, const QByteArray &name);

    // For the saves of the calling thread, until it is set again: called with
    // lock() held right after a save renames its file into place, so that a
    // program a signal ends has either both the file and what tells of it,
    // or neither.
    static void setPlacedHandler(std::function<void()> handler);
    // With lock() held, by the save that has just put its file in place.
    static void placed();

    // With lock() held, by a save that has just renamed a file in folder:
    // the folder's entries are to be made durable. Its device and inode, by
    // which syncFolder knows it; nothing when the folder cannot be looked at
    // (a save then syncs it itself).
    struct Folder
    {
        dev_t device;
        ino_t inode;
        bool operator<(const Folder &other) const
        {
            return device != other.device ? device < other.device : inode < other.inode;
        }
    };
    static std::optional<Folder> renamedIn(int folder);
    // Without lock() held: makes the renames in folder durable (fsync, or
    // the save seams' syncFolder). Renames that land while a sync of the folder runs wait
    // for no sync of their own: the thread that syncs it syncs it again
    // until no rename is left unsynced, and so does removeAllAndExit. So a
    // folder is synced once for each group of renames, and every rename
    // is durable before the save that made it has returned, or another
    // save into the folder has, or the program has ended at a signal.
    static void syncFolder(const Folder &folder);

    // Removes every pending name, syncs the folders that hold renames not
    // yet synced, says lastWords, and ends the process with status, at
    // once: a save that would go on afterwards waits for the lock, which is
    // never given back, so that nothing is put in place after lastWords
    // told of what was.
    [[noreturn]] static void removeAllAndExit(int status, const std::function<void()> &lastWords = {});
};

} // namespace bf
