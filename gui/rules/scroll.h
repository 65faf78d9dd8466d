#pragma once

#include <QtGlobal>
#include <optional>

namespace bf {

// How far a surface of size surface extends beyond a view of size view, as a
// scroll maximum: the nearest integer, ties to even; nothing when it does not
// fit 16 bits.
std::optional<qint16> scrollMaximum(float surface, float view);

} // namespace bf
