// The program's own BMP reader and the writer beside it.

#include "kit/bmpfixtures.h"
#include "kit/picturekit.h"
#include "pictures/bmpdecode.h"
#include "pictures/bmpfile.h"
#include "pictures/scratch.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <sys/stat.h>

using namespace bf;
using testkit::writtenByQt;

// Checks the BMP reader and writer from several sides: pixels against fixtures with a known
// picture, partial decodes against whole ones, read ranges against the rows asked for, and saved
// bytes against Qt's own. The data-driven tests share one table shape, the bytes of a file and the
// picture expected from it, where a null picture means the file must be refused. Tests of the
// decoder work on bytes in memory, while those of loading and saving go through a temporary
// folder. The helper that builds the table and the input that records its reads serve only this
// file.
class TestBmp : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order they are declared. A slot whose name ends in
    // _data is no test of its own: it fills the table for the test of that name, which then runs
    // once for each row.
    void decodesEveryKind_data();
    void decodesEveryKind();
    void decodesInPartsAsWhole_data();
    void decodesInPartsAsWhole();
    void hostileFiles_data();
    void hostileFiles();
    void keptRowsAreThoseOfTheWhole_data();
    void keptRowsAreThoseOfTheWhole();
    void onlyKeptRowsAreRead_data();
    void onlyKeptRowsAreRead();
    void pixelLimit();
    void roundTripThroughAFile();
    void savedFileHas24Bits();
    void loadingAMissingFileFails();
    void namesWithANulAreRefused();
    void savedBytesAreTodays_data();
    void savedBytesAreTodays();
    void loadingAPipeDoesNotWait();
    void loadReadsOnlyWhatThePixelsNeed();
    void keptBuffersLeaveNothingBehind();
};

namespace {

void addRows(const std::vector<fixtures::Fixture> &files)
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("expected");
    for (const fixtures::Fixture &f : files)
        QTest::newRow(qPrintable(f.name)) << f.bytes << f.expected;
}

} // namespace

void TestBmp::decodesEveryKind_data()
{
    addRows(fixtures::goodFiles());
}

// The null check comes before the comparison so that a refused file is reported with the decoder's
// own error, not as a difference in pixels.
void TestBmp::decodesEveryKind()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    const LoadResult loaded = decodeBitmap(bytes);
    QVERIFY2(!loaded.image.isNull(), qPrintable(loaded.error));
    const QString difference = testkit::firstDifference(loaded.image, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestBmp::decodesInPartsAsWhole_data()
{
    addRows(fixtures::goodFiles());
    addRows(fixtures::hostileFiles());
}

// Parts of two rows, decoded last first, make the picture the whole decode
// makes, for every uncompressed kind; compressed ones are never split.
void TestBmp::decodesInPartsAsWhole()
{
    QFETCH(QByteArray, bytes);
    // The span is only a view into the byte array, which therefore has to stay alive and unchanged
    // while the span is in use.
    const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                             std::size_t(bytes.size()));
    const bmp::ParseResult parsed = bmp::parse(span);
    // A file that fails to parse has nothing to compare. One that parses but cannot be split
    // passes only if it is run-length encoded, so an uncompressed kind that stopped being
    // splittable would fail here rather than be skipped.
    if (!parsed.ok || !bmp::decodesInParts(parsed.layout)) {
        QVERIFY(!parsed.ok || parsed.layout.encoding == bmp::Encoding::Rle8
                || parsed.layout.encoding == bmp::Encoding::Rle4);
        return;
    }
    const bmp::Layout &layout = parsed.layout;
    const std::size_t stride = std::size_t(layout.width);
    // Both buffers start with the same odd value, so a pixel written by one way of decoding and
    // left alone by the other shows up as a difference.
    std::vector<std::uint32_t> whole(stride * std::size_t(layout.height), 0x12345678u);
    std::vector<std::uint32_t> parts(whole.size(), 0x12345678u);
    bmp::SpanInput input(span);
    const bool wholeRead = bmp::decode(input, layout, whole.data(), stride);
    // Parts go on after one fails, since the &= only gathers the results. A file cut short must
    // thus give the same overall answer as the whole decode, and the same pixels in the rows that
    // could be read.
    bool partsRead = true;
    // The first top is the largest even row number. With 5 rows, 4 / 2 * 2 gives 4, so the parts
    // are 4 to 5, 2 to 4 and 0 to 2; the std::min cuts the first one to a single row.
    for (std::int64_t top = (layout.height - 1) / 2 * 2; top >= 0; top -= 2)
        partsRead &=
            bmp::decodePart(input, layout, parts.data(), stride, top, std::min(top + 2, layout.height));
    QCOMPARE(partsRead, wholeRead);
    QVERIFY(parts == whole);
}

