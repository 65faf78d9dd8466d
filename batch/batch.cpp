#include "batch/batch.h"

#include "batch/feed.h"
#include "batch/memory.h"
#include "batch/names.h"
#include "batch/options.h"
#include "batch/output.h"
#include "batch/picturejob.h"
#include "batch/plan.h"
#include "batch/progress.h"
#include "batch/queue.h"
#include "batch/signals.h"
#include "batch/texts.h"
#include "pictures/bmpdecode.h"
#include "pictures/descriptor.h"
#include "pictures/picturememory.h"
#include "pictures/scratch.h"
#include "program/fontconfigload.h"
#include "program/helpprinter.h"
#include "program/localtext.h"

#include <QGuiApplication>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bf {

namespace {

// The progress bar is redrawn this often while nothing ends.
constexpr int TickMs = 200;
// The pictures planned ahead of the workers, at most.
constexpr qsizetype Backlog = 10000;

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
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

// The toolkit draws the glyphs, offscreen, and what it says of that is
// noise; what ends the process is said.
void quietToolkit(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtFatalMsg || type == QtCriticalMsg)
        (void)writeAll(STDERR_FILENO, localBytes(QStringLiteral("brindlecap-fernquill: ") + text + u'\n'));
}

// Whether two descriptors are the same terminal, where lines of both share one screen line.
bool sameTerminal(int a, int b)
{
    struct stat first
    {
    }, second{};
    return ::isatty(a) && ::isatty(b) && ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0
           && first.st_rdev == second.st_rdev;
}

// The glyphs of the looks cannot be drawn in the memory there is: the MiB
// they would need; nothing when they can.
std::optional<qint64> glyphsBeyondMemory(const Looks &looks, std::optional<qint64> available)
{
    const qint64 pixels = glyphRenderPixels(printFontOf(looks), looks.text);
    const qint64 bytes = 4 * pixels;
    if (pixels > bmp::MaxPixels || (available && bytes > *available))
        return bytes / (1 << 20) + 1;
    return std::nullopt;
}

// The pattern of the names of this batch's results, for the note on those passed over.
QString resultPattern(const Looks &looks)
{
    return QStringLiteral("NAME(") + looks.text + u')' + looks.format->extension().toString();
}

} // namespace

BatchSeams &batchSeams()
{
    static BatchSeams seams;
    return seams;
}

int batchExitStatus(qsizetype written, qsizetype skipped, qsizetype failed)
{
    if (failed == 0)
        return 0;
    return written + skipped == 0 ? 2 : 1;
}

