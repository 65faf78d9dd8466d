#pragma once

// The batch's picture files: BMP through the program's own reader, PNG and
// JPEG through libpng and libjpeg, each told by its first bytes rather than
// by its name, each decoded straight into the surfaces' RGB32.

#include "core/bmpfile.h"

#include <QByteArrayView>
#include <QSize>
#include <optional>

namespace bf {

enum class PictureKind { Unknown, Bmp, Png, Jpeg };

// What the first bytes of a file say it is.
PictureKind pictureKind(QByteArrayView head);

// Decodes a whole file held in bytes, of any kind pictureKind knows, under
// the same limits as the file reader.
LoadResult decodePicture(QByteArrayView bytes);

// Reads the picture file at path (the file system's bytes), whatever its
// name: opens it, then checks what was opened (a regular file only, never
// waiting on a pipe), and decodes it by its content. A PNG or JPEG whose
// declared size exceeds the BMP reader's pixel limit is refused before any
// pixel is decoded; every failure comes back as a reason, and one for want
// of memory says so (outOfMemory). A decode holds the picture (4 bytes a
// pixel) and a few rows; only a progressive JPEG holds more while it is read
// (see decodeJpeg). With inParts, an uncompressed BMP is decoded in parts
// through it (LoadPicture).
LoadResult loadPictureFile(const QByteArray &path, const PartRunner &inParts = {});

// The size the picture file at path declares in its headers, as it is meant
// to be seen, read without its pixels; nothing when it cannot be opened or
// is no picture the intake takes (the load that follows says why).
std::optional<QSize> declaredPictureSize(const QByteArray &path);

} // namespace bf
