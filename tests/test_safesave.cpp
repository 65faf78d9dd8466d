// The safe save: a file is written beside its name, synced, and renamed onto
// it, so that a failure loses nothing, whatever stands at the name, and a
// folder is synced once for the renames into it.

#include "kit/picturekit.h"
#include "kit/processkit.h"
#include "pictures/bmpfile.h"
#include "pictures/safesave.h"
#include "pictures/saveseams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace bf;
using testkit::writtenByQt;

// Runs real saves into fresh temporary folders and compares what the disk holds afterwards with
// what stood there before. The tests that need to look inside a save, or to make it fail, put
// their own functions or flags into the object that saveSeams() returns. That object is shared by
// the whole process, so a test that touches it first declares a SeamsForThisTest, which puts the
// defaults back. Slots ending in _data only fill the table of rows that the test of the same name
// then fetches, one run per row. The two folder sync tests also run saves on several threads and
// meet them inside the seams, using a mutex and a condition variable.
class TestSafeSave : public QObject
{
    Q_OBJECT

private slots:
    void failedSaveKeepsTheEarlierFile();
    void saveOutcomes_data();
    void saveOutcomes();
    void savedEntryIsSyncedBeforeItsRename_data();
    void savedEntryIsSyncedBeforeItsRename();
    void renamesInOneFolderShareItsSync();
    void theLastSaveCommittingSyncsTheFolder();
    void permissionsPassToTheNewFile_data();
    void permissionsPassToTheNewFile();
    void leftoversOfKilledSavesAreRemoved();
};

namespace {

// The save's seams as they are outside tests, again when the test ends.
struct SeamsForThisTest
{
    SeamsForThisTest() { reset(); }
    // Runs on an early return too, since a failed QVERIFY or QCOMPARE simply returns from the
    // test. The seams may hold lambdas that capture the test's locals by reference, and those must
    // not outlive the test.
    ~SeamsForThisTest() { reset(); }
    // Assigns a whole new object, so a seam that a test replaced is dropped without being named
    // here.
    static void reset() { saveSeams() = SaveSeams{true, ::fsync}; }
};

// What stands at the output name before a save.
enum class AtTheName { Nothing, OlderFile, ReadOnlyFile, LinkToAFileElsewhere, DanglingLink, Folder };

} // namespace

void TestSafeSave::failedSaveKeepsTheEarlierFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.bmp"));
    QVERIFY(SavePicture(testkit::colourCoded(QSize(2, 2)), QFile::encodeName(path)).ok());
    // The 200 by 200 picture cannot fit in 100 bytes, so the write breaks off partway. The small
    // picture is saved before the limit applies.
    testkit::withFileSizeLimit(100, [&] {
        const SaveResult saved = SavePicture(testkit::colourCoded(QSize(200, 200)), QFile::encodeName(path));
        QVERIFY(!saved.ok());
        QVERIFY(!saved.error.isEmpty());
    });
    QCOMPARE(LoadPicture(QFile::encodeName(path)).image.size(), QSize(2, 2));
    // entriesIn also lists names that start with a dot, so a temporary left by the failed save
    // would show up here.
    QCOMPARE(testkit::entriesIn(dir.path()), QStringList{QStringLiteral("kept.bmp")});
}

void TestSafeSave::saveOutcomes_data()
{
    QTest::addColumn<bool>("unnamedEntries");
    // The enum travels as an int, which needs no metatype of its own, and the test casts it back.
    QTest::addColumn<int>("atTheName");
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<qint64>("fileSizeLimit"); // 0: none
    QTest::addColumn<bool>("saved");
    const auto row = [](const char *name, AtTheName at, bool writable, qint64 limit, bool saved) {
        // Each case becomes two rows, one per way of making the temporary entry, so the nine cases
        // below give 18 runs.
        for (const bool unnamed : {true, false})
            QTest::addRow("%s, %s", name, unnamed ? "unnamed entry" : "named entry (no O_TMPFILE)")
                << unnamed << int(at) << writable << limit << saved;
    };
    row("nothing there", AtTheName::Nothing, true, 0, true);
    row("an older file", AtTheName::OlderFile, true, 0, true);
    // A rename needs write permission on the folder, not on the file it replaces, so a read-only
    // file does not stop the save.
    row("a read-only file", AtTheName::ReadOnlyFile, true, 0, true);
    // A rename replaces the link itself and does not follow it, so the file it points to must stay
    // as it is.
    row("a link to a file elsewhere", AtTheName::LinkToAFileElsewhere, true, 0, true);
    row("a dangling link", AtTheName::DanglingLink, true, 0, true);
    // A plain file cannot be renamed onto a folder, so this save has to fail and leave the folder
    // standing.
    row("a folder", AtTheName::Folder, true, 0, false);
    row("a folder without write permission", AtTheName::OlderFile, false, 0, false);
    // A limit on the file size plays the full disk. With 4096 bytes some data gets written before
    // the failure, while 100 bytes run out at the start of the picture.
    row("a full disk", AtTheName::OlderFile, true, 4096, false);
    row("a full disk within the first write", AtTheName::OlderFile, true, 100, false);
}

