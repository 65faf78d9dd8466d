#pragma once

// JPEG pictures read through libjpeg, a few rows at a time straight into the
// surfaces' RGB32 as cameras and phones mean them to be seen: the picture's
// Exif orientation is applied as the rows are placed, so that no second
// picture is made for it. libjpeg's own messages become the reason of a
// failure.

#include "pictures/bmpfile.h"

#include <QSize>
#include <optional>
#include <span>

namespace bf {

// What the headers of the JPEG at the start of input declare: its size as it
// is meant to be seen (width and height swapped where its orientation turns
// it), and what its decode holds beside the picture. That is, for a picture
// of several scans (a progressive one), libjpeg's coefficients of the whole
// picture, 2 bytes for each sample of each component at its sampling,
// rounded up to whole blocks; 0 for a picture of one scan.
struct JpegHeader
{
    QSize size;
    qint64 coefficientBytes = 0;
};
// Nothing where the headers cannot be read (the decode then says why).
std::optional<JpegHeader> jpegHeader(bmp::Input &input);
std::optional<QSize> jpegSize(bmp::Input &input);

// Decodes the JPEG at the start of input into an RGB32 picture at the
// surfaces' resolution, its pixels exactly as Qt's reader gives them with
// its orientation applied. A declared size beyond the pixel limit is refused
// before any pixel is decoded; a file that ends before its pixels (libjpeg's
// "premature end") is "the picture is cut short"; memory that cannot be had
// sets outOfMemory. A progressive picture is held by libjpeg as its
// coefficients, 2 bytes for each sample of each component, until its last
// row is out. Every row is decoded; only the kept rows of the picture as
// seen are held.
LoadResult decodeJpeg(bmp::Input &input, const KeptRows &kept = {});

// The orientation, 1 to 8, that an APP1 segment's Exif data (from its
// "Exif\0\0" on) gives a picture, read as Qt's reader reads it: the first
// Orientation entry of the first IFD or of those chained after it, an
// unsigned short from 1 to 8; 1 where there is none or the data is broken.
int exifOrientation(std::span<const std::uint8_t> segment);

} // namespace bf
