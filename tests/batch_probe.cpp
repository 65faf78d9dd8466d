// The batch as the program runs it, with the seams a test sets in its
// environment:
//   batch_probe --batch [OPTION]... FILE...
//   BF_PROBE_MEMINFO=PATH  MemAvailable is read from PATH
//   BF_PROBE_PAUSE_AT=N    the Nth picture read waits there until a signal
//                          ends the batch
//   BF_PROBE_HELD=PATH     the first picture read waits, held, until nothing
//                          else moves, so that every picture that may be held
//                          beside it is; at the end PATH gets the most
//                          pictures alive at once

#include "batch/batch.h"
#include "batch/queue.h"
#include "kit/picturekit.h"
#include "pictures/picturefile.h"

#include <QFile>
#include <atomic>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

// Waits until every worker of queue but the caller has nothing to do.
void untilOthersStill(const bf::PictureQueue &queue)
{
    while (queue.stillWorkers() + 1 < queue.jobs())
        std::this_thread::yield();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2 || std::strcmp(argv[1], "--batch") != 0)
        return 2;
    const QByteArray meminfo = qgetenv("BF_PROBE_MEMINFO");
    if (!meminfo.isEmpty())
        bf::batchSeams().meminfo = QFile::decodeName(meminfo);
    const int pauseAt = qEnvironmentVariableIntValue("BF_PROBE_PAUSE_AT");
    const QString heldReport = qEnvironmentVariable("BF_PROBE_HELD");
    testkit::AliveCount alive;
    std::atomic<int> reads = 0;
    bf::batchSeams().queueMade = [&](bf::PictureQueue &queue) {
        queue.setLoader([&](const QByteArray &path, const bf::PartRunner &inParts) {
            const int read = ++reads;
            if (read == pauseAt) {
                for (;;)
                    ::pause(); // the signals are the batch's own thread's to take
            }
            bf::LoadResult loaded = bf::loadPictureFile(path, inParts);
            if (heldReport.isEmpty() || !loaded.ok())
                return loaded;
            loaded.image = alive.counted(loaded.image);
            if (read == 1)
                untilOthersStill(queue);
            return loaded;
        });
    };
    const int status = bf::runBatch(argc, argv);
    if (!heldReport.isEmpty()) {
        QFile report(heldReport);
        if (!report.open(QIODevice::WriteOnly) || report.write(QByteArray::number(alive.most()) + '\n') < 0)
            return 3;
    }
    return status;
}
