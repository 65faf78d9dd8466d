#pragma once

// The mosaic as the tests expect it: the one model of the run's grid walk
// and of the mosaic it makes, the same drawn band by band, and an SVG
// document as an XML reader and a renderer see it.

#include "mosaic/mosaic.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QString>
#include <vector>

namespace testkit {

// One grid point of the run, in the order of the walk: where it is, and the
// character printed there (empty where the cycle prints nothing).
struct GridPoint
{
    int x, y;
    QString character;
};

// The run's grid walk over a source of size with the text and spacing (a
// fraction, as the window takes it): each point in the pixel it falls in.
std::vector<GridPoint> gridWalk(QSize size, const QString &text, double spacing);

// What a mosaic run makes of source: at every grid point, in the order of the
// walk, the next character of text drawn with drawText in the source's colour
// there, or outside the source in the colour of the point before (black before
// any); only the first pointCount points when it is not negative.
QImage expectedMosaic(const QImage &source, const QString &text, double spacing, double points,
                      qsizetype pointCount = -1);

// The same as the batch draws it with its looks: a canvas scale times the
// source's size on background (ARGB32 unless it is opaque), the characters at
// scale times the places in font at scale times its size.
QImage expectedPrint(const QImage &source, const QString &text, double spacing, const QFont &font, int scale,
                     QRgb background, qsizetype pointCount = -1);

// How drawnInBands draws a mosaic.
struct BandDrawing
{
    int bandHeight = 0;          // rows a band, the last one shorter; 0: one band, the whole canvas
    bool rowsOfTheirOwn = false; // each band in rows that hold nothing but it, then put together
    int scale = 1;
    QRgb background = qRgb(255, 255, 255);
    QRgb pen = qRgb(0, 0, 0); // the canvas's pen before the walk
};

// What bf::drawMosaicRows draws of source with text and spacing, a band at a
// time as how says: a canvas scale times the source's size on the background
// (ARGB32 unless it is opaque), the characters in font at scale times its size.
QImage drawnInBands(const bf::MosaicSource &source, const QString &text, int spacing, const QFont &font,
                    const BandDrawing &how = {});

// The ascent of font as the surfaces draw it (bf::surfaceFont, at their
// resolution): how far below its cell's top a character's baseline lies.
int surfaceAscent(const QFont &font);

// The looks a mosaic is drawn with both as a bitmap and as SVG, as the rows
// of a test's data: columns size, text, spacing, points and scale.
void addLookCases();

// The row of addLookCases that the running test is at, and its source: a
// colourCoded picture of its size.
struct LookCase
{
    QSize size;
    QString text;
    int spacing;
    double points;
    int scale;
    QImage source;
};
LookCase fetchedLookCase();

// A text element of an SVG document: its place, its fill and its text.
struct SvgText
{
    int x, y;
    QString fill, text;
};

// What an SVG document that the program writes says, as an XML reader reads it.
struct SvgDocument
{
    QString width, height;       // the svg element's
    int rects = 0;               // the rect elements: a background, where one is painted
    QString background;          // the last rect's fill
    QString family, size, space; // the g element's font family, font size and xml:space
    std::vector<SvgText> texts;  // in the document's order
    QString error;               // the reader's, empty where the document is well formed
};
SvgDocument parsedSvg(const QByteArray &document);

// The share of rendered's pixels that differ from bitmap's beyond what edge
// antialiasing explains: a pixel counts when a channel lies outside the range
// (widened by 8) that the bitmap's pixel and its eight neighbours span, so a
// blend of ink and background at an edge passes, and a wrong colour or a
// glyph out of place does not. The sizes must be equal.
double shareBeyondEdges(const QImage &rendered, const QImage &bitmap);

// The SVG file at svgPath as rsvg-convert renders it, or a null picture when
// rsvg-convert is missing; a render that fails ends the test program.
QImage renderedSvg(const QString &svgPath);

} // namespace testkit
