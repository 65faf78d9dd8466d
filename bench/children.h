#pragma once

// The programs a benchmark runs and measures as whole processes.

#include <QStringList>
#include <sys/types.h>

namespace benchkit {

// What a run of a program came to.
struct ChildRun
{
    double seconds = 0;
    double peakMiB = 0; // the largest resident size of any process run
    double faults = 0;  // minor and major page faults
    int status = -1;    // the exit status, 128 + the signal that ended it, -1 unstarted
};

// Starts command, its standard output thrown away where quiet; its process,
// or -1 when it cannot be started. Forked rather than spawned: a spawned
// child shares the benchmark's memory until it runs the command, and the
// system counts the benchmark's own peak as the child's.
pid_t startChild(const QStringList &command, bool quiet);

// Runs command with its standard output thrown away, and waits for it.
ChildRun runChild(const QStringList &command);

} // namespace benchkit
