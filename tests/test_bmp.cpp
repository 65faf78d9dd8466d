// The program's own BMP reader and the writer beside it.

#include "kit/bmpfixtures.h"
#include "kit/picturekit.h"
#include "kit/processkit.h"
#include "pictures/bmpdecode.h"
#include "pictures/bmpfile.h"
#include "pictures/saveseams.h"
#include "pictures/scratch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace bf;
using testkit::writtenByQt;

class TestBmp : public QObject
{
    Q_OBJECT

private slots:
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
    void failedSaveKeepsTheEarlierFile();
    void savedBytesAreTodays_data();
    void savedBytesAreTodays();
    void saveOutcomes_data();
    void saveOutcomes();
    void savedEntryIsSyncedBeforeItsRename_data();
    void savedEntryIsSyncedBeforeItsRename();
    void renamesInOneFolderShareItsSync();
    void theLastSaveCommittingSyncsTheFolder();
    void permissionsPassToTheNewFile_data();
    void permissionsPassToTheNewFile();
    void leftoversOfKilledSavesAreRemoved();
    void loadingAPipeDoesNotWait();
    void loadReadsOnlyWhatThePixelsNeed();
    void threadsKeepTheirBuffers();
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
    const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                             std::size_t(bytes.size()));
    const bmp::ParseResult parsed = bmp::parse(span);
    if (!parsed.ok || !bmp::decodesInParts(parsed.layout)) {
        QVERIFY(!parsed.ok || parsed.layout.encoding == bmp::Encoding::Rle8
                || parsed.layout.encoding == bmp::Encoding::Rle4);
        return;
    }
    const bmp::Layout &layout = parsed.layout;
    const std::size_t stride = std::size_t(layout.width);
    std::vector<std::uint32_t> whole(stride * std::size_t(layout.height), 0x12345678u);
    std::vector<std::uint32_t> parts(whole.size(), 0x12345678u);
    bmp::SpanInput input(span);
    const bool wholeRead = bmp::decode(input, layout, whole.data(), stride);
    bool partsRead = true;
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
    struct Kept
    {
        int first, step;
    };
    for (const Kept kept : {Kept{11, 10}, Kept{0, 3}, Kept{2, 1}, Kept{1, 2}, Kept{300, 5}}) {
        const QImage rows = testkit::rowsOf(expected, kept.first, kept.step);
        const QString of = QStringLiteral("rows from %1 every %2: ").arg(kept.first).arg(kept.step);
        const LoadResult loaded = decodeBitmap(bytes, {kept.first, kept.step});
        QVERIFY2(loaded.ok(), qPrintable(loaded.error));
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
        parts.fill(qRgb(0, 0, 0));
        bmp::SpanInput input(span);
        auto *pixels = reinterpret_cast<std::uint32_t *>(parts.bits());
        const std::size_t stride = std::size_t(parts.bytesPerLine() / 4);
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
        mReads.emplace_back(offset, offset + n);
        return mBytes.readAt(offset, to, n);
    }
    // The ranges read, each from its first byte to the one past its last.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> &reads() const { return mReads; }

private:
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
    const std::uint32_t rowBytes = 2000 * 3;
    if (topDown) {
        // The same rows, stored top row first.
        QByteArray flipped = bytes.left(54);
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
    WatchedInput input(span);
    QVERIFY(bmp::decode(input, parsed.layout, reinterpret_cast<std::uint32_t *>(rows.bits()),
                        std::size_t(rows.bytesPerLine() / 4), kept));
    QVERIFY(testkit::firstDifference(rows, testkit::rowsOf(image, first, step)).isEmpty());
    for (const auto &[from, to] : input.reads()) {
        for (int y = 0; y < 64; ++y) {
            const std::uint64_t stored = topDown ? std::uint64_t(y) : std::uint64_t(63 - y);
            const std::uint64_t start = 54 + stored * rowBytes;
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
    const bmp::ParseResult atLimit = claim(16384, 16384);
    QVERIFY(!atLimit.ok);
    QVERIFY2(QString::fromStdString(atLimit.error).contains(u"shorter"), atLimit.error.c_str());
    const bmp::ParseResult overLimit = claim(16384, 16385);
    QVERIFY(!overLimit.ok);
    QVERIFY2(QString::fromStdString(overLimit.error).contains(u"limit"), overLimit.error.c_str());
}

void TestBmp::roundTripThroughAFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("round.bmp"));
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
    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 28), quint16(24));
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 30), quint32(0));
}

