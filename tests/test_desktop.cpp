// The window as a desktop citizen: the command line, the keyboard, the focus,
// screen readers, a dark theme and messages too long for their label.

#include "gui/bubble.h"
#include "gui/form1.h"
#include "gui/qttexts.h"
#include "gui/rules/layout.h"
#include "gui/rules/messages.h"
#include "kit/dropsender.h"
#include "kit/picturekit.h"
#include "kit/processkit.h"
#include "kit/windowkit.h"
#include "pictures/bmpfile.h"
#include "program/commandline.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>
#include <cerrno>
#include <cstring>

using namespace bf;
using namespace Qt::Literals::StringLiterals;
using testkit::in;

namespace {

// The program's help as a Japanese user reads it.
const QString japaneseUsage =
    u"使い方: brindlecap-fernquill [ファイル.bmp]\n"
    "        brindlecap-fernquill --batch [オプション]... ファイル...\n"
    "BMP の絵を、文字でできた絵に変えます。\n"
    "ファイルは、ウィンドウにドロップしたように開きます。\n"
    "\n"
    "  -h, --help     この説明を表示して終了します\n"
    "  -V, --version  バージョンを表示して終了します\n"
    "  --batch        ウィンドウを開かずに、たくさんの画像を描きます（--batch --help で説明）\n"_s;

} // namespace

class TestDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void commandLines_data();
    void commandLines();
    void bothHalvesAnswerInTheLocalesEncoding_data();
    void bothHalvesAnswerInTheLocalesEncoding();
    void theWidgetsLoadOnlyWithTheWindow();
    void ctrlOOpensAChosenFileAsADrop();
    void openDialogTakesBothCases();
    void theWindowIsActiveAgainAfterTheDialog_data();
    void theWindowIsActiveAgainAfterTheDialog();
    void returnAndEnterPressAFocusedButton_data();
    void returnAndEnterPressAFocusedButton();
    void arrowKeysMoveBarsTheWayTheyPoint_data();
    void arrowKeysMoveBarsTheWayTheyPoint();
    void focusFollowsRunAndStop();
    void everyFocusableControlShowsItsFocus_data();
    void everyFocusableControlShowsItsFocus();
    void theFocusShowsFromTheFirstPaint_data();
    void theFocusShowsFromTheFirstPaint();
    void valuesReadAtFullContrast_data();
    void valuesReadAtFullContrast();
    void spinButtonsDescribeTheirValues_data();
    void spinButtonsDescribeTheirValues();
    void keyPresses_data();
    void keyPresses();
    void wheelOverAViewScrollsIt_data();
    void wheelOverAViewScrollsIt();
    void screenReaderNames_data();
    void screenReaderNames();
    void everyControlAUserReachesHasAName();
    void messagesReachScreenReaders_data();
    void messagesReachScreenReaders();
    void theWindowIsAFrameAndNoFocusableObjectIsUnnamed();
    void messageStaysDarkUnderADarkTheme();
    void longUnbrokenPathShowsEveryCharacter_data();
    void longUnbrokenPathShowsEveryCharacter();
    void mosaicTextHasNoLengthLimit();
    void qtTextsInTheUsersLanguage_data();
    void qtTextsInTheUsersLanguage();

private:
    void showActive();
    // The application's palette for the theme, and a new window made under it.
    void useTheme(const QString &theme);

    QPalette defaultPalette;
    QTemporaryDir dir;
    Form1 *form = nullptr;
    int beeps = 0;
};

namespace {

using testkit::contrast;

// The themes the window is tried under.
const QStringList Themes = {u"default"_s, u"Fusion-dark"_s, u"GTK-dark"_s};

QPalette paletteOf(const QString &theme, const QPalette &byDefault)
{
    if (theme == u"Fusion-dark")
        return testkit::darkPalette();
    if (theme == u"GTK-dark")
        return testkit::gtkDarkPalette();
    return byDefault;
}

using testkit::thinnestRing;

// The colour of a picture farthest in lightness from background.
QColor farthestFrom(const QImage &picture, QColor background)
{
    QColor farthest = background;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (std::abs(c.lightnessF() - background.lightnessF())
                > std::abs(farthest.lightnessF() - background.lightnessF()))
                farthest = c;
        }
    }
    return farthest;
}

constexpr int Maximum = -1;

QString accessibleText(QWidget *widget, QAccessible::Text kind)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(kind) : u"(no interface)"_s;
}

} // namespace

void TestDesktop::initTestCase()
{
    defaultPalette = QApplication::palette();
}

void TestDesktop::useTheme(const QString &theme)
{
    QApplication::setPalette(paletteOf(theme, defaultPalette));
    delete form;
    init();
}

void TestDesktop::init()
{
    form = new Form1;
    beeps = 0;
    form->Beep = [this] { ++beeps; };
}

void TestDesktop::cleanup()
{
    delete form;
    form = nullptr;
    QApplication::setPalette(defaultPalette);
}

void TestDesktop::showActive()
{
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
}

