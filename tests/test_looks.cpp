// The looks of a result: its background, scale and font, as the batch's
// options name them, and the PNG format's size on what the mosaic
// draws.

#include "kit/mosaickit.h"
#include "kit/picturekit.h"
#include "mosaic/fonts.h"
#include "mosaic/looks.h"
#include "pictures/pngwrite.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace bf;
using namespace Qt::Literals::StringLiterals;

// Checks the parsing of a background and a scale, the lookup of a font family, and the size of the
// PNG files written. Each `_data` slot fills a table, and the slot of the same name runs once per
// row, fetching the columns by name and type. In the parsing tables an empty optional means the
// text must be refused. The PNG check draws a mosaic, saves it to a temporary directory and
// compares the file's size with that of Qt's own encoding of the same image.
Q_DECLARE_METATYPE(std::optional<QRgb>)
Q_DECLARE_METATYPE(std::optional<int>)

class TestLooks : public QObject
{
    Q_OBJECT

private slots:
    void pngNoLargerThanQtsWriter_data();
    void pngNoLargerThanQtsWriter();
    void backgrounds_data();
    void backgrounds();
    void scales_data();
    void scales();
    void fontFamilies();
};

void TestLooks::backgrounds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QRgb>>("colour");
    QTest::newRow("hex") << u"#12ab3C"_s << std::optional<QRgb>(qRgb(0x12, 0xab, 0x3c));
    QTest::newRow("name") << u"navy"_s << std::optional<QRgb>(qRgb(0, 0, 128));
    QTest::newRow("name in capitals") << u"White"_s << std::optional<QRgb>(qRgb(255, 255, 255));
    QTest::newRow("black") << u"#000000"_s << std::optional<QRgb>(qRgb(0, 0, 0));
    // An optional that holds Transparent is an accepted answer, unlike the empty optional of the
    // refused rows below.
    QTest::newRow("transparent") << u"transparent"_s << std::optional<QRgb>(Transparent);
    // QColor would take this and the next text as colours, so parseBackground has to be stricter:
    // a hash needs exactly six hex digits after it.
    QTest::newRow("short hex") << u"#fff"_s << std::optional<QRgb>();
    QTest::newRow("hex with alpha") << u"#80ffffff"_s << std::optional<QRgb>();
    QTest::newRow("no hash") << u"ffffff"_s << std::optional<QRgb>();
    QTest::newRow("not hex") << u"#gggggg"_s << std::optional<QRgb>();
    QTest::newRow("unknown name") << u"blurple"_s << std::optional<QRgb>();
    QTest::newRow("empty") << QString() << std::optional<QRgb>();
}

void TestLooks::backgrounds()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QRgb>, colour);
    QCOMPARE(parseBackground(text), colour);
}

void TestLooks::scales_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<int>>("scale");
    QTest::newRow("one") << u"1"_s << std::optional<int>(1);
    QTest::newRow("two") << u"2"_s << std::optional<int>(2);
    QTest::newRow("leading zero") << u"03"_s << std::optional<int>(3);
    // Ties the text to the constant: if MaxScale moves from 16384, this row or the next fails.
    QTest::newRow("largest") << u"16384"_s << std::optional<int>(MaxScale);
    QTest::newRow("past the largest") << u"16385"_s << std::optional<int>();
    // Too large for a 32-bit int, so it must be refused and not wrapped into some valid scale.
    QTest::newRow("far past") << u"99999999999"_s << std::optional<int>();
    QTest::newRow("zero") << u"0"_s << std::optional<int>();
    QTest::newRow("negative") << u"-2"_s << std::optional<int>();
    // QString::toInt would read this as 2, and the blank row's text too; parseScale must accept
    // neither.
    QTest::newRow("plus") << u"+2"_s << std::optional<int>();
    QTest::newRow("fraction") << u"1.5"_s << std::optional<int>();
    QTest::newRow("trailing text") << u"2x"_s << std::optional<int>();
    QTest::newRow("blank") << u" 2"_s << std::optional<int>();
    QTest::newRow("empty") << QString() << std::optional<int>();
}

void TestLooks::scales()
{
    QFETCH(QString, text);
    QFETCH(std::optional<int>, scale);
    QCOMPARE(parseScale(text), scale);
}

void TestLooks::fontFamilies()
{
    // The stand-in the window draws with is installed with the program.
    QCOMPARE(resolveFamily(u"IPAPGothic"_s), u"IPAPGothic"_s);
    // Case is ignored in the lookup, but the answer has the family's own spelling.
    QCOMPARE(resolveFamily(u"ipapgothic"_s), u"IPAPGothic"_s);
    QCOMPARE(resolveFamily(u"No Such Family Anywhere"_s), std::nullopt);
    QCOMPARE(resolveFamily(QString()), std::nullopt);
    // A font's localized name is its name too.
    QCOMPARE(resolveFamily(u"IPAゴシック"_s), u"IPAGothic"_s);
    // An empty family resolves to nothing above, yet here it gives the default Gothic at the size
    // asked for.
    QCOMPARE(mosaicFont(QString(), 14), gothicFont(14));
    const QFont chosen = mosaicFont(u"IPAGothic"_s, 20);
    QCOMPARE(chosen.family(), u"IPAGothic"_s);
    QCOMPARE(chosen.pointSizeF(), 20.0);
}

void TestLooks::pngNoLargerThanQtsWriter_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRgb>("background");
    QTest::newRow("1920 x 1080") << QSize(1920, 1080) << qRgb(255, 255, 255);
    QTest::newRow("640 x 480") << QSize(640, 480) << qRgb(255, 255, 255);
    QTest::newRow("640 x 480, transparent") << QSize(640, 480) << Transparent;
}

// On what the program draws, the writer's files are no larger than those of
// Qt's writer (libpng's adaptive filters at zlib's default level).
void TestLooks::pngNoLargerThanQtsWriter()
{
    QFETCH(QSize, size);
    QFETCH(QRgb, background);
    const QImage result = testkit::drawnInBands(testkit::colourCoded(size), u"Fernquill"_s, 10,
                                                gothicFont(14), {.background = background});
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.png"_s);
    // Must pass before the size is read: QFileInfo gives 0 for a missing file, which would satisfy
    // the comparison below.
    QVERIFY(savePng(result, QFile::encodeName(path)).ok());
    const qint64 written = QFileInfo(path).size();
    const qint64 qts = testkit::encoded(result, "png").size();
    // Equal sizes pass.
    QVERIFY2(written <= qts, qPrintable(u"%1 bytes, Qt's writer %2"_s.arg(written).arg(qts)));
}

// Supplies a main with the application object that Qt's font classes need before the slots run.
QTEST_MAIN(TestLooks)
#include "test_looks.moc"
