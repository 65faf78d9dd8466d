// Checks the BMP reader against an independent corpus laid out as
// g/ (good), q/ (questionable), b/ (bad) and reference/INDEX.tsv.
//
//   bmpsuite_check SUITE            good files must match their references
//                                   within one level; the rest must be refused
//                                   or decoded; prints a line per file
//   bmpsuite_check --decode-only SUITE
//                                   decodes every file and prints a checksum of
//                                   all its pixels, for valgrind to watch
// Without a corpus at SUITE it says so and ends with status 77 (skipped).

#include "pictures/bmpfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>

using namespace bf;

namespace {

QHash<QString, QStringList> readIndex(const QString &suite)
{
    QHash<QString, QStringList> index;
    QFile file(suite + QStringLiteral("/reference/INDEX.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return index;
    QTextStream in(&file);
    in.readLine();
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().split(u'\t');
        if (fields.size() == 2 && fields[1] != u"-")
            index.insert(fields[0], fields[1].split(u' ', Qt::SkipEmptyParts));
    }
    return index;
}

int channelDistance(QRgb a, QRgb b)
{
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The largest channel difference, or -1 when the sizes differ.
int distance(const QImage &decoded, const QImage &reference)
{
    if (decoded.size() != reference.size())
        return -1;
    const QImage ref = reference.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int y = 0; y < ref.height(); ++y)
        for (int x = 0; x < ref.width(); ++x)
            worst = std::max(worst, channelDistance(decoded.pixel(x, y), ref.pixel(x, y)));
    return worst;
}

quint64 checksum(const QImage &image)
{
    quint64 sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            sum = sum * 31 + row[x];
    }
    return sum;
}

QStringList filesOf(const QString &suite, const QString &folder)
{
    QStringList names =
        QDir(suite + u'/' + folder).entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name);
    for (QString &n : names)
        n = folder + u'/' + n;
    return names;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool decodeOnly = args.removeAll(QStringLiteral("--decode-only")) > 0;
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: bmpsuite_check [--decode-only] SUITE\n");
        return 2;
    }
    const QString suite = args[0];
    if (!QFile::exists(suite + QStringLiteral("/reference/INDEX.tsv"))) {
        // Status 77: ctest reports the check as skipped, with this reason.
        std::printf("SKIP: no BMP Suite at %s (no reference/INDEX.tsv there): the reader is not checked "
                    "against it\n",
                    qUtf8Printable(suite));
        return 77;
    }
    const QHash<QString, QStringList> index = readIndex(suite);
    QTextStream out(stdout);
    int failures = 0;
    int checked = 0;

    for (const QString &folder : {QStringLiteral("g"), QStringLiteral("q"), QStringLiteral("b")}) {
        for (const QString &name : filesOf(suite, folder)) {
            ++checked;
            const LoadResult loaded = LoadPicture(QFile::encodeName(suite + u'/' + name));
            if (decodeOnly) {
                out << name << QLatin1Char(' ')
                    << (loaded.image.isNull() ? QStringLiteral("refused")
                                              : QString::number(checksum(loaded.image), 16))
                    << Qt::endl;
                continue;
            }
            if (loaded.image.isNull()) {
                out << name << QStringLiteral("\trefused: ") << loaded.error << Qt::endl;
                if (folder == u"g")
                    ++failures;
                continue;
            }
            if (folder != u"g") {
                out << name << QStringLiteral("\tdecoded ") << loaded.image.width() << QLatin1Char('x')
                    << loaded.image.height() << Qt::endl;
                continue;
            }
            int best = -1;
            for (const QString &ref : index.value(name)) {
                const int d = distance(loaded.image, QImage(suite + QStringLiteral("/reference/") + ref));
                if (d >= 0 && (best < 0 || d < best))
                    best = d;
            }
            const bool ok = best >= 0 && best <= 1;
            out << name << (ok ? QStringLiteral("\tmatches") : QStringLiteral("\tDIFFERS"))
                << QStringLiteral(" (largest difference ") << best << QLatin1Char(')') << Qt::endl;
            if (!ok)
                ++failures;
        }
    }
    out << failures << " failed, " << checked << " files" << Qt::endl;
    return failures == 0 && checked > 0 ? 0 : 1;
}
