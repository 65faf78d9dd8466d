// The canvas: pixels, colours, text, copies, lines and shared pictures.

#include "kit/mosaickit.h"
#include "kit/picturekit.h"
#include "mosaic/canvas.h"
#include "mosaic/fonts.h"
#include "pictures/picturememory.h"

#include <QFontInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <functional>
#include <memory>

using namespace bf;
using namespace Qt::Literals::StringLiterals;

// Draws on canvases through their public calls and compares the resulting pixels with images that
// Qt paints or that are worked out pixel by pixel. The tests of sharing pair a source with a
// smaller view: setPicture shows the source as it is at that moment, while followPicture goes on
// showing its later changes. The helpers below build the source, apply a named change to it while
// making the same change on a plain QImage, and then read the view in three ways: snapshot, paint
// and Point. A change handler gathers the rectangles a view reports, so that tests can compare
// what was told with what changed. Clearing is tested apart, because a cleared canvas puts off
// writing its background until something reads or draws there.
class TestCanvas : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot whose name ends in _data before the test of the same name, which then
    // runs once for each row. A test that is not declared among these private slots is not run.
    void pointInsideAndOutside_data();
    void pointInsideAndOutside();
    void redSourceGivesRedText();
    void printTouchesOnlyGlyphPixels_data();
    void printTouchesOnlyGlyphPixels();
    void noColourLeavesThePen();
    void fontStandsInForTheJapaneseGothic();
    void paintPictureClips_data();
    void paintPictureClips();
    void clsClearsAndHomesTheCursor();
    void lineStyles();
    void sharedPictureKeepsWhatWasShown();
    void sharedPictureFollowsWhenSetAgain();
    void sharedPictureSurvivesResizeAndClear();
    void drawingOnASharedPictureTakesItsOwnCopy();
    void aViewerKeepsWhatItShowsWhileTheSourceDraws_data();
    void aViewerKeepsWhatItShowsWhileTheSourceDraws();
    void aFollowerIsToldOfEveryChange_data();
    void aFollowerIsToldOfEveryChange();
    void aFollowerIsToldOfAClearBeforeItIsWritten();
    void aSnapshotKeepsItsPixelsWhileTheCanvasDraws();
    void backgroundNotWrittenYetReadsAsBackground_data();
    void backgroundNotWrittenYetReadsAsBackground();
};

