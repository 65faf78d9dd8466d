#pragma once

// BMP files made by the program's own builder: every header version, bit depth
// and compression the reader takes, and hostile files it must refuse or decode
// with every pixel defined. Used by the reader's tests and as the fuzz corpus.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <array>
#include <vector>

namespace fixtures {

struct Fixture
{
    QString name;
    QByteArray bytes;
    QImage expected; // RGB32; null when the reader must refuse the file
};

// The size of the fixtures' pictures.
constexpr int W = 5;
constexpr int H = 3;

// What an info header declares.
struct Info
{
    int headerSize = 40;
    qint32 width = W;
    qint32 height = H; // negative for top-down
    int planes = 1;
    int bpp = 24;
    quint32 compression = 0;
    quint32 colorsUsed = 0;
    std::array<quint32, 4> masks{}; // inside the header when it has room
};

// A whole file: file header, info header, extra (masks, palette), pixels.
QByteArray file(const Info &info, const QByteArray &extra, const QByteArray &pixels);

// Files the reader must decode to exactly their expected pictures.
std::vector<Fixture> goodFiles();

// Files the reader must refuse (expected null) or decode to expected.
std::vector<Fixture> hostileFiles();

} // namespace fixtures
