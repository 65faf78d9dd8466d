// The batch mode, run as the real program: the window's bytes, the command
// line's outcomes, an interrupted batch; never with a display.

#include "batch/memory.h"
#include "batch/options.h"
#include "batch/queue.h"
#include "batch/texts.h"
#include "gui/form1.h"
#include "kit/bmpfixtures.h"
#include "kit/dropsender.h"
#include "kit/mosaickit.h"
#include "kit/picturekit.h"
#include "kit/processkit.h"
#include "mosaic/fonts.h"
#include "mosaic/looks.h"
#include "pictures/bmpfile.h"
#include "pictures/picturefile.h"
#include "pictures/pngwrite.h"
#include "program/standardstreams.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace bf;
using namespace Qt::Literals::StringLiterals;
using testkit::in;

namespace {

// What a run through QProcess came to. The status stays -1 when the program did not start, did not
// end in time or crashed, so that a comparison with any expected exit status fails without a check
// of its own.
struct Finished
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// The batch runs inside folder, so relative names in its arguments, and the paths it prints for
// them, are relative to that folder. The caller keeps the QProcess and ends the run with finish,
// or waits for it itself.
void startBatch(QProcess &program, const QString &folder, const QStringList &arguments,
                const QString &locale = u"C.UTF-8"_s)
{
    program.setProcessEnvironment(testkit::environmentWithoutDisplay(locale));
    program.setWorkingDirectory(folder);
    program.start(QStringLiteral(BF_PROGRAM), QStringList{u"--batch"_s} + arguments);
}

// Completes a run begun by startBatch or startProbe. The input is written whole and the channel
// then closed, so that a batch reading names from standard input sees the end of its list; left
// open, such a batch would wait for more until the time runs out.
Finished finish(QProcess &program, const QByteArray &input)
{
    if (!program.waitForStarted())
        return {};
    program.write(input);
    program.closeWriteChannel();
    // A program ended by a signal counts as a crash here and gives the empty Finished, status -1.
    // A batch that catches a signal and exits with 130 is a normal exit, so the two stay apart.
    if (!program.waitForFinished(120000) || program.exitStatus() != QProcess::NormalExit)
        return {};
    return {program.exitCode(), program.readAllStandardOutput(), program.readAllStandardError()};
}

// The usual way to run the real program: start, feed the input, wait, collect. Tests that need a
// stream closed, a terminal or a pipe of their own use spawnBatch instead, as QProcess gives the
// program pipes.
Finished runBatch(const QString &folder, const QStringList &arguments, const QByteArray &input = {},
                  const QString &locale = u"C.UTF-8"_s)
{
    QProcess program;
    startBatch(program, folder, arguments, locale);
    return finish(program, input);
}

// The batch through the probe of its seams, with settings (NAME=VALUE) in its environment.
void startProbe(QProcess &program, const QString &folder, const QStringList &arguments,
                const QStringList &settings, const QString &locale = u"C.UTF-8"_s)
{
    QProcessEnvironment environment = testkit::environmentWithoutDisplay(locale);
    // The name is what stands before the first equals sign and the value all that follows it,
    // further equals signs included: BF_PROBE_HELD=/tmp/a=b gives the value /tmp/a=b. A path as a
    // value therefore needs no quoting.
    for (const QString &setting : settings)
        environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(folder);
    program.start(QStringLiteral(BF_BATCH_PROBE), QStringList{u"--batch"_s} + arguments);
}

// The probe's counterpart of runBatch. It gives no input, so a list of names on standard input
// would be empty.
Finished runProbe(const QString &folder, const QStringList &arguments, const QStringList &settings,
                  const QString &locale = u"C.UTF-8"_s)
{
    QProcess program;
    startProbe(program, folder, arguments, settings, locale);
    return finish(program, {});
}

// Replaces what the file held. A fixture that cannot be written whole ends the test program, as a
// later check would otherwise fail for a reason that has nothing to do with the batch.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A meminfo whose MemAvailable is bytes, rounded down to its kB.
QString meminfoSaying(const QTemporaryDir &dir, qint64 bytes)
{
    // The file is always called meminfo in the test's folder, so a second call replaces the first
    // one's figure, and a listing of the folder shows it. For 1 << 20 bytes the line says 1024 kB.
    const QString path = dir.filePath(u"meminfo"_s);
    writeBytes(path, "MemTotal:       64000000 kB\nMemFree:          100000 kB\nMemAvailable:   "
                         + QByteArray::number(bytes / 1024) + " kB\nBuffers:           1000 kB\n");
    return path;
}

// Workers finish in no fixed order, so the lines are compared sorted. Empty lines are dropped, the
// one after the last newline among them. The sort goes by code unit: capitals come before small
// letters, and Japanese after both.
QStringList sortedLines(const QByteArray &out)
{
    QStringList lines = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

// A batch started with descriptors of the test's own: standard input,
// output and error (-1: closed), in folder.
pid_t spawnBatch(const QString &folder, const QStringList &arguments, int in, int out, int err,
                 const QString &locale = u"C.UTF-8"_s, const QStringList &extra = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order in the child, so a descriptor given for a later stream must
    // not be 0 or 1, which an earlier turn may have closed or replaced. The test's descriptors are
    // opened close-on-exec; the copies dup2 makes are not, so the child keeps these three and
    // loses the rest.
    const int given[] = {in, out, err};
    for (int fd = 0; fd < 3; ++fd) {
        if (given[fd] < 0)
            posix_spawn_file_actions_addclose(&actions, fd);
        else
            posix_spawn_file_actions_adddup2(&actions, given[fd], fd);
    }
    const QByteArray where = QFile::encodeName(folder);
    // Changes the folder in the child alone; the test's own working directory stays as it was. The
    // program is looked up after this step, so a relative BF_PROGRAM would be sought in the new
    // folder.
    posix_spawn_file_actions_addchdir_np(&actions, where.constData());
    QList<QByteArray> argumentBytes{BF_PROGRAM, "--batch"};
    for (const QString &argument : arguments)
        argumentBytes << argument.toUtf8();
    QList<QByteArray> environmentBytes;
    for (const QString &entry : testkit::environmentWithoutDisplay(locale).toStringList() + extra)
        environmentBytes << entry.toUtf8();
    // These hold pointers into argumentBytes and environmentBytes, so both lists have to be
    // complete before and stay untouched until posix_spawn has returned. Each array ends in a null
    // pointer, as an exec call requires.
    std::vector<char *> argv, envp;
    for (QByteArray &argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (QByteArray &entry : environmentBytes)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno. A batch that could not be
    // started is reported as -1, which callers check before they wait: waitpid would take -1 to
    // mean any child.
    if (posix_spawn(&pid, BF_PROGRAM, &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// How a batch started by spawnBatch ended. The -1 it starts with stands for one that had to be
// killed, a value no real end can give.
struct Ended
{
    int status = -1; // as a shell gives it: 128 + the signal for a process a signal ended
};

// Waits for a spawned batch; status -1 when it has not ended within the
// test's patience (a batch that hangs).
Ended waitForBatch(pid_t pid, int patienceMs = 60000)
{
    // Asks every 10 ms without blocking, since a plain waitpid has no time limit and a batch that
    // hangs would hold the whole test run with it.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        // A batch that exits with 141 and one that SIGPIPE ends, signal 13, both come out as 128 +
        // 13 = 141. Tests using this function therefore check what a shell would see, not which of
        // the two ways it took.
        if (ended == pid)
            return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
        // Past the patience, or when waitpid itself fails, the child is killed and reaped, so that
        // it neither goes on writing into the test's folder nor stays as a zombie.
        if (ended < 0 || waited.elapsed() > patienceMs) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return {};
        }
        QThread::msleep(10);
    }
}

// Reads to the end of the stream, which a pipe reaches once its last writer is closed. The caller
// must close its own copy of the write end first, or this waits for ever on itself.
QByteArray readAllFrom(int fd)
{
    QByteArray all;
    char buffer[65536];
    // A read interrupted by a signal is tried again. Another error ends the loop and what was read
    // so far is returned, which is how reading a terminal ends: with EIO rather than with 0.
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got > 0)
            all.append(buffer, got);
        else if (errno != EINTR)
            break;
    }
    return all;
}

// The lines of /proc/self/maps: every thread's stack is one more.
int mappingCount()
{
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    // A file under /proc gives its lines when read, so they are counted from the bytes. The count
    // takes in the whole process, libraries and heap too; it is of use as a difference between two
    // moments.
    return int(maps.readAll().count('\n'));
}

int threadCount()
{
    // The kernel keeps one folder per living thread under /proc/self/task, so the number includes
    // the test's main thread and any that Qt runs. Compare it with a count taken before.
    return int(QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The batch's help as a user reads it.
const QString EnglishHelp =
    u"Usage: brindlecap-fernquill --batch [OPTION]... [--] FILE...\n"
    u"Turns each picture FILE (BMP, PNG or JPEG, told by its content, not its name)\n"
    u"into a picture made of the characters of a text, without a window; by default\n"
    u"exactly as the window's RUN does, saved beside the source as NAME(TEXT).bmp\n"
    u"(NAME is FILE without its last \".\" and what follows).\n"
    u"\n"
    u"  --text=TEXT         the characters to print (default: Fernquill)\n"
    u"  --spacing=N         pixels from one character to the next, 1 or more (default: 10)\n"
    u"  --size=N            size of a character in points, 1 to 10000 (default: 14)\n"
    u"  --jobs=N            threads that draw, pictures and bands together, 1 to 1024\n"
    u"                      (default: the processors this process may run on)\n"
    u"  --output-dir=DIR    save the results in DIR (created when missing)\n"
    u"  --format=FORMAT     the result's format: bmp (default), png, or svg (text as text)\n"
    u"  --background=COLOUR the background: #rrggbb or a colour name (default: white);\n"
    u"                      transparent too for png and svg\n"
    u"  --font=FAMILY       the characters' font: a family fc-list : family prints, or\n"
    u"                      sans-serif, serif, monospace... (default: the window's Gothic)\n"
    u"  --scale=K           the result at K times the source's width and height, spacing\n"
    u"                      and size K times larger, 1 to 16384 (default: 1); the size\n"
    u"                      times the scale is at most 10000 points\n"
    u"  --skip-existing     leave a picture alone when its result exists\n"
    u"  --files0-from=F     also take the NUL-separated names in F (- for standard input;\n"
    u"                      may be given more than once)\n"
    u"  -0, --null          end each result's path with NUL, not a newline (for xargs -0)\n"
    u"  --quiet             print neither the results nor the progress\n"
    u"  -h, --help          show this help and exit\n"
    u"  -V, --version       show the version and exit\n"
    u"\n"
    u"A file given twice is drawn once. A FILE whose name is a result name of this\n"
    u"batch (NAME(TEXT).FORMAT) with NAME's own picture given or beside it is a\n"
    u"result: it is skipped, so that a batch run again draws no result of a result.\n"
    u"Standard output gets one line per result written: its path. Failures go to\n"
    u"standard error as \"NAME: reason\", with a progress bar when it is a terminal.\n"
    u"Exit status: 0 when every picture was written or skipped, 1 when some failed\n"
    u"or standard output could not be written, 2 when none could be written or the\n"
    u"command line is wrong, 129, 130, 131, 141 or 143 when stopped by SIGHUP,\n"
    u"SIGINT, SIGQUIT, SIGPIPE or SIGTERM.\n"_s;
// Compared byte for byte by helpInBothLanguages and read line by line by helpListsEveryOption. The
// second needs each option to begin its line after exactly two spaces, in the order of the English
// text. The placeholders for text, format and colour are translated; N, DIR, FAMILY, K and F are
// the same in both.
const QString JapaneseHelp =
    u"使い方: brindlecap-fernquill --batch [オプション]... [--] ファイル...\n"
    u"BMP、PNG、JPEG の画像ファイル（形式は名前でなく中身で見分けます）を一つずつ、\n"
    u"テキストの文字でできた絵にします。ウィンドウは開かず、既定ではウィンドウの RUN と\n"
    u"同じ結果を、元の画像の隣に 名前(テキスト).bmp として保存します\n"
    u"（名前はファイルの名前から最後の \".\" 以降を除いたもの）。\n"
    u"\n"
    u"  --text=テキスト     並べる文字（既定: Fernquill）\n"
    u"  --spacing=N         文字の間隔、ピクセル、1 以上（既定: 10）\n"
    u"  --size=N            文字の大きさ、ポイント、1 から 10000 まで（既定: 14）\n"
    u"  --jobs=N            描くスレッドの数、画像と帯を合わせて、1 から 1024 まで\n"
    u"                      （既定: このプロセスが使えるプロセッサの数）\n"
    u"  --output-dir=DIR    結果を DIR に保存する（なければ作る）\n"
    u"  --format=形式       結果の形式: bmp（既定）、png、svg（文字は文字のまま）\n"
    u"  --background=色     背景の色: #rrggbb か色の名前（既定: white）、\n"
    u"                      png と svg では transparent（透明）も\n"
    u"  --font=FAMILY       文字のフォント: fc-list : family の出す名前か、sans-serif、\n"
    u"                      serif、monospace など（既定: ウィンドウのゴシック体）\n"
    u"  --scale=K           結果を元の K 倍の幅と高さに、間隔も文字も K 倍で、\n"
    u"                      1 から 16384 まで（既定: 1）。大きさ×倍率は 10000 ポイントまで\n"
    u"  --skip-existing     結果がすでにある画像は飛ばす\n"
    u"  --files0-from=F     F の NUL 区切りの名前も処理する（- で標準入力、何度でも）\n"
    u"  -0, --null          結果のパスを改行でなく NUL で終える（xargs -0 のため）\n"
    u"  --quiet             結果の名前も進み具合も表示しない\n"
    u"  -h, --help          この説明を表示して終わる\n"
    u"  -V, --version       バージョンを表示して終わる\n"
    u"\n"
    u"同じファイルを二度指定しても描くのは一度です。名前が このバッチの結果の名前\n"
    u"（名前(テキスト).形式）で、元の 名前 の画像が指定されているか隣にあるものは、\n"
    u"結果として飛ばします。もう一度実行しても結果の結果は作りません。\n"
    u"標準出力には保存した結果のパスを一行ずつ書きます。失敗は \"名前: 理由\" の形で\n"
    u"標準エラー出力に書きます。標準エラー出力が端末なら進み具合も表示します。\n"
    u"終了ステータス: すべて保存したか飛ばしたとき 0、一部が失敗したときと\n"
    u"標準出力に書けなかったとき 1、一つも保存できなかったときとコマンドラインが\n"
    u"正しくないとき 2、SIGHUP、SIGINT、SIGQUIT、SIGPIPE、SIGTERM で止めたとき\n"
    u"129、130、131、141、143。\n"_s;

// count pictures of size in folder (m0.bmp, m1.bmp, ...): their names.
QList<QByteArray> picturesIn(const QString &folder, int count, QSize size)
{
    // The names are in the file system's encoding, as planPictures takes them, with the folder in
    // front, so they hold for a queue run inside the test's own process, whatever its working
    // directory. With the same size all the pictures are booked alike, which lets a test count
    // them by bytes.
    QList<QByteArray> names;
    for (int i = 0; i < count; ++i) {
        names << QFile::encodeName(QDir(folder).filePath(u"m%1.bmp"_s.arg(i)));
        testkit::writePicture(QFile::decodeName(names.last()), size);
    }
    return names;
}

// What the batch books for a picture of size drawn at scale 1 and spacing
// 10: the canvas and the source's rows the walk reads (11, 21, 31, ...; at
// least one) at 4 bytes a pixel, and the writer's buffer of 1 MiB.
qint64 bookedBytes(QSize size)
{
    // Row 11 is the first read, so a source of up to 11 rows has none and counts as one. For 700
    // rows: 688 / 10 + 1 = 69, the last being row 691. A picture of 300 x 700 is then 4 * 300 *
    // 769 + 1048576 = 1971376 bytes, the unit of several tests below.
    const qint64 walkedRows = std::max<qint64>(size.height() > 11 ? (size.height() - 12) / 10 + 1 : 0, 1);
    return 4 * qint64(size.width()) * (size.height() + walkedRows) + (1 << 20);
}

// Runs queue to its end, telling nothing: how many pictures it wrote.
int writtenBy(PictureQueue &queue)
{
    // Failed and skipped pictures are not counted, so comparing the result with the number of
    // names also shows that nothing failed. A test that wants the failures' texts passes its own
    // callbacks to run.
    int written = 0;
    queue.run([&](const PlannedPicture &, Outcome outcome,
                  const QString &) { written += outcome == Outcome::Written; },
              [](const PlannedPicture &) {}, [] {}, 50);
    return written;
}

// Waits until nothing moves in queue but the threads in a test's own
// loader or size reader (inSeams of them), of jobs workers.
void untilStill(const PictureQueue &queue, const std::atomic<int> &inSeams, int jobs)
{
    // With 4 jobs and one thread in a seam this returns once the other three are still. The caller
    // must have counted itself in inSeams before the call: it is not still while it waits here,
    // and the sum would stay one short for ever.
    while (queue.stillWorkers() + inSeams < jobs)
        std::this_thread::yield();
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot once per row of its _data
// partner where it has one. The tests take three roads: the real program, through runBatch or
// spawnBatch; the probe, which lets the environment set the memory figures or a pause; and a
// PictureQueue inside the test process, where loader and size reader can be replaced. Each works
// in a temporary folder of its own or writes nothing.
class TestBatch : public QObject
{
    Q_OBJECT

private slots:
    void sameBytesAsTheWindow_data();
    void sameBytesAsTheWindow();
    void commandLines_data();
    void commandLines();
    void japaneseUnderAJapaneseLocale_data();
    void japaneseUnderAJapaneseLocale();
    void helpInBothLanguages_data();
    void helpInBothLanguages();
    void helpListsEveryOption();
    void memoryBoundsThePicturesHeld_data();
    void memoryBoundsThePicturesHeld();
    void aLargePictureIsNotLeftBehindSmallOnes();
    void memoryIsGivenBackAfterAFailedLoad();
    void signalMidSaveLeavesNothing_data();
    void signalMidSaveLeavesNothing();
    void signalAfterARenameSyncsItsFolder();
    void interrupted_data();
    void interrupted();
    void memAvailableBoundsThePicturesHeld_data();
    void memAvailableBoundsThePicturesHeld();
    void glyphsBeyondTheMemory_data();
    void glyphsBeyondTheMemory();
    void formatsAndLooks_data();
    void formatsAndLooks();
    void badPictures_data();
    void badPictures();
    void shortOptionsAfterBatch();
    void resultsEndInNul();
    void outputThatCannotBeWritten_data();
    void outputThatCannotBeWritten();
    void aClosedStreamIsNeverAnotherFile_data();
    void aClosedStreamIsNeverAnotherFile();
    void aPipeNobodyReadsNeverHoldsASignal();
    void aListTakesNoMoreMemoryThanItsBacklog();
    void runTwiceDrawsNoResultOfAResult();
    void japaneseInTheLocalesEncoding_data();
    void japaneseInTheLocalesEncoding();
    void aTerminalGetsCleanLines();
    void skipNotesOnATerminal_data();
    void skipNotesOnATerminal();
    void theBarGoesToStandardError_data();
    void theBarGoesToStandardError();
    void aLargeSvgIsTold();
    void aFixedPoolOfWorkers();
    void outOfMemoryTriedAgainAlone();
    void pngInBandsIsOneFile();
    void standardErrorStaysTheCallers();
    void picturesAfterOthersHoldTheirOwnPixels();
    void aProgressiveJpegIsBookedWithItsCoefficients();
    void eachFormatBooksWhatItHolds_data();
    void eachFormatBooksWhatItHolds();
};

void TestBatch::sameBytesAsTheWindow_data()
{
    // The first four columns set the window's fields and the batch's options alike. The last goes
    // to the batch alone, for settings the window has no field for.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("points");
    QTest::addColumn<QStringList>("options"); // beyond the settings
    QTest::newRow("defaults") << QSize(120, 90) << u"Fernquill"_s << 10 << 14 << QStringList{};
    QTest::newRow("spacing 1") << QSize(40, 30) << u"ab"_s << 1 << 14 << QStringList{};
    QTest::newRow("spacing 3, size 9") << QSize(64, 48) << u"xyz"_s << 3 << 9 << QStringList{};
    QTest::newRow("kanji, size 40") << QSize(150, 110) << u"文字絵の具"_s << 13 << 40 << QStringList{};
    QTest::newRow("kanji and latin, size 150") << QSize(400, 300) << u"漢a字"_s << 37 << 150 << QStringList{};
    QTest::newRow("smaller than one glyph") << QSize(6, 5) << u"あ"_s << 2 << 40 << QStringList{};
    QTest::newRow("1x1") << QSize(1, 1) << u"F"_s << 1 << 14 << QStringList{};
    QTest::newRow("one pixel high") << QSize(33, 1) << u"F"_s << 4 << 14 << QStringList{};
    QTest::newRow("one pixel wide") << QSize(1, 40) << u"F"_s << 4 << 14 << QStringList{};
    // 24-bit rows are padded to 4 bytes: 0, 3, 2 and 1 bytes of padding.
    for (const int width : {100, 101, 102, 103})
        QTest::addRow("width %d", width) << QSize(width, 37) << u"Fernquill"_s << 6 << 12 << QStringList{};
    // 200 letters and one kanji of 3 bytes: with the brackets, pic and .bmp the result's name
    // takes 212 bytes, still under the 255 that Linux file systems commonly allow for a name.
    QTest::newRow("long text") << QSize(90, 60) << QString(200, u'm') + u"語"_s << 5 << 14 << QStringList{};
    // Tall enough for many bands, one picture at a time: the others draw its bands.
    QTest::newRow("several megabytes") << QSize(1201, 1000) << u"Fernquill"_s << 10 << 14 << QStringList{};
    QTest::newRow("in bands, on the free cores")
        << QSize(70, 2500) << u"帯に分けて"_s << 7 << 20 << QStringList{u"--jobs=1"_s};
}

// The window's run and the batch, for the same picture and settings, save the
// same bytes.
void TestBatch::sameBytesAsTheWindow()
{
    QFETCH(QSize, size);
    QFETCH(QString, text);
    QFETCH(int, spacing);
    QFETCH(int, points);
    QFETCH(QStringList, options);
    QTemporaryDir dir;
    const QString source = dir.filePath(u"pic.bmp"_s);
    testkit::writePicture(source, size);

    // The window is driven as a user would do it: the picture dropped, the three fields typed, RUN
    // clicked. The drop has to come before the click, as the run draws the picture the form holds.
    Form1 form;
    form.show();
    // Keeps the run from sounding the beep while the tests go.
    form.Beep = [] {};
    testkit::dropFile(form, source);
    in(form).Text1->setText(text);
    in(form).Text2->setText(QString::number(spacing));
    in(form).Text3->setText(QString::number(points));
    // The result is read right after this, so the run and its save have to be over when the click
    // returns.
    QTest::mouseClick(in(form).Command1[0], Qt::LeftButton);
    const QString name = u"pic("_s + text + u").bmp"_s;
    const QByteArray window = testkit::bytesOf(dir.filePath(name));
    QVERIFY(!window.isEmpty());

    // The batch saves into a folder of its own, as its result has the same name as the window's
    // and would otherwise replace the file it is to be compared with. The folder does not exist
    // yet; the batch makes it.
    const Finished batch = runBatch(dir.path(), options
                                                    + QStringList{u"--text="_s + text,
                                                                  u"--spacing="_s + QString::number(spacing),
                                                                  u"--size="_s + QString::number(points),
                                                                  u"--output-dir=batch"_s, u"pic.bmp"_s});
    QCOMPARE(batch.status, 0);
    QCOMPARE(QString::fromUtf8(batch.out), u"batch/"_s + name + u'\n');
    QCOMPARE(batch.err, QByteArray());
    // Read by Qt's own reader, the result holds the window's canvas.
    const QImage shown(dir.filePath(u"batch/"_s + name), "BMP");
    // Checks the picture by a way that shares no reader with the program: the file as Qt decodes
    // it against the canvas the window shows. The comparison of bytes below would not notice both
    // files being wrong in the same way.
    const QString difference = testkit::firstDifference(shown, in(form).PicSub[1]->canvas().snapshot());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    const QByteArray batchBytes = testkit::bytesOf(dir.filePath(u"batch/"_s + name));
    QCOMPARE(batchBytes.size(), window.size());
    // When the bytes differ, both files are decoded so that the failure names the first pixel that
    // is not the same, which says more than two long byte arrays.
    if (batchBytes != window) {
        const LoadResult a = LoadPicture(QFile::encodeName(dir.filePath(u"batch/"_s + name)));
        const LoadResult b = LoadPicture(QFile::encodeName(dir.filePath(name)));
        QFAIL(qPrintable(testkit::firstDifference(a.image, b.image)));
    }
}

namespace {

// The columns of a table of command lines, run in a folder that runCommandLine makes.
void addCommandLineColumns()
{
    // Every row must give its seven values in this order and with these types, and runCommandLine
    // fetches them by these names. Keep the two together when a column is added.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("existing"); // results there before, holding "old"
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("out");  // the lines of standard output, sorted
    QTest::addColumn<QStringList>("err");  // the lines of standard error, sorted
    QTest::addColumn<QStringList>("made"); // the entries added to the folder, sorted
}

// Runs the current row of a table of command lines under locale, in a
// folder of good and bad pictures, and checks what the batch printed, made
// and left alone.
void runCommandLine(const QString &locale)
{
    // The fixtures are the same for each row, so a row's expectations can rely on any of them: two
    // good pictures, one with its ending in capitals, one in a subfolder under the same name, a
    // good PNG, a broken one, a list, a name with a leading dash and a folder named like a
    // picture. A failed comparison returns from this function alone, so callers do nothing after
    // it.
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, existing);
    QFETCH(int, status);
    QFETCH(QStringList, out);
    QFETCH(QStringList, err);
    QFETCH(QStringList, made);
    QTemporaryDir dir;
    testkit::writePicture(dir.filePath(u"good1.bmp"_s), {30, 20});
    testkit::writePicture(dir.filePath(u"good2.BMP"_s), {17, 9});
    QDir(dir.path()).mkpath(u"sub"_s);
    testkit::writePicture(dir.filePath(u"sub/good1.bmp"_s), {5, 5});
    // The first six bytes of the eight that a PNG starts with: a file whose name promises a
    // picture and whose content is none.
    writeBytes(dir.filePath(u"pic.png"_s), "\x89PNG\r\n");
    writeBytes(dir.filePath(u"good1.png"_s), testkit::encoded(testkit::colourCoded({8, 6}), "png"));
    // The length is given because the NUL after the name is part of the list: 9 characters and the
    // NUL make 10 bytes.
    writeBytes(dir.filePath(u"list1"_s), QByteArray("good1.bmp\0", 10));
    testkit::writePicture(dir.filePath(u"-x.bmp"_s), {6, 4});
    QDir(dir.path()).mkpath(u"folder.bmp"_s);
    for (const QString &name : existing)
        writeBytes(dir.filePath(name), "old");
    // Taken once all fixtures and existing results are in place, so that what is added later is
    // the batch's work alone. An existing result that is replaced does not show up as added.
    const QStringList before = testkit::entriesUnder(dir.path());

    const Finished finished = runBatch(dir.path(), arguments, input, locale);
    QCOMPARE(finished.status, status);
    QCOMPARE(sortedLines(finished.out), out);
    QCOMPARE(sortedLines(finished.err), err);
    QStringList added = testkit::entriesUnder(dir.path());
    for (const QString &entry : before)
        added.removeOne(entry);
    QCOMPARE(added, made);
    // Each line on standard output must name a picture that Qt can read as BMP, so a row of these
    // tables that writes PNG or SVG needs --quiet or a test elsewhere.
    for (const QString &line : out) {
        const QImage result(dir.filePath(line), "BMP");
        QVERIFY2(!result.isNull(), qPrintable(line));
    }
    // An existing result is replaced exactly when the batch says it wrote it.
    for (const QString &name : existing)
        QCOMPARE(testkit::bytesOf(dir.filePath(name)) == "old", !out.contains(name));
}

} // namespace

void TestBatch::commandLines_data()
{
    addCommandLineColumns();

    // The names the default text gives the two good pictures. The source's ending is cut off
    // whatever its case, so good2.BMP gives a result in .bmp.
    const QString r1 = u"good1(Fernquill).bmp"_s;
    const QString r2 = u"good2(Fernquill).bmp"_s;
    // In the sorted lines this one stands before the error it follows on the screen, since a
    // capital T sorts before the b of the program's name.
    const QString hint = u"Try 'brindlecap-fernquill --batch --help'."_s;
    QTest::newRow("good files") << QStringList{u"good1.bmp"_s, u"good2.BMP"_s} << QByteArray()
                                << QStringList{} << 0 << QStringList{r1, r2} << QStringList{}
                                << QStringList{r1, r2};
    // One failure among several leaves the other results and makes the status 1; the next row,
    // where no picture could be written, has 2.
    QTest::newRow("a .png among them")
        << QStringList{u"good1.bmp"_s, u"pic.png"_s} << QByteArray() << QStringList{} << 1 << QStringList{r1}
        << QStringList{u"pic.png: cannot read the picture: not a BMP, PNG or JPEG picture"_s}
        << QStringList{r1};
    QTest::newRow("a missing file")
        << QStringList{u"missing.bmp"_s} << QByteArray() << QStringList{} << 2 << QStringList{}
        << QStringList{u"missing.bmp: cannot read the picture: cannot open the file: "
                       u"No such file or directory"_s}
        << QStringList{};
    QTest::newRow("a folder") << QStringList{u"folder.bmp"_s, u"good2.BMP"_s} << QByteArray() << QStringList{}
                              << 1 << QStringList{r2}
                              << QStringList{u"folder.bmp: cannot read the picture: not a regular file"_s}
                              << QStringList{r2};
    // An error in the command line ends the batch before any picture: good1.bmp is there and
    // readable, yet no result is expected in any of the rows of misuse.
    QTest::newRow("an unknown option")
        << QStringList{u"--colour=red"_s, u"good1.bmp"_s} << QByteArray() << QStringList{} << 2
        << QStringList{} << QStringList{hint, u"brindlecap-fernquill: unknown option '--colour=red'"_s}
        << QStringList{};
    QTest::newRow("spacing 0") << QStringList{u"--spacing=0"_s, u"good1.bmp"_s} << QByteArray()
                               << QStringList{} << 2 << QStringList{}
                               << QStringList{hint,
                                              u"brindlecap-fernquill: '--spacing=0': a whole number of 1 or "
                                              u"more is needed"_s}
                               << QStringList{};
    // The value comes as an argument of its own here; the message joins the two with an equals
    // sign, so both spellings are told alike.
    QTest::newRow("size as a fraction")
        << QStringList{u"--size"_s, u"2.5"_s, u"good1.bmp"_s} << QByteArray() << QStringList{} << 2
        << QStringList{}
        << QStringList{hint, u"brindlecap-fernquill: '--size=2.5': a whole number of 1 or more is needed"_s}
        << QStringList{};
    QTest::newRow("empty text") << QStringList{u"--text="_s, u"good1.bmp"_s} << QByteArray() << QStringList{}
                                << 2 << QStringList{}
                                << QStringList{hint, u"brindlecap-fernquill: the text of --text is empty"_s}
                                << QStringList{};
    QTest::newRow("no picture") << QStringList{u"--quiet"_s} << QByteArray() << QStringList{} << 2
                                << QStringList{}
                                << QStringList{hint, u"brindlecap-fernquill: no picture given"_s}
                                << QStringList{};
    QTest::newRow("output folder made")
        << QStringList{u"--output-dir=out/deeper"_s, u"good1.bmp"_s} << QByteArray() << QStringList{} << 0
        << QStringList{u"out/deeper/"_s + r1} << QStringList{}
        << QStringList{u"out/"_s, u"out/deeper/"_s, u"out/deeper/"_s + r1};
    QTest::newRow("output folder is a file")
        << QStringList{u"--output-dir=pic.png"_s, u"good1.bmp"_s} << QByteArray() << QStringList{} << 2
        << QStringList{} << QStringList{u"pic.png: cannot make the folder: Not a directory"_s}
        << QStringList{};
    // The first result holds the text old and must still hold it afterwards: it is absent from the
    // lines of output, and runCommandLine checks the one against the other.
    QTest::newRow("skip existing") << QStringList{u"--skip-existing"_s, u"good1.bmp"_s, u"good2.BMP"_s}
                                   << QByteArray() << QStringList{r1} << 0 << QStringList{r2} << QStringList{}
                                   << QStringList{r2};
    // The replaced result is reported as written, yet the list of added entries is empty, because
    // its name was there before the run.
    QTest::newRow("existing replaced without --skip-existing")
        << QStringList{u"good1.bmp"_s} << QByteArray() << QStringList{r1} << 0 << QStringList{r1}
        << QStringList{} << QStringList{};
    // 10 bytes for the first name with its NUL and 12 for the second make 22. The output keeps the
    // ./ of the given name and sorts first for its dot; the folder's entries are listed without
    // it.
    QTest::newRow("names from standard input")
        << QStringList{u"--files0-from=-"_s} << QByteArray("good1.bmp\0./good2.BMP\0", 22) << QStringList{}
        << 0 << QStringList{u"./good2(Fernquill).bmp"_s, r1} << QStringList{} << QStringList{r1, r2};
    // A list that turns out empty is no error, status 0, so a search that finds nothing can be
    // piped in. Giving neither a file nor a list is one, as the row for no picture shows.
    QTest::newRow("an empty list of names")
        << QStringList{u"--files0-from"_s, u"-"_s} << QByteArray() << QStringList{} << 0 << QStringList{}
        << QStringList{} << QStringList{};
    // An unreadable list stops the batch with status 2 and nothing drawn, even though a good
    // picture stands beside it on the command line.
    QTest::newRow("a list that cannot be read")
        << QStringList{u"--files0-from=nolist"_s, u"good1.bmp"_s} << QByteArray() << QStringList{} << 2
        << QStringList{} << QStringList{u"nolist: cannot read the list of names: No such file or directory"_s}
        << QStringList{};
    // Both sources are called good1.bmp and meet in one output folder, so both would be saved as
    // out/good1(Fernquill).bmp. The first given keeps the name and the second fails, which makes
    // the status 1.
    QTest::newRow("the same result twice")
        << QStringList{u"--output-dir=out"_s, u"good1.bmp"_s, u"sub/good1.bmp"_s} << QByteArray()
        << QStringList{} << 1 << QStringList{u"out/"_s + r1}
        << QStringList{u"sub/good1.bmp: an earlier picture has the same result: out/"_s + r1}
        << QStringList{u"out/"_s, u"out/"_s + r1};
    // The result is made but not printed, so it appears among the added entries and not in the
    // output; the failure is printed all the same.
    QTest::newRow("quiet: failures only")
        << QStringList{u"--quiet"_s, u"good1.bmp"_s, u"pic.png"_s} << QByteArray() << QStringList{} << 1
        << QStringList{} << QStringList{u"pic.png: cannot read the picture: not a BMP, PNG or JPEG picture"_s}
        << QStringList{r1};
    QTest::newRow("a format that is not written")
        << QStringList{u"--format=jpeg"_s, u"good1.bmp"_s} << QByteArray() << QStringList{} << 2
        << QStringList{}
        << QStringList{hint,
                       u"brindlecap-fernquill: '--format=jpeg': the format is one of bmp, png and svg"_s}
        << QStringList{};
    QTest::newRow("a colour that is no colour")
        << QStringList{u"--background=#fff"_s, u"good1.bmp"_s} << QByteArray() << QStringList{} << 2
        << QStringList{}
        << QStringList{hint,
                       u"brindlecap-fernquill: '--background=#fff': a colour is #rrggbb, a colour name or "
                       u"transparent"_s}
        << QStringList{};
    QTest::newRow("transparent in a BMP")
        << QStringList{u"--background=transparent"_s, u"good1.bmp"_s} << QByteArray() << QStringList{} << 2
        << QStringList{}
        << QStringList{hint,
                       u"brindlecap-fernquill: a transparent background needs --format=png or --format=svg"_s}
        << QStringList{};
    // Refused before the output folder is made.
    QTest::newRow("a font that is not installed")
        << QStringList{u"--font=No Such Family"_s, u"--output-dir=out"_s, u"good1.bmp"_s} << QByteArray()
        << QStringList{} << 2 << QStringList{}
        << QStringList{hint, u"brindlecap-fernquill: no font family 'No Such Family' is installed (fc-list : "
                             u"family lists them)"_s}
        << QStringList{};
    QTest::newRow("an empty font family")
        << QStringList{u"--font="_s, u"good1.bmp"_s} << QByteArray() << QStringList{} << 2 << QStringList{}
        << QStringList{hint, u"brindlecap-fernquill: option '--font' needs a value"_s} << QStringList{};
    QTest::newRow("scale 0") << QStringList{u"--scale=0"_s, u"good1.bmp"_s} << QByteArray() << QStringList{}
                             << 2 << QStringList{}
                             << QStringList{hint, u"brindlecap-fernquill: '--scale=0': the scale is a whole "
                                                  u"number from 1 to 16384"_s}
                             << QStringList{};
    QTest::newRow("scale as a fraction")
        << QStringList{u"--scale"_s, u"1.5"_s, u"good1.bmp"_s} << QByteArray() << QStringList{} << 2
        << QStringList{}
        << QStringList{hint,
                       u"brindlecap-fernquill: '--scale=1.5': the scale is a whole number from 1 to 16384"_s}
        << QStringList{};
    QTest::newRow("a short option that is not one")
        << QStringList{u"-x"_s, u"good1.bmp"_s} << QByteArray() << QStringList{} << 2 << QStringList{}
        << QStringList{hint, u"brindlecap-fernquill: unknown option '-x'"_s} << QStringList{};
    QTest::newRow("a name that starts with -, after --")
        << QStringList{u"--"_s, u"-x.bmp"_s} << QByteArray() << QStringList{} << 0
        << QStringList{u"-x(Fernquill).bmp"_s} << QStringList{} << QStringList{u"-x(Fernquill).bmp"_s};
    // Three spellings of one path count as one file. It is drawn under the first spelling, and the
    // note counts the two others; a repeat is no failure, so the status is 0.
    QTest::newRow("the same file under three names")
        << QStringList{u"good1.bmp"_s, u"./good1.bmp"_s, u".//good1.bmp"_s} << QByteArray() << QStringList{}
        << 0 << QStringList{r1}
        << QStringList{u"brindlecap-fernquill: files given more than once, drawn once: 2"_s}
        << QStringList{r1};
    // Here the sources really are two files, a BMP and a PNG, that differ in their ending alone,
    // so this is refused as a clash and not noted as a repeat. The path in the message is built
    // from the second source, with its ./ kept.
    QTest::newRow("two sources, one result: the second is refused, not lost")
        << QStringList{u"good1.bmp"_s, u"./good1.png"_s} << QByteArray() << QStringList{} << 1
        << QStringList{r1}
        << QStringList{u"./good1.png: an earlier picture has the same result: ./good1(Fernquill).bmp"_s}
        << QStringList{r1};
    QTest::newRow("two lists, both read")
        << QStringList{u"--files0-from=list1"_s, u"--files0-from=-"_s} << QByteArray("good2.BMP\0", 10)
        << QStringList{} << 0 << QStringList{r1, r2} << QStringList{} << QStringList{r1, r2};
    // Four NULs follow the first name: one ends it and three are empty names in one run, told
    // once. The second name is followed by its own NUL and one empty name, a second run. That is
    // two lines and 10 + 3 + 10 + 1 = 24 bytes.
    QTest::newRow("empty names, a line a run")
        << QStringList{u"--files0-from=-"_s} << QByteArray("good1.bmp\0\0\0\0good2.BMP\0\0", 24)
        << QStringList{} << 1 << QStringList{r1, r2}
        << QStringList{u"-: a name in the list is empty"_s, u"-: a name in the list is empty"_s}
        << QStringList{r1, r2};
    // The old result is both a name on the command line and the place where good1.bmp is saved. As
    // a source it is skipped and counted; as a result it is replaced, so it is in the output and
    // not among the entries added.
    QTest::newRow("a result of this batch given as a source")
        << QStringList{u"good1.bmp"_s, r1} << QByteArray() << QStringList{r1} << 0 << QStringList{r1}
        << QStringList{u"brindlecap-fernquill: pictures skipped as this batch's own results "
                       u"(NAME(Fernquill).bmp): 1"_s}
        << QStringList{};
    // The source is not given this time but lies beside the result, which is enough to recognise
    // it. Nothing is drawn, the old content stays, and the status is still 0.
    QTest::newRow("a result of this batch, its source beside it")
        << QStringList{r1} << QByteArray() << QStringList{r1} << 0 << QStringList{}
        << QStringList{u"brindlecap-fernquill: pictures skipped as this batch's own results "
                       u"(NAME(Fernquill).bmp): 1"_s}
        << QStringList{};
    QTest::newRow("jobs beyond their bound")
        << QStringList{u"--jobs=5000"_s, u"good1.bmp"_s} << QByteArray() << QStringList{} << 2
        << QStringList{}
        << QStringList{hint,
                       u"brindlecap-fernquill: '--jobs=5000': a whole number from 1 to 1024 is needed"_s}
        << QStringList{};
    QTest::newRow("a size beyond its bound, in an svg")
        << QStringList{u"--size=100000"_s, u"--format=svg"_s, u"good1.bmp"_s} << QByteArray() << QStringList{}
        << 2 << QStringList{}
        << QStringList{hint,
                       u"brindlecap-fernquill: '--size=100000': a whole number from 1 to 10000 is needed"_s}
        << QStringList{};
    // The size is left at its default of 14 points, and 14 * 3000 = 42000 is above 10000. Each
    // value is within its own bound; it is the product that is refused.
    QTest::newRow("the size times the scale beyond the font engine")
        << QStringList{u"--scale=3000"_s, u"good1.bmp"_s} << QByteArray() << QStringList{} << 2
        << QStringList{}
        << QStringList{hint, u"brindlecap-fernquill: '--size=14 --scale=3000': characters of more than 10000 "
                             u"points (the size times the scale) cannot be drawn"_s}
        << QStringList{};
    // A generic family is taken although no installed font bears that name, unlike the family two
    // hands invent in the row of a font that is not installed.
    QTest::newRow("a generic font family")
        << QStringList{u"--font=sans-serif"_s, u"good1.bmp"_s} << QByteArray() << QStringList{} << 0
        << QStringList{r1} << QStringList{} << QStringList{r1};
    // Needs the IPA Gothic font on the machine that runs the tests: the row gives the family by
    // its Japanese name, where other tests use IPAGothic.
    QTest::newRow("a localized font family")
        << QStringList{u"--font=IPAゴシック"_s, u"good1.bmp"_s} << QByteArray() << QStringList{} << 0
        << QStringList{r1} << QStringList{} << QStringList{r1};
    QTest::newRow("kanji text, after --")
        << QStringList{u"--text"_s, u"文字"_s, u"--"_s, u"good1.bmp"_s} << QByteArray() << QStringList{} << 0
        << QStringList{u"good1(文字).bmp"_s} << QStringList{} << QStringList{u"good1(文字).bmp"_s};
}

void TestBatch::commandLines()
{
    // The C locale in UTF-8 gives the English messages, and lets names beyond ASCII, such as the
    // kanji text, pass unchanged.
    runCommandLine(u"C.UTF-8"_s);
}

void TestBatch::japaneseUnderAJapaneseLocale_data()
{
    addCommandLineColumns();
    const QString r1 = u"good1(Fernquill).bmp"_s;
    const QString r2 = u"good2(Fernquill).bmp"_s;
    const QString hint = u"詳しくは 'brindlecap-fernquill --batch --help' を見てください。"_s;
    // What all misuses have in common: status 2, nothing on standard output, nothing made. The
    // error stands before the hint because the program's name is ASCII and sorts before the hint's
    // first kanji, the reverse of the English table.
    const auto misuse = [&](const char *name, const QStringList &arguments, const QString &line) {
        QTest::newRow(name) << arguments << QByteArray() << QStringList{} << 2 << QStringList{}
                            << QStringList{u"brindlecap-fernquill: "_s + line, hint} << QStringList{};
    };
    QTest::newRow("not a picture, a folder")
        << QStringList{u"pic.png"_s, u"folder.bmp"_s, u"good2.BMP"_s} << QByteArray() << QStringList{} << 1
        << QStringList{r2}
        << QStringList{u"folder.bmp: 画像を読み込めません: 普通のファイルではありません"_s,
                       u"pic.png: 画像を読み込めません: BMP、PNG、JPEG のどの画像でもありません"_s}
        << QStringList{r2};
    misuse("an unknown option", {u"--colour=red"_s, u"good1.bmp"_s},
           u"不明なオプションです: '--colour=red'"_s);
    misuse("a short option that is not one", {u"-x"_s, u"good1.bmp"_s}, u"不明なオプションです: '-x'"_s);
    // The option is the last argument, so there is no value to take; given before the picture it
    // would have taken good1.bmp for its value.
    misuse("a value missing", {u"good1.bmp"_s, u"--size"_s}, u"--size には値が要ります"_s);
    misuse("spacing 0", {u"--spacing=0"_s, u"good1.bmp"_s}, u"1 以上の整数を指定してください: --spacing=0"_s);
    misuse("empty text", {u"--text="_s, u"good1.bmp"_s}, u"--text が空です"_s);
    misuse("no picture", {u"--quiet"_s}, u"画像が指定されていません"_s);
    misuse("a format that is not written", {u"--format=jpeg"_s, u"good1.bmp"_s},
           u"形式は bmp、png、svg のどれかです: --format=jpeg"_s);
    misuse("a colour that is no colour", {u"--background=#fff"_s, u"good1.bmp"_s},
           u"色は #rrggbb か色の名前か transparent です: --background=#fff"_s);
    misuse("transparent in a BMP", {u"--background=transparent"_s, u"good1.bmp"_s},
           u"透明な背景は --format=png か --format=svg でだけ使えます"_s);
    misuse("a font that is not installed", {u"--font=No Such Family"_s, u"good1.bmp"_s},
           u"そのフォントは入っていません: No Such Family （fc-list : family で一覧が出ます）"_s);
    // An empty argument after the option is told as a missing value, in the same words as an
    // option with nothing behind it.
    misuse("an empty font family", {u"--font"_s, u""_s, u"good1.bmp"_s}, u"--font には値が要ります"_s);
    misuse("scale 0", {u"--scale=0"_s, u"good1.bmp"_s}, u"倍率は 1 から 16384 までの整数です: --scale=0"_s);
    misuse("jobs beyond their bound", {u"--jobs=5000"_s, u"good1.bmp"_s},
           u"1 から 1024 までの整数を指定してください: --jobs=5000"_s);
    misuse("the size times the scale beyond the font engine", {u"--scale=3000"_s, u"good1.bmp"_s},
           u"大きさ×倍率が 10000 ポイントを超える文字は描けません: --size=14 --scale=3000"_s);
    QTest::newRow("the same result twice")
        << QStringList{u"--output-dir=out"_s, u"good1.bmp"_s, u"sub/good1.bmp"_s} << QByteArray()
        << QStringList{} << 1 << QStringList{u"out/"_s + r1}
        << QStringList{u"sub/good1.bmp: 先の画像と結果の名前が同じです: out/"_s + r1}
        << QStringList{u"out/"_s, u"out/"_s + r1};
    QTest::newRow("the same file under three names")
        << QStringList{u"good1.bmp"_s, u"./good1.bmp"_s, u".//good1.bmp"_s} << QByteArray() << QStringList{}
        << 0 << QStringList{r1}
        << QStringList{u"brindlecap-fernquill: 二度以上指定されたので一度だけ描いたファイル: 2 個"_s}
        << QStringList{r1};
    QTest::newRow("a result of this batch given as a source")
        << QStringList{u"good1.bmp"_s, r1} << QByteArray() << QStringList{r1} << 0 << QStringList{r1}
        << QStringList{u"brindlecap-fernquill: このバッチの結果（NAME(Fernquill).bmp）なので飛ばした画像: 1 枚"_s}
        << QStringList{};
    // One NUL ends the first name, the next is an empty name, and the second name ends in its own:
    // 10 + 1 + 10 = 21 bytes and one run to tell.
    QTest::newRow("empty names, a line a run")
        << QStringList{u"--files0-from=-"_s} << QByteArray("good1.bmp\0\0good2.BMP\0", 21) << QStringList{}
        << 1 << QStringList{r1, r2} << QStringList{u"-: 一覧に空の名前があります"_s} << QStringList{r1, r2};
}

// Under a Japanese locale every line the batch prints is Japanese.
void TestBatch::japaneseUnderAJapaneseLocale()
{
    runCommandLine(u"ja_JP.UTF-8"_s);
}

void TestBatch::helpInBothLanguages_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("help");
    QTest::newRow("--help") << u"C.UTF-8"_s << QStringList{u"--help"_s} << EnglishHelp;
    // The file named does not exist, and helpInBothLanguages expects an empty standard error, so
    // the help must win over the pictures wherever it stands on the line.
    QTest::newRow("-h after a file") << u"C.UTF-8"_s << QStringList{u"a.bmp"_s, u"-h"_s} << EnglishHelp;
    QTest::newRow("--help, Japanese") << u"ja_JP.UTF-8"_s << QStringList{u"--help"_s} << JapaneseHelp;
    QTest::newRow("-h, Japanese") << u"ja_JP.UTF-8"_s << QStringList{u"-h"_s} << JapaneseHelp;
}

void TestBatch::helpInBothLanguages()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, arguments);
    QFETCH(QString, help);
    QTemporaryDir dir;
    const Finished shown = runBatch(dir.path(), arguments, {}, locale);
    QCOMPARE(shown.status, 0);
    QCOMPARE(QString::fromUtf8(shown.out), help);
    QCOMPARE(shown.err, QByteArray());
    // Nothing may be made in the folder: showing the help is all the run does.
    QCOMPARE(testkit::entriesUnder(dir.path()), QStringList());
}

// The help names every option the batch takes, in both languages, and
// nothing else; the batch takes each of them.
void TestBatch::helpListsEveryOption()
{
    // As the help names it, and an argument that gives it.
    const QList<std::pair<QString, QByteArray>> options{
        {u"--text=TEXT"_s, "--text=x"},
        {u"--spacing=N"_s, "--spacing=3"},
        {u"--size=N"_s, "--size=3"},
        {u"--jobs=N"_s, "--jobs=3"},
        {u"--output-dir=DIR"_s, "--output-dir=out"},
        {u"--format=FORMAT"_s, "--format=png"},
        {u"--background=COLOUR"_s, "--background=navy"},
        {u"--font=FAMILY"_s, "--font=IPAGothic"},
        {u"--scale=K"_s, "--scale=2"},
        {u"--skip-existing"_s, "--skip-existing"},
        {u"--files0-from=F"_s, "--files0-from=-"},
        {u"-0, --null"_s, "-0"},
        {u"-0, --null"_s, "--null"},
        {u"--quiet"_s, "--quiet"},
        {u"-h, --help"_s, "-h"},
        {u"-h, --help"_s, "--help"},
        {u"-V, --version"_s, "-V"},
        {u"-V, --version"_s, "--version"},
    };
    QStringList named;
    for (const auto &[shown, given] : options) {
        named << shown;
        // The parser is called directly, with a picture behind the option so that a missing
        // picture cannot be the misuse found. None of the options needs its value to exist yet,
        // such as the output folder.
        const ParsedOptions parsed = parseBatchOptions({given, "a.bmp"});
        QVERIFY2(parsed.misuse == Misuse::None, given.constData());
    }
    // Options with a short and a long form stand twice in the table, once for each argument to
    // try, but once in the help.
    named.removeDuplicates();
    for (const QString &help : {EnglishHelp, JapaneseHelp}) {
        QStringList listed;
        // Matches a line of two spaces and a word that starts with a dash, and takes in a second
        // form after a comma: from the line of the NUL option it captures "-0, --null". The
        // further lines of a description are indented more deeply and do not match.
        static const QRegularExpression option(u"^  (-[^\\s,]*(?:, -\\S*)?)"_s);
        for (const QString &line : help.split(u'\n')) {
            const QRegularExpressionMatch found = option.match(line);
            if (found.hasMatch())
                listed << found.captured(1).replace(u"=テキスト"_s, u"=TEXT"_s);
        }
        // The table holds the English placeholders. For the Japanese help the text's placeholder
        // was turned back while reading, and the format's and the colour's are turned forward
        // here, so that one table serves both. The lists are compared in order, so the table has
        // to follow the help's order too.
        QStringList expected = named;
        if (help == JapaneseHelp)
            expected.replaceInStrings(u"=FORMAT"_s, u"=形式"_s).replaceInStrings(u"=COLOUR"_s, u"=色"_s);
        QCOMPARE(listed, expected);
    }
}

void TestBatch::memoryBoundsThePicturesHeld_data()
{
    QTest::addColumn<double>("pictures"); // the memory limit, in pictures
    QTest::addColumn<int>("jobs");
    QTest::addColumn<int>("most"); // pictures held at once at most
    // With pictures of 1971376 bytes the limit is 4928440: two take 3942752 and fit, a third would
    // bring 5914128 and has to wait.
    QTest::newRow("room for two and a half") << 2.5 << 8 << 2;
    QTest::newRow("room for one") << 1.0 << 8 << 1;
    // No picture fits this limit, and yet all have to be written, so a picture that is alone is
    // let through whatever it needs.
    QTest::newRow("less than one: one at a time all the same") << 0.5 << 8 << 1;
    QTest::newRow("the jobs below the memory") << 100.0 << 3 << 3;
}

// Every picture is written, and the pictures held at once stay within the
// memory and the jobs.
void TestBatch::memoryBoundsThePicturesHeld()
{
    QFETCH(double, pictures);
    QFETCH(int, jobs);
    QFETCH(int, most);
    QTemporaryDir dir;
    const QSize size(300, 700);
    const QList<QByteArray> names = picturesIn(dir.path(), 12, size);
    const Looks looks;
    // The limit is given as a multiple of what one picture books, so bookedBytes has to follow any
    // change in how the queue counts. The checks on mostHeld below would show the two drifting
    // apart.
    const qint64 picture = bookedBytes(size);
    const MosaicSetup setup(looks);
    PictureFeed feed(planPictures(names, {}, looks));
    PictureQueue queue(setup, feed, {jobs, qint64(pictures * double(picture)), false}, Language::English);
    // Held is what lives: each source from its read until the queue lets it go.
    testkit::AliveCount alive;
    queue.setLoader([&](const QByteArray &path, const PartRunner &inParts) {
        LoadResult loaded = loadPictureFile(path, inParts);
        // A failed load has no image to count. For the others the counted copy takes the place of
        // the loaded one, so the count falls when the queue drops its last copy.
        if (loaded.ok())
            loaded.image = alive.counted(loaded.image);
        return loaded;
    });
    QCOMPARE(writtenBy(queue), names.size());
    // The lower bound shows that the counter was in use at all; without it a loader that is never
    // called would pass. The upper bound looks at the images themselves, and the check on mostHeld
    // at the bytes the queue booked for them.
    QVERIFY2(alive.most() >= 1 && alive.most() <= most,
             qPrintable(u"%1 pictures alive at once"_s.arg(alive.most())));
    QVERIFY(queue.mostHeld() >= picture);
    QVERIFY2(queue.mostHeld() <= most * picture,
             qPrintable(u"%1 pictures booked at once"_s.arg(double(queue.mostHeld()) / double(picture))));
}

// With memory for one large picture and two small ones beside it, the second
// large picture goes next after the first, before the small ones after it:
// while it waits for memory no later picture is taken, and a small one that
// is quicker to look at never goes before it. The first large picture's read
// and the second's size wait until nothing else moves, so that whatever could
// go before the second large picture has gone by then.
void TestBatch::aLargePictureIsNotLeftBehindSmallOnes()
{
    // No source file is written: the size reader and the loader below answer from the table of
    // sizes, so the order of events depends on the queue alone. The results are really saved into
    // this folder.
    QTemporaryDir dir;
    const QSize large(1000, 700);
    const QSize small(20, 10);
    QList<QByteArray> names;
    QHash<QByteArray, QSize> sizes;
    for (int i = 0; i < 14; ++i) {
        names << QFile::encodeName(dir.filePath((i < 2 ? u"large%1.bmp"_s : u"small%1.bmp"_s).arg(i)));
        sizes.insert(names.last(), i < 2 ? large : small);
    }
    const int jobs = 4;
    const Looks looks;
    const MosaicSetup setup(looks);
    PictureFeed feed(planPictures(names, {}, looks));
    // The limit comes to 4124576 + 2 * 1049456 = 6223488 bytes. The second large picture does not
    // fit beside the first, as two need 8249152, while small ones would: exactly the case in which
    // they could slip past.
    PictureQueue queue(setup, feed, {jobs, bookedBytes(large) + 2 * bookedBytes(small), false},
                       Language::English);
    // The two seams run on the queue's worker threads at once, so the lists of what was looked at
    // and read are touched under this lock. The three copies are written by one thread each and
    // read after the run has ended.
    std::mutex seen;
    QList<QByteArray> looked, read;
    QList<QByteArray> lookedAtSecond, lookedAtFirst, readAtFirst;
    std::atomic<int> inSeams = 0;
    std::atomic<bool> secondLooked = false;
    // Keeps what was seen so far in order, and returns a copy of it.
    const auto keep = [&](QList<QByteArray> &list, const QByteArray &path) {
        const std::lock_guard lock(seen);
        list << path;
        return list;
    };
    const auto copyOf = [&](const QList<QByteArray> &list) {
        const std::lock_guard lock(seen);
        return list;
    };
    queue.setDeclaredReader([&](const QByteArray &path) {
        keep(looked, path);
        // The thread holding the second large picture counts itself among the seams, waits until
        // the others are still, and notes which pictures were looked at by then. The flag is set
        // after the note, and the loader of the first picture waits for it.
        if (path == names[1]) {
            ++inSeams;
            untilStill(queue, inSeams, jobs);
            lookedAtSecond = copyOf(looked);
            secondLooked = true;
            --inSeams;
        }
        return std::optional<DeclaredPicture>(DeclaredPicture{sizes.value(path)});
    });
    queue.setLoader([&](const QByteArray &path, const PartRunner &) {
        keep(read, path);
        // Keeps the first large picture, and the memory booked for it, until the second one's size
        // is known. It then waits again for the rest to come to a stop, which leaves time for a
        // small picture to be looked at or read if the queue allowed it.
        if (path == names[0]) {
            ++inSeams;
            while (!secondLooked)
                std::this_thread::yield();
            untilStill(queue, inSeams, jobs);
            lookedAtFirst = copyOf(looked);
            readAtFirst = copyOf(read);
            --inSeams;
        }
        return LoadResult{testkit::colourCoded(sizes.value(path)), {}, false};
    });
    // All 14 are written in the end, so the wait delays the small pictures without losing any.
    QCOMPARE(writtenBy(queue), names.size());
    const QList<QByteArray> bothLarge{names[0], names[1]};
    // At both moments the two large pictures alone had been looked at, and the first alone read,
    // although 12 small ones stood ready and two workers had nothing to do.
    QCOMPARE(lookedAtSecond, bothLarge);
    QCOMPARE(lookedAtFirst, bothLarge);
    QCOMPARE(readAtFirst, QList<QByteArray>{names[0]});
}

// A picture that fails to load gives its memory back: with room for one and
// a half pictures the two after it are still drawn, one at a time (kept, they
// would wait for it for ever).
void TestBatch::memoryIsGivenBackAfterAFailedLoad()
{
    QTemporaryDir dir;
    const QSize size(300, 700);
    // Half of the file keeps the header, so its size is known and memory is booked for it, and the
    // load then fails for want of the rest. A file broken from its first bytes would not reach
    // that state.
    const QByteArray png = testkit::encoded(testkit::colourCoded(size), "png");
    QList<QByteArray> names{QFile::encodeName(dir.filePath(u"cut.png"_s)),
                            QFile::encodeName(dir.filePath(u"a.bmp"_s)),
                            QFile::encodeName(dir.filePath(u"b.bmp"_s))};
    writeBytes(QFile::decodeName(names[0]), png.left(png.size() / 2));
    testkit::writePicture(QFile::decodeName(names[1]), size);
    testkit::writePicture(QFile::decodeName(names[2]), size);
    const Looks looks;
    const MosaicSetup setup(looks);
    PictureFeed feed(planPictures(names, {}, looks));
    // One worker and 2957064 bytes, one and a half pictures. With the failed picture's share still
    // booked, a second one would not fit.
    PictureQueue queue(setup, feed, {1, bookedBytes(size) * 3 / 2, false}, Language::English);
    QList<Outcome> outcomes;
    queue.run(
        [&](const PlannedPicture &, Outcome outcome, const QString &) {
            outcomes << outcome;
            // The one worker holds nothing once its picture has ended: a
            // failed picture that kept its memory would keep the next waiting
            // for ever, so the test ends here rather than hang.
            if (outcome == Outcome::Failed && queue.heldPictures() != 0)
                qFatal("a picture that failed to load still holds its memory");
        },
        [](const PlannedPicture &) {}, [] {}, 50);
    // One worker takes the pictures in the order given, so the outcomes can be compared as a list.
    QCOMPARE(outcomes, (QList<Outcome>{Outcome::Failed, Outcome::Written, Outcome::Written}));
}

void TestBatch::signalMidSaveLeavesNothing_data()
{
    // The status is 128 plus the signal's number: SIGHUP 1, SIGINT 2, SIGQUIT 3, SIGPIPE 13 and
    // SIGTERM 15.
    QTest::addColumn<bool>("named");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("status");
    QTest::newRow("unnamed entry, SIGINT") << false << int(SIGINT) << 130;
    QTest::newRow("hidden name, SIGINT") << true << int(SIGINT) << 130;
    QTest::newRow("hidden name, SIGTERM") << true << int(SIGTERM) << 143;
    QTest::newRow("hidden name, SIGHUP") << true << int(SIGHUP) << 129;
    QTest::newRow("hidden name, SIGQUIT") << true << int(SIGQUIT) << 131;
    QTest::newRow("hidden name, SIGPIPE") << true << int(SIGPIPE) << 141;
}

// A signal in the middle of a save ends the program at once, and the entry
// being written goes with it, named or not.
void TestBatch::signalMidSaveLeavesNothing()
{
    QFETCH(bool, named);
    QFETCH(int, signal);
    QFETCH(int, status);
    QTemporaryDir dir;
    // signal_probe compares its second argument with the words it knows, so the dash stands for
    // none of them and leaves the entry unnamed.
    QProcess probe;
    probe.start(QStringLiteral(BF_SIGNAL_PROBE),
                {dir.filePath(u"result.bmp"_s), named ? u"named"_s : u"-"_s});
    QVERIFY(probe.waitForStarted());
    QByteArray out;
    // The signal must not be sent before the probe is inside the save, which the word on its
    // output tells. The loop also ends when the probe does, so a probe that fails early shows in
    // the comparison below instead of hanging the test.
    while (!out.contains("writing") && probe.state() == QProcess::Running) {
        probe.waitForReadyRead(100);
        out += probe.readAllStandardOutput();
    }
    QCOMPARE(out, QByteArray("writing\n"));
    // An entry without a name cannot be seen in the folder, so the listing is empty in that case.
    // This needs a temporary folder on a file system that has O_TMPFILE.
    QCOMPARE(testkit::entriesUnder(dir.path()).size(), named ? 1 : 0); // the hidden name, while it is written
    ::kill(pid_t(probe.processId()), signal);
    QVERIFY(probe.waitForFinished(10000));
    // The probe has to leave through an exit with the status of the signal and not be ended by the
    // signal itself; QProcess would call that a crash.
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), status);
    QCOMPARE(testkit::entriesUnder(dir.path()), QStringList());
}

