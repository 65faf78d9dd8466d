#include "core/pngread.h"

#include "core/fonts.h"
#include "core/picturememory.h"

#include <QtEndian>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <png.h>

namespace bf {

namespace {

constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// What a read keeps across libpng's calls. libpng leaves a call by a long
// jump on any error, so this holds plain values only.
struct PngRead
{
    bmp::Input *input = nullptr;
    std::uint64_t offset = 0;
    bool cutShort = false;
    bool outOfMemory = false;
    char message[160] = "";
};

PngRead &readOf(png_voidp pointer)
{
    return *static_cast<PngRead *>(pointer);
}

void readBytes(png_structp png, png_bytep to, std::size_t n)
{
    PngRead &read = readOf(png_get_io_ptr(png));
    const std::size_t got = read.input->readAt(read.offset, to, n);
    read.offset += got;
    if (got == n)
        return;
    read.cutShort = !read.input->failed();
    png_error(png, "the file could not be read");
}

[[noreturn]] void leave(png_structp png, png_const_charp message)
{
    PngRead &read = readOf(png_get_error_ptr(png));
    std::snprintf(read.message, sizeof read.message, "%s", message);
    png_longjmp(png, 1);
}

// libpng's warnings are about what the picture's pixels do not need.
void ignore(png_structp, png_const_charp) {}

png_voidp allocate(png_structp png, png_alloc_size_t bytes)
{
    void *memory = std::malloc(bytes);
    if (memory == nullptr)
        readOf(png_get_mem_ptr(png)).outOfMemory = true;
    return memory;
}

void release(png_structp, png_voidp memory)
{
    std::free(memory);
}

// libpng's reading state, given back however the read ends.
class PngReader
{
public:
    explicit PngReader(PngRead &read)
        : mPng(
            png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &read, leave, ignore, &read, allocate, release)),
          mInfo(mPng ? png_create_info_struct(mPng) : nullptr)
    {
    }
    ~PngReader() { png_destroy_read_struct(&mPng, &mInfo, nullptr); }
    PngReader(const PngReader &) = delete;
    PngReader &operator=(const PngReader &) = delete;
    png_structp png() const { return mPng; }
    png_infop info() const { return mInfo; }

private:
    png_structp mPng;
    png_infop mInfo;
};

// How a row comes out of libpng before it is placed: 8-bit channels already
// in the surfaces' BGRA order, 16-bit RGBA as stored (big-endian), or one
// palette index a byte.
enum class RowKind { Bgra, Rgba16, Indexes };

struct Header
{
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
};

struct Rows
{
    RowKind kind;
    bool interlaced;
    int width, height;
    QRgb *pixels;
    qsizetype stride; // in pixels
    png_bytep buffer; // a row of libpng's, where one is needed
    const QRgb *palette;
};

// The steps below are where libpng's errors land: each is true when it ran
// to its end, and holds nothing that a long jump out of it would leak.

bool readHeader(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    return true;
}

bool prepareRows(png_structp png, png_infop info, RowKind kind, const Header &header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    const bool colour = (header.colour & PNG_COLOR_MASK_COLOR) != 0;
    const bool alpha = (header.colour & PNG_COLOR_MASK_ALPHA) != 0;
    // Neither tRNS nor the alpha channel is made into alpha: it is ignored.
    switch (kind) {
    case RowKind::Indexes: png_set_packing(png); break;
    case RowKind::Rgba16:
        if (!colour)
            png_set_gray_to_rgb(png);
        if (!alpha)
            png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);
        break;
    case RowKind::Bgra:
        if (header.depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        if (!colour)
            png_set_gray_to_rgb(png);
        if (!alpha)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_set_bgr(png);
        break;
    }
    png_read_update_info(png, info);
    return true;
}

// Qt rounds a 16-bit channel to 8 bits so (not quite to nearest, in 128 of
// the 65536 values); the pictures stay exactly what Qt's reader made.
inline std::uint8_t eightBits(const png_byte *channel)
{
    const unsigned value = unsigned(channel[0]) << 8 | channel[1];
    return std::uint8_t((value - (value >> 8) + 0x80) >> 8);
}

// Puts the count pixels of a row from libpng at to, step pixels apart.
void placeRow(const Rows &rows, const png_byte *from, int count, QRgb *to, int step)
{
    switch (rows.kind) {
    case RowKind::Bgra:
        for (int i = 0; i < count; ++i) {
            QRgb pixel;
            std::memcpy(&pixel, from + 4 * i, 4);
            to[i * step] = pixel | 0xFF000000u;
        }
        break;
    case RowKind::Rgba16:
        for (int i = 0; i < count; ++i) {
            const png_byte *p = from + 8 * i;
            to[i * step] = qRgb(eightBits(p), eightBits(p + 2), eightBits(p + 4));
        }
        break;
    case RowKind::Indexes:
        for (int i = 0; i < count; ++i)
            to[i * step] = rows.palette[from[i]];
        break;
    }
}

bool readRows(png_structp png, const Rows &rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    if (!rows.interlaced) {
        for (int y = 0; y < rows.height; ++y) {
            QRgb *row = rows.pixels + y * rows.stride;
            // 8-bit rows come out as the picture holds them: straight into it.
            png_bytep into = rows.kind == RowKind::Bgra ? reinterpret_cast<png_bytep>(row) : rows.buffer;
            png_read_row(png, into, nullptr);
            placeRow(rows, into, rows.width, row, 1);
        }
        return true;
    }
    // Each pass of an interlaced picture is placed as it comes, so that no
    // second picture of libpng's layout is needed to gather the passes in.
    for (int pass = 0; pass < PNG_INTERLACE_ADAM7_PASSES; ++pass) {
        const int columns = int(PNG_PASS_COLS(png_uint_32(rows.width), pass));
        const int passRows = int(PNG_PASS_ROWS(png_uint_32(rows.height), pass));
        if (columns == 0 || passRows == 0)
            continue; // libpng skips a pass without pixels too
        for (int j = 0; j < passRows; ++j) {
            png_read_row(png, rows.buffer, nullptr);
            const int y = int(PNG_PASS_START_ROW(pass)) + (j << PNG_PASS_ROW_SHIFT(pass));
            placeRow(rows, rows.buffer, columns, rows.pixels + y * rows.stride + PNG_PASS_START_COL(pass),
                     1 << PNG_PASS_COL_SHIFT(pass));
        }
    }
    return true;
}

// The colours of a palette picture's indexes as Qt's reader gives them: an
// index past the palette has the first entry's colour, or black in a
// picture of 1 bit a pixel.
std::array<QRgb, 256> paletteOf(png_structp png, png_infop info, int depth)
{
    std::array<QRgb, 256> colours;
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) == 0)
        count = 0;
    const QRgb beyond =
        depth > 1 && count > 0 ? qRgb(palette[0].red, palette[0].green, palette[0].blue) : qRgb(0, 0, 0);
    for (int i = 0; i < 256; ++i)
        colours[std::size_t(i)] =
            i < count ? qRgb(palette[i].red, palette[i].green, palette[i].blue) : beyond;
    return colours;
}

