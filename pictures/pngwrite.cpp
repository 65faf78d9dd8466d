#include "pictures/pngwrite.h"

#include "pictures/descriptor.h"

#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>
#include <zlib.h>

namespace bf {

namespace {

// The stream is made of parts of about this many bytes of rows, each
// compressed on its own, after the 32 KiB of rows before it as its
// dictionary: parts can be compressed on several threads at once, lose
// nothing to the cut, and come out the same whichever thread made them.
constexpr std::size_t PartBytes = std::size_t(1) << 20;
constexpr std::size_t Window = std::size_t(1) << 15;
// Rows go through zlib in pieces of about this size, made just before.
constexpr std::size_t PieceBytes = std::size_t(1) << 15;
constexpr int Level = 4;
// A part's compressed bytes start in a buffer of this size, which grows.
constexpr std::size_t FirstOutputBytes = std::size_t(1) << 15;

constexpr unsigned char Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// zlib's header for a 32 KiB window at a level from 2 to 5.
constexpr unsigned char ZlibHeader[2] = {0x78, 0x5E};

void putBig32(unsigned char *to, std::uint32_t value)
{
    qToBigEndian(value, to);
}

// Appends a whole chunk: its length, type, data and checksum.
void appendChunk(QByteArray &out, const char *type, QByteArrayView data)
{
    unsigned char head[8];
    putBig32(head, std::uint32_t(data.size()));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    // Not for no data: given no bytes at all, crc32 starts again from 0.
    if (!data.isEmpty())
        crc = crc32(crc, reinterpret_cast<const Bytef *>(data.data()), uInt(data.size()));
    unsigned char tail[4];
    putBig32(tail, std::uint32_t(crc));
    out.append(reinterpret_cast<const char *>(head), 8);
    out.append(data);
    out.append(reinterpret_cast<const char *>(tail), 4);
}

// Rows as the file holds them: a filter byte (None), then R, G, B (and A).
void storeRows(const uchar *bits, qsizetype stride, int width, bool alpha, int top, int bottom,
               unsigned char *out)
{
    for (int y = top; y < bottom; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(bits + y * stride);
        *out++ = 0;
        if (alpha) {
            for (int x = 0; x < width; ++x, out += 4) {
                out[0] = std::uint8_t(qRed(row[x]));
                out[1] = std::uint8_t(qGreen(row[x]));
                out[2] = std::uint8_t(qBlue(row[x]));
                out[3] = std::uint8_t(qAlpha(row[x]));
            }
        } else {
            for (int x = 0; x < width; ++x, out += 3) {
                out[0] = std::uint8_t(qRed(row[x]));
                out[1] = std::uint8_t(qGreen(row[x]));
                out[2] = std::uint8_t(qBlue(row[x]));
            }
        }
    }
}

// A growing buffer of compressed bytes, with room kept before them for the
// chunk's length and type and after them for the stream's end and the
// chunk's checksum.
class Output
{
public:
    static constexpr std::size_t Head = 8;
    static constexpr std::size_t Tail = 8;

    bool ensureSpare(std::size_t spare)
    {
        if (mCapacity - mSize >= spare + Tail)
            return true;
        const std::size_t capacity = std::max({FirstOutputBytes, 2 * mCapacity, mSize + spare + Tail});
        std::unique_ptr<unsigned char[]> grown(new (std::nothrow) unsigned char[capacity]);
        if (!grown)
            return false;
        if (mSize > 0)
            std::memcpy(grown.get(), mBytes.get(), mSize);
        mBytes = std::move(grown);
        mCapacity = capacity;
        return true;
    }
    unsigned char *end() const { return mBytes.get() + mSize; }
    std::size_t spare() const { return mCapacity - mSize - Tail; }
    void grow(std::size_t bytes) { mSize += bytes; }
    std::size_t size() const { return mSize; }
    std::unique_ptr<unsigned char[]> take() { return std::move(mBytes); }

private:
    std::unique_ptr<unsigned char[]> mBytes;
    std::size_t mCapacity = 0;
    std::size_t mSize = 0;
};

class Deflater
{
public:
    Deflater()
    {
        mReady = deflateInit2(&mStream, Level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater()
    {
        if (mReady)
            deflateEnd(&mStream);
    }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;
    bool ready() const { return mReady; }
    z_stream &stream() { return mStream; }

    // Compresses n bytes at from into out; false when memory is short.
    bool put(const unsigned char *from, std::size_t n, int flush, Output &out)
    {
        mStream.next_in = const_cast<Bytef *>(from);
        mStream.avail_in = uInt(n);
        do {
            if (!out.ensureSpare(FirstOutputBytes / 4))
                return false;
            mStream.next_out = out.end();
            mStream.avail_out = uInt(out.spare());
            if (deflate(&mStream, flush) == Z_STREAM_ERROR)
                return false;
            out.grow(out.spare() - mStream.avail_out);
        } while (mStream.avail_out == 0);
        return true;
    }

private:
    z_stream mStream{};
    bool mReady = false;
};

} // namespace

struct PngWriter::State
{
    struct Part
    {
        std::unique_ptr<unsigned char[]> bytes; // with room before and after; null after a failure
        std::size_t size = 0;
        uLong adler = 1; // of its rows as stored
        bool done = false;
    };

