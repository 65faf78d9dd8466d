#include "core/runrules.h"

#include "core/names.h"

#include <QLocale>
#include <cmath>

namespace bf {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

qsizetype skipDigits(QStringView text, qsizetype i)
{
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i;
}

// Length of the longest prefix of text that reads as a decimal number.
qsizetype numberLength(QStringView text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype intStart = i;
    i = skipDigits(text, i);
    qsizetype digits = i - intStart;
    if (i < text.size() && text[i] == u'.') {
        const qsizetype fracStart = i + 1;
        const qsizetype fracEnd = skipDigits(text, fracStart);
        if (digits > 0 || fracEnd > fracStart) {
            digits += fracEnd - fracStart;
            i = fracEnd;
        }
    }
    if (digits == 0)
        return 0;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < text.size() && (text[j] == u'+' || text[j] == u'-'))
            ++j;
        const qsizetype expEnd = skipDigits(text, j);
        if (expEnd > j)
            i = expEnd;
    }
    return i;
}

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

double leadingNumber(QStringView text)
{
    qsizetype start = 0;
    while (start < text.size() && isBlank(text[start]))
        ++start;
    const QStringView number = text.mid(start, numberLength(text.mid(start)));
    if (number.isEmpty())
        return 0;
    bool ok = false;
    const double value = QLocale::c().toDouble(number, &ok);
    // Only overflow can make a well-formed number fail here.
    return ok ? value : (number.startsWith(u'-') ? -HUGE_VAL : HUGE_VAL);
}

double gridStep(QStringView spacing)
{
    const double s = leadingNumber(spacing);
    return s >= 1 ? s : 1;
}

qint64 progressFigure(double gridY, double height)
{
    const double quotient = gridY / height;
    return static_cast<qint64>(std::floor(quotient * 100.0));
}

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
