// The picture files: BMP, PNG and JPEG told by their content and read as
// Qt's reader reads them, their kept rows, turned JPEGs, files cut short, the
// memory a decode holds and declares, and names that are no file.

#include "kit/picturekit.h"
#include "kit/processkit.h"
#include "pictures/bmpfile.h"
#include "pictures/picturefile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <map>
#include <png.h>
#include <random>
#include <sys/stat.h>

using namespace bf;
using namespace Qt::Literals::StringLiterals;
using testkit::withAlpha;

Q_DECLARE_METATYPE(bf::PictureKind)

class TestPictureFile : public QObject
{
    Q_OBJECT

private slots:
    void pictureKind_data();
    void pictureKind();
    void decodesWhatQtWrites_data();
    void decodesWhatQtWrites();
    void jpegIsReadClose_data();
    void jpegIsReadClose();
    void decodesAsQtsReader_data();
    void decodesAsQtsReader();
    void keptRowsAreThoseSeen_data();
    void keptRowsAreThoseSeen();
    void turnedJpegCorners_data();
    void turnedJpegCorners();
    void cutShort_data();
    void cutShort();
    void ancillaryChunksAreSkipped_data();
    void ancillaryChunksAreSkipped();
    void decodeHoldsItsPicture_data();
    void decodeHoldsItsPicture();
    void declaredDecodeMemory_data();
    void declaredDecodeMemory();
    void theDeclaredMemoryHoldsTheDecode_data();
    void theDeclaredMemoryHoldsTheDecode();
    void fileOutcomes_data();
    void fileOutcomes();
    void whatIsNoFileIsRefused();
};

namespace {

// What Qt's reader makes of bytes as the surfaces hold a picture: turned as
// its Exif data says, RGB32, or ARGB32 where it has alpha (which the
// comparisons ignore).
QImage qtDecoded(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        qFatal("Qt's reader cannot read a fixture: %s", qPrintable(reader.errorString()));
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// A PNG of noise in the bytes of its rows: every sample value its depth has
// shows in a picture of some size. Each row's noise depends on its row
// alone, as the passes of an interlaced picture need.
QByteArray noisePng(QSize size, int colourType, int depth, bool interlaced, const QByteArray &palette = {},
                    const QByteArray &transparency = {})
{
    return testkit::pngOf(
        size, colourType, depth, interlaced,
        [](int y, std::span<unsigned char> row) {
            std::minstd_rand noise(std::uint32_t(y) + 1);
            for (unsigned char &byte : row)
                byte = static_cast<unsigned char>(noise() >> 7);
        },
        palette, transparency);
}

// A 256 x 256 PNG of 16-bit samples whose first channel takes each of the
// 65536 values once.
QByteArray everySixteenBitValue(int colourType, int channels)
{
    return testkit::pngOf(QSize(256, 256), colourType, 16, false,
                          [channels](int y, std::span<unsigned char> row) {
                              for (int x = 0; x < 256; ++x)
                                  for (int c = 0; c < channels; ++c) {
                                      const unsigned value = c == 0 ? unsigned(y * 256 + x)
                                                                    : unsigned(65535 - y * 256 - x * c * 97);
                                      row[(x * channels + c) * 2] = static_cast<unsigned char>(value >> 8);
                                      row[(x * channels + c) * 2 + 1] = static_cast<unsigned char>(value);
                                  }
                          });
}

QByteArray paletteOf(int entries)
{
    QByteArray palette;
    for (int i = 0; i < entries; ++i)
        palette.append(char(i * 37)).append(char(255 - i * 11)).append(char(i * i));
    return palette;
}

// Where a JPEG's data ends: its end marker, and before it the start of its last scan.
qsizetype lastScan(const QByteArray &jpeg)
{
    return jpeg.lastIndexOf("\xFF\xDA");
}

} // namespace

void TestPictureFile::pictureKind_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bf::PictureKind>("kind");
    QTest::newRow("bmp") << QByteArray("BM\x36\x00", 4) << PictureKind::Bmp;
    QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1a\n") << PictureKind::Png;
    QTest::newRow("png cut short") << QByteArray("\x89PNG\r\n") << PictureKind::Unknown;
    QTest::newRow("png with a mangled line end") << QByteArray("\x89PNG\n\n\x1a\n") << PictureKind::Unknown;
    QTest::newRow("jpeg") << QByteArray("\xff\xd8\xff\xe0") << PictureKind::Jpeg;
    QTest::newRow("jpeg start only") << QByteArray("\xff\xd8") << PictureKind::Unknown;
    QTest::newRow("gif") << QByteArray("GIF89a") << PictureKind::Unknown;
    QTest::newRow("text") << QByteArray("hello") << PictureKind::Unknown;
    QTest::newRow("empty") << QByteArray() << PictureKind::Unknown;
}