void TestBmp::loadingAMissingFileFails()
{
    QTemporaryDir dir;
    const LoadResult loaded = LoadPicture(QFile::encodeName(dir.filePath(QStringLiteral("none.bmp"))));
    QVERIFY(loaded.image.isNull());
    QVERIFY(!loaded.error.isEmpty());
    const LoadResult folder = LoadPicture(QFile::encodeName(dir.path()));
    QVERIFY(folder.image.isNull());
}

// The system would read such a name only up to the NUL, another file's name.
void TestBmp::namesWithANulAreRefused()
{
    QTemporaryDir dir;
    const QByteArray prefix = QFile::encodeName(dir.filePath(QStringLiteral("photo.bmp.bak")));
    QVERIFY(SavePicture(testkit::colourCoded(QSize(3, 3)), prefix).ok());
    const QByteArray nul = prefix + QByteArray("\0.bmp", 5);
    QVERIFY(!LoadPicture(nul).ok());
    QVERIFY(!SavePicture(testkit::colourCoded(QSize(5, 5)), nul).ok());
    const LoadResult kept = LoadPicture(prefix);
    QVERIFY(kept.ok());
    QCOMPARE(kept.image.size(), QSize(3, 3));
}

void TestBmp::failedSaveKeepsTheEarlierFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.bmp"));
    QVERIFY(SavePicture(testkit::colourCoded(QSize(2, 2)), QFile::encodeName(path)).ok());
    testkit::withFileSizeLimit(100, [&] {
        const SaveResult saved = SavePicture(testkit::colourCoded(QSize(200, 200)), QFile::encodeName(path));
        QVERIFY(!saved.ok());
        QVERIFY(!saved.error.isEmpty());
    });
    QCOMPARE(LoadPicture(QFile::encodeName(path)).image.size(), QSize(2, 2));
    QCOMPARE(testkit::entriesIn(dir.path()), QStringList{QStringLiteral("kept.bmp")});
}

void TestBmp::savedBytesAreTodays_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1 x 1") << QSize(1, 1);
    QTest::newRow("rows padded by 3") << QSize(1, 3);
    QTest::newRow("rows padded by 2") << QSize(2, 3);
    QTest::newRow("rows padded by 1") << QSize(3, 3);
    QTest::newRow("rows without padding") << QSize(4, 3);
    QTest::newRow("larger than the write buffer") << QSize(701, 600);
}

void TestBmp::savedBytesAreTodays()
{
    QFETCH(QSize, size);
    const QImage image = testkit::colourCoded(size);
    const QByteArray saved = testkit::bmpBytes(image);
    const QByteArray expected = writtenByQt(image);
    QCOMPARE(saved.size(), expected.size());
    QVERIFY(saved == expected);
}

namespace {

// The save's seams as they are outside tests, again when the test ends.
struct SeamsForThisTest
{
    SeamsForThisTest() { reset(); }
    ~SeamsForThisTest() { reset(); }
    static void reset() { saveSeams() = SaveSeams{true, ::fsync}; }
};

// What stands at the output name before a save.
enum class AtTheName { Nothing, OlderFile, ReadOnlyFile, LinkToAFileElsewhere, DanglingLink, Folder };

} // namespace

void TestBmp::saveOutcomes_data()
{
    QTest::addColumn<bool>("unnamedEntries");
    QTest::addColumn<int>("atTheName");
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<qint64>("fileSizeLimit"); // 0: none
    QTest::addColumn<bool>("saved");
    const auto row = [](const char *name, AtTheName at, bool writable, qint64 limit, bool saved) {
        for (const bool unnamed : {true, false})
            QTest::addRow("%s, %s", name, unnamed ? "unnamed entry" : "named entry (no O_TMPFILE)")
                << unnamed << int(at) << writable << limit << saved;
    };
    row("nothing there", AtTheName::Nothing, true, 0, true);
    row("an older file", AtTheName::OlderFile, true, 0, true);
    row("a read-only file", AtTheName::ReadOnlyFile, true, 0, true);
    row("a link to a file elsewhere", AtTheName::LinkToAFileElsewhere, true, 0, true);
    row("a dangling link", AtTheName::DanglingLink, true, 0, true);
    row("a folder", AtTheName::Folder, true, 0, false);
    row("a folder without write permission", AtTheName::OlderFile, false, 0, false);
    row("a full disk", AtTheName::OlderFile, true, 4096, false);
    row("a full disk within the first write", AtTheName::OlderFile, true, 100, false);
}

