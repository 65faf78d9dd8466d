// Whole mosaic runs through the real window, against two floors: the same
// characters drawn at the same points with one open QPainter::drawText into a
// QImage, without window or event passes; and the fair one, at every point one
// event pass and the span fill of the same glyph mask.
//
//   bench_run            runs every case, each in a process of its own
//   bench_run W H S      runs one case and prints its line
//   bench_run drop W H   drops a W x H picture and prints the drop against
//                        a 1 x 1 drop, reading its file once and first
//                        touching two pictures of its size, then a save of
//                        that size against dd writing its bytes with fsync
//   bench_run passes     the cost of one idle event pass
//   bench_run startup    the window from exec to its first paint, against a
//                        bare Qt window of its size, and that window with
//                        one label of the window's text

#include "runcases.h"
#include "runmeasures.h"

#include "gui/form1.h"
#include "gui/platform.h"
#include "kit/dropsender.h"
#include "kit/mosaickit.h"
#include "kit/picturekit.h"
#include "mosaic/fonts.h"
#include "mosaic/mosaic.h"
#include "pictures/bmpfile.h"
#include "pictures/picturememory.h"
#include "program/fontconfigload.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <optional>

namespace {

using namespace Qt::Literals::StringLiterals;
using testkit::in;
using namespace benchkit;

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

// The fair floor's canvas and glyph masks, made before its clock starts.
struct FloorCanvas
{
    QImage canvas;
    bf::MosaicGlyphs glyphs;

