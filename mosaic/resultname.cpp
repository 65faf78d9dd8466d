#include "mosaic/resultname.h"

#include "pictures/names.h"

namespace bf {

namespace {

constexpr qsizetype MaxNameBytes = 255;

// The mosaic text as it may stand in a file name: no folder separators and no
// control characters (a pasted line break, a TAB). A lone surrogate becomes
// U+FFFD, so that it cannot pass for a byte of the source's name.
QString fileNameSafe(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar &c = text[i];
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            c = u'_';
        else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            c = QChar::ReplacementCharacter;
    }
    return text;
}

// Cuts text to at most maxBytes of UTF-8, never inside a surrogate pair.
QString cutToUtf8Bytes(const QString &text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char16_t c = text[i].unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        // A lone surrogate is written as U+FFFD, three bytes like the rest of the BMP.
        const qsizetype size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

} // namespace

QString outputPath(const QString &fileBase, const QString &mosaicText, QStringView extension)
{
    const qsizetype slash = fileBase.lastIndexOf(u'/');
    const QString folder = fileBase.left(slash + 1);
    const QString head = fileBase.mid(slash + 1) + u'(';
    const QString tail = u')' + extension.toString();
    const qsizetype room = MaxNameBytes - pathToBytes(head).size() - pathToBytes(tail).size();
    const QString text = cutToUtf8Bytes(fileNameSafe(mosaicText), qMax<qsizetype>(room, 0));
    return folder + head + text + tail;
}

} // namespace bf