// Rows that open the window are run in the window here, as main() does;
// rows that answer without one run the real program, with no display to
// open (unless the row names one that is not there), in the language of the
// row's locale, its standard output a pipe unless the row says otherwise.
void TestDesktop::commandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status"); // -1: the window opens
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QString>("base"); // FileBase afterwards, relative to the folder
    QTest::addColumn<qint16>("code");
    QTest::addColumn<int>("complaints");
    QTest::addColumn<QStringList>("environment"); // NAME=value for the program
    QTest::addColumn<QString>("stdoutTo");        // "closed", or a file; empty: a pipe

    const QString none;
    const QStringList plain;
    const auto window = [&](const char *name, QStringList arguments, QString base, qint16 code,
                            int complaints) {
        QTest::newRow(name) << arguments << -1 << none << none << base << code << complaints << plain << none;
    };
    const auto program = [&](const char *name, QStringList arguments, int status, QString out, QString err,
                             QStringList environment = {}, QString stdoutTo = {}) {
        QTest::newRow(name) << arguments << status << out << err << none << qint16(0) << 0 << environment
                            << stdoutTo;
    };
    window("a good BMP", {u"cat.bmp"_s}, u"cat"_s, ReadyToRun, 0);
    window("a .png", {u"photo.png"_s}, none, NotABitmap, 1);
    window("a missing file", {u"missing.bmp"_s}, none, NotABitmap, 1);
    window("a name like an option, after --", {u"--"_s, u"--dog.bmp"_s}, u"--dog"_s, ReadyToRun, 0);
    window("a toolkit option and its value", {u"-style"_s, u"fusion"_s, u"cat.bmp"_s}, u"cat"_s, ReadyToRun,
           0);
    window("nothing", {}, none, DropPrompt, 0);

    // The texts as a user reads them.
    const QString usage =
        u"Usage: brindlecap-fernquill [FILE.bmp]\n"
        "       brindlecap-fernquill --batch [OPTION]... FILE...\n"
        "Turns a BMP picture into a picture made of characters.\n"
        "FILE is opened as if it were dropped on the window.\n"
        "\n"
        "  -h, --help     show this help and exit\n"
        "  -V, --version  show the version and exit\n"
        "  --batch        draw many pictures without a window (--batch --help for its options)\n"_s;
    const QString version = u"brindlecap-fernquill "_s + QStringLiteral(BF_VERSION) + u"\n"_s;
    const auto unknown = [&](const QString &option) {
        return u"brindlecap-fernquill: unknown option '"_s + option + u"'\n"_s + usage;
    };
    const QString twoFiles = u"brindlecap-fernquill: only one file can be opened (2 given)\n"_s + usage;
    const QString noDisplay = u"brindlecap-fernquill: cannot open display (DISPLAY is not set)\n"_s;
    const QStringList japanese{u"LANG=ja_JP.UTF-8"_s};
    const auto notWritten = [](const QString &reason) {
        return u"brindlecap-fernquill: cannot write to standard output: "_s + reason + u"\n"_s;
    };
    program("--help", {u"--help"_s}, 0, usage, none);
    program("-h", {u"-h"_s}, 0, usage, none);
    program("--help after a file", {u"cat.bmp"_s, u"--help"_s}, 0, usage, none);
    program("--version", {u"--version"_s}, 0, version, none);
    program("-V", {u"-V"_s}, 0, version, none);
    program("an unknown option", {u"--bogus"_s}, 2, none, unknown(u"--bogus"_s));
    program("an unknown short option", {u"-x"_s}, 2, none, unknown(u"-x"_s));
    program("an unknown short option and a file", {u"-x"_s, u"cat.bmp"_s}, 2, none, unknown(u"-x"_s));
    program("two files", {u"cat.bmp"_s, u"dog.bmp"_s}, 2, none, twoFiles);
    program(
        "--batch after a file", {u"cat.bmp"_s, u"--batch"_s}, 2, none,
        u"brindlecap-fernquill: --batch must come first: brindlecap-fernquill --batch [OPTION]... FILE...\n"_s
            + usage);
    program("no display", {u"cat.bmp"_s}, 1, none, noDisplay);
    program("a display that is not there", {}, 1, none,
            u"brindlecap-fernquill: cannot open display ':9999'\n"_s, {u"DISPLAY=:9999"_s});
    program("help in Japanese", {u"--help"_s}, 0, japaneseUsage, none, japanese);
    program("an unknown option in Japanese", {u"-x"_s}, 2, none,
            u"brindlecap-fernquill: 不明なオプションです: '-x'\n"_s + japaneseUsage, japanese);
    program("two files in Japanese", {u"cat.bmp"_s, u"dog.bmp"_s}, 2, none,
            u"brindlecap-fernquill: 開けるファイルは一つだけです（2 個指定されました）\n"_s + japaneseUsage,
            japanese);
    program("no display in Japanese", {}, 1, none,
            u"brindlecap-fernquill: ディスプレイを開けません（DISPLAY が設定されていません）\n"_s, japanese);
    program("a display that is not there, in Japanese", {}, 1, none,
            u"brindlecap-fernquill: ディスプレイ ':9999' を開けません\n"_s,
            {u"LANG=ja_JP.UTF-8"_s, u"DISPLAY=:9999"_s});
    program("Japanese from LANGUAGE", {u"-h"_s}, 0, japaneseUsage, none,
            {u"LANG=en_US.UTF-8"_s, u"LANGUAGE=ja:en"_s});
    program("help to a full disk", {u"--help"_s}, 1, none, notWritten(u"No space left on device"_s), {},
            u"/dev/full"_s);
    program("version to a full disk", {u"-V"_s}, 1, none, notWritten(u"No space left on device"_s), {},
            u"/dev/full"_s);
    program("help to a closed output", {u"-h"_s}, 1, none, notWritten(u"Bad file descriptor"_s), {},
            u"closed"_s);
    // The C locale keeps the system's reason in English, whatever locales the machine has.
    program("help to a full disk, in Japanese", {u"--help"_s}, 1, none,
            u"brindlecap-fernquill: 標準出力に書き込めません: No space left on device\n"_s,
            {u"LANG=C"_s, u"LANGUAGE=ja"_s}, u"/dev/full"_s);
    // Another locale gives the system's reason in the user's language, as the batch does.
    if (QFile::exists(u"/usr/share/locale/ja/LC_MESSAGES/libc.mo"_s))
        program("help to a full disk, the reason in Japanese too", {u"--help"_s}, 1, none,
                u"brindlecap-fernquill: 標準出力に書き込めません: デバイスに空き領域がありません\n"_s,
                {u"LANG=C.UTF-8"_s, u"LANGUAGE=ja"_s}, u"/dev/full"_s);
}

void TestDesktop::commandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QString, base);
    QFETCH(qint16, code);
    QFETCH(int, complaints);
    QFETCH(QStringList, environment);
    QFETCH(QString, stdoutTo);

    if (status >= 0) {
        QProcess program;
        QProcessEnvironment variables = testkit::environmentWithoutDisplay();
        for (const QString &variable : environment)
            variables.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        program.setProcessEnvironment(variables);
        program.setWorkingDirectory(dir.path());
        testkit::writePicture(dir.filePath(u"cat.bmp"_s), {30, 20});
        testkit::writePicture(dir.filePath(u"dog.bmp"_s), {30, 20});
        if (stdoutTo == u"closed") {
            // The shell runs the program with its standard output closed.
            program.start(u"sh"_s,
                          QStringList{u"-c"_s, u"exec \"$0\" \"$@\" >&-"_s, QStringLiteral(BF_PROGRAM)}
                              + arguments);
        } else {
            if (!stdoutTo.isEmpty())
                program.setStandardOutputFile(stdoutTo);
            program.start(QStringLiteral(BF_PROGRAM), arguments);
        }
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(QString::fromUtf8(program.readAllStandardError()), err);
        QCOMPARE(program.exitCode(), status);
        QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), out);
        return;
    }

    testkit::writePicture(dir.filePath(u"cat.bmp"_s), {30, 20});
    testkit::writePicture(dir.filePath(u"dog.bmp"_s), {30, 20});
    testkit::writePicture(dir.filePath(u"--dog.bmp"_s), {30, 20});
    QList<QByteArray> bytes;
    for (const QString &argument : arguments)
        bytes << QFile::encodeName(argument);
    const CommandLine line = parseCommandLine(bytes);
    QCOMPARE(line.action, CommandLine::Action::Open);
    if (const std::optional<QString> picture = startingPicture(line, QFile::encodeName(dir.path())))
        form->openPicture(*picture);

    const QString expectedBase = base.isEmpty() ? QString() : dir.filePath(base);
    QCOMPARE(in(form).FileBase, expectedBase);
    QCOMPARE(form->windowTitle(),
             base.isEmpty() ? u"Brindlecap-Fernquill"_s : u"Brindlecap-Fernquill["_s + expectedBase + u']');
    QCOMPARE(in(form).Label4->text(), testkit::fixedMessage(code));
    QCOMPARE(beeps, complaints);
    QCOMPARE(in(form).Command1[0]->isEnabled(), code == ReadyToRun);
}

