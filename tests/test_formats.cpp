// The batch's formats and looks: PNG and JPEG read by their content, the
// options that choose format, background, font and scale, and the SVG writer.

#include "core/bmpfile.h"
#include "core/canvas.h"
#include "core/fonts.h"
#include "core/looks.h"
#include "core/mosaic.h"
#include "core/picturefile.h"
#include "core/pngwrite.h"
#include "core/svgwrite.h"
#include "testkit.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <sys/stat.h>

using namespace bf;
using namespace Qt::Literals::StringLiterals;

// Takes pictures and option texts through the batch's functions and checks what comes out: decoded
// pixels, refusals with their reasons, parsed options, and mosaics as bitmap and as SVG. Most
// tests are tables whose _data function lists inputs and expected results, and the metatype
// declarations let the enum and the optionals travel in those tables. The look tests share one
// table and one drawing helper, so the SVG is compared with the same bitmap that the scale test
// checks. Files go into temporary folders made inside each test, so no test depends on another's
// files.
Q_DECLARE_METATYPE(bf::PictureKind)
Q_DECLARE_METATYPE(std::optional<QRgb>)
Q_DECLARE_METATYPE(std::optional<int>)

class TestFormats : public QObject
{
    Q_OBJECT

private slots:
    void pictureKind_data();
    void pictureKind();
    void decodesWhatQtWrites_data();
    void decodesWhatQtWrites();
    void jpegIsReadClose_data();
    void jpegIsReadClose();
    void fileOutcomes_data();
    void fileOutcomes();
    void whatIsNoFileIsRefused();
    void pngRoundTrip_data();
    void pngRoundTrip();
    void failedPngSaveKeepsTheEarlierFile();
    void formats_data();
    void formats();
    void backgrounds_data();
    void backgrounds();
    void scales_data();
    void scales();
    void fontFamilies();
    void svgColours_data();
    void svgColours();
    void xmlTexts_data();
    void xmlTexts();
    void svgDocument();
    void svgWithoutBackground();
    void svgSinkFailure();
    void scaledPrint_data();
    void scaledPrint();
    void transparentCanvas();
    void svgShowsTheBitmap_data();
    void svgShowsTheBitmap();
};

namespace {

// Makes one pixel in three fully transparent but keeps its colour: (0, 0) gets alpha 0, while (1,
// 0) and (2, 0) stay opaque.
QImage withAlpha(QSize size)
{
    // ARGB32 is not premultiplied, so a pixel with alpha 0 can still hold a colour. In a
    // premultiplied format that colour would be lost.
    QImage image = testkit::colourCoded(size).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if ((x + y) % 3 == 0)
                image.setPixel(x, y, image.pixel(x, y) & 0x00FFFFFFu);
    return image;
}

// Goes through a temporary file because SavePicture writes to a path. The folder and the file are
// removed when the function returns.
QByteArray bmpBytes(const QImage &image)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(u"p.bmp"_s));
    // QVERIFY returns without a value, so it cannot be used in a function that returns bytes;
    // qFatal ends the program instead.
    if (!SavePicture(image, path).ok())
        qFatal("cannot write a test bitmap");
    return testkit::bytesOf(QFile::decodeName(path));
}

} // namespace

void TestFormats::pictureKind_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bf::PictureKind>("kind");
    // The length is given because the last byte is zero, which would otherwise end the array one
    // byte early.
    QTest::newRow("bmp") << QByteArray("BM\x36\x00", 4) << PictureKind::Bmp;
    QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1a\n") << PictureKind::Png;
    // Six of the signature's eight bytes are not enough to call it a PNG.
    QTest::newRow("png cut short") << QByteArray("\x89PNG\r\n") << PictureKind::Unknown;
    // The carriage return has become a line feed, as a text-mode transfer would leave it. The
    // signature exists to catch this, so a near match does not count.
    QTest::newRow("png with a mangled line end") << QByteArray("\x89PNG\n\n\x1a\n") << PictureKind::Unknown;
    QTest::newRow("jpeg") << QByteArray("\xff\xd8\xff\xe0") << PictureKind::Jpeg;
    // Two bytes are too few: the third, 0xff, is needed before the data counts as JPEG.
    QTest::newRow("jpeg start only") << QByteArray("\xff\xd8") << PictureKind::Unknown;
    QTest::newRow("gif") << QByteArray("GIF89a") << PictureKind::Unknown;
    QTest::newRow("text") << QByteArray("hello") << PictureKind::Unknown;
    QTest::newRow("empty") << QByteArray() << PictureKind::Unknown;
}

void TestFormats::pictureKind()
{
    QFETCH(QByteArray, head);
    QFETCH(bf::PictureKind, kind);
    QCOMPARE(bf::pictureKind(head), kind);
}

