/*
 * Writes small BMP files byte by byte and pairs each with the picture a reader should make of it.
 * An Info goes through header(), the palette or masks and the pixel rows are built beside it, and
 * file() joins them behind a file header whose offset it works out. File bytes and expected
 * picture come from the same formulas, indexAt for palette pictures and directPicture for the
 * others, so a change to either formula moves both sides together. The hostile files are mostly
 * good ones with a header field overwritten or the end cut off.
 */
#include "kit/bmpfixtures.h"

#include <QtEndian>
#include <array>
#include <cmath>

namespace fixtures {

namespace {

using namespace Qt::Literals::StringLiterals;

// Low byte first, as BMP stores numbers: 0x1234 becomes 34 12. Bits above the sixteenth are
// dropped.
void put16(QByteArray &b, quint32 v)
{
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

void put32(QByteArray &b, quint32 v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// The colours of the test pictures: distinct in every channel.
const std::array<QRgb, 16> Colours = {0xFF204060, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF123456,
                                      0xFFFEDCBA, 0xFF808080, 0xFF7F0000, 0xFF007F00, 0xFF00007F, 0xFFC0FFEE,
                                      0xFF0A0B0C, 0xFFF0E0D0, 0xFF336699, 0xFF996633};

// Palette index of picture pixel (x, y), top row first.
int indexAt(int x, int y, int colours)
{
    // With 16 colours the top row reads 1 2 3 4 5 and the bottom row 5 6 7 8 9. Index 0 does not
    // occur there, and nothing wraps. The RLE streams and the short-palette case below count on
    // these values.
    return (x + 2 * y + 1) % colours;
}

QImage indexedPicture(int colours)
{
    QImage image(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            image.setPixel(x, y, Colours[indexAt(x, y, colours)]);
    return image;
}

// 3 * x + y runs from 0 to 14 without a repeat over the 5 x 3 pixels, so each pixel has a colour
// of its own and a swapped row or column shows up.
QImage directPicture()
{
    QImage image(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            image.setPixel(x, y, Colours[(3 * x + y) % 16]);
    return image;
}

QByteArray header(const Info &info)
{
    QByteArray h;
    put32(h, quint32(info.headerSize));
    // The 12-byte header has 16-bit sizes and ends after the bit count, so compression, colour
    // count and masks have no place in it.
    if (info.headerSize == 12) {
        put16(h, quint32(info.width));
        put16(h, quint32(info.height));
        put16(h, quint32(info.planes));
        put16(h, quint32(info.bpp));
        return h;
    }
    put32(h, quint32(info.width));
    put32(h, quint32(info.height));
    put16(h, quint32(info.planes));
    put16(h, quint32(info.bpp));
    put32(h, info.compression);
    put32(h, 0); // image size
    put32(h, 2835);
    put32(h, 2835);
    put32(h, info.colorsUsed);
    put32(h, 0);
    for (quint32 m : info.masks)
        put32(h, m);
    // The longer headers share one layout, so all fields are written, filled up with zeros and cut
    // to the size declared. A 16-byte header thus ends after the bit count, a 40-byte one just
    // before the masks, a 52-byte one after three masks and a 56-byte one after the fourth.
    h.append(QByteArray(124, '\0'));
    h.truncate(info.headerSize);
    return h;
}

// Entries are blue, green, red, with a zero fourth byte when entrySize is 4. Beyond 16 entries the
// colours repeat, which fills a 256-entry palette.
QByteArray palette(int colours, int entrySize)
{
    QByteArray p;
    for (int i = 0; i < colours; ++i) {
        const QRgb c = Colours[i % 16];
        p.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
        if (entrySize == 4)
            p.append('\0');
    }
    return p;
}

// Rows end on a multiple of four bytes: five 24-bit pixels take 15 bytes and get one more, while a
// row of 8 bytes stays as it is.
void pad(QByteArray &row)
{
    while (row.size() % 4)
        row.append('\0');
}

QByteArray indexedPixels(int bpp, int colours, bool topDown = false)
{
    QByteArray data;
    for (int r = 0; r < H; ++r) {
        // The first row in the file is the picture's last unless the file is top-down, so r = 0
        // gives y = 2.
        const int y = topDown ? r : H - 1 - r;
        QByteArray row;
        int bits = 0;
        quint32 acc = 0;
        for (int x = 0; x < W; ++x) {
            // Earlier pixels move towards the high bits, so at 4 bits the indices 5 and 6 become
            // 0x56. A byte is complete at exactly 8 bits, which holds only for depths that divide
            // 8.
            acc = acc << bpp | quint32(indexAt(x, y, colours));
            bits += bpp;
            if (bits == 8) {
                row.append(char(acc));
                acc = 0;
                bits = 0;
            }
        }
        // A row can end inside a byte, and its pixels belong in the high bits: at 4 bits the fifth
        // index, 9, is stored as 0x90.
        if (bits)
            row.append(char(acc << (8 - bits)));
        pad(row);
        data += row;
    }
    return data;
}

// Packs each channel to the bits of its mask, by rounding.
quint32 packed(QRgb c, const std::array<quint32, 4> &masks)
{
    quint32 v = 0;
    const std::array<int, 3> channel = {qRed(c), qGreen(c), qBlue(c)};
    for (int i = 0; i < 3; ++i) {
        const quint32 mask = masks[i];
        if (!mask)
            continue;
        // The mask must be one unbroken group of bits, and not zero, for which __builtin_ctz is
        // undefined. Red mask 0xF800 gives shift 11 and max 31, so a red of 0x20 becomes 32 * 31 /
        // 255 = 3.9, rounded to 4 and stored as 0x2000.
        const int shift = __builtin_ctz(mask);
        const quint32 max = mask >> shift;
        v |= quint32(std::lround(channel[i] * double(max) / 255.0)) << shift;
    }
    return v;
}

// What a reader that scales by rounding makes of a packed colour.
QRgb unpacked(QRgb c, const std::array<quint32, 4> &masks)
{
    // Goes through packed() so that the expected colour carries the loss of the bit depth: red
    // 0x20 is stored as 4 of 31 and comes back as 33, or 0x21. A channel without a mask stays 0.
    const quint32 v = packed(c, masks);
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i) {
        const quint32 mask = masks[i];
        if (!mask)
            continue;
        const int shift = __builtin_ctz(mask);
        const quint32 max = mask >> shift;
        out[i] = int(std::lround(((v & mask) >> shift) * 255.0 / double(max)));
    }
    return qRgb(out[0], out[1], out[2]);
}

QByteArray directPixels(int bpp, const std::array<quint32, 4> &masks, bool topDown = false)
{
    const QImage picture = directPicture();
    QByteArray data;
    for (int r = 0; r < H; ++r) {
        const int y = topDown ? r : H - 1 - r;
        QByteArray row;
        for (int x = 0; x < W; ++x) {
            // 24-bit pixels are whole bytes and ignore the masks. In 32-bit pixels some alpha bits
            // are set, 0x80000000 for a mask of 0xC0000000, while 16-bit pixels leave theirs zero.
            // The expected pictures are opaque either way, so stored alpha must not affect the
            // colours.
            const QRgb c = picture.pixel(x, y);
            if (bpp == 24)
                row.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
            else if (bpp == 16)
                put16(row, packed(c, masks));
            else
                put32(row, packed(c, masks) | (masks[3] & 0xAAAAAAAA));
        }
        pad(row);
        data += row;
    }
    return data;
}

QImage unpackedPicture(const std::array<quint32, 4> &masks)
{
    // Masks of 8 bits a channel have a max of 255 and give the colours back unchanged; narrower
    // ones shift them.
    QImage image = directPicture();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            image.setPixel(x, y, unpacked(image.pixel(x, y), masks));
    return image;
}

QByteArray masksBytes(const std::array<quint32, 4> &masks, int count)
{
    QByteArray b;
    for (int i = 0; i < count; ++i)
        put32(b, masks[i]);
    return b;
}

// The order is red, green, blue, alpha, the one packed() and unpacked() use to match masks to
// channels. A last value of 0 means no alpha.
constexpr std::array<quint32, 4> Masks555 = {0x7C00, 0x03E0, 0x001F, 0};
constexpr std::array<quint32, 4> Masks565 = {0xF800, 0x07E0, 0x001F, 0};
constexpr std::array<quint32, 4> Masks4444 = {0x0F00, 0x00F0, 0x000F, 0xF000};
constexpr std::array<quint32, 4> Masks888 = {0xFF0000, 0x00FF00, 0x0000FF, 0};
constexpr std::array<quint32, 4> Masks101010 = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000};
// The lowest byte belongs to no channel here, so a reader that assumes the default 32-bit layout
// gets wrong colours.
constexpr std::array<quint32, 4> MasksBgrx = {0x0000FF00, 0x00FF0000, 0xFF000000, 0};

Fixture indexed(const QString &name, int headerSize, int bpp, int paletteEntry)
{
    // Eight-bit files use only 16 of their 256 possible indices, as Colours has 16 entries.
    const int colours = 1 << std::min(bpp, 4);
    Info info;
    info.headerSize = headerSize;
    info.bpp = bpp;
    // A 12-byte header cannot declare a colour count, so its palette must have all 1 << bpp
    // entries: 256 at 8 bits, where the longer headers declare and carry 16.
    info.colorsUsed = headerSize == 12 ? 0 : quint32(colours);
    const QByteArray pal = palette(headerSize == 12 ? (1 << bpp) : colours, paletteEntry);
    return {name, file(info, pal, indexedPixels(bpp, colours)), indexedPicture(colours)};
}

Fixture direct(const QString &name, int headerSize, int bpp, quint32 compression,
               const std::array<quint32, 4> &masks)
{
    Info info;
    info.headerSize = headerSize;
    info.bpp = bpp;
    info.compression = compression;
    QByteArray extra;
    // A 40-byte header has no room for masks, so they follow it as extra bytes, three for
    // compression 3 and four for 6. Longer headers hold them inside. With other compressions the
    // masks shape the pixels but are not written to the file.
    if (compression == 3 || compression == 6) {
        if (headerSize == 40)
            extra = masksBytes(masks, compression == 6 ? 4 : 3);
        else
            info.masks = masks;
    }
    const QImage expected = bpp == 24 ? directPicture() : unpackedPicture(masks);
    return {name, file(info, extra, directPixels(bpp, masks)), expected};
}

// The header of an RLE file with 16 colours.
Info rleInfo(int bpp)
{
    Info info;
    info.bpp = bpp;
    info.compression = bpp == 8 ? 1 : 2;
    info.colorsUsed = 16;
    return info;
}

// A picture whose every pixel has the colour of pixels an RLE stream never sets.
QImage unsetPicture()
{
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(0xFF000000);
    return image;
}

// An RLE8 stream of the indexed picture (16 colours) with every kind of code:
// a run, an absolute run, a delta that skips pixels, end of line, end of bitmap.
Fixture rle8()
{
    // BMP rows run upwards, so the stream starts at y = 2 and each end of line moves to a smaller
    // y.
    QByteArray s;
    // bottom row (y = 2): indices 5 6 7 8 9 as one absolute run of 5, padded
    s.append('\0').append(char(5));
    for (int x = 0; x < W; ++x)
        s.append(char(indexAt(x, 2, 16)));
    // An absolute run takes an even number of bytes, so five indices need this sixth one. Without
    // it the next code would be read one byte off.
    s.append('\0');
    s.append('\0').append('\0'); // end of line
    // middle row (y = 1): a run of two 11s, then a delta of 2 right, then one pixel
    s.append(char(2)).append(char(11));
    // The run before leaves the position at x = 2, and a delta of 2 right and 0 up moves it to x =
    // 4. Pixels 2 and 3 stay unset.
    s.append('\0').append(char(2)).append(char(2)).append('\0');
    s.append(char(1)).append(char(7));
    s.append('\0').append('\0');
    // top row (y = 0) is never reached: end of bitmap
    s.append('\0').append(char(1));

    QImage expected = unsetPicture();
    for (int x = 0; x < W; ++x)
        expected.setPixel(x, 2, Colours[indexAt(x, 2, 16)]);
    expected.setPixel(0, 1, Colours[11]);
    expected.setPixel(1, 1, Colours[11]);
    expected.setPixel(4, 1, Colours[7]);
    return {u"rle8 codes"_s, file(rleInfo(8), palette(16, 4), s), expected};
}

// The same for RLE4, whose runs alternate the two nibbles of their byte.
Fixture rle4()
{
    QByteArray s;
    s.append(char(5)).append(char(0x2B)); // 2 B 2 B 2 on the bottom row
    s.append('\0').append('\0');
    // Three nibbles fill two bytes, already an even number, so no padding byte follows. The last
    // nibble is unused.
    s.append('\0').append(char(3)).append(char(0x9A)).append(char(0xC0)); // absolute 9 A C
    // The position is x = 3 in the middle row, and one right and one up leads to x = 4 in the top
    // row, which is y = 0 in the expected picture.
    s.append('\0').append(char(2)).append(char(1)).append(char(1));       // delta to (4, 2)
    // A run of one takes only the high nibble, so index 5 is drawn and the 0 is not.
    s.append(char(1)).append(char(0x50));
    s.append('\0').append(char(1));

    QImage expected = unsetPicture();
    const std::array<int, 5> bottom = {2, 11, 2, 11, 2};
    for (int x = 0; x < W; ++x)
        expected.setPixel(x, 2, Colours[bottom[x]]);
    expected.setPixel(0, 1, Colours[9]);
    expected.setPixel(1, 1, Colours[10]);
    expected.setPixel(2, 1, Colours[12]);
    expected.setPixel(4, 0, Colours[5]);
    return {u"rle4 codes"_s, file(rleInfo(4), palette(16, 4), s), expected};
}

Fixture topDown()
{
    Info info;
    // A negative height announces that the top row comes first, so the pixels must be written in
    // that order too.
    info.height = -H;
    return {u"top-down 24"_s, file(info, {}, directPixels(24, {}, true)), directPicture()};
}

Fixture lastRowUnpadded()
{
    Info info;
    QByteArray pixels = directPixels(24, {});
    pixels.chop(1); // a 5-pixel row has one byte of padding
    return {u"last row without padding"_s, file(info, {}, pixels), directPicture()};
}

Fixture refused(const QString &name, QByteArray bytes)
{
    return {name, std::move(bytes), QImage()};
}

// The position counts from the start of the file, whose file header takes 14 bytes: 10 is the
// pixel offset, 18 the width, 22 the height and 30 the compression. The bytes come in by value, so
// the caller's file stays intact. Nothing checks that the field lies inside them.
QByteArray withHeaderField(QByteArray bytes, int at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
    return bytes;
}

// Planes at 26 and bit count at 28 are 16-bit neighbours, so a 32-bit write to one would spill
// into the next field.
QByteArray with16(QByteArray bytes, int at, quint16 value)
{
    qToLittleEndian(value, bytes.data() + at);
    return bytes;
}

} // namespace

std::vector<Fixture> goodFiles()
{
    // Masks given with compression 0 state the layout a reader must assume by itself: 5-5-5 for 16
    // bits and 8-8-8 for 32.
    return {
        indexed(u"os2 12-byte 8 bits"_s, 12, 8, 3),
        indexed(u"os2 16-byte 4 bits"_s, 16, 4, 4),
        indexed(u"os2 64-byte 8 bits"_s, 64, 8, 4),
        indexed(u"1 bit"_s, 40, 1, 4),
        indexed(u"2 bits"_s, 40, 2, 4),
        indexed(u"4 bits"_s, 40, 4, 4),
        indexed(u"8 bits"_s, 40, 8, 4),
        indexed(u"8 bits v4 header"_s, 108, 8, 4),
        indexed(u"8 bits v5 header"_s, 124, 8, 4),
        direct(u"16 bits default 555"_s, 40, 16, 0, Masks555),
        direct(u"16 bits 565 bit fields"_s, 40, 16, 3, Masks565),
        direct(u"16 bits 4444 alpha bit fields"_s, 40, 16, 6, Masks4444),
        direct(u"16 bits 565 in a 52-byte header"_s, 52, 16, 3, Masks565),
        direct(u"24 bits"_s, 40, 24, 0, {}),
        direct(u"24 bits os2 64-byte"_s, 64, 24, 0, {}),
        direct(u"32 bits default"_s, 40, 32, 0, Masks888),
        direct(u"32 bits 10-10-10 in a 56-byte header"_s, 56, 32, 3, Masks101010),
        direct(u"32 bits bgrx v4 header"_s, 108, 32, 3, MasksBgrx),
        direct(u"32 bits 888 v5 header"_s, 124, 32, 3, Masks888),
        rle8(),
        rle4(),
        topDown(),
        lastRowUnpadded(),
    };
}

std::vector<Fixture> hostileFiles()
{
    // This file has 54 bytes of headers and 48 of pixels. Cutting it to 30 ends it inside the info
    // header, and taking 20 off the end leaves 28 pixel bytes.
    const QByteArray small = direct(u""_s, 40, 24, 0, {}).bytes;
    const QByteArray rle = rle8().bytes;

    // 65536 x 65537 is 4295032832, which becomes a harmless-looking 65536 in 32-bit arithmetic.
    // The height 0x80000000 is the one negative value with no positive counterpart in 32 bits.
    std::vector<Fixture> files = {
        refused(u"empty"_s, QByteArray()),
        refused(u"not BM"_s, QByteArray("PK") + small.mid(2)),
        refused(u"header cut short"_s, small.left(30)),
        refused(u"unknown header size"_s, withHeaderField(small, 14, 200)),
        refused(u"huge size over a few bytes"_s,
                withHeaderField(withHeaderField(small, 18, 100000), 22, 100000)),
        refused(u"width x height wraps 32 bits"_s,
                withHeaderField(withHeaderField(small, 18, 65536), 22, 65537)),
        refused(u"height -2147483648"_s, withHeaderField(small, 22, 0x80000000u)),
        refused(u"zero width"_s, withHeaderField(small, 18, 0)),
        refused(u"negative width"_s, withHeaderField(small, 18, quint32(-5))),
        refused(u"two planes"_s, with16(small, 26, 2)),
        refused(u"truncated pixel data"_s, small.left(small.size() - 20)),
        refused(u"offset past the end"_s, withHeaderField(small, 10, 1000000)),
        refused(u"0 bits"_s, with16(small, 28, 0)),
        refused(u"7 bits"_s, with16(small, 28, 7)),
        refused(u"64 bits"_s, with16(small, 28, 64)),
        refused(u"jpeg inside"_s, withHeaderField(small, 30, 4)),
        refused(u"top-down rle"_s, withHeaderField(rle, 22, quint32(-H))),
        refused(u"bit fields on 24 bits"_s, withHeaderField(small, 30, 3)),
    };

    // RLE streams that run past the row, out of the picture or off the end of
    // the file decode with every pixel defined.
    {
        const Info info = rleInfo(8);
        QByteArray s;
        s.append(char(200)).append(char(3));                                // a run far past the row's end
        s.append('\0').append(char(2)).append(char(255)).append(char(255)); // delta out of the picture
        // The position is outside the picture by now, so this run of index 4 must leave no trace
        // in the expected picture.
        s.append(char(4)).append(char(4));
        QImage expected = unsetPicture();
        for (int x = 0; x < W; ++x)
            expected.setPixel(x, H - 1, Colours[3]);
        files.push_back({u"rle run past the row"_s, file(info, palette(16, 4), s), expected});

        QByteArray cut;
        cut.append(char(2)).append(char(6));
        // Nine indices are promised and one is there. The expected picture leaves pixel 2 black,
        // so even that one index must not be drawn.
        cut.append('\0').append(char(9)).append(char(1)); // absolute run cut by the file's end
        QImage cutExpected = unsetPicture();
        cutExpected.setPixel(0, H - 1, Colours[6]);
        cutExpected.setPixel(1, H - 1, Colours[6]);
        files.push_back({u"rle cut by the end of the file"_s, file(info, palette(16, 4), cut), cutExpected});

        QByteArray manyLines;
        for (int i = 0; i < 1000; ++i)
            manyLines.append('\0').append('\0');
        files.push_back(
            {u"rle end of line past the last row"_s, file(info, palette(16, 4), manyLines), unsetPicture()});
    }

    // A palette index beyond the palette reads as black; a huge colour count
    // is capped at what the bit depth can index.
    {
        Info info;
        info.bpp = 8;
        info.colorsUsed = 2;
        // Indices here run from 1 to 9 and only 0 and 1 have palette entries, so the pixel (0, 0)
        // alone keeps its colour.
        QImage expected = indexedPicture(16);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (indexAt(x, y, 16) >= 2)
                    expected.setPixel(x, y, 0xFF000000);
        files.push_back(
            {u"index beyond the palette"_s, file(info, palette(2, 4), indexedPixels(8, 16)), expected});

        // Four bytes for each of that many colours would overflow 32 bits. The file really holds
        // 256 entries, and its pixel offset matches them.
        info.colorsUsed = 0x7FFFFFFF;
        files.push_back(
            {u"huge colour count"_s, file(info, palette(256, 4), indexedPixels(8, 16)), indexedPicture(16)});
    }
    return files;
}

QByteArray file(const Info &info, const QByteArray &extra, const QByteArray &pixels)
{
    const QByteArray info_ = header(info);
    QByteArray b = "BM";
    // Pixels start right after the extra bytes: 14 + 40 = 54 for a plain 40-byte header. The total
    // size written before the offset adds the pixels, 102 for a 24-bit picture.
    const quint32 offset = 14 + quint32(info_.size() + extra.size());
    put32(b, offset + quint32(pixels.size()));
    put32(b, 0);
    put32(b, offset);
    return b + info_ + extra + pixels;
}

} // namespace fixtures