void TestDesktop::bothHalvesAnswerInTheLocalesEncoding_data()
{
    testkit::addJapaneseLocales();
}

// Help and misuse come in the locale's encoding from the window's half and
// the batch's alike, and the two halves say a misuse in one wording.
void TestDesktop::bothHalvesAnswerInTheLocalesEncoding()
{
    QFETCH(QString, locale);
    QFETCH(QByteArray, charmap);
    QTemporaryDir locales;
    if (!testkit::defineLocale(locales.path(), locale, charmap))
        QSKIP("localedef cannot make a Japanese locale (tools/deps.sh test installs locales)");
    QProcessEnvironment environment = testkit::environmentWithoutDisplay(locale);
    environment.insert(u"LOCPATH"_s, locales.path());
    const auto answer = [&](const QStringList &arguments) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(BF_PROGRAM), arguments);
        if (!program.waitForFinished(10000))
            qFatal("the program did not answer");
        return std::pair(program.readAllStandardOutput(), program.readAllStandardError());
    };
    const char *encoding = charmap.constData();
    const QString unknown = u"brindlecap-fernquill: 不明なオプションです: '--bogus'\n"_s;
    QCOMPARE(answer({u"--help"_s}).first, testkit::inEncoding(japaneseUsage, encoding));
    QVERIFY(answer({u"--batch"_s, u"--help"_s})
                .first.startsWith(testkit::inEncoding(
                    u"使い方: brindlecap-fernquill --batch [オプション]... [--] ファイル...\n"_s, encoding)));
    QCOMPARE(answer({u"--bogus"_s}).second, testkit::inEncoding(unknown + japaneseUsage, encoding));
    QCOMPARE(answer({u"--batch"_s, u"--bogus"_s}).second,
             testkit::inEncoding(
                 unknown + u"詳しくは 'brindlecap-fernquill --batch --help' を見てください。\n"_s, encoding));
}

// The window's libraries are loaded only when a window is to open: a batch
// and an answer load no widget library, the window does. The program
// without the window's part still draws batches and answers, and says what
// it lacks when a window is to open, in the user's language.
void TestDesktop::theWidgetsLoadOnlyWithTheWindow()
{
    testkit::writePicture(dir.filePath(u"cat.bmp"_s), {30, 20});
    struct Ran
    {
        int status;
        QString err;
        QStringList loaded; // the libraries the dynamic loader loaded
    };
    const auto run = [&](const QString &programPath, const QStringList &arguments, const QString &language) {
        QProcess program;
        QProcessEnvironment variables = testkit::environmentWithoutDisplay(language);
        variables.insert(u"LD_DEBUG"_s, u"files"_s);
        program.setProcessEnvironment(variables);
        program.setWorkingDirectory(dir.path());
        program.start(programPath, arguments);
        if (!program.waitForFinished(30000))
            return Ran{-1, {}, {}};
        Ran ran{program.exitCode(), {}, {}};
        // The loader's lines start with the process's id; the others are the program's.
        static const QRegularExpression loaderLine(u"^\\s*\\d+:"_s);
        static const QRegularExpression opened(u"\\bfile=(\\S+) \\[0\\];"_s);
        for (const QString &line : QString::fromLocal8Bit(program.readAllStandardError()).split(u'\n')) {
            if (!loaderLine.match(line).hasMatch()) {
                if (!line.isEmpty())
                    ran.err += line + u'\n';
            } else if (const QRegularExpressionMatch file = opened.match(line); file.hasMatch()) {
                ran.loaded << file.captured(1);
            }
        }
        return ran;
    };
    const auto widgets = [](const Ran &ran) {
        return std::any_of(ran.loaded.begin(), ran.loaded.end(),
                           [](const QString &library) { return library.contains(u"Widgets"_s); });
    };
    const QString program = QStringLiteral(BF_PROGRAM);
    const Ran batch = run(program, {u"--batch"_s, u"--quiet"_s, u"cat.bmp"_s}, u"C.UTF-8"_s);
    QCOMPARE(batch.status, 0);
    QVERIFY(QFile::exists(dir.filePath(u"cat(Fernquill).bmp"_s)));
    QVERIFY(!batch.loaded.isEmpty());
    QVERIFY2(!widgets(batch), qPrintable(batch.loaded.join(u' ')));
    const Ran answer = run(program, {u"--version"_s}, u"C.UTF-8"_s);
    QCOMPARE(answer.status, 0);
    QVERIFY(!widgets(answer));
    const Ran window = run(program, {u"cat.bmp"_s}, u"C.UTF-8"_s);
    QCOMPARE(window.status, 1); // no display
    QVERIFY(widgets(window));

    // The program alone, without its window's part.
    QTemporaryDir alone;
    const QString lone = alone.filePath(u"brindlecap-fernquill"_s);
    QVERIFY(QFile::copy(program, lone));
    QFile::remove(dir.filePath(u"cat(Fernquill).bmp"_s));
    QCOMPARE(run(lone, {u"--batch"_s, u"--quiet"_s, u"cat.bmp"_s}, u"C.UTF-8"_s).status, 0);
    QVERIFY(QFile::exists(dir.filePath(u"cat(Fernquill).bmp"_s)));
    QCOMPARE(run(lone, {u"-V"_s}, u"C.UTF-8"_s).status, 0);
    for (const auto &[language, said] :
         {std::pair(u"C.UTF-8"_s, u"brindlecap-fernquill: cannot load the window's part: "_s),
          std::pair(u"ja_JP.UTF-8"_s, u"brindlecap-fernquill: ウィンドウの部分を読み込めません: "_s)}) {
        const Ran missing = run(lone, {u"cat.bmp"_s}, language);
        QCOMPARE(missing.status, 1);
        QVERIFY2(missing.err.startsWith(said + alone.path() + u'/'), qPrintable(missing.err));
        QVERIFY2(missing.err.endsWith(u"brindlecap-fernquill-window.so: No such file or directory\n"_s),
                 qPrintable(missing.err));
    }
}

