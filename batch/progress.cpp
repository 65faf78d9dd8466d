#include "batch/progress.h"

#include "core/descriptor.h"

#include <cmath>

namespace bf {

namespace {
constexpr int GaugeWidth = 20;
constexpr qint64 RedrawMs = 200;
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

ErrorOutput::ErrorOutput(Language language, bool bar) : mLanguage(language), mBar(bar)
{
    mClock.start();
}

void ErrorOutput::write(const QByteArray &bytes)
{
    (void)writeAll(mFd, bytes); // when it fails, there is nowhere to tell it
}

void ErrorOutput::printLine(const QByteArray &name, const QString &text)
{
    const std::lock_guard lock(mMutex);
    write((mBarShown ? QByteArray(ClearLine) : QByteArray()) + name + ": " + text.toUtf8() + '\n');
    mBarShown = false;
}

void ErrorOutput::showProgress(qsizetype done, qsizetype total, double fraction)
{
    if (!mBar)
        return;
    const std::lock_guard lock(mMutex);
    const qint64 elapsed = mClock.elapsed();
    // A few times a second is enough for the eye, and the line never goes back.
    if (mBarShown && done < total && elapsed - mDrawnAt < RedrawMs)
        return;
    mDrawnAt = elapsed;
    mFraction = std::max(mFraction, fraction);
    const ProgressFigures figures{done, total, mFraction, elapsed, remainingMs(elapsed, mFraction)};
    write(QByteArray(ClearLine) + progressLine(mLanguage, figures, GaugeWidth).toUtf8());
    mBarShown = true;
}

void ErrorOutput::finish()
{
    const std::lock_guard lock(mMutex);
    if (mBarShown)
        write("\n");
    mBarShown = false;
}

} // namespace bf
