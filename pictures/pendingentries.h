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

    // A folder that saves put files in, known by its device and inode.
    struct Folder
    {
        dev_t device;
        ino_t inode;
        bool operator<(const Folder &other) const
        {
            return device != other.device ? device < other.device : inode < other.inode;
        }
    };
    // The most renames that wait in a folder for its sync while saves into
    // it go on.
    static constexpr int MostUnsyncedRenames = 256;
    // The renames of a folder are made durable by a sync of the folder
    // (fsync, or the save seams' syncFolder), once for a group of them: a
    // save that puts its file in place while others into the folder commit
    // (between their file's sync and their rename) leaves the sync to the
    // last of them, and renames that land while the folder is synced wait
    // for no sync of their own, as the one under way is followed by
    // another. A folder is synced when no save into it commits any more,
    // when MostUnsyncedRenames wait, and by removeAllAndExit; so every
    // rename is durable before the program ends, by a signal too.
    //
    // With lock() held, when a save into folder (its descriptor) starts to
    // commit; the folder, or nothing where it cannot be looked at (the save
    // then syncs the folder itself).
    static std::optional<Folder> committing(int folder);
    // With lock() held: the save's rename landed, or the save ended without one.
    static void committed(const Folder &folder, bool renamed);
    // Without lock() held, after committed(): syncs the folder where its
    // renames wait for this save (see above).
    static void settle(const Folder &folder);

    // Removes every pending name, syncs the folders that hold renames not
    // yet synced, says lastWords, and ends the process with status, at
    // once: a save that would go on afterwards waits for the lock, which is
    // never given back, so that nothing is put in place after lastWords
    // told of what was.
    [[noreturn]] static void removeAllAndExit(int status, const std::function<void()> &lastWords = {});
};

} // namespace bf
