#pragma once

#include <QByteArray>
#include <functional>
#include <mutex>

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

    // Removes every pending name, says lastWords, and ends the process with
    // status, at once: a save that would go on afterwards waits for the
    // lock, which is never given back, so that nothing is put in place
    // after lastWords told of what was.
    [[noreturn]] static void removeAllAndExit(int status, const std::function<void()> &lastWords = {});
};

} // namespace bf
