/*
 * Makes pictures, encodes them as BMP, PNG and JPEG fixtures, and compares the results.
 * colourCoded is the base that withAlpha, writePicture and the two header-forging functions start
 * from. Plain encodings go through Qt's writer or bf::SavePicture, while pngOf and jpegOf drive
 * libpng and libjpeg themselves for layouts that need finer control. The forged header and the
 * inserted chunk of a PNG share one checksum function. A writer that reports failure ends the
 * program through qFatal, so callers get no error to check.
 */
#include "kit/picturekit.h"

#include "kit/processkit.h"
#include "pictures/bmpfile.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <vector>

// After <cstdio>: jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace testkit {

using namespace Qt::Literals::StringLiterals;

// Red and green hold x and y modulo 256, and blue tells the 256-pixel blocks apart: pixel (300, 5)
// gets red 44, green 5 and blue 1 * 16 + 0 + 40 = 56. Colours stay distinct while neither side is
// longer than 4096 pixels, 16 blocks each way.
QImage colourCoded(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256 * 16 + y / 256 + 40) % 256));
    return image;
}

QImage withAlpha(QSize size)
{
    QImage image = colourCoded(size).convertToFormat(QImage::Format_ARGB32);
    // ARGB32 is not premultiplied, so clearing the alpha byte leaves the colour bits as they were.
    // Pixel (1, 2) is cleared, as its sum is 3, and (1, 1) stays opaque.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if ((x + y) % 3 == 0)
                image.setPixel(x, y, image.pixel(x, y) & 0x00FFFFFFu);
    return image;
}

