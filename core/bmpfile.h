#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

namespace bf {

// A picture read, or why none was.
struct [[nodiscard]] LoadResult
{
    QImage image;  // RGB32; null on failure
    QString error; // the reason, when image is null

    bool ok() const { return !image.isNull(); }
};

// Whether a file was written, and why not.
struct [[nodiscard]] SaveResult
{
    QString error; // empty on success

    bool ok() const { return error.isEmpty(); }
};

// Decodes BMP bytes with the program's own reader. Alpha is ignored.
LoadResult decodeBitmap(QByteArrayView bytes);

// Reads a BMP file. Fails on anything that is not a readable bitmap.
LoadResult LoadPicture(const QString &path);

// Writes image as a 24-bit BMP, replacing any file of that name only once the
// whole file is written.
SaveResult SavePicture(const QImage &image, const QString &path);

} // namespace bf
