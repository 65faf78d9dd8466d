// Writes the readers' test fixtures into a folder, as the fuzzers' seed
// corpus: BMP files for the program's own reader, PNG and JPEG files of every
// kind Qt writes for the batch's intake.

#include "bmpfixtures.h"
#include "testkit.h"

#include <QDir>
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <cstdio>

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
        if (!writeSeed(QDir(folder).filePath(QStringLiteral("seed-%1.bmp").arg(n++, 3, 10, QChar(u'0'))), f.bytes))
            return 1;
    }
    for (const QByteArray &bytes : qtSeeds()) {
        const QString extension = bytes.startsWith("\x89PNG") ? QStringLiteral("png") : QStringLiteral("jpg");
        if (!writeSeed(QDir(folder).filePath(QStringLiteral("seed-%1.%2").arg(n++, 3, 10, QChar(u'0')).arg(extension)),
                       bytes))
            return 1;
    }
    return 0;
}