// After every save, saved or not: the name is the new picture or what it
// was, nothing else in the folder changed, nothing outside it changed.
void TestBmp::saveOutcomes()
{
    QFETCH(bool, unnamedEntries);
    QFETCH(int, atTheName);
    QFETCH(bool, folderWritable);
    QFETCH(qint64, fileSizeLimit);
    QFETCH(bool, saved);
    if (!folderWritable && geteuid() == 0)
        QSKIP("root writes into folders without write permission");

    const SeamsForThisTest seams;
    saveSeams().unnamedEntries = unnamedEntries;
    QTemporaryDir root;
    QDir(root.path()).mkdir(QStringLiteral("pics"));
    QDir(root.path()).mkdir(QStringLiteral("elsewhere"));
    const QString folder = root.filePath(QStringLiteral("pics"));
    const QString name = folder + QStringLiteral("/pic(A).bmp");
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere/notes.txt"));
    const QByteArray older("an older file");
    {
        QFile notes(elsewhere);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("private notes");
    }
    switch (AtTheName(atTheName)) {
    case AtTheName::Nothing: break;
    case AtTheName::OlderFile:
    case AtTheName::ReadOnlyFile: {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(older);
        file.close();
        if (AtTheName(atTheName) == AtTheName::ReadOnlyFile)
            QVERIFY(file.setPermissions(QFile::ReadOwner));
        break;
    }
    case AtTheName::LinkToAFileElsewhere: QVERIFY(QFile::link(elsewhere, name)); break;
    case AtTheName::DanglingLink:
        QVERIFY(QFile::link(root.filePath(QStringLiteral("elsewhere/new.bmp")), name));
        break;
    case AtTheName::Folder: QVERIFY(QDir(folder).mkdir(QStringLiteral("pic(A).bmp"))); break;
    }
    const QStringList elsewhereBefore = testkit::entriesIn(root.filePath(QStringLiteral("elsewhere")));
    const QFileInfo before(name);
    const QByteArray contentBefore = testkit::bytesOf(name);

    const QImage image = testkit::colourCoded(QSize(60, 50));
    const auto save = [&] { return SavePicture(image, QFile::encodeName(name)); };
    if (!folderWritable)
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    SaveResult result;
    if (fileSizeLimit > 0)
        testkit::withFileSizeLimit(fileSizeLimit, [&] { result = save(); });
    else
        result = save();
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QCOMPARE(result.ok(), saved);
    QCOMPARE(result.error.isEmpty(), saved);
    const QFileInfo after(name);
    if (saved) {
        QVERIFY(after.isFile() && !after.isSymLink());
        QCOMPARE(testkit::bytesOf(name), writtenByQt(image));
    } else {
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.isSymLink(), before.isSymLink());
        QCOMPARE(testkit::bytesOf(name), contentBefore);
    }
    // No temporary file stays behind.
    const bool nameStands = saved || before.exists() || before.isSymLink();
    QCOMPARE(testkit::entriesIn(folder),
             nameStands ? QStringList{QStringLiteral("pic(A).bmp")} : QStringList());
    QCOMPARE(testkit::entriesIn(root.filePath(QStringLiteral("elsewhere"))), elsewhereBefore);
    QCOMPARE(testkit::bytesOf(elsewhere), QByteArray("private notes"));
}

void TestBmp::loadingAPipeDoesNotWait()
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("pipe.bmp")));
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
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(qint64(1) << 40)); // a terabyte, sparse
    }
    const LoadResult loaded = LoadPicture(QFile::encodeName(path));
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    QVERIFY(testkit::firstDifference(loaded.image, image).isEmpty());
}