void TestDesktop::ctrlOOpensAChosenFileAsADrop()
{
    showActive();
    QList<QUrl> asked;
    QUrl answer;
    form->chooseFile = [&](const QUrl &folder) {
        asked << folder;
        return answer;
    };
    const auto pressCtrlO = [&] { QTest::keyClick(form, Qt::Key_O, Qt::ControlModifier); };

    // Cancelled: nothing changes and nothing complains.
    pressCtrlO();
    QCOMPARE(asked, QList<QUrl>{QUrl::fromLocalFile(QDir::homePath())});
    QCOMPARE(in(form).Label4->text(), testkit::fixedMessage(DropPrompt));
    QCOMPARE(beeps, 0);

    answer = QUrl::fromLocalFile(testkit::writePicture(dir.filePath(u"cat.bmp"_s), {30, 20}));
    pressCtrlO();
    QCOMPARE(in(form).FileBase, dir.filePath(u"cat"_s));
    QCOMPARE(in(form).Label4->text(), testkit::fixedMessage(ReadyToRun));
    QCOMPARE(in(form).PicSub[0]->canvas().size(), QSize(30, 20));

    // The next dialog starts in the folder of the last picture; a file that
    // is not a bitmap is refused as a drop of it would be.
    answer = QUrl::fromLocalFile(dir.filePath(u"notes.txt"_s));
    pressCtrlO();
    QCOMPARE(asked.last(), QUrl::fromLocalFile(dir.path()));
    QCOMPARE(in(form).Label4->text(), testkit::fixedMessage(NotABitmap));
    QCOMPARE(beeps, 1);
    QCOMPARE(in(form).FileBase, dir.filePath(u"cat"_s));

    // While a run draws, no drop is taken and no dialog opens.
    const qsizetype before = asked.size();
    form->DoEvents = [&] {
        pressCtrlO();
        in(form).StopFlag = -1;
    };
    form->Command1_Click(0);
    QCOMPARE(asked.size(), before);
}

// The window's own open dialog takes pictures named in either case, matched
// case by case as a desktop's own dialog matches them (GTK's does), and
// not a file of another kind.
void TestDesktop::openDialogTakesBothCases()
{
    QStringList filters;
    QTimer::singleShot(0, this, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            filters = dialog->nameFilters();
            dialog->reject();
        }
    });
    QCOMPARE(form->chooseFile(QUrl::fromLocalFile(dir.path())), QUrl());
    QVERIFY(!filters.isEmpty());
    const QRegularExpression patternList(uR"(\(([^)]*)\)$)"_s);
    QStringList taken;
    for (const QString &name : {u"lower.bmp"_s, u"UPPER.BMP"_s, u"notes.txt"_s})
        for (const QString &filter : filters) {
            const QStringList patterns =
                patternList.match(filter).captured(1).split(u' ', Qt::SkipEmptyParts);
            if (std::any_of(patterns.begin(), patterns.end(), [&](const QString &pattern) {
                    return QRegularExpression::fromWildcard(pattern, Qt::CaseSensitive)
                        .match(name)
                        .hasMatch();
                })) {
                taken << name;
                break;
            }
        }
    QCOMPARE(taken, (QStringList{u"lower.bmp"_s, u"UPPER.BMP"_s}));
}