void TestPictureFile::pictureKind()
{
    QFETCH(QByteArray, head);
    QFETCH(bf::PictureKind, kind);
    QCOMPARE(bf::pictureKind(head), kind);
}

void TestPictureFile::decodesWhatQtWrites_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("expected");
    const QImage plain = testkit::colourCoded(QSize(13, 7));
    QTest::newRow("png rgb") << testkit::encoded(plain, "png") << plain;
    // Alpha is ignored, as the BMP reader ignores it: the colour stays.
    const QImage alpha = withAlpha(QSize(9, 5));
    QTest::newRow("png with alpha") << testkit::encoded(alpha, "png") << alpha;
    const QImage grey = plain.convertToFormat(QImage::Format_Grayscale8);
    QTest::newRow("png grey") << testkit::encoded(grey, "png") << grey;
    const QImage indexed = plain.convertToFormat(QImage::Format_Indexed8);
    QTest::newRow("png indexed") << testkit::encoded(indexed, "png") << indexed;
    const QImage deep = plain.convertToFormat(QImage::Format_RGBA64);
    QTest::newRow("png 16 bits") << testkit::encoded(deep, "png") << deep;
    // Beyond an allocation limit reckoned at 4 bytes a pixel.
    const QImage deepSquare = testkit::colourCoded(QSize(600, 600)).convertToFormat(QImage::Format_RGBA64);
    QTest::newRow("png 16 bits, 600 x 600") << testkit::encoded(deepSquare, "png") << deepSquare;
    QTest::newRow("png one pixel") << testkit::encoded(plain.copy(0, 0, 1, 1), "png")
                                   << plain.copy(0, 0, 1, 1);
    QTest::newRow("bmp through the own reader") << testkit::bmpBytes(plain) << plain;
}

