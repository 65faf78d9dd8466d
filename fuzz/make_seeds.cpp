// Writes the readers' test fixtures into a folder, as the fuzzers' seed
// corpus: BMP files for the program's own reader; for the batch's intake, PNG
// and JPEG files of every kind Qt writes, of the kinds only libpng and
// libjpeg write (interlaced, 16-bit, grey levels, CMYK, progressive, turned),
// and PNG files with chunks that claim more than they hold.

#include "kit/bmpfixtures.h"
#include "kit/picturekit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <cstdio>
#include <png.h>

namespace {

bool writeSeed(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray progressiveJpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.setOptimizedWrite(true);
    return writer.write(image) ? bytes : QByteArray();
}

std::vector<QByteArray> qtSeeds()
{
    const QImage plain = testkit::colourCoded(QSize(23, 11));
    QImage alpha = plain.convertToFormat(QImage::Format_ARGB32);
    alpha.setPixel(3, 3, 0x00112233u);
    return {
        testkit::encoded(plain, "png"),
        testkit::encoded(alpha, "png"),
        testkit::encoded(plain.convertToFormat(QImage::Format_Grayscale8), "png"),
        testkit::encoded(plain.convertToFormat(QImage::Format_Indexed8), "png"),
        testkit::encoded(plain.convertToFormat(QImage::Format_Mono), "png"),
        testkit::encoded(plain.convertToFormat(QImage::Format_RGBA64), "png"),
        testkit::encoded(plain.copy(0, 0, 1, 1), "png"),
        testkit::encoded(plain, "jpeg", 90),
        testkit::encoded(plain.convertToFormat(QImage::Format_Grayscale8), "jpeg"),
        testkit::encoded(plain.copy(0, 0, 1, 1), "jpeg"),
        progressiveJpeg(plain),
    };
}

// Rows of a few values, as a picture of each kind holds them.
QByteArray libpngSeed(int colourType, int depth, bool interlaced, const QByteArray &palette = {},
                      const QByteArray &transparency = {})
{
    return testkit::pngOf(
        QSize(13, 9), colourType, depth, interlaced,
        [](int y, std::span<unsigned char> row) {
            for (std::size_t i = 0; i < row.size(); ++i)
                row[i] = static_cast<unsigned char>(i * 29 + std::size_t(y) * 7);
        },
        palette, transparency);
}

// jpeg with segment put before its second scan, where it turns nothing.
QByteArray afterTheFirstScan(const QByteArray &jpeg, const QByteArray &segment)
{
    const qsizetype second = jpeg.indexOf("\xFF\xDA", jpeg.indexOf("\xFF\xDA") + 2);
    return jpeg.left(second) + segment + jpeg.mid(second);
}

std::vector<QByteArray> librarySeeds()
{
    const QByteArray palette = QByteArray(3 * 6, '\x55') + QByteArray("\xff\x00\x80", 3);
    const QImage photo = testkit::colourCoded(QSize(21, 13));
    using Colours = testkit::JpegOptions::Colours;
    return {
        libpngSeed(PNG_COLOR_TYPE_RGB, 8, true),
        libpngSeed(PNG_COLOR_TYPE_RGB_ALPHA, 16, true),
        libpngSeed(PNG_COLOR_TYPE_GRAY, 2, false),
        libpngSeed(PNG_COLOR_TYPE_GRAY, 16, false, {}, QByteArray("\x01\x02", 2)),
        libpngSeed(PNG_COLOR_TYPE_GRAY_ALPHA, 8, true),
        libpngSeed(PNG_COLOR_TYPE_PALETTE, 4, true, palette, QByteArray(3, '\x40')),
        libpngSeed(PNG_COLOR_TYPE_RGB, 8, false, {}, QByteArray("\x00\x10\x00\x20\x00\x30", 6)),
        testkit::jpegOf(photo, {.colours = Colours::Cmyk}),
        testkit::jpegOf(photo, {.colours = Colours::Ycck, .progressive = true}),
        testkit::jpegOf(photo, {.progressive = true, .fullColour = true}),
        testkit::jpegOf(photo, {.restartRows = 1}),
        testkit::withOrientation(testkit::encoded(photo, "jpeg"), 6, true),
        testkit::withOrientation(testkit::encoded(photo, "jpeg"), 7, false),
        afterTheFirstScan(testkit::jpegOf(photo, {.progressive = true}),
                          testkit::withOrientation(QByteArray("\xFF\xD8", 2), 6, true).mid(2)),
    };
}

// A chunk of type that says it holds 2^31 - 1 bytes, after a real PNG's
// signature and header, in a file of 141 bytes; and small real chunks of the
// kinds the reader skips, beside the picture.
std::vector<QByteArray> chunkSeeds()
{
    const QByteArray png = testkit::encoded(testkit::colourCoded(QSize(5, 4)), "png");
    std::vector<QByteArray> seeds;
    for (const char *type : {"tEXt", "zTXt", "iTXt", "iCCP", "eXIf", "prVt"}) {
        const QByteArray claim = png.left(33) + QByteArray("\x7f\xff\xff\xff", 4) + QByteArray(type, 4)
                                 + QByteArray("Comment\0", 8);
        seeds.push_back(claim + QByteArray(141 - claim.size(), 'x'));
    }
    const QByteArray compressed = qCompress(QByteArray(4096, 'x')).mid(4);
    seeds.push_back(testkit::withChunk(
        testkit::withChunk(testkit::withChunk(png, "tEXt", QByteArray("Title\0a picture", 16)), "zTXt",
                           QByteArray("Note\0\0", 6) + compressed),
        "iCCP", QByteArray("icc\0\0", 5) + compressed));
    return seeds;
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    int n = 0;
    auto all = fixtures::goodFiles();
    for (auto &f : fixtures::hostileFiles())
        all.push_back(f);
    for (const fixtures::Fixture &f : all) {
        if (!writeSeed(QDir(folder).filePath(QStringLiteral("seed-%1.bmp").arg(n++, 3, 10, QChar(u'0'))),
                       f.bytes))
            return 1;
    }
    std::vector<QByteArray> pictures = qtSeeds();
    for (auto *more : {&librarySeeds, &chunkSeeds})
        for (QByteArray &bytes : more())
            pictures.push_back(std::move(bytes));
    for (const QByteArray &bytes : pictures) {
        const QString extension = bytes.startsWith("\x89PNG") ? QStringLiteral("png") : QStringLiteral("jpg");
        if (!writeSeed(QDir(folder).filePath(
                           QStringLiteral("seed-%1.%2").arg(n++, 3, 10, QChar(u'0')).arg(extension)),
                       bytes))
            return 1;
    }
    return 0;
}
