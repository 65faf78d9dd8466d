#include "gui/rules/numbers.h"

#include <QLocale>
#include <cmath>

namespace bf {

std::optional<double> strictNumber(const QString &text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString shortestDecimal(double value)
{
    // Qt's shortest 'g' form writes 1000000 as "1e+06"; a counter that reached
    // a million must still read as digits.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace bf
