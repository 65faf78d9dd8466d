/*
 * Works out what a mosaic should look like and offers ways to hold real output against it.
 * gridWalk lists the points and their characters, and expectedPrint draws them one by one with
 * QPainter. drawnInBands runs the program's own bf::drawMosaicRows over the same kind of input,
 * split into bands. For SVG output, parsedSvg reads the document's values, while renderedSvg turns
 * it into a picture that shareBeyondEdges can compare with a bitmap. Canvases get the surface
 * resolution before text is measured or drawn, as point sizes depend on it.
 */
#include "kit/mosaickit.h"

#include "kit/picturekit.h"
#include "mosaic/fonts.h"
#include "pictures/picturememory.h"

#include <QFontMetrics>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>

namespace testkit {

using namespace Qt::Literals::StringLiterals;

std::vector<GridPoint> gridWalk(QSize size, const QString &text, double spacing)
{
    // Halves round up, to the pixel on the right and below.
    const auto pixel = [](double place) { return int(std::floor(place + 0.5)); };
    std::vector<GridPoint> points;
    qsizetype n = 0;
    // The loop tests the place before the step, so the last point can lie outside: a height of 100
    // with spacing 10 gives rows 11, 21 and so on up to 101. The spacing must be above zero or the
    // loop does not end.
    for (double rowBefore = 1; rowBefore < size.height(); rowBefore += spacing) {
        const int y = pixel(rowBefore + spacing);
        for (double columnBefore = 1; columnBefore < size.width(); columnBefore += spacing) {
            // The count runs on across rows, and position 0 stands for a point without a
            // character. The text "ab" therefore gives nothing, a, b, nothing, a, b.
            const qsizetype position = n++ % (text.size() + 1);
            points.push_back(
                {pixel(columnBefore + spacing), y, position ? text.mid(position - 1, 1) : QString()});
        }
    }
    return points;
}

// Measures against a one-pixel image with the surface's resolution, since the same point size
// gives another ascent at another resolution.
int surfaceAscent(const QFont &font)
{
    QImage probe(1, 1, QImage::Format_RGB32);
    bf::setSurfaceResolution(probe);
    return QFontMetrics(bf::surfaceFont(font), &probe).ascent();
}

QImage expectedMosaic(const QImage &source, const QString &text, double spacing, double points,
                      qsizetype pointCount)
{
    return expectedPrint(source, text, spacing, bf::gothicFont(points), 1, qRgb(255, 255, 255), pointCount);
}

QImage expectedPrint(const QImage &source, const QString &text, double spacing, const QFont &font, int scale,
                     QRgb background, qsizetype pointCount)
{
    // An opaque background needs no alpha channel; any other one gets a format that keeps it.
    QImage out(source.size() * scale,
               qAlpha(background) == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    out.fill(background);
    bf::setSurfaceResolution(out);
    QPainter painter(&out);
    QFont scaled = font;
    // The font must be sized in points, because pointSizeF returns -1 for one sized in pixels.
    scaled.setPointSizeF(font.pointSizeF() * scale);
    painter.setFont(bf::surfaceFont(scaled));
    const int ascent = surfaceAscent(scaled);
    std::vector<GridPoint> walk = gridWalk(source.size(), text, spacing);
    // A negative pointCount, or one beyond the walk, prints all points.
    if (pointCount >= 0 && qsizetype(walk.size()) > pointCount)
        walk.resize(std::size_t(pointCount));
    // A point outside the source has no colour, so the pen stays as it was; its
    // character is printed all the same, and a glyph that reaches above or left
    // of its cell (Å, ƒ) shows on the canvas.
    QRgb pen = qRgb(0, 0, 0); // a canvas's pen before its first run
    for (const GridPoint &p : walk) {
        if (source.rect().contains(p.x, p.y))
            pen = source.pixel(p.x, p.y);
        // Skipped only after the pen has been set, so a point without a character still passes its
        // colour on to a following point outside the source.
        if (p.character.isEmpty())
            continue;
        painter.setPen(QColor::fromRgb(pen));
        // drawText takes the baseline, so the ascent is added to put the top of the character's
        // cell on the point. The point is scaled after its rounding: pixel 11 lands on 22 at scale
        // 2.
        painter.drawText(p.x * scale, p.y * scale + ascent, p.character);
    }
    return out;
}

// fetchedLookCase reads these columns by name and type, so a change to one must be made there as
// well.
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
    QTest::newRow("spacing 1 twice") << QSize(20, 15) << u"ab"_s << 1 << 10.0 << 2;
    QTest::newRow("smaller than a glyph") << QSize(5, 4) << u"字"_s << 1 << 40.0 << 2;
    QTest::newRow("symbols") << QSize(90, 60) << u"<&>\"'"_s << 8 << 14.0 << 1;
}

// Works only inside a test function whose data function called addLookCases, as QFETCH reads the
// current row. The picture is built from the size and is not a column.
LookCase fetchedLookCase()
{
    QFETCH(QSize, size);
    QFETCH(QString, text);
    QFETCH(int, spacing);
    QFETCH(double, points);
    QFETCH(int, scale);
    return {size, text, spacing, points, scale, colourCoded(size)};
}

SvgDocument parsedSvg(const QByteArray &document)
{
    SvgDocument read;
    QXmlStreamReader xml(document);
    // atEnd is also true after a parse error, so a broken document ends the loop and its error is
    // picked up below, with whatever was read until then.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == u"svg") {
            read.width = a.value(u"width"_s).toString();
            read.height = a.value(u"height"_s).toString();
        } else if (xml.name() == u"rect") {
            ++read.rects;
            read.background = a.value(u"fill"_s).toString();
        } else if (xml.name() == u"g") {
            read.family = a.value(u"font-family"_s).toString();
            read.size = a.value(u"font-size"_s).toString();
            read.space = a.value(u"http://www.w3.org/XML/1998/namespace"_s, u"space"_s).toString();
        } else if (xml.name() == u"text") {
            // The attributes are taken before readElementText, which moves the reader to the
            // element's end tag. A missing or non-numeric x or y reads as 0.
            SvgText t{a.value(u"x"_s).toInt(), a.value(u"y"_s).toInt(), a.value(u"fill"_s).toString(), {}};
            t.text = xml.readElementText();
            read.texts.push_back(t);
        }
    }
    if (xml.hasError())
        read.error = xml.errorString();
    return read;
}

