#include "core/jpegread.h"

#include "core/fonts.h"
#include "core/picturememory.h"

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

// Where the stored picture's rows go in the picture as it is meant to be
// seen: row y's first pixel, and the step from one of its pixels to the next.
struct Placement
{
    QRgb *pixels;
    qsizetype stride;  // of the picture as seen, in pixels
    int width, height; // stored
    int orientation;

    QRgb *rowStart(int y) const
    {
        const int lastX = width - 1;
        const int lastY = height - 1;
        switch (orientation) {
        case 2: return pixels + y * stride + lastX;           // mirrored
        case 3: return pixels + (lastY - y) * stride + lastX; // turned half round
        case 4: return pixels + (lastY - y) * stride;         // flipped
        case 5: return pixels + y;                            // transposed
        case 6: return pixels + (lastY - y);                  // turned right
        case 7: return pixels + lastX * stride + (lastY - y); // transversed
        case 8: return pixels + lastX * stride + y;           // turned left
        default: return pixels + y * stride;
        }
    }
    qsizetype step() const
    {
        switch (orientation) {
        case 2:
        case 3: return -1;
        case 5:
        case 6: return stride;
        case 7:
        case 8: return -stride;
        default: return 1;
        }
    }
};

// Qt's reader takes a four-component picture as Adobe writes it, inverted.
inline QRgb fromCmyk(const JSAMPLE *p)
{
    const int k = p[3];
    return qRgb(k * p[0] / 255, k * p[1] / 255, k * p[2] / 255);
}

bool readRows(jpeg_decompress_struct &info, JpegRead &read, const Placement &placement, JSAMPLE *buffer)
{
    if (setjmp(read.jump))
        return false;
    const bool cmyk = info.out_color_space == JCS_CMYK;
    const qsizetype step = placement.step();
    while (info.output_scanline < info.output_height) {
        const int y = int(info.output_scanline);
        QRgb *to = placement.rowStart(y);
        // Rows that need nothing done to them come straight into the picture.
        JSAMPROW row = buffer ? buffer : reinterpret_cast<JSAMPROW>(to);
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            return false;
        if (!buffer)
            continue;
        for (int x = 0; x < placement.width; ++x) {
            QRgb pixel;
            if (cmyk)
                pixel = fromCmyk(buffer + 4 * x);
            else
                std::memcpy(&pixel, buffer + 4 * x, 4);
            to[x * step] = pixel;
        }
    }
    return true;
}

LoadResult failedLoad(const QString &why)
{
    return {QImage(), why};
}

LoadResult failure(const JpegRead &read, const QString &what)
{
    if (read.outOfMemory)
        return {QImage(), QStringLiteral("not enough memory to read the JPEG picture"), true};
    if (read.tooManyScans)
        return failedLoad(QStringLiteral("the JPEG picture has more than %1 scans").arg(MaxScans));
    if (read.input->failed())
        return failedLoad(QStringLiteral("the file could not be read"));
    if (read.endReached || read.dataCutShort)
        return failedLoad(QStringLiteral("the picture is cut short"));
    return failedLoad(what + QString::fromUtf8(read.message));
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

std::optional<QSize> jpegSize(bmp::Input &input)
{
    JpegReader reader(input);
    if (!reader.read() || !readHeader(reader.info(), *reader.read()))
        return std::nullopt;
    const jpeg_decompress_struct &info = reader.info();
    return seenSize(QSize(int(info.image_width), int(info.image_height)), reader.read()->orientation);
}

LoadResult decodeJpeg(bmp::Input &input)
{
    JpegReader reader(input);
    JpegRead *read = reader.read();
    if (!read)
        return {QImage(), QStringLiteral("not enough memory to read the JPEG picture"), true};
    jpeg_decompress_struct &info = reader.info();
    if (!readHeader(info, *read))
        return failure(*read, QStringLiteral("not a readable JPEG picture: "));
    if (qint64(info.image_width) * info.image_height > bmp::MaxPixels)
        return failedLoad(QStringLiteral("picture larger than the pixel limit"));
    if (!startDecompress(info, *read))
        return failure(*read, QStringLiteral("cannot decode the JPEG picture: "));
    // The scans of a progressive picture are all read by now, before its
    // first row: one whose file ended before its end marker lacks some. A
    // single scan that runs out says so where its data is needed.
    if (read->endReached && jpeg_has_multiple_scans(&info))
        return failedLoad(QStringLiteral("the picture is cut short"));

    const QSize stored(int(info.output_width), int(info.output_height));
    const QSize size = seenSize(stored, read->orientation);
    QImage image = newPicture(size);
    if (image.isNull())
        return {
            QImage(),
            QStringLiteral("not enough memory for a %1 x %2 picture").arg(size.width()).arg(size.height()),
            true};
    // Before the image is shared: setting it later would copy it.
    setSurfaceResolution(image);
    std::unique_ptr<JSAMPLE[]> buffer;
    const Placement placement{reinterpret_cast<QRgb *>(image.bits()), image.bytesPerLine() / 4,
                              stored.width(), stored.height(), read->orientation};
    if (placement.step() != 1 || info.out_color_space == JCS_CMYK) {
        buffer.reset(new (std::nothrow) JSAMPLE[std::size_t(stored.width()) * 4]);
        if (!buffer)
            return {QImage(), QStringLiteral("not enough memory to read the JPEG picture"), true};
    }
    if (!readRows(info, *read, placement, buffer.get()))
        return failure(*read, QStringLiteral("cannot decode the JPEG picture: "));
    return {image, QString()};
}

} // namespace bf
