#pragma once

#include "core/safesave.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>
#include <cstdint>

namespace bf {

// A picture read, or why none was.
struct [[nodiscard]] LoadResult
{
    QImage image;  // RGB32 at the surfaces' resolution; null on failure
    QString error; // the reason, when image is null

    bool ok() const { return !image.isNull(); }
};

// Decodes BMP bytes with the program's own reader. Alpha is ignored.
LoadResult decodeBitmap(QByteArrayView bytes);

// Reads the BMP file at path, a file name as the file system's bytes. Opens
// it first and checks what was opened: a regular file only (a pipe or a
// device is refused without waiting). Reads the headers, then only what the
// pixels need, a chunk at a time, straight into the picture.
LoadResult LoadPicture(const QByteArray &path);

// The same for a regular file already opened and checked, of fileSize bytes;
// reads through pread, so the descriptor's position does not matter.
LoadResult readBitmap(int fd, std::uint64_t fileSize);

// Writes image as a 24-bit BMP under path (the file system's bytes), through
// saveSafely: on any failure the name is left as it was.
SaveResult SavePicture(const QImage &image, const QByteArray &path);

} // namespace bf