void TestBmp::hostileFiles_data()
{
    addRows(fixtures::hostileFiles());
}

// A hostile file either has a null expected picture, and must then be refused with a message, or
// still has to decode to exactly the pixels given.
void TestBmp::hostileFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    const LoadResult loaded = decodeBitmap(bytes);
    if (expected.isNull()) {
        QVERIFY(loaded.image.isNull());
        QVERIFY(!loaded.error.isEmpty());
        return;
    }
    QVERIFY2(!loaded.image.isNull(), qPrintable(loaded.error));
    const QString difference = testkit::firstDifference(loaded.image, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestBmp::keptRowsAreThoseOfTheWhole_data()
{
    addRows(fixtures::goodFiles());
    addRows(fixtures::hostileFiles());
}

// A decode that keeps some rows holds exactly those rows of the whole
// picture, decoded at once or in parts (compressed pictures too, whose
// whole stream is walked), and knows the whole size; one that keeps none
// holds one black row.
void TestBmp::keptRowsAreThoseOfTheWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    if (expected.isNull())
        return; // refused whatever is kept
    // The row number of the first row kept, counted from 0, and the distance from one kept row to
    // the next.
    struct Kept
    {
        int first, step;
    };
    // The selections cover a start inside the picture, a start at its top, neighbouring rows and
    // every other row. A first row of 300 lies past the end of any picture with 300 rows or fewer,
    // which is how the case with nothing kept comes up.
    for (const Kept kept : {Kept{11, 10}, Kept{0, 3}, Kept{2, 1}, Kept{1, 2}, Kept{300, 5}}) {
        const QImage rows = testkit::rowsOf(expected, kept.first, kept.step);
        const QString of = QStringLiteral("rows from %1 every %2: ").arg(kept.first).arg(kept.step);
        const LoadResult loaded = decodeBitmap(bytes, {kept.first, kept.step});
        QVERIFY2(loaded.ok(), qPrintable(loaded.error));
        // The size reported is that of the whole picture, although the image holds only the kept
        // rows.
        QCOMPARE(loaded.size, expected.size());
        QString difference = testkit::firstDifference(loaded.image, rows);
        QVERIFY2(difference.isEmpty(), qPrintable(of + difference));

        const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                                 std::size_t(bytes.size()));
        const bmp::ParseResult parsed = bmp::parse(span);
        QVERIFY(parsed.ok);
        if (!bmp::decodesInParts(parsed.layout))
            continue;
        const KeptRows keptRows{kept.first, kept.step};
        const std::int64_t held = keptRows.count(parsed.layout.height);
        QImage parts(rows.size(), QImage::Format_RGB32);
        // Pixels that no part writes stay black, which is also what the single row of an empty
        // selection has to be.
        parts.fill(qRgb(0, 0, 0));
        bmp::SpanInput input(span);
        auto *pixels = reinterpret_cast<std::uint32_t *>(parts.bits());
        // The decoder counts its stride in pixels, while bytesPerLine counts bytes; a pixel of
        // Format_RGB32 takes 4.
        const std::size_t stride = std::size_t(parts.bytesPerLine() / 4);
        // Here top counts kept rows, not rows of the picture. With 5 held the parts are 4 to 6, 2
        // to 4 and 0 to 2, so the end may pass the last held row. If none is held, -1 / 2
        // truncates to 0 and one part is still asked for. The result is dropped because the pixels
        // are what is judged.
        for (std::int64_t top = (held - 1) / 2 * 2; top >= 0; top -= 2)
            (void)bmp::decodePart(input, parsed.layout, pixels, stride, top, top + 2, keptRows);
        difference = testkit::firstDifference(parts, rows);
        QVERIFY2(difference.isEmpty(), qPrintable(of + QStringLiteral("in parts: ") + difference));
    }
}

