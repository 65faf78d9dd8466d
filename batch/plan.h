#pragma once

#include "batch/settings.h"
#include "batch/texts.h"

#include <QByteArray>
#include <QList>
#include <optional>
#include <vector>

namespace bf {

// One name of a batch and what becomes of it before any file is touched.
struct PlannedPicture
{
    QByteArray source;             // as given
    QByteArray result;             // where its result goes; empty when refused
    std::optional<Reason> refusal; // why it gets no result, decided from the names alone
    QString detail;                // for the refusal's text
};

// Where the result of source goes: the window's output name beside the source
// (with the extension of the looks' format), or with outputDir that name's
// last part in outputDir. Paths are the file system's bytes.
QByteArray resultPath(const QByteArray &source, const QByteArray &outputDir, const Looks &looks);

// Every name in the order given and its output name, whatever the name ends
// in (the reader tells a picture by its content); an empty name is refused,
// and so is a name whose result an earlier name of the batch already takes,
// so that no result is written twice.
std::vector<PlannedPicture> planPictures(const QList<QByteArray> &names, const QByteArray &outputDir,
                                         const Looks &looks);

// The NUL-separated names of --files0-from's text; a last NUL ends the list.
QList<QByteArray> namesFromList(const QByteArray &list);

} // namespace bf