void TestFormats::decodesWhatQtWrites_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("expected");
    const QImage plain = testkit::colourCoded(QSize(13, 7));
    QTest::newRow("png rgb") << testkit::encoded(plain, "png") << plain;
    // Alpha is ignored, as the BMP reader ignores it: the colour stays.
    const QImage alpha = withAlpha(QSize(9, 5));
    QTest::newRow("png with alpha") << testkit::encoded(alpha, "png") << alpha;
    // Turning grey drops the colours, so the expected picture is the grey one and not the
    // original. The indexed row works the same way.
    const QImage grey = plain.convertToFormat(QImage::Format_Grayscale8);
    QTest::newRow("png grey") << testkit::encoded(grey, "png") << grey;
    const QImage indexed = plain.convertToFormat(QImage::Format_Indexed8);
    QTest::newRow("png indexed") << testkit::encoded(indexed, "png") << indexed;
    // Each 8-bit channel value is widened to 16 bits, so narrowing it again must give back the
    // same value without a rounding error.
    const QImage deep = plain.convertToFormat(QImage::Format_RGBA64);
    QTest::newRow("png 16 bits") << testkit::encoded(deep, "png") << deep;
    QTest::newRow("png one pixel") << testkit::encoded(plain.copy(0, 0, 1, 1), "png")
                                   << plain.copy(0, 0, 1, 1);
    QTest::newRow("bmp through the own reader") << bmpBytes(plain) << plain;
}

void TestFormats::decodesWhatQtWrites()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    const LoadResult loaded = decodePicture(bytes);
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    // Whatever the source's depth, the result has one format, which later code can read as plain
    // 32-bit pixels.
    QCOMPARE(loaded.image.format(), QImage::Format_RGB32);
    // 3780 dots per metre is 96 dots per inch (3780 x 0.0254 = 96.01), so font sizes on the
    // picture come out the same whatever the file says.
    QCOMPARE(loaded.image.dotsPerMeterX(), 3780);
    const QString difference = testkit::firstDifference(loaded.image, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestFormats::jpegIsReadClose_data()
{
    QTest::addColumn<QImage>("image");
    QTest::newRow("colours") << testkit::colourCoded(QSize(32, 24));
    QTest::newRow("grey") << testkit::colourCoded(QSize(16, 16)).convertToFormat(QImage::Format_Grayscale8);
    QTest::newRow("one pixel") << testkit::colourCoded(QSize(1, 1));
}

// JPEG loses a little: the picture comes back at its size, close in colour.
void TestFormats::jpegIsReadClose()
{
    QFETCH(QImage, image);
    // Quality 100 keeps the loss small enough for the bound of 16 steps a channel below. A lower
    // quality would need a wider bound.
    const LoadResult loaded = decodePicture(testkit::encoded(image, "jpeg", 100));
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    QCOMPARE(loaded.image.size(), image.size());
    QCOMPARE(loaded.image.format(), QImage::Format_RGB32);
    QVERIFY(testkit::largestChannelDifference(loaded.image, image.convertToFormat(QImage::Format_RGB32))
            <= 16);
}

void TestFormats::fileOutcomes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("expected"); // null where the load must fail
    QTest::addColumn<QString>("reason");  // a part of the failure's reason
    const QImage plain = testkit::colourCoded(QSize(6, 5));
    const QByteArray png = testkit::encoded(plain, "png");
    const QByteArray jpeg = testkit::encoded(plain, "jpeg", 100);
    // JPEG does not give back the original pixels, so Qt's own decoding of the same bytes is what
    // the loader must match exactly.
    const QImage jpegPixels = QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB32);
    QTest::newRow("png") << u"a.png"_s << png << plain << QString();
    QTest::newRow("png without a name for it") << u"scan"_s << png << plain << QString();
    // The content decides and not the name: JPEG bytes under .bmp load as JPEG, and the next row
    // has a bitmap under .png.
    QTest::newRow("jpeg named .bmp") << u"a.bmp"_s << jpeg << jpegPixels << QString();
    QTest::newRow("bmp named .png") << u"a.png"_s << bmpBytes(plain) << plain << QString();
    QTest::newRow("truncated png") << u"a.png"_s << png.left(png.size() / 2) << QImage()
                                   << u"the picture is cut short"_s;
    // Eight bytes are the whole signature, so the file is recognised as a PNG and then fails for
    // want of data, not as an unknown kind.
    QTest::newRow("png signature only")
        << u"a.png"_s << png.left(8) << QImage() << u"the picture is cut short"_s;
    QTest::newRow("truncated jpeg") << u"a.jpg"_s << jpeg.left(jpeg.size() / 2) << QImage()
                                    << u"the picture is cut short"_s;
    // The size stands only in the header. Its 10,000,000,000 pixels must be refused on that
    // declaration, before memory is set aside for them.
    QTest::newRow("png of a huge declared size")
        << u"a.png"_s << testkit::pngDeclaring(QSize(100000, 100000)) << QImage() << u"pixel limit"_s;
    // 16384 x 16385 is one row more than 16384 x 16384, or 268,451,840 pixels against 268,435,456.
    QTest::newRow("png just over the limit")
        << u"a.png"_s << testkit::pngDeclaring(QSize(16384, 16385)) << QImage() << u"pixel limit"_s;
    // 65000 still fits the 16-bit size fields of a JPEG header, so the file is well formed and
    // only the limit can refuse it.
    QTest::newRow("jpeg of a huge declared size")
        << u"a.jpg"_s << testkit::jpegDeclaring(QSize(65000, 65000)) << QImage() << u"pixel limit"_s;
    QTest::newRow("png declaring no pixels")
        << u"a.png"_s << testkit::pngDeclaring(QSize(0, 7)) << QImage() << u"PNG"_s;
    QTest::newRow("text named .png") << u"a.png"_s << QByteArray("not a picture\n") << QImage()
                                     << u"not a BMP, PNG or JPEG"_s;
    QTest::newRow("empty file") << u"a.jpg"_s << QByteArray() << QImage() << u"not a BMP, PNG or JPEG"_s;
    // Two bytes are enough to recognise a bitmap, so the reason comes from the bitmap reader. The
    // empty file above is of no known kind at all.
    QTest::newRow("bitmap header only") << u"a.bmp"_s << QByteArray("BM") << QImage() << u"too short"_s;
}