void TestPictureFile::decodesWhatQtWrites()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    const LoadResult loaded = decodePicture(bytes);
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    QCOMPARE(loaded.image.format(), QImage::Format_RGB32);
    QCOMPARE(loaded.image.dotsPerMeterX(), 3780);
    const QString difference = testkit::firstDifference(loaded.image, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestPictureFile::jpegIsReadClose_data()
{
    QTest::addColumn<QImage>("image");
    QTest::newRow("colours") << testkit::colourCoded(QSize(32, 24));
    QTest::newRow("grey") << testkit::colourCoded(QSize(16, 16)).convertToFormat(QImage::Format_Grayscale8);
    QTest::newRow("one pixel") << testkit::colourCoded(QSize(1, 1));
}

// JPEG loses a little: the picture comes back at its size, close in colour.
void TestPictureFile::jpegIsReadClose()
{
    QFETCH(QImage, image);
    const LoadResult loaded = decodePicture(testkit::encoded(image, "jpeg", 100));
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    QCOMPARE(loaded.image.size(), image.size());
    QCOMPARE(loaded.image.format(), QImage::Format_RGB32);
    QVERIFY(testkit::largestChannelDifference(loaded.image, image.convertToFormat(QImage::Format_RGB32))
            <= 16);
}

void TestPictureFile::decodesAsQtsReader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QSize size(64, 48);
    const bool plain = false, interlaced = true;
    for (int depth : {1, 2, 4, 8, 16})
        QTest::addRow("png grey, %d bits", depth) << noisePng(size, PNG_COLOR_TYPE_GRAY, depth, plain);
    QTest::newRow("png grey, 16 bits, every value") << everySixteenBitValue(PNG_COLOR_TYPE_GRAY, 1);
    QTest::newRow("png grey with tRNS")
        << noisePng(size, PNG_COLOR_TYPE_GRAY, 8, plain, {}, QByteArray("\x00\x40", 2));
    QTest::newRow("png grey, 16 bits, with tRNS")
        << noisePng(size, PNG_COLOR_TYPE_GRAY, 16, plain, {}, QByteArray("\x12\x34", 2));
    QTest::newRow("png grey and alpha") << noisePng(size, PNG_COLOR_TYPE_GRAY_ALPHA, 8, plain);
    QTest::newRow("png grey and alpha, 16 bits") << noisePng(size, PNG_COLOR_TYPE_GRAY_ALPHA, 16, plain);
    QTest::newRow("png rgb") << noisePng(size, PNG_COLOR_TYPE_RGB, 8, plain);
    QTest::newRow("png rgb, 16 bits") << noisePng(size, PNG_COLOR_TYPE_RGB, 16, plain);
    QTest::newRow("png rgb, 16 bits, every red value") << everySixteenBitValue(PNG_COLOR_TYPE_RGB, 3);
    QTest::newRow("png rgb with tRNS")
        << noisePng(size, PNG_COLOR_TYPE_RGB, 8, plain, {}, QByteArray("\x00\x10\x00\x20\x00\x30", 6));
    QTest::newRow("png rgba") << noisePng(size, PNG_COLOR_TYPE_RGB_ALPHA, 8, plain);
    QTest::newRow("png rgba, 16 bits, every red value") << everySixteenBitValue(PNG_COLOR_TYPE_RGB_ALPHA, 4);
    for (int depth : {1, 2, 4, 8})
        QTest::addRow("png palette, %d bits", depth)
            << noisePng(size, PNG_COLOR_TYPE_PALETTE, depth, plain, paletteOf(1 << depth));
    // Indexes past the palette take its first entry's colour, or black at 1 bit.
    QTest::newRow("png palette of 100 with indexes past it")
        << noisePng(size, PNG_COLOR_TYPE_PALETTE, 8, plain, paletteOf(100));
    QTest::newRow("png palette of 5 with indexes past it, 4 bits")
        << noisePng(size, PNG_COLOR_TYPE_PALETTE, 4, plain, paletteOf(5));
    QTest::newRow("png palette of 1, 1 bit")
        << noisePng(size, PNG_COLOR_TYPE_PALETTE, 1, plain, paletteOf(1));
    QTest::newRow("png palette with tRNS")
        << noisePng(size, PNG_COLOR_TYPE_PALETTE, 8, plain, paletteOf(256), QByteArray(200, '\x30'));
    QTest::newRow("png mono, as Qt writes it")
        << testkit::encoded(testkit::colourCoded(size).convertToFormat(QImage::Format_Mono), "png");
    QTest::newRow("interlaced rgb") << noisePng(size, PNG_COLOR_TYPE_RGB, 8, interlaced);
    QTest::newRow("interlaced rgba, 16 bits") << noisePng(size, PNG_COLOR_TYPE_RGB_ALPHA, 16, interlaced);
    QTest::newRow("interlaced palette, 4 bits")
        << noisePng(size, PNG_COLOR_TYPE_PALETTE, 4, interlaced, paletteOf(16));
    QTest::newRow("interlaced grey, 2 bits") << noisePng(size, PNG_COLOR_TYPE_GRAY, 2, interlaced);
    // Small pictures leave passes without a pixel.
    for (const QSize small : {QSize(1, 1), QSize(3, 2), QSize(9, 1), QSize(1, 9)})
        QTest::addRow("interlaced %d x %d", small.width(), small.height())
            << noisePng(small, PNG_COLOR_TYPE_RGB, 8, interlaced);

    using Colours = testkit::JpegOptions::Colours;
    const QImage photo = testkit::colourCoded(QSize(70, 45));
    const QByteArray baseline = testkit::encoded(photo, "jpeg", 90);
    QTest::newRow("jpeg, as Qt writes it") << baseline;
    QTest::newRow("jpeg grey, as Qt writes it")
        << testkit::encoded(photo.convertToFormat(QImage::Format_Grayscale8), "jpeg");
    QTest::newRow("jpeg of an odd size") << testkit::encoded(testkit::colourCoded(QSize(33, 17)), "jpeg");
    QTest::newRow("jpeg at full colour") << testkit::jpegOf(photo, {.fullColour = true});
    QTest::newRow("jpeg with restart markers") << testkit::jpegOf(photo, {.restartRows = 1});
    QTest::newRow("jpeg progressive") << testkit::jpegOf(photo, {.progressive = true});
    QTest::newRow("jpeg progressive at full colour")
        << testkit::jpegOf(photo, {.progressive = true, .fullColour = true});
    QTest::newRow("jpeg progressive grey")
        << testkit::jpegOf(photo, {.colours = Colours::Grey, .progressive = true});
    QTest::newRow("jpeg cmyk") << testkit::jpegOf(photo, {.colours = Colours::Cmyk});
    QTest::newRow("jpeg ycck") << testkit::jpegOf(photo, {.colours = Colours::Ycck});
    QTest::newRow("jpeg without its end marker") << baseline.chopped(2);
    for (int orientation = 1; orientation <= 8; ++orientation)
        for (const bool intel : {true, false})
            QTest::addRow("jpeg of orientation %d, %s", orientation, intel ? "Intel" : "Motorola")
                << testkit::withOrientation(baseline, orientation, intel);
    QTest::newRow("jpeg of orientation 6, progressive cmyk") << testkit::withOrientation(
        testkit::jpegOf(photo, {.colours = Colours::Cmyk, .progressive = true}), 6, true);
    QTest::newRow("jpeg of an orientation past 8") << testkit::withOrientation(baseline, 9, true);
    // Only the headers before the pixels turn a picture.
    const QByteArray layered = testkit::jpegOf(photo, {.progressive = true});
    const QByteArray exif = testkit::withOrientation("\xFF\xD8"_ba, 6, true).mid(2);
    QTest::newRow("jpeg whose orientation comes after its first scan")
        << layered.left(lastScan(layered)) + exif + layered.mid(lastScan(layered));
}

