#pragma once

// What the run's benchmark measures beside the window: memory, time, the
// disk and the least window that shows a picture.

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <optional>

class QTemporaryDir;

namespace bf {
class Canvas;
}

namespace benchkit {

// The least window that takes a picture and shows it: Qt's own reader, and
// one paint of the picture, ms; 0 beyond Qt's allocation limit.
double leastWindowMilliseconds(const QString &path);

// The peak resident memory since the process began, or since the last
// forgetPeak(), MiB.
double peakMegabytes();
// Starts the peak afresh from what is resident now, so that a case's peak is
// not the start-up's (the window's start-up decodes on several threads).
void forgetPeak();
// Resident memory now, MiB.
double residentMegabytes();

double msSince(const QElapsedTimer &timer);
double median(QList<double> values);

// dd writing as many bytes to path, synced: what the disk allows, ms.
double ddMilliseconds(const QString &path, qint64 bytes);

// A save of a canvas as a run ends one, and dd writing as many bytes with
// fsync beside it, ms; nothing when the save fails. The snapshot is let go
// before the return, so that a run after it need not copy the canvas.
struct SaveAndDd
{
    double saveMs;
    double ddMs;
};
std::optional<SaveAndDd> saveBesideDd(const bf::Canvas &canvas, const QTemporaryDir &dir);

} // namespace benchkit