namespace {

// A file held in memory whose reads are told.
class WatchedInput : public bmp::Input
{
public:
    explicit WatchedInput(std::span<const std::uint8_t> bytes) : mBytes(bytes) {}
    std::size_t readAt(std::uint64_t offset, std::uint8_t *to, std::size_t n) override
    {
        // The range is noted as asked for, before the read, so a read that comes back short still
        // counts in full.
        mReads.emplace_back(offset, offset + n);
        return mBytes.readAt(offset, to, n);
    }
    // The ranges read, each from its first byte to the one past its last.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> &reads() const { return mReads; }

private:
    // Does the actual reading, so the decoder gets the same bytes as it would without the
    // watching.
    bmp::SpanInput mBytes;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> mReads;
};

} // namespace

void TestBmp::onlyKeptRowsAreRead_data()
{
    QTest::addColumn<bool>("topDown");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("step");
    QTest::newRow("bottom up, every tenth row from the eleventh") << false << 11 << 10;
    QTest::newRow("top down, every tenth row from the eleventh") << true << 11 << 10;
    QTest::newRow("bottom up, every other row") << false << 0 << 2;
}

// Of an uncompressed picture whose rows are long, a decode that keeps some
// rows reads their bytes and none of any other row's.
void TestBmp::onlyKeptRowsAreRead()
{
    QFETCH(bool, topDown);
    QFETCH(int, first);
    QFETCH(int, step);
    const QImage image = testkit::colourCoded(QSize(2000, 64));
    QByteArray bytes = testkit::bmpBytes(image);
    // At 3 bytes a pixel a row takes 6000 bytes, a multiple of 4, so there is no padding and
    // stored row n starts at 54 + n * 6000. Another width could need padding added here.
    const std::uint32_t rowBytes = 2000 * 3;
    if (topDown) {
        // The same rows, stored top row first.
        QByteArray flipped = bytes.left(54);
        // The height is at byte 22 of the file, and a negative one marks rows stored from the top
        // down. The file made by the writer is bottom up, so its last stored row, 63, is the top
        // of the picture and is copied first.
        qToLittleEndian<std::int32_t>(-64, flipped.data() + 22);
        for (int y = 63; y >= 0; --y)
            flipped += bytes.mid(54 + qsizetype(y) * rowBytes, rowBytes);
        bytes = flipped;
    }
    const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                             std::size_t(bytes.size()));
    const bmp::ParseResult parsed = bmp::parse(span);
    QVERIFY(parsed.ok);
    const KeptRows kept{first, step};
    QImage rows(2000, int(kept.count(64)), QImage::Format_RGB32);
    // Parsing used the plain span, so the reads recorded are those of the decode alone.
    WatchedInput input(span);
    QVERIFY(bmp::decode(input, parsed.layout, reinterpret_cast<std::uint32_t *>(rows.bits()),
                        std::size_t(rows.bytesPerLine() / 4), kept));
    QVERIFY(testkit::firstDifference(rows, testkit::rowsOf(image, first, step)).isEmpty());
    for (const auto &[from, to] : input.reads()) {
        for (int y = 0; y < 64; ++y) {
            // Row y of the picture is not row y of the file when stored bottom up: row 12 is
            // stored row 51 and starts at 54 + 51 * 6000 = 306054.
            const std::uint64_t stored = topDown ? std::uint64_t(y) : std::uint64_t(63 - y);
            const std::uint64_t start = 54 + stored * rowBytes;
            // Both ranges exclude their end, so they are apart if one ends at or before the start
            // of the other. Kept rows need no check here, as the pixel comparison above has
            // already shown that they were read.
            if (!kept.keeps(y))
                QVERIFY2(to <= start || from >= start + rowBytes,
                         qPrintable(QStringLiteral("row %1 was read").arg(y)));
        }
    }
}

