#include "batch/plan.h"

#include "core/names.h"
#include "core/runrules.h"

#include <QSet>

namespace bf {

QByteArray resultPath(const QByteArray &source, const QByteArray &outputDir, const Looks &looks)
{
    QString base = withoutExtension(pathFromBytes(source));
    if (!outputDir.isEmpty()) {
        const QString folder = pathFromBytes(outputDir);
        base = folder + (folder.endsWith(u'/') ? QString() : QStringLiteral("/"))
               + base.mid(base.lastIndexOf(u'/') + 1);
    }
    return pathToBytes(outputPath(base, looks.text, formatExtension(looks.format)));
}

std::vector<PlannedPicture> planPictures(const QList<QByteArray> &names, const QByteArray &outputDir,
                                         const Looks &looks)
{
    std::vector<PlannedPicture> planned;
    planned.reserve(std::size_t(names.size()));
    QSet<QByteArray> results;
    for (const QByteArray &name : names) {
        PlannedPicture picture{name, {}, {}, {}};
        if (name.isEmpty()) {
            picture.refusal = Reason::EmptyName;
        } else {
            const QByteArray result = resultPath(name, outputDir, looks);
            if (results.contains(result)) {
                picture.refusal = Reason::SameResult;
                picture.detail = displayPath(pathFromBytes(result));
            } else {
                results.insert(result);
                picture.result = result;
            }
        }
        planned.push_back(picture);
    }
    return planned;
}

QList<QByteArray> namesFromList(const QByteArray &list)
{
    QList<QByteArray> names = list.split('\0');
    if (!names.isEmpty() && names.last().isEmpty())
        names.removeLast(); // the NUL that ends the last name, or an empty list
    return names;
}

} // namespace bf
