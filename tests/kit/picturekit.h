#pragma once

// Pictures for the tests, the fuzz seeds and the benchmarks, over the picture
// library alone: the picture generators, the BMP, PNG and JPEG fixture
// writers, pixel comparison, and the count of pictures alive at once.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <atomic>
#include <functional>
#include <span>

namespace testkit {

// A picture whose every pixel has its own colour.
QImage colourCoded(QSize size);

// colourCoded(size) in ARGB32, every pixel where x + y is a multiple of 3
// wholly transparent with its colour kept.
QImage withAlpha(QSize size);

// The bytes of image in a format Qt writes ("png", "jpeg"), at a quality
// from 0 to 100 or Qt's default (-1).
QByteArray encoded(const QImage &image, const char *format, int quality = -1);

// Writes colourCoded(size) as a BMP file at path and returns the path; a
// fixture that cannot be written ends the test program.
QString writePicture(const QString &path, QSize size);

// The bytes bf::SavePicture writes for image, through a file of a temporary
// folder; a picture it cannot save ends the test program.
QByteArray bmpBytes(const QImage &image);

// What Qt's own BMP writer makes of image at 24 bits: the file the program
// has always written; a picture it cannot write ends the test program.
QByteArray writtenByQt(const QImage &image);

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

// The rows first, first + step, ... of whole, in that order, as a decode that
// keeps only them holds them: one black row where none lies in whole.
QImage rowsOf(const QImage &whole, int first, int step);

// Compares two pictures pixel by pixel, ignoring alpha; names the first
// difference, or returns an empty text when they are the same.
QString firstDifference(const QImage &actual, const QImage &expected);

// The largest difference of one colour channel between pixels at the same
// place, ignoring alpha. The sizes must be equal.
int largestChannelDifference(const QImage &a, const QImage &b);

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
