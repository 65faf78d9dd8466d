// The SVG writer: colours and texts as XML writes them, the document it
// makes, a sink that fails, and a mosaic's SVG that shows its bitmap.

#include "kit/mosaickit.h"
#include "kit/picturekit.h"
#include "mosaic/canvas.h"
#include "mosaic/fonts.h"
#include "mosaic/looks.h"
#include "mosaic/mosaic.h"
#include "mosaic/svgwrite.h"
#include "pictures/picturememory.h"

#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <tuple>
#include <vector>

using namespace bf;
using namespace Qt::Literals::StringLiterals;
using testkit::addLookCases;

// Feeds characters and mosaics to the SVG writer, parses the text that comes out and compares it
// with what went in. The small cases go through written(), which gathers one document in memory.
// The last test takes the longer path: it saves a mosaic to a temporary file and holds it against
// both the characters a grid walk predicts and the bitmap drawn from the same settings. A slot
// ending in _data fills the rows for the slot named without it, which Qt Test then runs once a
// row. The class has no fields, so no slot depends on another.
class TestSvg : public QObject
{
    Q_OBJECT

private slots:
    void svgColours_data();
    void svgColours();
    void xmlTexts_data();
    void xmlTexts();
    void svgDocument();
    void svgWithoutBackground();
    void svgOfAFontBeyondTheEngine();
    void svgFamilyWithMarkup();
    void svgSinkFailure();
    void svgShowsTheBitmap_data();
    void svgShowsTheBitmap();
};

namespace {

// Takes one writer from construction through add to finish and returns its pieces joined in the
// order they came. Cells are passed on unchecked, so a test can place a character at a negative x.
QByteArray written(QSize size, QRgb background, const QFont &font,
                   const std::vector<std::tuple<QPoint, QChar, QRgb>> &characters)
{
    QByteArray document;
    SvgWriter writer(
        [&](QByteArrayView piece) {
            // The view owns no bytes. Appending copies them, so the document does not depend on
            // the writer's memory once the sink returns.
            document += piece;
            return true;
        },
        size, background, font);
    for (const auto &[cell, character, colour] : characters)
        writer.add(cell, character, colour);
    // QVERIFY fails by a bare return, which a function with a result cannot use, so a refusal ends
    // the whole program here.
    if (!writer.finish())
        qFatal("the SVG writer refused a sink that takes everything");
    return document;
}

} // namespace

void TestSvg::svgColours_data()
{
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<QByteArray>("text");
    // Each channel is one hex digit twice, ff 88 00, so three digits say the same: f80.
    QTest::newRow("short") << qRgb(0xff, 0x88, 0x00) << QByteArray("#f80");
    QTest::newRow("white") << qRgb(255, 255, 255) << QByteArray("#fff");
    QTest::newRow("long") << qRgb(0x12, 0xab, 0x3c) << QByteArray("#12ab3c");
    // 11 and 22 could be shortened but 34 could not, and the short form exists for all three
    // channels or none.
    QTest::newRow("one channel not doubled") << qRgb(0x11, 0x22, 0x34) << QByteArray("#112234");
    QTest::newRow("small values keep their zero") << qRgb(1, 2, 3) << QByteArray("#010203");
    QTest::newRow("alpha ignored") << qRgba(0, 0, 0, 0) << QByteArray("#000");
}

void TestSvg::svgColours()
{
    QFETCH(QRgb, colour);
    QFETCH(QByteArray, text);
    QCOMPARE(svgColour(colour), text);
}

void TestSvg::xmlTexts_data()
{
    QTest::addColumn<QChar>("character");
    QTest::addColumn<QString>("text");
    QTest::newRow("letter") << QChar(u'F') << u"F"_s;
    QTest::newRow("kanji") << QChar(u'字') << u"字"_s;
    QTest::newRow("blank") << QChar(u' ') << u" "_s;
    QTest::newRow("ampersand") << QChar(u'&') << u"&amp;"_s;
    QTest::newRow("less") << QChar(u'<') << u"&lt;"_s;
    QTest::newRow("greater") << QChar(u'>') << u"&gt;"_s;
    QTest::newRow("quote stays") << QChar(u'"') << u"\""_s;
    // Tab is one of the few control characters XML 1.0 allows, so it passes unchanged. U+0001 and
    // U+0000 below are not allowed even as references, hence the replacement character.
    QTest::newRow("tab") << QChar(u'\t') << u"\t"_s;
    QTest::newRow("control") << QChar(u'\x01') << u"\uFFFD"_s;
    QTest::newRow("nul") << QChar(u'\0') << u"\uFFFD"_s;
    // A QChar is one UTF-16 unit. Half of a surrogate pair is no character by itself and could not
    // be encoded as valid UTF-8.
    QTest::newRow("lone surrogate") << QChar(char16_t(0xD83D)) << u"\uFFFD"_s;
    QTest::newRow("not a character") << QChar(char16_t(0xFFFF)) << u"\uFFFD"_s;
}

