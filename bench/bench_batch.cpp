// The batch mode against what the machine allows, each measured in the same
// run, batch and floor in turn, three times (the medians are printed):
// - 56 pictures of 1920 x 1080 against 56 parallel dd conv=fsync of the same bytes;
// - 1,000 pictures of 640 x 480 against the safe save of as many files of
//   the result's size on as many threads as the batch has jobs: each file
//   made unnamed (O_TMPFILE), written, synced, linked under a temporary
//   name and renamed onto its own, and the folder synced once at the end;
// - one picture of 640 x 480, the whole process (median of 11 runs);
// - one 16384 x 16384 picture at spacing 10 against reading the rows of its
//   file that the walk reads, first-touching the canvas in huge pages on
//   every thread and writing the result with fsync;
// and each batch's peak memory against the pictures it held plus 64 MiB,
// with the page faults of the process.
//
//   bench_batch [FOLDER]   works in FOLDER (default: a temporary folder)

#include "batch/queue.h"
#include "children.h"
#include "kit/picturekit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr double MiB = 1024.0 * 1024.0;
constexpr int Rounds = 3;

using Ran = benchkit::ChildRun;
using benchkit::runChild;
using benchkit::startChild;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The medians of runs, figure by figure; a failed status if any failed.
Ran medianOf(const std::vector<Ran> &runs)
{
    const auto of = [&](double Ran::*figure) {
        std::vector<double> values;
        for (const Ran &ran : runs)
            values.push_back(ran.*figure);
        return median(values);
    };
    Ran ran{of(&Ran::seconds), of(&Ran::peakMiB), of(&Ran::faults), 0};
    for (const Ran &one : runs)
        ran.status = std::max(ran.status, one.status);
    return ran;
}

// Many commands at once, as a shell's "&" and "wait" would.
double runAtOnce(const std::vector<QStringList> &commands)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<pid_t> pids;
    for (const QStringList &command : commands) {
        if (const pid_t pid = startChild(command, false); pid >= 0)
            pids.push_back(pid);
    }
    for (const pid_t pid : pids)
        ::waitpid(pid, nullptr, 0);
    return double(timer.nsecsElapsed()) / 1e9;
}

// Runs work(i) for i from 0 to count - 1 on threads threads, each taking the
// next i in turn.
void onThreads(int threads, int count, const std::function<void(int)> &work)
{
    std::atomic<int> next = 0;
    std::vector<std::thread> started;
    for (int t = 0; t < threads; ++t)
        started.emplace_back([&] {
            for (int i = next++; i < count; i = next++)
                work(i);
        });
    for (std::thread &thread : started)
        thread.join();
}

// Reading the rows of a bottom-up 24-bit BMP of size that the walk at
// spacing reads, each with one pread.
double readRowsSeconds(const QString &path, QSize size, int spacing)
{
    const std::size_t rowBytes = (std::size_t(size.width()) * 3 + 3) / 4 * 4;
    std::vector<char> row(rowBytes);
    QElapsedTimer timer;
    timer.start();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    for (int y = 1 + spacing; y < size.height(); y += spacing) {
        if (::pread(fd, row.data(), rowBytes, off_t(54 + std::size_t(size.height() - 1 - y) * rowBytes))
            != ssize_t(rowBytes))
            std::fprintf(stderr, "the read floor failed at row %d\n", y);
    }
    ::close(fd);
    return double(timer.nsecsElapsed()) / 1e9;
}

// Mapping and first-touching a picture's pixels in huge pages, the pages
// shared out over threads.
double touchSeconds(std::size_t bytes, int threads)
{
    QElapsedTimer timer;
    timer.start();
    constexpr std::size_t Huge = std::size_t(2) << 20;
    const std::size_t length = (bytes + Huge - 1) / Huge * Huge;
    void *mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return 0;
    (void)::madvise(mapped, length, MADV_HUGEPAGE);
    auto *pixels = static_cast<char *>(mapped);
    const int parts = int(length / Huge);
    onThreads(threads, parts, [&](int part) { std::memset(pixels + std::size_t(part) * Huge, 0xFF, Huge); });
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    ::munmap(mapped, length);
    return seconds;
}

