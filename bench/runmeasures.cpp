/*
 * Takes a benchmark's readings: memory from the kernel's accounts of this process, times from
 * QElapsedTimer in milliseconds. Resetting the peak moves the same kernel mark that the peak
 * reading looks up first, so the reset must come before the work to be measured. The save
 * comparison writes its picture first, because the finished file's size sets how many bytes dd
 * writes.
 */
#include "runmeasures.h"

#include "mosaic/canvas.h"
#include "pictures/bmpfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

namespace benchkit {

using namespace Qt::Literals::StringLiterals;

double leastWindowMilliseconds(const QString &path)
{
    struct Shown : QWidget
    {
        QImage picture;
        void paintEvent(QPaintEvent *) override { QPainter(this).drawImage(0, 0, picture); }
    } shown;
    shown.resize(300, 300);
    shown.show();
    // Lets pending show and paint events run before the clock starts.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    shown.picture = QImage(path);
    if (shown.picture.isNull())
        return 0; // over Qt's allocation limit
    // Unlike update(), repaint() paints before it returns, so the paint falls inside the timed
    // span.
    shown.repaint();
    return double(timer.nsecsElapsed()) / 1e6;
}

double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            // A line holding "2048 kB" after its label gives 2.0.
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void forgetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 resets VmHWM to the current resident size; if the file cannot be opened, the old
    // peak stands.
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The second field counts resident pages: 25600 pages of 4096 bytes make 100 MiB.
    return double(statm.readAll().split(' ').value(1).toLongLong()) * double(sysconf(_SC_PAGESIZE))
           / (1024.0 * 1024.0);
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(QList<double> values)
{
    // Sorts its own copy: 4, 1, 3, 2 gives 2.5, and an empty list 0.
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double ddMilliseconds(const QString &path, qint64 bytes)
{
    QElapsedTimer timer;
    timer.start();
    QProcess dd;
    // With count_bytes, count is in bytes and not in 1M blocks; conv=fsync makes dd sync the file
    // before it exits, so the wait includes the disk.
    dd.start(QStringLiteral("dd"), {QStringLiteral("if=/dev/zero"), u"of="_s + path, QStringLiteral("bs=1M"),
                                    u"count="_s + QString::number(bytes), QStringLiteral("iflag=count_bytes"),
                                    QStringLiteral("conv=fsync"), QStringLiteral("status=none")});
    dd.waitForFinished(-1);
    return msSince(timer);
}

std::optional<SaveAndDd> saveBesideDd(const bf::Canvas &canvas, const QTemporaryDir &dir)
{
    const QString savedPath = dir.filePath(QStringLiteral("saved.bmp"));
    QElapsedTimer timer;
    timer.start();
    if (!bf::SavePicture(canvas.snapshot(), QFile::encodeName(savedPath)).ok())
        return std::nullopt;
    const double saveMs = msSince(timer);
    return SaveAndDd{saveMs,
                     ddMilliseconds(dir.filePath(QStringLiteral("dd.bin")), QFileInfo(savedPath).size())};
}

} // namespace benchkit
