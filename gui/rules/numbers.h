#pragma once

#include <QString>
#include <optional>

namespace bf {

// The option panel's text-to-number conversion: the whole text must read as a
// number (blanks around it allowed). Returns nothing otherwise.
std::optional<double> strictNumber(const QString &text);

// The shortest decimal text of a number: "15", "0", "2.5"; whole numbers never
// get a decimal point or an exponent while they fit in 15 digits.
QString shortestDecimal(double value);

} // namespace bf