namespace {

// What drawText without antialiasing makes of text with its cell's top-left at
// (x, y), for comparison with Print.
QImage drawnWithQt(QImage image, const QString &text, const QFont &font, QPoint at, QRgb colour)
{
    // A font sized in points gets its pixel size from the resolution of what it is drawn on, so
    // the resolution is set before the painter opens.
    setSurfaceResolution(image);
    QPainter painter(&image);
    painter.setFont(surfaceFont(font));
    painter.setPen(QColor::fromRgb(colour));
    // Given a point, drawText takes it as the start of the baseline, whereas Print takes the
    // top-left of the cell. Adding the ascent moves one to the other.
    painter.drawText(at + QPoint(0, testkit::surfaceAscent(font)), text);
    return image;
}

// The canvas that others show in the tests of sharing, and how they show it.
const QSize SourceSize(30, 30);
// The source's and the view's backgrounds differ from each other and from white, so a wrong pixel
// tells which canvas it came from. The view is smaller than the source, which leaves room for
// changes it must not show.
const QRgb SourceBackground = qRgb(250, 240, 230);
const QSize ViewSize(20, 20);
const QRgb ViewBackground = qRgb(9, 9, 9);

// RGB32 carries no alpha, so a fill with 0 gives opaque black.
QImage filled(QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A source with its own picture, a font and a red pen.
std::unique_ptr<Canvas> sharedSource()
{
    // Setting a picture with false keeps the canvas's own size and background, so a later Cls
    // gives SourceBackground. With true, as elsewhere here, an empty canvas takes the size of the
    // picture.
    auto source = std::make_unique<Canvas>(SourceSize, SourceBackground);
    (void)source->setPicture(testkit::colourCoded(SourceSize), false);
    source->setFont(gothicFont(14.25));
    (void)source->setForeColor(0xFF);
    return source;
}

// What a view shows of a source that holds picture.
QImage shownBy(const QImage &picture)
{
    // What the picture does not reach keeps the view's background, and what lies beyond the view
    // is cut. A picture 12 wide leaves columns 12 to 19 in ViewBackground.
    QImage shown = filled(ViewSize, ViewBackground);
    // The unnamed painter ends with this statement, so no painter is open on the image when it is
    // returned.
    QPainter(&shown).drawImage(QPoint(), picture);
    return shown;
}

// Makes the change on source, which holds picture, and returns what the
// source holds then, as Qt draws the same.
QImage changeSource(Canvas &source, QImage picture, const QString &change)
{
    // The cursor is set before each print, since Print itself moves it. The red given to Qt must
    // match the pen set in sharedSource, and picture is passed by value, so the result is a new
    // image.
    const auto print = [&](QPoint at) {
        source.CurrentX = float(at.x());
        source.CurrentY = float(at.y());
        source.Print(QStringLiteral("字"));
        return drawnWithQt(picture, QStringLiteral("字"), source.font(), at, qRgb(255, 0, 0));
    };
    // Turned both ways, the pixel at x, y holds the colour of 29 - x, 29 - y. As x = 29 - x has no
    // whole solution, no pixel keeps its colour, and a change that is missed anywhere shows.
    const QImage other = testkit::colourCoded(SourceSize).mirrored(true, true);
    if (change == u"print")
        return print(QPoint(4, 4));
    // This starts inside the 20 by 20 view and runs over its edge.
    if (change == u"print across the view's edge")
        return print(QPoint(13, 12));
    // Outside the view but still on the 30 by 30 source: the source changes and the view must not.
    if (change == u"print outside the view")
        return print(QPoint(22, 21));
    if (change == u"line") {
        // Both corners belong to the box, as they do in a QRect made from two points: 11 by 7
        // pixels here. Canvas colours are 0x00BBGGRR, so 0xFF00 is pure green.
        source.Line(2, 3, 12, 9, 0xFF00, LineStyle::FilledBox);
        QPainter(&picture).fillRect(QRect(QPoint(2, 3), QPoint(12, 9)), QColor(0, 255, 0));
        return picture;
    }
    if (change == u"picture painted") {
        Canvas painted;
        (void)painted.setPicture(other, true);
        // At 5, 6 a picture as large as the source runs over its right and bottom edges. Both the
        // canvas and Qt must cut it there.
        source.PaintPicture(painted, 5, 6);
        QPainter(&picture).drawImage(QPoint(5, 6), other);
        return picture;
    }
    if (change == u"picture set") {
        (void)source.setPicture(other, false);
        return other;
    }
    // Narrower than the view, so a view that shows the result has to fill its columns from 12 on
    // with its own background.
    if (change == u"shrink") {
        (void)source.resize(QSize(12, 30));
        return picture.copy(0, 0, 12, 30);
    }
    // Reading changes no pixel by itself, but after a clear it makes the source write the
    // background it had put off. That is the case this change is there for.
    if (change == u"snapshot") {
        (void)source.snapshot();
        return picture;
    }
    // A misspelt name in a data row ends the run here instead of passing unnoticed. As qFatal does
    // not return, no value is needed after it.
    qFatal("no change named %s", qPrintable(change));
}

// Where view does not show expected, read as a snapshot, painted and by
// Point; empty when it shows it all three ways.
QString differenceShown(const Canvas &view, const QImage &expected)
{
    // firstDifference gives an empty text for equal images, so the first way of reading that fails
    // is the one reported.
    QString difference = testkit::firstDifference(view.snapshot(), expected);
    if (!difference.isEmpty())
        return u"snapshot: "_s + difference;
    QImage painted = filled(expected.size(), 0);
    {
        // The block closes the painter before the image is compared.
        QPainter painter(&painted);
        view.paint(painter, expected.rect());
    }
    difference = testkit::firstDifference(painted, expected);
    if (!difference.isEmpty())
        return u"painted: "_s + difference;
    // Point is asked for every pixel, beyond the view's picture too, and fromRgb turns Qt's colour
    // order into the canvas's.
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (view.Point(float(x), float(y)) != fromRgb(expected.pixel(x, y)))
                return u"Point at %1, %2"_s.arg(x).arg(y);
    return {};
}

} // namespace

void TestCanvas::pointInsideAndOutside_data()
{
    // The column names and types must match the QFETCH lines of the test.
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    QTest::addColumn<int>("colour");
    // testkit::colourCoded(QSize(4, 3)): red x, green y, blue 40, read as 0x00BBGGRR
    QTest::newRow("top-left") << 0.0f << 0.0f << 0x280000;
    // Gives 0x280203: blue 0x28, green 2, red 3. The brackets are needed because << would
    // otherwise be taken as adding a value to the row.
    QTest::newRow("bottom-right") << 3.0f << 2.0f << (0x280000 | 2 << 8 | 3);
    QTest::newRow("left of it") << -1.0f << 0.0f << -1;
    QTest::newRow("right of it") << 4.0f << 0.0f << -1;
    QTest::newRow("below it") << 0.0f << 3.0f << -1;
    QTest::newRow("far out") << 1e9f << 1e9f << -1;
    // 1e9 still fits an int but -1e10 does not, and converting such a float to int is undefined in
    // C++. The range therefore has to be checked before any conversion.
    QTest::newRow("far out the other way") << -1e10f << 0.0f << -1;
    // Not a number compares false with every bound, so a check written as "too small or too large"
    // would let it through.
    QTest::newRow("not a number") << std::nanf("") << 0.0f << -1;
    // A coordinate names the pixel it is nearest to, halves rounded up.
    QTest::newRow("just below a half") << 0.49f << 1.49f << (0x280000 | 1 << 8);
    // 0.5 becomes 1 and 1.5 becomes 2, which gives 0x280201.
    QTest::newRow("a half rounds up") << 0.5f << 1.5f << (0x280000 | 2 << 8 | 1);
    // Adding a half and rounding down gives 0 here, whereas rounding halves away from zero would
    // give -1 and miss the picture.
    QTest::newRow("minus a half rounds up to 0") << -0.5f << -0.5f << 0x280000;
    // Adding a half gives -0.01, which rounds down to -1, outside. Cutting off the fraction
    // instead would wrongly give 0.
    QTest::newRow("just below minus a half") << -0.51f << 0.0f << -1;
    // 3.5 becomes 4, one past the last column of a picture 4 wide.
    QTest::newRow("a half past the last pixel") << 3.5f << 0.0f << -1;
    QTest::newRow("just below it") << 3.49f << 2.49f << (0x280000 | 2 << 8 | 3);
}

void TestCanvas::pointInsideAndOutside()
{
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(int, colour);
    Canvas canvas;
    QVERIFY(canvas.setPicture(testkit::colourCoded(QSize(4, 3)), true));
    QCOMPARE(canvas.Point(x, y), colour);
}

void TestCanvas::redSourceGivesRedText()
{
    Canvas source;
    QImage red(1, 1, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    QVERIFY(source.setPicture(red, true));
    Canvas canvas(QSize(40, 40));
    canvas.setFont(gothicFont(20));
    // What Point returns goes to setForeColor unchanged, so both must use the same colour order.
    // Pure red would come out blue if one of them swapped the channels.
    QVERIFY(canvas.setForeColor(source.Point(0, 0)));
    QCOMPARE(canvas.ForeColor(), 0x0000FF);
    canvas.CurrentX = 2;
    canvas.CurrentY = 2;
    // A solid square is printed so that 15, 15 is sure to lie within its ink at this font size.
    canvas.Print(QStringLiteral("■"));
    QCOMPARE(canvas.Point(15, 15), 0x0000FF);
    QCOMPARE(canvas.snapshot().pixel(15, 15), qRgb(255, 0, 0));
}

void TestCanvas::printTouchesOnlyGlyphPixels_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("kana inside") << QStringLiteral("あ") << QPoint(5, 5);
    QTest::newRow("latin inside") << QStringLiteral("F") << QPoint(11, 21);
    // Negative positions and the ones near 40 check that a glyph is cut at each edge of the 40 by
    // 40 canvas without moving the part that remains.
    QTest::newRow("cut at the left and top") << QStringLiteral("字") << QPoint(-7, -9);
    QTest::newRow("cut at the right and bottom") << QStringLiteral("q") << QPoint(33, 30);
    QTest::newRow("two characters") << QStringLiteral("文字") << QPoint(1, 1);
    QTest::newRow("wholly outside") << QStringLiteral("l") << QPoint(41, 41);
    // Characters without ink: nothing changes, and Qt has nothing to complain of.
    QTest::newRow("a blank") << QStringLiteral(" ") << QPoint(5, 5);
    QTest::newRow("a TAB") << QStringLiteral("\t") << QPoint(5, 5);
    QTest::newRow("a line break") << QStringLiteral("\r\n") << QPoint(5, 5);
}

void TestCanvas::printTouchesOnlyGlyphPixels()
{
    QFETCH(QString, text);
    QFETCH(QPoint, at);
    // The pattern matches any warning with text in it, so a complaint from Qt while drawing fails
    // the row. It has to be set before anything is drawn.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    const QImage before = testkit::colourCoded(QSize(40, 40));
    const QFont font = gothicFont(14.25);
    // Three different channel values, so that swapping any two of them shows.
    const QRgb colour = qRgb(12, 200, 99);

    Canvas canvas;
    QVERIFY(canvas.setPicture(before, true));
    canvas.setFont(font);
    canvas.setForeColor(fromRgb(colour));
    for (int round = 0; round < 2; ++round) { // the second print comes from the cache
        // Puts the picture back, so that the second round prints on the same pixels as the first
        // and must give the same result.
        QVERIFY(canvas.setPicture(before, true));
        canvas.CurrentX = float(at.x());
        canvas.CurrentY = float(at.y());
        canvas.Print(text);
        const QImage after = canvas.snapshot();
        const QImage expected = drawnWithQt(before, text, font, at, colour);
        const QString difference = testkit::firstDifference(after, expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // The comparison with Qt alone would pass if both smoothed the edges. Here every pixel
        // that changed must hold exactly the pen's colour, which rules out blended ones.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (after.pixel(x, y) != before.pixel(x, y))
                    QCOMPARE(after.pixel(x, y), colour);
    }
    QCOMPARE(canvas.CurrentX, 0.0f); // the cursor moves to the next line
}

void TestCanvas::noColourLeavesThePen()
{
    Canvas canvas(QSize(4, 4));
    QVERIFY(canvas.setForeColor(0x123456));
    QVERIFY(!canvas.setForeColor(NoColour));
    // One more than 0xFFFFFF, the largest colour that fits in three bytes. A refused colour
    // returns false and leaves the pen as it was.
    QVERIFY(!canvas.setForeColor(0x1000000));
    QCOMPARE(canvas.ForeColor(), 0x123456);
}

void TestCanvas::fontStandsInForTheJapaneseGothic()
{
    Canvas canvas(QSize(30, 30));
    canvas.setFont(gothicFont(14.25));
    QCOMPARE(canvas.font().family(), GothicFamily);
    QVERIFY2(QFontInfo(canvas.font()).family().contains(QStringLiteral("Gothic")),
             qPrintable(QFontInfo(canvas.font()).family()));
    canvas.Print(QStringLiteral("あ"));
    // The pen is never set here, so the count also relies on a new canvas printing in black.
    // Asking for more than 20 pixels shows that a glyph was drawn, without fixing its exact shape.
    int ink = 0;
    const QImage image = canvas.snapshot();
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            ink += image.pixel(x, y) == qRgb(0, 0, 0);
    QVERIFY(ink > 20);
}

void TestCanvas::paintPictureClips_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::newRow("origin") << QPoint(0, 0);
    QTest::newRow("negative offsets") << QPoint(-3, -2);
    // A picture of 10 on a view of 6 shows its pixels 4 to 9: the last offset at which it still
    // covers the whole view.
    QTest::newRow("at the far corner") << QPoint(-4, -4);
    // Leaves columns 0 and 1 and row 0 of the view uncovered, so its background must remain there.
    QTest::newRow("positive offsets") << QPoint(2, 1);
    QTest::newRow("wholly outside") << QPoint(-20, 0);
}

void TestCanvas::paintPictureClips()
{
    QFETCH(QPoint, at);
    Canvas source;
    QVERIFY(source.setPicture(testkit::colourCoded(QSize(10, 10)), true));
    Canvas view(QSize(6, 6), qRgb(1, 2, 3));
    view.PaintPicture(source, float(at.x()), float(at.y()));
    const QImage result = view.snapshot();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            // Goes back from the view's pixel to the picture's: at -3, -2 the view's 0, 0 shows
            // the picture's 3, 2.
            const QPoint s(x - at.x(), y - at.y());
            const QRgb expected = QRect(0, 0, 10, 10).contains(s)
                                      ? testkit::colourCoded(QSize(10, 10)).pixel(s)
                                      : qRgb(1, 2, 3);
            QCOMPARE(result.pixel(x, y), expected);
        }
}

