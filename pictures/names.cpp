#include "pictures/names.h"

#include <QUrl>

namespace bf {

std::optional<QString> CutName(const QString &path)
{
    if (path.size() < 4)
        return std::nullopt;
    return path.left(path.size() - 4);
}

bool hasBitmapExtension(QStringView path)
{
    if (path.size() < 4)
        return false;
    const QStringView last = path.right(4);
    return last == u".bmp" || last == u".BMP";
}

QString withoutExtension(const QString &path)
{
    const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
    const qsizetype dot = path.lastIndexOf(u'.');
    // A name that is all extension (".bmp") loses it, as CutName has it.
    return dot >= nameStart ? path.left(dot) : path;
}

namespace {

constexpr char16_t KeptByteBase = 0xDC00;

bool isKeptByte(char16_t c)
{
    return c >= KeptByteBase + 0x80 && c <= KeptByteBase + 0xFF;
}

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at bytes[i], or 0; its code point in cp.
int utf8Sequence(QByteArrayView bytes, qsizetype i, char32_t &cp)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char b = at(i);
    int length = 0;
    char32_t min = 0;
    if (b < 0x80) {
        cp = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        length = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        if (!isContinuation(at(i + k)))
            return 0;
        cp = cp << 6 | (at(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode are not UTF-8.
    if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return 0;
    return length;
}

} // namespace

QString pathFromBytes(QByteArrayView bytes)
{
    QString path;
    path.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const int length = utf8Sequence(bytes, i, cp);
        if (length == 0) {
            path += QChar(char16_t(KeptByteBase + static_cast<unsigned char>(bytes[i])));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            path += QChar(QChar::highSurrogate(cp));
            path += QChar(QChar::lowSurrogate(cp));
        } else {
            path += QChar(char16_t(cp));
        }
        i += length;
    }
    return path;
}

QByteArray pathToBytes(QStringView path)
{
    QByteArray bytes;
    bytes.reserve(path.size() * 3);
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path[i].unicode();
        if (isKeptByte(c)) {
            bytes += char(c - KeptByteBase);
            continue;
        }
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < path.size() && path[i + 1].isLowSurrogate();
        // A lone surrogate that no byte left behind becomes U+FFFD, as QString::toUtf8 writes it.
        const char32_t cp = pair                    ? QChar::surrogateToUcs4(c, path[i + 1].unicode())
                            : QChar::isSurrogate(c) ? char32_t(0xFFFD)
                                                    : char32_t(c);
        if (pair)
            ++i;
        if (cp < 0x80) {
            bytes += char(cp);
        } else if (cp < 0x800) {
            bytes += char(0xC0 | cp >> 6);
            bytes += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            bytes += char(0xE0 | cp >> 12);
            bytes += char(0x80 | (cp >> 6 & 0x3F));
            bytes += char(0x80 | (cp & 0x3F));
        } else {
            bytes += char(0xF0 | cp >> 18);
            bytes += char(0x80 | (cp >> 12 & 0x3F));
            bytes += char(0x80 | (cp >> 6 & 0x3F));
            bytes += char(0x80 | (cp & 0x3F));
        }
    }
    return bytes;
}

std::optional<QString> pathFromFileUrl(const QUrl &url)
{
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == u"localhost"))
        return std::nullopt;
    // toLocalFile() would decode the bytes as UTF-8 and lose those that are not.
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded);
    // A file name cannot hold a NUL: the system would stop reading the name
    // there and reach another file than the one the name's ending speaks of.
    if (bytes.contains('\0'))
        return std::nullopt;
    return pathFromBytes(bytes);
}

QUrl fileUrlOf(QStringView path)
{
    // fromLocalFile() would take the text as UTF-8 and write lone surrogates as U+FFFD.
    return QUrl::fromEncoded("file://" + pathToBytes(path).toPercentEncoding("/"), QUrl::StrictMode);
}

QString displayPath(QStringView path)
{
    QString shown = path.toString();
    for (QChar &c : shown) {
        if (isKeptByte(c.unicode()))
            c = QChar::ReplacementCharacter;
    }
    return shown;
}

QByteArray folderOf(QByteArrayView path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArray();
    return slash == 0 ? QByteArray("/") : path.first(slash).toByteArray();
}

} // namespace bf