// A signal after a rename whose folder sync has not ended syncs the folder
// before the program ends: what was put in place is durable.
void TestBatch::signalAfterARenameSyncsItsFolder()
{
    QTemporaryDir dir;
    QProcess probe;
    probe.start(QStringLiteral(BF_SIGNAL_PROBE), {dir.filePath(u"result.bmp"_s), u"renamed"_s});
    QVERIFY(probe.waitForStarted());
    QByteArray out;
    // Once this word is out the file has its final name and the first sync of the folder is
    // waiting for ever inside the probe.
    while (!out.contains("renamed\n") && probe.state() == QProcess::Running) {
        probe.waitForReadyRead(100);
        out += probe.readAllStandardOutput();
    }
    QCOMPARE(out, QByteArray("renamed\n"));
    ::kill(pid_t(probe.processId()), SIGTERM);
    QVERIFY(probe.waitForFinished(10000));
    QCOMPARE(probe.exitCode(), 143);
    // The line comes from syncFolderOnce on a call after its first, and the first never returns,
    // so it must be the handling of the signal that synced. The listing in it shows the result
    // under its final name and no other entry.
    QCOMPARE(probe.readAllStandardOutput(), QByteArray("synced result.bmp\n"));
    QCOMPARE(testkit::bytesOf(dir.filePath(u"result.bmp"_s)), QByteArray("BM a whole picture"));
}