// After every save, saved or not: the name is the new picture or what it
// was, nothing else in the folder changed, nothing outside it changed.
void TestSafeSave::saveOutcomes()
{
    QFETCH(bool, unnamedEntries);
    QFETCH(int, atTheName);
    QFETCH(bool, folderWritable);
    QFETCH(qint64, fileSizeLimit);
    QFETCH(bool, saved);
    if (!folderWritable && geteuid() == 0)
        QSKIP("root writes into folders without write permission");

    const SeamsForThisTest seams;
    saveSeams().unnamedEntries = unnamedEntries;
    QTemporaryDir root;
    QDir(root.path()).mkdir(QStringLiteral("pics"));
    QDir(root.path()).mkdir(QStringLiteral("elsewhere"));
    const QString folder = root.filePath(QStringLiteral("pics"));
    const QString name = folder + QStringLiteral("/pic(A).bmp");
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere/notes.txt"));
    const QByteArray older("an older file");
    {
        // The inner scope closes the file, which flushes its buffer before anything reads it back.
        QFile notes(elsewhere);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("private notes");
    }
    switch (AtTheName(atTheName)) {
    case AtTheName::Nothing: break;
    case AtTheName::OlderFile:
    case AtTheName::ReadOnlyFile: {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(older);
        file.close();
        if (AtTheName(atTheName) == AtTheName::ReadOnlyFile)
            QVERIFY(file.setPermissions(QFile::ReadOwner));
        break;
    }
    case AtTheName::LinkToAFileElsewhere: QVERIFY(QFile::link(elsewhere, name)); break;
    case AtTheName::DanglingLink:
        // The target does not exist. A save that wrote through the link would create new.bmp in
        // the other folder, and the comparison of that folder's entries would catch it.
        QVERIFY(QFile::link(root.filePath(QStringLiteral("elsewhere/new.bmp")), name));
        break;
    case AtTheName::Folder: QVERIFY(QDir(folder).mkdir(QStringLiteral("pic(A).bmp"))); break;
    }
    const QStringList elsewhereBefore = testkit::entriesIn(root.filePath(QStringLiteral("elsewhere")));
    const QFileInfo before(name);
    const QByteArray contentBefore = testkit::bytesOf(name);

    // Must stay larger than 4096 bytes as a bitmap, or the full disk row would succeed.
    const QImage image = testkit::colourCoded(QSize(60, 50));
    const auto save = [&] { return SavePicture(image, QFile::encodeName(name)); };
    // Taken away only now, because the older file had to be created in the folder first. Reading
    // and entering stay allowed.
    if (!folderWritable)
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    SaveResult result;
    if (fileSizeLimit > 0)
        testkit::withFileSizeLimit(fileSizeLimit, [&] { result = save(); });
    else
        result = save();
    // Comes before the comparisons because a failing one returns at once, and the temporary folder
    // could not be emptied without write permission.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QCOMPARE(result.ok(), saved);
    QCOMPARE(result.error.isEmpty(), saved);
    const QFileInfo after(name);
    if (saved) {
        // isFile follows links, so a link to a regular file would pass it. The second test makes
        // sure that the link itself is gone.
        QVERIFY(after.isFile() && !after.isSymLink());
        QCOMPARE(testkit::bytesOf(name), writtenByQt(image));
    } else {
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.isSymLink(), before.isSymLink());
        QCOMPARE(testkit::bytesOf(name), contentBefore);
    }
    // No temporary file stays behind.
    const bool nameStands = saved || before.exists() || before.isSymLink();
    QCOMPARE(testkit::entriesIn(folder),
             nameStands ? QStringList{QStringLiteral("pic(A).bmp")} : QStringList());
    QCOMPARE(testkit::entriesIn(root.filePath(QStringLiteral("elsewhere"))), elsewhereBefore);
    QCOMPARE(testkit::bytesOf(elsewhere), QByteArray("private notes"));
}