    FloorCanvas(QSize size, const QFont &printFont, const QString &text)
        : canvas(bf::newPicture(size)), glyphs(printFont, text)
    {
        bf::fillPicture(canvas, canvas.rect(), qRgb(0, 0, 0)); // touched before the clock starts
    }
    void clear() { bf::fillPicture(canvas, canvas.rect(), qRgb(255, 255, 255)); }
};

// The walk's own floor: the canvas cleared, and then at every point in walk
// order one event pass, as a walk that passes at every point must, followed by
// the source's colour read there and its character's spans filled, in the
// tightest loop. RUN clears the canvas (the last mosaic is on it), so the walk
// cannot do without the clear; it is done as fast as the machine allows, on
// several threads into memory already touched.
// Not inlined, so that callgrind can count its instructions beside the run's
// (--toggle-collect='*fairFloorSeconds*' --toggle-collect='bf::Form1::Run()').
[[gnu::noinline]] double fairFloorSeconds(FloorCanvas &floor, const QImage &source, int spacing)
{
    QElapsedTimer timer;
    timer.start();
    floor.clear();
    const bf::PixelRows rows = bf::PixelRows::of(floor.canvas);
    const QRect clip = floor.canvas.rect();
    const qsizetype cycle = floor.glyphs.length() + 1;
    const int width = source.width();
    const int height = source.height();
    qsizetype position = 0;
    QRgb colour = qRgb(0, 0, 0);
    for (int yBefore = 1; yBefore < height; yBefore += spacing) {
        const int y = yBefore + spacing;
        const QRgb *sourceRow =
            y < height ? reinterpret_cast<const QRgb *>(source.constScanLine(y)) : nullptr;
        for (int xBefore = 1; xBefore < width; xBefore += spacing) {
            const int x = xBefore + spacing;
            bf::platformDoEvents();
            if (sourceRow && x < width)
                colour = 0xFF000000 | sourceRow[x];
            if (position > 0)
                bf::fillGlyph(rows.pixels, rows.stride, floor.glyphs.at(position), QPoint(x, y), colour,
                              clip);
            position = position + 1 == cycle ? 0 : position + 1;
        }
    }
    return double(timer.nsecsElapsed()) / 1e9;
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

    const double leastMs = leastWindowMilliseconds(path);

    QElapsedTimer timer;
    bf::Form1 form;
    form.show();
    // Idle is the window shown and painted: under a window manager it is
    // mapped, and given its backing store, only some passes later.
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    form.repaint();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    forgetPeak();
    const double idle = residentMegabytes();

    timer.start();
    testkit::dropFile(form, path);
    form.repaint();
    const double dropMs = msSince(timer);
    in(form).Text2->setText(QString::number(s));
    QCoreApplication::processEvents();

    // The walk's own event pass, as the program has it.
    form.DoEvents = bf::platformDoEvents;
    // The grid walk ends with the last row's caption; the completion (the
    // save above all) follows and sets the last caption.
    QList<qint64> captionTimes;
    QObject::connect(&form, &bf::Form1::captionSet, &form, [&] { captionTimes << timer.nsecsElapsed(); });
    struct Run
    {
        double runMs;
        double walkMs;
    };
    // What a run leaves to paint is painted before anything else is timed.
    // Under X the window system answers what the run gave it (its captions,
    // its last paints) a little later: three frames of events run first.
    const auto settle = [] { QTest::qWait(3 * bf::RepaintIntervalMs); };
    const auto run = [&] {
        settle();
        captionTimes.clear();
        timer.start();
        form.Command1_Click(0);
        const double runMs = msSince(timer);
        return Run{runMs, captionTimes.size() >= 2 ? double(captionTimes[captionTimes.size() - 2]) / 1e6 : 0};
    };
    // A first run, not timed, renders the glyphs and faults the canvas in;
    // the peak is the window's alone, before the floors hold pictures of
    // their own.
    const double untimedWalkMs = run().walkMs;
    const double peak = peakMegabytes();

    // The save alone, again.
    const std::optional<SaveAndDd> saved = saveBesideDd(in(form).PicSub[1]->canvas(), dir);
    if (!saved)
        return 1;

    // The floors read the very pixels the walk reads, in the same memory.
    const QImage source = in(form).PicSub[0]->canvas().snapshot();
    const QString text = in(form).Settings[0];
    const std::vector<testkit::GridPoint> grid = testkit::gridWalk(source.size(), text, s);
    // The machines are noisy, and a process's speed drifts: the run and its
    // fair floor take turns, and each figure is the median of its turns, more
    // of them for a walk of a few milliseconds; the walk over its floor is the
    // median of each turn's. The drawText floor, twenty times the walk, is
    // timed once.
    const int rounds = untimedWalkMs < 20 ? 31 : 7;
    QList<double> runMs;
    QList<double> walkMs;
    QList<double> fairFloorMs;
    QList<double> overFairFloor;
    {
        FloorCanvas floorCanvas(source.size(), in(form).PicSub[1]->canvas().printFont(), text);
        // The floor must make the walk's very pixels, or it is no floor of it.
        // A copy of its own, so that the canvas draws on without copying.
        const QImage walked = in(form).PicSub[1]->canvas().snapshot().copy();
        for (int i = 0; i < rounds; ++i) {
            const Run timed = run();
            runMs << timed.runMs;
            walkMs << timed.walkMs;
            settle();
            fairFloorMs << fairFloorSeconds(floorCanvas, source, s) * 1e3;
            if (floorCanvas.canvas != walked)
                return std::fprintf(stderr, "the fair floor drew another picture than the walk\n"), 1;
            overFairFloor << walkMs.last() / fairFloorMs.last();
        }
    }
    QObject::disconnect(&form, &bf::Form1::captionSet, &form, nullptr);
    const double drawTextFloorMs = floorSeconds(source, grid) * 1e3;
    const qint64 gridPointCount = qint64(grid.size());

    // STOP clicked half way through a second run: how long until it is handled,
    // and until the run returns.
    qint64 passes = 0;
    QElapsedTimer stopTimer;
    form.DoEvents = [&] {
        if (++passes == gridPointCount / 2) {
            QMetaObject::invokeMethod(in(form).Command1[1], &QPushButton::click, Qt::QueuedConnection);
            stopTimer.start();
        }
        bf::platformDoEvents();
    };
    double answerMs = 0;
    QObject::connect(in(form).Command1[1], &QPushButton::clicked, &form,
                     [&] { answerMs = double(stopTimer.nsecsElapsed()) / 1e6; });
    form.Command1_Click(0);
    const double stopMs = double(stopTimer.nsecsElapsed()) / 1e6;

    const double pictures = 2.0 * w * h * 4 / (1024.0 * 1024.0);
    std::printf(
        "%-9s %2d %7lld %6.0f %6.0f %5.2f %9.3f %9.3f %9.3f %5.2f %5.2f %6.0f %6.0f %5.2f %7.1f %6.1f "
        "%5.2f %5.2f %5.2f\n",
        qPrintable(QStringLiteral("%1x%2").arg(w).arg(h)), s, static_cast<long long>(gridPointCount), dropMs,
        leastMs, leastMs > 0 ? dropMs / leastMs : 0.0, median(runMs), median(walkMs), median(fairFloorMs),
        median(overFairFloor), median(walkMs) / drawTextFloorMs, saved->saveMs, saved->ddMs,
        saved->saveMs / saved->ddMs, peak, idle, peak / (idle + pictures), answerMs, stopMs);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Its output piped into head, the bench still removes its pictures,
    // gigabytes for the big drop: a write to a closed pipe fails instead.
    std::signal(SIGPIPE, SIG_IGN);
    const bool showWindow = argc == 2 && QByteArray(argv[1]) == "show-window";
    std::optional<bf::FontConfigLoad> fontConfig;
    if (showWindow)
        fontConfig.emplace(); // as the program does, before its application
    QApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) != "drop")
        return runCase(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc == 2 && QByteArray(argv[1]) == "passes")
        return passCosts();
    if (argc == 2 && QByteArray(argv[1]) == "startup")
        return startupCosts();
    if (showWindow) {
        // The window starts as the program starts it: after the font
        // configuration that loaded with the application.
        fontConfig->wait();
        return showUntilPainted(std::make_unique<bf::Form1>());
    }
    if (argc == 2 && QByteArray(argv[1]) == "show-bare")
        return showUntilPainted(bareWindow());
    if (argc == 2 && QByteArray(argv[1]) == "show-label")
        return showUntilPainted(labelledWindow());
    if (argc == 4 && QByteArray(argv[1]) == "drop")
        return dropCase(std::atoi(argv[2]), std::atoi(argv[3]));

    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    std::fflush(stdout);
    const auto child = [](const QStringList &arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QCoreApplication::applicationFilePath(), arguments);
        process.waitForFinished(-1);
        return process.exitCode() == 0;
    };
    if (!child({QStringLiteral("passes")}) || !child({QStringLiteral("startup")}))
        return 1;
    std::printf("%-9s %2s %7s %6s %6s %5s %9s %9s %9s %5s %5s %6s %6s %5s %7s %6s %5s %5s %5s\n", "picture",
                "s", "points", "drop", "least", "/lst", "run", "walk", "fair", "w/ff", "w/f", "save", "dd",
                "/dd", "peak", "idle", "/mem", "stop", "ret");
    std::fflush(stdout);
    const QList<QSize> sizes = {{640, 480}, {1920, 1080}, {4000, 3000}};
    for (const QSize size : sizes)
        for (int s : {10, 4, 1})
            if (!child({QString::number(size.width()), QString::number(size.height()), QString::number(s)}))
                return 1;
    if (!child({QStringLiteral("drop"), QStringLiteral("16384"), QStringLiteral("16384")}))
        return 1;
    std::printf(
        "drop: the drop to the caption and the window painted, ms; least: the least window that shows\n"
        "the picture (Qt's own reader and one paint), ms; /lst: drop over least; run, walk: the whole run\n"
        "and its grid walk, ms; fair: the fair floor (the canvas cleared, then at every point one event\n"
        "pass and the span fill of the same glyph masks), ms; w/ff, w/f: the walk over the fair floor and\n"
        "over the drawText floor (the walk over the fair floor the median of each turn's); run, walk and\n"
        "the fair floor are medians of seven turns taken in turn (31 for a walk under 20 ms), after one\n"
        "run untimed, and the drawText floor is timed once; save: the result saved again, ms; dd: dd\n"
        "writing as many bytes with fsync, ms; /dd: save over dd; peak, idle: peak resident memory over\n"
        "the untimed run, and resident before the drop, MiB; /mem: peak over idle + source + canvas at 4\n"
        "bytes a pixel; stop, ret: STOP click to its handler, and to the run's return (the window\n"
        "repainted), ms\n");
    return 0;
}
