#pragma once

#include <QString>

namespace bf {

// The run's reading of the spacing text: leading blanks are passed over, then a
// decimal number (sign, digits, fraction, exponent) is read as far as it goes.
// A text that does not begin with a number gives 0.
double leadingNumber(QStringView text);

// The grid step a spacing text gives. The option panel only ever writes whole
// numbers of 1 or more; a step below 1 would never reach the end of the grid,
// so it counts as 1.
double gridStep(QStringView spacing);

// The whole part of 100 x (gridY / height), the division done first in double
// precision: 29 of 100 gives 28. Not limited to 100.
qint64 progressFigure(double gridY, double height);

} // namespace bf