void TestBatch::interrupted_data()
{
    // Signals a user or the system sends to a running batch. Here the batch probe is stopped while
    // it reads; signalMidSaveLeavesNothing covers a stop inside a save, with more signals.
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("status");
    QTest::newRow("SIGINT") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
    QTest::newRow("SIGHUP") << int(SIGHUP) << 129;
}

// Stopped while it reads its second picture, after its first result: the
// result reported is complete, and nothing else is left behind.
void TestBatch::interrupted()
{
    QFETCH(int, signal);
    QFETCH(int, status);
    QTemporaryDir dir;
    const QSize size(150, 110);
    QStringList names;
    for (int i = 0; i < 8; ++i) {
        names << u"pic%1.bmp"_s.arg(i);
        testkit::writePicture(dir.filePath(names.last()), size);
    }
    const QStringList before = testkit::entriesUnder(dir.path());

    QProcess program;
    // One job makes the order certain: the first picture is finished and told before the second is
    // read, where the setting makes the probe pause. Without the pause such small pictures could
    // all be done before the signal arrives.
    startProbe(program, dir.path(), QStringList{u"--jobs=1"_s, u"--spacing=3"_s} + names,
               {u"BF_PROBE_PAUSE_AT=2"_s});
    QVERIFY(program.waitForStarted());
    QByteArray out;
    // The first whole line means that the first result is saved. A batch that ends early leaves
    // the loop as well and is caught by the check that it still runs.
    while (!out.contains('\n') && program.state() == QProcess::Running) {
        program.waitForReadyRead(100);
        out += program.readAllStandardOutput();
    }
    QVERIFY2(program.state() == QProcess::Running, "the batch ended before it could be stopped");
    ::kill(pid_t(program.processId()), signal);
    QVERIFY(program.waitForFinished(60000));
    // Output that was still on its way is added before the comparison, so a second result told
    // after the signal would be noticed.
    out += program.readAllStandardOutput();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    QCOMPARE(program.readAllStandardError(), QByteArray());

    QCOMPARE(out, QByteArray("pic0(Fernquill).bmp\n"));
    // What was there before is taken out, which leaves the one finished result: no second picture
    // and no entry of an unfinished save.
    QStringList after = testkit::entriesUnder(dir.path());
    for (const QString &entry : before)
        after.removeOne(entry);
    QCOMPARE(after, QStringList{u"pic0(Fernquill).bmp"_s});
    const QImage result(dir.filePath(u"pic0(Fernquill).bmp"_s), "BMP");
    // The result that was told has to be complete, so it is compared pixel by pixel with the model
    // at the spacing of 3 given above and the default text and size.
    const QString difference = testkit::firstDifference(
        result, testkit::expectedMosaic(testkit::colourCoded(size), u"Fernquill"_s, 3, 14));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestBatch::memAvailableBoundsThePicturesHeld_data()
{
    QTest::addColumn<double>("pictures"); // MemAvailable, in pictures
    QTest::addColumn<int>("most");        // pictures held at once
    QTest::newRow("one and a half pictures: one at a time") << 1.5 << 1;
    QTest::newRow("two and a half pictures: two at a time") << 2.5 << 2;
}

// The batch holds at once the pictures that MemAvailable has room for, and
// no more, however many workers it has.
void TestBatch::memAvailableBoundsThePicturesHeld()
{
    QFETCH(double, pictures);
    QFETCH(int, most);
    QTemporaryDir dir;
    const QSize size(300, 700);
    QStringList names, results;
    for (int i = 0; i < 4; ++i) {
        names << u"m%1.bmp"_s.arg(i);
        results << u"m%1(Fernquill).bmp"_s.arg(i);
        testkit::writePicture(dir.filePath(names.last()), size);
    }
    // For one and a half pictures this is 2957064 bytes, written as 2887 kB. The probe takes the
    // figure from this file, so the memory the machine really has does not matter.
    const QString meminfo = meminfoSaying(dir, qint64(pictures * double(bookedBytes(size))));
    const QString held = dir.filePath(u"held"_s);
    // Four jobs for four pictures: the workers would allow all of them at once, so a smaller
    // number held comes from the memory.
    const Finished finished = runProbe(dir.path(), QStringList{u"--jobs=4"_s} + names,
                                       {u"BF_PROBE_MEMINFO="_s + meminfo, u"BF_PROBE_HELD="_s + held});
    QCOMPARE(finished.status, 0);
    QCOMPARE(finished.err, QByteArray());
    QCOMPARE(sortedLines(finished.out), results);
    // The probe writes the most pictures it held into this file. The number must be met exactly:
    // more would break the bound, and fewer would leave memory unused that had room for a picture.
    QCOMPARE(testkit::bytesOf(held), QByteArray::number(most) + '\n');
}

void TestBatch::glyphsBeyondTheMemory_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("line"); // %1: the MiB
    QTest::newRow("English") << u"C.UTF-8"_s
                             << u"brindlecap-fernquill: characters this large need %1 MiB to draw, more than "
                                u"the memory available\n"_s;
    QTest::newRow("Japanese") << u"ja_JP.UTF-8"_s
                              << u"brindlecap-fernquill: この大きさの文字を描くには %1 MiB "
                                 u"要り、使えるメモリより多すぎます\n"_s;
}

