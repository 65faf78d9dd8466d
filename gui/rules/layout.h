#pragma once

#include <QRect>
#include <QStringView>

namespace bf {

// Every control the window design places, in the design's order.
enum class Control {
    Picture1_0,
    HS_0,
    VS_0,
    Picture1_1,
    HS_1,
    VS_1,
    PicSub_0,
    PicSub_1,
    Command1_0,
    Command1_1,
    Frame1,
    Label1,
    Text1,
    Label2,
    Text2,
    Command2_3,
    Command2_2,
    Label3,
    Text3,
    Command2_0,
    Command2_1,
    Image1,
    Image2,
    Shape1,
    Label4,
};
inline constexpr int ControlCount = int(Control::Label4) + 1;

// The place of a control in pixels, as the design gives it in twips;
// controls of the option panel are placed relative to the panel.
QRect placeOf(Control control);

// The design's name of a control: "Picture1(0)", "Text1".
QStringView nameOf(Control control);

// The client area, in twips.
inline constexpr int ClientWidthTwips = 12240;
inline constexpr int ClientHeightTwips = 7530;

} // namespace bf
