#pragma once

// What the tests and the benchmark share, without a window: the one picture
// generator, the one model of the run's grid walk and the mosaic it makes,
// and pixel comparison. Processes, files and limits are processkit's.

#include "mosaic/mosaic.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QString>
#include <atomic>
#include <functional>
#include <span>
#include <vector>

namespace testkit {

// A picture whose every pixel has its own colour.
QImage colourCoded(QSize size);

// One grid point of the run, in the order of the walk: where it is, and the
// character printed there (empty where the cycle prints nothing).
struct GridPoint
{
    int x, y;
    QString character;
};

// The bytes of image in a format Qt writes ("png", "jpeg"), at a quality
// from 0 to 100 or Qt's default (-1).
QByteArray encoded(const QImage &image, const char *format, int quality = -1);

// Writes colourCoded(size) as a BMP file at path and returns the path; a
// fixture that cannot be written ends the test program.
QString writePicture(const QString &path, QSize size);

// The bytes bf::SavePicture writes for image, through a file of a temporary
// folder; a picture it cannot save ends the test program.
QByteArray bmpBytes(const QImage &image);

// A real small PNG, or JPEG, whose header then declares another size (the
// PNG's checksum made right), as a hostile file would.
QByteArray pngDeclaring(QSize size);
QByteArray jpegDeclaring(QSize size);

// A PNG as libpng writes it, of size, colour type and bits a channel as
// libpng names them (PNG_COLOR_TYPE_..., 1 to 16), interlaced or not; row(y,
// bytes) fills each row's bytes as the file stores them (without its filter byte).
// palette holds RGB triplets, transparency the tRNS chunk's bytes (for
// palette entries, or 2-byte samples), each written where it is not empty.
// Compressed fast, so that a fixture may be large.
QByteArray pngOf(QSize size, int colourType, int bitDepth, bool interlaced,
                 const std::function<void(int y, std::span<unsigned char> row)> &row,
                 const QByteArray &palette = {}, const QByteArray &transparency = {});

// png with a chunk of type and data put right after its header, its checksum right.
QByteArray withChunk(const QByteArray &png, const char *type, const QByteArrayView data);

// How jpegOf writes a JPEG: in which colour space (Adobe's CMYK and YCCK
// inverted, as Photoshop writes them), whether progressive, with full-size
// colour (no chroma subsampling), with a restart marker every so many rows.
struct JpegOptions
{
    enum class Colours { YCbCr, Grey, Cmyk, Ycck } colours = Colours::YCbCr;
    bool progressive = false;
    bool fullColour = false;
    int restartRows = 0;
    int quality = 90;
};

// image as libjpeg writes it with options. For CMYK and YCCK, the four
// samples of a pixel are its red, green and blue inverted and a fourth made
// of its place, so that every sample shows in what Qt's reader makes of it.
QByteArray jpegOf(const QImage &image, const JpegOptions &options);

// jpeg with an Exif segment that gives orientation put right after its start,
// in Intel (little-endian) or Motorola byte order.
QByteArray withOrientation(const QByteArray &jpeg, int orientation, bool intel);

// The run's grid walk over a source of size with the text and spacing.
std::vector<GridPoint> gridWalk(QSize size, const QString &text, int spacing);

// What a mosaic run makes of source: at every grid point, in the order of the
// walk, the next character of text drawn with drawText in the source's colour
// there, or outside the source in the colour of the point before (black before
// any); only the first pointCount points when it is not negative.
QImage expectedMosaic(const QImage &source, const QString &text, int spacing, double points,
                      qsizetype pointCount = -1);

// The same as the batch draws it with its looks: a canvas scale times the
// source's size on background (ARGB32 unless it is opaque), the characters at
// scale times the places in font at scale times its size.
QImage expectedPrint(const QImage &source, const QString &text, int spacing, const QFont &font, int scale,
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

// The rows first, first + step, ... of whole, in that order, as a decode that
// keeps only them holds them: one black row where none lies in whole.
QImage rowsOf(const QImage &whole, int first, int step);

// Compares two pictures pixel by pixel, ignoring alpha; names the first
// difference, or returns an empty text when they are the same.
QString firstDifference(const QImage &actual, const QImage &expected);

// The largest difference of one colour channel between pixels at the same
// place, ignoring alpha. The sizes must be equal.
int largestChannelDifference(const QImage &a, const QImage &b);

// The share of rendered's pixels that differ from bitmap's beyond what edge
// antialiasing explains: a pixel counts when a channel lies outside the range
// (widened by 8) that the bitmap's pixel and its eight neighbours span, so a
// blend of ink and background at an edge passes, and a wrong colour or a
// glyph out of place does not. The sizes must be equal.
double shareBeyondEdges(const QImage &rendered, const QImage &bitmap);

// The SVG file at svgPath as rsvg-convert renders it, or a null picture when
// rsvg-convert is missing; a render that fails ends the test program.
QImage renderedSvg(const QString &svgPath);

// Counts the pictures alive at once: an image that counted() gives back is
// one from then until its last copy is gone, on whatever thread that is.
class AliveCount
{
public:
    QImage counted(const QImage &image);
    int most() const { return mMost; }

private:
    std::atomic<int> mAlive = 0;
    std::atomic<int> mMost = 0;
};

} // namespace testkit