void TestFormats::fileOutcomes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    // Closing writes out the buffered bytes; before that the loader could find an empty or shorter
    // file.
    file.close();

    const LoadResult loaded = loadPictureFile(QFile::encodeName(file.fileName()));
    // A null expected image marks a row that must fail. Only a part of the reason is compared, so
    // the wording around it may change.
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
void TestFormats::whatIsNoFileIsRefused()
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(u"pipe.png"_s));
    // The pipe has no writer, so an ordinary open for reading would block. It has to be recognised
    // as no regular file without such an open.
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

void TestFormats::pngRoundTrip_data()
{
    QTest::addColumn<QImage>("image");
    QTest::newRow("opaque") << testkit::colourCoded(QSize(33, 17));
    QTest::newRow("with alpha") << withAlpha(QSize(12, 9));
    QTest::newRow("one pixel") << testkit::colourCoded(QSize(1, 1));
}

// What savePng writes is exactly the picture, alpha included.
void TestFormats::pngRoundTrip()
{
    QFETCH(QImage, image);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.png"_s);
    const SaveResult saved = savePng(image, QFile::encodeName(path));
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    // Reads the file with Qt's decoder and not with the project's, so that one mistake made in
    // both writing and reading cannot cancel out.
    QImage back(path, "png");
    QVERIFY(!back.isNull());
    QCOMPARE(back.size(), image.size());
    // An opaque picture must not gain an alpha channel, and one with alpha must not lose it.
    QCOMPARE(back.hasAlphaChannel(), image.hasAlphaChannel());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(back.pixel(x, y), image.pixel(x, y));
    // The folder may hold the result and nothing else. Hidden entries are listed too, since a
    // temporary file left behind could have a name that starts with a dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"out.png"_s});
}

void TestFormats::failedPngSaveKeepsTheEarlierFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.png"_s);
    // Writes the earlier file before the limit applies. Its size of 2 x 2 tells it apart from the
    // 300 x 300 picture that fails.
    QVERIFY(savePng(testkit::colourCoded(QSize(2, 2)), QFile::encodeName(path)).ok());
    // 100 bytes cannot hold the 300 x 300 picture, so the write fails part of the way. A failed
    // check inside the lambda leaves only the lambda.
    testkit::withFileSizeLimit(100, [&] {
        const SaveResult saved = savePng(testkit::colourCoded(QSize(300, 300)), QFile::encodeName(path));
        QVERIFY(!saved.ok());
        QVERIFY2(saved.error.contains(u"cannot write the file"), qPrintable(saved.error));
    });
    // The earlier picture is whole, so the failed save has neither cut it short nor written into
    // it.
    QCOMPARE(QImage(path).size(), QSize(2, 2));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"out.png"_s});
    // A null image has no pixels to write and is refused, here without any file limit.
    QVERIFY(!savePng(QImage(), QFile::encodeName(path)).ok());
}