void TestDesktop::returnAndEnterPressAFocusedButton_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void TestDesktop::returnAndEnterPressAFocusedButton()
{
    QFETCH(int, key);
    showActive();
    in(form).Command2[0]->setFocus();
    QTest::keyClick(in(form).Command2[0], Qt::Key(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(in(form).Text3->text(), u"15"_s);
}

void TestDesktop::arrowKeysMoveBarsTheWayTheyPoint_data()
{
    QTest::addColumn<int>("bar"); // 0 horizontal, 1 vertical
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("moved");
    QTest::newRow("Right") << 0 << int(Qt::Key_Right) << 10;
    QTest::newRow("Left") << 0 << int(Qt::Key_Left) << -10;
    QTest::newRow("Down") << 1 << int(Qt::Key_Down) << 10;
    QTest::newRow("Up") << 1 << int(Qt::Key_Up) << -10;
    QTest::newRow("End on a horizontal bar") << 0 << int(Qt::Key_End) << 50;
    QTest::newRow("Home on a vertical bar") << 1 << int(Qt::Key_Home) << -50;
}

void TestDesktop::arrowKeysMoveBarsTheWayTheyPoint()
{
    QFETCH(int, bar);
    QFETCH(int, key);
    QFETCH(int, moved);
    QScrollBar *scroll = bar == 0 ? in(form).HS[0] : in(form).VS[0];
    scroll->setMaximum(100);
    scroll->setValue(50);
    QTest::keyClick(scroll, Qt::Key(key));
    QCOMPARE(scroll->value(), 50 + moved);

    // The wheel still scrolls the natural way: a turn away from the user
    // moves towards the start.
    scroll->setValue(50);
    QWheelEvent wheel(QPointF(2, 2), scroll->mapToGlobal(QPointF(2, 2)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll, &wheel);
    QVERIFY2(scroll->value() < 50, qPrintable(QString::number(scroll->value())));
}

// The file dialog is the active window while it is open; once it is closed,
// taken or cancelled, the window is the active one again (a screen reader
// hears nothing of a window that is not) and the focus is where it was.
// "a popup open" gives the window the keyboard back while a popup of the
// dialog is still open, as a window manager does when the dialog closes
// with its name field's completions shown: the toolkit passes over that.
void TestDesktop::theWindowIsActiveAgainAfterTheDialog_data()
{
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("popup");
    QTest::newRow("a file taken") << true << false;
    QTest::newRow("cancelled") << false << false;
    QTest::newRow("a file taken, a popup open") << true << true;
}

void TestDesktop::theWindowIsActiveAgainAfterTheDialog()
{
    QFETCH(bool, taken);
    QFETCH(bool, popup);
    showActive();
    in(form).Command2[3]->setFocus(Qt::TabFocusReason);
    const QUrl file = QUrl::fromLocalFile(testkit::writePicture(dir.filePath(u"cat.bmp"_s), {30, 20}));
    bool dialogWasActive = false;
    bool keyboardBack = true; // the window system gave the window the keyboard back
    form->chooseFile = [&](const QUrl &) {
        QWidget dialog;
        dialog.show();
        dialog.activateWindow();
        dialogWasActive = QTest::qWaitForWindowActive(&dialog);
        if (popup) {
            QWidget completions(&dialog, Qt::Popup);
            completions.show();
            form->windowHandle()->requestActivate();
            keyboardBack =
                QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == form->windowHandle(); });
        }
        return taken ? file : QUrl();
    };
    QTest::keyClick(form, Qt::Key_O, Qt::ControlModifier);
    QVERIFY(dialogWasActive);
    QVERIFY(keyboardBack);
    QVERIFY(QTest::qWaitForWindowActive(form));
    QCOMPARE(QApplication::focusWidget(), in(form).Command2[3]);
    QCOMPARE(in(form).FileBase, taken ? dir.filePath(u"cat"_s) : QString());
}

void TestDesktop::focusFollowsRunAndStop()
{
    showActive();
    form->openPicture(testkit::writePicture(dir.filePath(u"cat.bmp"_s), {30, 20}));
    in(form).Command1[0]->setFocus();

    QList<QWidget *> focusDuringRun;
    int passes = 0;
    form->DoEvents = [&] {
        if (passes++ == 0)
            focusDuringRun << QApplication::focusWidget();
    };
    QTest::keyClick(in(form).Command1[0], Qt::Key_Return);
    QCOMPARE(focusDuringRun, QList<QWidget *>{in(form).Command1[1]});
    QCOMPARE(QApplication::focusWidget(), in(form).Command1[0]); // the run's end hands it back
    QVERIFY(in(form).Text1->selectedText().isEmpty());

    // STOP pressed from the keyboard in the middle of a run.
    passes = 0;
    form->DoEvents = [&] {
        if (passes++ == 3)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    };
    QTest::keyClick(in(form).Command1[0], Qt::Key_Return);
    QCOMPARE(in(form).Label4->text(), testkit::fixedMessage(Stopped));
    QCOMPARE(QApplication::focusWidget(), in(form).Command1[0]);
    QVERIFY(in(form).Text1->selectedText().isEmpty());
}

// Each control either is reached with Tab and then shows a ring at least 2
// pixels wide all round that stands out at least 3 : 1 from how it looked
// unfocused, under each theme; or is not reached. STOP is enabled by hand: it
// takes the focus only during a run. The left view shows a picture, the
// right one is blank.
void TestDesktop::everyFocusableControlShowsItsFocus_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("control");
    QTest::addColumn<bool>("reached");
    const QList<Control> reached = {Control::Picture1_0, Control::HS_0,       Control::VS_0,
                                    Control::Picture1_1, Control::HS_1,       Control::VS_1,
                                    Control::Command1_0, Control::Command1_1, Control::Text1,
                                    Control::Command2_0, Control::Command2_1, Control::Command2_2,
                                    Control::Command2_3};
    for (const QString &theme : Themes) {
        for (int i = 0; i < ControlCount; ++i) {
            const QString name = theme + u": "_s + nameOf(Control(i)).toString();
            QTest::newRow(qPrintable(name)) << theme << i << reached.contains(Control(i));
        }
    }
}

void TestDesktop::everyFocusableControlShowsItsFocus()
{
    QFETCH(QString, theme);
    QFETCH(int, control);
    QFETCH(bool, reached);
    useTheme(theme);
    showActive();
    form->openPicture(testkit::writePicture(dir.filePath(u"large.bmp"_s), {600, 600}));
    in(form).Command1[1]->setEnabled(true);
    QWidget *widget = form->widgetOf(Control(control));
    QWidget *start = widget == in(form).Text1 ? static_cast<QWidget *>(in(form).Picture1[0]) : in(form).Text1;
    start->setFocus();
    const QImage unfocused = widget->grab().toImage();
    for (int i = 0; i < 2 * ControlCount && QApplication::focusWidget() != widget; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == start)
            break; // round the whole chain
    }
    QCOMPARE(QApplication::focusWidget() == widget, reached);
    if (!reached)
        return;
    double weakest = 0;
    const int thinnest = thinnestRing(unfocused, widget->grab().toImage(), &weakest);
    QVERIFY2(thinnest >= 2, qPrintable(u"the ring is %1 pixels at its thinnest"_s.arg(thinnest)));
    QVERIFY2(weakest >= 3, qPrintable(QString::number(weakest)));
}

// At start the left view has the focus, and shows it at once: no key has
// been pressed, which is when the styles' own indications show.
void TestDesktop::theFocusShowsFromTheFirstPaint_data()
{
    QTest::addColumn<QString>("theme");
    for (const QString &theme : Themes)
        QTest::newRow(qPrintable(theme)) << theme;
}

void TestDesktop::theFocusShowsFromTheFirstPaint()
{
    QFETCH(QString, theme);
    useTheme(theme);
    showActive();
    PictureBox *view = in(form).Picture1[0];
    QCOMPARE(QApplication::focusWidget(), view);
    const QImage focused = view->grab().toImage();
    QTest::mouseClick(in(form).Text1, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), in(form).Text1);
    QVERIFY(thinnestRing(view->grab().toImage(), focused) >= 2);
}

// The two value boxes stay disabled and out of reach of Tab, and look
// disabled (the disabled fill of the theme), but their value is drawn at
// full contrast: at least 4.5 : 1 against the fill. "later" gives the window
// the theme after it was made, as a desktop switching themes does.
void TestDesktop::valuesReadAtFullContrast_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<bool>("later");
    QTest::addColumn<int>("control");
    for (const QString &theme : Themes) {
        for (const Control box : {Control::Text2, Control::Text3})
            QTest::newRow(qPrintable(theme + u": "_s + nameOf(box).toString())) << theme << false << int(box);
    }
    QTest::newRow("GTK-dark given later: Text2") << u"GTK-dark"_s << true << int(Control::Text2);
    QTest::newRow("default given later: Text3") << u"default"_s << true << int(Control::Text3);
}