void TestSafeSave::savedEntryIsSyncedBeforeItsRename_data()
{
    QTest::addColumn<bool>("unnamedEntries");
    QTest::addColumn<bool>("syncFails");
    for (const bool unnamed : {true, false})
        for (const bool fails : {false, true})
            QTest::addRow("%s, %s", unnamed ? "unnamed entry" : "named entry (no O_TMPFILE)",
                          fails ? "the sync fails" : "synced")
                << unnamed << fails;
}

// At its sync the entry holds the whole file while the name still holds the
// earlier one; the entry synced is the one that ends up at the name. A sync
// that fails leaves the earlier file, and nothing beside it.
void TestSafeSave::savedEntryIsSyncedBeforeItsRename()
{
    QFETCH(bool, unnamedEntries);
    QFETCH(bool, syncFails);
    const SeamsForThisTest seams;
    saveSeams().unnamedEntries = unnamedEntries;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("synced.bmp"));
    QVERIFY(SavePicture(testkit::colourCoded(QSize(2, 2)), QFile::encodeName(path)).ok());
    const QByteArray earlier = testkit::bytesOf(path);

    struct Sync
    {
        struct stat entry;
        QByteArray atTheName;
    };
    std::vector<Sync> syncs;
    // Installed after the first save, so that only the second one is recorded. The name is read
    // from inside the call, at the very moment of the sync.
    saveSeams().syncEntry = [&](int fd) {
        Sync sync{};
        ::fstat(fd, &sync.entry);
        sync.atTheName = testkit::bytesOf(path);
        syncs.push_back(sync);
        if (syncFails) {
            // Fails the way the system call does, with -1 and the reason in errno.
            errno = EIO;
            return -1;
        }
        return ::fsync(fd);
    };
    const QImage image = testkit::colourCoded(QSize(30, 20));
    const SaveResult saved = SavePicture(image, QFile::encodeName(path));

    QCOMPARE(saved.ok(), !syncFails);
    // Holds for the failing rows too: a failed sync is not tried again. It also guards the index
    // used below.
    QCOMPARE(syncs.size(), std::size_t(1));
    // Anything written after the sync would make the size seen here smaller than the finished
    // file.
    QCOMPARE(qint64(syncs[0].entry.st_size), writtenByQt(image).size());
    QVERIFY(syncs[0].atTheName == earlier);
    QCOMPARE(testkit::entriesIn(dir.path()), QStringList{QStringLiteral("synced.bmp")});
    if (syncFails) {
        QVERIFY(testkit::bytesOf(path) == earlier);
        return;
    }
    // A variable, not a new type: the word struct is needed because stat is also a function, and
    // the empty braces set every field to zero.
    struct stat atTheName
    {
    };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &atTheName), 0);
    // A rename keeps the inode, while a copy would get another. Inode numbers are unique only
    // within one device, so the device is compared as well.
    QCOMPARE(atTheName.st_ino, syncs[0].entry.st_ino);
    QCOMPARE(atTheName.st_dev, syncs[0].entry.st_dev);
}