// Every kind of PNG and JPEG decodes to exactly the pixels Qt's reader gives
// (alpha aside), from memory and from a file, whose declared size is the
// size seen.
void TestPictureFile::decodesAsQtsReader()
{
    QFETCH(QByteArray, bytes);
    const QImage expected = qtDecoded(bytes);
    const LoadResult decoded = decodePicture(bytes);
    QVERIFY2(decoded.ok(), qPrintable(decoded.error));
    QCOMPARE(decoded.image.format(), QImage::Format_RGB32);
    QCOMPARE(decoded.image.dotsPerMeterX(), 3780);
    QCOMPARE(decoded.image.size(), expected.size());
    const QString difference = testkit::firstDifference(decoded.image, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(u"picture"_s));
    QFile file(QFile::decodeName(path));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    const LoadResult loaded = loadPictureFile(path);
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    QVERIFY(testkit::firstDifference(loaded.image, expected).isEmpty());
    const std::optional<DeclaredPicture> declared = declaredPicture(path);
    QVERIFY(declared);
    QCOMPARE(declared->size, expected.size());
}

void TestPictureFile::keptRowsAreThoseSeen_data()
{
    decodesAsQtsReader_data();
}

// A decode that keeps some rows holds exactly those rows of the picture as
// Qt's reader gives it (turned as it is meant to be seen), and knows the
// picture's whole size; one that keeps none holds one black row.
void TestPictureFile::keptRowsAreThoseSeen()
{
    QFETCH(QByteArray, bytes);
    const QImage expected = qtDecoded(bytes);
    struct Kept
    {
        int first, step;
    };
    for (const Kept kept : {Kept{11, 10}, Kept{0, 3}, Kept{2, 1}, Kept{5, 4}, Kept{1, 2}, Kept{200, 7}}) {
        const LoadResult decoded = decodePicture(bytes, {kept.first, kept.step});
        QVERIFY2(decoded.ok(), qPrintable(decoded.error));
        QCOMPARE(decoded.size, expected.size());
        QCOMPARE(decoded.kept.first, kept.first);
        QCOMPARE(decoded.kept.step, kept.step);
        const QString difference =
            testkit::firstDifference(decoded.image, testkit::rowsOf(expected, kept.first, kept.step));
        QVERIFY2(difference.isEmpty(),
                 qPrintable(u"rows from %1 every %2: "_s.arg(kept.first).arg(kept.step) + difference));
    }
}

void TestPictureFile::turnedJpegCorners_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("size");
    // The pixels of the 6 x 4 picture as stored that show at the corners of
    // the picture as seen: top left, top right and bottom left.
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QPoint>("topRight");
    QTest::addColumn<QPoint>("bottomLeft");
    QTest::newRow("1, as stored") << 1 << QSize(6, 4) << QPoint(0, 0) << QPoint(5, 0) << QPoint(0, 3);
    QTest::newRow("2, mirrored") << 2 << QSize(6, 4) << QPoint(5, 0) << QPoint(0, 0) << QPoint(5, 3);
    QTest::newRow("3, upside down") << 3 << QSize(6, 4) << QPoint(5, 3) << QPoint(0, 3) << QPoint(5, 0);
    QTest::newRow("4, flipped") << 4 << QSize(6, 4) << QPoint(0, 3) << QPoint(5, 3) << QPoint(0, 0);
    QTest::newRow("5, transposed") << 5 << QSize(4, 6) << QPoint(0, 0) << QPoint(0, 3) << QPoint(5, 0);
    QTest::newRow("6, turned right") << 6 << QSize(4, 6) << QPoint(0, 3) << QPoint(0, 0) << QPoint(5, 3);
    QTest::newRow("7, transversed") << 7 << QSize(4, 6) << QPoint(5, 3) << QPoint(5, 0) << QPoint(0, 3);
    QTest::newRow("8, turned left") << 8 << QSize(4, 6) << QPoint(5, 0) << QPoint(5, 3) << QPoint(0, 0);
}

