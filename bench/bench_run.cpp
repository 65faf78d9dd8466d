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
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace Qt::Literals::StringLiterals;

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

// Resident memory now, MiB.
double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return double(statm.readAll().split(' ').value(1).toLongLong()) * double(sysconf(_SC_PAGESIZE))
           / (1024.0 * 1024.0);
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// dd writing as many bytes as the saved file, synced: what the disk allows.
double ddMilliseconds(const QString &path, qint64 bytes)
{
    QElapsedTimer timer;
    timer.start();
    QProcess dd;
    dd.start(QStringLiteral("dd"), {QStringLiteral("if=/dev/zero"), u"of="_s + path, QStringLiteral("bs=1M"),
                                    u"count="_s + QString::number(bytes), QStringLiteral("iflag=count_bytes"),
                                    QStringLiteral("conv=fsync"), QStringLiteral("status=none")});
    dd.waitForFinished(-1);
    return msSince(timer);
}

// Runs one case and prints a line: see main() for the columns. The bench
// keeps no picture of its own while the window works, so the peak is the
// window's.
int runCase(int w, int h, int s)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.bmp"));
    if (!bf::SavePicture(testkit::colourCoded(QSize(w, h)), QFile::encodeName(path)).ok())
        return 1;

    QElapsedTimer timer;
    timer.start();
    // Qt's own reader, for comparison; it refuses pictures over its allocation limit.
    const double qtLoadMs = QImage(path).isNull() ? 0 : msSince(timer);

    bf::Form1 form;
    form.show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const double idle = residentMegabytes();

    timer.start();
    testkit::dropFile(form, path);
    const double dropMs = msSince(timer);
    form.Text2->setText(QString::number(s));
    QCoreApplication::processEvents();

    qint64 points = 0;
    form.DoEvents = [&] {
        ++points;
        bf::platformDoEvents();
    };
    // The grid walk ends with the last row's caption; the completion (the
    // save above all) follows and sets the last caption.
    QList<qint64> captionTimes;
    QObject::connect(&form, &QWidget::windowTitleChanged, &form,
                     [&] { captionTimes << timer.nsecsElapsed(); });
    timer.start();
    form.Command1_Click(0);
    const double runSeconds = double(timer.nsecsElapsed()) / 1e9;
    QObject::disconnect(&form, &QWidget::windowTitleChanged, &form, nullptr);
    const double peak = peakMegabytes();

    // The save alone, again, beside dd of the same byte count.
    const QImage result = form.PicSub[1]->canvas().snapshot();
    const QString savedPath = dir.filePath(QStringLiteral("again.bmp"));
    timer.start();
    if (!bf::SavePicture(result, QFile::encodeName(savedPath)).ok())
        return 1;
    const double saveMs = msSince(timer);
    const double ddMs = ddMilliseconds(dir.filePath(QStringLiteral("dd.bin")), QFileInfo(savedPath).size());

    const bf::LoadResult source = bf::LoadPicture(QFile::encodeName(path));
    if (!source.ok())
        return 1;
    const QString text = form.Settings[0];
    const std::vector<testkit::GridPoint> grid = testkit::gridWalk(source.image.size(), text, s);
    const double floor = floorSeconds(source.image, grid);
    const qint64 gridPointCount = qint64(grid.size());

    // STOP clicked half way through a second run: how long until it is handled,
    // and until the run returns.
    qint64 passes = 0;
    QElapsedTimer stopTimer;
    form.DoEvents = [&] {
        if (++passes == points / 2) {
            QMetaObject::invokeMethod(form.Command1[1], &QPushButton::click, Qt::QueuedConnection);
            stopTimer.start();
        }
        bf::platformDoEvents();
    };
    double answerMs = 0;
    QObject::connect(form.Command1[1], &QPushButton::clicked, &form,
                     [&] { answerMs = double(stopTimer.nsecsElapsed()) / 1e6; });
    form.Command1_Click(0);
    const double stopMs = double(stopTimer.nsecsElapsed()) / 1e6;

    const double pictures = 2.0 * w * h * 4 / (1024.0 * 1024.0);
    const double walkSeconds =
        captionTimes.size() >= 2 ? double(captionTimes[captionTimes.size() - 2]) / 1e9 : 0;
    std::printf("%-9s %2d %7lld %6.0f %6.0f %7.3f %7.3f %6.0f %6.0f %5.2f %5.2f %5.2f %7.1f %6.1f %5.2f "
                "%5.2f %5.2f\n",
                qPrintable(QStringLiteral("%1x%2").arg(w).arg(h)), s, static_cast<long long>(gridPointCount),
                dropMs, qtLoadMs, runSeconds, walkSeconds, saveMs, ddMs, saveMs / ddMs, walkSeconds / floor,
                runSeconds / floor, peak, idle, peak / (idle + pictures), answerMs, stopMs);
    std::fflush(stdout);
    return 0;
}

// The cost of one idle event pass, the run's own and a plain processEvents(),
// with the window shown and nothing waiting.
int passCosts()
{
    bf::Form1 form;
    form.show();
    for (int i = 0; i < 100; ++i)
        QCoreApplication::processEvents();
    constexpr int Passes = 1000000;
    const auto perPass = [](const auto &pass) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Passes; ++i)
            pass();
        return double(timer.nsecsElapsed()) / Passes;
    };
    const double plain = perPass([] { QCoreApplication::processEvents(); });
    const double run = perPass([] { bf::platformDoEvents(); });
    std::printf("idle event pass: %.0f ns (plain processEvents %.0f ns, %.2f x)\n", run, plain, run / plain);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc == 4)
        return runCase(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc == 2 && QByteArray(argv[1]) == "passes")
        return passCosts();

    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    std::fflush(stdout);
    const auto child = [](const QStringList &arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QCoreApplication::applicationFilePath(), arguments);
        process.waitForFinished(-1);
        return process.exitCode() == 0;
    };
    if (!child({QStringLiteral("passes")}))
        return 1;
    std::printf("%-9s %2s %7s %6s %6s %7s %7s %6s %6s %5s %5s %5s %7s %6s %5s %5s %5s\n", "picture", "s",
                "points", "drop", "qtload", "run", "walk", "save", "dd", "/dd", "w/f", "r/f", "peak", "idle",
                "/mem", "stop", "ret");
    std::fflush(stdout);
    const QList<QSize> sizes = {{640, 480}, {1920, 1080}, {4000, 3000}};
    for (const QSize size : sizes)
        for (int s : {10, 4})
            if (!child({QString::number(size.width()), QString::number(size.height()), QString::number(s)}))
                return 1;
    std::printf(
        "drop: the drop to the caption, ms; qtload: QImage's own load of the file, ms; run, walk:\n"
        "the whole run and its grid walk, s; save: the result saved again, ms; dd: dd writing as many\n"
        "bytes with fsync, ms; /dd: save over dd; w/f, r/f: walk and run over the drawText floor; peak,\n"
        "idle: peak resident memory over the whole case, and resident before the drop, MiB; /mem: peak over "
        "idle\n"
        "+ source + canvas at 4 bytes a pixel; stop, ret: STOP click to its handler, and to the run's "
        "return\n"
        "(the window repainted), ms\n");
    return 0;
}