void TestDesktop::valuesReadAtFullContrast()
{
    QFETCH(QString, theme);
    QFETCH(bool, later);
    QFETCH(int, control);
    const QPalette palette = paletteOf(theme, defaultPalette);
    if (later) {
        useTheme(theme == u"default" ? u"GTK-dark"_s : u"default"_s);
        QApplication::setPalette(palette);
        QCoreApplication::sendPostedEvents(); // the windows are told of the change
    } else {
        useTheme(theme);
    }
    auto *box = static_cast<QLineEdit *>(form->widgetOf(Control(control)));
    QVERIFY(!box->isEnabled());
    QCOMPARE(box->focusPolicy() != Qt::NoFocus && box->isEnabled(), false);
    const QImage picture = box->grab().toImage();
    // The fill: the colour at the middle of the box's left end, clear of
    // the frame and of the right-aligned text.
    const QColor fill = picture.pixelColor(4, picture.height() / 2);
    QCOMPARE(fill, palette.color(QPalette::Disabled, QPalette::Base));
    const QColor ink = farthestFrom(picture, fill);
    QVERIFY2(contrast(ink, fill) >= 4.5, qPrintable(ink.name() + u" on "_s + fill.name()));
}

// A screen reader hears the values from the spin buttons, the boxes being
// out of its reach: each button describes its box's value, after a press
// too, and a press has a notification of the window's say the value it
// leaves, even when it stayed. (That it is announced is heard through
// AT-SPI in the Xvfb scenario "screen-reader".)
void TestDesktop::spinButtonsDescribeTheirValues_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("spacing"); // what Command2(2) and (3) describe afterwards
    QTest::addColumn<QString>("size");    // what Command2(0) and (1) describe afterwards
    QTest::newRow("at start") << -1 << u""_s << u"10"_s << u"14"_s;
    QTest::newRow("the spacing up") << 3 << u"10"_s << u"11"_s << u"14"_s;
    QTest::newRow("the spacing down") << 2 << u"10"_s << u"9"_s << u"14"_s;
    QTest::newRow("the size up") << 0 << u"14"_s << u"10"_s << u"15"_s;
    QTest::newRow("the size down") << 1 << u"14"_s << u"10"_s << u"13"_s;
    QTest::newRow("the spacing down at 1") << 2 << u"1"_s << u"1"_s << u"14"_s;
}

void TestDesktop::spinButtonsDescribeTheirValues()
{
    QFETCH(int, index);
    QFETCH(QString, start);
    QFETCH(QString, spacing);
    QFETCH(QString, size);
    showActive();
    // The notifications a screen reader finds in the window, but the bubble's message.
    const auto notices = [this] {
        QStringList names;
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(form);
        for (int i = 0; i < window->childCount(); ++i) {
            QAccessibleInterface *child = window->child(i);
            if (child->role() == QAccessible::Notification && child->object() != in(form).Label4)
                names << child->text(QAccessible::Name);
        }
        return names;
    };
    QCOMPARE(notices(), QStringList());
    if (index >= 0) {
        QLineEdit *box = index < 2 ? in(form).Text3 : in(form).Text2;
        box->setText(start);
        QPushButton *button = in(form).Command2[index];
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(notices(), QStringList{index < 2 ? size : spacing});
    }
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(accessibleText(in(form).Command2[i], QAccessible::Description), i < 2 ? size : spacing);
        QCOMPARE(accessibleText(in(form).Command2[i], QAccessible::Name),
                 QList<QString>({u"一文字の大きさを1増やす"_s, u"一文字の大きさを1減らす"_s,
                                 u"文字と文字の間隔を1減らす"_s, u"文字と文字の間隔を1増やす"_s})[i]);
    }
}

// Keys pressed with the focus on a control, at rest or in the middle of a run
// (pressed at its third event pass). The left bars start at 50 of a 600-pixel
// picture; after the keys the left view shows the picture at their positions.
void TestDesktop::keyPresses_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("horizontal"); // the left bars afterwards; Maximum: at their maximum
    QTest::addColumn<int>("vertical");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("closed");
    const auto row = [](const char *name, Control control, bool running, Qt::Key key,
                        Qt::KeyboardModifiers modifiers, int horizontal, int vertical, bool stopped,
                        int closed) {
        QTest::newRow(name) << int(control) << running << int(key) << int(modifiers) << horizontal << vertical
                            << stopped << closed;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Control view = Control::Picture1_0;
    row("Right on the view", view, false, Qt::Key_Right, none, 60, 50, false, 0);
    row("Left on the view", view, false, Qt::Key_Left, none, 40, 50, false, 0);
    row("Down on the view", view, false, Qt::Key_Down, none, 50, 60, false, 0);
    row("Up on the view", view, false, Qt::Key_Up, none, 50, 40, false, 0);
    row("Page Down on the view", view, false, Qt::Key_PageDown, none, 50, 60, false, 0);
    row("Page Up on the view", view, false, Qt::Key_PageUp, none, 50, 40, false, 0);
    row("Home on the view", view, false, Qt::Key_Home, none, 50, 0, false, 0);
    row("End on the view", view, false, Qt::Key_End, none, 50, Maximum, false, 0);
    row("Right on the text box", Control::Text1, false, Qt::Key_Right, none, 50, 50, false, 0);
    row("Escape at rest", view, false, Qt::Key_Escape, none, 50, 50, false, 0);
    row("Escape during a run", Control::Command1_1, true, Qt::Key_Escape, none, 50, 50, true, 0);
    row("Escape during a run, in the text box", Control::Text1, true, Qt::Key_Escape, none, 50, 50, true, 0);
    row("Ctrl+Q", view, false, Qt::Key_Q, ctrl, 50, 50, false, 1);
    row("Ctrl+W", Control::Text1, false, Qt::Key_W, ctrl, 50, 50, false, 1);
    row("Ctrl+Q during a run", Control::Command1_1, true, Qt::Key_Q, ctrl, 50, 50, false, 1);
}

void TestDesktop::keyPresses()
{
    QFETCH(int, control);
    QFETCH(bool, running);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, horizontal);
    QFETCH(int, vertical);
    QFETCH(bool, stopped);
    QFETCH(int, closed);
    showActive();
    int endings = 0;
    form->endProgram = [&] { ++endings; };
    form->openPicture(testkit::writePicture(dir.filePath(u"large.bmp"_s), {600, 600}));
    in(form).HS[0]->setValue(50);
    in(form).VS[0]->setValue(50);
    QWidget *widget = form->widgetOf(Control(control));
    const auto press = [&] {
        widget->setFocus(Qt::TabFocusReason);
        QTest::keyClick(widget, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    };
    if (running) {
        int passes = 0;
        form->DoEvents = [&] {
            if (++passes == 3)
                press();
            if (passes == 6)
                in(form).StopFlag = -1; // ends a run that the key did not end
        };
        form->Command1_Click(0);
        QVERIFY(passes >= 3);
    } else {
        press();
    }
    QCOMPARE(in(form).HS[0]->value(), horizontal == Maximum ? in(form).HS[0]->maximum() : horizontal);
    QCOMPARE(in(form).VS[0]->value(), vertical == Maximum ? in(form).VS[0]->maximum() : vertical);
    QCOMPARE(in(form).Picture1[0]->canvas().Point(0, 0),
             in(form).PicSub[0]->canvas().Point(in(form).HS[0]->value(), in(form).VS[0]->value()));
    QCOMPARE(in(form).Label4->text() == testkit::fixedMessage(Stopped), stopped);
    QCOMPARE(endings, closed);
}