void TestFormats::formats_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("format"); // -1: refused
    QTest::addColumn<QString>("extension");
    QTest::newRow("bmp") << u"bmp"_s << int(OutputFormat::Bmp) << u".bmp"_s;
    QTest::newRow("png") << u"png"_s << int(OutputFormat::Png) << u".png"_s;
    QTest::newRow("svg") << u"svg"_s << int(OutputFormat::Svg) << u".svg"_s;
    QTest::newRow("upper case") << u"PNG"_s << -1 << QString();
    QTest::newRow("jpeg is not written") << u"jpeg"_s << -1 << QString();
    QTest::newRow("empty") << QString() << -1 << QString();
    QTest::newRow("with a dot") << u".png"_s << -1 << QString();
}

void TestFormats::formats()
{
    QFETCH(QString, text);
    QFETCH(int, format);
    QFETCH(QString, extension);
    const std::optional<OutputFormat> parsed = parseFormat(text);
    // A result must be there exactly when the row expects a format; -1 stands for a text that is
    // refused.
    QCOMPARE(parsed.has_value(), format >= 0);
    if (parsed) {
        QCOMPARE(int(*parsed), format);
        QCOMPARE(formatExtension(*parsed).toString(), extension);
        // BMP is the one format here that cannot keep a transparent background; PNG and SVG can.
        QCOMPARE(holdsTransparency(*parsed), *parsed != OutputFormat::Bmp);
    }
}

void TestFormats::backgrounds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QRgb>>("colour");
    QTest::newRow("hex") << u"#12ab3C"_s << std::optional<QRgb>(qRgb(0x12, 0xab, 0x3c));
    QTest::newRow("name") << u"navy"_s << std::optional<QRgb>(qRgb(0, 0, 128));
    QTest::newRow("name in capitals") << u"White"_s << std::optional<QRgb>(qRgb(255, 255, 255));
    QTest::newRow("black") << u"#000000"_s << std::optional<QRgb>(qRgb(0, 0, 0));
    // Transparent is a colour value inside the optional. An empty optional means something else,
    // that the text was refused.
    QTest::newRow("transparent") << u"transparent"_s << std::optional<QRgb>(Transparent);
    // QColor would read this form and the eight-digit one below. Only a hash with exactly six
    // digits, or a name, is taken here.
    QTest::newRow("short hex") << u"#fff"_s << std::optional<QRgb>();
    QTest::newRow("hex with alpha") << u"#80ffffff"_s << std::optional<QRgb>();
    QTest::newRow("no hash") << u"ffffff"_s << std::optional<QRgb>();
    QTest::newRow("not hex") << u"#gggggg"_s << std::optional<QRgb>();
    QTest::newRow("unknown name") << u"blurple"_s << std::optional<QRgb>();
    QTest::newRow("empty") << QString() << std::optional<QRgb>();
}

void TestFormats::backgrounds()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QRgb>, colour);
    QCOMPARE(parseBackground(text), colour);
}

void TestFormats::scales_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<int>>("scale");
    QTest::newRow("one") << u"1"_s << std::optional<int>(1);
    QTest::newRow("two") << u"2"_s << std::optional<int>(2);
    QTest::newRow("leading zero") << u"03"_s << std::optional<int>(3);
    // The largest scale is itself allowed, and the next row's 16385 is the first number past it.
    QTest::newRow("largest") << u"16384"_s << std::optional<int>(MaxScale);
    QTest::newRow("past the largest") << u"16385"_s << std::optional<int>();
    // This does not fit a 32-bit int. It has to be refused, and must not wrap round to a number
    // that happens to be within range.
    QTest::newRow("far past") << u"99999999999"_s << std::optional<int>();
    QTest::newRow("zero") << u"0"_s << std::optional<int>();
    QTest::newRow("negative") << u"-2"_s << std::optional<int>();
    // QString::toInt would accept the plus sign, so digits alone have to be insisted on.
    QTest::newRow("plus") << u"+2"_s << std::optional<int>();
    QTest::newRow("fraction") << u"1.5"_s << std::optional<int>();
    QTest::newRow("trailing text") << u"2x"_s << std::optional<int>();
    QTest::newRow("blank") << u" 2"_s << std::optional<int>();
    QTest::newRow("empty") << QString() << std::optional<int>();
}

void TestFormats::scales()
{
    QFETCH(QString, text);
    QFETCH(std::optional<int>, scale);
    QCOMPARE(parseScale(text), scale);
}

void TestFormats::fontFamilies()
{
    // The stand-in the window draws with is installed with the program.
    QVERIFY(isInstalledFamily(u"IPAPGothic"_s));
    // Family names are compared without regard to case.
    QVERIFY(isInstalledFamily(u"ipapgothic"_s));
    QVERIFY(!isInstalledFamily(u"No Such Family Anywhere"_s));
    QVERIFY(!isInstalledFamily(QString()));
    // An empty family means that none was chosen, which gives the same font that the window draws
    // with, at the size asked for.
    QCOMPARE(mosaicFont(QString(), 14), gothicFont(14));
    const QFont chosen = mosaicFont(u"IPAGothic"_s, 20);
    QCOMPARE(chosen.family(), u"IPAGothic"_s);
    QCOMPARE(chosen.pointSizeF(), 20.0);
}

