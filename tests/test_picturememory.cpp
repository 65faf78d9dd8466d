// The memory pictures are held in: pictures of memory of their own, the
// memory of small ones kept for the next, and the work shared out to every
// processor.

#include "pictures/picturememory.h"

#include <QTest>
#include <atomic>
#include <vector>

using namespace bf;

class TestPictureMemory : public QObject
{
    Q_OBJECT

private slots:
    void picturesOfTheirOwnMemory();
    void memoryOfSmallPicturesIsKept();
    void everyPartRunsOnce_data();
    void everyPartRunsOnce();
};

void TestPictureMemory::picturesOfTheirOwnMemory()
{
    // Sizes no image can have are refused, not wrapped around.
    QVERIFY(newPicture(QSize(1 << 30, 2)).isNull());
    QVERIFY(newPicture(QSize(1 << 20, 1 << 20)).isNull());
    QVERIFY(newPicture(QSize(0, 5)).isNull());

    QImage picture = newPicture(QSize(3001, 1500));
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.format(), QImage::Format_RGB32);
    QCOMPARE(picture.bytesPerLine(), 3001 * 4);
    touchPicture(picture);
    fillPicture(picture, picture.rect(), qRgb(255, 255, 255));
    const QRect area(1, 2, 2990, 1490);
    fillPicture(picture, area, qRgb(200, 0, 0));
    for (const QPoint p : {QPoint(0, 0), QPoint(1, 1), QPoint(2991, 2), QPoint(1, 1492), QPoint(3000, 1499)})
        QCOMPARE(picture.pixel(p), qRgb(255, 255, 255));
    for (const QPoint p :
         {QPoint(1, 2), QPoint(2990, 2), QPoint(1, 1491), QPoint(2990, 1491), QPoint(1500, 700)})
        QCOMPARE(picture.pixel(p), qRgb(200, 0, 0));
    // A copy outlives the first handle on the memory.
    const QImage kept = picture;
    picture = QImage();
    QCOMPARE(kept.pixel(1500, 700), qRgb(200, 0, 0));
}

// Where memory is kept, a small picture gone leaves its memory, as it left
// it, to the next picture of its size up to twice it; pictures too small or
// too large to be kept get memory of their own and leave the kept one, and
// a small picture that fits none kept lets them all go.
void TestPictureMemory::memoryOfSmallPicturesIsKept()
{
    QRgb mark = qRgb(12, 34, 56);
    // Leaves a picture of size with a mark of its own.
    const auto leave = [&](QSize size) {
        mark += 0x010203;
        QImage picture = newPicture(size);
        QVERIFY(!picture.isNull());
        picture.setPixel(7, 0, mark);
    };
    // Whether a new picture of size holds the last mark where it was left.
    const auto marked = [&](QSize size) {
        const QImage picture = newPicture(size);
        return !picture.isNull() && picture.pixel(7, 0) == mark;
    };
    const QSize small(512, 384); // 768 KiB
    keepPictureMemory(4);
    leave(small);
    QVERIFY(marked(QSize(512, 384)));
    leave(small);
    QVERIFY(marked(QSize(512, 200))); // half as large still takes it
    leave(small);
    QVERIFY(!marked(QSize(200, 300))); // too small to be mapped
    QVERIFY(marked(small));
    leave(small);
    QVERIFY(!marked(QSize(1024, 1024))); // 4 MiB: never kept
    QVERIFY(marked(small));
    leave(small);
    QVERIFY(!marked(QSize(512, 150))); // smaller than half: memory of its own
    QVERIFY(!marked(small));           // and the one kept went before it

    // Two pictures at once leave two mappings.
    {
        mark += 0x010203;
        QImage first = newPicture(small), second = newPicture(small);
        first.setPixel(7, 0, mark);
        second.setPixel(7, 0, mark);
    }
    const QImage first = newPicture(small), second = newPicture(small);
    QCOMPARE(first.pixel(7, 0), mark);
    QCOMPARE(second.pixel(7, 0), mark);
    QVERIFY(first.constBits() != second.constBits());
    keepPictureMemory(0);
}

void TestPictureMemory::everyPartRunsOnce_data()
{
    QTest::addColumn<int>("count");
    for (int count : {0, 1, 2, 15, 16, 17, 63, 64, 1000})
        QTest::newRow(qPrintable(QString::number(count))) << count;
}

// However many parts there are for however many processors, each runs once,
// and none is left running at the return.
void TestPictureMemory::everyPartRunsOnce()
{
    QFETCH(int, count);
    std::vector<std::atomic<int>> runs(std::size_t(count) + 1);
    onEveryProcessor(count, [&](int part) { ++runs.at(std::size_t(part)); });
    for (int part = 0; part < count; ++part)
        QCOMPARE(runs[std::size_t(part)].load(), 1);
    QCOMPARE(runs[std::size_t(count)].load(), 0);
}

QTEST_MAIN(TestPictureMemory)
#include "test_picturememory.moc"