    int fd;
    const uchar *bits;
    qsizetype stride;
    int width, height;
    bool alpha;
    int dotsPerMeterX, dotsPerMeterY;
    std::size_t rowBytes; // a stored row: its filter byte and its pixels
    int partRows, dictionaryRows, parts;
    std::unique_ptr<std::atomic<int>[]> waiting; // the rows each part still waits for

    std::mutex mutex; // over what follows
    std::vector<Part> done;
    int next = 0;    // the first part not yet written
    uLong adler = 1; // of the rows written
    int error = 0;   // the first failure's errno
};

PngWriter::PngWriter(int fd, const QImage &image) : d(new State)
{
    State &s = *d;
    s.fd = fd;
    s.bits = image.constBits();
    s.stride = image.bytesPerLine();
    s.width = image.width();
    s.height = image.height();
    s.alpha = image.format() == QImage::Format_ARGB32;
    s.dotsPerMeterX = image.dotsPerMeterX();
    s.dotsPerMeterY = image.dotsPerMeterY();
    s.rowBytes = 1 + std::size_t(s.width) * (s.alpha ? 4 : 3);
    s.partRows = int(std::max<std::size_t>(PartBytes / s.rowBytes, 1));
    s.dictionaryRows = int((Window + s.rowBytes - 1) / s.rowBytes);
    s.parts = (s.height + s.partRows - 1) / s.partRows;
    s.waiting.reset(new std::atomic<int>[std::size_t(s.parts)]);
    for (int part = 0; part < s.parts; ++part) {
        const int top = part * s.partRows;
        const int bottom = std::min(top + s.partRows, s.height);
        s.waiting[std::size_t(part)] = bottom - std::max(0, top - s.dictionaryRows);
    }
    s.done.resize(std::size_t(s.parts));
}

PngWriter::~PngWriter() = default;

bool PngWriter::start()
{
    const State &s = *d;
    QByteArray head(reinterpret_cast<const char *>(Signature), sizeof Signature);
    unsigned char header[13];
    putBig32(header, std::uint32_t(s.width));
    putBig32(header + 4, std::uint32_t(s.height));
    header[8] = 8;               // bits a channel
    header[9] = s.alpha ? 6 : 2; // RGB with alpha, RGB
    header[10] = header[11] = header[12] = 0;
    appendChunk(head, "IHDR", QByteArrayView(reinterpret_cast<const char *>(header), sizeof header));
    if (s.dotsPerMeterX > 0 || s.dotsPerMeterY > 0) {
        unsigned char resolution[9];
        putBig32(resolution, std::uint32_t(std::max(s.dotsPerMeterX, 0)));
        putBig32(resolution + 4, std::uint32_t(std::max(s.dotsPerMeterY, 0)));
        resolution[8] = 1; // per metre
        appendChunk(head, "pHYs",
                    QByteArrayView(reinterpret_cast<const char *>(resolution), sizeof resolution));
    }
    return writeAll(s.fd, head);
}

void PngWriter::rowsFinal(int top, int bottom)
{
    State &s = *d;
    top = std::max(top, 0);
    bottom = std::min(bottom, s.height);
    if (top >= bottom)
        return;
    // The parts whose rows or dictionary the rows reach into.
    const int first = top / s.partRows;
    const int last = std::min(s.parts - 1, (bottom - 1 + s.dictionaryRows) / s.partRows);
    for (int part = first; part <= last; ++part) {
        const int partTop = part * s.partRows;
        const int needTop = std::max(0, partTop - s.dictionaryRows);
        const int needBottom = std::min(partTop + s.partRows, s.height);
        const int told = std::min(bottom, needBottom) - std::max(top, needTop);
        if (told > 0 && s.waiting[std::size_t(part)].fetch_sub(told) == told)
            compressPart(part);
    }
}

void PngWriter::compressPart(int part)
{
    const State &s = *d;
    const int top = part * s.partRows;
    const int bottom = std::min(top + s.partRows, s.height);
    const bool lastPart = part == s.parts - 1;
    // A piece holds the dictionary's rows too.
    const int pieceRows = std::max(int(PieceBytes / s.rowBytes), s.dictionaryRows);
    Deflater deflater;
    Output out;
    std::unique_ptr<unsigned char[]> piece(
        new (std::nothrow) unsigned char[std::size_t(pieceRows) * s.rowBytes]);
    bool made = deflater.ready() && piece && out.ensureSpare(FirstOutputBytes / 4);
    if (made) {
        out.grow(Output::Head);
        if (part == 0) {
            std::memcpy(out.end(), ZlibHeader, sizeof ZlibHeader);
            out.grow(sizeof ZlibHeader);
        } else {
            // The last 32 KiB of the rows above.
            const int dictionaryTop = std::max(0, top - s.dictionaryRows);
            storeRows(s.bits, s.stride, s.width, s.alpha, dictionaryTop, top, piece.get());
            const std::size_t stored = std::size_t(top - dictionaryTop) * s.rowBytes;
            const std::size_t used = std::min(stored, Window);
            made = deflateSetDictionary(&deflater.stream(), piece.get() + stored - used, uInt(used)) == Z_OK;
        }
    }
    uLong adler = adler32(0, nullptr, 0);
    for (int y = top; made && y < bottom; y += pieceRows) {
        const int end = std::min(y + pieceRows, bottom);
        storeRows(s.bits, s.stride, s.width, s.alpha, y, end, piece.get());
        const std::size_t n = std::size_t(end - y) * s.rowBytes;
        adler = adler32(adler, piece.get(), uInt(n));
        // A part ends on a byte of its own, its last block not the stream's
        // last, so that the next part's blocks follow on.
        const int flush = end < bottom ? Z_NO_FLUSH : lastPart ? Z_FINISH : Z_SYNC_FLUSH;
        made = deflater.put(piece.get(), n, flush, out);
    }
    const std::size_t size = out.size();
    writeInOrder(part, made ? out.take() : nullptr, size, adler);
}

void PngWriter::writeInOrder(int part, std::unique_ptr<unsigned char[]> bytes, std::size_t size,
                             unsigned long adler)
{
    State &s = *d;
    const std::lock_guard lock(s.mutex);
    State::Part &made = s.done[std::size_t(part)];
    made.bytes = std::move(bytes);
    made.size = size;
    made.adler = adler;
    made.done = true;
    if (!made.bytes && s.error == 0)
        s.error = ENOMEM;
    // Parts are written in turn: the one that completes a run writes it.
    while (s.next < s.parts && s.done[std::size_t(s.next)].done) {
        State::Part &first = s.done[std::size_t(s.next)];
        const int top = s.next * s.partRows;
        const std::size_t raw = std::size_t(std::min(top + s.partRows, s.height) - top) * s.rowBytes;
        if (s.error == 0) {
            unsigned char *chunk = first.bytes.get();
            s.adler = adler32_combine(s.adler, first.adler, z_off_t(raw));
            if (s.next == s.parts - 1) {
                putBig32(chunk + first.size, std::uint32_t(s.adler));
                first.size += 4;
            }
            putBig32(chunk, std::uint32_t(first.size - Output::Head));
            std::memcpy(chunk + 4, "IDAT", 4);
            putBig32(chunk + first.size, std::uint32_t(crc32(0, chunk + 4, uInt(first.size - 4))));
            first.size += 4;
            if (!writeAll(s.fd, QByteArrayView(reinterpret_cast<const char *>(chunk), qsizetype(first.size))))
                s.error = errno;
        }
        first.bytes.reset();
        ++s.next;
    }
}

bool PngWriter::finish()
{
    State &s = *d;
    const std::lock_guard lock(s.mutex);
    if (s.error == 0 && s.next != s.parts)
        s.error = EINVAL; // rows were never told final
    if (s.error != 0) {
        errno = s.error;
        return false;
    }
    QByteArray end;
    appendChunk(end, "IEND", {});
    return writeAll(s.fd, end);
}

SaveResult savePng(const QImage &image, const QByteArray &path)
{
    if (image.isNull())
        return {QStringLiteral("there is no picture to save")};
    const bool kept = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
    const QImage picture =
        kept ? image
             : image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (picture.isNull())
        return {QStringLiteral("not enough memory to convert the picture")};
    return saveSafely(path, [&picture](int fd) {
        PngWriter png(fd, picture);
        if (!png.start())
            return false;
        png.rowsFinal(0, picture.height());
        return png.finish();
    });
}

} // namespace bf