// A save syncs its folder after its rename, before it returns. Saves that
// rename into the folder while its sync runs wait for no sync of their own:
// the sync under way is followed by one that holds them all, before the
// save that ran it returns.
void TestSafeSave::renamesInOneFolderShareItsSync()
{
    const SeamsForThisTest seams;
    QTemporaryDir dir;
    const auto save = [&](int i) {
        return SavePicture(testkit::colourCoded(QSize(4, 3)),
                           QFile::encodeName(dir.filePath(QStringLiteral("p%1.bmp").arg(i))))
            .ok();
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<QStringList> syncs; // what the folder held at each of its syncs
    bool holdFirst = false;
    int returned = 0;
    // Runs on the thread of whichever save syncs the folder. When holdFirst is set, the first call
    // stays here until the five other saves have returned. Waiting releases the mutex, which lets
    // those threads count themselves. The 60 seconds bound the wait in case they never return.
    saveSeams().syncFolder = [&](int fd) {
        std::unique_lock lock(mutex);
        syncs.push_back(testkit::entriesIn(dir.path()));
        changed.notify_all();
        if (holdFirst && syncs.size() == 1)
            changed.wait_for(lock, std::chrono::seconds(60), [&] { return returned == 5; });
        return ::fsync(fd);
    };
    QVERIFY(save(0));
    // p0.bmp is already listed at the sync, which shows that the rename came before it.
    QCOMPARE(syncs, std::vector<QStringList>{QStringList{QStringLiteral("p0.bmp")}});

    // The held call is recognised by syncs.size() == 1, so the record of the earlier save has to
    // go first.
    syncs.clear();
    holdFirst = true;
    std::atomic<int> saved = 0;
    std::thread first([&] { saved += save(1); });
    {
        std::unique_lock lock(mutex);
        // Once an entry appears, the first save has renamed p1.bmp and is inside its folder sync.
        // The others start only after that, so their renames fall within it.
        changed.wait(lock, [&] { return !syncs.empty(); });
    }
    std::vector<std::thread> others;
    // Five threads, for p2 to p6, matching the count that the held sync waits for.
    for (int i = 2; i < 7; ++i)
        others.emplace_back([&, i] {
            saved += save(i);
            const std::lock_guard lock(mutex);
            ++returned;
            changed.notify_all();
        });
    for (std::thread &other : others)
        other.join();
    first.join();
    QCOMPARE(saved, 6);
    const QStringList all{QStringLiteral("p0.bmp"), QStringLiteral("p1.bmp"), QStringLiteral("p2.bmp"),
                          QStringLiteral("p3.bmp"), QStringLiteral("p4.bmp"), QStringLiteral("p5.bmp"),
                          QStringLiteral("p6.bmp")};
    // The held sync saw only p0 and p1. The five later renames share the second one, which must
    // have finished before the first save returned.
    QCOMPARE(syncs.size(), std::size_t(2));
    QCOMPARE(syncs[0], (QStringList{QStringLiteral("p0.bmp"), QStringLiteral("p1.bmp")}));
    QCOMPARE(syncs[1], all);
}

// Saves that put their files in place while another save into the folder is
// between its file's sync and its rename leave the folder's sync to it: one
// sync, after the last rename, holds them all, even when that save fails.
// When 256 renames wait, the folder is synced all the same.
void TestSafeSave::theLastSaveCommittingSyncsTheFolder()
{
    const SeamsForThisTest seams;
    QTemporaryDir dir;
    const auto save = [&](const QString &name) {
        return SavePicture(testkit::colourCoded(QSize(2, 2)), QFile::encodeName(dir.filePath(name))).ok();
    };
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = true; // the next file's sync waits for its release
    bool released = false;
    bool heldFails = false; // and then fails
    std::vector<int> syncs; // how many files the folder held at each of its syncs
    // Catches one save only: the first to arrive clears holding, so later saves pass straight
    // through. The caught save waits with the mutex released, its file not yet renamed.
    saveSeams().syncEntry = [&](int fd) {
        std::unique_lock lock(mutex);
        if (holding) {
            holding = false;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
            if (heldFails) {
                errno = EIO;
                return -1;
            }
        }
        return ::fsync(fd);
    };
    saveSeams().syncFolder = [&](int fd) {
        const std::lock_guard lock(mutex);
        // The held save's file is not counted, because the default seams give it an entry without
        // a name until it is put in place. With named entries its temporary would add one.
        syncs.push_back(int(testkit::entriesIn(dir.path()).size()));
        return ::fsync(fd);
    };
    // Starts a save that commits until released; the others follow it.
    const auto heldSave = [&](const QString &name, std::atomic<bool> &saved) {
        {
            const std::lock_guard lock(mutex);
            holding = true;
            released = false;
        }
        // The name is copied because the caller's string may be gone before the thread uses it.
        // The flag is taken by reference and has to outlive the thread.
        std::thread held([&, name] { saved = save(name); });
        std::unique_lock lock(mutex);
        // Returns only once the save is stopped at its file's sync, so saves started afterwards
        // are certain to overlap it.
        changed.wait(lock, [&] { return !holding; });
        return held;
    };
    const auto release = [&](std::thread &held) {
        {
            const std::lock_guard lock(mutex);
            released = true;
            changed.notify_all();
        }
        // After the join no save is running, so the test can read the flag and the record without
        // the mutex.
        held.join();
    };

    std::atomic<bool> firstSaved = false;
    std::thread first = heldSave(QStringLiteral("first.bmp"), firstSaved);
    for (int i = 0; i < 5; ++i)
        QVERIFY(save(QStringLiteral("p%1.bmp").arg(i)));
    // All five saves have returned, yet none synced the folder, since the held save is still to
    // come.
    QCOMPARE(syncs, std::vector<int>{});
    release(first);
    QVERIFY(firstSaved);
    // The five files plus first.bmp, which was renamed before the sync.
    QCOMPARE(syncs, std::vector<int>{6});

    syncs.clear();
    std::atomic<bool> againSaved = false;
    std::thread again = heldSave(QStringLiteral("again.bmp"), againSaved);
    for (int i = 0; i < 300; ++i)
        QVERIFY(save(QStringLiteral("q%1.bmp").arg(i)));
    // The folder held 6 files, and the 256th waiting rename forces a sync at 262. The other 44 of
    // the 300 are too few to force a second one.
    QCOMPARE(syncs, std::vector<int>{6 + 256});
    release(again);
    QVERIFY(againSaved);
    // The released save adds again.bmp and syncs for the 44 as well, with 307 files in the folder.
    QCOMPARE(syncs, (std::vector<int>{6 + 256, 6 + 300 + 1}));

    syncs.clear();
    heldFails = true;
    // Starts as true, so that finding false later proves the save reported its failure.
    std::atomic<bool> failingSaved = true;
    std::thread failing = heldSave(QStringLiteral("failing.bmp"), failingSaved);
    QVERIFY(save(QStringLiteral("last.bmp")));
    QCOMPARE(syncs, std::vector<int>{});
    release(failing);
    QVERIFY(!failingSaved);
    // last.bmp brings the count to 308. failing.bmp never appears, but its save still runs the
    // sync that last.bmp was left waiting for.
    QCOMPARE(syncs, std::vector<int>{6 + 300 + 1 + 1});
}

void TestSafeSave::permissionsPassToTheNewFile_data()
{
    QTest::addColumn<bool>("unnamedEntries");
    QTest::addColumn<int>("replacedMode"); // -1: nothing at the name
    QTest::addColumn<bool>("throughALink");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("expectedMode");
    const auto row = [](const char *name, int replaced, bool link, int mask, int expected) {
        for (const bool unnamed : {true, false})
            QTest::addRow("%s, %s", name, unnamed ? "unnamed entry" : "named entry (no O_TMPFILE)")
                << unnamed << replaced << link << mask << expected;
    };
    row("a private result stays private", 0600, false, 022, 0600);
    // The mask would strip the group and other bits, so the mode of the replaced file has to win
    // over it.
    row("a shared result stays shared", 0664, false, 077, 0664);
    row("a read-only result stays read-only", 0444, false, 022, 0444);
    // A new file starts from 0666: without the bits in 022 that is 0644, and without those in 077
    // it is 0600.
    row("a new result under umask 022", -1, false, 022, 0644);
    row("a new result under umask 077", -1, false, 077, 0600);
    // The linked file's 0600 is not passed on, as the link is what gets replaced.
    row("a link is replaced with a file by the umask", 0600, true, 022, 0644);
}

void TestSafeSave::permissionsPassToTheNewFile()
{
    QFETCH(bool, unnamedEntries);
    QFETCH(int, replacedMode);
    QFETCH(bool, throughALink);
    QFETCH(int, mask);
    QFETCH(int, expectedMode);
    const SeamsForThisTest seams;
    saveSeams().unnamedEntries = unnamedEntries;
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("kept.bmp")));
    const QByteArray target = QFile::encodeName(dir.filePath(QStringLiteral("target.bmp")));
    if (replacedMode >= 0) {
        const QByteArray &file = throughALink ? target : path;
        QVERIFY(SavePicture(testkit::colourCoded(QSize(2, 2)), file).ok());
        // Set explicitly, because the mode left by the save above depends on the umask of whoever
        // runs the test.
        QCOMPARE(::chmod(file.constData(), mode_t(replacedMode)), 0);
        if (throughALink)
            QCOMPARE(::symlink(target.constData(), path.constData()), 0);
    }
    // The umask belongs to the whole process, so it is changed for this one save and restored
    // before any check can return.
    const mode_t oldMask = ::umask(mode_t(mask));
    const SaveResult saved = SavePicture(testkit::colourCoded(QSize(3, 3)), path);
    ::umask(oldMask);
    QVERIFY2(saved.ok(), qPrintable(saved.error));

    struct stat st
    {
    };
    // lstat does not follow links, so a link still standing at the name would fail the next check.
    QCOMPARE(::lstat(path.constData(), &st), 0);
    QVERIFY(S_ISREG(st.st_mode));
    // The mask includes the setuid, setgid and sticky bits, so those must be clear too.
    QCOMPARE(int(st.st_mode & 07777), expectedMode);
    if (throughALink) {
        QCOMPARE(::stat(target.constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), replacedMode);
    }
}

