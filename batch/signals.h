#pragma once

#include <functional>

namespace bf {

// Blocks SIGINT and SIGTERM in the calling thread, and so in every thread it
// starts afterwards, and starts the one thread that waits for them. On either,
// that thread calls lastWords, removes the names of unfinished saves and ends
// the process at once with 128 + the signal's number (130, 143).
void stopOnSignals(std::function<void()> lastWords);

} // namespace bf
