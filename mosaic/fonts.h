#pragma once

#include <QFont>
#include <QString>

namespace bf {

// The font every text of the program asks for, by this name. Linux has no
// such font: installFontStandIns() lets a proportional Japanese Gothic stand
// in under the name, so that the code and the font's metrics agree.
inline constexpr QStringView GothicFamily = u"ＭＳ Ｐゴシック";

// Registers the stand-ins for GothicFamily. Safe to call more than once.
void installFontStandIns();

// GothicFamily at a size in points, upright and of normal weight.
QFont gothicFont(double points);

// The font as surfaces draw with it: no antialiasing, so that every drawn pixel
// is exactly the pen colour.
QFont surfaceFont(QFont font);

} // namespace bf
