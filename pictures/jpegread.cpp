#include "pictures/jpegread.h"

#include "pictures/picturememory.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

// After <cstdio>: jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <jerror.h>

#ifndef JCS_EXTENSIONS
#error "libjpeg-turbo's colour space extensions are needed (JCS_EXT_BGRX)"
#endif

namespace bf {

namespace {

// A progressive JPEG has about ten scans; thousands, each over the whole
// picture, would take minutes to decode.
constexpr int MaxScans = 500;

constexpr std::size_t BufferBytes = 65536;
// The most an APP1 segment holds after its length.
constexpr std::size_t SegmentBytes = 65533;

// What a read keeps across libjpeg's calls. libjpeg leaves a call by a long
// jump on any error, so this holds plain values only.
struct JpegRead
{
    jpeg_error_mgr errors;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    bmp::Input *input = nullptr;
    std::uint64_t offset = 0;
    bool endReached = false;   // libjpeg was given a made-up end marker
    bool dataCutShort = false; // a scan's data ended before its pixels did
    bool outOfMemory = false;
    bool tooManyScans = false;
    bool exifSeen = false;
    bool headerRead = false; // segments between scans say nothing of the orientation
    int orientation = 1;
    char message[JMSG_LENGTH_MAX] = "";
    JOCTET buffer[BufferBytes];
    JOCTET segment[SegmentBytes];
};

JpegRead &readOf(j_common_ptr info)
{
    return *static_cast<JpegRead *>(info->client_data);
}

JpegRead &readOf(j_decompress_ptr info)
{
    return *static_cast<JpegRead *>(info->client_data);
}

[[noreturn]] void leave(j_common_ptr info)
{
    JpegRead &read = readOf(info);
    info->err->format_message(info, read.message);
    read.outOfMemory = info->err->msg_code == JERR_OUT_OF_MEMORY;
    std::longjmp(read.jump, 1);
}

// Warnings are not told anywhere. The one that says a scan's data ended
// before its pixels ends the read at once: libjpeg would draw the rest grey.
void noteWarning(j_common_ptr info, int level)
{
    if (level >= 0 || info->err->msg_code != JWRN_HIT_MARKER)
        return;
    JpegRead &read = readOf(info);
    read.dataCutShort = true;
    std::longjmp(read.jump, 1);
}

void sayNothing(j_common_ptr) {}

void countScans(j_common_ptr info)
{
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= MaxScans)
        return;
    JpegRead &read = readOf(info);
    read.tooManyScans = true;
    std::longjmp(read.jump, 1);
}

void startSource(j_decompress_ptr) {}
void endSource(j_decompress_ptr) {}

boolean fillBuffer(j_decompress_ptr info)
{
    JpegRead &read = readOf(info);
    std::size_t got = read.input->readAt(read.offset, read.buffer, BufferBytes);
    read.offset += got;
    if (got == 0) {
        if (read.input->failed())
            ERREXIT(info, JERR_FILE_READ);
        // As libjpeg's own sources do at the end of a file: a made-up end
        // marker, after which libjpeg decodes what it has.
        read.endReached = true;
        read.buffer[0] = 0xFF;
        read.buffer[1] = JPEG_EOI;
        got = 2;
    }
    info->src->next_input_byte = read.buffer;
    info->src->bytes_in_buffer = got;
    return TRUE;
}

void skipBytes(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr &source = *info->src;
    if (std::size_t(count) <= source.bytes_in_buffer) {
        source.next_input_byte += count;
        source.bytes_in_buffer -= std::size_t(count);
        return;
    }
    // Past the buffer: the next read starts there, without reading between.
    readOf(info).offset += std::uint64_t(count) - source.bytes_in_buffer;
    source.bytes_in_buffer = 0;
}

JOCTET nextByte(j_decompress_ptr info)
{
    jpeg_source_mgr &source = *info->src;
    if (source.bytes_in_buffer == 0)
        fillBuffer(info);
    --source.bytes_in_buffer;
    return *source.next_input_byte++;
}

// An APP1 segment: the first before the pixels that holds Exif data gives
// the orientation, as Qt's reader takes it from the headers alone; every
// segment is read into one buffer of the read's, so that no number of them
// costs memory.
boolean readApp1(j_decompress_ptr info)
{
    JpegRead &read = readOf(info);
    const int high = nextByte(info);
    const long length = long(high << 8 | nextByte(info)) - 2;
    if (length <= 0)
        return TRUE;
    if (read.exifSeen || read.headerRead) {
        skipBytes(info, length);
        return TRUE;
    }
    for (long i = 0; i < length; ++i)
        read.segment[i] = nextByte(info);
    if (length >= 6 && std::memcmp(read.segment, "Exif\0\0", 6) == 0) {
        read.exifSeen = true;
        read.orientation = exifOrientation(std::span(read.segment, std::size_t(length)));
    }
    return TRUE;
}

// libjpeg's decompressor over a read, given back however the read ends.
class JpegReader
{
public:
    explicit JpegReader(bmp::Input &input) : mRead(new (std::nothrow) JpegRead)
    {
        if (!mRead)
            return;
        JpegRead &read = *mRead;
        read.input = &input;
        mInfo.err = jpeg_std_error(&read.errors);
        read.errors.error_exit = leave;
        read.errors.emit_message = noteWarning;
        read.errors.output_message = sayNothing;
        read.source.init_source = startSource;
        read.source.fill_input_buffer = fillBuffer;
        read.source.skip_input_data = skipBytes;
        read.source.resync_to_restart = jpeg_resync_to_restart;
        read.source.term_source = endSource;
        read.source.bytes_in_buffer = 0;
        read.source.next_input_byte = nullptr;
        read.progress.progress_monitor = countScans;
        mInfo.client_data = &read;
    }
    ~JpegReader() { jpeg_destroy_decompress(&mInfo); }
    JpegReader(const JpegReader &) = delete;
    JpegReader &operator=(const JpegReader &) = delete;