void TestCanvas::clsClearsAndHomesTheCursor()
{
    // The background is not white, so the test tells the canvas's own background from a fixed
    // default.
    Canvas canvas(QSize(5, 5), qRgb(250, 240, 230));
    QVERIFY(canvas.setPicture(testkit::colourCoded(QSize(5, 5)), false));
    canvas.CurrentX = 3;
    canvas.CurrentY = 4;
    canvas.Cls();
    QImage expected(5, 5, QImage::Format_RGB32);
    expected.fill(qRgb(250, 240, 230));
    QVERIFY(testkit::firstDifference(canvas.snapshot(), expected).isEmpty());
    QCOMPARE(canvas.CurrentX, 0.0f);
    QCOMPARE(canvas.CurrentY, 0.0f);
}

void TestCanvas::lineStyles()
{
    const QRgb white = qRgb(255, 255, 255);
    Canvas canvas(QSize(5, 4), white);
    // The end point 5, 4 lies one past the last pixel, 4, 3, in both directions. The box must be
    // cut there and still fill the whole canvas.
    canvas.Line(0, 0, 5, 4, 0, LineStyle::FilledBox);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            QCOMPARE(canvas.Point(float(x), float(y)), 0);

    canvas.Cls();
    canvas.Line(1, 1, 3, 2, 0xFF, LineStyle::Box);
    QCOMPARE(canvas.Point(1, 1), 0xFF);
    QCOMPARE(canvas.Point(3, 2), 0xFF);
    QCOMPARE(canvas.Point(0, 0), fromRgb(white));
    QCOMPARE(canvas.Point(4, 3), fromRgb(white));

    canvas.Cls();
    canvas.Line(0, 0, 3, 3, 0xFF00, LineStyle::Line);
    QCOMPARE(canvas.Point(2, 2), 0xFF00);
    // The pixel 2, 0 lies on the top edge of a box with these corners. That it is still white
    // shows that only the diagonal was drawn.
    QCOMPARE(canvas.Point(2, 0), fromRgb(white));
}

