// The pure rules: numbers, progress, output path, names and scroll ranges.

#include "gui/rules/contrast.h"
#include "gui/rules/messages.h"
#include "gui/rules/numbers.h"
#include "gui/rules/runrules.h"
#include "gui/rules/scroll.h"
#include "mosaic/mosaic.h"
#include "mosaic/resultname.h"
#include "pictures/names.h"

#include "kit/windowkit.h"

#include <QColor>
#include <QTest>

using namespace bf;
using namespace Qt::Literals::StringLiterals;

class TestRules : public QObject
{
    Q_OBJECT

private slots:
    void leadingNumber_data();
    void leadingNumber();
    void strictNumber_data();
    void strictNumber();
    void shortestDecimal_data();
    void shortestDecimal();
    void progressFigure_data();
    void progressFigure();
    void charCycleRunsThroughZero();
    void outputPath_data();
    void outputPath();
    void outputPathFitsTheFileSystem();
    void resultNameOfAnySource_data();
    void resultNameOfAnySource();
    void outputPathOfABytesName();
    void scrollMaximum_data();
    void scrollMaximum();
    void messageAnnouncements_data();
    void messageAnnouncements();
    void contrastRatios_data();
    void contrastRatios();
    void focusInksStandOutOverAnyColour_data();
    void focusInksStandOutOverAnyColour();
};

void TestRules::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("whole") << u"10"_qs << 10.0;
    QTest::newRow("leading blanks") << u"  \t7"_qs << 7.0;
    QTest::newRow("trailing text") << u"12px"_qs << 12.0;
    QTest::newRow("fraction") << u"2.5"_qs << 2.5;
    QTest::newRow("bare fraction") << u".5"_qs << 0.5;
    QTest::newRow("exponent") << u"1e2x"_qs << 100.0;
    QTest::newRow("dangling exponent") << u"3e"_qs << 3.0;
    QTest::newRow("negative") << u"-4"_qs << -4.0;
    QTest::newRow("no number") << u"abc"_qs << 0.0;
    QTest::newRow("empty") << QString() << 0.0;
    QTest::newRow("sign only") << u"-"_qs << 0.0;
    QTest::newRow("blank inside ends it") << u"1 2"_qs << 1.0;
}

void TestRules::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(bf::leadingNumber(text), value);
}

void TestRules::strictNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("whole") << u"14"_qs << true << 14.0;
    QTest::newRow("zero") << u"0"_qs << true << 0.0;
    QTest::newRow("blanks around") << u" 3 "_qs << true << 3.0;
    QTest::newRow("trailing text") << u"12px"_qs << false << 0.0;
    QTest::newRow("empty") << QString() << false << 0.0;
}

void TestRules::strictNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    const std::optional<double> n = bf::strictNumber(text);
    QCOMPARE(n.has_value(), ok);
    if (ok)
        QCOMPARE(*n, value);
}

void TestRules::shortestDecimal_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("15") << 15.0 << u"15"_qs;
    QTest::newRow("9") << 9.0 << u"9"_qs;
    QTest::newRow("0") << 0.0 << u"0"_qs;
    QTest::newRow("100") << 100.0 << u"100"_qs;
    QTest::newRow("a million, no exponent") << 1e6 << u"1000000"_qs;
    QTest::newRow("fraction") << 2.5 << u"2.5"_qs;
    QTest::newRow("negative") << -1.0 << u"-1"_qs;
}

void TestRules::shortestDecimal()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(bf::shortestDecimal(value), text);
}

void TestRules::progressFigure_data()
{
    QTest::addColumn<double>("gridY");
    QTest::addColumn<double>("height");
    QTest::addColumn<qint64>("figure");
    QTest::newRow("11 of 100") << 11.0 << 100.0 << qint64(11);
    QTest::newRow("29 of 100, division first") << 29.0 << 100.0 << qint64(28);
    QTest::newRow("101 of 100, not capped") << 101.0 << 100.0 << qint64(101);
    QTest::newRow("31 of 50") << 31.0 << 50.0 << qint64(62);
    QTest::newRow("61 of 50") << 61.0 << 50.0 << qint64(122);
}