void TestSvg::xmlTexts()
{
    QFETCH(QChar, character);
    QFETCH(QString, text);
    QCOMPARE(xmlText(character), text);
}

void TestSvg::svgDocument()
{
    const QFont font = gothicFont(14);
    // Covers black, which needs no fill, two characters that need escaping, a cell that starts
    // left of the picture, and a blank. The writer is expected to write the blank too: leaving out
    // what does not show is not its task.
    const std::vector<std::tuple<QPoint, QChar, QRgb>> characters = {
        {QPoint(11, 11), u'F', qRgb(255, 0, 0)},        {QPoint(21, 11), u'&', qRgb(0, 0, 0)},
        {QPoint(31, 11), u'<', qRgb(0x12, 0x34, 0x56)}, {QPoint(-3, 40), u'字', qRgb(1, 2, 3)},
        {QPoint(41, 11), u' ', qRgb(9, 9, 9)},
    };
    const QByteArray document = written(QSize(64, 48), qRgb(0xff, 0xee, 0xdd), font, characters);
    const testkit::SvgDocument read = testkit::parsedSvg(document);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error + u'\n' + QString::fromUtf8(document)));
    QCOMPARE(read.width, u"64"_s);
    QCOMPARE(read.height, u"48"_s);
    QCOMPARE(read.background, u"#fed"_s);
    // The family is the one the request resolved to, not the name gothicFont asks for, so this
    // check needs that font installed. Compare the font too large for the engine, where the asked
    // name appears.
    QCOMPARE(read.family, u"IPAPGothic"_s);
    QCOMPARE(read.size, u"19"_s); // 14 points at 96 dots per inch, rounded as Qt draws them
    QCOMPARE(read.space, u"preserve"_s);

    const int ascent = testkit::surfaceAscent(font);
    // The sizes are compared first because a failed QCOMPARE leaves the slot, which keeps the loop
    // from indexing past the texts read.
    QCOMPARE(read.texts.size(), characters.size());
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const auto &[cell, character, colour] = characters[i];
        const testkit::SvgText &t = read.texts[i];
        QCOMPARE(t.x, cell.x());
        QCOMPARE(t.y, cell.y() + ascent); // the baseline, one ascent below the cell's top
        QCOMPARE(t.text, QString(character));
        // Black is SVG's default fill, so a black character is expected without the attribute.
        QCOMPARE(t.fill, colour == qRgb(0, 0, 0) ? QString() : QString::fromLatin1(svgColour(colour)));
    }
    // Well within the size each printed character may take.
    QVERIFY2(document.size() < 80 * qsizetype(characters.size()) + 300, document.constData());
}

void TestSvg::svgWithoutBackground()
{
    const QByteArray document = written(QSize(5, 5), Transparent, gothicFont(14), {{QPoint(1, 1), u'a', 0}});
    const testkit::SvgDocument read = testkit::parsedSvg(document);
    QVERIFY(read.error.isEmpty());
    // With no background asked for there must be no rectangle at all, not one with an invisible
    // fill.
    QVERIFY(!document.contains("<rect"));
    QCOMPARE(read.texts.size(), std::size_t(1));
}

// A font the engine cannot make at its size (a hundred thousand points) has
// no pixel size and no family there: the document says what was asked for.
void TestSvg::svgOfAFontBeyondTheEngine()
{
    const QByteArray document =
        written(QSize(5, 5), Transparent, gothicFont(100000), {{QPoint(1, 1), u'a', 0}});
    const testkit::SvgDocument read = testkit::parsedSvg(document);
    QVERIFY(read.error.isEmpty());
    // 100000 points at 96 dots per inch are 100000 * 96 / 72 = 133333.3 pixels, written as a whole
    // number.
    QCOMPARE(read.size, u"133333"_s);
    QCOMPARE(read.family, u"ＭＳ Ｐゴシック"_s);
}

// A family's name is an attribute's text: the quote, ampersand and angle
// bracket in one are escaped, and the document reads the name back.
void TestSvg::svgFamilyWithMarkup()
{
    QProcess match;
    match.start(u"fc-match"_s, {u"-f"_s, u"%{file}"_s, u"IPAGothic"_s});
    QVERIFY(match.waitForFinished());
    QFile file(QString::fromLocal8Bit(match.readAllStandardOutput()));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    // The font under a name of its own length: "IPAGothic" becomes IP"&<othc.
    const QString family = u"IP\"&<othc"_s;
    // Gives the text as big-endian UTF-16, the form in which a TrueType name table keeps its
    // Windows names: F becomes 00 46.
    const auto utf16 = [](const QString &text) {
        QByteArray bytes;
        for (QChar c : text)
            bytes.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        return bytes;
    };
    // A font file finds its tables and strings by offset and length. Both spellings of the name
    // are replaced by equally long ones, 9 bytes and 18 bytes, so nothing after them moves.
    const QByteArray font =
        file.readAll().replace("IPAGothic", family.toLatin1()).replace(utf16(u"IPAGothic"_s), utf16(family));
    const int id = QFontDatabase::addApplicationFontFromData(font);
    QVERIFY(id >= 0);
    QVERIFY(QFontDatabase::applicationFontFamilies(id).contains(family));
    const QByteArray document =
        written(QSize(20, 20), qRgb(255, 255, 255), QFont(family, 14), {{QPoint(1, 1), u'a', 0}});
    // The font stays registered until the document is written, since the family resolves to it
    // only while it is there.
    QFontDatabase::removeApplicationFont(id);
    const testkit::SvgDocument read = testkit::parsedSvg(document);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error + u'\n' + QString::fromUtf8(document)));
    QCOMPARE(read.family, family);
    QCOMPARE(read.texts.size(), std::size_t(1));
}