// Where buffers are kept, a thread's next buffer is its last one, grown when
// more is asked; one asked for while the thread's own is in use is another.
// Otherwise each buffer is its own.
void TestBmp::threadsKeepTheirBuffers()
{
    const auto mark = [](std::size_t bytes) {
        const ScratchBuffer buffer(bytes);
        QVERIFY(buffer.data());
        buffer.data()[0] = 0x5A;
        buffer.data()[bytes - 1] = 0xA5;
    };
    const auto markedAt = [](const ScratchBuffer &buffer, std::size_t last) {
        return buffer.data()[0] == 0x5A && buffer.data()[last] == 0xA5;
    };
    keepScratchBuffers(true);
    mark(4096);
    {
        const ScratchBuffer again(100);
        QVERIFY(markedAt(again, 4095));
        const ScratchBuffer meanwhile(100);
        QVERIFY(meanwhile.data() != again.data());
    }
    mark(1 << 20); // grows
    {
        const ScratchBuffer again(1 << 20);
        QVERIFY(markedAt(again, (1 << 20) - 1));
    }
    // Another thread has its own.
    const std::uint8_t *const mine = ScratchBuffer(16).data();
    const std::uint8_t *theirs = nullptr;
    std::thread([&] { theirs = ScratchBuffer(16).data(); }).join();
    QVERIFY(theirs && theirs != mine);
    keepScratchBuffers(false);
    const ScratchBuffer own(1 << 20);
    const ScratchBuffer second(1 << 20);
    QVERIFY(own.data() != second.data());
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
    for (int round = 0; round < 2; ++round) {
        for (const fixtures::Fixture &f : files) {
            const LoadResult loaded = decodeBitmap(f.bytes);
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
            QCOMPARE(QImage(path, "BMP").convertToFormat(QImage::Format_RGB32), image);
        }
    }
    keepScratchBuffers(false);
}

void TestBmp::savedEntryIsSyncedBeforeItsRename_data()
{
    QTest::addColumn<bool>("unnamedEntries");
    QTest::addColumn<bool>("syncFails");
    for (const bool unnamed : {true, false})
        for (const bool fails : {false, true})
            QTest::addRow("%s, %s", unnamed ? "unnamed entry" : "named entry (no O_TMPFILE)",
                          fails ? "the sync fails" : "synced")
                << unnamed << fails;
}

// At its sync the entry holds the whole file while the name still holds the
// earlier one; the entry synced is the one that ends up at the name. A sync
// that fails leaves the earlier file, and nothing beside it.
void TestBmp::savedEntryIsSyncedBeforeItsRename()
{
    QFETCH(bool, unnamedEntries);
    QFETCH(bool, syncFails);
    const SeamsForThisTest seams;
    saveSeams().unnamedEntries = unnamedEntries;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("synced.bmp"));
    QVERIFY(SavePicture(testkit::colourCoded(QSize(2, 2)), QFile::encodeName(path)).ok());
    const QByteArray earlier = testkit::bytesOf(path);

    struct Sync
    {
        struct stat entry;
        QByteArray atTheName;
    };
    std::vector<Sync> syncs;
    saveSeams().syncEntry = [&](int fd) {
        Sync sync{};
        ::fstat(fd, &sync.entry);
        sync.atTheName = testkit::bytesOf(path);
        syncs.push_back(sync);
        if (syncFails) {
            errno = EIO;
            return -1;
        }
        return ::fsync(fd);
    };
    const QImage image = testkit::colourCoded(QSize(30, 20));
    const SaveResult saved = SavePicture(image, QFile::encodeName(path));

    QCOMPARE(saved.ok(), !syncFails);
    QCOMPARE(syncs.size(), std::size_t(1));
    QCOMPARE(qint64(syncs[0].entry.st_size), writtenByQt(image).size());
    QVERIFY(syncs[0].atTheName == earlier);
    QCOMPARE(testkit::entriesIn(dir.path()), QStringList{QStringLiteral("synced.bmp")});
    if (syncFails) {
        QVERIFY(testkit::bytesOf(path) == earlier);
        return;
    }
    struct stat atTheName
    {
    };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &atTheName), 0);
    QCOMPARE(atTheName.st_ino, syncs[0].entry.st_ino);
    QCOMPARE(atTheName.st_dev, syncs[0].entry.st_dev);
}