// The wheel over a view turns its bars, as the wheel over a bar does: a turn
// away from the user towards the start; Shift turns the horizontal bar, down
// towards the right, as a sideways wheel to the right does.
void TestDesktop::wheelOverAViewScrollsIt_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("horizontal"); // -1 towards the start, 1 towards the end
    QTest::addColumn<int>("vertical");
    QTest::newRow("away from the user") << 0 << QPoint(0, 120) << int(Qt::NoModifier) << 0 << -1;
    QTest::newRow("towards the user") << 0 << QPoint(0, -120) << int(Qt::NoModifier) << 0 << 1;
    QTest::newRow("Shift, towards the user") << 0 << QPoint(0, -120) << int(Qt::ShiftModifier) << 1 << 0;
    QTest::newRow("Shift, away from the user") << 0 << QPoint(0, 120) << int(Qt::ShiftModifier) << -1 << 0;
    QTest::newRow("sideways, to the right") << 0 << QPoint(-120, 0) << int(Qt::NoModifier) << 1 << 0;
    QTest::newRow("the right view") << 1 << QPoint(0, -120) << int(Qt::NoModifier) << 0 << 1;
}

void TestDesktop::wheelOverAViewScrollsIt()
{
    QFETCH(int, view);
    QFETCH(QPoint, angle);
    QFETCH(int, modifiers);
    QFETCH(int, horizontal);
    QFETCH(int, vertical);
    form->openPicture(testkit::writePicture(dir.filePath(u"large.bmp"_s), {600, 600}));
    form->Command1_Click(0); // the right side gets a picture of the same size
    for (QScrollBar *bar : {in(form).HS[view], in(form).VS[view]}) {
        QVERIFY(bar->isEnabled());
        bar->setValue(50);
    }
    PictureBox *box = in(form).Picture1[view];
    QWheelEvent wheel(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), QPoint(), angle, Qt::NoButton,
                      Qt::KeyboardModifiers(modifiers), Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &wheel);
    const auto direction = [](int value) { return value > 50 ? 1 : value < 50 ? -1 : 0; };
    QCOMPARE(direction(in(form).HS[view]->value()), horizontal);
    QCOMPARE(direction(in(form).VS[view]->value()), vertical);
    QCOMPARE(box->canvas().Point(0, 0),
             in(form).PicSub[view]->canvas().Point(in(form).HS[view]->value(), in(form).VS[view]->value()));
}

void TestDesktop::screenReaderNames_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("name");
    const auto row = [](Control control, const QString &name) {
        QTest::newRow(nameOf(control).toUtf8().constData()) << int(control) << name;
    };
    row(Control::Picture1_0, u"元の画像"_s);
    row(Control::Picture1_1, u"できあがり"_s);
    row(Control::HS_0, u"元の画像の横スクロール"_s);
    row(Control::VS_0, u"元の画像の縦スクロール"_s);
    row(Control::HS_1, u"できあがりの横スクロール"_s);
    row(Control::VS_1, u"できあがりの縦スクロール"_s);
    row(Control::Text1, u"1点の文字"_s);
    row(Control::Text2, u"文字と文字の間隔"_s);
    row(Control::Text3, u"一文字の大きさ"_s);
    row(Control::Command2_0, u"一文字の大きさを1増やす"_s);
    row(Control::Command2_1, u"一文字の大きさを1減らす"_s);
    row(Control::Command2_2, u"文字と文字の間隔を1減らす"_s);
    row(Control::Command2_3, u"文字と文字の間隔を1増やす"_s);
    row(Control::Command1_0, u"RUN"_s);
    row(Control::Command1_1, u"STOP"_s);
    row(Control::Frame1, u"おぷしょん"_s);
    row(Control::Label4, testkit::fixedMessage(DropPrompt));
}

void TestDesktop::screenReaderNames()
{
    QFETCH(int, control);
    QFETCH(QString, name);
    QCOMPARE(accessibleText(form->widgetOf(Control(control)), QAccessible::Name), name);
}

// Whatever the keyboard reaches, and the bubble, is named; the left view
// also says what it takes, and the bubble follows its message.
void TestDesktop::everyControlAUserReachesHasAName()
{
    for (int i = 0; i < ControlCount; ++i) {
        QWidget *widget = form->widgetOf(Control(i));
        if ((widget->focusPolicy() != Qt::NoFocus && widget->isVisibleTo(form)) || widget == in(form).Label4)
            QVERIFY2(!accessibleText(widget, QAccessible::Name).isEmpty(), nameOf(Control(i)).toUtf8());
    }
    QVERIFY(accessibleText(in(form).Picture1[0], QAccessible::Description).contains(u"BMP"_s));
    form->TextSc(NotABitmap);
    QCOMPARE(accessibleText(in(form).Label4, QAccessible::Name), testkit::fixedMessage(NotABitmap));
}

// The message is a notification to a screen reader, a complaint an alert;
// its name is the message. (Its announcements are heard through AT-SPI in
// the Xvfb scenario "screen-reader".)
void TestDesktop::messagesReachScreenReaders_data()
{
    QTest::addColumn<qint16>("code");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("text"); // the file in it is in the test's folder
    const auto fixed = [](qint16 code, QAccessible::Role role) {
        QTest::newRow(qPrintable(u"message %1"_s.arg(code)))
            << code << int(role) << testkit::fixedMessage(code);
    };
    fixed(ReadyToRun, QAccessible::Notification);
    fixed(NotABitmap, QAccessible::AlertMessage);
    fixed(NoMosaicText, QAccessible::AlertMessage);
    fixed(Stopped, QAccessible::Notification);
    QTest::newRow("saved") << qint16(Saved) << int(QAccessible::Notification)
                           << testkit::savedMessage(u"cat(Fernquill).bmp"_s);
    QTest::newRow("progress") << qint16(Progress) << int(QAccessible::Notification)
                              << testkit::progressMessage(0);
}

