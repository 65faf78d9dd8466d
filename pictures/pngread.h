#pragma once

// PNG pictures read through libpng, a row at a time straight into the
// surfaces' RGB32: nothing but the picture and a row or two is held, every
// ancillary chunk is skipped unread whatever its declared length, and
// libpng's own messages become the reason of a failure.

#include "pictures/bmpfile.h"

#include <QSize>
#include <optional>

namespace bf {

// The size the PNG signature and header at the start of input declare;
// nothing where they are missing or broken (the decode then says why).
std::optional<QSize> pngSize(bmp::Input &input);

// Decodes the PNG at the start of input into an RGB32 picture at the
// surfaces' resolution, its colours exactly as Qt's reader gives them and
// alpha ignored, as the BMP reader ignores it. A declared size beyond the
// pixel limit is refused before any pixel is decoded; a file that ends early
// is "the picture is cut short"; memory that cannot be had sets outOfMemory.
// Every row is decoded; only the kept ones are held.
LoadResult decodePng(bmp::Input &input, const KeptRows &kept = {});

} // namespace bf
