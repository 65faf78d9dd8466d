// The batch's formats beside BMP. For one picture: reading it from a BMP, a
// PNG and a JPEG file, drawing its mosaic once, and writing the result as
// BMP, PNG and SVG (each synced, as every save is), with the files' sizes.
// Then, given the program, whole batches of it over many pictures in each
// output format.
//
//   bench_formats [PROGRAM]

#include "core/bmpfile.h"
#include "core/canvas.h"
#include "core/fonts.h"
#include "core/mosaic.h"
#include "core/picturefile.h"
#include "core/pngwrite.h"
#include "core/svgwrite.h"
#include "testkit.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

using namespace Qt::Literals::StringLiterals;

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

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The window's canvas font at 14 points, as the batch prints with it.
QFont printFont()
{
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
    if (!bf::SavePicture(source, QFile::encodeName(bmpSource)).ok()
        || !writeFile(dir.filePath(u"source.png"_s), testkit::encoded(source, "png"))
        || !writeFile(dir.filePath(u"source.jpg"_s), testkit::encoded(source, "jpeg", 90)))
        return;
    const auto load = [&](const QString &name) {
        return msOf([&] { return bf::loadPictureFile(QFile::encodeName(dir.filePath(name))).ok(); });
    };
    const double bmpIn = load(u"source.bmp"_s);
    const double pngIn = load(u"source.png"_s);
    const double jpegIn = load(u"source.jpg"_s);

    const QFont font = printFont();
    const bf::MosaicGlyphs glyphs(font, u"Fernquill"_s);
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
    bf::forEachShownCharacter(source, glyphs, 10, bf::Canvas::StartingPen, 1,
                              [&](QPoint, qsizetype, QRgb) { ++characters; });
    const double svgOut = msOf([&] {
        return bf::saveMosaicSvg(QFile::encodeName(svg), source, u"Fernquill"_s, glyphs, 10, 1, font,
                                 bf::Canvas::StartingPen, qRgb(255, 255, 255))
            .ok();
    });

    std::printf("%5dx%-5d  read ms: bmp %7.1f  png %7.1f (%4.1fx)  jpeg %7.1f (%4.1fx)   draw %7.1f ms\n",
                size.width(), size.height(), bmpIn, pngIn, pngIn / bmpIn, jpegIn, jpegIn / bmpIn, draw);
    std::printf("%11s  write ms: bmp %7.1f  png %7.1f (%4.1fx)  svg %7.1f (%4.1fx)\n", "", bmpOut, pngOut,
                pngOut / bmpOut, svgOut, svgOut / bmpOut);
    std::printf(
        "%11s  MiB: bmp %7.2f  png %7.2f (%4.2fx)  svg %7.2f (%4.2fx), %lld characters, %.1f bytes each\n",
        "", megabytes(bmp), megabytes(png), megabytes(png) / megabytes(bmp), megabytes(svg),
        megabytes(svg) / megabytes(bmp), static_cast<long long>(characters),
        double(QFileInfo(svg).size()) / double(characters));
}

// The real program over count pictures of size, once a format, in a
// process of its own without a display.
void wholeBatches(const QString &program, QSize size, int count)
{
    QTemporaryDir dir;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names << u"p%1.bmp"_s.arg(i);
        if (!bf::SavePicture(testkit::colourCoded(size), QFile::encodeName(dir.filePath(names.last()))).ok())
            return;
    }
    double bmpMs = 0;
    for (const QString &format : {u"bmp"_s, u"png"_s, u"svg"_s}) {
        QProcess batch;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"DISPLAY"_s);
        environment.remove(u"WAYLAND_DISPLAY"_s);
        batch.setProcessEnvironment(environment);
        batch.setWorkingDirectory(dir.path());
        const double ms = msOf([&] {
            batch.start(program, QStringList{u"--batch"_s, u"--quiet"_s, u"--output-dir=out-"_s + format,
                                             u"--format="_s + format}
                                     + names);
            return batch.waitForFinished(-1) && batch.exitCode() == 0;
        });
        if (format == u"bmp")
            bmpMs = ms;
        std::printf("%d pictures of %dx%d to %s: %8.0f ms (%4.2fx bmp)\n", count, size.width(), size.height(),
                    qPrintable(format), ms, ms / bmpMs);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    std::printf("one picture, Fernquill, spacing 10, size 14 (ratios to BMP):\n");
    for (const QSize size : {QSize(1920, 1080), QSize(4096, 4096)})
        onePicture(size);
    if (argc > 1) {
        std::printf("whole batches, default jobs:\n");
        wholeBatches(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath(), QSize(1920, 1080), 56);
    }
    return 0;
}
