#pragma once

#include <QImage>
#include <QString>

// Compares two pictures pixel by pixel, ignoring alpha; names the first
// difference, or returns an empty text when they are the same.
inline QString firstDifference(const QImage &actual, const QImage &expected)
{
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width()).arg(actual.height()).arg(expected.width()).arg(expected.height());
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb a = actual.pixel(x, y) | 0xFF000000;
            const QRgb e = expected.pixel(x, y) | 0xFF000000;
            if (a != e)
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(x).arg(y).arg(a, 8, 16, QChar(u'0')).arg(e, 8, 16, QChar(u'0'));
        }
    return QString();
}
