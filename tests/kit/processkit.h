#pragma once

// What the tests share of processes, files and limits, with Qt Core alone:
// the environment of a program a test runs, the locales it runs under, the
// files and folders it looks into, and the limits of address space and file
// size that make memory or writes fail.

#include <QByteArray>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

namespace testkit {

// The environment of a program that a test runs: the test's own, without a
// display of any kind, a toolkit platform or a session type, and in locale
// alone (its LANG, no LC_ variable or LANGUAGE), so that a case may set a LANG
// or LANGUAGE of its own over it. The test's private runtime folder stays:
// without one, Qt makes one in /tmp.
QProcessEnvironment environmentWithoutDisplay(const QString &locale = QStringLiteral("C.UTF-8"));

// The whole file at path, or nothing when it cannot be read.
QByteArray bytesOf(const QString &path);

// Every entry under folder at any depth, hidden ones, links and the like too:
// their paths relative to folder, sorted, a folder's ending in "/".
QStringList entriesUnder(const QString &folder);

// The names of the entries right in folder (files, folders, links, dangling
// ones too, and the like), hidden ones too, sorted.
QStringList entriesIn(const QString &folder);

// Makes locale (such as "ja_JP.eucJP", of charmap "EUC-JP") in folder, for a
// program run with LOCPATH set to it, where the system has not made it;
// false where localedef cannot.
bool defineLocale(const QString &folder, const QString &locale, const QByteArray &charmap);

// The columns locale and charmap, and a row for each encoding a Japanese
// user's locale comes in: UTF-8 and EUC-JP.
void addJapaneseLocales();

// text in encoding, as iconv names it.
QByteArray inEncoding(const QString &text, const char *encoding);

// Whether the process's address space can be limited: not in a build under
// AddressSanitizer, which reserves far more of it than it uses.
bool canLimitAddressSpace();

// Runs work with the process's address space limited to what it holds now
// plus extra bytes (where it can be limited, else not at all), then lifts
// the limit. Memory that work asks for beyond it cannot be had.
void withAddressSpaceLimit(qint64 extra, const std::function<void()> &work);

// Runs work with writes limited to bytes per file (as on a full disk, and for
// root too), then lifts the limit.
void withFileSizeLimit(qint64 bytes, const std::function<void()> &work);

// Removes path and everything under it by the file system's bytes: names
// need not be UTF-8 (QDir cannot remove those), folders may be read-only.
// True when nothing is left.
bool removeTree(const QByteArray &path);

// A temporary folder that leaves nothing behind, whatever names were made in it.
class ScratchFolder
{
public:
    ScratchFolder() { mDir.setAutoRemove(false); }
    ~ScratchFolder() { removeTree(QFile::encodeName(mDir.path())); }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    QString path() const { return mDir.path(); }
    QString filePath(const QString &name) const { return mDir.filePath(name); }
    // Removes everything in the folder, which stays.
    void empty();

private:
    QTemporaryDir mDir;
};

} // namespace testkit
