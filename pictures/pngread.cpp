#include "pictures/pngread.h"

#include "pictures/picturememory.h"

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

// Warnings are not told anywhere: a picture that decodes is taken, as Qt's
// reader takes it.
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

// How a row comes out of libpng before it is placed: in the surfaces' BGRA
// order at 8 bits a channel, or one index a byte into the colours of a
// palette or of grey levels.
enum class RowKind { Bgra, Indexes };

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
    QRgb *pixels;        // of the kept rows
    qsizetype stride;    // in pixels
    png_bytep buffer;    // a row of libpng's, where one is needed
    const QRgb *colours; // of the indexes
    KeptRows kept;

    // Where row y is held; null when it is not kept.
    QRgb *held(int y) const { return kept.keeps(y) ? pixels + kept.indexOf(y) * stride : nullptr; }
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
    if (kind == RowKind::Indexes) {
        png_set_packing(png);
    } else {
        // Rounded to nearest, as Qt rounds a 16-bit channel.
        if (header.depth == 16)
            png_set_scale_16(png);
        if ((header.colour & PNG_COLOR_MASK_COLOR) == 0)
            png_set_gray_to_rgb(png);
        // An alpha channel stays for placeRow to ignore.
        if ((header.colour & PNG_COLOR_MASK_ALPHA) == 0)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_set_bgr(png);
    }
    png_read_update_info(png, info);
    return true;
}

// Puts the count pixels of a row from libpng at to, step pixels apart.
void placeRow(const Rows &rows, const png_byte *from, int count, QRgb *to, int step)
{
    if (rows.kind == RowKind::Indexes) {
        for (int i = 0; i < count; ++i)
            to[i * step] = rows.colours[from[i]];
        return;
    }
    for (int i = 0; i < count; ++i) {
        QRgb pixel;
        std::memcpy(&pixel, from + 4 * i, 4);
        to[i * step] = pixel | 0xFF000000u;
    }
}

bool readRows(png_structp png, const Rows &rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    if (!rows.interlaced) {
        for (int y = 0; y < rows.height; ++y) {
            QRgb *row = rows.held(y);
            // BGRA rows come out as the picture holds them: straight into it.
            png_bytep into =
                row && rows.kind == RowKind::Bgra ? reinterpret_cast<png_bytep>(row) : rows.buffer;
            png_read_row(png, into, nullptr);
            if (row)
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
            if (QRgb *row = rows.held(y))
                placeRow(rows, rows.buffer, columns, row + PNG_PASS_START_COL(pass),
                         1 << PNG_PASS_COL_SHIFT(pass));
        }
    }
    return true;
}

// The colours of the indexes of a palette or grey picture of 8 bits or
// fewer, as Qt's reader gives them (alpha aside): an index past the palette
// has the palette's first colour, or white at 1 bit a pixel; grey levels
// spread over 0 to 255, and tRNS's level shows black (not at 1 bit).
std::array<QRgb, 256> indexColours(png_structp png, png_infop info, const Header &header)
{
    std::array<QRgb, 256> colours;
    if (header.colour == PNG_COLOR_TYPE_GRAY) {
        const int levels = 1 << header.depth;
        for (int i = 0; i < 256; ++i) {
            const int level = i < levels ? i * 255 / (levels - 1) : 0;
            colours[std::size_t(i)] = qRgb(level, level, level);
        }
        png_color_16p transparent = nullptr;
        if (header.depth > 1 && png_get_tRNS(png, info, nullptr, nullptr, &transparent) != 0 && transparent
            && transparent->gray < levels)
            colours[transparent->gray] = qRgb(0, 0, 0);
        return colours;
    }
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) == 0)
        count = 0;
    const QRgb beyond = header.depth == 1 ? qRgb(255, 255, 255)
                        : count > 0       ? qRgb(palette[0].red, palette[0].green, palette[0].blue)
                                          : qRgb(0, 0, 0);
    for (int i = 0; i < 256; ++i)
        colours[std::size_t(i)] =
            i < count ? qRgb(palette[i].red, palette[i].green, palette[i].blue) : beyond;
    return colours;
}