void TestSvg::svgSinkFailure()
{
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
    // add reports nothing, so the refusal has to be kept by the writer and come out here.
    QVERIFY(!writer.finish());
    QCOMPARE(pieces, 1);
}

void TestSvg::svgShowsTheBitmap_data()
{
    addLookCases();
}

// The SVG is the bitmap as text: a renderer's picture of it differs from the
// bitmap only at the glyphs' antialiased edges, and it holds every character
// that shows, once, at its place.
void TestSvg::svgShowsTheBitmap()
{
    const auto [size, text, spacing, points, scale, source] = testkit::fetchedLookCase();
    const QFont font = gothicFont(points);
    // The SVG gets a font already multiplied by the scale, while drawnInBands gets the unscaled
    // font and the scale. Both must arrive at the same glyph size, for example 28 points from 14
    // at scale 2.
    QFont printFont = font;
    printFont.setPointSizeF(points * scale);
    printFont = surfaceFont(printFont);
    const QImage bitmap = testkit::drawnInBands(source, text, spacing, font, {.scale = scale});

    QTemporaryDir dir;
    const QString svg = dir.filePath(u"mosaic.svg"_s);
    const SaveResult saved =
        saveMosaicSvg(QFile::encodeName(svg), source, text, MosaicGlyphs(printFont, text), spacing, scale,
                      printFont, Canvas::StartingPen, qRgb(255, 255, 255));
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    QFile file(svg);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray document = file.readAll();
    const testkit::SvgDocument read = testkit::parsedSvg(document);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));

    // Every character that shows in the bitmap, in the walk's order: those
    // whose glyph alone changes a pixel of a blank canvas.
    const int ascent = testkit::surfaceAscent(printFont);
    std::vector<std::tuple<int, int, QString>> expected;
    for (const testkit::GridPoint &p : testkit::gridWalk(size, text, spacing)) {
        if (p.character.isEmpty() || !source.rect().contains(p.x, p.y))
            continue;
        // The canvas has the bitmap's size, so a glyph lying wholly outside it changes no pixel
        // and is not expected, while one cut by the edge still counts.
        QImage alone(bitmap.size(), QImage::Format_RGB32);
        alone.fill(Qt::white);
        // Must come before the painter opens: a font's point size becomes pixels through the
        // resolution of the image it is drawn on.
        setSurfaceResolution(alone);
        {
            QPainter painter(&alone);
            painter.setFont(printFont);
            painter.setPen(Qt::black);
            painter.drawText(p.x * scale, p.y * scale + ascent, p.character);
        }
        // RGB32 takes four bytes a pixel, so its rows have no padding and the image can be scanned
        // as one run. The format keeps the alpha byte at FF, which makes white 0xFFFFFFFF.
        const bool shows =
            std::any_of(reinterpret_cast<const QRgb *>(alone.constBits()),
                        reinterpret_cast<const QRgb *>(alone.constBits()) + alone.width() * alone.height(),
                        [](QRgb pixel) { return pixel != 0xFFFFFFFFu; });
        if (shows)
            expected.emplace_back(p.x * scale, p.y * scale + ascent, p.character);
    }
    std::vector<std::tuple<int, int, QString>> written;
    for (const testkit::SvgText &t : read.texts)
        written.emplace_back(t.x, t.y, t.text);
    // The vectors are compared in order, so a character written twice, left out or out of turn
    // fails, as does a wrong baseline.
    QCOMPARE(written, expected);
    QVERIFY2(document.size() <= 80 * qsizetype(written.size()) + 400,
             qPrintable(u"%1 bytes for %2 characters"_s.arg(document.size()).arg(written.size())));

    // Comes after the checks on the text, so those still count where the renderer is missing and
    // the test is skipped.
    const QImage rendered = testkit::renderedSvg(svg).convertToFormat(QImage::Format_RGB32);
    if (rendered.isNull())
        QSKIP("rsvg-convert is missing (tools/deps.sh test installs it)");
    QCOMPARE(rendered.size(), bitmap.size());
    const double share = testkit::shareBeyondEdges(rendered, bitmap);
    QVERIFY2(share <= 0.03, qPrintable(u"%1 %% of the pixels differ"_s.arg(share * 100, 0, 'f', 2)));
}

QTEST_MAIN(TestSvg)
#include "test_svg.moc"