void TestCanvas::sharedPictureKeepsWhatWasShown()
{
    Canvas canvas(QSize(30, 30));
    canvas.setFont(gothicFont(14.25));
    Canvas view(QSize(20, 20));
    canvas.CurrentX = 2;
    canvas.CurrentY = 2;
    canvas.Print(QStringLiteral("あ"));
    view.setPicture(canvas);
    const QImage first = view.snapshot();
    // The view shows the top-left 20 by 20 of the larger canvas.
    QVERIFY(testkit::firstDifference(first, canvas.snapshot().copy(0, 0, 20, 20)).isEmpty());

    // The second print starts at 6, 6, well within the view and in another colour, so it would
    // show if the view followed the canvas.
    canvas.CurrentX = 6;
    canvas.CurrentY = 6;
    canvas.setForeColor(0xFF);
    canvas.Print(QStringLiteral("字"));
    QVERIFY(testkit::firstDifference(view.snapshot(), first).isEmpty());
    QImage painted(20, 20, QImage::Format_RGB32);
    {
        QPainter painter(&painted);
        view.paint(painter, QRect(0, 0, 20, 20));
    }
    QVERIFY(testkit::firstDifference(painted, first).isEmpty());
}

void TestCanvas::sharedPictureFollowsWhenSetAgain()
{
    Canvas canvas(QSize(30, 30));
    canvas.setFont(gothicFont(14.25));
    Canvas view(QSize(20, 25));
    QRegion reported;
    // Gathers every reported rectangle into one region; it is emptied before each step so that
    // only that step counts.
    view.setChangeHandler([&](const QRect &r) { reported += r; });
    view.setPicture(canvas);
    // The first time a picture is set, the whole view is reported, and not the larger size of the
    // canvas.
    QCOMPARE(reported, QRegion(0, 0, 20, 25));

    reported = QRegion();
    canvas.CurrentX = 3;
    canvas.CurrentY = 3;
    canvas.Print(QStringLiteral("F"));
    view.setPicture(canvas);
    QVERIFY(!reported.isEmpty());
    QVERIFY(QRegion(0, 0, 20, 25).contains(reported.boundingRect()));
    QVERIFY(testkit::firstDifference(view.snapshot(), canvas.snapshot().copy(0, 0, 20, 25)).isEmpty());

    // A print wholly outside what the view shows reports nothing.
    reported = QRegion();
    // The view is 20 wide, so a print at 25 changes the canvas only.
    canvas.CurrentX = 25;
    canvas.CurrentY = 0;
    canvas.Print(QStringLiteral("l"));
    view.setPicture(canvas);
    QVERIFY(reported.isEmpty());

    // Followed, the view shows each print at once and reports where it
    // changed, without being given the picture again.
    reported = QRegion();
    const QImage before = view.snapshot();
    view.followPicture(canvas);
    canvas.CurrentX = 8;
    canvas.CurrentY = 8;
    canvas.Print(QStringLiteral("字"));
    const QImage after = canvas.snapshot().copy(0, 0, 20, 25);
    QVERIFY(testkit::firstDifference(view.snapshot(), after).isEmpty());
    QRect changed;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (after.pixel(x, y) != before.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    QVERIFY(!changed.isEmpty());
    // The report may be larger than the pixels that changed, so it is only asked to contain them.
    QVERIFY(reported.boundingRect().contains(changed));

    // Cleared and written again while followed, the background it writes is
    // reported as well; given a picture, the view keeps what it shows again.
    reported = QRegion();
    canvas.Cls();
    canvas.CurrentX = 0;
    canvas.CurrentY = 0;
    canvas.Print(QStringLiteral("l"));
    // The print covers a small corner, yet the whole view has to be reported, because the clear
    // changed everything around it as well.
    QCOMPARE(reported.boundingRect(), QRect(0, 0, 20, 25));
    QVERIFY(testkit::firstDifference(view.snapshot(), canvas.snapshot().copy(0, 0, 20, 25)).isEmpty());
    // setPicture ends the following: the print after it must not reach the view.
    view.setPicture(canvas);
    const QImage shown = view.snapshot();
    canvas.CurrentX = 8;
    canvas.CurrentY = 8;
    canvas.Print(QStringLiteral("字"));
    QVERIFY(testkit::firstDifference(view.snapshot(), shown).isEmpty());
}

void TestCanvas::sharedPictureSurvivesResizeAndClear()
{
    Canvas canvas(QSize(10, 10));
    QVERIFY(canvas.setPicture(testkit::colourCoded(QSize(10, 10)), false));
    // Wider than the canvas but less high, so columns 10 to 14 show the view's background and the
    // canvas's last two rows are cut.
    Canvas view(QSize(15, 8), qRgb(9, 9, 9));
    view.setPicture(canvas);
    const QImage before = view.snapshot();
    QCOMPARE(before.pixel(12, 0), qRgb(9, 9, 9)); // beyond the picture: the view's background

    QVERIFY(canvas.resize(QSize(20, 3)));
    // The canvas now has only 3 rows, yet the view still shows all 8 it was given.
    QVERIFY(testkit::firstDifference(view.snapshot(), before).isEmpty());
    canvas.Cls();
    QVERIFY(testkit::firstDifference(view.snapshot(), before).isEmpty());
    QCOMPARE(view.Point(1, 1), fromRgb(before.pixel(1, 1)));
    // Its background written, the cleared canvas still shows as it was,
    // also where the view had kept nothing before the clear.
    (void)canvas.snapshot();
    QVERIFY(testkit::firstDifference(view.snapshot(), before).isEmpty());
    Canvas drawn(QSize(10, 10));
    QVERIFY(drawn.setPicture(testkit::colourCoded(QSize(10, 10)), false));
    Canvas seen(QSize(10, 10));
    seen.setPicture(drawn);
    const QImage given = seen.snapshot();
    drawn.Cls();
    (void)drawn.snapshot();
    QVERIFY(testkit::firstDifference(seen.snapshot(), given).isEmpty());

    // Given the picture again, the view shows a canvas of 20 by 3: 12, 0 is now within it and
    // white, while 12, 5 lies below it and is the view's own background.
    view.setPicture(canvas);
    QCOMPARE(view.Point(12, 0), fromRgb(qRgb(255, 255, 255)));
    QCOMPARE(view.Point(12, 5), fromRgb(qRgb(9, 9, 9)));
}

// A snapshot shares the canvas's pixels until the canvas draws again, which
// then draws on a copy of its own: after a print, a line or a picture painted.
void TestCanvas::aSnapshotKeepsItsPixelsWhileTheCanvasDraws()
{
    Canvas canvas(QSize(40, 30));
    canvas.setFont(gothicFont(14.25));
    const auto print = [&](int x) {
        canvas.CurrentX = float(x);
        canvas.CurrentY = 2;
        canvas.Print(QStringLiteral("字"));
    };
    // Something is drawn before the first snapshot, so the canvas already has pixels to share.
    print(2);
    Canvas picture;
    QVERIFY(picture.setPicture(testkit::colourCoded(QSize(5, 5)), true));
    const std::vector<std::function<void()>> draws = {
        [&] { print(20); },
        [&] { canvas.Line(0, 25, 39, 29, 0xFF00, LineStyle::FilledBox); },
        [&] { canvas.PaintPicture(picture, 30, 0); },
        [&] { print(8); },
    };
    for (const auto &draw : draws) {
        // Taken anew in each round, so every way of drawing meets a canvas whose pixels are held
        // by someone else.
        const QImage held = canvas.snapshot();
        // copy() makes a separate image, which stays right even if the pixels under held were
        // changed. An ordinary assignment would share them and hide the fault.
        const QImage copy = held.copy();
        draw();
        QVERIFY(testkit::firstDifference(held, copy).isEmpty());
        // Makes sure that the drawing did change the canvas; without this the check above would
        // pass for one that did nothing.
        QVERIFY(!testkit::firstDifference(canvas.snapshot(), copy).isEmpty());
    }
}

void TestCanvas::drawingOnASharedPictureTakesItsOwnCopy()
{
    Canvas canvas;
    QVERIFY(canvas.setPicture(testkit::colourCoded(QSize(10, 10)), true));
    {
        Canvas view(QSize(6, 6));
        view.setPicture(canvas);
        // Drawing on the view changes four of its pixels. The rest of the shared picture must stay
        // in it, and the source must keep its own 0, 0.
        view.Line(0, 0, 1, 1, 0xFF, LineStyle::FilledBox);
        QCOMPARE(view.Point(0, 0), 0xFF);
        QCOMPARE(view.Point(3, 3), fromRgb(testkit::colourCoded(QSize(10, 10)).pixel(3, 3)));
        QCOMPARE(canvas.Point(0, 0), fromRgb(testkit::colourCoded(QSize(10, 10)).pixel(0, 0)));
    }
    // The view went away first; the canvas goes on alone.
    canvas.Cls();
    {
        Canvas view(QSize(6, 6));
        // Made with new so that it can be deleted while the view still shows its picture, the
        // reverse of the order in the block above.
        auto *source = new Canvas;
        QVERIFY(source->setPicture(testkit::colourCoded(QSize(6, 6)), true));
        view.setPicture(*source);
        delete source;
        QVERIFY(testkit::firstDifference(view.snapshot(), testkit::colourCoded(QSize(6, 6))).isEmpty());
    }
}

// How a source changes while others show it: each way it draws, and the
// background it writes where it was cleared, at a print and at a read.
void TestCanvas::aViewerKeepsWhatItShowsWhileTheSourceDraws_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("clearedFirst");
    // Each text serves as the row's name and as the change that changeSource looks up, so both
    // lists must be kept in step.
    for (const char *change : {"print", "print across the view's edge", "print outside the view", "line",
                               "picture painted", "picture set", "shrink"})
        QTest::newRow(change) << QString::fromLatin1(change) << false;
    QTest::newRow("print after a clear") << u"print"_s << true;
    QTest::newRow("line after a clear") << u"line"_s << true;
    QTest::newRow("snapshot after a clear") << u"snapshot"_s << true;
}