void TestDesktop::messagesReachScreenReaders()
{
    QFETCH(qint16, code);
    QFETCH(int, role);
    QFETCH(QString, text);
    in(form).FileBase = dir.filePath(u"cat"_s);
    in(form).Settings[0] = u"Fernquill"_s;
    form->TextSc(NotABitmap); // the role follows the message, either way
    form->TextSc(code);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(in(form).Label4);
    QCOMPARE(int(face->role()), role);
    QCOMPARE(face->text(QAccessible::Name), text.replace(u"cat("_s, dir.filePath(u"cat("_s)));
}

// The whole tree a screen reader walks: the window is a window, the views
// and the character pictures, nothing a filler, nothing drawn for its look
// alone (the bubble's shape, its pointer) nor hidden (the two surfaces)
// there, and every object in it named.
void TestDesktop::theWindowIsAFrameAndNoFocusableObjectIsUnnamed()
{
    showActive();
    form->openPicture(testkit::writePicture(dir.filePath(u"large.bmp"_s), {600, 600}));
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(form);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), form->windowTitle());
    for (QWidget *picture :
         {static_cast<QWidget *>(in(form).Picture1[0]), static_cast<QWidget *>(in(form).Picture1[1]),
          static_cast<QWidget *>(in(form).Image1)})
        QCOMPARE(QAccessible::queryAccessibleInterface(picture)->role(), QAccessible::Graphic);
    QList<QAccessibleInterface *> pending{window};
    QList<QObject *> walked;
    int focusable = 0;
    while (!pending.isEmpty()) {
        QAccessibleInterface *face = pending.takeFirst();
        for (int i = 0; i < face->childCount(); ++i) {
            QAccessibleInterface *child = face->child(i);
            QVERIFY(child);
            QCOMPARE(child->parent(), face);
            QCOMPARE(face->indexOfChild(child), i);
            pending << child;
        }
        walked << face->object();
        const QAccessible::State state = face->state();
        const QString where = face->object() ? QString::fromLatin1(face->object()->metaObject()->className())
                                             : u"an object of role "_s + QString::number(face->role());
        QVERIFY2(!state.invisible, qPrintable(where + u" is hidden"_s));
        // A client is a filler to a screen reader, which says nothing of it.
        QVERIFY2(face->role() != QAccessible::Client, qPrintable(where + u" is a filler"_s));
        QVERIFY2(!face->text(QAccessible::Name).isEmpty(), qPrintable(where + u" has no name"_s));
        if (state.focusable && !state.disabled)
            ++focusable;
    }
    for (QObject *unseen :
         {static_cast<QObject *>(in(form).Shape1), static_cast<QObject *>(in(form).Image2),
          static_cast<QObject *>(in(form).PicSub[0]), static_cast<QObject *>(in(form).PicSub[1])})
        QVERIFY(!walked.contains(unseen));
    // The views, their bars, RUN, the text box and the spin buttons.
    QVERIFY2(focusable >= 12, qPrintable(QString::number(focusable)));
}

void TestDesktop::messageStaysDarkUnderADarkTheme()
{
    const QPalette light = QApplication::palette();
    QApplication::setPalette(testkit::darkPalette());
    delete form;
    form = new Form1;
    const QColor fill = QColor::fromRgb(Bubble::Fill);
    const QColor ink = farthestFrom(in(form).Label4->grab().toImage(), fill);
    QApplication::setPalette(light);
    QVERIFY2(contrast(ink, fill) >= 4.5, qPrintable(ink.name() + u" on "_s + fill.name()));
    // The rest of the window follows the theme.
    QCOMPARE(form->palette().color(QPalette::Window), testkit::darkPalette().color(QPalette::Window));
}

void TestDesktop::longUnbrokenPathShowsEveryCharacter_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<qint16>("code");
    const QString unbroken = u"/home/user/"_s + QString(150, u'a') + u"/"_s + QString(80, u'b');
    QTest::newRow("saved, a long unbroken path") << unbroken << qint16(Saved);
    QTest::newRow("save failed, a long unbroken path") << unbroken << qint16(SaveFailed);
    // A name holds at most 255 bytes: 85 characters of three.
    QTest::newRow("saved, the longest japanese name")
        << u"/home/user/ピクチャ/"_s + QString(81, QChar(u'画')) << qint16(Saved);
}

void TestDesktop::longUnbrokenPathShowsEveryCharacter()
{
    QFETCH(QString, base);
    QFETCH(qint16, code);
    in(form).FileBase = base;
    in(form).Settings[0] = u"Fernquill"_s;
    form->TextSc(code);

    auto *label = in(form).Label4;
    QString expected = label->text();
    expected.remove(u'\r');
    expected.remove(u'\n');
    const QStringList lines = label->shownLines();
    QCOMPARE(lines.join(QString()), expected);
    const QFontMetricsF metrics(label->fittedFont());
    for (const QString &line : lines)
        QVERIFY2(metrics.horizontalAdvance(line.trimmed()) <= label->width(), qPrintable(line));
    QVERIFY(lines.size() * metrics.lineSpacing() <= label->height() + 1);
    QVERIFY(label->fittedFont().pointSizeF() >= 5);
}

void TestDesktop::mosaicTextHasNoLengthLimit()
{
    const QString text(40000, u'字');
    in(form).Text1->setText(text);
    QCOMPARE(in(form).Text1->text().size(), text.size());
}

// The file dialog's and the text box's context menu texts, as Qt translates them.
void TestDesktop::qtTextsInTheUsersLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("translated");
    QTest::newRow("ja: the context menu's copy")
        << u"ja_JP"_s << u"QLineEdit"_s << u"&Copy"_s << u"コピー(&C)"_s;
    QTest::newRow("ja: the dialog's cancel")
        << u"ja_JP"_s << u"QPlatformTheme"_s << u"Cancel"_s << u"キャンセル"_s;
    QTest::newRow("de: the context menu's paste")
        << u"de_DE"_s << u"QLineEdit"_s << u"&Paste"_s << u"Einf&ügen"_s;
    QTest::newRow("en: as Qt writes them") << u"en_US"_s << u"QLineEdit"_s << u"&Copy"_s << u"&Copy"_s;
}

void TestDesktop::qtTextsInTheUsersLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, translated);
    const std::unique_ptr<QTranslator> translator = toolkitTranslator(QLocale(locale));
    QVERIFY(translator);
    QCoreApplication::installTranslator(translator.get()); // false for English: nothing to translate
    const QString text =
        QCoreApplication::translate(context.toLatin1().constData(), source.toLatin1().constData());
    QCoreApplication::removeTranslator(translator.get());
    QCOMPARE(text, translated);
}

QTEST_MAIN(TestDesktop)
#include "test_desktop.moc"
