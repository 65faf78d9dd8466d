#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace bf {

// What the command line asks for.
struct CommandLine
{
    enum class Action { Open, Help, Version, Misuse };
    Action action = Action::Open;
    QList<QByteArray> files; // as given; the first is taken, as from a drop
    QByteArray unknown;      // the option that made it misuse
};

// Reads the arguments after the program's name; "--" ends the options.
// Single-dash options are the toolkit's (-platform, -style, ...): before the
// toolkit has taken its own out, they are passed over; after, one that is
// left is misuse.
CommandLine parseCommandLine(const QList<QByteArray> &arguments, bool toolkitOptionsTaken);

// The texts printed for --help (and, on misuse, to standard error, after
// misuseText) and --version.
QString usageText();
QString misuseText(const CommandLine &line);
QString versionText();

// path made absolute against folder (both the file system's bytes).
QByteArray absoluteAgainst(const QByteArray &path, const QByteArray &folder);

// The picture the command line opens, as pathFromBytes carries it, a relative
// path taken against workingFolder; nothing when it names none.
std::optional<QString> startingPicture(const CommandLine &line, const QByteArray &workingFolder);

// The process's working folder; empty when it cannot be read (removed).
QByteArray workingFolder();

} // namespace bf