void TestFormats::svgColours_data()
{
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<QByteArray>("text");
    // The short form needs both hex digits of each channel to be equal: ff, 88 and 00 shrink to f,
    // 8 and 0.
    QTest::newRow("short") << qRgb(0xff, 0x88, 0x00) << QByteArray("#f80");
    QTest::newRow("white") << qRgb(255, 255, 255) << QByteArray("#fff");
    QTest::newRow("long") << qRgb(0x12, 0xab, 0x3c) << QByteArray("#12ab3c");
    // 11 and 22 could be shortened but 34 cannot. The short form works for all three channels or
    // not at all.
    QTest::newRow("one channel not doubled") << qRgb(0x11, 0x22, 0x34) << QByteArray("#112234");
    // A channel below 16 still needs two digits. Without the zeros the text would read #123, which
    // is the valid colour #112233.
    QTest::newRow("small values keep their zero") << qRgb(1, 2, 3) << QByteArray("#010203");
    QTest::newRow("alpha ignored") << qRgba(0, 0, 0, 0) << QByteArray("#000");
}

void TestFormats::svgColours()
{
    QFETCH(QRgb, colour);
    QFETCH(QByteArray, text);
    QCOMPARE(svgColour(colour), text);
}

void TestFormats::xmlTexts_data()
{
    QTest::addColumn<QChar>("character");
    QTest::addColumn<QString>("text");
    QTest::newRow("letter") << QChar(u'F') << u"F"_s;
    QTest::newRow("kanji") << QChar(u'字') << u"字"_s;
    QTest::newRow("blank") << QChar(u' ') << u" "_s;
    QTest::newRow("ampersand") << QChar(u'&') << u"&amp;"_s;
    QTest::newRow("less") << QChar(u'<') << u"&lt;"_s;
    QTest::newRow("greater") << QChar(u'>') << u"&gt;"_s;
    // A quote needs no escape between tags, where this text goes; it would need one inside an
    // attribute value.
    QTest::newRow("quote stays") << QChar(u'"') << u"\""_s;
    QTest::newRow("tab") << QChar(u'\t') << u"\t"_s;
    // XML 1.0 does not allow this character even as an escape, so the replacement character takes
    // its place and the document stays readable. Tab is one of the few control characters that are
    // allowed.
    QTest::newRow("control") << QChar(u'\x01') << u"\uFFFD"_s;
    QTest::newRow("nul") << QChar(u'\0') << u"\uFFFD"_s;
    // A QChar is one UTF-16 unit, so half of a surrogate pair can arrive on its own. It is no
    // character and could not be encoded as UTF-8.
    QTest::newRow("lone surrogate") << QChar(char16_t(0xD83D)) << u"\uFFFD"_s;
    QTest::newRow("not a character") << QChar(char16_t(0xFFFF)) << u"\uFFFD"_s;
}

void TestFormats::xmlTexts()
{
    QFETCH(QChar, character);
    QFETCH(QString, text);
    QCOMPARE(xmlText(character), text);
}

namespace {

struct SvgText
{
    int x, y;
    // fill is empty where the element has no such attribute, which the document test uses to check
    // that black is left out.
    QString fill, text;
};

// What a reader finds in the document, with numbers kept as the text that was written. An
// attribute that is absent gives an empty string, and a later rect or g element replaces what an
// earlier one gave.
struct SvgRead
{
    QString width, height, background, family, size, space;
    std::vector<SvgText> texts;
    QString error;
};

SvgRead readSvg(const QByteArray &document)
{
    SvgRead read;
    // Uses a real XML parser, so an unescaped character or an unclosed element turns up as an
    // error and is not overlooked.
    QXmlStreamReader xml(document);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == u"svg") {
            read.width = a.value(u"width"_s).toString();
            read.height = a.value(u"height"_s).toString();
        } else if (xml.name() == u"rect") {
            read.background = a.value(u"fill"_s).toString();
        } else if (xml.name() == u"g") {
            read.family = a.value(u"font-family"_s).toString();
            read.size = a.value(u"font-size"_s).toString();
            // xml:space belongs to the XML namespace and is not found under its plain name. Its
            // value matters because blanks are among the printed characters.
            read.space = a.value(u"http://www.w3.org/XML/1998/namespace"_s, u"space"_s).toString();
        } else if (xml.name() == u"text") {
            SvgText t{a.value(u"x"_s).toInt(), a.value(u"y"_s).toInt(), a.value(u"fill"_s).toString(), {}};
            // This moves the reader on to the end tag, so the attributes are copied out first.
            t.text = xml.readElementText();
            read.texts.push_back(t);
        }
    }
    if (xml.hasError())
        read.error = xml.errorString();
    return read;
}

