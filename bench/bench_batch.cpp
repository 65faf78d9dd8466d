// The batch mode against what the machine allows, each measured in the same
// run: 56 pictures of 1920 x 1080 against 56 parallel dd conv=fsync of the
// same bytes; one 16384 x 16384 picture at spacing 10 against reading its
// file, first-touching its two pictures and writing the result with fsync;
// and each batch's peak memory against the pictures it held plus 64 MiB.
//
//   bench_batch [FOLDER]   works in FOLDER (default: a temporary folder)

#include "batch/memory.h"
#include "batch/queue.h"
#include "testkit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr double MiB = 1024.0 * 1024.0;

struct Ran
{
    double seconds = 0;
    double peakMiB = 0; // the largest resident size of any process run
    int status = -1;
};

// Starts the command, its descriptors set up by actions (none when null);
// its process, or -1 when it cannot be started.
pid_t spawn(const QStringList &command, const posix_spawn_file_actions_t *actions)
{
    std::vector<QByteArray> bytes;
    for (const QString &argument : command)
        bytes.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Runs the command with standard output thrown away, and waits for it.
Ran run(const QStringList &command)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = spawn(command, &actions);
    posix_spawn_file_actions_destroy(&actions);
    Ran ran;
    if (pid < 0)
        return ran;
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    ran.seconds = double(timer.nsecsElapsed()) / 1e9;
    ran.peakMiB = double(usage.ru_maxrss) / 1024.0;
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return ran;
}

// Many commands at once, as a shell's "&" and "wait" would.
double runAtOnce(const std::vector<QStringList> &commands)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<pid_t> pids;
    for (const QStringList &command : commands) {
        if (const pid_t pid = spawn(command, nullptr); pid >= 0)
            pids.push_back(pid);
    }
    for (const pid_t pid : pids)
        ::waitpid(pid, nullptr, 0);
    return double(timer.nsecsElapsed()) / 1e9;
}

// Reading the whole file once, through a buffer.
double readSeconds(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    std::vector<char> buffer(std::size_t(1) << 20);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
    return double(timer.nsecsElapsed()) / 1e9;
}

// Allocating and first-touching a picture's pixels.
double touchSeconds(std::size_t bytes)
{
    QElapsedTimer timer;
    timer.start();
    const std::unique_ptr<char[]> pixels(new char[bytes]);
    std::memset(pixels.get(), 0xFF, bytes);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return pixels[bytes / 2] == 0 ? 0 : seconds;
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

void printRow(const char *name, const Ran &batch, double floor, double floorTarget, double heldMiB)
{
    const double bound = heldMiB + 64;
    std::printf("%-34s %8.3f %8.3f %6.2f (<= %.1f) %9.0f %9.0f %6.2f (<= 1)%s\n", name, batch.seconds, floor,
                batch.seconds / floor, floorTarget, batch.peakMiB, bound, batch.peakMiB / bound,
                batch.status == 0 ? "" : "  (the batch failed)");
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir temporary(argc > 1 ? QString::fromLocal8Bit(argv[1]) + u"/bench-batch-XXXXXX"_s
                                     : QString());
    const QDir dir(temporary.path());
    const QString program = QStringLiteral(BF_PROGRAM);
    const int processors = bf::processorCount();
    std::printf("%d processors; times in seconds, memory in MiB\n", processors);
    std::printf("%-34s %8s %8s %17s %9s %9s %13s\n", "case", "batch", "floor", "ratio", "peak", "held+64",
                "ratio");

    // 56 pictures of 1920 x 1080, default settings and jobs.
    {
        const QSize size(1920, 1080);
        QDir().mkpath(dir.filePath(u"hd"_s));
        testkit::writePicture(dir.filePath(u"hd/p00.bmp"_s), size);
        QStringList names;
        for (int i = 0; i < 56; ++i) {
            names << dir.filePath(u"hd/p%1.bmp"_s.arg(i, 2, 10, QLatin1Char('0')));
            if (i > 0)
                QFile::copy(names.first(), names.last());
        }
        std::vector<QStringList> dds;
        for (const QString &name : names)
            dds.push_back({u"dd"_s, u"if="_s + name, u"of="_s + name + u".copy"_s, u"bs=1M"_s,
                           u"conv=fsync"_s, u"status=none"_s});
        ::sync();
        const double dd = runAtOnce(dds);
        for (const QString &name : names)
            QFile::remove(name + u".copy"_s);
        ::sync();
        const Ran batch = run(
            QStringList{program, u"--batch"_s, u"--quiet"_s, u"--output-dir="_s + dir.filePath(u"hd-out"_s)}
            + names);
        const double held = double(std::min(processors, 56)) * 8 * size.width() * size.height() / MiB;
        printRow("56 x 1920x1080, defaults", batch, dd, 1.5, held);
    }

    // One 16384 x 16384 picture at spacing 10.
    {
        const QSize size(16384, 16384);
        const QString source = dir.filePath(u"large.bmp"_s);
        testkit::writePicture(source, size);
        const std::size_t pictureBytes = std::size_t(4) * size.width() * size.height();
        const std::size_t fileBytes = std::size_t(QFile(source).size());
        ::sync();
        const double floor = readSeconds(source) + touchSeconds(pictureBytes) + touchSeconds(pictureBytes)
                             + writeSeconds(dir.filePath(u"large.copy"_s), fileBytes);
        ::sync();
        const Ran batch = run({program, u"--batch"_s, u"--quiet"_s, u"--spacing=10"_s,
                               u"--output-dir="_s + dir.filePath(u"large-out"_s), source});
        printRow("1 x 16384x16384, spacing 10", batch, floor, 1.3, 2.0 * double(pictureBytes) / MiB);
    }
    return 0;
}