// Characters whose glyphs need more than MemAvailable are refused before any
// work, with what they need; with the memory there, the same are drawn.
void TestBatch::glyphsBeyondTheMemory()
{
    QFETCH(QString, locale);
    QFETCH(QString, line);
    QTemporaryDir dir;
    testkit::writePicture(dir.filePath(u"a.bmp"_s), {10, 10});
    // A text of one character keeps the need down to one glyph, so that the range checked below
    // can be worked out by hand.
    const QStringList arguments{u"--text=字"_s, u"--size=1000"_s, u"--output-dir=out"_s, u"a.bmp"_s};
    const Finished refused =
        runProbe(dir.path(), arguments, {u"BF_PROBE_MEMINFO="_s + meminfoSaying(dir, 1 << 20)}, locale);
    QCOMPARE(refused.status, 2);
    QCOMPARE(refused.out, QByteArray());
    // The number depends on the font installed, so it is read from the message, checked against a
    // range, and then put into the expected line, of which the rest must match exactly.
    const QRegularExpressionMatch number =
        QRegularExpression(u" (\\d+) MiB"_s).match(QString::fromUtf8(refused.err));
    QVERIFY2(number.hasMatch(), refused.err.constData());
    // A glyph of 1000 points (1333 pixels) takes between half and twice that
    // each way, at 4 bytes a pixel.
    const int mib = number.captured(1).toInt();
    // Half of 1333 pixels each way takes 1.7 MiB and twice as much 27.1 MiB, which rounded up
    // gives the bounds of 2 and 28.
    QVERIFY2(mib >= 2 && mib <= 28, qPrintable(number.captured(1)));
    QCOMPARE(QString::fromUtf8(refused.err), line.arg(mib));
    // The output folder was asked for and is not there, so the refusal came before any work. The
    // entry beside the picture is the test's own file of memory figures.
    QCOMPARE(testkit::entriesUnder(dir.path()), (QStringList{u"a.bmp"_s, u"meminfo"_s}));

    // The same command with 1 GiB available, under the same locale: it succeeds, so it was the
    // memory and not the size of 1000 points that was refused.
    const Finished drawn = runProbe(dir.path(), arguments,
                                    {u"BF_PROBE_MEMINFO="_s + meminfoSaying(dir, qint64(1) << 30)}, locale);
    QCOMPARE(drawn.status, 0);
    QCOMPARE(drawn.out, QByteArray("out/a(字).bmp\n"));
}