// Writing bytes into a new file, synced.
double writeSeconds(const QString &path, std::size_t bytes)
{
    std::vector<char> buffer(std::size_t(1) << 20, 'x');
    QElapsedTimer timer;
    timer.start();
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (std::size_t left = bytes; left > 0;) {
        const std::size_t n = std::min(left, buffer.size());
        if (::write(fd, buffer.data(), n) != ssize_t(n))
            break;
        left -= n;
    }
    ::fsync(fd);
    ::close(fd);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    QFile::remove(path);
    return seconds;
}

// The least a safe save of count files of bytes each into folder can cost,
// on threads threads: each file unnamed, written at once, synced, linked,
// renamed onto its name; the folder synced once after the last rename.
double safeSaveSeconds(const QString &folder, int count, std::size_t bytes, int threads)
{
    QDir().mkpath(folder);
    const std::vector<char> contents(bytes, 'x');
    QElapsedTimer timer;
    timer.start();
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    onThreads(threads, count, [&](int i) {
        const int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        const QByteArray name = "f" + QByteArray::number(i) + ".bmp";
        const QByteArray temporary = "." + name + ".tmp";
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        if (fd < 0 || ::write(fd, contents.data(), bytes) != ssize_t(bytes) || ::fsync(fd) != 0
            || ::linkat(AT_FDCWD, self.constData(), dir, temporary.constData(), AT_SYMLINK_FOLLOW) != 0
            || ::renameat(dir, temporary.constData(), dir, name.constData()) != 0)
            std::fprintf(stderr, "the safe-save floor failed at file %d\n", i);
        ::close(fd);
    });
    ::fsync(dir);
    ::close(dir);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    QDir(folder).removeRecursively();
    return seconds;
}

// count copies of one picture of size in folder; their names.
QStringList copiesOf(const QString &folder, QSize size, int count)
{
    QDir().mkpath(folder);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names << folder + u"/p%1.bmp"_s.arg(i, 4, 10, QLatin1Char('0'));
        if (i == 0)
            testkit::writePicture(names.first(), size);
        else
            QFile::copy(names.first(), names.last());
    }
    return names;
}

// Runs the batch on names into a fresh folder, Rounds times, each after the
// floor; the medians of both.
struct Measured
{
    Ran batch;
    double floor;
};
Measured measure(const QString &program, const QString &output, const QStringList &names,
                 const std::function<double()> &floor)
{
    std::vector<Ran> batches;
    std::vector<double> floors;
    for (int round = 0; round < Rounds; ++round) {
        ::sync();
        floors.push_back(floor());
        ::sync();
        batches.push_back(
            runChild(QStringList{program, u"--batch"_s, u"--quiet"_s, u"--output-dir="_s + output} + names));
        QDir(output).removeRecursively();
    }
    return {medianOf(batches), median(floors)};
}

