#pragma once

#include "batch/texts.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <mutex>

namespace bf {

// The time still to go when fraction of the work took elapsedMs; negative
// while nothing is done.
qint64 remainingMs(qint64 elapsedMs, double fraction);

// The bar's line: a gauge of width cells, then the figures.
QString progressLine(Language language, const ProgressFigures &figures, int width);

// Standard error as the batch writes it: failure lines, and, on a terminal,
// the progress bar as one line redrawn in place under them. Lines from
// several threads never mix.
class ErrorOutput
{
public:
    ErrorOutput(Language language, bool bar);

    // A line "NAME: text" above the bar: a failure, or a note for the terminal.
    void printLine(const QByteArray &name, const QString &text);
    // Redraws the bar with done of total pictures ended and fraction of the
    // work done, when it was not just drawn.
    void showProgress(qsizetype done, qsizetype total, double fraction);
    // Leaves the bar's last state on its own line.
    void finish();
    // The descriptor the output goes to from now on (standard error's until then).
    void writeTo(int fd) { mFd = fd; }

private:
    void write(const QByteArray &bytes);

    Language mLanguage;
    bool mBar;
    bool mBarShown = false;
    qint64 mDrawnAt = 0;  // ms after the start
    double mFraction = 0; // the largest shown
    int mFd = 2;
    QElapsedTimer mClock;
    std::mutex mMutex;
};

} // namespace bf
