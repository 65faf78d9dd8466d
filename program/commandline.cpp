/*
 * Turns the program's raw arguments into a CommandLine and supplies the texts printed for each
 * outcome. parseCommandLine makes one pass over the arguments, using the toolkit table to tell
 * which ones to skip, and returns early on help, version or an unknown option. Its result then
 * feeds misuseText, or startingPicture, which joins a relative name to the folder it is given.
 * Arguments and paths stay bytes until they are shown or handed on as a picture's path. The
 * functions share no state; the language is passed in to each text that has a translation.
 */
#include "program/commandline.h"

#include "pictures/names.h"

#include <QLocale>
#include <cerrno>
#include <unistd.h>

namespace bf {

namespace {

// The options QApplication, QGuiApplication and the X11 and Wayland platforms
// take out of the arguments themselves, each also with "--"; and whether the
// next argument is the option's value.
struct ToolkitOption
{
    // Written with one dash, since the lookup strips the second dash before comparing.
    const char *name;
    bool takesValue;
};
constexpr ToolkitOption ToolkitOptions[] = {
    {"-platform", true},
    {"-platformpluginpath", true},
    {"-platformtheme", true},
    {"-plugin", true},
    {"-qwindowgeometry", true},
    {"-geometry", true},
    {"-qwindowtitle", true},
    {"-title", true},
    {"-qwindowicon", true},
    {"-icon", true},
    {"-session", true},
    {"-display", true},
    {"-name", true},
    {"-visual", true},
    {"-style", true},
    {"-stylesheet", true},
    {"-reverse", false},
    {"-testability", false},
    {"-widgetcount", false},
    {"-nograb", false},
    {"-dograb", false},
    {"-sync", false},
};
// Options the toolkit also takes as one argument: "-style=fusion".
constexpr const char *ToolkitJoinedOptions[] = {"-style=", "-stylesheet=", "-qmljsdebugger="};

// Whether the toolkit option argument takes the next argument as its value;
// nothing when argument is no toolkit option.
std::optional<bool> toolkitOptionTakesValue(QByteArray argument)
{
    // Only one dash goes: "--style" becomes "-style" and matches, while "---style" becomes
    // "--style" and stays unknown.
    if (argument.startsWith("--"))
        argument.remove(0, 1);
    for (const ToolkitOption &option : ToolkitOptions) {
        if (argument == option.name)
            return option.takesValue;
    }
    // The value is inside the argument here, so the answer is false: "--style=fusion" is reduced
    // to "-style=fusion", matches "-style=", and the argument after it is still read as the
    // program's own.
    for (const char *joined : ToolkitJoinedOptions) {
        if (argument.startsWith(joined))
            return false;
    }
    // Distinct from false, which means a known option without a separate value; the parser turns
    // this one into misuse.
    return std::nullopt;
}

} // namespace

CommandLine parseCommandLine(const QList<QByteArray> &arguments)
{
    CommandLine line;
    // Cleared by the first "--"; from then on even "-h" or a second "--" is taken as a file.
    bool options = true;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments[i];
        if (options && argument == "--") {
            options = false;
        } else if (options && (argument == "--help" || argument == "-h")) {
            // Returns at once, so files already collected are dropped and later arguments are not
            // looked at. An unknown option before this one has already ended the parse as misuse.
            return {CommandLine::Action::Help, {}, {}};
        } else if (options && (argument == "--version" || argument == "-V")) {
            // A lone "-" fails the size test and counts as a file name.
            return {CommandLine::Action::Version, {}, {}};
        } else if (options && argument.startsWith('-') && argument.size() > 1) {
            const std::optional<bool> takesValue = toolkitOptionTakesValue(argument);
            if (!takesValue)
                return {CommandLine::Action::Misuse, {}, argument};
            // Steps over the value unread, so in "-title --help" the second word is a title and
            // not a request for help. When the option comes last, i merely passes the end and the
            // loop stops.
            if (*takesValue)
                ++i;
        } else if (!argument.isEmpty()) {
            line.files << argument;
        }
    }
    // Decided only after the loop, so that help, version or an unknown option further along takes
    // precedence over the number of files. Empty arguments were not counted.
    if (line.files.size() > 1)
        line.action = CommandLine::Action::TooManyFiles;
    return line;
}

Language languageFor(const QStringList &uiLanguages)
{
    // Only the first entry counts: "ja-JP" gives Japanese, but "en-US" followed by "ja-JP" gives
    // English. The dash in the prefix keeps out longer codes that merely begin with "ja".
    return !uiLanguages.isEmpty() && (uiLanguages.first() == u"ja" || uiLanguages.first().startsWith(u"ja-"))
               ? Language::Japanese
               : Language::English;
}

Language environmentLanguage()
{
    return languageFor(QLocale::system().uiLanguages());
}