// A view given the picture goes on showing it as it was, until it is given
// it again.
void TestCanvas::aViewerKeepsWhatItShowsWhileTheSourceDraws()
{
    QFETCH(QString, change);
    QFETCH(bool, clearedFirst);
    const auto source = sharedSource();
    Canvas view(ViewSize, ViewBackground);
    view.setPicture(*source);
    const QImage given = shownBy(testkit::colourCoded(SourceSize));
    QImage picture = testkit::colourCoded(SourceSize);
    // The expected picture must follow the clear too, since changeSource draws its change on top
    // of what it is handed.
    if (clearedFirst) {
        source->Cls();
        picture = filled(SourceSize, SourceBackground);
    }
    const QImage after = changeSource(*source, picture, change);
    // Reading the source here also makes it write any background it still owes, and the view must
    // keep the old picture through that as well.
    QVERIFY(testkit::firstDifference(source->snapshot(), after).isEmpty());
    const QString kept = differenceShown(view, given);
    QVERIFY2(kept.isEmpty(), qPrintable(kept));

    // Checks the other half of the rule: set again, the view takes up every change made in
    // between.
    view.setPicture(*source);
    const QString now = differenceShown(view, shownBy(after));
    QVERIFY2(now.isEmpty(), qPrintable(now));
}

