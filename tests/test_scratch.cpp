// The buffers the readers and writers move rows through, kept by each thread
// or each their own.

#include "pictures/scratch.h"

#include <QTest>
#include <thread>

using namespace bf;

class TestScratch : public QObject
{
    Q_OBJECT

private slots:
    void threadsKeepTheirBuffers();
};

// Where buffers are kept, a thread's next buffer is its last one, grown when
// more is asked; one asked for while the thread's own is in use is another.
// Otherwise each buffer is its own.
void TestScratch::threadsKeepTheirBuffers()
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

QTEST_GUILESS_MAIN(TestScratch)
#include "test_scratch.moc"
