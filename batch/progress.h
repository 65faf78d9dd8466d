#pragma once

#include "batch/texts.h"

#include <QByteArray>
#include <functional>
#include <mutex>
#include <unistd.h>

namespace bf {

// The time still to go when fraction of the work took elapsedMs; negative
// while nothing is done.
qint64 remainingMs(qint64 elapsedMs, double fraction);

// The bar's line: a gauge of width cells, then the figures.
QString progressLine(Language language, const ProgressFigures &figures, int width);

// Writes all of bytes to fd, as long as fd takes them within a second each
// time: for the last words of a process that a signal ends, which must not
// wait forever on a pipe nobody reads. False when not all were written.
bool writeWithoutHanging(int fd, QByteArrayView bytes);

// Standard error as the batch writes it: failure lines, and, on a terminal,
// the progress bar as one line redrawn in place under them. Lines from
// several threads never mix. Texts go out in the locale's encoding, names as
// their bytes (on a terminal with their control characters shown escaped).
class ErrorOutput
{
public:
    // The time of the bar is the milliseconds clock gives since the start
    // (the steady clock's from now on, without one); the output goes to fd.
    ErrorOutput(Language language, bool bar, bool terminal, std::function<qint64()> clock = {},
                int fd = STDERR_FILENO);

    // A line "NAME: text" above the bar: a failure, or a note for the terminal.
    void printLine(const QByteArray &name, const QString &text);
    // A whole line of the program's own (ending in a line break).
    void printText(const QString &text);
    // Redraws the bar with figures (its fraction and elapsed time aside),
    // when it was not just drawn or the batch is at its end.
    void showProgress(const ProgressFigures &figures);
    // Runs write, which puts lines of another stream on the bar's terminal:
    // the bar is taken off its line first, and not drawn again before write
    // has returned, so that no line lands after the bar on its line.
    void writeBeside(const std::function<void()> &write);
    // Leaves the bar's last state on its own line.
    void finish();
    // finish() for a process that a signal ends: gives up rather than wait
    // for another thread's line or a stream nobody reads.
    void finishBeforeExit();

private:
    void write(const QByteArray &bytes);
    void endBar();

    Language mLanguage;
    bool mBar;
    bool mTerminal;
    bool mBarShown = false;
    qint64 mDrawnAt = 0;  // ms after the start
    double mFraction = 0; // the largest shown
    bool mEndDrawn = false;
    std::function<qint64()> mClock;
    int mFd;
    std::timed_mutex mMutex;
};

} // namespace bf
