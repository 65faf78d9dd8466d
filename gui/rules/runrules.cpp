/*
 * Turns the spacing text into the run's grid step and a row position into a percentage.
 * numberLength() only measures how much of the text is a number; leadingNumber() converts exactly
 * that part, and gridStep() raises the outcome to at least 1.
 */
#include "gui/rules/runrules.h"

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
        // The point counts only with a digit on either side: "5." and ".5" are taken whole, "."
        // gives 0.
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
        // An exponent without digits is left out, so "2e+" reads as 2.
        if (expEnd > j)
            i = expEnd;
    }
    return i;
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
    // The C locale keeps the point as decimal sign whatever the user's locale is.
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
    // 0.29 * 100.0 comes out just below 29, so floor gives 28.
    return static_cast<qint64>(std::floor(quotient * 100.0));
}

} // namespace bf
