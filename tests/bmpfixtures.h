#pragma once

// BMP files made by the program's own builder: every header version, bit depth
// and compression the reader takes, and hostile files it must refuse or decode
// with every pixel defined. Used by the reader's tests and as the fuzz corpus.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <vector>

namespace fixtures {

struct Fixture
{
    QString name;
    QByteArray bytes;
    QImage expected; // RGB32; null when the reader must refuse the file
};

// Files the reader must decode to exactly their expected pictures.
std::vector<Fixture> goodFiles();

// Files the reader must refuse (expected null) or decode to expected.
std::vector<Fixture> hostileFiles();

} // namespace fixtures