// A JPEG's Exif orientation turns it as cameras mean it: a 6 x 4 picture of
// orientation 6 is seen 4 x 6, its bottom-left pixel at the top left.
void TestPictureFile::turnedJpegCorners()
{
    QFETCH(int, orientation);
    QFETCH(QSize, size);
    QFETCH(QPoint, topLeft);
    QFETCH(QPoint, topRight);
    QFETCH(QPoint, bottomLeft);
    QImage corners(6, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            corners.setPixel(x, y, qRgb(x * 50, y * 80, 200 - x * 30));
    const QByteArray plain = testkit::jpegOf(corners, {.fullColour = true, .quality = 100});
    const QImage stored = decodePicture(plain).image;
    QCOMPARE(stored.size(), QSize(6, 4));
    const QList<QRgb> storedCorners = {stored.pixel(0, 0), stored.pixel(5, 0), stored.pixel(0, 3),
                                       stored.pixel(5, 3)};
    QCOMPARE(QSet<QRgb>(storedCorners.begin(), storedCorners.end()).size(), 4);
    for (const bool intel : {true, false}) {
        const LoadResult turned = decodePicture(testkit::withOrientation(plain, orientation, intel));
        QVERIFY2(turned.ok(), qPrintable(turned.error));
        QCOMPARE(turned.image.size(), size);
        QCOMPARE(turned.image.pixel(0, 0), stored.pixel(topLeft));
        QCOMPARE(turned.image.pixel(size.width() - 1, 0), stored.pixel(topRight));
        QCOMPARE(turned.image.pixel(0, size.height() - 1), stored.pixel(bottomLeft));
    }
}

void TestPictureFile::cutShort_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("expected"); // null: the load fails, the picture cut short
    const QImage picture = testkit::colourCoded(QSize(90, 60));
    const QByteArray jpeg = testkit::encoded(picture, "jpeg", 90);
    const QByteArray grey = testkit::encoded(picture.convertToFormat(QImage::Format_Grayscale8), "jpeg", 90);
    const QByteArray progressive = testkit::jpegOf(picture, {.progressive = true});
    const QByteArray png = testkit::encoded(picture, "png");
    QTest::newRow("a JPEG cut in its scan") << jpeg.left(jpeg.size() * 3 / 4) << QImage();
    QTest::newRow("a JPEG cut just before its end marker's last byte") << jpeg.chopped(3) << QImage();
    QTest::newRow("a grey JPEG cut in its scan") << grey.left(grey.size() * 3 / 4) << QImage();
    QTest::newRow("a JPEG cut in its headers") << jpeg.left(100) << QImage();
    QTest::newRow("a progressive JPEG cut between its scans")
        << progressive.left(lastScan(progressive)) << QImage();
    QTest::newRow("a progressive JPEG cut in its last scan")
        << progressive.left((lastScan(progressive) + progressive.size()) / 2) << QImage();
    QTest::newRow("a PNG cut in its pixels") << png.left(png.size() * 3 / 4) << QImage();
    // Whole pixels without the end that follows them are the picture.
    QTest::newRow("a JPEG without its end marker") << jpeg.chopped(2) << qtDecoded(jpeg);
    QTest::newRow("a PNG without its end chunk") << png.chopped(12) << picture;
}

// A picture whose file ends before its pixels do is refused, as libjpeg's
// "premature end" says, rather than drawn grey where its data is missing.
void TestPictureFile::cutShort()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    const LoadResult loaded = decodePicture(bytes);
    if (expected.isNull()) {
        QVERIFY(!loaded.ok());
        QCOMPARE(loaded.error, u"the picture is cut short"_s);
        QVERIFY(!loaded.outOfMemory);
        return;
    }
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    const QString difference = testkit::firstDifference(loaded.image, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestPictureFile::ancillaryChunksAreSkipped_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason"); // empty: the picture decodes
    const QByteArray png = testkit::encoded(testkit::colourCoded(QSize(30, 20)), "png");
    const QByteArray large(5 << 20, 'x');
    // What a 64 MiB text or profile of one letter compresses to.
    const QByteArray compressed = qCompress(QByteArray(64 << 20, 'x')).mid(4);
    QTest::newRow("a text of 5 MiB") << testkit::withChunk(png, "tEXt", "Comment\0"_ba + large) << QString();
    QTest::newRow("a compressed text of 64 MiB")
        << testkit::withChunk(png, "zTXt", "Comment\0\0"_ba + compressed) << QString();
    QTest::newRow("an international text of 5 MiB")
        << testkit::withChunk(png, "iTXt", "Comment\0\0\0\0\0"_ba + large) << QString();
    QTest::newRow("a colour profile of 64 MiB")
        << testkit::withChunk(png, "iCCP", "icc\0\0"_ba + compressed) << QString();
    QTest::newRow("an unknown chunk of 5 MiB") << testkit::withChunk(png, "prVt", large) << QString();
    // 141 bytes: the signature, the header, and a text chunk that says it
    // holds 2^31 - 1 bytes.
    const QByteArray claim =
        png.left(33) + "\x7f\xff\xff\xfftEXtComment\0"_ba + QByteArray(141 - 33 - 16, 'x');
    QTest::newRow("a text claiming 2 GiB in a file of 141 bytes") << claim << u"the picture is cut short"_s;
}