QByteArray written(QSize size, QRgb background, const QFont &font,
                   const std::vector<std::tuple<QPoint, QChar, QRgb>> &characters)
{
    // The writer's sink holds a reference to this array, so it has to be declared before the
    // writer and live longer than it.
    QByteArray document;
    SvgWriter writer(
        [&](QByteArrayView piece) {
            document += piece;
            return true;
        },
        size, background, font);
    for (const auto &[cell, character, colour] : characters)
        writer.add(cell, character, colour);
    // finish hands over what the writer still holds back. Until it has returned, the document may
    // lack its end.
    if (!writer.finish())
        qFatal("the SVG writer refused a sink that takes everything");
    return document;
}

} // namespace

void TestFormats::svgDocument()
{
    const QFont font = gothicFont(14);
    // The cases are chosen for their edges: two characters that need escapes, a place left of the
    // picture, one outside ASCII, a blank and the default colour black.
    const std::vector<std::tuple<QPoint, QChar, QRgb>> characters = {
        {QPoint(11, 11), u'F', qRgb(255, 0, 0)},        {QPoint(21, 11), u'&', qRgb(0, 0, 0)},
        {QPoint(31, 11), u'<', qRgb(0x12, 0x34, 0x56)}, {QPoint(-3, 40), u'字', qRgb(1, 2, 3)},
        {QPoint(41, 11), u' ', qRgb(9, 9, 9)},
    };
    const QByteArray document = written(QSize(64, 48), qRgb(0xff, 0xee, 0xdd), font, characters);
    const SvgRead read = readSvg(document);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error + u'\n' + QString::fromUtf8(document)));
    QCOMPARE(read.width, u"64"_s);
    QCOMPARE(read.height, u"48"_s);
    QCOMPARE(read.background, u"#fed"_s);
    QCOMPARE(read.family, u"IPAPGothic"_s);
    // 14 points are 14 x 96 / 72 = 18.67 pixels.
    QCOMPARE(read.size, u"19"_s); // 14 points at 96 dots per inch, rounded as Qt draws them
    QCOMPARE(read.space, u"preserve"_s);

    QImage probe(1, 1, QImage::Format_RGB32);
    // Font metrics depend on the device's resolution. With the surface's own resolution set, the
    // ascent is the one that the printed glyphs have.
    setSurfaceResolution(probe);
    const int ascent = QFontMetrics(surfaceFont(font), &probe).ascent();
    QCOMPARE(read.texts.size(), characters.size());
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const auto &[cell, character, colour] = characters[i];
        const SvgText &t = read.texts[i];
        QCOMPARE(t.x, cell.x());
        QCOMPARE(t.y, cell.y() + ascent); // the baseline, one ascent below the cell's top
        QCOMPARE(t.text, QString(character));
        // Black is what SVG fills with by default, so the writer leaves the attribute out and the
        // text reads back with an empty fill.
        QCOMPARE(t.fill, colour == qRgb(0, 0, 0) ? QString() : QString::fromLatin1(svgColour(colour)));
    }
    // Well within the size each printed character may take.
    QVERIFY2(document.size() < 80 * qsizetype(characters.size()) + 300, document.constData());
}

void TestFormats::svgWithoutBackground()
{
    const QByteArray document = written(QSize(5, 5), Transparent, gothicFont(14), {{QPoint(1, 1), u'a', 0}});
    const SvgRead read = readSvg(document);
    QVERIFY(read.error.isEmpty());
    // A transparent background is written as no rectangle at all, so whatever lies behind the
    // image shows through.
    QVERIFY(!document.contains("<rect"));
    QCOMPARE(read.texts.size(), std::size_t(1));
}

void TestFormats::svgSinkFailure()
{
    // Counts how often the sink is called. It refuses the very first piece, so a second call would
    // mean that the writer had gone on after a failure.
    int pieces = 0;
    SvgWriter writer(
        [&](QByteArrayView) {
            ++pieces;
            return false;
        },
        QSize(5, 5), qRgb(255, 255, 255), gothicFont(14));
    // Enough characters for several pieces: after the refusal, none goes out.
    for (int i = 0; i < 100000; ++i)
        writer.add(QPoint(i % 5, i / 5), u'x', qRgb(1, 2, 3));
    // add reports nothing, so finish is where the caller learns of an earlier refusal.
    QVERIFY(!writer.finish());
    QCOMPARE(pieces, 1);
}