    JpegRead *read() const { return mRead.get(); }
    jpeg_decompress_struct &info() { return mInfo; }

private:
    std::unique_ptr<JpegRead> mRead;
    jpeg_decompress_struct mInfo{};
};

// The steps below are where libjpeg's errors land: each is true when it ran
// to its end, and holds nothing that a long jump out of it would leak.

bool readHeader(jpeg_decompress_struct &info, JpegRead &read)
{
    if (setjmp(read.jump))
        return false;
    jpeg_create_decompress(&info);
    info.src = &read.source;
    info.progress = &read.progress;
    jpeg_set_marker_processor(&info, JPEG_APP0 + 1, readApp1);
    jpeg_read_header(&info, TRUE);
    read.headerRead = true;
    return true;
}

bool isCmyk(const jpeg_decompress_struct &info)
{
    return info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
}

bool startDecompress(jpeg_decompress_struct &info, JpegRead &read)
{
    if (setjmp(read.jump))
        return false;
    // libjpeg's defaults are Qt's reader's (the slow exact DCT, fancy
    // upsampling); the surfaces' pixels come straight out of it.
    info.out_color_space = isCmyk(info) ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    return true;
}

// Qt's reader takes a four-component picture as Adobe writes it, inverted.
inline QRgb fromCmyk(const JSAMPLE *p)
{
    const int k = p[3];
    return qRgb(k * p[0] / 255, k * p[1] / 255, k * p[2] / 255);
}

// Where the stored picture's pixels go in the picture as it is meant to be
// seen, of which the kept rows are held.
struct Placement
{
    QRgb *pixels;      // the kept rows of the picture as seen
    qsizetype stride;  // in pixels
    int width, height; // stored
    int orientation;
    KeptRows kept;
    bool cmyk;

    // Turned a quarter: each stored row gives a pixel to every row seen.
    bool turned() const { return orientation >= 5; }
    // Where stored row y comes straight out of libjpeg as it is held; null
    // when it must be placed or is not kept.
    QRgb *straightRow(int y) const
    {
        return orientation == 1 && !cmyk && kept.keeps(y) ? pixels + kept.indexOf(y) * stride : nullptr;
    }
    bool needsBuffer() const { return orientation != 1 || cmyk || !kept.keepsAll(); }

