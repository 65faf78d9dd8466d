// The window's rules without a widget: numbers, progress, scroll ranges, how
// messages are announced, and the contrast of the focus ring's inks.

#include "gui/rules/contrast.h"
#include "gui/rules/messages.h"
#include "gui/rules/numbers.h"
#include "gui/rules/runrules.h"
#include "gui/rules/scroll.h"

#include "kit/windowkit.h"

#include <QColor>
#include <QTest>

using namespace bf;
using namespace Qt::Literals::StringLiterals;

// Checks the window's rules as plain functions from values to values, with no widget and no
// application object. Each check is a pair: a _data slot fills a table, and its partner runs once
// per row and compares one call with the row's expected result. Where a rule can decline to
// answer, the table has a flag column, and the expected value counts only if the flag is set. The
// last pair adds a sweep over many colours to each row. No state passes between the slots.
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
    void scrollMaximum_data();
    void scrollMaximum();
    void messageAnnouncements_data();
    void messageAnnouncements();
    void contrastRatios_data();
    void contrastRatios();
    void focusInksStandOutOverAnyColour_data();
    void focusInksStandOutOverAnyColour();
};

// The longest number at the front of the text counts, after leading blanks, and what follows is
// ignored. An exponent is taken only when it has digits: "1e2x" gives 100, but "3e" gives 3. Text
// without a number gives 0, so a caller cannot tell it from a typed "0".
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

// In contrast to leadingNumber, the whole text must be a number, with blanks allowed only around
// it. An empty optional marks a refusal, which keeps "0" apart from empty text.
void TestRules::strictNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("whole") << u"14"_qs << true << 14.0;
    QTest::newRow("zero") << u"0"_qs << true << 0.0;
    QTest::newRow("blanks around") << u" 3 "_qs << true << 3.0;
    // The 0.0 of a refused row only fills the column; it is not compared.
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
    // 29 / 100 has no exact binary form, and times 100 it comes to just under 29, which is cut to
    // 28. Multiplying first would give 2900 / 100 = 29, so the order of the two steps is part of
    // the rule.
    QTest::newRow("29 of 100, division first") << 29.0 << 100.0 << qint64(28);
    QTest::newRow("101 of 100, not capped") << 101.0 << 100.0 << qint64(101);
    QTest::newRow("31 of 50") << 31.0 << 50.0 << qint64(62);
    // A grid position beyond the picture's height gives a figure over 100: 61 / 50 is 1.22, hence
    // 122.
    QTest::newRow("61 of 50") << 61.0 << 50.0 << qint64(122);
}

void TestRules::progressFigure()
{
    QFETCH(double, gridY);
    QFETCH(double, height);
    QFETCH(qint64, figure);
    QCOMPARE(bf::progressFigure(gridY, height), figure);
}

// The maximum is the surface's size less the view's, rounded to a whole number that must fit a
// qint16. Beyond 32767 there is no value at all, rather than one that is clamped or wrapped.
void TestRules::scrollMaximum_data()
{
    QTest::addColumn<float>("surface");
    QTest::addColumn<float>("view");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<int>("maximum");
    QTest::newRow("one wider") << 248.0f << 247.0f << true << 1;
    // Adding an int to a float gives a float, which the column's type requires. Whole numbers of
    // this size are exact in a float, so the difference is exactly 32767.
    QTest::newRow("largest") << 32767.0f + 247 << 247.0f << true << 32767;
    QTest::newRow("one too large") << 32768.0f + 247 << 247.0f << false << 0;
    // Halves go to the even neighbour: 2.5 down to 2 and 3.5 up to 4. Rounding halves upwards
    // would give 3 in this row.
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

void TestRules::messageAnnouncements_data()
{
    QTest::addColumn<qint16>("code");
    QTest::addColumn<int>("announcement");
    // Taking the enum types here lets the compiler check each row, while the table itself holds
    // plain integers of exactly the columns' types.
    const auto row = [](const char *name, MessageCode code, Announcement announcement) {
        QTest::newRow(name) << qint16(code) << int(announcement);
    };
    row("drop prompt", DropPrompt, Announcement::Status);
    row("ready to run", ReadyToRun, Announcement::Status);
    row("progress: told by its name only", Progress, Announcement::None);
    row("saved", Saved, Announcement::Status);
    row("stopped", Stopped, Announcement::Status);
    // The four refusals and failures from here on are alerts; the other messages are at most a
    // status.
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
    // Swapping the colours must not change the ratio, so the lighter one has to be found by
    // luminance and not by its place among the arguments.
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
    // The expected figures are rounded to two decimals, so the comparison allows for that: pure
    // red on white comes to about 3.998, listed as 4.0.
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
    // For a colour between the inks in luminance, its contrasts with the two multiply to the
    // contrast of the inks themselves. The further apart the inks are, the better the worst case
    // in the middle; the sweep below checks the figure of 3 itself.
    QVERIFY(testkit::contrast(QColor::fromRgb(inks.dark), QColor::fromRgb(inks.light)) >= 8.5);
    for (int r = 0; r < 256; r += 15) {
        // 255 is a multiple of both 5 and 15, so the sweep includes the cube's corners. Green
        // weighs most in luminance and gets the finer step: 18 x 52 x 18 = 16,848 colours for each
        // highlight.
        for (int g = 0; g < 256; g += 5) {
            for (int b = 0; b < 256; b += 15) {
                const QColor under = QColor::fromRgb(qRgb(r, g, b));
                const QColor ink = QColor::fromRgb(focusInkOver(under.rgb(), inks));
                // A failure returns from the slot at once, so the message names the first colour
                // that fails for this highlight.
                QVERIFY2(testkit::contrast(under, ink) >= 3,
                         qPrintable(under.name() + u" under "_s + ink.name()));
            }
        }
    }
}

QTEST_APPLESS_MAIN(TestRules)
#include "test_rules.moc"
