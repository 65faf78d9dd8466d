// Writes the reader's test fixtures into a folder, as the fuzzer's seed corpus.

#include "bmpfixtures.h"

#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    int n = 0;
    auto all = fixtures::goodFiles();
    for (auto &f : fixtures::hostileFiles())
        all.push_back(f);
    for (const fixtures::Fixture &f : all) {
        QFile file(QDir(folder).filePath(QStringLiteral("seed-%1.bmp").arg(n++, 3, 10, QChar(u'0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(f.bytes) != f.bytes.size())
            return 1;
    }
    return 0;
}
