#include "pictures/pendingentries.h"

#include "pictures/saveseams.h"

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace bf {

namespace {

std::mutex &entriesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::pair<int, QByteArray>> &entries()
{
    static std::vector<std::pair<int, QByteArray>> pending;
    return pending;
}

thread_local std::function<void()> placedHandler;

// A folder that saves commit files into, with the lock held over it.
struct CommittedFolder
{
    int fd; // its own descriptor, open while the folder is here
    int committing = 0;
    std::uint64_t renames = 0;
    std::uint64_t synced = 0; // the renames its last sync covered
    bool syncing = false;

    // Whether the renames not yet synced are left to a save still committing.
    bool leftToOthers() const
    {
        return committing > 0 && renames - synced < std::uint64_t(PendingEntries::MostUnsyncedRenames);
    }
};

std::map<PendingEntries::Folder, CommittedFolder> &committedFolders()
{
    static std::map<PendingEntries::Folder, CommittedFolder> folders;
    return folders;
}

} // namespace

std::optional<PendingEntries::Folder> PendingEntries::committing(int folder)
{
    struct stat st
    {
    };
    if (::fstat(folder, &st) != 0)
        return std::nullopt;
    const Folder key{st.st_dev, st.st_ino};
    auto &folders = committedFolders();
    auto found = folders.find(key);
    if (found == folders.end()) {
        const int own = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
        if (own < 0)
            return std::nullopt;
        found = folders.emplace(key, CommittedFolder{own}).first;
    }
    ++found->second.committing;
    return key;
}

void PendingEntries::committed(const Folder &folder, bool renamed)
{
    CommittedFolder &committed = committedFolders().at(folder);
    --committed.committing;
    if (renamed)
        ++committed.renames;
}

void PendingEntries::settle(const Folder &folder)
{
    auto held = lock();
    auto &folders = committedFolders();
    const auto found = folders.find(folder);
    if (found == folders.end())
        return;
    CommittedFolder &committed = found->second;
    if (committed.syncing)
        return; // the sync under way is followed by another for what it missed
    committed.syncing = true;
    while (committed.synced < committed.renames && !committed.leftToOthers()) {
        const std::uint64_t covered = committed.renames;
        held.unlock();
        // A folder that cannot sync still holds the renames.
        (void)saveSeams().syncFolder(committed.fd);
        held.lock();
        committed.synced = covered;
    }
    committed.syncing = false;
    if (committed.committing == 0 && committed.synced == committed.renames) {
        ::close(committed.fd);
        folders.erase(found);
    }
}

void PendingEntries::setPlacedHandler(std::function<void()> handler)
{
    placedHandler = std::move(handler);
}

void PendingEntries::placed()
{
    if (placedHandler)
        placedHandler();
}

std::unique_lock<std::mutex> PendingEntries::lock()
{
    return std::unique_lock(entriesMutex());
}

void PendingEntries::add(int folder, const QByteArray &name)
{
    entries().emplace_back(folder, name);
}

void PendingEntries::remove(int folder, const QByteArray &name)
{
    auto &pending = entries();
    pending.erase(std::remove(pending.begin(), pending.end(), std::pair(folder, name)), pending.end());
}

void PendingEntries::removeAllAndExit(int status, const std::function<void()> &lastWords)
{
    entriesMutex().lock(); // held until the end: no save renames or makes a name after this
    for (const auto &[folder, name] : entries())
        ::unlinkat(folder, name.constData(), 0);
    // What was put in place is told of: it is made durable first.
    for (const auto &[key, committed] : committedFolders()) {
        if (committed.synced < committed.renames)
            (void)saveSeams().syncFolder(committed.fd);
    }
    if (lastWords)
        lastWords();
    ::_exit(status);
}

} // namespace bf