namespace {

// The batch's drawing of a whole picture: a canvas scale times the source's
// size on background, one band, the pen black.
QImage drawn(const QImage &source, const QString &text, int spacing, const QFont &font, int scale,
             QRgb background)
{
    // An opaque background needs no alpha, so the canvas is RGB32. Only a transparent one gets
    // ARGB32, in which unprinted pixels can stay clear.
    QImage canvas(source.size() * scale,
                  qAlpha(background) == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    canvas.fill(background);
    setSurfaceResolution(canvas);
    QFont scaled = font;
    // The glyphs grow with the canvas: 14 points at scale 2 are printed at 28.
    scaled.setPointSizeF(font.pointSizeF() * scale);
    const MosaicGlyphs glyphs(surfaceFont(scaled), text);
    // The rows from 0 to the canvas's height make a single band, so the whole picture is drawn in
    // one call.
    drawMosaicRows(source, PixelRows::of(canvas), glyphs, spacing, qRgb(0, 0, 0), 0, canvas.height(), scale);
    return canvas;
}

// Called by two _data functions, so that the bitmap and the SVG are tried with the same sizes,
// texts and scales.
void addLookCases()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<double>("points");
    QTest::addColumn<int>("scale");
    QTest::newRow("default settings") << QSize(100, 80) << u"Fernquill"_s << 10 << 14.0 << 1;
    QTest::newRow("twice") << QSize(100, 80) << u"Fernquill"_s << 10 << 14.0 << 2;
    QTest::newRow("kanji three times") << QSize(60, 50) << u"文字の絵"_s << 7 << 20.0 << 3;
    // With a spacing of 1, neighbouring glyphs overlap heavily, so the order in which they are
    // printed decides the pixels.
    QTest::newRow("spacing 1 twice") << QSize(20, 15) << u"ab"_s << 1 << 10.0 << 2;
    // The canvas is 10 x 8 pixels and the glyph is printed at 80 points, so it has to be clipped
    // at the edges and must not be written outside them.
    QTest::newRow("smaller than a glyph") << QSize(5, 4) << u"字"_s << 1 << 40.0 << 2;
    // These characters have a meaning in XML, which matters for the SVG test that shares this
    // table.
    QTest::newRow("symbols") << QSize(90, 60) << u"<&>\"'"_s << 8 << 14.0 << 1;
}

} // namespace

void TestFormats::scaledPrint_data()
{
    addLookCases();
}