void TestCanvas::aFollowerIsToldOfEveryChange_data()
{
    // Uses the same rows, so a change added there is tested for both kinds of view.
    aViewerKeepsWhatItShowsWhileTheSourceDraws_data();
}

// A follower shows each change at once, and is told of every pixel that
// changed, and of nothing outside itself.
void TestCanvas::aFollowerIsToldOfEveryChange()
{
    QFETCH(QString, change);
    QFETCH(bool, clearedFirst);
    const auto source = sharedSource();
    Canvas view(ViewSize, ViewBackground);
    view.followPicture(*source);
    QRegion told;
    // Set after followPicture, so what that call itself reports is not gathered.
    view.setChangeHandler([&](const QRect &r) { told += r; });
    // A clear not written yet shows as it was.
    const QImage before = shownBy(testkit::colourCoded(SourceSize));
    QImage picture = testkit::colourCoded(SourceSize);
    if (clearedFirst) {
        source->Cls();
        picture = filled(SourceSize, SourceBackground);
    }
    // Forgets the report of the clear. The background written by the change that follows has to be
    // reported again, or a listener would keep the old pixels on screen.
    told = QRegion();
    const QImage after = shownBy(changeSource(*source, picture, change));
    QVERIFY(view.isFollowing());
    const QString shown = differenceShown(view, after);
    QVERIFY2(shown.isEmpty(), qPrintable(shown));
    for (int y = 0; y < ViewSize.height(); ++y)
        for (int x = 0; x < ViewSize.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                QVERIFY2(told.contains(QPoint(x, y)), qPrintable(u"not told of %1, %2"_s.arg(x).arg(y)));
    // A print outside the view may report nothing. That case is asked first, because
    // QRect::contains answers false for a null rectangle.
    QVERIFY(told.isEmpty() || QRect(QPoint(), ViewSize).contains(told.boundingRect()));
}

// Cleared, the source writes its background only where it next draws or is
// read: a follower is told of the clear at once, and shows what it showed
// until the background is written.
void TestCanvas::aFollowerIsToldOfAClearBeforeItIsWritten()
{
    const auto source = sharedSource();
    Canvas view(ViewSize, ViewBackground);
    view.followPicture(*source);
    QRegion told;
    view.setChangeHandler([&](const QRect &r) { told += r; });
    source->Cls();
    QCOMPARE(told, QRegion(QRect(QPoint(), ViewSize)));
    // The clear has been reported, but nothing has drawn on or read the source yet, so the old
    // picture is still what the view must show.
    const QString shown = differenceShown(view, shownBy(testkit::colourCoded(SourceSize)));
    QVERIFY2(shown.isEmpty(), qPrintable(shown));
}

// A canvas writes its background only once something reads or draws over it;
// every reader sees it all the same. Pictures large enough for the threaded
// fill and for memory of their own.
void TestCanvas::backgroundNotWrittenYetReadsAsBackground_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cleared") << QStringLiteral("cleared");
    QTest::newRow("grown") << QStringLiteral("grown");
    QTest::newRow("placed") << QStringLiteral("placed");
    QTest::newRow("new") << QStringLiteral("new");
}

