#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

namespace bf {

struct LoadedPicture
{
    QImage image;  // RGB32; null on failure
    QString error; // the reason, when image is null
};

// Decodes BMP bytes with the program's own reader. Alpha is ignored.
LoadedPicture decodeBitmap(QByteArrayView bytes);

// Reads a BMP file. Fails on anything that is not a readable bitmap.
LoadedPicture LoadPicture(const QString &path);

// Writes image as a 24-bit BMP, replacing any file of that name only once the
// whole file is written. Returns the reason of a failure, or an empty text.
QString SavePicture(const QImage &image, const QString &path);

} // namespace bf