// A save syncs its folder after its rename, before it returns. Saves that
// rename into the folder while its sync runs wait for no sync of their own:
// the sync under way is followed by one that holds them all, before the
// save that ran it returns.
void TestBmp::renamesInOneFolderShareItsSync()
{
    const SeamsForThisTest seams;
    QTemporaryDir dir;
    const auto save = [&](int i) {
        return SavePicture(testkit::colourCoded(QSize(4, 3)),
                           QFile::encodeName(dir.filePath(QStringLiteral("p%1.bmp").arg(i))))
            .ok();
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<QStringList> syncs; // what the folder held at each of its syncs
    bool holdFirst = false;
    int returned = 0;
    saveSeams().syncFolder = [&](int fd) {
        std::unique_lock lock(mutex);
        syncs.push_back(testkit::entriesIn(dir.path()));
        changed.notify_all();
        if (holdFirst && syncs.size() == 1)
            changed.wait_for(lock, std::chrono::seconds(60), [&] { return returned == 5; });
        return ::fsync(fd);
    };
    QVERIFY(save(0));
    QCOMPARE(syncs, std::vector<QStringList>{QStringList{QStringLiteral("p0.bmp")}});

    syncs.clear();
    holdFirst = true;
    std::atomic<int> saved = 0;
    std::thread first([&] { saved += save(1); });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !syncs.empty(); });
    }
    std::vector<std::thread> others;
    for (int i = 2; i < 7; ++i)
        others.emplace_back([&, i] {
            saved += save(i);
            const std::lock_guard lock(mutex);
            ++returned;
            changed.notify_all();
        });
    for (std::thread &other : others)
        other.join();
    first.join();
    QCOMPARE(saved, 6);
    const QStringList all{QStringLiteral("p0.bmp"), QStringLiteral("p1.bmp"), QStringLiteral("p2.bmp"),
                          QStringLiteral("p3.bmp"), QStringLiteral("p4.bmp"), QStringLiteral("p5.bmp"),
                          QStringLiteral("p6.bmp")};
    QCOMPARE(syncs.size(), std::size_t(2));
    QCOMPARE(syncs[0], (QStringList{QStringLiteral("p0.bmp"), QStringLiteral("p1.bmp")}));
    QCOMPARE(syncs[1], all);
}

// Saves that put their files in place while another save into the folder is
// between its file's sync and its rename leave the folder's sync to it: one
// sync, after the last rename, holds them all, even when that save fails.
// When 256 renames wait, the folder is synced all the same.
void TestBmp::theLastSaveCommittingSyncsTheFolder()
{
    const SeamsForThisTest seams;
    QTemporaryDir dir;
    const auto save = [&](const QString &name) {
        return SavePicture(testkit::colourCoded(QSize(2, 2)), QFile::encodeName(dir.filePath(name))).ok();
    };
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = true; // the next file's sync waits for its release
    bool released = false;
    bool heldFails = false; // and then fails
    std::vector<int> syncs; // how many files the folder held at each of its syncs
    saveSeams().syncEntry = [&](int fd) {
        std::unique_lock lock(mutex);
        if (holding) {
            holding = false;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
            if (heldFails) {
                errno = EIO;
                return -1;
            }
        }
        return ::fsync(fd);
    };
    saveSeams().syncFolder = [&](int fd) {
        const std::lock_guard lock(mutex);
        syncs.push_back(int(testkit::entriesIn(dir.path()).size()));
        return ::fsync(fd);
    };
    // Starts a save that commits until released; the others follow it.
    const auto heldSave = [&](const QString &name, std::atomic<bool> &saved) {
        {
            const std::lock_guard lock(mutex);
            holding = true;
            released = false;
        }
        std::thread held([&, name] { saved = save(name); });
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !holding; });
        return held;
    };
    const auto release = [&](std::thread &held) {
        {
            const std::lock_guard lock(mutex);
            released = true;
            changed.notify_all();
        }
        held.join();
    };

    std::atomic<bool> firstSaved = false;
    std::thread first = heldSave(QStringLiteral("first.bmp"), firstSaved);
    for (int i = 0; i < 5; ++i)
        QVERIFY(save(QStringLiteral("p%1.bmp").arg(i)));
    QCOMPARE(syncs, std::vector<int>{});
    release(first);
    QVERIFY(firstSaved);
    QCOMPARE(syncs, std::vector<int>{6});

    syncs.clear();
    std::atomic<bool> againSaved = false;
    std::thread again = heldSave(QStringLiteral("again.bmp"), againSaved);
    for (int i = 0; i < 300; ++i)
        QVERIFY(save(QStringLiteral("q%1.bmp").arg(i)));
    QCOMPARE(syncs, std::vector<int>{6 + 256});
    release(again);
    QVERIFY(againSaved);
    QCOMPARE(syncs, (std::vector<int>{6 + 256, 6 + 300 + 1}));

    syncs.clear();
    heldFails = true;
    std::atomic<bool> failingSaved = true;
    std::thread failing = heldSave(QStringLiteral("failing.bmp"), failingSaved);
    QVERIFY(save(QStringLiteral("last.bmp")));
    QCOMPARE(syncs, std::vector<int>{});
    release(failing);
    QVERIFY(!failingSaved);
    QCOMPARE(syncs, std::vector<int>{6 + 300 + 1 + 1});
}

