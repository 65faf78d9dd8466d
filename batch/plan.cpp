/*
 * Decides from names and file metadata alone whether each picture is drawn, refused or skipped,
 * and where its result goes. A name passes through plan in steps: is it a result of this batch,
 * was the same file given before, is its result path already taken. The sets in Planner grow with
 * each name, so the order of the names decides which of two clashing pictures is drawn.
 */
#include "batch/plan.h"

#include "mosaic/resultname.h"
#include "pictures/names.h"

#include <dirent.h>
#include <sys/stat.h>

namespace bf {

namespace {

QByteArray lastPart(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The path without the extension of its last part, as bytes.
QByteArray baseOf(const QByteArray &path)
{
    return pathToBytes(withoutExtension(pathFromBytes(path)));
}

} // namespace

QByteArray resultPath(const QByteArray &source, const QByteArray &outputDir, const Looks &looks)
{
    QString base = withoutExtension(pathFromBytes(source));
    if (!outputDir.isEmpty()) {
        const QString folder = pathFromBytes(outputDir);
        // The source's own folder is dropped here: in/a.png with outputDir out gives the base
        // out/a.
        base = folder + (folder.endsWith(u'/') ? QString() : QStringLiteral("/"))
               + base.mid(base.lastIndexOf(u'/') + 1);
    }
    return pathToBytes(outputPath(base, looks.text, looks.format->extension()));
}

QList<QByteArray> sourceBasesOf(const QByteArray &name, const Looks &looks)
{
    const QByteArray tail = ')' + pathToBytes(looks.format->extension());
    QList<QByteArray> bases;
    if (!name.endsWith(tail))
        return bases;
    // Tries every '(' because NAME and the text may hold parentheses themselves. With text T,
    // a(b)(T).png is tried as a, whose result name differs, then as a(b), which gives the name
    // back. Building the name with outputPath keeps this in step with resultPath.
    for (qsizetype open = name.indexOf('('); open >= 0; open = name.indexOf('(', open + 1)) {
        const QByteArray base = name.left(open);
        if (pathToBytes(outputPath(pathFromBytes(base), looks.text, looks.format->extension())) == name)
            bases << base;
    }
    return bases;
}

Planner::Planner(QByteArray outputDir, Looks looks)
    : mOutputDir(std::move(outputDir)), mLooks(std::move(looks))
{
}

bool Planner::isOwnResult(const QByteArray &source)
{
    const QList<QByteArray> bases = sourceBasesOf(lastPart(source), mLooks);
    if (bases.isEmpty())
        return false;
    const QByteArray folder = folderOf(source);
    const QByteArray prefix =
        folder.isEmpty() ? QByteArray() : (folder.endsWith('/') ? folder : folder + '/');
    for (const QByteArray &base : bases) {
        // Compares paths as they were written, so ./a.png given earlier does not match a(T).png
        // here; the folder listing below can still find it.
        if (mGivenBases.contains(prefix + base))
            return true;
    }
    // The listing is kept for one folder at a time. The check for an empty set is needed at the
    // start: mListedFolder begins empty, which is also the prefix of a name without a folder.
    if (mListedFolder != prefix || mListedBases.isEmpty()) {
        mListedFolder = prefix;
        mListedBases.clear();
        if (DIR *listing = ::opendir(folder.isEmpty() ? "." : folder.constData())) {
            const QByteArray own = lastPart(source);
            while (const dirent *entry = ::readdir(listing)) {
                const QByteArray name(entry->d_name);
                if (name != own && name != "." && name != "..")
                    mListedBases.insert(baseOf(name));
            }
            ::closedir(listing);
        }
    }
    for (const QByteArray &base : bases) {
        // Any entry counts, whatever its extension: a.txt beside a(T).png is enough to make the
        // latter a result.
        if (mListedBases.contains(base))
            return true;
    }
    return false;
}

// The folder by its device and inode, where it can be looked at (by its
// text otherwise), then the name's own bytes.
QByteArray Planner::resultKey(const QByteArray &result) const
{
    const QByteArray folder = folderOf(result);
    struct stat st
    {
    };
    if (::stat(folder.isEmpty() ? "." : folder.constData(), &st) != 0)
        return "path:" + result;
    // Folder out with device 8 and inode 42 gives 8:42/a(T).png, the same key for out and ./out.
    // Keys of this form start with a digit, so they cannot equal a "path:" key.
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) + '/'
           + lastPart(result);
}

PlannedPicture Planner::plan(const NameItem &item)
{
    PlannedPicture picture{item.name, {}, PlannedPicture::Plan::Draw, {}, {}};
    const auto refuse = [&](Reason reason, const QString &detail = {}) {
        picture.plan = PlannedPicture::Plan::Refused;
        picture.refusal = reason;
        picture.detail = detail;
        return picture;
    };
    switch (item.kind) {
    case NameItem::Kind::EmptyName: picture.source = item.list; return refuse(Reason::EmptyName);
    case NameItem::Kind::LongName:
        picture.source = item.list;
        return refuse(Reason::LongName, displayPath(pathFromBytes(item.name)));
    case NameItem::Kind::ListError:
        picture.source = item.list;
        return refuse(Reason::CannotReadList, item.error);
    case NameItem::Kind::Name: break;
    }
    const QByteArray &name = item.name;
    if (isOwnResult(name)) {
        picture.plan = PlannedPicture::Plan::OwnResult;
        return picture;
    }
    struct stat st
    {
    };
    // A NUL would end the C string early and make stat look at another file. Names that are
    // missing or no regular file skip the duplicate check and are still planned.
    if (!name.contains('\0') && ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        const FileKey key{st.st_dev, st.st_ino};
        if (mSources.contains(key)) {
            picture.plan = PlannedPicture::Plan::GivenBefore;
            return picture;
        }
        mSources.insert(key);
    }
    // Recorded before the result is checked, so a picture refused for its result still counts as
    // given, both for its base and in mSources.
    mGivenBases.insert(baseOf(name));
    const QByteArray result = resultPath(name, mOutputDir, mLooks);
    const QByteArray key = resultKey(result);
    if (mResults.contains(key))
        return refuse(Reason::SameResult, displayPath(pathFromBytes(result)));
    mResults.insert(key);
    picture.result = result;
    return picture;
}

std::vector<PlannedPicture> planPictures(const QList<QByteArray> &names, const QByteArray &outputDir,
                                         const Looks &looks)
{
    Planner planner(outputDir, looks);
    std::vector<PlannedPicture> planned;
    planned.reserve(std::size_t(names.size()));
    for (const QByteArray &name : names)
        planned.push_back(planner.plan(name.isEmpty() ? NameItem{NameItem::Kind::EmptyName, {}, {}, {}}
                                                      : NameItem{NameItem::Kind::Name, name, {}, {}}));
    return planned;
}

} // namespace bf
