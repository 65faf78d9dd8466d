/*
 * Sets up what a test needs around a program, from its environment and locales to its files, and
 * makes resources run short on demand. The two limit functions change the whole process, not just
 * the calling thread, and put the old limits back once the work returns. ScratchFolder relies on
 * removeTree both to empty itself and to clean up at its end.
 */
#include "kit/processkit.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <ftw.h>
#include <iconv.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace testkit {

using namespace Qt::Literals::StringLiterals;

QProcessEnvironment environmentWithoutDisplay(const QString &locale)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // keys() is a list of its own, so removing variables does not disturb the walk. LC_ variables
    // must go because they take precedence over LANG.
    for (const QString &name : environment.keys())
        if (name.startsWith(u"LC_"))
            environment.remove(name);
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s,
                                u"XDG_SESSION_TYPE"_s, u"LANG"_s, u"LANGUAGE"_s})
        environment.remove(name);
    environment.insert(u"LANG"_s, locale);
    return environment;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    // An empty file and an unreadable one give the same empty result.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

namespace {

// System is what brings in dangling links, sockets and pipes.
constexpr QDir::Filters EveryEntry = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

} // namespace

QStringList entriesUnder(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, EveryEntry, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // isDir() follows links, so a link to a folder ends in "/" too, though the iterator does
        // not descend into it.
        entries << QDir(folder).relativeFilePath(path) + (it.fileInfo().isDir() ? u"/"_s : QString());
    }
    entries.sort();
    return entries;
}

QStringList entriesIn(const QString &folder)
{
    return QDir(folder).entryList(EveryEntry, QDir::Name);
}

void addJapaneseLocales()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("charmap");
    QTest::newRow("UTF-8") << u"ja_JP.UTF-8"_s << QByteArray("UTF-8");
    QTest::newRow("EUC-JP") << u"ja_JP.eucJP"_s << QByteArray("EUC-JP");
}

bool defineLocale(const QString &folder, const QString &locale, const QByteArray &charmap)
{
    QProcess define;
    // The part before the dot names the locale's source: "ja_JP.eucJP" gives "ja_JP". The output
    // name holds a slash, which makes localedef write to that folder and not to the system's
    // archive.
    define.start(u"localedef"_s, {u"-i"_s, locale.section(u'.', 0, 0), u"-f"_s, QString::fromLatin1(charmap),
                                  QDir(folder).filePath(locale)});
    return define.waitForFinished(60000) && define.exitStatus() == QProcess::NormalExit
           && define.exitCode() == 0;
}

QByteArray inEncoding(const QString &text, const char *encoding)
{
    QByteArray utf8 = text.toUtf8();
    const iconv_t converter = ::iconv_open(encoding, "UTF-8");
    if (converter == iconv_t(-1))
        qFatal("iconv cannot write %s", encoding);
    QByteArray out(utf8.size() * 4, '\0');
    char *in = utf8.data();
    char *to = out.data();
    std::size_t inLeft = std::size_t(utf8.size()), outLeft = std::size_t(out.size());
    ::iconv(converter, &in, &inLeft, &to, &outLeft);
    ::iconv_close(converter);
    // iconv has moved to past the last byte it wrote, so this cuts off the unused room.
    out.truncate(to - out.data());
    return out;
}

bool canLimitAddressSpace()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
    return !__has_feature(address_sanitizer);
#else
    return true;
#endif
}

void withAddressSpaceLimit(qint64 extra, const std::function<void()> &work)
{
    qint64 held = -1;
    QFile status(QStringLiteral("/proc/self/status"));
    if (canLimitAddressSpace() && status.open(QIODevice::ReadOnly)) {
        // The line gives kilobytes: "VmSize: 12345 kB" makes held 12345 * 1024 = 12641280.
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:"))
                held = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    // Without a known size no limit is set, but the work still runs.
    if (held < 0) {
        work();
        return;
    }
    rlimit old{};
    getrlimit(RLIMIT_AS, &old);
    // Only the soft limit is lowered; the hard one stays, so an unprivileged process may raise the
    // soft one again.
    const rlimit limited{rlim_t(held + extra), old.rlim_max};
    setrlimit(RLIMIT_AS, &limited);
    work();
    setrlimit(RLIMIT_AS, &old);
}

void withFileSizeLimit(qint64 bytes, const std::function<void()> &work)
{
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const rlimit small{rlim_t(bytes), old.rlim_max};
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG
    setrlimit(RLIMIT_FSIZE, &small);
    work();
    // The limit is lifted before the signal's handler returns, because SIGXFSZ by default ends the
    // process.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
}

bool removeTree(const QByteArray &path)
{
    // First every folder writable, so that what is in it can go; then
    // everything, each folder after its contents.
    nftw(
        path.constData(),
        [](const char *name, const struct stat *st, int type, FTW *) {
            // Adds the owner's rights to those there: 0555 becomes 0755. FTW_DNR is a folder that
            // cannot be read.
            if (type == FTW_D || type == FTW_DNR)
                chmod(name, (st->st_mode & 07777) | S_IRWXU);
            return 0;
        },
        16, FTW_PHYS);
    nftw(
        path.constData(),
        [](const char *name, const struct stat *, int, FTW *) {
            // Failures are passed over so that the walk goes on; the check at the end finds what
            // is left. FTW_PHYS keeps both walks from following links out of the tree.
            remove(name);
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
    struct stat st
    {
    };
    // lstat looks at the entry itself, so a dangling link at path still counts as left.
    return lstat(path.constData(), &st) != 0;
}

void ScratchFolder::empty()
{
    removeTree(QFile::encodeName(mDir.path()));
    // removeTree takes the folder as well, so it is made again at the same path.
    QDir().mkpath(mDir.path());
}

} // namespace testkit