// A save killed while it writes, on a file system without O_TMPFILE, leaves
// its temporary; the next save in the folder removes it, and only it.
void TestSafeSave::leftoversOfKilledSavesAreRemoved()
{
    const SeamsForThisTest seams;
    saveSeams().unnamedEntries = false;
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("out.bmp")));

    const pid_t writer = ::fork();
    QVERIFY(writer >= 0);
    if (writer == 0) {
        // The child dies inside the write callback. SIGKILL cannot be caught, so no cleanup gets
        // to run. If it survives, it leaves through _exit, which skips destructors, so the child
        // never deletes the folder that the parent is still using.
        const SaveResult never = saveSafely(path, [](int fd) {
            if (::write(fd, "BM", 2) == 2)
                ::raise(SIGKILL);
            return false;
        });
        ::_exit(never.ok() ? 0 : 1);
    }
    int status = 0;
    // Also reaps the child. Until then its process id would still exist, and the temporary's name
    // carries that id.
    QCOMPARE(::waitpid(writer, &status, 0), writer);
    QVERIFY(WIFSIGNALED(status));
    const QStringList left = testkit::entriesIn(dir.path());
    QCOMPARE(left.size(), 1);
    const QString writerPrefix = QStringLiteral(".brindlecap-%1-").arg(writer);
    // The name is built from the writer's process id, a dash, some further text and the ending.
    QVERIFY2(left[0].startsWith(writerPrefix) && left[0].endsWith(u".tmp"), qPrintable(left[0]));

    // A writer still at work (this one), and names that only look like ours.
    const QStringList kept{
        QStringLiteral(".brindlecap-%1-inflight.tmp").arg(::getpid()),
        writerPrefix + QStringLiteral("x.tmp.keep"),
        writerPrefix + QStringLiteral("NotOurs.tmp"),
        writerPrefix + QStringLiteral(".tmp"),
        QStringLiteral(".brindlecap-%1.tmp").arg(writer),
        QStringLiteral("brindlecap-%1-x.tmp").arg(writer),
        QStringLiteral("notes-%1.tmp").arg(writer),
    };
    // The first name carries the id of this running process. The others use the dead writer's id
    // but differ in one part each: something after the ending, other or no text before it, no
    // second dash, no leading dot, or another stem.
    for (const QString &name : kept) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(SavePicture(testkit::colourCoded(QSize(3, 3)), path).ok());
    QStringList expected = kept;
    expected << QStringLiteral("out.bmp");
    // entriesIn returns its names sorted, and the list has to match it in order.
    expected.sort();
    QCOMPARE(testkit::entriesIn(dir.path()), expected);
}

// Runs without a GUI application, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSafeSave)
#include "test_safesave.moc"
