#pragma once

#include <QString>

namespace bf {

// Where a run saves its result: fileBase + "(" + text + ")" + extension, beside
// the source; fileBase is a path as pathFromBytes carries it, and so is the
// result. Folder separators and control characters become "_", and the text
// part is cut so that the name fits in the file system's 255 bytes.
QString outputPath(const QString &fileBase, const QString &mosaicText, QStringView extension = u".bmp");

} // namespace bf
