#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class QUrl;

namespace bf {

// The path without its last four UTF-16 units; nothing when it is shorter.
std::optional<QString> CutName(const QString &path);

// True when the last four units are exactly ".bmp" or ".BMP" (".Bmp" is not).
bool hasBitmapExtension(QStringView path);

// The path without its extension: the last "." of its last name and what
// follows it ("a/b.c.png" gives "a/b.c", "a/.png" gives "a/"); unchanged when
// the name has no dot. For names that hasBitmapExtension takes it cuts what
// CutName cuts.
QString withoutExtension(const QString &path);

// File names are bytes. A path is carried as text with each byte that is not
// part of valid UTF-8 kept as a lone surrogate U+DC80..U+DCFF, so that the
// text turns back into exactly the bytes it came from, whatever they were.
QString pathFromBytes(QByteArrayView bytes);
QByteArray pathToBytes(QStringView path);

// The local file a file: URL names, from its percent-encoded bytes (which need
// not be UTF-8); nothing for a URL of another scheme or of another host, or
// one whose path holds a NUL byte (%00), which no file name can.
std::optional<QString> pathFromFileUrl(const QUrl &url);

// The file: URL of a path (as pathFromBytes carries it), its bytes
// percent-encoded, so that pathFromFileUrl gives the same path back.
QUrl fileUrlOf(QStringView path);

// The folder a path (the file system's bytes) lies in: what comes before its
// last "/" ("/" itself for a file at the root); empty for a bare name.
QByteArray folderOf(QByteArrayView path);

// A path as the user reads it: the kept bytes shown as U+FFFD.
QString displayPath(QStringView path);

} // namespace bf