int runBatch(int argc, char *argv[])
{
    adoptEnvironmentLocale();
    const Language language = environmentLanguage();
    QList<QByteArray> arguments;
    for (int i = 2; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    const ParsedOptions parsed = parseBatchOptions(arguments);
    if (parsed.help)
        return printAnswer(Answer::Help, batchUsageText(language), language);
    if (parsed.version)
        return printAnswer(Answer::Help, versionText(), language);
    if (parsed.misuse != Misuse::None)
        return printAnswer(Answer::Misuse, batchMisuseText(language, parsed.misuse, parsed.argument),
                           language);
    BatchOptions options = parsed.options;
    const bool errorsOnTerminal = ::isatty(STDERR_FILENO);
    ErrorOutput errors(language, !options.quiet && errorsOnTerminal, errorsOnTerminal);
    const bool sharedTerminal = sameTerminal(STDOUT_FILENO, STDERR_FILENO);
    ResultOutput results(STDOUT_FILENO, options.nulEnded, ::isatty(STDOUT_FILENO),
                         sharedTerminal ? &errors : nullptr);

    // Pictures come and go in mappings of their own. With the threshold glibc
    // raises by itself, a freed picture would stay in the heap, and the batch
    // would hold much more than the pictures it works on.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    stopOnSignals([&errors, &results] {
        results.flushBeforeExit();
        errors.finishBeforeExit();
    });
    qInstallMessageHandler(quietToolkit);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    FontConfigLoad fontConfig;
    int toolkitArgc = 1;
    QGuiApplication toolkit(toolkitArgc, argv);
    fontConfig.wait();
    if (!options.looks.font.isEmpty()) {
        const std::optional<QString> family = resolveFamily(options.looks.font);
        if (!family) {
            errors.printText(batchMisuseText(language, Misuse::UnknownFont, options.looks.font.toUtf8()));
            return 2;
        }
        options.looks.font = *family;
    }
    const std::optional<qint64> available = availableMemory(batchSeams().meminfo);
    if (const std::optional<qint64> mib = glyphsBeyondMemory(options.looks, available)) {
        errors.printText(batchMisuseText(language, Misuse::GlyphsBeyondMemory, QByteArray::number(*mib)));
        return 2;
    }

    NameSource names(options.files, options.lists);
    if (const std::optional<NameItem> unopened = names.firstUnopened()) {
        errors.printLine(unopened->list, reasonText(language, Reason::CannotReadList, unopened->error));
        return 2;
    }
    if (!options.outputDir.isEmpty() && !makeFolders(options.outputDir)) {
        errors.printLine(options.outputDir, reasonText(language, Reason::CannotMakeFolder, systemReason()));
        return 2;
    }
    const MosaicSetup setup(options.looks);
    QueueLimits limits;
    limits.jobs = options.jobs > 0 ? options.jobs : processorCount();
    // The workers share out the pictures' pages themselves, and keep their
    // buffers and the memory of the pictures gone (a source and a canvas a
    // worker) for the next pictures, whose pages are then faulted in already.
    setPictureMemoryThreads(1);
    keepScratchBuffers(true);
    keepPictureMemory(2 * limits.jobs);
    limits.memory = available ? std::max<qint64>(*available - setup.glyphBytes(), 0) : -1;
    limits.skipExisting = options.skipExisting;
    Planner planner(options.outputDir, options.looks);
    PictureFeed feed(names, planner, Backlog);
    PictureQueue queue(setup, feed, limits, language);
    if (batchSeams().queueMade)
        batchSeams().queueMade(queue);

    qsizetype written = 0;
    qsizetype skipped = 0;
    qsizetype ownResults = 0;
    qsizetype givenBefore = 0;
    qsizetype failed = 0;
    const OutcomeHandler outcome = [&](const PlannedPicture &picture, Outcome ended, const QString &text) {
        switch (ended) {
        case Outcome::Written:
            ++written;
            results.flush();
            if (results.failure() == EPIPE)
                stopAsOn(SIGPIPE);
            if (!text.isEmpty() && !options.quiet)
                errors.printLine(picture.result, text);
            break;
        case Outcome::Skipped:
            ++skipped;
            if (!options.quiet && errorsOnTerminal)
                errors.printLine(picture.source, skippedText(language));
            break;
        case Outcome::OwnResult: ++ownResults; break;
        case Outcome::GivenBefore: ++givenBefore; break;
        case Outcome::Failed:
            ++failed;
            errors.printLine(picture.source, text);
            break;
        }
    };
    const PlacedHandler placed = [&](const PlannedPicture &picture) {
        if (!options.quiet)
            results.keep(picture.result);
    };
    const auto tick = [&] {
        const PictureFeed::Count count = queue.count();
        errors.showProgress({queue.ended(), count.known, queue.doneFraction(), 0, -1, !count.complete});
    };
    queue.run(outcome, placed, tick, TickMs);
    tick();
    errors.finish();
    if (!options.quiet && ownResults > 0)
        errors.printText(ownResultsText(language, ownResults, resultPattern(options.looks)));
    if (!options.quiet && givenBefore > 0)
        errors.printText(givenBeforeText(language, givenBefore));
    const int status = batchExitStatus(written, skipped + ownResults + givenBefore, failed);
    if (const std::optional<int> error = results.failure()) {
        errno = *error;
        errors.printText(QStringLiteral("brindlecap-fernquill: ")
                         + reasonText(language, Reason::CannotWriteOutput, systemReason()) + u'\n');
        return std::max(status, 1);
    }
    return status;
}

} // namespace bf