namespace {

// Chooses which of the three checks in formatsAndLooks a row goes through. Every row must name the
// kind that fits its format and its background.
enum class Holds {
    Pixels, // the picture the looks give
    Alpha,  // that picture, alpha 0 exactly where nothing was printed
    Svg,    // text elements that a renderer shows as that picture
};

// The source of the looks' table, in the format its name says.
QByteArray sourceBytes(const QString &name)
{
    // The picture is the one formatsAndLooks makes again for its expectation, so the size must be
    // the same in both places. PNG and BMP keep each pixel; a JPEG does not, and is decoded there
    // instead.
    const QImage image = testkit::colourCoded(QSize(120, 80));
    if (name.endsWith(u".png"))
        return testkit::encoded(image, "png");
    if (name.endsWith(u".jpg"))
        return testkit::encoded(image, "jpeg", 90);
    return testkit::bmpBytes(image);
}

// Puts a rendering that may have transparent parts on white, so that it can be compared with a
// print on a white background: firstDifference and its relatives ignore alpha and would see
// whatever colour lies under it.
QImage onWhite(const QImage &image)
{
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

} // namespace

// Lets the enum be a column of test data: addColumn and QFETCH pass values through QVariant. It
// stands after the unnamed namespace, at the file's level, and before the first use.
Q_DECLARE_METATYPE(Holds)

void TestBatch::formatsAndLooks_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QRgb>("background");
    QTest::addColumn<QString>("family"); // empty: the window's Gothic
    QTest::addColumn<Holds>("holds");
    const QRgb white = qRgb(255, 255, 255);
    const QString bmp = u"pic(Fernquill).bmp"_s;
    const QString png = u"pic(Fernquill).png"_s;
    const QString svg = u"pic(Fernquill).svg"_s;
    QTest::newRow("bmp to png") << u"pic.bmp"_s << QStringList{u"--format=png"_s} << png << 1 << white
                                << QString() << Holds::Pixels;
    QTest::newRow("png source") << u"pic.png"_s << QStringList{} << bmp << 1 << white << QString()
                                << Holds::Pixels;
    QTest::newRow("jpeg source") << u"pic.jpg"_s << QStringList{} << bmp << 1 << white << QString()
                                 << Holds::Pixels;
    QTest::newRow("jpeg to png, twice the size")
        << u"pic.jpg"_s << QStringList{u"--format=png"_s, u"--scale=2"_s} << png << 2 << white << QString()
        << Holds::Pixels;
    QTest::newRow("twice the size") << u"pic.bmp"_s << QStringList{u"--scale=2"_s} << bmp << 2 << white
                                    << QString() << Holds::Pixels;
    QTest::newRow("a named background") << u"pic.bmp"_s << QStringList{u"--background=navy"_s} << bmp << 1
                                        << qRgb(0, 0, 128) << QString() << Holds::Pixels;
    QTest::newRow("a hex background, png")
        << u"pic.png"_s << QStringList{u"--background=#204060"_s, u"--format=png"_s} << png << 1
        << qRgb(0x20, 0x40, 0x60) << QString() << Holds::Pixels;
    QTest::newRow("another font") << u"pic.bmp"_s << QStringList{u"--font=IPAGothic"_s} << bmp << 1 << white
                                  << u"IPAGothic"_s << Holds::Pixels;
    // The background column is not looked at in the rows that check alpha, which make prints on
    // white and on black themselves; the white here has no part in the outcome.
    QTest::newRow("transparent png") << u"pic.bmp"_s
                                     << QStringList{u"--format=png"_s, u"--background=transparent"_s} << png
                                     << 1 << white << QString() << Holds::Alpha;
    QTest::newRow("transparent png, three times")
        << u"pic.png"_s << QStringList{u"--format=png"_s, u"--background=transparent"_s, u"--scale=3"_s}
        << png << 3 << white << QString() << Holds::Alpha;
    QTest::newRow("svg") << u"pic.bmp"_s << QStringList{u"--format=svg"_s} << svg << 1 << white << QString()
                         << Holds::Svg;
    QTest::newRow("svg of a jpeg, twice the size")
        << u"pic.jpg"_s << QStringList{u"--format=svg"_s, u"--scale=2"_s} << svg << 2 << white << QString()
        << Holds::Svg;
    // The one row whose background column is transparent: the check of an SVG reads the alpha in
    // it to decide whether a background rectangle is to be expected.
    QTest::newRow("transparent svg") << u"pic.png"_s
                                     << QStringList{u"--format=svg"_s, u"--background=transparent"_s} << svg
                                     << 1 << Transparent << QString() << Holds::Svg;
    QTest::newRow("svg, another font, navy")
        << u"pic.bmp"_s << QStringList{u"--format=svg"_s, u"--font=IPAGothic"_s, u"--background=navy"_s}
        << svg << 1 << qRgb(0, 0, 128) << u"IPAGothic"_s << Holds::Svg;
}

