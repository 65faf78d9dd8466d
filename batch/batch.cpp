#include "batch/batch.h"

#include "batch/memory.h"
#include "batch/options.h"
#include "batch/picturejob.h"
#include "batch/plan.h"
#include "batch/progress.h"
#include "batch/queue.h"
#include "batch/signals.h"
#include "batch/texts.h"
#include "core/descriptor.h"

#include <QGuiApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bf {

namespace {

// The progress bar is redrawn this often while nothing ends.
constexpr int TickMs = 200;

void putText(std::FILE *to, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), to);
    std::fflush(to);
}

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The whole of a file, or of standard input for "-"; nothing, with errno
// set, when it cannot be read.
std::optional<QByteArray> readList(const QByteArray &name)
{
    const bool standardInput = name == "-";
    const Descriptor file(standardInput ? -1 : ::open(name.constData(), O_RDONLY | O_CLOEXEC));
    const int fd = standardInput ? STDIN_FILENO : file.get();
    if (fd < 0)
        return std::nullopt;
    QByteArray list;
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got > 0)
            list.append(buffer, got);
        else if (errno != EINTR)
            return std::nullopt;
    }
    return list;
}

// Makes the folder and those above it that are missing; false with errno set.
bool makeFolders(const QByteArray &folder)
{
    struct stat st
    {
    };
    if (::stat(folder.constData(), &st) == 0) {
        errno = ENOTDIR;
        return S_ISDIR(st.st_mode);
    }
    for (qsizetype slash = folder.indexOf('/', 1); slash > 0; slash = folder.indexOf('/', slash + 1)) {
        if (::mkdir(folder.left(slash).constData(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return ::mkdir(folder.constData(), 0777) == 0 || errno == EEXIST;
}

// The toolkit draws the glyphs, offscreen, and says nothing.
void quietToolkit(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

int batchExitStatus(qsizetype written, qsizetype skipped, qsizetype failed)
{
    if (failed == 0)
        return 0;
    return written + skipped == 0 ? 2 : 1;
}

int runBatch(int argc, char *argv[])
{
    const Language language = environmentLanguage();
    QList<QByteArray> arguments;
    for (int i = 2; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    const ParsedOptions parsed = parseBatchOptions(arguments);
    if (parsed.help) {
        putText(stdout, batchUsageText(language));
        return 0;
    }
    if (parsed.misuse != Misuse::None) {
        putText(stderr, batchMisuseText(language, parsed.misuse, parsed.argument));
        return 2;
    }
    const BatchOptions &options = parsed.options;
    const bool terminal = ::isatty(STDERR_FILENO);
    ErrorOutput errors(language, !options.quiet && terminal);

    QList<QByteArray> names = options.files;
    if (options.filesFromGiven) {
        const std::optional<QByteArray> list = readList(options.filesFrom);
        if (!list) {
            errors.printLine(options.filesFrom, reasonText(language, Reason::CannotReadList, systemReason()));
            return 2;
        }
        names << namesFromList(*list);
    }

    // Pictures come and go in mappings of their own. With the threshold glibc
    // raises by itself, a freed picture would stay in the heap, and the batch
    // would hold much more than the pictures it works on.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    stopOnSignals([&errors] { errors.finish(); });
    qInstallMessageHandler(quietToolkit);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int toolkitArgc = 1;
    QGuiApplication toolkit(toolkitArgc, argv);
    if (!options.looks.font.isEmpty() && !isInstalledFamily(options.looks.font)) {
        putText(stderr, batchMisuseText(language, Misuse::UnknownFont, options.looks.font.toUtf8()));
        return 2;
    }

    if (!options.outputDir.isEmpty() && !makeFolders(options.outputDir)) {
        errors.printLine(options.outputDir, reasonText(language, Reason::CannotMakeFolder, systemReason()));
        return 2;
    }
    const MosaicSetup setup(options.looks);
    const int processors = processorCount();
    QueueLimits limits;
    // No more pictures at once, nor threads for them, than there are pictures.
    limits.jobs = int(std::min<qsizetype>(options.jobs > 0 ? options.jobs : processors,
                                          std::max<qsizetype>(names.size(), 1)));
    limits.threads = processors;
    limits.memory = availableMemory().value_or(-1);
    limits.skipExisting = options.skipExisting;
    PictureQueue queue(setup, planPictures(names, options.outputDir, options.looks), limits, language);

    qsizetype written = 0;
    qsizetype skipped = 0;
    qsizetype failed = 0;
    const OutcomeHandler outcome = [&](const PlannedPicture &picture, Outcome ended, const QString &text) {
        switch (ended) {
        case Outcome::Written:
            ++written;
            if (!options.quiet) {
                std::fwrite(picture.result.constData(), 1, std::size_t(picture.result.size()), stdout);
                std::fputc('\n', stdout);
                std::fflush(stdout);
            }
            break;
        case Outcome::Skipped:
            ++skipped;
            if (!options.quiet && terminal)
                errors.printLine(picture.source, skippedText(language));
            break;
        case Outcome::Failed:
            ++failed;
            errors.printLine(picture.source, text);
            break;
        }
    };
    const auto tick = [&] { errors.showProgress(queue.ended(), queue.size(), queue.doneFraction()); };
    queue.run(outcome, tick, TickMs);
    tick();
    errors.finish();
    return batchExitStatus(written, skipped, failed);
}

} // namespace bf
