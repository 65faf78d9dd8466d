// The batch's formats beside BMP. For one picture: reading it from a BMP, a
// PNG and a JPEG file, drawing its mosaic once, and writing the result as
// BMP, PNG and SVG (each synced, as every save is), with the files' sizes.
// Then, given the program, whole batches of it over many pictures in each
// output format: time, peak memory and the results' size.
//
//   bench_formats [PROGRAM [COUNT]]   COUNT pictures a batch (default 56)

#include "children.h"
#include "kit/picturekit.h"
#include "mosaic/canvas.h"
#include "mosaic/fonts.h"
#include "mosaic/mosaic.h"
#include "mosaic/svgwrite.h"
#include "pictures/bmpfile.h"
#include "pictures/picturefile.h"
#include "pictures/picturememory.h"
#include "pictures/pngwrite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

using namespace Qt::Literals::StringLiterals;

// Wall-clock milliseconds of one step. A step that returns false is reported on stderr and its
// time still returned, so the caller carries on.
double msOf(const std::function<bool()> &work)
{
    QElapsedTimer timer;
    timer.start();
    if (!work())
        std::fprintf(stderr, "a step of the benchmark failed\n");
    return double(timer.nsecsElapsed()) / 1e6;
}

double megabytes(const QString &path)
{
    return double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

// False when the file cannot be opened or takes fewer bytes than given; the file closes as it goes
// out of scope.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The window's canvas font at 14 points, as the batch prints with it.
QFont printFont()
{
    // One pixel is enough, since nothing is drawn here: the canvas serves only to turn the font
    // and size into the font it prints with.
    bf::Canvas canvas(QSize(1, 1));
    canvas.setFont(bf::gothicFont(14.25));
    (void)canvas.setFontSize(14);
    return canvas.printFont();
}

void onePicture(QSize size)
{
    QTemporaryDir dir;
    const QImage source = testkit::colourCoded(size);
    const QString bmpSource = dir.filePath(u"source.bmp"_s);
    // The same picture goes into all three files, so the read times differ by format and not by
    // content. If one cannot be written, this size prints nothing.
    if (!bf::SavePicture(source, QFile::encodeName(bmpSource)).ok()
        || !writeFile(dir.filePath(u"source.png"_s), testkit::encoded(source, "png"))
        || !writeFile(dir.filePath(u"source.jpg"_s), testkit::encoded(source, "jpeg", 90)))
        return;
    // The loaded picture is dropped inside the timed step, so releasing it counts too. The files
    // were written just before, so the reads usually come from the page cache rather than the
    // disk.
    const auto load = [&](const QString &name) {
        return msOf([&] { return bf::loadPictureFile(QFile::encodeName(dir.filePath(name))).ok(); });
    };
    const double bmpIn = load(u"source.bmp"_s);
    const double pngIn = load(u"source.png"_s);
    const double jpegIn = load(u"source.jpg"_s);

    const QFont font = printFont();
    const bf::MosaicGlyphs glyphs(font, u"Fernquill"_s);
    // A new QImage holds undefined pixels, so the fill must come before the drawing. Both stay
    // outside the timed step.
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    bf::setSurfaceResolution(canvas);
    const double draw = msOf([&] {
        bf::drawMosaicRows(source, bf::PixelRows::of(canvas), glyphs, 10, bf::Canvas::StartingPen, 0,
                           size.height());
        return true;
    });

    const QString bmp = dir.filePath(u"out.bmp"_s);
    const QString png = dir.filePath(u"out.png"_s);
    const QString svg = dir.filePath(u"out.svg"_s);
    const double bmpOut = msOf([&] { return bf::SavePicture(canvas, QFile::encodeName(bmp)).ok(); });
    const double pngOut = msOf([&] { return bf::savePng(canvas, QFile::encodeName(png)).ok(); });
    qsizetype characters = 0;
    // Counted outside any timed step, with the same glyphs, spacing and pen as the SVG below, for
    // the bytes per character printed at the end.
    bf::forEachShownCharacter(source, glyphs, 10, bf::Canvas::StartingPen, 1,
                              [&](QPoint, qsizetype, QRgb) { ++characters; });
    // Unlike the other two writers, this one is given the source and the glyphs, not the drawn
    // canvas.
    const double svgOut = msOf([&] {
        return bf::saveMosaicSvg(QFile::encodeName(svg), source, u"Fernquill"_s, glyphs, 10, 1, font,
                                 bf::Canvas::StartingPen, qRgb(255, 255, 255))
            .ok();
    });

    std::printf("%5dx%-5d  read ms: bmp %7.1f  png %7.1f (%4.1fx)  jpeg %7.1f (%4.1fx)   draw %7.1f ms\n",
                size.width(), size.height(), bmpIn, pngIn, pngIn / bmpIn, jpegIn, jpegIn / bmpIn, draw);
    std::printf("%11s  write ms: bmp %7.1f  png %7.1f (%4.1fx)  svg %7.1f (%4.1fx)\n", "", bmpOut, pngOut,
                pngOut / bmpOut, svgOut, svgOut / bmpOut);
    // The bytes per character spread the whole SVG file over its characters, fixed parts included:
    // 3,000,000 bytes and 40,000 characters give 75.0.
    std::printf(
        "%11s  MiB: bmp %7.2f  png %7.2f (%4.2fx)  svg %7.2f (%4.2fx), %lld characters, %.1f bytes each\n",
        "", megabytes(bmp), megabytes(png), megabytes(png) / megabytes(bmp), megabytes(svg),
        megabytes(svg) / megabytes(bmp), static_cast<long long>(characters),
        double(QFileInfo(svg).size()) / double(characters));
}

// The defaults stand for a command that could not be started or waited for: zero figures and not
// ok.
struct Ran
{
    double ms = 0;
    double peakMiB = 0;
    bool ok = false;
};

// Runs the command with its output thrown away and waits for it: its time
// and its largest resident size.
Ran run(const QStringList &command)
{
    const benchkit::ChildRun child = benchkit::runChild(command);
    return {child.seconds * 1e3, child.peakMiB, child.status == 0};
}

// Needs at least one value. Three values give the middle one; an even number gives the upper of
// the middle two, as index 2 of four.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The real program over count pictures of size, once a format, in
// processes of their own without a display, the formats in turn, three
// times: the medians of time and peak memory, and the results' size.
void wholeBatches(const QString &program, QSize size, int count)
{
    QTemporaryDir dir;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names << dir.filePath(u"p%1.bmp"_s.arg(i));
        if (!bf::SavePicture(testkit::colourCoded(size), QFile::encodeName(names.last())).ok())
            return;
    }
    const QStringList formats{u"bmp"_s, u"png"_s, u"svg"_s};
    std::map<QString, std::vector<double>> ms, peaks;
    // Taking the formats in turn within a round spreads a slow spell of the machine over them,
    // instead of charging it to one.
    for (int round = 0; round < 3; ++round)
        for (const QString &format : formats) {
            const Ran ran = run(QStringList{program, u"--batch"_s, u"--quiet"_s,
                                            u"--output-dir="_s + dir.filePath(u"out-"_s + format),
                                            u"--format="_s + format}
                                + names);
            // A failed batch still adds its figures below, so every format keeps three values for
            // its median.
            if (!ran.ok)
                std::fprintf(stderr, "a batch of the benchmark failed\n");
            ms[format].push_back(ran.ms);
            peaks[format].push_back(ran.peakMiB);
        }
    // The divisors of the ratios, so "bmp" must stay among the formats; its own row shows 1.00x.
    const double bmpMs = median(ms[u"bmp"_s]);
    const double bmpPeak = median(peaks[u"bmp"_s]);
    for (const QString &format : formats) {
        qint64 bytes = 0;
        for (const QFileInfo &result : QDir(dir.filePath(u"out-"_s + format)).entryInfoList(QDir::Files))
            bytes += result.size();
        std::printf("%d pictures of %dx%d to %s: %6.0f ms (%4.2fx bmp), peak %5.0f MiB (%4.2fx bmp), "
                    "results %7.2f MiB\n",
                    count, size.width(), size.height(), qPrintable(format), median(ms[format]),
                    median(ms[format]) / bmpMs, median(peaks[format]), median(peaks[format]) / bmpPeak,
                    double(bytes) / (1024.0 * 1024.0));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt's fonts need the application object, so it must exist before onePicture runs.
    QGuiApplication app(argc, argv);
    std::printf("one picture, Fernquill, spacing 10, size 14 (ratios to BMP):\n");
    for (const QSize size : {QSize(1920, 1080), QSize(4096, 4096)})
        onePicture(size);
    if (argc > 1) {
        std::printf("whole batches, default jobs:\n");
        // The path is made absolute because posix_spawnp looks up a name without a slash in PATH,
        // not in the current folder. A count that is no number reads as 0 and is raised to 1, as
        // is a negative one.
        wholeBatches(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath(), QSize(1920, 1080),
                     argc > 2 ? std::max(QByteArray(argv[2]).toInt(), 1) : 56);
    }
    return 0;
}