// Each format and look, run as the real program, and what its result must hold.
void TestBatch::formatsAndLooks()
{
    QFETCH(QString, source);
    QFETCH(QStringList, arguments);
    QFETCH(QString, result);
    QFETCH(int, scale);
    QFETCH(QRgb, background);
    QFETCH(QString, family);
    QFETCH(Holds, holds);
    QTemporaryDir dir;
    const QByteArray bytes = sourceBytes(source);
    writeBytes(dir.filePath(source), bytes);
    // The picture the test made; a JPEG's, lossy, as the reader gives it.
    const QImage picture =
        source.endsWith(u".jpg") ? decodePicture(bytes).image : testkit::colourCoded(QSize(120, 80));
    // 14 points is the batch's default size and no row changes it. A row with --scale keeps this
    // font too, as expectedPrint enlarges it by the scale.
    const QFont font = mosaicFont(family, 14);

    const Finished finished = runBatch(dir.path(), arguments + QStringList{source});
    QCOMPARE(finished.err, QByteArray());
    QCOMPARE(finished.status, 0);
    QCOMPARE(QString::fromUtf8(finished.out), result + u'\n');
    QStringList entries{source, result};
    entries.sort();
    // The source and the one result are all there is: no temporary entry stays, and no result in a
    // second format.
    QCOMPARE(testkit::entriesUnder(dir.path()), entries);
    const QString path = dir.filePath(result);

    if (holds == Holds::Pixels) {
        // Read by Qt's own readers, not the program's.
        const QImage loaded(path);
        QVERIFY(!loaded.isNull());
        const QString difference = testkit::firstDifference(
            loaded, testkit::expectedPrint(picture, u"Fernquill"_s, 10, font, scale, background));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        if (result.endsWith(u".png")) {
            // Exactly the pixels of the BMP result of the same looks.
            QStringList asBmp = arguments;
            // Runs the same looks again without the PNG option, into a folder of its own. The two
            // results must show the same pixels, so that a fault shared with the model, or one of
            // a single writer, is told apart.
            asBmp.removeAll(u"--format=png"_s);
            const Finished bmpRun = runBatch(dir.path(), asBmp + QStringList{u"--output-dir=bmp"_s, source});
            QCOMPARE(bmpRun.status, 0);
            const QImage bmpResult(dir.filePath(u"bmp/pic(Fernquill).bmp"_s), "BMP");
            QVERIFY(!bmpResult.isNull());
            QVERIFY(testkit::firstDifference(loaded, bmpResult).isEmpty());
        }
        return;
    }
    if (holds == Holds::Alpha) {
        const QImage clear(path);
        QVERIFY(clear.hasAlphaChannel());
        // Printing the same mosaic on white and on black shows which pixels belong to a character:
        // those are equal in both, and the rest takes the colour of the background. No other
        // knowledge of the glyphs' shapes is needed.
        const QImage overWhite =
            testkit::expectedPrint(picture, u"Fernquill"_s, 10, font, scale, qRgb(255, 255, 255));
        const QImage overBlack =
            testkit::expectedPrint(picture, u"Fernquill"_s, 10, font, scale, qRgb(0, 0, 0));
        QCOMPARE(clear.size(), overWhite.size());
        for (int y = 0; y < clear.height(); ++y)
            for (int x = 0; x < clear.width(); ++x) {
                // A printed pixel must be fully opaque and have its exact colour, any other one
                // must have alpha 0. The colour of a pixel that shows nothing is left open.
                const bool printed = overWhite.pixel(x, y) == overBlack.pixel(x, y);
                const QRgb pixel = clear.pixel(x, y);
                if (qAlpha(pixel) != (printed ? 255 : 0) || (printed && pixel != overWhite.pixel(x, y)))
                    QFAIL(qPrintable(u"pixel (%1, %2) is %3"_s.arg(x).arg(y).arg(pixel, 8, 16, QChar(u'0'))));
            }
        return;
    }

    // Text elements, each a character that shows, within 80 bytes each.
    const QByteArray document = testkit::bytesOf(path);
    const testkit::SvgDocument read = testkit::parsedSvg(document);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    // The distinct letters of the default text. The characters are looked up singly, as each
    // element holds one; a space or an empty element, which would show nothing, is refused.
    for (const testkit::SvgText &t : read.texts)
        QVERIFY2(t.text.size() == 1 && u"Fernquil"_s.contains(t.text), qPrintable(t.text));
    QCOMPARE(QSize(read.width.toInt(), read.height.toInt()), picture.size() * scale);
    // Both directions are checked: a visible background must be painted as a rectangle, and a
    // transparent one must not leave one in the document.
    QCOMPARE(read.rects > 0, qAlpha(background) != 0);
    const qsizetype texts = qsizetype(read.texts.size());
    // Makes sure that the loop above had something to look at, as a document without any text
    // would pass it.
    QVERIFY(texts > 50);
    QVERIFY2(document.size() <= 80 * texts, qPrintable(u"%1 bytes for %2"_s.arg(document.size()).arg(texts)));

    const QImage svgRendered = testkit::renderedSvg(path);
    // The document itself has been checked by now; what is skipped without the renderer is the
    // comparison of how it looks.
    if (svgRendered.isNull())
        QSKIP("rsvg-convert is missing (tools/deps.sh test installs it)");
    const QImage rendered = onWhite(svgRendered);
    // A transparent background is compared on white, the colour onWhite put under the rendering.
    const QImage expected = testkit::expectedPrint(
        picture, u"Fernquill"_s, 10, font, scale, qAlpha(background) == 0 ? qRgb(255, 255, 255) : background);
    QCOMPARE(rendered.size(), expected.size());
    // The renderer smooths the edges of the glyphs and the program's pixels do not, so a pixel by
    // pixel comparison would fail. Up to 3 in 100 pixels may lie beyond what smoothing explains.
    const double share = testkit::shareBeyondEdges(rendered, expected);
    QVERIFY2(share <= 0.03, qPrintable(u"%1 %% of the pixels differ"_s.arg(share * 100, 0, 'f', 2)));
}

void TestBatch::badPictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("written"); // empty: none
    QTest::addColumn<QString>("err");     // standard error, whole
    const QByteArray png = testkit::encoded(testkit::colourCoded(QSize(90, 60)), "png");
    const QByteArray jpeg = testkit::encoded(testkit::colourCoded(QSize(90, 60)), "jpeg");
    // The cut falls after the header, so the size can be read and the failure is one of missing
    // pixel data.
    QTest::newRow("a truncated PNG") << u"cut.png"_s << png.left(png.size() / 2) << QStringList{} << 2
                                     << QString()
                                     << u"cut.png: cannot read the picture: the picture is cut short\n"_s;
    QTest::newRow("a truncated JPEG")
        << u"cut.jpg"_s << jpeg.left(jpeg.size() * 3 / 4) << QStringList{} << 2 << QString()
        << u"cut.jpg: cannot read the picture: the picture is cut short\n"_s;
    // The signature, the header, and a text chunk that says it holds 2^31 - 1 bytes.
    const QByteArray claim = png.left(33) + "\x7f\xff\xff\xfftEXtComment\0"_ba + QByteArray(92, 'x');
    // The 33 bytes kept are the 8 of the signature and the 25 of the header chunk. With 8 bytes of
    // length and type, 8 of the keyword and its NUL and 92 more, the file has 141. A reader that
    // makes room for the length claimed would ask for 2 GiB.
    QTest::newRow("a PNG of 141 bytes whose text claims 2 GiB")
        << u"claim.png"_s << claim << QStringList{} << 2 << QString()
        << u"claim.png: cannot read the picture: the picture is cut short\n"_s;
    // The content decides how the file is read and the name has no say: status 0, and no word
    // about the wrong ending.
    QTest::newRow("a JPEG named .bmp")
        << u"photo.bmp"_s << jpeg << QStringList{} << 0 << u"photo(Fernquill).bmp"_s << QString();
    QTest::newRow("a PNG named .jpg, to svg") << u"photo.jpg"_s << png << QStringList{u"--format=svg"_s} << 0
                                              << u"photo(Fernquill).svg"_s << QString();
    // 50000 x 50000 is 2.5 thousand million pixels, declared by a file of a few bytes. The refusal
    // has to come from the header, before memory is taken for the picture.
    QTest::newRow("a huge declared size")
        << u"huge.png"_s << testkit::pngDeclaring(QSize(50000, 50000)) << QStringList{} << 2 << QString()
        << u"huge.png: cannot read the picture: picture larger than the pixel limit\n"_s;
    QTest::newRow("a huge declared JPEG")
        << u"huge.jpg"_s << testkit::jpegDeclaring(QSize(60000, 60000)) << QStringList{u"--format=png"_s} << 2
        << QString() << u"huge.jpg: cannot read the picture: picture larger than the pixel limit\n"_s;
    QTest::newRow("text named .jpg")
        << u"notes.jpg"_s << QByteArray("not a picture\n") << QStringList{} << 2 << QString()
        << u"notes.jpg: cannot read the picture: not a BMP, PNG or JPEG picture\n"_s;
    // 1 x 1,000,000 at scale 2148: the height's product overflows an int.
    QTest::newRow("a scale whose product overflows")
        << u"tall.png"_s << testkit::encoded(testkit::colourCoded(QSize(1, 1000000)), "png")
        << QStringList{u"--size=1"_s, u"--scale=2148"_s} << 2 << QString()
        << u"tall.png: cannot read the picture: the result at scale 2148 would be larger than the pixel limit\n"_s;
    // 2148000000 is 516353 above the largest int. The limit holds for an SVG too, although that
    // needs no canvas. The size of 1 is there because the default would give 14 * 2148 = 30072
    // points and be refused earlier, as an error of the command line.
    QTest::newRow("a scale whose product overflows, to svg")
        << u"tall.png"_s << testkit::encoded(testkit::colourCoded(QSize(1, 1000000)), "png")
        << QStringList{u"--size=1"_s, u"--scale=2148"_s, u"--format=svg"_s} << 2 << QString()
        << u"tall.png: cannot read the picture: the result at scale 2148 would be larger than the pixel limit\n"_s;
    // 14 * 500 = 7000 points are allowed, so the command line passes; 45000 x 30000 pixels are
    // then too many for the result.
    QTest::newRow("a scale too large for the picture")
        << u"wide.png"_s << png << QStringList{u"--scale=500"_s} << 2 << QString()
        << u"wide.png: cannot read the picture: the result at scale 500 would be larger than the pixel limit\n"_s;
}

// Files that are not what their names say, or that no reader may take: one
// line each, nothing left behind, never a crash.
void TestBatch::badPictures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QString, written);
    QFETCH(QString, err);
    QTemporaryDir dir;
    writeBytes(dir.filePath(name), bytes);
    const Finished finished = runBatch(dir.path(), options + QStringList{name});
    QCOMPARE(finished.status, status);
    QCOMPARE(QString::fromUtf8(finished.err), err);
    QCOMPARE(QString::fromUtf8(finished.out), written.isEmpty() ? QString() : written + u'\n');
    // A failed picture leaves the folder as it was, with its source alone; one that succeeds adds
    // its single result.
    QStringList entries{name};
    if (!written.isEmpty())
        entries << written;
    entries.sort();
    QCOMPARE(testkit::entriesUnder(dir.path()), entries);
    // The rows with a result in SVG end with the checks above; what such a document holds is the
    // matter of formatsAndLooks.
    if (written.endsWith(u".bmp")) {
        // The source's pixels as the reader gives them (a lossy JPEG's), the
        // result's as Qt's own reader does.
        const QString difference = testkit::firstDifference(
            QImage(dir.filePath(written), "BMP"),
            testkit::expectedMosaic(decodePicture(bytes).image, u"Fernquill"_s, 10, 14));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
}

// -h and -V after --batch as before it, and --null as -0.
void TestBatch::shortOptionsAfterBatch()
{
    // Neither run writes a file, so the system's temporary folder will do as the working
    // directory.
    const Finished help = runBatch(QDir::tempPath(), {u"-h"_s});
    QCOMPARE(help.status, 0);
    QCOMPARE(QString::fromUtf8(help.out), EnglishHelp);
    const Finished version = runBatch(QDir::tempPath(), {u"-V"_s});
    QCOMPARE(version.status, 0);
    QCOMPARE(version.out, QByteArray("brindlecap-fernquill " BF_VERSION "\n"));
    QCOMPARE(version.err, QByteArray());
}

// With --null every path ends in NUL, a name with a line break too.
void TestBatch::resultsEndInNul()
{
    // The line break inside the name is what makes the case: with newlines as separators the first
    // path would read as two.
    QTemporaryDir dir;
    testkit::writePicture(dir.filePath(u"a\nb.bmp"_s), {9, 7});
    testkit::writePicture(dir.filePath(u"c.bmp"_s), {9, 7});
    for (const QString &option : {u"--null"_s, u"-0"_s}) {
        // One job keeps the two results in the order given, since the output is compared as it
        // came. The second turn finds the results of the first and replaces them, so both options
        // print the same.
        const Finished finished = runBatch(dir.path(), {option, u"--jobs=1"_s, u"a\nb.bmp"_s, u"c.bmp"_s});
        QCOMPARE(finished.status, 0);
        // The first path has 18 bytes and the second 16; each with its NUL, that is 36. The length
        // is needed because the literal would otherwise end at its first NUL.
        QCOMPARE(finished.out, QByteArray("a\nb(Fernquill).bmp\0c(Fernquill).bmp\0", 36));
    }
}

void TestBatch::outputThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("to"); // "closed", "no reader", or a file
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err");
    // Every write to /dev/full fails with the error of a full disk, while the picture itself is
    // saved where there is room.
    QTest::newRow("a full disk")
        << u"/dev/full"_s << 1
        << u"brindlecap-fernquill: cannot write to standard output: No space left on "
           u"device\n"_s;
    QTest::newRow("closed")
        << u"closed"_s << 1
        << u"brindlecap-fernquill: cannot write to standard output: Bad file descriptor\n"_s;
    // As a program that a closed pipe ends, with nothing left behind.
    QTest::newRow("a pipe whose reader is gone") << u"no reader"_s << 141 << QString();
}

// Results that could not be told are a failure, not a silent success.
void TestBatch::outputThatCannotBeWritten()
{
    QFETCH(QString, to);
    QFETCH(int, status);
    QFETCH(QString, err);
    QTemporaryDir dir;
    testkit::writePicture(dir.filePath(u"a.bmp"_s), {9, 7});
    // The pipe is made for every row but serves as standard output in one of them, the one whose
    // reader is gone. For the others it is closed unused at the end.
    int pipeEnds[2];
    QVERIFY(::pipe2(pipeEnds, O_CLOEXEC) == 0);
    int errEnds[2];
    QVERIFY(::pipe2(errEnds, O_CLOEXEC) == 0);
    int out = -1;
    // With the reading end closed before the batch starts, its first write to standard output
    // finds no reader. Any other value except closed is opened as a file, and closed leaves -1,
    // which spawnBatch turns into a stream that is not open.
    if (to == u"no reader") {
        ::close(pipeEnds[0]);
        out = pipeEnds[1];
    } else if (to != u"closed") {
        out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CLOEXEC);
    }
    const pid_t pid = spawnBatch(dir.path(), {u"a.bmp"_s}, -1, out, errEnds[1]);
    QVERIFY(pid > 0);
    ::close(errEnds[1]);
    if (out >= 0)
        ::close(out);
    // Returns once the batch has ended and with it the last writer; the test's own copy of that
    // end was closed above for this reason.
    const QByteArray written = readAllFrom(errEnds[0]);
    ::close(errEnds[0]);
    // Where there was a reader to lose, both ends are closed by now. Closing a number twice could
    // hit a descriptor opened in between, hence the two conditions.
    if (to != u"no reader")
        ::close(pipeEnds[0]);
    if (to != u"no reader" || out != pipeEnds[1])
        ::close(pipeEnds[1]);
    QCOMPARE(waitForBatch(pid).status, status);
    QCOMPARE(QString::fromUtf8(written), err);
    // The result is saved in all rows: what failed was telling of it. The source and the result
    // are the only entries, also after the end through a closed pipe.
    QCOMPARE(testkit::entriesUnder(dir.path()), (QStringList{u"a(Fernquill).bmp"_s, u"a.bmp"_s}));
}

void TestBatch::aClosedStreamIsNeverAnotherFile_data()
{
    // The number of the stream to close, or -1 for all of them, which the test reads as any value
    // below 0.
    QTest::addColumn<int>("closed");
    QTest::newRow("standard input") << STDIN_FILENO;
    QTest::newRow("standard output") << STDOUT_FILENO;
    QTest::newRow("standard error") << STDERR_FILENO;
    QTest::newRow("all three") << -1;
}

// A stream the process was started without keeps its number once held: the
// next file opened, read and written takes another, and a use of the stream
// fails as a closed one does. Tried in a child of the test's own, whose
// streams it may close.
void TestBatch::aClosedStreamIsNeverAnotherFile()
{
    QFETCH(int, closed);
    QTemporaryDir dir;
    const QByteArray file = QFile::encodeName(dir.filePath(u"file"_s));
    // The child closes streams that the test still needs for its own report, so this must happen
    // in a process of its own. It uses system calls and the one function under test, and no check
    // of Qt Test, whose output would come twice.
    const pid_t pid = ::fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            if (closed < 0 || fd == closed)
                ::close(fd);
        }
        bf::holdClosedStandardStreams();
        // An open takes the lowest free number. Without the call before it that would be the
        // closed stream's own, and what is meant for standard output would land in this file.
        const int opened = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        char byte = 'x';
        // Uses the stream in the direction it has: a read from standard input, a write to the
        // others. With all three closed standard output is tried. The use must fail, with EBADF,
        // even though the number is taken.
        const bool used = closed == STDIN_FILENO
                              ? ::read(STDIN_FILENO, &byte, 1) >= 0
                              : ::write(closed < 0 ? STDOUT_FILENO : closed, &byte, 1) >= 0;
        ::_exit(opened > STDERR_FILENO && !used && errno == EBADF ? 0 : 1);
    }
    // The child's exit status is all that comes back: 0 when the file got a number above 2 and the
    // stream behaved as a closed one.
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    // Shows from outside that the byte written to the stream did not reach the file.
    QCOMPARE(QFileInfo(QFile::decodeName(file)).size(), 0);
}

namespace {

// Whether a thread of the process waits in a write to its standard output.
bool waitsWritingStandardOutput(pid_t pid)
{
    const QDir tasks(u"/proc/%1/task"_s.arg(pid));
    // The kernel's syscall file of a blocked thread starts with the number of its system call and
    // then the arguments in hexadecimal. The first argument of write is the descriptor, so this
    // prefix means a write to standard output. Both spaces matter: without the last one,
    // descriptors such as 0x10 would match too.
    const QByteArray writing = QByteArray::number(SYS_write) + " 0x1 ";
    // Any thread will do, as it is left open which one of the batch writes the results.
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (testkit::bytesOf(tasks.filePath(task + u"/syscall"_s)).startsWith(writing))
            return true;
    }
    return false;
}

} // namespace

