#pragma once

// What the tests and the benchmark share, without a window: the one picture
// generator, the one model of the run's grid walk and the mosaic it makes,
// pixel comparison, and a file-size limit that makes writes fail for any user.

#include "core/messages.h"

#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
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

// The whole file at path, or nothing when it cannot be read.
QByteArray bytesOf(const QString &path);

// The window's messages as a user reads them, lines ended by CR LF: those of
// a fixed text by their code, and those that tell a figure or a file's path.
QString fixedMessage(qint16 code);
QString progressMessage(int percent);
QString savedMessage(const QString &path);
QString notSavedMessage(const QString &path);

// A real small PNG, or JPEG, whose header then declares another size (the
// PNG's checksum made right), as a hostile file would.
QByteArray pngDeclaring(QSize size);
QByteArray jpegDeclaring(QSize size);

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

// A dark scheme (Breeze Dark's colours) for the window, its fields and buttons.
QPalette darkPalette();

// Runs work with writes limited to bytes per file (as on a full disk, and for
// root too), then lifts the limit.
void withFileSizeLimit(qint64 bytes, const std::function<void()> &work);

// Removes path and everything under it by the file system's bytes: names
// need not be UTF-8 (QDir cannot remove those), folders may be read-only.
// True when nothing is left.
bool removeTree(const QByteArray &path);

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

// A temporary folder that leaves nothing behind, whatever names were made in it.
class ScratchFolder
{
public:
    ScratchFolder() { mDir.setAutoRemove(false); }
    ~ScratchFolder() { removeTree(QFile::encodeName(mDir.path())); }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    QString path() const { return mDir.path(); }
    QString filePath(const QString &name) const { return mDir.filePath(name); }
    // Removes everything in the folder, which stays.
    void empty();

private:
    QTemporaryDir mDir;
};

} // namespace testkit