LoadResult failure(const PngRead &read, const QString &what)
{
    if (read.outOfMemory)
        return {QImage(), QStringLiteral("not enough memory to read the PNG picture"), true};
    if (read.cutShort)
        return LoadResult::failed(QStringLiteral("the picture is cut short"));
    if (read.input->failed())
        return LoadResult::failed(QStringLiteral("the file could not be read"));
    return LoadResult::failed(what + QString::fromUtf8(read.message));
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

LoadResult decodePng(bmp::Input &input, const KeptRows &kept)
{
    PngRead read;
    read.input = &input;
    const PngReader reader(read);
    png_structp png = reader.png();
    png_infop info = reader.info();
    if (png == nullptr || info == nullptr)
        return {QImage(), QStringLiteral("not enough memory to read the PNG picture"), true};
    png_set_read_fn(png, &read, readBytes);
    // Of the chunks around the pixels, only the palette and tRNS (which
    // blackens a grey level, as Qt's reader does) colour them: all the
    // others (texts, profiles, ...) are skipped as they are read, a kilobyte
    // at a time, whatever length they declare.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    // A chunk skipped costs nothing, so its length need not be refused.
    png_set_chunk_malloc_max(png, 0);
    // As Qt's reader: pictures whose stream understates its window still read.
    png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);

    if (!readHeader(png, info))
        return failure(read, QStringLiteral("not a readable PNG picture: "));
    Header header;
    png_get_IHDR(png, info, &header.width, &header.height, &header.depth, &header.colour, &header.interlace,
                 nullptr, nullptr);
    if (qint64(header.width) * header.height > bmp::MaxPixels)
        return LoadResult::failed(QStringLiteral("picture larger than the pixel limit"));
    const bool indexed = header.colour == PNG_COLOR_TYPE_PALETTE
                         || (header.colour == PNG_COLOR_TYPE_GRAY && header.depth <= 8);
    const RowKind kind = indexed ? RowKind::Indexes : RowKind::Bgra;
    if (!prepareRows(png, info, kind, header))
        return failure(read, QStringLiteral("cannot decode the PNG picture: "));
    const std::size_t pixelBytes = kind == RowKind::Indexes ? 1 : 4;
    if (png_get_rowbytes(png, info) != pixelBytes * header.width)
        return LoadResult::failed(QStringLiteral("cannot decode the PNG picture: an unexpected row layout"));

    const QSize size(int(header.width), int(header.height));
    QImage image = newKeptPicture(size, kept);
    if (image.isNull())
        return LoadResult::noMemoryFor(size);
    // Before the image is shared: setting it later would copy it.
    setSurfaceResolution(image);
    const bool interlaced = header.interlace != PNG_INTERLACE_NONE;
    std::unique_ptr<png_byte[]> buffer;
    // Rows not kept are read into the buffer and left there.
    if (kind == RowKind::Indexes || interlaced || !kept.keepsAll()) {
        buffer.reset(new (std::nothrow) png_byte[pixelBytes * header.width]);
        if (!buffer)
            return {QImage(), QStringLiteral("not enough memory to read the PNG picture"), true};
    }
    const std::array<QRgb, 256> colours = indexed ? indexColours(png, info, header) : std::array<QRgb, 256>{};
    const Rows rows{kind,
                    interlaced,
                    size.width(),
                    size.height(),
                    reinterpret_cast<QRgb *>(image.bits()),
                    image.bytesPerLine() / 4,
                    buffer.get(),
                    colours.data(),
                    kept};
    if (!readRows(png, rows))
        return failure(read, QStringLiteral("cannot decode the PNG picture: "));
    return LoadResult::ofRows(image, size, kept);
}

} // namespace bf