void TestRules::progressFigure()
{
    QFETCH(double, gridY);
    QFETCH(double, height);
    QFETCH(qint64, figure);
    QCOMPARE(bf::progressFigure(gridY, height), figure);
}

void TestRules::charCycleRunsThroughZero()
{
    QList<int> seen;
    int pos = 0;
    for (int i = 0; i < 7; ++i) {
        seen << pos;
        pos = bf::nextCharPos(pos, 2);
    }
    QCOMPARE(seen, (QList<int>{0, 1, 2, 0, 1, 2, 0}));
}

void TestRules::outputPath_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << u"/pics/cat"_qs << u"Fernquill"_qs << u"/pics/cat(Fernquill).bmp"_qs;
    QTest::newRow("japanese") << u"/pics/猫"_qs << u"あい"_qs << u"/pics/猫(あい).bmp"_qs;
    QTest::newRow("blanks stay") << u"/p/a"_qs << u"  "_qs << u"/p/a(  ).bmp"_qs;
    QTest::newRow("slash and dots") << u"/p/a"_qs << u"../x/y"_qs << u"/p/a(.._x_y).bmp"_qs;
    QTest::newRow("backslash") << u"/p/a"_qs << u"a\\b"_qs << u"/p/a(a_b).bmp"_qs;
    QTest::newRow("nul") << u"/p/a"_qs << QString(u"a"_qs + QChar(0) + u"b"_qs) << u"/p/a(a_b).bmp"_qs;
    QTest::newRow("pasted line break") << u"/p/t"_qs << u"a\r\nb"_qs << u"/p/t(a__b).bmp"_qs;
    QTest::newRow("tab") << u"/p/t"_qs << u"\t"_qs << u"/p/t(_).bmp"_qs;
    QTest::newRow("delete and a C1 control") << u"/p/t"_qs << u"a\u007f\u0085b"_qs << u"/p/t(a__b).bmp"_qs;
    QTest::newRow("no folder") << u"cat"_qs << u"F"_qs << u"cat(F).bmp"_qs;
}

void TestRules::outputPath()
{
    QFETCH(QString, base);
    QFETCH(QString, text);
    QFETCH(QString, path);
    QCOMPARE(bf::outputPath(base, text), path);
}

void TestRules::outputPathFitsTheFileSystem()
{
    const QString base = u"/tmp/photo"_qs;
    const QString text = QString(300, u'字'); // 3 bytes each in UTF-8
    const QString path = bf::outputPath(base, text);
    const QString name = path.mid(5);
    QVERIFY(name.toUtf8().size() <= 255);
    QVERIFY(name.toUtf8().size() > 255 - 3);
    QVERIFY(path.startsWith(u"/tmp/photo("));
    QVERIFY(path.endsWith(u").bmp"));

    // A pair of surrogates is never cut in half.
    QString pairs;
    for (int i = 0; i < 100; ++i)
        pairs += QString::fromUcs4(U"😀");
    const QString cut = bf::outputPath(base, pairs);
    QVERIFY(!cut.isEmpty());
    QVERIFY(cut.mid(5).toUtf8().size() <= 255);
    QVERIFY(cut.mid(5).toUtf8().size() > 255 - 4);
    QCOMPARE(QString::fromUtf8(cut.toUtf8()), cut);

    // One- and two-byte characters count as such.
    const QString mixed = bf::outputPath(base, QString(2, u'a') + QString(300, u'é'));
    QCOMPARE(mixed.mid(5).toUtf8().size(), 255);
}

