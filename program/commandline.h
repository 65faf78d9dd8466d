#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace bf {

// What the command line asks for.
struct CommandLine
{
    enum class Action { Open, Help, Version, Misuse, TooManyFiles };
    Action action = Action::Open;
    QList<QByteArray> files; // as given; at most one when the window opens
    QByteArray unknown;      // the option that made it misuse
};

// Reads the arguments after the program's name; "--" ends the options. The
// toolkit's own options (-platform NAME, -style NAME, -reverse, ...) are
// passed over with their values, so that the answer is known before the
// toolkit looks for a display; any other option is misuse.
CommandLine parseCommandLine(const QList<QByteArray> &arguments);

// The language of the texts below: Japanese when the user's first language
// (QLocale::uiLanguages) is, English otherwise.
enum class Language { English, Japanese };
Language languageFor(const QStringList &uiLanguages);
// The language for the process's locale.
Language environmentLanguage();

// The texts printed for --help (and, on misuse, to standard error, after
// misuseText) and --version.
QString usageText(Language language);
QString misuseText(const CommandLine &line, Language language);
QString versionText();
// The line printed when no window can be opened: display is where the
// program looked (DISPLAY), empty when it names none.
QString noDisplayText(const QByteArray &display, Language language);
// Why help, the version or a batch's results could not be written out:
// "cannot write to standard output: " and the system's reason.
QString notWrittenReason(const QString &reason, Language language);
// The line printed when the window's part of the program cannot be loaded.
QString windowNotLoadedText(const QString &reason, Language language);

// path made absolute against folder (both the file system's bytes).
QByteArray absoluteAgainst(const QByteArray &path, const QByteArray &folder);

// The picture the command line opens, as pathFromBytes carries it, a relative
// path taken against workingFolder; nothing when it names none.
std::optional<QString> startingPicture(const CommandLine &line, const QByteArray &workingFolder);

// The process's working folder; empty when it cannot be read (removed).
QByteArray workingFolder();

} // namespace bf
