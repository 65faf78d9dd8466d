// Whole mosaic runs through the real window, against a floor: the same
// characters drawn at the same points with one open QPainter::drawText into a
// QImage, without window or event passes.
//
//   bench_run            runs every case, each in a process of its own
//   bench_run W H S      runs one case and prints its line

#include "core/bmpfile.h"
#include "core/fonts.h"
#include "dropsender.h"
#include "gui/form1.h"
#include "gui/platform.h"
#include "testkit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {

double floorSeconds(const QImage &source, const std::vector<testkit::GridPoint> &points)
{
    QImage canvas(source.size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    bf::setSurfaceResolution(canvas);
    const QFont font = bf::gothicFont(14);
    QElapsedTimer timer;
    timer.start();
    QPainter painter(&canvas);
    painter.setFont(bf::surfaceFont(font));
    const int ascent = painter.fontMetrics().ascent();
    for (const testkit::GridPoint &p : points) {
        painter.setPen(QColor::fromRgb(source.rect().contains(p.x, p.y) ? source.pixel(p.x, p.y) : 0));
        painter.drawText(p.x, p.y + ascent, p.character);
    }
    painter.end();
    return double(timer.nsecsElapsed()) / 1e9;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Runs one case and prints: grid points, wall time, ns a point, peak memory,
// the ratios to the floor and to source plus canvas, and STOP's answer time.
int runCase(int w, int h, int s)
{
    QTemporaryDir dir;
    const QImage source = testkit::colourCoded(QSize(w, h));
    const QString path = dir.filePath(QStringLiteral("bench.bmp"));
    if (!bf::SavePicture(source, QFile::encodeName(path)).ok())
        return 1;

    bf::Form1 form;
    form.show();
    testkit::dropFile(form, path);
    form.Text2->setText(QString::number(s));
    QCoreApplication::processEvents();

    qint64 points = 0;
    form.DoEvents = [&] {
        ++points;
        bf::platformDoEvents();
    };
    // The grid walk ends with the last row's caption; the completion (the
    // save above all) follows and sets the last caption.
    QElapsedTimer timer;
    QList<qint64> captionTimes;
    QObject::connect(&form, &QWidget::windowTitleChanged, &form,
                     [&] { captionTimes << timer.nsecsElapsed(); });
    timer.start();
    form.Command1_Click(0);
    const double runSeconds = double(timer.nsecsElapsed()) / 1e9;
    QObject::disconnect(&form, &QWidget::windowTitleChanged, &form, nullptr);
    const double peak = peakMegabytes();

    const QString text = form.Settings[0];
    const std::vector<testkit::GridPoint> grid = testkit::gridWalk(source.size(), text, s);
    const double floor = floorSeconds(source, grid);
    const qint64 gridPointCount = qint64(grid.size());

    // STOP clicked half way through a second run: how long until the run returns.
    qint64 passes = 0;
    QElapsedTimer stopTimer;
    form.DoEvents = [&] {
        if (++passes == points / 2) {
            QMetaObject::invokeMethod(form.Command1[1], &QPushButton::click, Qt::QueuedConnection);
            stopTimer.start();
        }
        bf::platformDoEvents();
    };
    form.Command1_Click(0);
    const double stopMs = double(stopTimer.nsecsElapsed()) / 1e6;

    const double pictureMegabytes = 2.0 * w * h * 4 / (1024.0 * 1024.0);
    const double walkSeconds =
        captionTimes.size() >= 2 ? double(captionTimes[captionTimes.size() - 2]) / 1e9 : 0;
    std::printf("%-10s %3d %8lld %7.3f s %7.3f s %7.3f s %6.0f ns %7.1f MB %6.2f %6.2f %6.2f %6.2f ms\n",
                qPrintable(QStringLiteral("%1x%2").arg(w).arg(h)), s, static_cast<long long>(gridPointCount),
                runSeconds, walkSeconds, runSeconds - walkSeconds, walkSeconds * 1e9 / double(gridPointCount),
                peak, walkSeconds / floor, runSeconds / floor, peak / pictureMegabytes, stopMs);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc == 4)
        return runCase(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]));

    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("%-10s %3s %8s %9s %9s %9s %9s %10s %6s %6s %6s %9s\n", "picture", "s", "points", "run",
                "walk", "complete", "walk/pt", "peak", "walk/f", "run/f", "/pics", "stop");
    std::fflush(stdout);
    const QList<QSize> sizes = {{640, 480}, {1920, 1080}, {4000, 3000}};
    for (const QSize size : sizes)
        for (int s : {10, 4}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QString::number(size.width()), QString::number(size.height()), QString::number(s)});
            child.waitForFinished(-1);
            if (child.exitCode() != 0)
                return 1;
        }
    std::printf(
        "run: the whole run; walk: the grid walk with its event passes and live view; complete: the\n"
        "save and the rest after the last row; walk/f, run/f: over the drawText floor measured in the\n"
        "same process; /pics: peak memory over source plus canvas; stop: STOP click to the run's return\n");
    return 0;
}
