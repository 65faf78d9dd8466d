#pragma once

#include <functional>

namespace bf {

// Blocks SIGHUP, SIGINT, SIGQUIT, SIGPIPE and SIGTERM in the calling thread,
// and so in every thread it starts afterwards, and starts the one thread that
// waits for them. On any, that thread removes the names of unfinished saves,
// calls lastWords and ends the process at once with 128 + the signal's
// number (129, 130, 131, 141, 143). A write to a pipe whose reader is gone
// then fails with EPIPE instead of ending the process where it stands.
void stopOnSignals(std::function<void()> lastWords);

// Ends the process as the signal would, from any thread: what a write that
// fails with EPIPE does, as a program that a closed pipe ends.
void stopAsOn(int signal);

} // namespace bf
