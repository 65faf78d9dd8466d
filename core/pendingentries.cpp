#include "core/pendingentries.h"

#include "core/safesave.h"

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

// A folder that renames landed in, with the lock held over it.
struct RenamedFolder
{
    int fd; // its own descriptor, open while the folder is here
    std::uint64_t renames = 0;
    std::uint64_t synced = 0; // the renames its last sync covered
    bool syncing = false;
};

std::map<PendingEntries::Folder, RenamedFolder> &renamedFolders()
{
    static std::map<PendingEntries::Folder, RenamedFolder> folders;
    return folders;
}

} // namespace

std::optional<PendingEntries::Folder> PendingEntries::renamedIn(int folder)
{
    struct stat st
    {
    };
    if (::fstat(folder, &st) != 0)
        return std::nullopt;
    const Folder key{st.st_dev, st.st_ino};
    auto &folders = renamedFolders();
    auto found = folders.find(key);
    if (found == folders.end()) {
        const int own = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
        if (own < 0)
            return std::nullopt;
        found = folders.emplace(key, RenamedFolder{own}).first;
    }
    ++found->second.renames;
    return key;
}

void PendingEntries::syncFolder(const Folder &folder)
{
    auto held = lock();
    auto &folders = renamedFolders();
    const auto found = folders.find(folder);
    if (found == folders.end() || found->second.syncing)
        return; // synced already, or the sync under way syncs again for this rename
    RenamedFolder &renamed = found->second;
    renamed.syncing = true;
    while (renamed.synced < renamed.renames) {
        const std::uint64_t covered = renamed.renames;
        held.unlock();
        // A folder that cannot sync still holds the renames.
        (void)saveSeams().syncFolder(renamed.fd);
        held.lock();
        renamed.synced = covered;
    }
    ::close(renamed.fd);
    folders.erase(found);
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
    for (const auto &[key, renamed] : renamedFolders()) {
        if (renamed.synced < renamed.renames)
            (void)saveSeams().syncFolder(renamed.fd);
    }
    if (lastWords)
        lastWords();
    ::_exit(status);
}

} // namespace bf
