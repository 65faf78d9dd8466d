#pragma once

#include <QString>
#include <functional>

namespace bf {

class PictureQueue;

// The batch mode: argv[1] is "--batch", the options and names follow. Draws
// every picture without a window and without a display, and returns the exit
// status: 0 when every picture was written or skipped, 1 when some failed, 2
// when none was written or the command line is wrong. SIGINT and SIGTERM end
// the process from another thread (130, 143).
int runBatch(int argc, char *argv[]);

// What a test may put in place of the system's in runBatch: the file
// MemAvailable is read from, and a look at the queue before it runs (to read
// the pictures through a loader of its own).
struct BatchSeams
{
    QString meminfo = QStringLiteral("/proc/meminfo");
    std::function<void(PictureQueue &)> queueMade;
};
BatchSeams &batchSeams();

// The exit status of a batch that ran: 0 without a failure, 2 when nothing
// was written or skipped, 1 otherwise.
int batchExitStatus(qsizetype written, qsizetype skipped, qsizetype failed);

} // namespace bf