// Nothing but the pixels and their palette is read into memory, whatever
// length a chunk declares: with room for a few MiB beside the picture, every
// one of these decodes or fails for what it is.
void TestPictureFile::ancillaryChunksAreSkipped()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QCOMPARE(bytes.size() == 141, !reason.isEmpty());
    LoadResult loaded;
    testkit::withAddressSpaceLimit(qint64(32) << 20, [&] { loaded = decodePicture(bytes); });
    if (!reason.isEmpty()) {
        QVERIFY(!loaded.ok());
        QCOMPARE(loaded.error, reason);
        return;
    }
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    const QString difference = testkit::firstDifference(loaded.image, testkit::colourCoded(QSize(30, 20)));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

namespace {

enum class LargeFixture { DeepPng, InterlacedDeepPng, TurnedJpeg, ProgressiveJpeg };

// A picture of 4096 x 2048 (32 MiB at 4 bytes a pixel).
QByteArray largeFixture(LargeFixture which)
{
    const QSize size(4096, 2048);
    const auto deep = [size](bool interlaced) {
        return testkit::pngOf(
            size, PNG_COLOR_TYPE_RGB_ALPHA, 16, interlaced, [](int y, std::span<unsigned char> row) {
                for (std::size_t i = 0; i < row.size(); ++i)
                    row[i] = static_cast<unsigned char>(i % 2 ? i / 2 : i / 2 + std::size_t(y));
            });
    };
    switch (which) {
    case LargeFixture::DeepPng: return deep(false);
    case LargeFixture::InterlacedDeepPng: return deep(true);
    case LargeFixture::TurnedJpeg:
        return testkit::withOrientation(testkit::encoded(testkit::colourCoded(size), "jpeg"), 6, true);
    case LargeFixture::ProgressiveJpeg:
        return testkit::jpegOf(testkit::colourCoded(size), {.progressive = true, .fullColour = true});
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(LargeFixture)

void TestPictureFile::decodeHoldsItsPicture_data()
{
    QTest::addColumn<LargeFixture>("fixture");
    QTest::addColumn<int>("room");       // MiB beside what the test holds
    QTest::addColumn<QString>("reason"); // empty: the picture decodes
    // A 16-bit PNG decoded through 64-bit pixels, or a turned JPEG through a
    // second picture, would need 32 MiB more than there is room for.
    QTest::newRow("a 16-bit PNG") << LargeFixture::DeepPng << 32 + 20 << QString();
    QTest::newRow("an interlaced 16-bit PNG") << LargeFixture::InterlacedDeepPng << 32 + 20 << QString();
    QTest::newRow("a JPEG turned by its orientation") << LargeFixture::TurnedJpeg << 32 + 20 << QString();
    QTest::newRow("a PNG without room for its picture")
        << LargeFixture::DeepPng << 16 << u"not enough memory for a 4096 x 2048 picture"_s;
    QTest::newRow("a JPEG without room for its picture")
        << LargeFixture::TurnedJpeg << 16 << u"not enough memory for a 2048 x 4096 picture"_s;
    // A progressive picture's coefficients: 2 bytes a sample, three samples a
    // pixel at full colour, 48 MiB.
    QTest::newRow("a progressive JPEG without room for its coefficients")
        << LargeFixture::ProgressiveJpeg << 40 << u"not enough memory to read the JPEG picture"_s;
}

// A decode holds its RGB32 picture and a few rows, and memory it cannot have
// makes a failure that says so, for the batch to try the picture again later.
void TestPictureFile::decodeHoldsItsPicture()
{
    QFETCH(LargeFixture, fixture);
    QFETCH(int, room);
    QFETCH(QString, reason);
    if (!testkit::canLimitAddressSpace())
        QSKIP("a build under AddressSanitizer cannot limit its address space");
    // Made once for the rows that share it.
    static std::map<LargeFixture, QByteArray> made;
    if (!made.contains(fixture))
        made[fixture] = largeFixture(fixture);
    const QByteArray bytes = made[fixture];
    LoadResult loaded;
    testkit::withAddressSpaceLimit(qint64(room) << 20, [&] { loaded = decodePicture(bytes); });
    if (reason.isEmpty()) {
        QVERIFY2(loaded.ok(), qPrintable(loaded.error));
        QCOMPARE(loaded.image.size().width() * loaded.image.size().height(), 4096 * 2048);
        return;
    }
    QVERIFY(!loaded.ok());
    QCOMPARE(loaded.error, reason);
    QVERIFY(loaded.outOfMemory);
}

void TestPictureFile::declaredDecodeMemory_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qint64>("extra"); // what the decode holds beside its picture
    using Colours = testkit::JpegOptions::Colours;
    const QImage photo = testkit::colourCoded(QSize(1000, 600));
    // Blocks of 8 x 8 samples at 2 bytes, a component's blocks in whole iMCUs.
    const qint64 block = 64 * 2;
    const qint64 fullComponent = 125 * 75 * block;
    QTest::newRow("bmp") << testkit::bmpBytes(photo) << photo.size() << qint64(0);
    QTest::newRow("png") << testkit::encoded(photo, "png") << photo.size() << qint64(0);
    QTest::newRow("interlaced png") << noisePng(photo.size(), PNG_COLOR_TYPE_RGB, 8, true) << photo.size()
                                    << qint64(0);
    QTest::newRow("jpeg of one scan") << testkit::jpegOf(photo, {}) << photo.size() << qint64(0);
    QTest::newRow("progressive jpeg at full colour")
        << testkit::jpegOf(photo, {.progressive = true, .fullColour = true}) << photo.size()
        << 3 * fullComponent;
    // Luma of 2 x 2 blocks an iMCU: 126 x 76 blocks; each chroma of 63 x 38.
    QTest::newRow("progressive jpeg, chroma halved")
        << testkit::jpegOf(photo, {.progressive = true}) << photo.size() << (126 * 76 + 2 * 63 * 38) * block;
    QTest::newRow("progressive grey jpeg")
        << testkit::jpegOf(photo, {.colours = Colours::Grey, .progressive = true}) << photo.size()
        << fullComponent;
    QTest::newRow("progressive cmyk jpeg")
        << testkit::jpegOf(photo, {.colours = Colours::Cmyk, .progressive = true}) << photo.size()
        << 4 * fullComponent;
    QTest::newRow("progressive jpeg, turned") << testkit::withOrientation(
        testkit::jpegOf(photo, {.progressive = true, .fullColour = true}), 6, true)
                                              << photo.size().transposed() << 3 * fullComponent;
}

// The headers tell the size and what the decode holds beside its picture:
// the coefficients of a JPEG of several scans, nothing for the others.
void TestPictureFile::declaredDecodeMemory()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QFETCH(qint64, extra);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"picture"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    const std::optional<DeclaredPicture> declared = declaredPicture(QFile::encodeName(path));
    QVERIFY(declared);
    QCOMPARE(declared->size, size);
    QCOMPARE(declared->decodeExtraBytes, extra);
}

void TestPictureFile::theDeclaredMemoryHoldsTheDecode_data()
{
    QTest::addColumn<LargeFixture>("fixture");
    QTest::newRow("a progressive JPEG") << LargeFixture::ProgressiveJpeg;
    QTest::newRow("a JPEG of one scan, turned") << LargeFixture::TurnedJpeg;
    QTest::newRow("a 16-bit PNG") << LargeFixture::DeepPng;
}

// A decode has room enough in its picture and what the headers declare
// beside it, and a few MiB: memory booked by them is never short. A
// progressive picture has not room enough in its picture alone.
void TestPictureFile::theDeclaredMemoryHoldsTheDecode()
{
    QFETCH(LargeFixture, fixture);
    if (!testkit::canLimitAddressSpace())
        QSKIP("a build under AddressSanitizer cannot limit its address space");
    const QByteArray bytes = largeFixture(fixture);
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(u"large"_s));
    QFile file(QFile::decodeName(path));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    const std::optional<DeclaredPicture> declared = declaredPicture(path);
    QVERIFY(declared);
    const qint64 picture = 4 * qint64(declared->size.width()) * declared->size.height();
    const qint64 few = qint64(20) << 20;
    LoadResult loaded;
    testkit::withAddressSpaceLimit(picture + declared->decodeExtraBytes + few,
                                   [&] { loaded = loadPictureFile(path); });
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    if (declared->decodeExtraBytes == 0)
        return;
    testkit::withAddressSpaceLimit(picture + few, [&] { loaded = loadPictureFile(path); });
    QVERIFY(!loaded.ok());
    QVERIFY(loaded.outOfMemory);
}