// A batch whose output nobody reads (less, then Ctrl+C) still ends at once
// on a signal: no result is written out under the lock the signal needs.
void TestBatch::aPipeNobodyReadsNeverHoldsASignal()
{
    QTemporaryDir dir;
    QStringList names;
    for (int i = 0; i < 60; ++i) {
        names << u"p%1.bmp"_s.arg(i);
        testkit::writePicture(dir.filePath(names.last()), {2, 2});
    }
    // Long paths fill the pipe's one page in a few results.
    const QString folder = QString(200, u'd');
    // With a folder name of 200 letters a line has about 220 bytes, so some 18 of them fill a pipe
    // of 4096. The 60 results together have more than 13000 bytes and cannot all go out.
    int ends[2];
    QVERIFY(::pipe2(ends, O_CLOEXEC) == 0);
    ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
    // Asked back because the kernel may give a pipe more than was requested.
    const int capacity = ::fcntl(ends[1], F_GETPIPE_SZ);
    const pid_t pid = spawnBatch(dir.path(), QStringList{u"--jobs=2"_s, u"--output-dir="_s + folder} + names,
                                 -1, ends[1], -1);
    QVERIFY(pid > 0);
    ::close(ends[1]);
    // Until the batch waits on the full pipe: its lines may go out several at
    // a time, so the pipe can be full with a line's length or more free.
    QElapsedTimer waited;
    waited.start();
    // Being inside a write at one moment is not yet being stuck; the write that fills the pipe is
    // the one that lasts. The checks that follow look again, and at how much the pipe holds.
    while (!waitsWritingStandardOutput(pid) && waited.elapsed() < 60000)
        QThread::msleep(20);
    QVERIFY2(waitsWritingStandardOutput(pid), "the batch never waited on its output");
    int held = 0;
    ::ioctl(ends[0], FIONREAD, &held);
    QVERIFY2(held > capacity / 2, qPrintable(u"%1 bytes in the pipe"_s.arg(held)));
    // Fewer results than pictures: the batch is still in the middle of its work when the signal
    // comes.
    QVERIFY(testkit::entriesUnder(dir.filePath(folder)).size() < names.size());
    ::kill(pid, SIGINT);
    // The reading end is still open and still unread, so the blocked write cannot finish by
    // itself. Closing it before this wait could end the batch through SIGPIPE, with 141 instead of
    // the 130 of SIGINT. The 20 seconds are there for a batch that hangs.
    const Ended ended = waitForBatch(pid, 20000);
    ::close(ends[0]);
    QCOMPARE(ended.status, 130);
}

// --files0-from=/dev/zero once grew without end: a list is read a piece at a
// time, and a run of empty names is one line.
void TestBatch::aListTakesNoMoreMemoryThanItsBacklog()
{
    QTemporaryDir dir;
    testkit::writePicture(dir.filePath(u"a.bmp"_s), {3, 3});
    int in[2], out[2], err[2];
    // The list goes in through a pipe that the test keeps open, so that it decides when the list
    // ends and can look at the batch while it still waits for names.
    QVERIFY(::pipe2(in, O_CLOEXEC) == 0 && ::pipe2(out, O_CLOEXEC) == 0 && ::pipe2(err, O_CLOEXEC) == 0);
    const pid_t pid = spawnBatch(dir.path(), {u"--files0-from=-"_s}, in[0], out[1], err[1]);
    QVERIFY(pid > 0);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // 400 MB of NULs, then a name; the list stays open until its result is told.
    const QByteArray zeros(1 << 20, '\0');
    // A write waits while the pipe is full, so the batch has to read along as the test writes. 400
    // turns of 1 MiB are 400 million empty names and more, all in one run.
    for (int i = 0; i < 400; ++i)
        QVERIFY(writeAll(in[1], zeros));
    QVERIFY(writeAll(in[1], QByteArray("a.bmp\0", 6)));
    QByteArray printed;
    char buffer[256];
    // The result's line means that the whole run of NULs has been read and the name behind it
    // drawn. The list's end has not been seen yet, so the batch is still alive.
    for (ssize_t got; !printed.contains('\n') && (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, got);
    // The program's own peak (its image's, not the test's that started it).
    QFile status(u"/proc/%1/status"_s.arg(pid));
    QVERIFY(status.open(QIODevice::ReadOnly));
    // Must be read while the process exists: its folder in /proc loses these figures when it ends.
    // VmHWM is the most memory it had resident at any time, so a peak in the middle of the list
    // counts as well.
    const QByteArray figures = status.readAll();
    const qsizetype at = figures.indexOf("VmHWM:");
    QVERIFY(at >= 0);
    // Takes the text between the label and the end of the line and its first word, the number; the
    // unit behind it is kB.
    const qint64 peakKiB =
        figures.mid(at + 6, figures.indexOf('\n', at) - at - 6).trimmed().split(' ')[0].toLongLong();
    ::close(in[1]);
    // With the list closed the batch can end, and the two streams are read to their ends before
    // the wait. Standard error holds one line at most here, so reading it second cannot block the
    // batch.
    printed += readAllFrom(out[0]);
    const QByteArray told = readAllFrom(err[0]);
    ::close(out[0]);
    ::close(err[0]);
    // The empty names count as a failure beside the one picture written, hence 1.
    QCOMPARE(waitForBatch(pid).status, 1);
    QCOMPARE(printed, QByteArray("a(Fernquill).bmp\n"));
    QCOMPARE(told, QByteArray("-: a name in the list is empty\n"));
    // 200 MiB is half of what the list alone would take if it were kept.
    QVERIFY2(peakKiB > 0 && peakKiB < 200 * 1024, qPrintable(u"%1 KiB at most"_s.arg(peakKiB)));
}

// The README's recipe twice: the second run writes nothing and ends well.
void TestBatch::runTwiceDrawsNoResultOfAResult()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(u"写真/旅"_s);
    testkit::writePicture(dir.filePath(u"写真/ねこ.bmp"_s), {20, 14});
    testkit::writePicture(dir.filePath(u"写真/旅/うみ.bmp"_s), {20, 14});
    // As find 写真 -name '*.bmp' -print0 gives them.
    const auto names = [&] {
        // Builds the list afresh at each call from what is in the folder, so the second and the
        // third run are also given the results of the first.
        QByteArray list;
        for (const QString &entry : testkit::entriesUnder(dir.path()))
            if (entry.endsWith(u".bmp"))
                list += QFile::encodeName(entry) + '\0';
        return list;
    };
    const QStringList arguments{u"--files0-from=-"_s, u"--skip-existing"_s};
    const Finished first = runBatch(dir.path(), arguments, names());
    QCOMPARE(first.status, 0);
    QCOMPARE(sortedLines(first.out),
             (QStringList{u"写真/ねこ(Fernquill).bmp"_s, u"写真/旅/うみ(Fernquill).bmp"_s}));
    const QStringList after = testkit::entriesUnder(dir.path());
    // Four names go in. The two sources are passed over because their results exist, which is not
    // told off a terminal, and the two results are recognised as such and counted in the note.
    const Finished second = runBatch(dir.path(), arguments, names());
    QCOMPARE(second.status, 0);
    QCOMPARE(second.out, QByteArray());
    QCOMPARE(
        QString::fromUtf8(second.err),
        u"brindlecap-fernquill: pictures skipped as this batch's own results (NAME(Fernquill).bmp): 2\n"_s);
    QCOMPARE(testkit::entriesUnder(dir.path()), after);
    // Without --skip-existing the sources are drawn again, their results never.
    const Finished third = runBatch(dir.path(), {u"--files0-from=-"_s}, names());
    QCOMPARE(third.status, 0);
    // The same two paths again and no new entry: the sources were drawn over their old results,
    // and no result of a result was made.
    QCOMPARE(sortedLines(third.out), sortedLines(first.out));
    QCOMPARE(testkit::entriesUnder(dir.path()), after);
}

void TestBatch::japaneseInTheLocalesEncoding_data()
{
    testkit::addJapaneseLocales();
}

// Under a Japanese locale every reason is Japanese, the system's own too, and
// every line is in the locale's encoding.
void TestBatch::japaneseInTheLocalesEncoding()
{
    QFETCH(QString, locale);
    QFETCH(QByteArray, charmap);
    QTemporaryDir dir;
    // The locale is made for the test where the system has not made it.
    QDir(dir.path()).mkpath(u"locales"_s);
    // Makes the locale in the test's folder, so the test does not depend on which ones are
    // installed; LOCPATH below tells the batch where to find it. Where it cannot be made the row
    // is skipped and not failed.
    if (!testkit::defineLocale(dir.filePath(u"locales"_s), locale, charmap))
        QSKIP("localedef cannot make a Japanese locale (tools/deps.sh test installs locales)");
    // The reason for the missing file is the C library's own text, and its translation comes with
    // a package of its own. Without it that part would be English and the comparison fail.
    if (!QFile::exists(u"/usr/share/locale/ja/LC_MESSAGES/libc.mo"_s))
        QSKIP("the system's Japanese messages are missing (tools/deps.sh test installs libc-l10n)");
    writeBytes(dir.filePath(u"pic.png"_s), "x");
    QDir(dir.path()).mkpath(u"folder.bmp"_s);
    int err[2];
    QVERIFY(::pipe2(err, O_CLOEXEC) == 0);
    // One job keeps the failures in the order of the arguments, as the lines are compared in one
    // piece. Standard output stays closed, which does no harm here: no picture is written, so
    // there is nothing to tell.
    const pid_t pid = spawnBatch(dir.path(), {u"missing.bmp"_s, u"folder.bmp"_s, u"pic.png"_s, u"--jobs=1"_s},
                                 -1, -1, err[1], locale, {u"LOCPATH="_s + dir.filePath(u"locales"_s)});
    QVERIFY(pid > 0);
    ::close(err[1]);
    const QByteArray told = readAllFrom(err[0]);
    ::close(err[0]);
    QCOMPARE(waitForBatch(pid).status, 2);
    // The expected text is converted into the locale's encoding and compared as bytes, so a
    // message left in UTF-8 would fail under any other charmap.
    QCOMPARE(told, testkit::inEncoding(
                       u"missing.bmp: 画像を読み込めません: ファイルを開けません: "
                       u"そのようなファイルやディレクトリはありません\n"
                       u"folder.bmp: 画像を読み込めません: 普通のファイルではありません\n"
                       u"pic.png: 画像を読み込めません: BMP、PNG、JPEG のどの画像でもありません\n"_s,
                       charmap.constData()));
}

// On a terminal: a result's line never lands on the bar's, the last bar is
// drawn once, and a name's escape sequences are shown, not obeyed.
void TestBatch::aTerminalGetsCleanLines()
{
    QTemporaryDir dir;
    // An escape sequence that would turn a terminal's text red, as part of a file's name.
    testkit::writePicture(dir.filePath(u"e\x1b[31mvil.bmp"_s), {9, 7});
    testkit::writePicture(dir.filePath(u"plain.bmp"_s), {9, 7});
    int terminal = -1;
    int screen = -1;
    // The first descriptor is the side the test reads, the second the one the batch gets as its
    // terminal, for results and errors both. They share one screen, which is what lets a line and
    // the bar collide.
    QVERIFY(::openpty(&terminal, &screen, nullptr, nullptr, nullptr) == 0);
    const pid_t pid =
        spawnBatch(dir.path(), {u"--jobs=1"_s, u"e\x1b[31mvil.bmp"_s, u"plain.bmp"_s, u"missing.bmp"_s}, -1,
                   screen, screen);
    QVERIFY(pid > 0);
    ::close(screen);
    // A terminal whose other side is closed ends its reads with EIO.
    const QByteArray shown = readAllFrom(terminal);
    ::close(terminal);
    QCOMPARE(waitForBatch(pid).status, 1);
    // The escape character is shown as four printable ones, a backslash, x, 1 and b. The terminal
    // turns each newline into a carriage return and a newline, hence the ending.
    QVERIFY2(shown.contains("e\\x1b[31mvil(Fernquill).bmp\r\n"), shown.constData());
    QVERIFY2(!shown.contains('\x1b' + QByteArray("[31m")), shown.constData());
    QVERIFY2(shown.contains("missing.bmp: cannot read the picture"), shown.constData());
    // What follows the last clearing of a line is the bar alone, or a line
    // with no bar before it.
    for (const QByteArray &line : shown.split('\n')) {
        // Cuts the line behind its last clearing sequence: ESC goes with the + 1 and the two
        // characters left of it with the second mid. Without such a sequence lastIndexOf gives -1,
        // the sum is 0, and the line stays whole.
        const QByteArray last = line.mid(line.lastIndexOf("\x1b[K") + 1).mid(line.contains("\x1b[K") ? 2 : 0);
        // A bar starts with a bracket and must end with its time left, so that nothing was printed
        // behind it. Any other line must hold no remains of a bar.
        if (last.startsWith('['))
            QVERIFY2(last.endsWith("left") || last.endsWith("left\r"), line.constData());
        else
            QVERIFY2(!last.contains("elapsed"), line.constData());
    }
    // The last state, all known and all done, once.
    QCOMPARE(shown.count("] 3/3  "), qsizetype(1));
}

void TestBatch::skipNotesOnATerminal_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("English") << u"C.UTF-8"_s << QByteArray("a.bmp: skipped, the result exists\r\n");
    QTest::newRow("Japanese") << u"ja_JP.UTF-8"_s
                              << QByteArray("a.bmp: 結果がすでにあるので飛ばしました\r\n");
}

// On a terminal a result left alone by --skip-existing is said; elsewhere it is not.
void TestBatch::skipNotesOnATerminal()
{
    QFETCH(QString, locale);
    QFETCH(QByteArray, line);
    QTemporaryDir dir;
    testkit::writePicture(dir.filePath(u"a.bmp"_s), {9, 7});
    // The content old is no picture, which does not matter: for --skip-existing it is enough that
    // the result is there, and the last check finds it unchanged.
    writeBytes(dir.filePath(u"a(Fernquill).bmp"_s), "old");
    int terminal = -1;
    int screen = -1;
    QVERIFY(::openpty(&terminal, &screen, nullptr, nullptr, nullptr) == 0);
    const pid_t pid = spawnBatch(dir.path(), {u"--skip-existing"_s, u"a.bmp"_s}, -1, screen, screen, locale);
    QVERIFY(pid > 0);
    ::close(screen);
    // A terminal whose other side is closed ends its reads with EIO.
    const QByteArray shown = readAllFrom(terminal);
    ::close(terminal);
    QCOMPARE(waitForBatch(pid).status, 0);
    // At the start of its own line, or where a bar was cleared for it.
    QVERIFY2(shown.startsWith(line) || shown.contains("\x1b[K" + line), shown.constData());
    // The same command with its streams on pipes: the picture is passed over in the same way, but
    // nothing is printed at all.
    const Finished piped = runBatch(dir.path(), {u"--skip-existing"_s, u"a.bmp"_s}, {}, locale);
    QCOMPARE(piped.status, 0);
    QCOMPARE(piped.err, QByteArray());
    QCOMPARE(piped.out, QByteArray());
    QCOMPARE(testkit::bytesOf(dir.filePath(u"a(Fernquill).bmp"_s)), QByteArray("old"));
}

void TestBatch::theBarGoesToStandardError_data()
{
    QTest::addColumn<bool>("errorsOnTerminal");
    // The two rows swap the streams, so that together they show that standard error alone decides
    // on the bar, whatever standard output is.
    QTest::newRow("errors on the terminal, results in a file") << true;
    QTest::newRow("results on the terminal, errors in a file") << false;
}

