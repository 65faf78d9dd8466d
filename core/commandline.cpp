/*
 * Sorts the program's arguments into an action and a list of files, and works out which picture to
 * open at the start. Paths stay raw bytes until pathFromBytes turns them into text, and relative
 * ones are joined to a working folder that the caller passes in.
 */
#include "core/commandline.h"

#include "core/names.h"

#include <cerrno>
#include <unistd.h>

namespace bf {

CommandLine parseCommandLine(const QList<QByteArray> &arguments, bool toolkitOptionsTaken)
{
    CommandLine line;
    bool options = true;
    for (const QByteArray &argument : arguments) {
        // Only the first "--" is swallowed; a second one counts as a file name, as does a lone
        // "-".
        if (options && argument == "--") {
            options = false;
        } else if (options && (argument == "--help" || argument == "-h")) {
            // A fresh result, so files collected so far are dropped and later arguments go unread.
            return {CommandLine::Action::Help, {}, {}};
        } else if (options && argument == "--version") {
            return {CommandLine::Action::Version, {}, {}};
        } else if (options && argument.startsWith("--")) {
            return {CommandLine::Action::Misuse, {}, argument};
        } else if (options && argument.startsWith('-') && argument.size() > 1) {
            if (toolkitOptionsTaken)
                return {CommandLine::Action::Misuse, {}, argument};
        } else if (!argument.isEmpty()) {
            line.files << argument;
        }
    }
    return line;
}

QString usageText()
{
    return QStringLiteral("Usage: brindlecap-fernquill [FILE.bmp]\n"
                          "Turns a BMP picture into a picture made of characters.\n"
                          "FILE is opened as if it were dropped on the window.\n"
                          "\n"
                          "  --help     show this help and exit\n"
                          "  --version  show the version and exit\n");
}

QString misuseText(const CommandLine &line)
{
    return QStringLiteral("brindlecap-fernquill: unknown option '%1'\n")
        .arg(displayPath(pathFromBytes(line.unknown)));
}

QString versionText()
{
    return QStringLiteral("brindlecap-fernquill " BF_VERSION "\n");
}

QByteArray absoluteAgainst(const QByteArray &path, const QByteArray &folder)
{
    // An empty folder leaves the path relative. Otherwise "a.bmp" against "/pics" gives
    // "/pics/a.bmp", and against "/" it gives "/a.bmp" without a doubled slash.
    if (path.startsWith('/') || folder.isEmpty())
        return path;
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
    while (!::getcwd(folder.data(), std::size_t(folder.size()))) {
        // ERANGE means the buffer is too small, so it doubles, 4096 to 8192 and so on; another
        // error ends the loop.
        if (errno != ERANGE)
            return {};
        folder.resize(folder.size() * 2);
    }
    // Copies up to the first zero byte, which drops the buffer's unused rest.
    return QByteArray(folder.constData());
}

} // namespace bf