void TestPictureFile::fileOutcomes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("expected"); // null where the load must fail
    QTest::addColumn<QString>("reason");  // a part of the failure's reason
    const QImage plain = testkit::colourCoded(QSize(6, 5));
    const QByteArray png = testkit::encoded(plain, "png");
    const QByteArray jpeg = testkit::encoded(plain, "jpeg", 100);
    const QImage jpegPixels = QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB32);
    QTest::newRow("png") << u"a.png"_s << png << plain << QString();
    QTest::newRow("png without a name for it") << u"scan"_s << png << plain << QString();
    QTest::newRow("jpeg named .bmp") << u"a.bmp"_s << jpeg << jpegPixels << QString();
    QTest::newRow("bmp named .png") << u"a.png"_s << testkit::bmpBytes(plain) << plain << QString();
    QTest::newRow("truncated png") << u"a.png"_s << png.left(png.size() / 2) << QImage()
                                   << u"the picture is cut short"_s;
    QTest::newRow("png signature only")
        << u"a.png"_s << png.left(8) << QImage() << u"the picture is cut short"_s;
    QTest::newRow("truncated jpeg") << u"a.jpg"_s << jpeg.left(jpeg.size() / 2) << QImage()
                                    << u"the picture is cut short"_s;
    QTest::newRow("png of a huge declared size")
        << u"a.png"_s << testkit::pngDeclaring(QSize(100000, 100000)) << QImage() << u"pixel limit"_s;
    QTest::newRow("png just over the limit")
        << u"a.png"_s << testkit::pngDeclaring(QSize(16384, 16385)) << QImage() << u"pixel limit"_s;
    // At the limit itself a picture is taken, and this one fails for its pixels.
    QTest::newRow("png of exactly the pixel limit")
        << u"a.png"_s << testkit::pngDeclaring(QSize(16384, 16384)) << QImage()
        << u"cannot decode the PNG picture: "_s;
    QTest::newRow("jpeg of exactly the pixel limit")
        << u"a.jpg"_s << testkit::jpegDeclaring(QSize(16384, 16384)) << QImage()
        << u"the picture is cut short"_s;
    QTest::newRow("jpeg of a huge declared size")
        << u"a.jpg"_s << testkit::jpegDeclaring(QSize(65000, 65000)) << QImage() << u"pixel limit"_s;
    QTest::newRow("png declaring no pixels")
        << u"a.png"_s << testkit::pngDeclaring(QSize(0, 7)) << QImage() << u"PNG"_s;
    QTest::newRow("text named .png") << u"a.png"_s << QByteArray("not a picture\n") << QImage()
                                     << u"not a BMP, PNG or JPEG"_s;
    QTest::newRow("empty file") << u"a.jpg"_s << QByteArray() << QImage() << u"not a BMP, PNG or JPEG"_s;
    QTest::newRow("bitmap header only") << u"a.bmp"_s << QByteArray("BM") << QImage() << u"too short"_s;
}

