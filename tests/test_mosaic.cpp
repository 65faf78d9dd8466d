// The run's walk without a window: its character cycle, point by point onto
// a canvas, and in bands straight into an image, with the same pixels, at any
// scale and on a transparent canvas too.

#include "kit/mosaickit.h"
#include "kit/picturekit.h"
#include "mosaic/canvas.h"
#include "mosaic/fonts.h"
#include "mosaic/gridwalk.h"
#include "mosaic/looks.h"
#include "mosaic/mosaic.h"

#include <QTest>

using namespace bf;
using namespace Qt::Literals::StringLiterals;
using testkit::addLookCases;

class TestMosaic : public QObject
{
    Q_OBJECT

private slots:
    void walkPrintsTheExpectedMosaic_data();
    void walkPrintsTheExpectedMosaic();
    void scaledPrint_data();
    void scaledPrint();
    void transparentCanvas();
    void bandsGiveTheWalksPixels_data();
    void bandsGiveTheWalksPixels();
    void theWalksRowsAloneGiveItsPixels_data();
    void theWalksRowsAloneGiveItsPixels();
    void aPointWithoutColourKeepsThePen();
    void glyphsByPosition();
    void charCycleRunsThroughZero();
};

namespace {

// What the window's run makes: a white canvas the source's size with the
// Gothic at the size, walked from start to end.
QImage walked(const QImage &source, const QString &text, double spacing, double points,
              QRgb pen = qRgb(0, 0, 0))
{
    Canvas from;
    if (!from.setPicture(source, true))
        qFatal("no memory for the source");
    Canvas canvas(source.size(), qRgb(255, 255, 255), pen);
    canvas.setFont(gothicFont(points));
    const MosaicGlyphs glyphs(canvas.printFont(), text);
    MosaicWalk walk(from, canvas, glyphs, spacing);
    walk.walkToEnd();
    return canvas.snapshot();
}

void addCases()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("spacing"); // whole, as the batch takes it
    QTest::addColumn<double>("points");
    QTest::newRow("default settings") << QSize(100, 80) << u"Fernquill"_s << 10.0 << 14.0;
    QTest::newRow("spacing 1") << QSize(30, 25) << u"ab"_s << 1.0 << 14.0;
    QTest::newRow("kanji, large") << QSize(120, 90) << u"文字の絵"_s << 7.0 << 40.0;
    QTest::newRow("one character") << QSize(50, 50) << u"A"_s << 5.0 << 14.0;
    QTest::newRow("smaller than one glyph") << QSize(5, 4) << u"字"_s << 1.0 << 60.0;
    QTest::newRow("1 x 1") << QSize(1, 1) << u"x"_s << 1.0 << 14.0;
    QTest::newRow("one pixel wide") << QSize(1, 40) << u"x"_s << 3.0 << 14.0;
    QTest::newRow("one pixel high") << QSize(40, 1) << u"x"_s << 3.0 << 14.0;
    QTest::newRow("blanks only") << QSize(40, 30) << u"   "_s << 4.0 << 14.0;
    QTest::newRow("spacing wider than the picture") << QSize(9, 9) << u"Mw"_s << 20.0 << 14.0;
    // The ring reaches above the cell: the last row, outside the picture,
    // shows it in the colour of the last point inside.
    QTest::newRow("a glyph above its cell on the last row") << QSize(30, 21) << u"Å"_s << 10.0 << 14.0;
    QTest::newRow("a long text") << QSize(90, 70) << QString(u"あいうえおかきくけこ"_s).repeated(20) << 3.0
                                 << 12.0;
    // The last row, below the picture, keeps the colour of the row above's
    // last point inside, at x = 31, which printed nothing.
    QTest::newRow("the last row in the colour of the right edge above")
        << QSize(40, 21) << u"Å"_s << 10.0 << 14.0;
    // Beyond the picture the cycle goes on: the hook reaches back into it
    // from x = 6, and the ring up from y = 6, in the pen.
    QTest::newRow("spacing beyond the picture's width") << QSize(4, 120) << u"\u0192"_s << 5.0 << 60.0;
    QTest::newRow("spacing beyond the picture's height") << QSize(40, 3) << u"Å"_s << 5.0 << 60.0;
}

} // namespace