// The progress bar is standard error's, and only where that is a terminal.
void TestBatch::theBarGoesToStandardError()
{
    QFETCH(bool, errorsOnTerminal);
    QTemporaryDir dir;
    testkit::writePicture(dir.filePath(u"a.bmp"_s), {9, 7});
    testkit::writePicture(dir.filePath(u"b.bmp"_s), {9, 7});
    int terminal = -1;
    int screen = -1;
    QVERIFY(::openpty(&terminal, &screen, nullptr, nullptr, nullptr) == 0);
    const QByteArray fileName = QFile::encodeName(dir.filePath(u"stream"_s));
    const int file = ::open(fileName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    QVERIFY(file >= 0);
    // One stream goes to the terminal and the other to the file. One job makes the order of the
    // two results certain.
    const pid_t pid = spawnBatch(dir.path(), {u"--jobs=1"_s, u"a.bmp"_s, u"b.bmp"_s}, -1,
                                 errorsOnTerminal ? file : screen, errorsOnTerminal ? screen : file);
    QVERIFY(pid > 0);
    ::close(screen);
    ::close(file);
    // A terminal whose other side is closed ends its reads with EIO.
    const QByteArray shown = readAllFrom(terminal);
    ::close(terminal);
    QCOMPARE(waitForBatch(pid).status, 0);
    const QByteArray inFile = testkit::bytesOf(QFile::decodeName(fileName));
    // The file must hold the plain results and no part of the bar. On the screen the bar starts by
    // clearing its line and ends, complete, with a line break, so that the shell's prompt does not
    // land on it.
    if (errorsOnTerminal) {
        QCOMPARE(inFile, QByteArray("a(Fernquill).bmp\nb(Fernquill).bmp\n"));
        QVERIFY2(shown.startsWith("\r\x1b[K[") && shown.contains("] 2/2  100%  ")
                     && shown.endsWith(" left\r\n"),
                 shown.constData());
    } else {
        // Without a terminal for the errors there is no bar and, with no failure, nothing in the
        // file. The results on the screen then come without any clearing sequence in front.
        QCOMPARE(inFile, QByteArray());
        QCOMPARE(shown, QByteArray("a(Fernquill).bmp\r\nb(Fernquill).bmp\r\n"));
    }
}

// An SVG of more than a million shown characters is beyond what some
// renderers load: the batch says so.
void TestBatch::aLargeSvgIsTold()
{
    QTemporaryDir dir;
    // 1100 x 1100 pixels at a spacing of 1 have room for at most 1210000 characters, enough to
    // pass a million even after those that print nothing.
    writeBytes(dir.filePath(u"big.png"_s), testkit::encoded(testkit::colourCoded(QSize(1100, 1100)), "png"));
    const Finished finished =
        runBatch(dir.path(), {u"--format=svg"_s, u"--spacing=1"_s, u"--size=6"_s, u"big.png"_s});
    QCOMPARE(finished.status, 0);
    QCOMPARE(finished.out, QByteArray("big(Fernquill).svg\n"));
    const QByteArray document = testkit::bytesOf(dir.filePath(u"big(Fernquill).svg"_s));
    const qsizetype characters = document.count("<text ");
    QVERIFY(characters > 1000000);
    // The number told must be the number of text elements in the file, counted here in the
    // document itself. It is a warning: the result is saved, its path printed, and the status
    // stays 0.
    QCOMPARE(QString::fromUtf8(finished.err),
             u"big(Fernquill).svg: the SVG holds %1 characters; some renderers load no more than 1,000,000 "
             u"elements\n"_s.arg(characters));
}

// Thousands of pictures run on the workers --jobs says, and a thread of
// theirs never stays behind a picture (each kept its stack until the end).
void TestBatch::aFixedPoolOfWorkers()
{
    QTemporaryDir dir;
    const QList<QByteArray> names = picturesIn(dir.path(), 400, QSize(4, 3));
    const Looks looks;
    const MosaicSetup setup(looks);
    PictureFeed feed(planPictures(names, {}, looks));
    PictureQueue queue(setup, feed, {2, -1, false}, Language::English);
    // Both counts are taken before the run, as the test process has threads and mappings of its
    // own; the queue's share is the difference.
    const int threadsBefore = threadCount();
    const int mappingsBefore = mappingCount();
    int mostThreads = 0;
    int written = 0;
    queue.run(
        [&](const PlannedPicture &, Outcome outcome, const QString &) {
            written += outcome == Outcome::Written;
            // The count is taken at each picture's end, while the workers are running, so threads
            // that pile up over the 400 pictures would be seen.
            mostThreads = std::max(mostThreads, threadCount());
        },
        [](const PlannedPicture &) {}, [] {}, 10);
    QCOMPARE(written, names.size());
    // Two workers and their two syncs.
    QVERIFY2(mostThreads <= threadsBefore + 4,
             qPrintable(u"%1 threads beside %2"_s.arg(mostThreads).arg(threadsBefore)));
    // A stack kept for each picture would add about 400 mappings. The 40 allowed leave room for
    // what the allocator and the libraries map on their way.
    QVERIFY2(mappingCount() < mappingsBefore + 40,
             qPrintable(u"%1 mappings after, %2 before"_s.arg(mappingCount()).arg(mappingsBefore)));
}

// A picture that fails for memory while others are held is tried again alone.
void TestBatch::outOfMemoryTriedAgainAlone()
{
    QTemporaryDir dir;
    const QList<QByteArray> names = picturesIn(dir.path(), 12, QSize(300, 200));
    const Looks looks;
    const MosaicSetup setup(looks);
    PictureFeed feed(planPictures(names, {}, looks));
    PictureQueue queue(setup, feed, {4, -1, false}, Language::English);
    std::atomic<int> refused = 0;
    std::atomic<bool> first = true;
    // Memory runs out whenever another picture is held; the first load waits
    // until one is, so that the case happens however the workers are run.
    queue.setLoader([&](const QByteArray &path, const PartRunner &inParts) {
        // The exchange lets one load through, the first to come, whichever thread brings it. It
        // also stops waiting when another load has been refused already, as the case has then
        // happened without it.
        if (first.exchange(false)) {
            while (queue.heldPictures() < 2 && refused == 0)
                std::this_thread::yield();
        }
        // Refuses while a second picture is held and loads normally once this one is alone. The
        // true in the result marks the failure as one of memory, the kind that is tried again.
        if (queue.heldPictures() > 1) {
            ++refused;
            return LoadResult{QImage(), u"not enough memory for a 300 x 200 picture"_s, true};
        }
        return loadPictureFile(path, inParts);
    });
    QStringList failures;
    int written = 0;
    queue.run(
        [&](const PlannedPicture &picture, Outcome outcome, const QString &text) {
            written += outcome == Outcome::Written;
            if (outcome == Outcome::Failed)
                failures << QString::fromUtf8(picture.source) + u": "_s + text;
        },
        [](const PlannedPicture &) {}, [] {}, 10);
    // The refusals must not reach the caller as failures: all 12 pictures are written, each
    // reported once at its real end.
    QCOMPARE(failures, QStringList());
    QCOMPARE(written, names.size());
    QVERIFY(refused > 0); // the case happened
}

// A PNG drawn in bands and compressed as each is drawn is the file the writer
// makes of the whole BMP result at once: its pixels, to the byte.
void TestBatch::pngInBandsIsOneFile()
{
    QTemporaryDir dir;
    // Rows of 4,501 bytes: several parts of the stream, several bands.
    testkit::writePicture(dir.filePath(u"pic.bmp"_s), QSize(1500, 1200));
    // The two runs draw the same mosaic, once as a PNG made band by band and once as a BMP, from
    // which the PNG is then made again in one go.
    const Finished png = runBatch(dir.path(), {u"--format=png"_s, u"pic.bmp"_s});
    QCOMPARE(png.err, QByteArray());
    QCOMPARE(png.status, 0);
    const Finished bmp = runBatch(dir.path(), {u"--output-dir=bmp"_s, u"pic.bmp"_s});
    QCOMPARE(bmp.status, 0);
    const LoadResult bmpResult = LoadPicture(QFile::encodeName(dir.filePath(u"bmp/pic(Fernquill).bmp"_s)));
    QVERIFY(bmpResult.ok());
    const QString whole = dir.filePath(u"whole.png"_s);
    // Uses the program's own writer for the whole picture, since the aim is the same bytes:
    // another PNG writer could choose other filters or another compression for equal pixels.
    QVERIFY(savePng(bmpResult.image, QFile::encodeName(whole)).ok());
    QVERIFY(testkit::bytesOf(dir.filePath(u"pic(Fernquill).png"_s)) == testkit::bytesOf(whole));
}

// Standard error stays the caller's to the batch's end, for what the system
// writes there itself (a sanitizer's report, an abort's message): here the
// dynamic loader's lines as the program ends.
void TestBatch::standardErrorStaysTheCallers()
{
    QTemporaryDir dir;
    testkit::writePicture(dir.filePath(u"pic.bmp"_s), QSize(30, 20));
    QProcess program;
    QProcessEnvironment environment = testkit::environmentWithoutDisplay();
    // Makes the dynamic loader report on standard error by itself, past the program's own output.
    // Its lines on the calls at the end of the process come after the batch's work, so they show
    // whether descriptor 2 is still the caller's then.
    environment.insert(u"LD_DEBUG"_s, u"files"_s);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(dir.path());
    program.start(QStringLiteral(BF_PROGRAM), {u"--batch"_s, u"--quiet"_s, u"pic.bmp"_s});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    // With --quiet and no failure the batch prints nothing of its own, so this text can come from
    // the loader alone.
    QVERIFY(program.readAllStandardError().contains("calling fini"));
}

// Pictures drawn one after another on one worker, on the memory and buffers
// that the pictures before them left, give the bytes each gives drawn alone:
// a compressed BMP whose stream sets no pixel, an interlaced PNG and a
// turned JPEG, each after colourful pictures of its size.
void TestBatch::picturesAfterOthersHoldTheirOwnPixels()
{
    QTemporaryDir dir;
    const QSize size(512, 384);
    // Compression 1 is the run-length coding of 8-bit BMPs. The palette below has 16 entries of
    // four bytes, in a BMP's order of blue, green, red and an unused one.
    fixtures::Info rle;
    rle.width = size.width();
    rle.height = size.height();
    rle.bpp = 8;
    rle.compression = 1;
    rle.colorsUsed = 16;
    QByteArray palette;
    for (int i = 0; i < 16; ++i)
        palette.append(char(i * 16)).append(char(255 - i * 16)).append(char(i * 5)).append('\0');
    // The stream is the two bytes that mean end of bitmap, so it sets no pixel. What the picture
    // shows must come from the reader's own filling and not from what the memory held before.
    writeBytes(dir.filePath(u"unset.bmp"_s), fixtures::file(rle, palette, QByteArray("\x00\x01", 2)));
    writeBytes(dir.filePath(u"interlaced.png"_s),
               testkit::pngOf(size, PNG_COLOR_TYPE_RGB, 8, true, [](int y, std::span<unsigned char> row) {
                   for (std::size_t i = 0; i < row.size(); ++i)
                       row[i] = static_cast<unsigned char>(i * 7 + std::size_t(y) * 3);
               }));
    // The JPEG is stored as 384 x 512 and orientation 6 turns it by a quarter, so the picture
    // drawn is 512 x 384 like the others and can be given the memory they leave.
    writeBytes(
        dir.filePath(u"turned.jpg"_s),
        testkit::withOrientation(testkit::jpegOf(testkit::colourCoded(size.transposed()), {}), 6, true));
    const QStringList alone{u"unset.bmp"_s, u"interlaced.png"_s, u"turned.jpg"_s};
    QStringList all;
    for (const QString &name : alone) {
        for (int i = 0; i < 2; ++i) {
            // The size of the growing list makes the names differ from round to round: before-0-0
            // and before-1-1, then before-3-0 and before-4-1. Two plain pictures stand before each
            // of the three in question, nine in all.
            all << u"before-%1-%2.bmp"_s.arg(all.size()).arg(i);
            testkit::writePicture(dir.filePath(all.last()), size);
        }
        all << name;
    }
    // One job puts all nine on the same worker, one after the other, which is what lets one
    // picture's buffers pass to the next.
    const QStringList looks{u"--jobs=1"_s, u"--spacing=2"_s, u"--quiet"_s};
    const Finished together = runBatch(dir.path(), looks + QStringList{u"--output-dir=together"_s} + all);
    QCOMPARE(together.status, 0);
    for (const QString &name : alone) {
        // Each picture is also drawn by a process of its own, which has drawn nothing before. Its
        // result is the measure for the one made in the row.
        const Finished one = runBatch(dir.path(), looks + QStringList{u"--output-dir=alone"_s, name});
        QCOMPARE(one.status, 0);
        const QString result = QFileInfo(name).completeBaseName() + u"(Fernquill).bmp"_s;
        const QByteArray drawnAlone = testkit::bytesOf(dir.filePath(u"alone/"_s + result));
        QVERIFY(!drawnAlone.isEmpty());
        QVERIFY2(testkit::bytesOf(dir.filePath(u"together/"_s + result)) == drawnAlone, qPrintable(name));
    }
}

// A JPEG of several scans is booked with the coefficients its decode holds,
// beside the rows of its source and its canvas; one of one scan without.
void TestBatch::aProgressiveJpegIsBookedWithItsCoefficients()
{
    QTemporaryDir dir;
    const QSize size(800, 600);
    const Looks looks;
    const MosaicSetup setup(looks);
    // The expectation is put together from the program's own functions for the rows held and the
    // canvas, so this test is about the share added for the coefficients and not about the rest of
    // the sum.
    const qint64 picture = pictureBytes(heldSourceSize(size, looks), canvasSize(size, looks));
    // 100 x 75 blocks of 64 samples at 2 bytes, for each of three components.
    const qint64 coefficients = 3 * 100 * 75 * 64 * 2;
    for (const bool progressive : {true, false}) {
        const QByteArray path = QFile::encodeName(dir.filePath(progressive ? u"p.jpg"_s : u"b.jpg"_s));
        // Full colour means that no component is stored at a smaller size, so all three have 100 x
        // 75 blocks. That makes 3 * 7500 * 128 = 2880000 bytes; with subsampled colour it would be
        // less.
        writeBytes(
            QFile::decodeName(path),
            testkit::jpegOf(testkit::colourCoded(size), {.progressive = progressive, .fullColour = true}));
        PictureFeed feed(planPictures({path}, {}, looks));
        PictureQueue queue(setup, feed, {1, -1, false}, Language::English);
        QCOMPARE(writtenBy(queue), 1);
        // A single picture on one worker, so the most that was held is exactly what this one was
        // booked for.
        QCOMPARE(queue.mostHeld(), picture + (progressive ? coefficients : 0));
    }
}

void TestBatch::eachFormatBooksWhatItHolds_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("canvas"); // booked with a whole canvas
    QTest::newRow("bmp, drawn a band at a time, books a whole canvas") << QByteArray("bmp") << true;
    QTest::newRow("png, drawn on a whole canvas") << QByteArray("png") << true;
    QTest::newRow("svg, written from the walk without one") << QByteArray("svg") << false;
}

// What a picture is booked for, by the format of its result: the source's
// rows the walk reads and the writer's buffer, and the whole canvas for a
// format drawn in pixels.
void TestBatch::eachFormatBooksWhatItHolds()
{
    QFETCH(QByteArray, format);
    QFETCH(bool, canvas);
    QTemporaryDir dir;
    const QSize size(300, 700);
    const QList<QByteArray> names = picturesIn(dir.path(), 1, size);
    // The looks come from the parser, so the row goes the way of a real command line. The
    // reference below points into this object, which has to outlive the queue.
    const ParsedOptions parsed = parseBatchOptions({"--format=" + format, names.first()});
    QCOMPARE(parsed.misuse, Misuse::None);
    const Looks &looks = parsed.options.looks;
    const MosaicSetup setup(looks);
    PictureFeed feed(planPictures(names, {}, looks));
    PictureQueue queue(setup, feed, {1, -1, false}, Language::English);
    QCOMPARE(writtenBy(queue), 1);
    const qint64 canvasBytes = 4 * qint64(size.width()) * size.height();
    // A pixel format books 1971376 bytes for this size. The SVG does without the canvas of 4 * 300
    // * 700 = 840000, which leaves 1131376: the 69 rows read and the writer's buffer.
    QCOMPARE(queue.mostHeld(), bookedBytes(size) - (canvas ? 0 : canvasBytes));
}

// Sets up the application object that the window in sameBytesAsTheWindow needs, then runs the
// slots. The include after it brings in the code that moc makes for a class declared in a source
// file.
QTEST_MAIN(TestBatch)
#include "test_batch.moc"
