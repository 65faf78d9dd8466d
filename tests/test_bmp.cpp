// The program's own BMP reader and the writer beside it.

#include "bmpfixtures.h"
#include "core/bmpdecode.h"
#include "core/bmpfile.h"
#include "testkit.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QFile>
#include <QTest>
#include <QtEndian>

using namespace bf;

class TestBmp : public QObject
{
    Q_OBJECT

private slots:
    void decodesEveryKind_data();
    void decodesEveryKind();
    void hostileFiles_data();
    void hostileFiles();
    void pixelLimit();
    void roundTripThroughAFile();
    void savedFileHas24Bits();
    void loadingAMissingFileFails();
    void failedSaveKeepsTheEarlierFile();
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

void TestBmp::hostileFiles_data()
{
    addRows(fixtures::hostileFiles());
}

void TestBmp::hostileFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    QElapsedTimer timer;
    timer.start();
    const LoadResult loaded = decodeBitmap(bytes);
    QVERIFY(timer.elapsed() < 1000);
    if (expected.isNull()) {
        QVERIFY(loaded.image.isNull());
        QVERIFY(!loaded.error.isEmpty());
        return;
    }
    QVERIFY2(!loaded.image.isNull(), qPrintable(loaded.error));
    const QString difference = testkit::firstDifference(loaded.image, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestBmp::pixelLimit()
{
    // Headers only: the limit is checked before the data is looked for.
    const auto claim = [](qint64 w, qint64 h) {
        QByteArray b(14 + 40 + 16, '\0');
        b[0] = 'B';
        b[1] = 'M';
        qToLittleEndian<quint32>(54, b.data() + 10);
        qToLittleEndian<quint32>(40, b.data() + 14);
        qToLittleEndian<qint32>(qint32(w), b.data() + 18);
        qToLittleEndian<qint32>(qint32(h), b.data() + 22);
        qToLittleEndian<quint16>(1, b.data() + 26);
        qToLittleEndian<quint16>(24, b.data() + 28);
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

void TestBmp::failedSaveKeepsTheEarlierFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.bmp"));
    QVERIFY(SavePicture(testkit::colourCoded(QSize(2, 2)), QFile::encodeName(path)).ok());
    testkit::withFileSizeLimit(4096, [&] {
        const SaveResult saved = SavePicture(testkit::colourCoded(QSize(200, 200)), QFile::encodeName(path));
        QVERIFY(!saved.ok());
        QVERIFY(!saved.error.isEmpty());
    });
    QCOMPARE(LoadPicture(QFile::encodeName(path)).image.size(), QSize(2, 2));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.bmp")});
}

QTEST_GUILESS_MAIN(TestBmp)
#include "test_bmp.moc"