    // Places stored row y, as libjpeg gave it in from.
    void place(int y, const JSAMPLE *from) const
    {
        const auto pixelAt = [&](int x) {
            QRgb pixel;
            if (cmyk)
                pixel = fromCmyk(from + 4 * x);
            else
                std::memcpy(&pixel, from + 4 * x, 4);
            return pixel;
        };
        const int lastX = width - 1;
        const int lastY = height - 1;
        if (!turned()) {
            // Flipped (3, 4) upside down, mirrored (2, 3) left to right.
            const int seen = orientation == 3 || orientation == 4 ? lastY - y : y;
            if (!kept.keeps(seen))
                return;
            QRgb *to = pixels + kept.indexOf(seen) * stride;
            if (orientation == 2 || orientation == 3) {
                for (int x = 0; x < width; ++x)
                    to[lastX - x] = pixelAt(x);
            } else {
                for (int x = 0; x < width; ++x)
                    to[x] = pixelAt(x);
            }
            return;
        }
        // Transposed (5), turned right (6), transversed (7), turned left (8):
        // stored row y is a column seen, its pixel x on a row seen.
        const int column = orientation == 5 || orientation == 8 ? y : lastY - y;
        const std::int64_t rows = kept.count(width);
        for (std::int64_t index = 0; index < rows; ++index) {
            const int seen = int(kept.rowAt(index));
            const int x = orientation == 5 || orientation == 6 ? seen : lastX - seen;
            pixels[index * stride + column] = pixelAt(x);
        }
    }
};

bool readRows(jpeg_decompress_struct &info, JpegRead &read, const Placement &placement, JSAMPLE *buffer)
{
    if (setjmp(read.jump))
        return false;
    while (info.output_scanline < info.output_height) {
        const int y = int(info.output_scanline);
        // Rows that need nothing done to them come straight into the picture.
        QRgb *straight = placement.straightRow(y);
        JSAMPROW row = straight ? reinterpret_cast<JSAMPROW>(straight) : buffer;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            return false;
        if (!straight)
            placement.place(y, buffer);
    }
    return true;
}

LoadResult failure(const JpegRead &read, const QString &what)
{
    if (read.outOfMemory)
        return {QImage(), QStringLiteral("not enough memory to read the JPEG picture"), true};
    if (read.tooManyScans)
        return LoadResult::failed(QStringLiteral("the JPEG picture has more than %1 scans").arg(MaxScans));
    if (read.input->failed())
        return LoadResult::failed(QStringLiteral("the file could not be read"));
    if (read.endReached || read.dataCutShort)
        return LoadResult::failed(QStringLiteral("the picture is cut short"));
    return LoadResult::failed(what + QString::fromUtf8(read.message));
}

QSize seenSize(QSize stored, int orientation)
{
    return orientation >= 5 ? stored.transposed() : stored;
}

} // namespace

int exifOrientation(std::span<const std::uint8_t> segment)
{
    if (segment.size() < 6)
        return 1;
    const std::span<const std::uint8_t> tiff = segment.subspan(6);
    if (tiff.size() < 8)
        return 1;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    const auto u16 = [&](std::uint64_t at) -> std::optional<unsigned> {
        if (at + 2 > tiff.size())
            return std::nullopt;
        return little ? unsigned(tiff[at] | tiff[at + 1] << 8) : unsigned(tiff[at] << 8 | tiff[at + 1]);
    };
    const auto u32 = [&](std::uint64_t at) -> std::optional<std::uint64_t> {
        const std::optional<unsigned> first = u16(at), second = u16(at + 2);
        if (!first || !second)
            return std::nullopt;
        return little ? std::uint64_t(*second) << 16 | *first : std::uint64_t(*first) << 16 | *second;
    };
    if (u16(2) != 0x2Au)
        return 1;
    std::optional<std::uint64_t> ifd = u32(4);
    // Qt's reader only ever reads on, so a chain that points back ends.
    std::uint64_t position = 8;
    while (ifd && *ifd != 0 && *ifd >= position) {
        const std::optional<unsigned> entries = u16(*ifd);
        if (!entries)
            return 1;
        for (unsigned e = 0; e < *entries; ++e) {
            const std::uint64_t at = *ifd + 2 + 12 * std::uint64_t(e);
            if (u16(at) != 0x0112u)
                continue;
            const std::optional<unsigned> value = u16(at + 8);
            const bool valid = u16(at + 2) == 3u && u32(at + 4) == 1u && value && *value >= 1 && *value <= 8;
            return valid ? int(*value) : 1;
        }
        position = *ifd + 2 + 12 * std::uint64_t(*entries);
        ifd = u32(position);
        position += 4;
    }
    return 1;
}