void TestPictureFile::fileOutcomes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    const LoadResult loaded = loadPictureFile(QFile::encodeName(file.fileName()));
    if (expected.isNull()) {
        QVERIFY(!loaded.ok());
        QVERIFY2(loaded.error.contains(reason), qPrintable(loaded.error));
        return;
    }
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    QCOMPARE(loaded.image.format(), QImage::Format_RGB32);
    const QString difference = testkit::firstDifference(loaded.image, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // The file as a whole in memory reads the same.
    QVERIFY(testkit::firstDifference(decodePicture(bytes).image, expected).isEmpty());
}

// What names no regular file is refused; a pipe at once, since its open
// would wait for a writer (a wait would hang the test, not slow it).
void TestPictureFile::whatIsNoFileIsRefused()
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(u"pipe.png"_s));
    QCOMPARE(mkfifo(path.constData(), 0600), 0);
    const LoadResult loaded = loadPictureFile(path);
    QVERIFY(!loaded.ok());
    QVERIFY2(loaded.error.contains(u"regular"), qPrintable(loaded.error));

    const LoadResult missing = loadPictureFile(QFile::encodeName(dir.filePath(u"none.png"_s)));
    QVERIFY(!missing.ok());
    QVERIFY2(missing.error.contains(u"cannot open"), qPrintable(missing.error));
    // The open would stop at the NUL and read another file.
    QVERIFY(QFile(dir.filePath(u"a.png"_s)).open(QIODevice::WriteOnly));
    const LoadResult nul =
        loadPictureFile(QFile::encodeName(dir.filePath(u"a.png"_s)) + QByteArray("\0.png", 5));
    QVERIFY(!nul.ok());
    QVERIFY2(nul.error.contains(u"NUL"), qPrintable(nul.error));
    const LoadResult folder = loadPictureFile(QFile::encodeName(dir.path()));
    QVERIFY(!folder.ok());
    QVERIFY2(folder.error.contains(u"regular"), qPrintable(folder.error));
}

QTEST_MAIN(TestPictureFile)
#include "test_picturefile.moc"