QByteArray encoded(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        qFatal("cannot encode a test picture as %s: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

QString writePicture(const QString &path, QSize size)
{
    const bf::SaveResult saved = bf::SavePicture(colourCoded(size), QFile::encodeName(path));
    if (!saved.ok())
        qFatal("cannot write the fixture %s: %s", qPrintable(path), qPrintable(saved.error));
    return path;
}

QByteArray bmpBytes(const QImage &image)
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(u"p.bmp"_s);
    const bf::SaveResult saved = bf::SavePicture(image, QFile::encodeName(path));
    if (!saved.ok())
        qFatal("cannot write a test bitmap: %s", qPrintable(saved.error));
    // The file is read into the returned array before dir goes out of scope and deletes the
    // folder.
    return bytesOf(path);
}

QByteArray writtenByQt(const QImage &image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    // RGB888 is what makes Qt's writer choose 24 bits a pixel and drop any alpha.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888)))
        qFatal("Qt cannot write the reference");
    return buffer.data();
}

namespace {

// The CRC-32 that PNG chunks carry, worked out bit by bit, low bit first: the register starts as
// all ones and is inverted at the end.
std::uint32_t crc32(QByteArrayView bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char b : bytes) {
        crc ^= std::uint8_t(b);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace

QByteArray pngDeclaring(QSize size)
{
    QByteArray bytes = encoded(colourCoded(QSize(4, 3)), "png");
    // The signature, then IHDR: length, type, width, height, ...
    qToBigEndian<std::uint32_t>(std::uint32_t(size.width()), bytes.data() + 16);
    qToBigEndian<std::uint32_t>(std::uint32_t(size.height()), bytes.data() + 20);
    // Done after both sizes are in place, since the checksum covers them: 4 bytes of type and 13
    // of data from offset 12, which puts the checksum itself at 12 + 17 = 29.
    qToBigEndian<std::uint32_t>(crc32(QByteArrayView(bytes).sliced(12, 17)), bytes.data() + 29);
    return bytes;
}

QByteArray jpegDeclaring(QSize size)
{
    QByteArray bytes = encoded(colourCoded(QSize(4, 3)), "jpeg");
    const qsizetype frame = bytes.indexOf("\xff\xc0");
    if (frame < 0)
        qFatal("Qt's JPEG writer wrote no baseline frame header");
    // After the two marker bytes come a 2-byte length and a 1-byte precision, so the height lies
    // at 5 and the width, which follows it, at 7. Both fields have 16 bits: a side over 65535
    // would wrap.
    qToBigEndian<std::uint16_t>(std::uint16_t(size.height()), bytes.data() + frame + 5);
    qToBigEndian<std::uint16_t>(std::uint16_t(size.width()), bytes.data() + frame + 7);
    return bytes;
}

namespace {

// A fixture the libraries refuse to write ends the test program.
[[noreturn]] void pngWriteFailed(png_structp, png_const_charp message)
{
    qFatal("libpng cannot write a test picture: %s", message);
}

// Takes libpng's warnings, which would otherwise go to stderr.
void pngIgnore(png_structp, png_const_charp) {}

void pngAppend(png_structp png, png_bytep data, std::size_t n)
{
    // The pointer is the QByteArray that pngOf handed to png_set_write_fn; libpng calls this many
    // times for one picture, so the data is appended.
    static_cast<QByteArray *>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char *>(data), qsizetype(n));
}

// Memory needs no flush, but a null function would make libpng fall back on its own, which expects
// a FILE.
void pngFlush(png_structp) {}

// Replaces libjpeg's error_exit, which must not return to the library; qFatal sees to that.
[[noreturn]] void jpegWriteFailed(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    qFatal("libjpeg cannot write a test picture: %s", message);
}

} // namespace

// The order of calls matters: the write function and header come first, then palette and
// transparency, which png_write_info puts in the file, then the rows. Each row is asked for once a
// pass, so row is called seven times for the same y when interlaced and must give the same bytes
// each time.
QByteArray pngOf(QSize size, int colourType, int bitDepth, bool interlaced,
                 const std::function<void(int y, std::span<unsigned char> row)> &row,
                 const QByteArray &palette, const QByteArray &transparency)
{
    QByteArray bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngWriteFailed, pngIgnore);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, pngAppend, pngFlush);
    png_set_compression_level(png, 1);
    // A fixture may hold indexes past its palette, as a hostile file would.
    png_set_check_for_invalid_index(png, 0);
    png_set_IHDR(png, info, png_uint_32(size.width()), png_uint_32(size.height()), bitDepth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours;
    // Bytes left over after the last whole triplet are ignored: 7 bytes give 2 colours.
    for (qsizetype i = 0; i + 2 < palette.size(); i += 3)
        colours.push_back({png_byte(palette[i]), png_byte(palette[i + 1]), png_byte(palette[i + 2])});
    if (!colours.empty())
        png_set_PLTE(png, info, colours.data(), int(colours.size()));
    if (!transparency.isEmpty()) {
        png_color_16 sample{};
        // Joins two bytes, high one first: 0x01 and 0x2C give 300. Going through uint8_t keeps a
        // byte from 0x80 up from being sign-extended where char is signed.
        const auto two = [&](int at) {
            return png_uint_16(std::uint8_t(transparency[at]) << 8 | std::uint8_t(transparency[at + 1]));
        };
        // Grey needs 2 bytes of transparency and RGB needs 6. For a palette the sample stays zero,
        // and libpng takes the bytes themselves as the entries' alphas.
        if (colourType == PNG_COLOR_TYPE_GRAY)
            sample.gray = two(0);
        else if (colourType == PNG_COLOR_TYPE_RGB)
            sample = {0, two(0), two(2), two(4), 0};
        png_set_tRNS(png, info, reinterpret_cast<png_const_bytep>(transparency.constData()),
                     int(transparency.size()), &sample);
    }
    png_write_info(png, info);
    // 7 for Adam7, else 1. With this handling on, libpng takes full rows in each pass and picks
    // out the pixels that belong to it.
    const int passes = png_set_interlace_handling(png);
    std::vector<unsigned char> rowBytes(png_get_rowbytes(png, info));
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < size.height(); ++y) {
            row(y, std::span(rowBytes));
            png_write_row(png, rowBytes.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

QByteArray withChunk(const QByteArray &png, const char *type, const QByteArrayView data)
{
    // The length counts the data alone, while the checksum covers type and data, hence the slice
    // from 4. With 3 bytes of data the file grows by 4 + 4 + 3 + 4 = 15 bytes. type must have four
    // characters.
    QByteArray chunk(4, '\0');
    qToBigEndian<std::uint32_t>(std::uint32_t(data.size()), chunk.data());
    chunk += QByteArray(type, 4) + data.toByteArray();
    QByteArray crc(4, '\0');
    qToBigEndian<std::uint32_t>(crc32(QByteArrayView(chunk).sliced(4)), crc.data());
    // The signature (8 bytes), then the header's chunk (25).
    return png.left(33) + chunk + crc + png.mid(33);
}

QByteArray jpegOf(const QImage &source, const JpegOptions &options)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // an error through it.
    info.err = jpeg_std_error(&errors);
    errors.error_exit = jpegWriteFailed;
    jpeg_create_compress(&info);
    unsigned char *memory = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one and enlarges it as needed; it belongs to this
    // function, which frees it at the end.
    jpeg_mem_dest(&info, &memory, &size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    using Colours = JpegOptions::Colours;
    const bool four = options.colours == Colours::Cmyk || options.colours == Colours::Ycck;
    const bool grey = options.colours == Colours::Grey;
    info.input_components = four ? 4 : grey ? 1 : 3;
    info.in_color_space = four ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
    // Reads in_color_space to choose the file's colour space, so it comes after the input is
    // described and before any setting that it would overwrite.
    jpeg_set_defaults(&info);
    if (options.colours == Colours::Ycck)
        jpeg_set_colorspace(&info, JCS_YCCK);
    jpeg_set_quality(&info, options.quality, TRUE);
    // Equal factors of 1 keep every component at full size. This follows jpeg_set_colorspace,
    // which sets the factors anew.
    if (options.fullColour)
        for (int c = 0; c < info.num_components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    // The scan script depends on the components and the colour space, so both must be final by
    // now.
    if (options.progressive)
        jpeg_simple_progression(&info);
    info.restart_in_rows = options.restartRows;
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(image.width()) * 4);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        const QRgb *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = pixels[x];
            JSAMPLE *out = row.data() + x * info.input_components;
            if (grey) {
                out[0] = JSAMPLE(qGray(p));
            } else if (four) {
                out[0] = JSAMPLE(255 - qRed(p));
                out[1] = JSAMPLE(255 - qGreen(p));
                out[2] = JSAMPLE(255 - qBlue(p));
                // Ranges from 56 to 255: at (10, 5) it is 255 - 85 = 170.
                out[3] = JSAMPLE(255 - (x * 7 + y * 3) % 200);
            } else {
                out[0] = JSAMPLE(qRed(p));
                out[1] = JSAMPLE(qGreen(p));
                out[2] = JSAMPLE(qBlue(p));
            }
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // memory and size are final only after jpeg_finish_compress. The bytes are copied before the
    // free, as jpeg_destroy_compress does not release this buffer.
    const QByteArray bytes(reinterpret_cast<const char *>(memory), qsizetype(size));
    std::free(memory);
    return bytes;
}

QByteArray withOrientation(const QByteArray &jpeg, int orientation, bool intel)
{
    const auto two = [intel](unsigned value) {
        const char high = char(value >> 8), low = char(value & 0xFF);
        QByteArray bytes;
        bytes.append(intel ? low : high).append(intel ? high : low);
        return bytes;
    };
    // Both halves and the bytes in them follow the order: 8 is 08 00 00 00 for Intel and 00 00 00
    // 08 for Motorola.
    const auto four = [&](unsigned value) {
        return intel ? two(value & 0xFFFF) + two(value >> 16) : two(value >> 16) + two(value & 0xFFFF);
    };
    // A TIFF header whose first IFD, right after it, holds one entry: the
    // orientation, an unsigned short (type 3), one of them.
    QByteArray exif = QByteArray("Exif\0\0", 6) + (intel ? QByteArray("II") : QByteArray("MM")) + two(42)
                      + four(8) + two(1) + two(0x0112) + two(3) + four(1) + two(unsigned(orientation))
                      + two(0) + four(0);
    // The segment's length is big-endian whatever the Exif data uses, and counts its own two
    // bytes: 32 bytes of exif give 34.
    QByteArray segment("\xFF\xE1");
    segment += char((exif.size() + 2) >> 8);
    segment += char((exif.size() + 2) & 0xFF);
    return jpeg.left(2) + segment + exif + jpeg.mid(2);
}

QImage rowsOf(const QImage &whole, int first, int step)
{
    std::vector<int> rows;
    // A 64-bit y cannot overflow when a large step is added near the end of int's range. first
    // must not be negative and step must be positive: 10 rows with first 1 and step 4 give rows 1,
    // 5 and 9.
    for (qint64 y = first; y < whole.height(); y += step)
        rows.push_back(int(y));
    const QImage source = whole.convertToFormat(QImage::Format_RGB32);
    QImage kept(whole.width(), std::max<int>(int(rows.size()), 1), QImage::Format_RGB32);
    // Gives the one row its black when no row was kept.
    kept.fill(qRgb(0, 0, 0));
    for (std::size_t i = 0; i < rows.size(); ++i)
        std::memcpy(kept.scanLine(int(i)), source.constScanLine(rows[i]), std::size_t(source.width()) * 4);
    return kept;
}

QString firstDifference(const QImage &actual, const QImage &expected)
{
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            // Alpha is forced to opaque on both sides, so only colour can differ. The scan goes
            // row by row, so the topmost difference is named, and the leftmost in its row.
            const QRgb a = actual.pixel(x, y) | 0xFF000000;
            const QRgb e = expected.pixel(x, y) | 0xFF000000;
            if (a != e)
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(a, 8, 16, QChar(u'0'))
                    .arg(e, 8, 16, QChar(u'0'));
        }
    return QString();
}

int largestChannelDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // Channels are taken one by one, not summed: (10, 20, 30) against (12, 15, 30) gives
            // 5.
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

namespace {

// Owns the pixels of one counted picture and points at its AliveCount's counter, so that
// AliveCount must outlive every image it gave out.
struct Counted
{
    QImage image;
    std::atomic<int> *alive;
};

// Qt calls this when the last image sharing the pixels goes.
void uncount(void *info)
{
    auto *counted = static_cast<Counted *>(info);
    --*counted->alive;
    delete counted;
}

} // namespace

QImage AliveCount::counted(const QImage &image)
{
    // A deep copy, so the count does not hang on who else shares the caller's pixels. Writing to a
    // shared copy of the result detaches it into pixels of Qt's own, which are not counted.
    auto *kept = new Counted{image.copy(), &mAlive};
    QImage &own = kept->image;
    // The pixels stay the copy's, so that the last copy of the image given
    // back is what lets them go.
    QImage shown(own.bits(), own.width(), own.height(), own.bytesPerLine(), own.format(), uncount, kept);
    const int alive = ++mAlive;
    // Raises mMost to alive unless it is already as high. A failed exchange reloads most: with
    // alive 3 and most 2, if another thread stores 4 first, the loop ends without storing.
    for (int most = mMost; alive > most && !mMost.compare_exchange_weak(most, alive);) {
    }
    return shown;
}

} // namespace testkit