QImage drawnInBands(const bf::MosaicSource &source, const QString &text, int spacing, const QFont &font,
                    const BandDrawing &how)
{
    const QImage::Format format =
        qAlpha(how.background) == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32;
    QImage canvas(source.size * how.scale, format);
    canvas.fill(how.background);
    bf::setSurfaceResolution(canvas);
    QFont scaled = font;
    scaled.setPointSizeF(font.pointSizeF() * how.scale);
    const bf::MosaicGlyphs glyphs(bf::surfaceFont(scaled), text);
    const bf::PixelRows whole = bf::PixelRows::of(canvas);
    const int height = canvas.height();
    // A band height of 0 or less means one band over the whole canvas. Otherwise the last band may
    // be shorter: a height of 80 in bands of 30 gives 0 to 30, 30 to 60 and 60 to 80.
    const int band = how.bandHeight > 0 ? how.bandHeight : height;
    for (int top = 0; top < height; top += band) {
        const int bottom = std::min(top + band, height);
        if (!how.rowsOfTheirOwn) {
            bf::drawMosaicRows(source, whole, glyphs, spacing, how.pen, top, bottom, how.scale);
            continue;
        }
        // Rows that hold the band alone, as a thread of the batch draws it.
        QImage rows(canvas.width(), bottom - top, format);
        rows.fill(how.background);
        // The rows keep the full canvas size and their first row's number, so drawing uses canvas
        // coordinates although the memory starts at top. The row length is passed in pixels of
        // four bytes.
        const bf::PixelRows own{reinterpret_cast<QRgb *>(rows.bits()), rows.bytesPerLine() / 4, canvas.size(),
                                top};
        bf::drawMosaicRows(source, own, glyphs, spacing, how.pen, top, bottom, how.scale);
        // Row y of the canvas is row y - top of the band.
        for (int y = top; y < bottom; ++y)
            std::copy_n(reinterpret_cast<const QRgb *>(rows.constScanLine(y - top)), canvas.width(),
                        reinterpret_cast<QRgb *>(canvas.scanLine(y)));
    }
    return canvas;
}

double shareBeyondEdges(const QImage &rendered, const QImage &bitmap)
{
    // A channel may leave the range of the bitmap's 3 x 3 neighbourhood by this much: a range of
    // 100 to 180 allows 92 to 188. This accepts edges smoothed differently or moved by up to a
    // pixel.
    constexpr int Slack = 8;
    const QRect area = bitmap.rect();
    qsizetype beyond = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            // Starting from the opposite ends lets the first neighbour set both limits. The pixel
            // itself is always inside the area, so low never stays above high.
            int low[3] = {255, 255, 255};
            int high[3] = {0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (!area.contains(x + dx, y + dy))
                        continue;
                    const QRgb p = bitmap.pixel(x + dx, y + dy);
                    const int channels[3] = {qRed(p), qGreen(p), qBlue(p)};
                    for (int c = 0; c < 3; ++c) {
                        low[c] = std::min(low[c], channels[c]);
                        high[c] = std::max(high[c], channels[c]);
                    }
                }
            const QRgb r = rendered.pixel(x, y);
            const int channels[3] = {qRed(r), qGreen(r), qBlue(r)};
            for (int c = 0; c < 3; ++c)
                if (channels[c] < low[c] - Slack || channels[c] > high[c] + Slack) {
                    ++beyond;
                    // One channel out of range is enough, and leaving here counts the pixel once.
                    break;
                }
        }
    return area.isEmpty() ? 0.0 : double(beyond) / double(area.width() * area.height());
}

QImage renderedSvg(const QString &svgPath)
{
    const QString renderer = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    // A null picture means that no renderer is installed, which callers have to check for. A
    // renderer that is there but fails ends the test program instead.
    if (renderer.isEmpty())
        return QImage();
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("rendered.png"));
    QProcess render;
    render.start(renderer, {QStringLiteral("--format=png"), QStringLiteral("--output"), png, svgPath});
    // waitForFinished is false when the program did not start as well as after 60 seconds.
    if (!render.waitForFinished(60000) || render.exitStatus() != QProcess::NormalExit
        || render.exitCode() != 0)
        qFatal("rsvg-convert cannot render %s: %s", qPrintable(svgPath),
               render.readAllStandardError().constData());
    // The picture is loaded into memory here, before the temporary directory and the file in it
    // are removed on return.
    const QImage rendered(png);
    if (rendered.isNull())
        qFatal("rsvg-convert rendered %s into no picture", qPrintable(svgPath));
    return rendered;
}

} // namespace testkit