void TestRules::resultNameOfAnySource_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("path");
    QTest::newRow("bmp as the window names it") << u"/p/cat.bmp"_qs << u".bmp"_qs << u"/p/cat(F).bmp"_qs;
    QTest::newRow("upper-case bmp") << u"/p/cat.BMP"_qs << u".bmp"_qs << u"/p/cat(F).bmp"_qs;
    QTest::newRow("bmp to png") << u"/p/cat.bmp"_qs << u".png"_qs << u"/p/cat(F).png"_qs;
    QTest::newRow("jpeg to svg") << u"/p/photo.jpeg"_qs << u".svg"_qs << u"/p/photo(F).svg"_qs;
    QTest::newRow("last dot only") << u"/p/a.tar.png"_qs << u".png"_qs << u"/p/a.tar(F).png"_qs;
    QTest::newRow("no extension") << u"/p/scan"_qs << u".png"_qs << u"/p/scan(F).png"_qs;
    QTest::newRow("dot in the folder only") << u"/p.d/scan"_qs << u".png"_qs << u"/p.d/scan(F).png"_qs;
    QTest::newRow("all extension") << u"/p/.bmp"_qs << u".bmp"_qs << u"/p/(F).bmp"_qs;
    QTest::newRow("hidden with extension") << u"/p/.scan.jpg"_qs << u".png"_qs << u"/p/.scan(F).png"_qs;
    QTest::newRow("trailing dot") << u"/p/scan."_qs << u".png"_qs << u"/p/scan(F).png"_qs;
    QTest::newRow("bare name") << u"scan.jpg"_qs << u".png"_qs << u"scan(F).png"_qs;
}

void TestRules::resultNameOfAnySource()
{
    QFETCH(QString, source);
    QFETCH(QString, extension);
    QFETCH(QString, path);
    QCOMPARE(bf::outputPath(bf::withoutExtension(source), u"F"_qs, extension), path);
    // What the window names its result stays as it was.
    if (bf::hasBitmapExtension(source))
        QCOMPARE(bf::withoutExtension(source), *bf::CutName(source));
}

void TestRules::scrollMaximum_data()
{
    QTest::addColumn<float>("surface");
    QTest::addColumn<float>("view");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<int>("maximum");
    QTest::newRow("one wider") << 248.0f << 247.0f << true << 1;
    QTest::newRow("largest") << 32767.0f + 247 << 247.0f << true << 32767;
    QTest::newRow("one too large") << 32768.0f + 247 << 247.0f << false << 0;
    QTest::newRow("tie to even down") << 2.5f << 0.0f << true << 2;
    QTest::newRow("tie to even up") << 3.5f << 0.0f << true << 4;
}

void TestRules::scrollMaximum()
{
    QFETCH(float, surface);
    QFETCH(float, view);
    QFETCH(bool, fits);
    QFETCH(int, maximum);
    const std::optional<qint16> m = bf::scrollMaximum(surface, view);
    QCOMPARE(m.has_value(), fits);
    if (fits)
        QCOMPARE(int(*m), maximum);
}

void TestRules::outputPathOfABytesName()
{
    const QString base = bf::pathFromBytes("/tmp/\x89\xe6\x91\x9c");
    const QString path = bf::outputPath(base, u"字"_qs);
    QCOMPARE(bf::pathToBytes(path), QByteArray("/tmp/\x89\xe6\x91\x9c(\xe5\xad\x97).bmp"));
    // A byte that is no UTF-8 takes one byte of the name, not three.
    const QString longest = bf::outputPath(base, QString(300, u'a'));
    QCOMPARE(bf::pathToBytes(longest).mid(5).size(), 255);
    // A lone surrogate typed into the text cannot pass for a byte of the name.
    const QString typed = bf::outputPath(u"/tmp/a"_qs, QString(QChar(0xDC89)));
    QCOMPARE(bf::pathToBytes(typed), QByteArray("/tmp/a(\xef\xbf\xbd).bmp"));
}

