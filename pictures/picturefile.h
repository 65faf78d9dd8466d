#pragma once

// The batch's picture files: BMP through the program's own reader, PNG and
// JPEG through libpng and libjpeg, each told by its first bytes rather than
// by its name, each decoded straight into the surfaces' RGB32.

#include "pictures/bmpfile.h"

#include <QByteArrayView>
#include <QSize>
#include <optional>

namespace bf {

enum class PictureKind { Unknown, Bmp, Png, Jpeg };

// What the first bytes of a file say it is.
PictureKind pictureKind(QByteArrayView head);

// Decodes a whole file held in bytes, of any kind pictureKind knows, under
// the same limits as the file reader, keeping the kept rows.
LoadResult decodePicture(QByteArrayView bytes, const KeptRows &kept = {});

// Reads the picture file at path (the file system's bytes), whatever its
// name: opens it, then checks what was opened (a regular file only, never
// waiting on a pipe), and decodes it by its content. A PNG or JPEG whose
// declared size exceeds the BMP reader's pixel limit is refused before any
// pixel is decoded; every failure comes back as a reason, and one for want
// of memory says so (outOfMemory). A decode holds the picture (4 bytes a
// pixel) and a few rows; only a progressive JPEG holds more while it is read
// (see decodeJpeg). With inParts, an uncompressed BMP is decoded in parts
// through it (LoadPicture). Only the kept rows are held (LoadResult::kept),
// and of an uncompressed BMP only they are read.
LoadResult loadPictureFile(const QByteArray &path, const PartRunner &inParts = {}, const KeptRows &kept = {});

// What the picture file at path declares in its headers, read without its
// pixels: its size, as it is meant to be seen, and the most its decode holds
// at once beside the rows of the picture it keeps (4 bytes a pixel): the
// coefficients of a JPEG of several scans (see jpegHeader), nothing more
// for a BMP, a PNG or a JPEG of one scan, which hold a few rows. Nothing
// when the file cannot be opened or is no picture the intake takes (the
// load that follows says why).
struct DeclaredPicture
{
    QSize size;
    qint64 decodeExtraBytes = 0;
};
std::optional<DeclaredPicture> declaredPicture(const QByteArray &path);

} // namespace bf
