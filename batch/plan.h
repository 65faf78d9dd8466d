#pragma once

#include "batch/names.h"
#include "batch/settings.h"
#include "batch/texts.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace bf {

// What becomes of one name of a batch before any picture is read.
struct PlannedPicture
{
    enum class Plan {
        Draw,        // result: where its result goes
        Refused,     // refusal and detail say why
        OwnResult,   // a result of this very batch: left alone
        GivenBefore, // the file was given before under another name: drawn once
    };
    QByteArray source; // as given; for a list's item, the list's name
    QByteArray result; // where its result goes, for Draw
    Plan plan = Plan::Draw;
    std::optional<Reason> refusal; // for Refused
    QString detail;                // for the refusal's text
};

// Where the result of source goes: the window's output name beside the source
// (with the extension of the looks' format), or with outputDir that name's
// last part in outputDir. Paths are the file system's bytes.
QByteArray resultPath(const QByteArray &source, const QByteArray &outputDir, const Looks &looks);

// The source names a result's name could have come from: NAME for
// NAME(TEXT).EXT with the text and format of looks; empty when name (a last
// part alone) is no such result name.
QList<QByteArray> sourceBasesOf(const QByteArray &name, const Looks &looks);

// Plans the names of a batch one at a time, in their order. Names are
// compared as files, not as texts: the same file under two names is drawn
// once, and a result whose folder (by device and inode) and name (by bytes)
// an earlier picture already takes is refused, so that no result replaces
// another. A source whose own name is a result name of this batch, with its
// NAME given before or beside it, is a result and left alone, so that a batch
// run again never draws its own results.
class Planner
{
public:
    Planner(QByteArray outputDir, Looks looks);

    PlannedPicture plan(const NameItem &item);

private:
    struct FileKey
    {
        dev_t device;
        ino_t inode;
        bool operator==(const FileKey &) const = default;
    };
    friend size_t qHash(const FileKey &key, size_t seed) { return qHashMulti(seed, key.device, key.inode); }

    bool isOwnResult(const QByteArray &source);
    QByteArray resultKey(const QByteArray &result) const;

    QByteArray mOutputDir;
    Looks mLooks;
    QSet<FileKey> mSources;
    QSet<QByteArray> mResults;    // folder's device and inode, then the name's bytes
    QSet<QByteArray> mGivenBases; // the paths of the sources given, without their extensions
    // The names beside the last folder looked into, without their extensions.
    QByteArray mListedFolder;
    QSet<QByteArray> mListedBases;
};

// Plans every name of a list at once, in order: what a Planner gives for each.
std::vector<PlannedPicture> planPictures(const QList<QByteArray> &names, const QByteArray &outputDir,
                                         const Looks &looks);

} // namespace bf
