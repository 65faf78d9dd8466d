#include "batch/progress.h"

#include "pictures/descriptor.h"
#include "program/localtext.h"

#include <QElapsedTimer>
#include <chrono>
#include <cmath>
#include <poll.h>

namespace bf {

namespace {
constexpr int GaugeWidth = 20;
constexpr qint64 RedrawMs = 200;
// A stream that takes nothing for this long is taken to be read by nobody.
constexpr int PatienceMs = 1000;
// Back to the start of the line, and the line cleared.
const char ClearLine[] = "\r\033[K";
} // namespace

qint64 remainingMs(qint64 elapsedMs, double fraction)
{
    if (!(fraction > 0))
        return -1;
    if (fraction >= 1)
        return 0;
    return qint64(std::llround(double(elapsedMs) * (1 - fraction) / fraction));
}

QString progressLine(Language language, const ProgressFigures &figures, int width)
{
    ProgressFigures shown = figures;
    shown.fraction = std::clamp(figures.fraction, 0.0, 1.0);
    const int filled = int(shown.fraction * width);
    return u'[' + QString(filled, u'#') + QString(width - filled, u'-') + QStringLiteral("] ")
           + progressText(language, shown);
}

bool writeWithoutHanging(int fd, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, PatienceMs) <= 0 || (ready.revents & POLLOUT) == 0)
            return false;
        // A pipe that polls writable takes a page at once without waiting.
        const ssize_t taken = ::write(fd, bytes.data(), std::size_t(std::min<qsizetype>(bytes.size(), 4096)));
        if (taken < 0 && errno == EINTR)
            continue;
        if (taken <= 0)
            return false;
        bytes = bytes.sliced(taken);
    }
    return true;
}

ErrorOutput::ErrorOutput(Language language, bool bar, bool terminal, std::function<qint64()> clock, int fd)
    : mLanguage(language), mBar(bar), mTerminal(terminal), mClock(std::move(clock)), mFd(fd)
{
    if (!mClock) {
        QElapsedTimer started;
        started.start();
        mClock = [started] { return started.elapsed(); };
    }
}

void ErrorOutput::write(const QByteArray &bytes)
{
    (void)writeAll(mFd, bytes); // when it fails, there is nowhere to tell it
}

void ErrorOutput::printLine(const QByteArray &name, const QString &text)
{
    const std::lock_guard lock(mMutex);
    write((mBarShown ? QByteArray(ClearLine) : QByteArray()) + (mTerminal ? terminalSafe(name) : name) + ": "
          + localBytes(text) + '\n');
    mBarShown = false;
}

void ErrorOutput::printText(const QString &text)
{
    const std::lock_guard lock(mMutex);
    write((mBarShown ? QByteArray(ClearLine) : QByteArray()) + localBytes(text));
    mBarShown = false;
}

void ErrorOutput::showProgress(const ProgressFigures &figures)
{
    if (!mBar)
        return;
    const std::lock_guard lock(mMutex);
    const qint64 elapsed = mClock();
    const bool atEnd = figures.done == figures.total && !figures.more;
    // A few times a second is enough for the eye, and the line never goes back.
    if ((mBarShown && !atEnd && elapsed - mDrawnAt < RedrawMs) || (atEnd && mEndDrawn))
        return;
    mFraction = std::max(mFraction, figures.fraction);
    ProgressFigures shown = figures;
    shown.fraction = mFraction;
    shown.elapsedMs = elapsed;
    shown.remainingMs = remainingMs(elapsed, mFraction);
    mDrawnAt = elapsed;
    // The last state is drawn once: nothing changes after it.
    mEndDrawn = atEnd;
    write(QByteArray(ClearLine) + localBytes(progressLine(mLanguage, shown, GaugeWidth)));
    mBarShown = true;
}

void ErrorOutput::writeBeside(const std::function<void()> &writeLines)
{
    const std::lock_guard lock(mMutex);
    if (mBarShown)
        write(ClearLine);
    mBarShown = false;
    writeLines();
}

void ErrorOutput::endBar()
{
    if (mBarShown)
        write("\n");
    mBarShown = false;
}

void ErrorOutput::finish()
{
    const std::lock_guard lock(mMutex);
    endBar();
}

void ErrorOutput::finishBeforeExit()
{
    if (!mMutex.try_lock_for(std::chrono::milliseconds(PatienceMs)))
        return;
    if (mBarShown)
        (void)writeWithoutHanging(mFd, "\n");
    mBarShown = false;
    mMutex.unlock();
}

} // namespace bf