LoadResult failedLoad(const QString &why)
{
    return {QImage(), why};
}

LoadResult failure(const PngRead &read, const QString &what)
{
    if (read.outOfMemory)
        return {QImage(), QStringLiteral("not enough memory to read the PNG picture"), true};
    if (read.cutShort)
        return failedLoad(QStringLiteral("the picture is cut short"));
    if (read.input->failed())
        return failedLoad(QStringLiteral("the file could not be read"));
    return failedLoad(what + QString::fromUtf8(read.message));
}

} // namespace

std::optional<QSize> pngSize(bmp::Input &input)
{
    std::uint8_t head[24];
    if (input.readAt(0, head, sizeof head) != sizeof head || std::memcmp(head, Signature, 8) != 0
        || qFromBigEndian<quint32>(head + 8) != 13 || std::memcmp(head + 12, "IHDR", 4) != 0)
        return std::nullopt;
    const quint32 width = qFromBigEndian<quint32>(head + 16);
    const quint32 height = qFromBigEndian<quint32>(head + 20);
    if (width > quint32(INT_MAX) || height > quint32(INT_MAX))
        return std::nullopt;
    return QSize(int(width), int(height));
}

LoadResult decodePng(bmp::Input &input)
{
    PngRead read;
    read.input = &input;
    const PngReader reader(read);
    png_structp png = reader.png();
    png_infop info = reader.info();
    if (png == nullptr || info == nullptr)
        return {QImage(), QStringLiteral("not enough memory to read the PNG picture"), true};
    png_set_read_fn(png, &read, readBytes);
    // Of the chunks around the pixels, only the palette colours them: all the
    // others (texts, profiles, and tRNS, which gives alpha only) are skipped
    // as they are read, a kilobyte at a time, whatever length they declare.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    static const png_byte transparency[] = {'t', 'R', 'N', 'S', '\0'};
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, transparency, 1);
    png_set_chunk_malloc_max(png, 0);
    // As Qt's reader: pictures whose stream understates its window still read.
    png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);

    if (!readHeader(png, info))
        return failure(read, QStringLiteral("not a readable PNG picture: "));
    Header header;
    png_get_IHDR(png, info, &header.width, &header.height, &header.depth, &header.colour, &header.interlace,
                 nullptr, nullptr);
    if (qint64(header.width) * header.height > bmp::MaxPixels)
        return failedLoad(QStringLiteral("picture larger than the pixel limit"));
    const RowKind kind = header.colour == PNG_COLOR_TYPE_PALETTE ? RowKind::Indexes
                         : header.depth == 16                    ? RowKind::Rgba16
                                                                 : RowKind::Bgra;
    if (!prepareRows(png, info, kind, header))
        return failure(read, QStringLiteral("cannot decode the PNG picture: "));
    const std::size_t pixelBytes = kind == RowKind::Indexes ? 1 : kind == RowKind::Rgba16 ? 8 : 4;
    if (png_get_rowbytes(png, info) != pixelBytes * header.width)
        return failedLoad(QStringLiteral("cannot decode the PNG picture: an unexpected row layout"));

    const QSize size(int(header.width), int(header.height));
    QImage image = newPicture(size);
    if (image.isNull())
        return {
            QImage(),
            QStringLiteral("not enough memory for a %1 x %2 picture").arg(size.width()).arg(size.height()),
            true};
    // Before the image is shared: setting it later would copy it.
    setSurfaceResolution(image);
    const bool interlaced = header.interlace != PNG_INTERLACE_NONE;
    std::unique_ptr<png_byte[]> buffer;
    if (kind != RowKind::Bgra || interlaced) {
        buffer.reset(new (std::nothrow) png_byte[pixelBytes * header.width]);
        if (!buffer)
            return {QImage(), QStringLiteral("not enough memory to read the PNG picture"), true};
    }
    const std::array<QRgb, 256> palette = paletteOf(png, info, header.depth);
    const Rows rows{kind,
                    interlaced,
                    size.width(),
                    size.height(),
                    reinterpret_cast<QRgb *>(image.bits()),
                    image.bytesPerLine() / 4,
                    buffer.get(),
                    palette.data()};
    if (!readRows(png, rows))
        return failure(read, QStringLiteral("cannot decode the PNG picture: "));
    return {image, QString()};
}

} // namespace bf