void TestBmp::permissionsPassToTheNewFile_data()
{
    QTest::addColumn<bool>("unnamedEntries");
    QTest::addColumn<int>("replacedMode"); // -1: nothing at the name
    QTest::addColumn<bool>("throughALink");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("expectedMode");
    const auto row = [](const char *name, int replaced, bool link, int mask, int expected) {
        for (const bool unnamed : {true, false})
            QTest::addRow("%s, %s", name, unnamed ? "unnamed entry" : "named entry (no O_TMPFILE)")
                << unnamed << replaced << link << mask << expected;
    };
    row("a private result stays private", 0600, false, 022, 0600);
    row("a shared result stays shared", 0664, false, 077, 0664);
    row("a read-only result stays read-only", 0444, false, 022, 0444);
    row("a new result under umask 022", -1, false, 022, 0644);
    row("a new result under umask 077", -1, false, 077, 0600);
    row("a link is replaced with a file by the umask", 0600, true, 022, 0644);
}

void TestBmp::permissionsPassToTheNewFile()
{
    QFETCH(bool, unnamedEntries);
    QFETCH(int, replacedMode);
    QFETCH(bool, throughALink);
    QFETCH(int, mask);
    QFETCH(int, expectedMode);
    const SeamsForThisTest seams;
    saveSeams().unnamedEntries = unnamedEntries;
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("kept.bmp")));
    const QByteArray target = QFile::encodeName(dir.filePath(QStringLiteral("target.bmp")));
    if (replacedMode >= 0) {
        const QByteArray &file = throughALink ? target : path;
        QVERIFY(SavePicture(testkit::colourCoded(QSize(2, 2)), file).ok());
        QCOMPARE(::chmod(file.constData(), mode_t(replacedMode)), 0);
        if (throughALink)
            QCOMPARE(::symlink(target.constData(), path.constData()), 0);
    }
    const mode_t oldMask = ::umask(mode_t(mask));
    const SaveResult saved = SavePicture(testkit::colourCoded(QSize(3, 3)), path);
    ::umask(oldMask);
    QVERIFY2(saved.ok(), qPrintable(saved.error));

    struct stat st
    {
    };
    QCOMPARE(::lstat(path.constData(), &st), 0);
    QVERIFY(S_ISREG(st.st_mode));
    QCOMPARE(int(st.st_mode & 07777), expectedMode);
    if (throughALink) {
        QCOMPARE(::stat(target.constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), replacedMode);
    }
}

// A save killed while it writes, on a file system without O_TMPFILE, leaves
// its temporary; the next save in the folder removes it, and only it.
void TestBmp::leftoversOfKilledSavesAreRemoved()
{
    const SeamsForThisTest seams;
    saveSeams().unnamedEntries = false;
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("out.bmp")));

    const pid_t writer = ::fork();
    QVERIFY(writer >= 0);
    if (writer == 0) {
        const SaveResult never = saveSafely(path, [](int fd) {
            if (::write(fd, "BM", 2) == 2)
                ::raise(SIGKILL);
            return false;
        });
        ::_exit(never.ok() ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(writer, &status, 0), writer);
    QVERIFY(WIFSIGNALED(status));
    const QStringList left = testkit::entriesIn(dir.path());
    QCOMPARE(left.size(), 1);
    const QString writerPrefix = QStringLiteral(".brindlecap-%1-").arg(writer);
    QVERIFY2(left[0].startsWith(writerPrefix) && left[0].endsWith(u".tmp"), qPrintable(left[0]));

    // A writer still at work (this one), and names that only look like ours.
    const QStringList kept{
        QStringLiteral(".brindlecap-%1-inflight.tmp").arg(::getpid()),
        writerPrefix + QStringLiteral("x.tmp.keep"),
        writerPrefix + QStringLiteral("NotOurs.tmp"),
        writerPrefix + QStringLiteral(".tmp"),
        QStringLiteral(".brindlecap-%1.tmp").arg(writer),
        QStringLiteral("brindlecap-%1-x.tmp").arg(writer),
        QStringLiteral("notes-%1.tmp").arg(writer),
    };
    for (const QString &name : kept) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(SavePicture(testkit::colourCoded(QSize(3, 3)), path).ok());
    QStringList expected = kept;
    expected << QStringLiteral("out.bmp");
    expected.sort();
    QCOMPARE(testkit::entriesIn(dir.path()), expected);
}

QTEST_GUILESS_MAIN(TestBmp)
#include "test_bmp.moc"