void TestCanvas::backgroundNotWrittenYetReadsAsBackground()
{
    QFETCH(QString, how);
    // Five million pixels, about 20 MB at four bytes each.
    const QSize size(2500, 2000);
    const QRgb background = qRgb(250, 240, 230);
    const QImage corner = testkit::colourCoded(QSize(10, 10));
    QImage expected(size, QImage::Format_RGB32);
    expected.fill(background);
    // Also brings expected into line with the canvas it makes. It is called twice in each row, and
    // the second call paints the same corner again, so expected stays the same.
    const auto makeCanvas = [&]() -> std::unique_ptr<Canvas> {
        // Returns before the corner is painted into expected, since nothing of the picture is left
        // after the clear.
        if (how == u"cleared") {
            auto canvas = std::make_unique<Canvas>(size, background);
            (void)canvas->setPicture(testkit::colourCoded(size), false);
            canvas->Cls();
            return canvas;
        }
        {
            QPainter painter(&expected);
            painter.drawImage(0, 0, corner);
        }
        if (how == u"grown") {
            auto canvas = std::make_unique<Canvas>(QSize(10, 10), background);
            (void)canvas->setPicture(corner, false);
            (void)canvas->resize(size);
            return canvas;
        }
        if (how == u"placed") {
            auto canvas = std::make_unique<Canvas>(size, background);
            (void)canvas->setPicture(corner, false);
            return canvas;
        }
        auto canvas = std::make_unique<Canvas>(size, background);
        // Takes away the corner painted above, which a new canvas does not have.
        expected.fill(background);
        return canvas;
    };

    {
        const auto canvas = makeCanvas();
        // The two ends of the corner picture, the first pixel diagonally past it, the canvas's
        // last pixel, and one far below the corner.
        for (const QPoint p :
             {QPoint(0, 0), QPoint(9, 9), QPoint(10, 10), QPoint(2499, 1999), QPoint(5, 1500)})
            QCOMPARE(canvas->Point(float(p.x()), float(p.y())), fromRgb(expected.pixel(p)));
        QImage painted(size, QImage::Format_RGB32);
        painted.fill(0);
        {
            QPainter painter(&painted);
            canvas->paint(painter, QRect(QPoint(), size));
        }
        QVERIFY(testkit::firstDifference(painted, expected).isEmpty());
        // The view and the copy get a background of their own, so a pixel they fail to take from
        // the canvas shows up as 1, 2, 3.
        Canvas view(QSize(40, 30), qRgb(1, 2, 3));
        view.setPicture(*canvas);
        QVERIFY(testkit::firstDifference(view.snapshot(), expected.copy(0, 0, 40, 30)).isEmpty());
        Canvas copy(size, qRgb(1, 2, 3));
        copy.PaintPicture(*canvas, 0, 0);
        QVERIFY(testkit::firstDifference(copy.snapshot(), expected).isEmpty());
        QVERIFY(testkit::firstDifference(canvas->snapshot(), expected).isEmpty());
    }
    {
        // A print changes its glyph's pixels and no others.
        const auto canvas = makeCanvas();
        // Works on a fresh canvas, because the reads in the block above have already made the
        // first one write its background.
        canvas->setFont(gothicFont(14.25));
        (void)canvas->setForeColor(0xFF);
        canvas->CurrentX = 1200;
        canvas->CurrentY = 900;
        canvas->Print(QStringLiteral("字"));
        const QImage printed = canvas->snapshot();
        QImage outside = printed;
        // Blanks the same 40 by 40 square in both images, from 10 pixels above and left of the
        // print, so that all the rest can be compared exactly. Painting on outside gives it its
        // own pixels, and printed stays whole.
        QPainter(&outside).fillRect(QRect(1190, 890, 40, 40), background);
        QImage expectedOutside = expected;
        QPainter(&expectedOutside).fillRect(QRect(1190, 890, 40, 40), background);
        QVERIFY(testkit::firstDifference(outside, expectedOutside).isEmpty());
        // Inside the square something must have changed, or a print that drew nothing would pass.
        QVERIFY(printed.copy(1190, 890, 40, 40) != expected.copy(1190, 890, 40, 40));
    }
}

// The main made here creates the application object before the tests run, which Qt needs before it
// can use fonts.
QTEST_MAIN(TestCanvas)
#include "test_canvas.moc"