void TestBmp::pixelLimit()
{
    // Headers only: the limit is checked before the data is looked for.
    const auto claim = [](qint32 w, qint32 h) {
        const QByteArray b = fixtures::file({.width = w, .height = h}, {}, QByteArray(16, '\0'));
        const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t *>(b.data()), b.size());
        return bmp::parse(span);
    };
    // 16384 * 16384 is 268435456 pixels, which is still allowed. The file is refused all the same,
    // but for having just 16 bytes of data, and the word in the message tells the two refusals
    // apart.
    const bmp::ParseResult atLimit = claim(16384, 16384);
    QVERIFY(!atLimit.ok);
    QVERIFY2(QString::fromStdString(atLimit.error).contains(u"shorter"), atLimit.error.c_str());
    // One row more makes 268451840 pixels, and now the limit itself must be the reason given.
    // Rewording either message in the parser means changing these checks.
    const bmp::ParseResult overLimit = claim(16384, 16385);
    QVERIFY(!overLimit.ok);
    QVERIFY2(QString::fromStdString(overLimit.error).contains(u"limit"), overLimit.error.c_str());
}

void TestBmp::roundTripThroughAFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("round.bmp"));
    // The widths need different padding: 3 bytes become 4, 9 become 12 and 111 become 112. All
    // sizes are saved under one name, so each save also has to replace the file before it.
    for (const QSize size : {QSize(1, 1), QSize(3, 2), QSize(37, 19)}) {
        const QImage image = testkit::colourCoded(size);
        QVERIFY(SavePicture(image, QFile::encodeName(path)).ok());
        const LoadResult loaded = LoadPicture(QFile::encodeName(path));
        QVERIFY2(!loaded.image.isNull(), qPrintable(loaded.error));
        const QString difference = testkit::firstDifference(loaded.image, image);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
}

void TestBmp::savedFileHas24Bits()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("depth.bmp"));
    QVERIFY(SavePicture(testkit::colourCoded(QSize(4, 4)), QFile::encodeName(path)).ok());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The fields are read straight from the file instead of through the program's reader. Byte 28
    // holds the bits per pixel and byte 30 the compression, where 0 means none.
    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 28), quint16(24));
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 30), quint32(0));
}

void TestBmp::loadingAMissingFileFails()
{
    QTemporaryDir dir;
    const LoadResult loaded = LoadPicture(QFile::encodeName(dir.filePath(QStringLiteral("none.bmp"))));
    QVERIFY(loaded.image.isNull());
    QVERIFY(!loaded.error.isEmpty());
    // A folder exists and has a valid name, but it too must come back as a null image.
    const LoadResult folder = LoadPicture(QFile::encodeName(dir.path()));
    QVERIFY(folder.image.isNull());
}

// The system would read such a name only up to the NUL, another file's name.
void TestBmp::namesWithANulAreRefused()
{
    QTemporaryDir dir;
    const QByteArray prefix = QFile::encodeName(dir.filePath(QStringLiteral("photo.bmp.bak")));
    QVERIFY(SavePicture(testkit::colourCoded(QSize(3, 3)), prefix).ok());
    // The length of 5 is given because the array would otherwise end at the leading NUL and add
    // nothing to the name. As a whole the name ends in .bmp; cut at the NUL it is the file saved
    // above.
    const QByteArray nul = prefix + QByteArray("\0.bmp", 5);
    QVERIFY(!LoadPicture(nul).ok());
    QVERIFY(!SavePicture(testkit::colourCoded(QSize(5, 5)), nul).ok());
    // The refused save had a picture of 5 x 5, so finding 3 x 3 here shows that the first file was
    // not overwritten.
    const LoadResult kept = LoadPicture(prefix);
    QVERIFY(kept.ok());
    QCOMPARE(kept.image.size(), QSize(3, 3));
}

void TestBmp::savedBytesAreTodays_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1 x 1") << QSize(1, 1);
    QTest::newRow("rows padded by 3") << QSize(1, 3);
    QTest::newRow("rows padded by 2") << QSize(2, 3);
    QTest::newRow("rows padded by 1") << QSize(3, 3);
    QTest::newRow("rows without padding") << QSize(4, 3);
    // 701 pixels take 2103 bytes, padded to 2104, so the 600 rows come to 1262400 bytes.
    QTest::newRow("larger than the write buffer") << QSize(701, 600);
}