void printRow(const char *name, const Ran &batch, double floor, double floorTarget, double heldMiB)
{
    const double bound = heldMiB + 64;
    std::printf("%-30s %8.3f %8.3f %6.2f (<= %.1f) %7.0f %7.0f %5.2f (<= 1) %9.0f%s\n", name, batch.seconds,
                floor, batch.seconds / floor, floorTarget, batch.peakMiB, bound, batch.peakMiB / bound,
                batch.faults, batch.status == 0 ? "" : "  (the batch failed)");
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir temporary(argc > 1 ? QString::fromLocal8Bit(argv[1]) + u"/bench-batch-XXXXXX"_s
                                     : QString());
    if (!temporary.isValid()) {
        std::fprintf(stderr, "usage: bench_batch [FOLDER]: cannot make a folder to work in\n");
        return 2;
    }
    const QDir dir(temporary.path());
    const QString program = QStringLiteral(BF_PROGRAM);
    const int processors = bf::processorCount();
    std::printf("%d processors; times in seconds, memory in MiB; medians of %d runs\n", processors, Rounds);
    std::printf("%-30s %8s %8s %17s %7s %7s %12s %9s\n", "case", "batch", "floor", "ratio", "peak", "held+64",
                "ratio", "faults");

    // 56 pictures of 1920 x 1080, default settings and jobs.
    {
        const QSize size(1920, 1080);
        const QStringList names = copiesOf(dir.filePath(u"hd"_s), size, 56);
        const Measured hd = measure(program, dir.filePath(u"hd-out"_s), names, [&] {
            std::vector<QStringList> dds;
            for (const QString &name : names)
                dds.push_back({u"dd"_s, u"if="_s + name, u"of="_s + name + u".copy"_s, u"bs=1M"_s,
                               u"conv=fsync"_s, u"status=none"_s});
            const double seconds = runAtOnce(dds);
            for (const QString &name : names)
                QFile::remove(name + u".copy"_s);
            return seconds;
        });
        const double held = double(std::min(processors, 56)) * 8 * size.width() * size.height() / MiB;
        printRow("56 x 1920x1080, defaults", hd.batch, hd.floor, 1.2, held);
        QDir(dir.filePath(u"hd"_s)).removeRecursively();
    }

    // 1,000 pictures of 640 x 480, and one of them alone.
    {
        const QSize size(640, 480);
        const int count = 1000;
        const QStringList names = copiesOf(dir.filePath(u"small"_s), size, count);
        const std::size_t resultBytes = std::size_t(QFile(names.first()).size());
        const Measured small = measure(program, dir.filePath(u"small-out"_s), names, [&] {
            return safeSaveSeconds(dir.filePath(u"small-floor"_s), count, resultBytes, processors);
        });
        const double held = double(std::min(processors, count)) * 8 * size.width() * size.height() / MiB;
        printRow("1000 x 640x480, defaults", small.batch, small.floor, 1.2, held);
        std::printf("%-30s %8.2f %8.2f ms a picture\n", "", 1e3 * small.batch.seconds / count,
                    1e3 * small.floor / count);

        std::vector<Ran> ones;
        std::vector<double> saves;
        for (int round = 0; round < 11; ++round) {
            saves.push_back(safeSaveSeconds(dir.filePath(u"one-floor"_s), 1, resultBytes, 1));
            ones.push_back(runChild({program, u"--batch"_s, u"--quiet"_s,
                                     u"--output-dir="_s + dir.filePath(u"one-out"_s), names.first()}));
            QDir(dir.filePath(u"one-out"_s)).removeRecursively();
        }
        const Ran one = medianOf(ones);
        std::printf("%-30s %8.1f ms (<= 15 ms), its safe save %.1f ms, peak %.0f MiB, %.0f faults%s\n",
                    "1 x 640x480, defaults", 1e3 * one.seconds, 1e3 * median(saves), one.peakMiB, one.faults,
                    one.status == 0 ? "" : "  (the batch failed)");
        QDir(dir.filePath(u"small"_s)).removeRecursively();
    }

    // One 16384 x 16384 picture at spacing 10: the batch holds the canvas and
    // only the source's rows the walk reads.
    {
        const QSize size(16384, 16384);
        const QString source = dir.filePath(u"large.bmp"_s);
        testkit::writePicture(source, size);
        const std::size_t pictureBytes = std::size_t(4) * size.width() * size.height();
        const std::size_t fileBytes = std::size_t(QFile(source).size());
        std::vector<Ran> batches;
        std::vector<double> floors;
        for (int round = 0; round < Rounds; ++round) {
            ::sync();
            floors.push_back(readRowsSeconds(source, size, 10) + touchSeconds(pictureBytes, processors)
                             + writeSeconds(dir.filePath(u"large.copy"_s), fileBytes));
            ::sync();
            batches.push_back(runChild({program, u"--batch"_s, u"--quiet"_s, u"--spacing=10"_s,
                                        u"--output-dir="_s + dir.filePath(u"large-out"_s), source}));
            QDir(dir.filePath(u"large-out"_s)).removeRecursively();
        }
        printRow("1 x 16384x16384, spacing 10", medianOf(batches), median(floors), 1.3,
                 1.1 * double(pictureBytes) / MiB);
    }
    return 0;
}