QString usageText(Language language)
{
    if (language == Language::Japanese)
        return QStringLiteral(
            "使い方: brindlecap-fernquill [ファイル.bmp]\n"
            "        brindlecap-fernquill --batch [オプション]... ファイル...\n"
            "BMP の絵を、文字でできた絵に変えます。\n"
            "ファイルは、ウィンドウにドロップしたように開きます。\n"
            "\n"
            "  -h, --help     この説明を表示して終了します\n"
            "  -V, --version  バージョンを表示して終了します\n"
            "  --batch        ウィンドウを開かずに、たくさんの画像を描きます（--batch --help で説明）\n");
    return QStringLiteral(
        "Usage: brindlecap-fernquill [FILE.bmp]\n"
        "       brindlecap-fernquill --batch [OPTION]... FILE...\n"
        "Turns a BMP picture into a picture made of characters.\n"
        "FILE is opened as if it were dropped on the window.\n"
        "\n"
        "  -h, --help     show this help and exit\n"
        "  -V, --version  show the version and exit\n"
        "  --batch        draw many pictures without a window (--batch --help for its options)\n");
}

QString misuseText(const CommandLine &line, Language language)
{
    const bool japanese = language == Language::Japanese;
    // Must be tested first: a line with too many files has no unknown option to name.
    if (line.action == CommandLine::Action::TooManyFiles)
        return japanese ? QStringLiteral(
                              "brindlecap-fernquill: 開けるファイルは一つだけです（%1 個指定されました）\n")
                              .arg(line.files.size())
                        : QStringLiteral("brindlecap-fernquill: only one file can be opened (%1 given)\n")
                              .arg(line.files.size());
    // The parser does not know "--batch", so it arrives here as an unknown option, for example
    // from "a.bmp --batch".
    if (line.unknown == "--batch")
        return japanese ? QStringLiteral("brindlecap-fernquill: --batch は最初の引数でなければなりません: "
                                         "brindlecap-fernquill --batch [オプション]... ファイル...\n")
                        : QStringLiteral("brindlecap-fernquill: --batch must come first: "
                                         "brindlecap-fernquill --batch [OPTION]... FILE...\n");
    const QString option = displayPath(pathFromBytes(line.unknown));
    return japanese ? QStringLiteral("brindlecap-fernquill: 不明なオプションです: '%1'\n").arg(option)
                    : QStringLiteral("brindlecap-fernquill: unknown option '%1'\n").arg(option);
}

QString versionText()
{
    // BF_VERSION has to be a string literal, as it is joined to its neighbours at compile time.
    return QStringLiteral("brindlecap-fernquill " BF_VERSION "\n");
}

QString noDisplayText(const QByteArray &display, Language language)
{
    const bool japanese = language == Language::Japanese;
    if (display.isEmpty())
        return japanese ? QStringLiteral(
                   "brindlecap-fernquill: ディスプレイを開けません（DISPLAY が設定されていません）\n")
                        : QStringLiteral("brindlecap-fernquill: cannot open display (DISPLAY is not set)\n");
    const QString name = displayPath(pathFromBytes(display));
    return japanese ? QStringLiteral("brindlecap-fernquill: ディスプレイ '%1' を開けません\n").arg(name)
                    : QStringLiteral("brindlecap-fernquill: cannot open display '%1'\n").arg(name);
}

QString notWrittenReason(const QString &reason, Language language)
{
    return language == Language::Japanese ? QStringLiteral("標準出力に書き込めません: %1").arg(reason)
                                          : QStringLiteral("cannot write to standard output: %1").arg(reason);
}

QString windowNotLoadedText(const QString &reason, Language language)
{
    return language == Language::Japanese
               ? QStringLiteral("brindlecap-fernquill: ウィンドウの部分を読み込めません: %1\n").arg(reason)
               : QStringLiteral("brindlecap-fernquill: cannot load the window's part: %1\n").arg(reason);
}

QByteArray absoluteAgainst(const QByteArray &path, const QByteArray &folder)
{
    // With no folder to join, a relative path is returned as it came.
    if (path.startsWith('/') || folder.isEmpty())
        return path;
    // Avoids a doubled slash: "/" and "a.bmp" give "/a.bmp", "/home" and "a.bmp" give
    // "/home/a.bmp". Any ".." in the path is kept.
    return folder.endsWith('/') ? folder + path : folder + '/' + path;
}

std::optional<QString> startingPicture(const CommandLine &line, const QByteArray &workingFolder)
{
    if (line.action != CommandLine::Action::Open || line.files.isEmpty())
        return std::nullopt;
    return pathFromBytes(absoluteAgainst(line.files.first(), workingFolder));
}

QByteArray workingFolder()
{
    QByteArray folder(4096, '\0');
    // ERANGE means the buffer is too small, so it doubles (4096, 8192, ...) and the call is
    // repeated; any other error ends the search with an empty result.
    while (!::getcwd(folder.data(), std::size_t(folder.size()))) {
        if (errno != ERANGE)
            return {};
        folder.resize(folder.size() * 2);
    }
    // Copies up to the first zero byte; returning the buffer itself would carry its zero padding
    // into every path joined to it.
    return QByteArray(folder.constData());
}

} // namespace bf
