#pragma once

#include <QtGlobal>

namespace bf {

// The batch mode: argv[1] is "--batch", the options and names follow. Draws
// every picture without a window and without a display, and returns the exit
// status: 0 when every picture was written or skipped, 1 when some failed, 2
// when none was written or the command line is wrong. SIGINT and SIGTERM end
// the process from another thread (130, 143).
int runBatch(int argc, char *argv[]);

// The exit status of a batch that ran: 0 without a failure, 2 when nothing
// was written or skipped, 1 otherwise.
int batchExitStatus(qsizetype written, qsizetype skipped, qsizetype failed);

} // namespace bf
