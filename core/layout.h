#pragma once

#include <QRect>
#include <QStringView>

namespace bf {

// One control's place as the window design gives it, in twips; controls of
// the option panel are placed relative to the panel.
struct ControlPlace
{
    QStringView name;
    int left, top, width, height;

    QRect pixels() const;
};

// The place of the named control; the table names every control the window makes.
QRect placeOf(QStringView name);

// The client area, in twips.
inline constexpr int ClientWidthTwips = 12240;
inline constexpr int ClientHeightTwips = 7530;

} // namespace bf