void TestRules::messageAnnouncements_data()
{
    QTest::addColumn<qint16>("code");
    QTest::addColumn<int>("announcement");
    const auto row = [](const char *name, MessageCode code, Announcement announcement) {
        QTest::newRow(name) << qint16(code) << int(announcement);
    };
    row("drop prompt", DropPrompt, Announcement::Status);
    row("ready to run", ReadyToRun, Announcement::Status);
    row("progress: told by its name only", Progress, Announcement::None);
    row("saved", Saved, Announcement::Status);
    row("stopped", Stopped, Announcement::Status);
    row("no mosaic text", NoMosaicText, Announcement::Alert);
    row("mosaic text too long", MosaicTextTooLong, Announcement::Alert);
    row("not a bitmap", NotABitmap, Announcement::Alert);
    row("save failed", SaveFailed, Announcement::Alert);
}

void TestRules::messageAnnouncements()
{
    QFETCH(qint16, code);
    QFETCH(int, announcement);
    QCOMPARE(int(announcementOf(code)), announcement);
}

// Figures the accessibility guidelines' own tools give for these pairs.
void TestRules::contrastRatios_data()
{
    QTest::addColumn<QRgb>("a");
    QTest::addColumn<QRgb>("b");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << qRgb(0, 0, 0) << qRgb(255, 255, 255) << 21.0;
    QTest::newRow("white on black") << qRgb(255, 255, 255) << qRgb(0, 0, 0) << 21.0;
    QTest::newRow("the same") << qRgb(0x30, 0x8c, 0xc6) << qRgb(0x30, 0x8c, 0xc6) << 1.0;
    QTest::newRow("#767676 on white") << qRgb(0x76, 0x76, 0x76) << qRgb(255, 255, 255) << 4.54;
    QTest::newRow("disabled grey on Fusion's window")
        << qRgb(0xbe, 0xbe, 0xbe) << qRgb(0xef, 0xef, 0xef) << 1.61;
    QTest::newRow("pure red on white") << qRgb(255, 0, 0) << qRgb(255, 255, 255) << 4.0;
}

void TestRules::contrastRatios()
{
    QFETCH(QRgb, a);
    QFETCH(QRgb, b);
    QFETCH(double, ratio);
    QVERIFY2(std::abs(contrastRatio(a, b) - ratio) < 0.01, qPrintable(QString::number(contrastRatio(a, b))));
}

// Whatever the highlight, one of its two inks stands out at least 3 : 1,
// by the tests' own measure, against every colour of a sweep through the cube.
void TestRules::focusInksStandOutOverAnyColour_data()
{
    QTest::addColumn<QRgb>("highlight");
    QTest::newRow("Fusion's blue") << qRgb(0x30, 0x8c, 0xc6);
    QTest::newRow("Breeze's blue") << qRgb(0x3d, 0xae, 0xe9);
    QTest::newRow("grey") << qRgb(0x80, 0x80, 0x80);
    QTest::newRow("yellow") << qRgb(255, 255, 0);
    QTest::newRow("dark red") << qRgb(0x80, 0, 0);
}

void TestRules::focusInksStandOutOverAnyColour()
{
    QFETCH(QRgb, highlight);
    const FocusInks inks = focusInks(highlight);
    QVERIFY(testkit::contrast(QColor::fromRgb(inks.dark), QColor::fromRgb(inks.light)) >= 8.5);
    for (int r = 0; r < 256; r += 15) {
        for (int g = 0; g < 256; g += 5) {
            for (int b = 0; b < 256; b += 15) {
                const QColor under = QColor::fromRgb(qRgb(r, g, b));
                const QColor ink = QColor::fromRgb(focusInkOver(under.rgb(), inks));
                QVERIFY2(testkit::contrast(under, ink) >= 3,
                         qPrintable(under.name() + u" under "_s + ink.name()));
            }
        }
    }
}

QTEST_APPLESS_MAIN(TestRules)
#include "test_rules.moc"