// A larger scale samples the same source points and prints the same
// characters at scale times their places, scale times larger.
void TestFormats::scaledPrint()
{
    QFETCH(QSize, size);
    QFETCH(QString, text);
    QFETCH(int, spacing);
    QFETCH(double, points);
    QFETCH(int, scale);
    const QImage source = testkit::colourCoded(size);
    const QImage canvas = drawn(source, text, spacing, gothicFont(points), scale, qRgb(255, 255, 255));
    QCOMPARE(canvas.size(), size * scale);
    // The expected picture comes from the test kit's own printing and not from drawMosaicRows, so
    // a mistake in the latter shows up as a difference.
    const QString difference =
        testkit::firstDifference(canvas, testkit::expectedPrint(source, text, spacing, gothicFont(points),
                                                                scale, qRgb(255, 255, 255)));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// On a transparent canvas, alpha is 0 exactly where nothing was printed:
// where the same mosaic on white and on black differ.
void TestFormats::transparentCanvas()
{
    const QImage source = testkit::colourCoded(QSize(90, 70));
    const QFont font = gothicFont(14);
    const QImage clear = drawn(source, u"Fernquill"_s, 6, font, 2, Transparent);
    const QImage onWhite = drawn(source, u"Fernquill"_s, 6, font, 2, qRgb(255, 255, 255));
    const QImage onBlack = drawn(source, u"Fernquill"_s, 6, font, 2, qRgb(0, 0, 0));
    QCOMPARE(clear.format(), QImage::Format_ARGB32);
    qsizetype printed = 0;
    for (int y = 0; y < clear.height(); ++y)
        for (int x = 0; x < clear.width(); ++x) {
            // A printed pixel has its own colour whatever lies beneath, so the white and black
            // canvases agree there. Where they differ, the background shows through.
            const bool background = onWhite.pixel(x, y) != onBlack.pixel(x, y);
            const QRgb pixel = clear.pixel(x, y);
            if (background) {
                // The pixel must be the exact clear value. A half-blended glyph edge would also
                // differ between white and black, and would fail here.
                QCOMPARE(pixel, Transparent);
            } else {
                // RGB32 makes no promise about its top byte, so the alpha is set to full before
                // the comparison.
                QCOMPARE(pixel, onWhite.pixel(x, y) | 0xFF000000u);
                ++printed;
            }
        }
    // Keeps the test from passing on an empty canvas: of the 180 x 140 = 25200 pixels, more than
    // 1260 must be printed.
    QVERIFY(printed > clear.width() * clear.height() / 20);
}

void TestFormats::svgShowsTheBitmap_data()
{
    addLookCases();
}

// The SVG is the bitmap as text: a renderer's picture of it differs from the
// bitmap only at the glyphs' antialiased edges, and it holds every character
// that shows, once, at its place.
void TestFormats::svgShowsTheBitmap()
{
    QFETCH(QSize, size);
    QFETCH(QString, text);
    QFETCH(int, spacing);
    QFETCH(double, points);
    QFETCH(int, scale);
    const QImage source = testkit::colourCoded(size);
    const QFont font = gothicFont(points);
    QFont printFont = font;
    // The size is multiplied by the scale before surfaceFont is applied, in the same order as in
    // drawn, so that both outputs use the same font.
    printFont.setPointSizeF(points * scale);
    printFont = surfaceFont(printFont);
    const QImage bitmap = drawn(source, text, spacing, font, scale, qRgb(255, 255, 255));

    QTemporaryDir dir;
    const QString svg = dir.filePath(u"mosaic.svg"_s);
    const SaveResult saved =
        saveMosaicSvg(QFile::encodeName(svg), source, text, MosaicGlyphs(printFont, text), spacing, scale,
                      printFont, Canvas::StartingPen, qRgb(255, 255, 255));
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    QFile file(svg);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray document = file.readAll();
    const SvgRead read = readSvg(document);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));

    // Every character that shows in the bitmap, in the walk's order: those
    // whose glyph alone changes a pixel of a blank canvas.
    QImage probe(1, 1, QImage::Format_RGB32);
    setSurfaceResolution(probe);
    // An SVG text is placed by its baseline, while the mosaic's grid gives the top of a cell. The
    // ascent is the distance between them.
    const int ascent = QFontMetrics(printFont, &probe).ascent();
    std::vector<std::tuple<int, int, QString>> expected;
    for (const testkit::GridPoint &p : testkit::gridWalk(size, text, spacing)) {
        // The walk can name grid points that have no character or lie outside the source. There is
        // no pixel to take a colour from, so nothing is printed there.
        if (p.character.isEmpty() || !source.rect().contains(p.x, p.y))
            continue;
        // Each character gets a blank canvas of its own. On a shared one, a glyph hidden beneath a
        // later one could not be told from one that never shows.
        QImage alone(bitmap.size(), QImage::Format_RGB32);
        alone.fill(Qt::white);
        setSurfaceResolution(alone);
        {
            // The block ends the painter before the pixels are read, so its drawing is finished by
            // then.
            QPainter painter(&alone);
            painter.setFont(printFont);
            painter.setPen(Qt::black);
            painter.drawText(p.x * scale, p.y * scale + ascent, p.character);
        }
        // Looks for one pixel that is not white. The image has four bytes a pixel and so no
        // padding between rows, which lets it be read as one array.
        const bool shows =
            std::any_of(reinterpret_cast<const QRgb *>(alone.constBits()),
                        reinterpret_cast<const QRgb *>(alone.constBits()) + alone.width() * alone.height(),
                        [](QRgb pixel) { return pixel != 0xFFFFFFFFu; });
        if (shows)
            expected.emplace_back(p.x * scale, p.y * scale + ascent, p.character);
    }
    std::vector<std::tuple<int, int, QString>> written;
    // Keeps the document's order, since a later text covers an earlier one. The comparison below
    // therefore catches a character that is missing, doubled or out of turn.
    for (const SvgText &t : read.texts)
        written.emplace_back(t.x, t.y, t.text);
    QCOMPARE(written, expected);
    QVERIFY2(document.size() <= 80 * qsizetype(written.size()) + 400,
             qPrintable(u"%1 bytes for %2 characters"_s.arg(document.size()).arg(written.size())));

    // This comes after the checks of places and texts, so those still run on a machine without the
    // renderer, where only the pixel comparison is skipped.
    const QImage rendered = testkit::renderedSvg(svg).convertToFormat(QImage::Format_RGB32);
    if (rendered.isNull())
        QSKIP("rsvg-convert is missing (tools/deps.sh test installs it)");
    QCOMPARE(rendered.size(), bitmap.size());
    // Counts the differing pixels that antialiased edges do not explain. Up to 3 in 100 may
    // differ, as the renderer draws its glyphs with its own rules.
    const double share = testkit::shareBeyondEdges(rendered, bitmap);
    QVERIFY2(share <= 0.03, qPrintable(u"%1 %% of the pixels differ"_s.arg(share * 100, 0, 'f', 2)));
}

// Sets up the application object first, which fonts and painting need before the first test runs.
QTEST_MAIN(TestFormats)
#include "test_formats.moc"
