#pragma once

#include <QByteArray>
#include <mutex>
#include <optional>

namespace bf {

class ErrorOutput;

// Standard output as the batch writes it: one result's path a line (or ended
// by NUL). A result is kept the moment its file is put in place, under the
// lock the signals need, without any writing there; it is written afterwards
// outside that lock, where a full pipe may keep the writer waiting but never
// the thread that ends the process.
class ResultOutput
{
public:
    // escaped shows a name's control characters escaped (a terminal);
    // sharedTerminal, when given, is the progress bar on the terminal fd
    // also is, which each write goes beside.
    ResultOutput(int fd, bool nulEnded, bool escaped, ErrorOutput *sharedTerminal = nullptr);

    // Keeps a result's path to be written; no system call.
    void keep(const QByteArray &path);
    // Writes what is kept. A failure is kept, and nothing more is written.
    void flush();
    // flush() for a process that a signal ends: gives up rather than wait
    // for a stream nobody reads.
    void flushBeforeExit();

    // The errno of the first write that failed; nothing while all went out.
    std::optional<int> failure() const;

private:
    int mFd;
    char mEnd;
    bool mEscaped;
    ErrorOutput *mSharedTerminal;
    mutable std::mutex mKeptMutex; // held for no system call
    QByteArray mKept;
    std::optional<int> mFailure;
    std::timed_mutex mWriting; // one writer at a time, held while it writes
};

} // namespace bf