void TestBmp::savedBytesAreTodays()
{
    QFETCH(QSize, size);
    const QImage image = testkit::colourCoded(size);
    const QByteArray saved = testkit::bmpBytes(image);
    const QByteArray expected = writtenByQt(image);
    // Sizes are compared first, so that a difference in length is reported with both numbers.
    QCOMPARE(saved.size(), expected.size());
    QVERIFY(saved == expected);
}

void TestBmp::loadingAPipeDoesNotWait()
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("pipe.bmp")));
    // Nothing ever opens the pipe for writing, so a load that waited for a writer would hang the
    // test rather than fail it.
    QCOMPARE(mkfifo(path.constData(), 0600), 0);
    const LoadResult loaded = LoadPicture(path); // would wait for a writer if opened blocking
    QVERIFY(!loaded.ok());
    QVERIFY(loaded.error.contains(u"regular"));
}

// A small picture followed by far more bytes than it needs: only what the
// picture needs is read (the rest is a hole that would read as zeros).
void TestBmp::loadReadsOnlyWhatThePixelsNeed()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tail.bmp"));
    const QImage image = testkit::colourCoded(QSize(5, 4));
    QVERIFY(SavePicture(image, QFile::encodeName(path)).ok());
    {
        // ReadWrite keeps the picture already in the file, and resize only adds to its end. The
        // block closes the file before it is loaded.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The cast comes before the shift because 1 << 40 does not fit an int. The picture itself
        // needs only 54 + 4 * 16 = 118 bytes.
        QVERIFY(file.resize(qint64(1) << 40)); // a terabyte, sparse
    }
    const LoadResult loaded = LoadPicture(QFile::encodeName(path));
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    QVERIFY(testkit::firstDifference(loaded.image, image).isEmpty());
}

// Every file read and written one after another through one thread's kept
// buffer gives its own pixels and bytes, whatever the files before it left
// in the buffer: pictures cut short and hostile ones between whole ones.
void TestBmp::keptBuffersLeaveNothingBehind()
{
    keepScratchBuffers(true);
    std::vector<fixtures::Fixture> files = fixtures::goodFiles();
    for (const fixtures::Fixture &f : fixtures::hostileFiles())
        files.push_back(f);
    QTemporaryDir dir;
    // The second round starts with a buffer already used by every file of the first, so the
    // earliest files are also decoded after all the others.
    for (int round = 0; round < 2; ++round) {
        for (const fixtures::Fixture &f : files) {
            const LoadResult loaded = decodeBitmap(f.bytes);
            // Refused files are decoded too and not left out, since what they leave in the buffer
            // is part of what is tested.
            QCOMPARE(loaded.ok(), !f.expected.isNull());
            if (!loaded.ok())
                continue;
            QVERIFY2(testkit::firstDifference(loaded.image, f.expected).isEmpty(), qPrintable(f.name));
        }
        // A wide picture, then a narrow one: the narrow rows fill only the
        // start of the buffer the wide ones filled.
        for (const QSize size : {QSize(3000, 20), QSize(3, 2)}) {
            const QImage image = testkit::colourCoded(size);
            const QString path = dir.filePath(QStringLiteral("p.bmp"));
            QVERIFY(SavePicture(image, QFile::encodeName(path)).ok());
            const LoadResult loaded = LoadPicture(QFile::encodeName(path));
            QVERIFY(testkit::firstDifference(loaded.image, image).isEmpty());
            // Reading the file back with Qt checks the saved bytes apart from the program's own
            // reader. The conversion is needed because images of different formats never compare
            // equal.
            QCOMPARE(QImage(path, "BMP").convertToFormat(QImage::Format_RGB32), image);
        }
    }
    keepScratchBuffers(false);
}

// Runs the tests without a GUI application, as QImage needs none. The .moc file is included
// because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestBmp)
#include "test_bmp.moc"