void TestMosaic::walkPrintsTheExpectedMosaic_data()
{
    addCases();
    // The window's spacing may be a fraction. A point takes its colour and
    // prints in the pixel it falls in, halves rounded up: x = 2.75 in 3, 4.5
    // in 5, 6.25 in 6, and 39.5 in 40, outside a picture 40 wide.
    QTest::newRow("a fractional spacing") << QSize(40, 30) << u"\u0192ab"_s << 1.75 << 14.0;
}

void TestMosaic::walkPrintsTheExpectedMosaic()
{
    QFETCH(QSize, size);
    QFETCH(QString, text);
    QFETCH(double, spacing);
    QFETCH(double, points);
    const QImage source = testkit::colourCoded(size);
    const QString difference = testkit::firstDifference(
        walked(source, text, spacing, points), testkit::expectedMosaic(source, text, spacing, points));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestMosaic::scaledPrint_data()
{
    addLookCases();
}

// A larger scale samples the same source points and prints the same
// characters at scale times their places, scale times larger.
void TestMosaic::scaledPrint()
{
    const auto [size, text, spacing, points, scale, source] = testkit::fetchedLookCase();
    const QImage canvas = testkit::drawnInBands(source, text, spacing, gothicFont(points), {.scale = scale});
    QCOMPARE(canvas.size(), size * scale);
    const QString difference =
        testkit::firstDifference(canvas, testkit::expectedPrint(source, text, spacing, gothicFont(points),
                                                                scale, qRgb(255, 255, 255)));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// On a transparent canvas, alpha is 0 exactly where nothing was printed:
// where the same mosaic on white and on black differ.
void TestMosaic::transparentCanvas()
{
    const QImage source = testkit::colourCoded(QSize(90, 70));
    const QFont font = gothicFont(14);
    const QImage clear =
        testkit::drawnInBands(source, u"Fernquill"_s, 6, font, {.scale = 2, .background = Transparent});
    const QImage onWhite = testkit::drawnInBands(source, u"Fernquill"_s, 6, font, {.scale = 2});
    const QImage onBlack =
        testkit::drawnInBands(source, u"Fernquill"_s, 6, font, {.scale = 2, .background = qRgb(0, 0, 0)});
    QCOMPARE(clear.format(), QImage::Format_ARGB32);
    qsizetype printed = 0;
    for (int y = 0; y < clear.height(); ++y)
        for (int x = 0; x < clear.width(); ++x) {
            const bool background = onWhite.pixel(x, y) != onBlack.pixel(x, y);
            const QRgb pixel = clear.pixel(x, y);
            if (background) {
                QCOMPARE(pixel, Transparent);
            } else {
                QCOMPARE(pixel, onWhite.pixel(x, y) | 0xFF000000u);
                ++printed;
            }
        }
    QVERIFY(printed > clear.width() * clear.height() / 20);
}

void TestMosaic::bandsGiveTheWalksPixels_data()
{
    addCases();
}

void TestMosaic::bandsGiveTheWalksPixels()
{
    QFETCH(QSize, size);
    QFETCH(QString, text);
    QFETCH(double, spacing);
    QFETCH(double, points);
    const int wholeSpacing = int(spacing); // the batch's: the shared rows are whole
    const QImage source = testkit::colourCoded(size);
    const QImage expected = walked(source, text, spacing, points);
    for (const int band : {size.height(), 1, 3, 16}) {
        const QString difference = testkit::firstDifference(
            testkit::drawnInBands(source, text, wholeSpacing, gothicFont(points), {.bandHeight = band}),
            expected);
        QVERIFY2(difference.isEmpty(), qPrintable(u"bands of %1 rows: "_s.arg(band) + difference));
        const QString alone =
            testkit::firstDifference(testkit::drawnInBands(source, text, wholeSpacing, gothicFont(points),
                                                           {.bandHeight = band, .rowsOfTheirOwn = true}),
                                     expected);
        QVERIFY2(alone.isEmpty(), qPrintable(u"bands of %1 rows of their own: "_s.arg(band) + alone));
    }
}

void TestMosaic::theWalksRowsAloneGiveItsPixels_data()
{
    addCases();
}

// A source of which only the rows of the walk's grid are held (each row of
// the fixture has colours of its own) gives the walk's pixels, and the same
// characters shown.
void TestMosaic::theWalksRowsAloneGiveItsPixels()
{
    QFETCH(QSize, size);
    QFETCH(QString, text);
    QFETCH(double, spacing);
    QFETCH(double, points);
    const int wholeSpacing = int(spacing); // the batch's: the shared rows are whole
    const QImage source = testkit::colourCoded(size);
    const KeptRows kept = walkRows(wholeSpacing);
    const QImage rows = testkit::rowsOf(source, int(kept.first), int(kept.step));
    const MosaicSource walkedRows(rows, size, kept);
    const QImage expected = walked(source, text, spacing, points);
    for (const int band : {size.height(), 3}) {
        const QString difference = testkit::firstDifference(
            testkit::drawnInBands(walkedRows, text, wholeSpacing, gothicFont(points), {.bandHeight = band}),
            expected);
        QVERIFY2(difference.isEmpty(), qPrintable(u"bands of %1 rows: "_s.arg(band) + difference));
    }

    const MosaicGlyphs glyphs(surfaceFont(gothicFont(points)), text);
    const auto shown = [&](const MosaicSource &from) {
        QList<QList<qint64>> characters;
        forEachShownCharacter(from, glyphs, wholeSpacing, qRgb(0, 0, 0), 1,
                              [&](QPoint cell, qsizetype at, QRgb c) {
                                  characters.append({cell.x(), cell.y(), at, qint64(c)});
                              });
        return characters;
    };
    QCOMPARE(shown(walkedRows), shown(source));
}

// An f with a hook reaches left of its cell, so printed just past the right
// edge it still shows, in the pen of the last point that had a colour, or in
// the canvas's pen when no point of the row had one.
void TestMosaic::aPointWithoutColourKeepsThePen()
{
    const QString text = u"\u0192"_s;
    const MosaicGlyphs glyphs(surfaceFont(gothicFont(40)), text);
    QVERIFY2(glyphs.at(1).bounds.left() < 0, "the glyph no longer reaches left of its cell");
    const QRgb pen = qRgb(10, 200, 30);
    // Spacing 5: the points of a row lie at x = 6 and 11.
    for (const QSize size : {QSize(11, 80), QSize(6, 80)}) {
        const QImage source = testkit::colourCoded(size);
        const QImage expected = walked(source, text, 5, 40, pen);
        QVERIFY(expected != walked(source, u" "_s, 5, 40, pen));
        for (const int band : {size.height(), 2}) {
            const QString difference = testkit::firstDifference(
                testkit::drawnInBands(source, text, 5, gothicFont(40), {.bandHeight = band, .pen = pen}),
                expected);
            QVERIFY2(difference.isEmpty(),
                     qPrintable(u"%1x%2 in bands of %3: "_s.arg(size.width()).arg(size.height()).arg(band)
                                + difference));
        }
    }
}

void TestMosaic::glyphsByPosition()
{
    const MosaicGlyphs glyphs(surfaceFont(gothicFont(14)), u"aba"_s);
    QCOMPARE(glyphs.length(), 3);
    QCOMPARE(&glyphs.at(1), &glyphs.at(3));
    QVERIFY(&glyphs.at(1) != &glyphs.at(2));
    QVERIFY(!glyphs.at(2).spans.empty());
    QVERIFY(glyphs.reachTop() <= glyphs.at(2).bounds.top());
    QVERIFY(glyphs.reachBottom() >= glyphs.at(2).bounds.bottom());
    const MosaicGlyphs blanks(surfaceFont(gothicFont(14)), u"  "_s);
    QVERIFY(blanks.reachTop() > blanks.reachBottom());
}

void TestMosaic::charCycleRunsThroughZero()
{
    const GridWalk walk(1, 2);
    QList<qsizetype> seen;
    qsizetype pos = 0;
    for (int i = 0; i < 7; ++i) {
        seen << pos;
        pos = walk.nextCharPos(pos);
    }
    QCOMPARE(seen, (QList<qsizetype>{0, 1, 2, 0, 1, 2, 0}));
}

QTEST_MAIN(TestMosaic)
#include "test_mosaic.moc"
