// The PNG writer: exactly the picture, alpha included, one file however its
// rows are told final, and the earlier file kept when a save fails.

#include "kit/picturekit.h"
#include "kit/processkit.h"
#include "pictures/pngwrite.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace bf;
using namespace Qt::Literals::StringLiterals;
using testkit::withAlpha;

class TestPngWrite : public QObject
{
    Q_OBJECT

private slots:
    void pngRoundTrip_data();
    void pngRoundTrip();
    void failedPngSaveKeepsTheEarlierFile();
    void pngIsOneFileHoweverItsRowsAreTold_data();
    void pngIsOneFileHoweverItsRowsAreTold();
};

namespace {

// What a PngWriter writes of image into a new file at path when told its
// rows by tell.
QByteArray writtenPng(const QString &path, const QImage &image,
                      const std::function<void(PngWriter &png)> &tell)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        qFatal("cannot make %s", qPrintable(path));
    PngWriter png(fd, image);
    const bool started = png.start();
    tell(png);
    const bool finished = png.finish();
    ::close(fd);
    return started && finished ? testkit::bytesOf(path) : QByteArray();
}

} // namespace

void TestPngWrite::pngRoundTrip_data()
{
    QTest::addColumn<QImage>("image");
    QTest::newRow("opaque") << testkit::colourCoded(QSize(33, 17));
    QTest::newRow("with alpha") << withAlpha(QSize(12, 9));
    QTest::newRow("one pixel") << testkit::colourCoded(QSize(1, 1));
}

// What savePng writes is exactly the picture, alpha included.
void TestPngWrite::pngRoundTrip()
{
    QFETCH(QImage, image);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.png"_s);
    const SaveResult saved = savePng(image, QFile::encodeName(path));
    QVERIFY2(saved.ok(), qPrintable(saved.error));
    QImage back(path, "png");
    QVERIFY(!back.isNull());
    QCOMPARE(back.size(), image.size());
    QCOMPARE(back.hasAlphaChannel(), image.hasAlphaChannel());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(back.pixel(x, y), image.pixel(x, y));
    QCOMPARE(testkit::entriesIn(dir.path()), QStringList{u"out.png"_s});
}

void TestPngWrite::failedPngSaveKeepsTheEarlierFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.png"_s);
    QVERIFY(savePng(testkit::colourCoded(QSize(2, 2)), QFile::encodeName(path)).ok());
    testkit::withFileSizeLimit(100, [&] {
        const SaveResult saved = savePng(testkit::colourCoded(QSize(300, 300)), QFile::encodeName(path));
        QVERIFY(!saved.ok());
        QVERIFY2(saved.error.contains(u"cannot write the file"), qPrintable(saved.error));
    });
    QCOMPARE(QImage(path).size(), QSize(2, 2));
    QCOMPARE(testkit::entriesIn(dir.path()), QStringList{u"out.png"_s});
    QVERIFY(!savePng(QImage(), QFile::encodeName(path)).ok());
}

void TestPngWrite::pngIsOneFileHoweverItsRowsAreTold_data()
{
    QTest::addColumn<QImage>("image");
    // Rows of 12,001 and 16,001 bytes: parts of 87 and 65 rows, and
    // dictionaries of 3 rows, which reach across the bands told below.
    QTest::newRow("opaque") << testkit::colourCoded(QSize(4000, 300));
    QTest::newRow("with alpha") << withAlpha(QSize(4000, 300));
}

// The writer compresses its rows as they are told final, on whichever thread
// tells them, and writes the same file however they were told: in bands
// last first, a row at a time from eight threads at once, or all at once as
// savePng tells them. The file is exactly the picture.
void TestPngWrite::pngIsOneFileHoweverItsRowsAreTold()
{
    QFETCH(QImage, image);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"whole.png"_s);
    QVERIFY(savePng(image, QFile::encodeName(path)).ok());
    const QByteArray whole = testkit::bytesOf(path);
    const QImage back(path, "png");
    QCOMPARE(back.size(), image.size());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (back.pixel(x, y) != image.pixel(x, y))
                QFAIL(qPrintable(u"pixel (%1, %2)"_s.arg(x).arg(y)));

    const QByteArray lastFirst = writtenPng(dir.filePath(u"bands.png"_s), image, [&](PngWriter &png) {
        for (int top = (image.height() - 1) / 7 * 7; top >= 0; top -= 7)
            png.rowsFinal(top, top + 7);
    });
    QCOMPARE(lastFirst, whole);
    const QByteArray threaded = writtenPng(dir.filePath(u"threads.png"_s), image, [&](PngWriter &png) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                for (int y = t; y < image.height(); y += 8)
                    png.rowsFinal(y, y + 1);
            });
        for (std::thread &thread : threads)
            thread.join();
    });
    QCOMPARE(threaded, whole);
    // A row never told leaves no file that could pass for the picture.
    const QByteArray missing = writtenPng(dir.filePath(u"missing.png"_s), image,
                                          [&](PngWriter &png) { png.rowsFinal(1, image.height()); });
    QCOMPARE(missing, QByteArray());
}

QTEST_MAIN(TestPngWrite)
#include "test_pngwrite.moc"
