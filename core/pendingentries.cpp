#include "core/pendingentries.h"

#include <algorithm>
#include <fcntl.h>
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

} // namespace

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
    if (lastWords)
        lastWords();
    ::_exit(status);
}

} // namespace bf