std::optional<JpegHeader> jpegHeader(bmp::Input &input)
{
    JpegReader reader(input);
    if (!reader.read() || !readHeader(reader.info(), *reader.read()))
        return std::nullopt;
    jpeg_decompress_struct &info = reader.info();
    JpegHeader header{
        seenSize(QSize(int(info.image_width), int(info.image_height)), reader.read()->orientation)};
    if (jpeg_has_multiple_scans(&info)) {
        // As libjpeg's coefficient controller allocates them: whole iMCUs of blocks.
        for (int c = 0; c < info.num_components; ++c) {
            const jpeg_component_info &component = info.comp_info[c];
            const auto roundedUp = [](qint64 n, qint64 multiple) {
                return (n + multiple - 1) / multiple * multiple;
            };
            header.coefficientBytes += roundedUp(component.width_in_blocks, component.h_samp_factor)
                                       * roundedUp(component.height_in_blocks, component.v_samp_factor)
                                       * DCTSIZE2 * qint64(sizeof(JCOEF));
        }
    }
    return header;
}

std::optional<QSize> jpegSize(bmp::Input &input)
{
    const std::optional<JpegHeader> header = jpegHeader(input);
    return header ? std::optional<QSize>(header->size) : std::nullopt;
}

LoadResult decodeJpeg(bmp::Input &input, const KeptRows &kept)
{
    JpegReader reader(input);
    JpegRead *read = reader.read();
    if (!read)
        return {QImage(), QStringLiteral("not enough memory to read the JPEG picture"), true};
    jpeg_decompress_struct &info = reader.info();
    if (!readHeader(info, *read))
        return failure(*read, QStringLiteral("not a readable JPEG picture: "));
    if (qint64(info.image_width) * info.image_height > bmp::MaxPixels)
        return LoadResult::failed(QStringLiteral("picture larger than the pixel limit"));
    if (!startDecompress(info, *read))
        return failure(*read, QStringLiteral("cannot decode the JPEG picture: "));
    // The scans of a progressive picture are all read by now, before its
    // first row: one whose file ended before its end marker lacks some. A
    // single scan that runs out says so where its data is needed.
    if (read->endReached && jpeg_has_multiple_scans(&info))
        return LoadResult::failed(QStringLiteral("the picture is cut short"));

    const QSize stored(int(info.output_width), int(info.output_height));
    const QSize size = seenSize(stored, read->orientation);
    QImage image = newKeptPicture(size, kept);
    if (image.isNull())
        return LoadResult::noMemoryFor(size);
    // Before the image is shared: setting it later would copy it.
    setSurfaceResolution(image);
    std::unique_ptr<JSAMPLE[]> buffer;
    const Placement placement{reinterpret_cast<QRgb *>(image.bits()),
                              image.bytesPerLine() / 4,
                              stored.width(),
                              stored.height(),
                              read->orientation,
                              kept,
                              info.out_color_space == JCS_CMYK};
    if (placement.needsBuffer()) {
        buffer.reset(new (std::nothrow) JSAMPLE[std::size_t(stored.width()) * 4]);
        if (!buffer)
            return {QImage(), QStringLiteral("not enough memory to read the JPEG picture"), true};
    }
    if (!readRows(info, *read, placement, buffer.get()))
        return failure(*read, QStringLiteral("cannot decode the JPEG picture: "));
    return LoadResult::ofRows(image, size, kept);
}

} // namespace bf
