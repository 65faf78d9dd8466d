#include "runcases.h"
#include "runmeasures.h"

#include "gui/form1.h"
#include "kit/dropsender.h"
#include "kit/picturekit.h"
#include "mosaic/canvas.h"
#include "pictures/bmpfile.h"
#include "pictures/picturememory.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

namespace benchkit {

namespace {

using namespace Qt::Literals::StringLiterals;
using testkit::in;

// The threads the program may use: one a processor, as the drop and the
// batch take them.
unsigned processors()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
}

constexpr qint64 Chunk = 1 << 20;

// The file at path read once from the page cache, where writing it left it,
// on every processor at once, each reading its share into a buffer of its
// own, ms.
double readOnceMilliseconds(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const int fd = file.handle();
    const qint64 size = file.size();
    const unsigned threads = processors();
    const qint64 share = (size / threads + Chunk - 1) / Chunk * Chunk;
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> readers;
    for (unsigned i = 0; i < threads; ++i) {
        readers.emplace_back([fd, from = qint64(i) * share, to = std::min(size, qint64(i + 1) * share)] {
            std::vector<char> chunk(Chunk);
            for (qint64 at = from; at < to;) {
                const ssize_t got = ::pread(fd, chunk.data(), std::size_t(std::min(Chunk, to - at)), at);
                if (got <= 0)
                    return;
                at += got;
            }
        });
    }
    for (std::thread &reader : readers)
        reader.join();
    return msSince(timer);
}

// Two pictures of size first touched in huge pages on every processor, as
// the program touches them, ms.
double touchTwoMilliseconds(QSize size)
{
    QElapsedTimer timer;
    timer.start();
    QImage first = bf::newPicture(size);
    QImage second = bf::newPicture(size);
    bf::touchPicture(first);
    bf::touchPicture(second);
    return msSince(timer);
}

} // namespace

// A drop of a large picture, to the caption and to the window painted,
// against what the machine allows: a drop of a 1 x 1 picture in the same
// window, the file read once from the page cache and two pictures of its
// size first touched, on the threads the program may use. A virtual
// machine's memory is slow to touch the first time its host gives it, so a
// round untimed comes first; then the drops, each in a window of its own,
// and the floor take turns, and each figure is the median of its turns.
int dropCase(int w, int h)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.bmp"));
    const QString dot = dir.filePath(QStringLiteral("dot.bmp"));
    {
        const QImage picture = testkit::colourCoded(QSize(w, h));
        if (!bf::SavePicture(picture, QFile::encodeName(path)).ok()
            || !bf::SavePicture(testkit::colourCoded(QSize(1, 1)), QFile::encodeName(dot)).ok())
            return 1;
    }
    struct Drop
    {
        double dotMs;
        double captionMs;
        double paintedMs;
    };
    const auto drop = [&]() -> std::optional<Drop> {
        bf::Form1 form;
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            return std::nullopt;
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        testkit::dropFile(form, dot);
        form.repaint();
        const double dotMs = msSince(timer);
        timer.start();
        testkit::dropFile(form, path);
        const double captionMs = msSince(timer);
        form.repaint();
        const double paintedMs = msSince(timer);
        if (in(form).PicSub[0]->canvas().size() != QSize(w, h))
            return std::nullopt;
        return Drop{dotMs, captionMs, paintedMs};
    };
    (void)readOnceMilliseconds(path);
    (void)touchTwoMilliseconds(QSize(w, h));
    if (!drop())
        return 1;
    constexpr int Rounds = 5;
    QList<double> readMs, touchMs, dotMs, captionMs, paintedMs;
    for (int i = 0; i < Rounds; ++i) {
        readMs << readOnceMilliseconds(path);
        touchMs << touchTwoMilliseconds(QSize(w, h));
        const std::optional<Drop> dropped = drop();
        if (!dropped)
            return 1;
        dotMs << dropped->dotMs;
        captionMs << dropped->captionMs;
        paintedMs << dropped->paintedMs;
    }
    const double floor = median(dotMs) + median(readMs) + median(touchMs);
    std::printf(
        "drop of %dx%d: %.1f ms to the caption, %.1f ms painted; a 1 x 1 drop %.1f ms + read once %.1f "
        "ms + first touch of two pictures %.1f ms = %.1f ms; %.2f x (painted %.2f x); peak %.0f MiB\n",
        w, h, median(captionMs), median(paintedMs), median(dotMs), median(readMs), median(touchMs), floor,
        median(captionMs) / floor, median(paintedMs) / floor, peakMegabytes());
    std::fflush(stdout);

    // The save a run ends with, of a picture this size.
    const bf::LoadResult loaded = bf::LoadPicture(QFile::encodeName(path));
    if (!loaded.ok())
        return 1;
    bf::Canvas canvas;
    if (!canvas.setPicture(loaded.image, true))
        return 1;
    const std::optional<SaveAndDd> saved = saveBesideDd(canvas, dir);
    if (!saved)
        return 1;
    std::printf("save of %dx%d: %.0f ms; dd of its bytes with fsync %.0f ms; %.2f x\n", w, h, saved->saveMs,
                saved->ddMs, saved->saveMs / saved->ddMs);
    std::fflush(stdout);
    return 0;
}

} // namespace benchkit
