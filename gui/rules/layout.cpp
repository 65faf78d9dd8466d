/*
 * Holds the window's design as one compile-time table, a row per control with its name and its
 * rectangle in twips. The enum value itself is the row index, so both lookups are plain array
 * accesses, and a compile-time check ties the row order to the enum. Twips become pixels only when
 * a place is asked for.
 */
#include "gui/rules/layout.h"

#include "gui/rules/twips.h"

#include <array>

namespace bf {

namespace {

struct ControlPlace
{
    Control control;
    QStringView name;
    int left, top, width, height; // twips
};

using C = Control;
// Views and their bars overlap: Picture1(0) ends at 240 + 5295 = 5535, while HS(0) starts at 5520,
// so they share 15 twips.
constexpr std::array<ControlPlace, ControlCount> Places = {{
    {C::Picture1_0, u"Picture1(0)", 240, 240, 3735, 5295},
    {C::HS_0, u"HS(0)", 240, 5520, 3735, 255},
    {C::VS_0, u"VS(0)", 3960, 240, 255, 5295},
    {C::Picture1_1, u"Picture1(1)", 4560, 240, 3855, 5295},
    {C::HS_1, u"HS(1)", 4560, 5520, 3855, 255},
    {C::VS_1, u"VS(1)", 8400, 240, 255, 5295},
    {C::PicSub_0, u"PicSub(0)", 8760, 3840, 375, 375},
    {C::PicSub_1, u"PicSub(1)", 9240, 3840, 360, 405},
    {C::Command1_0, u"Command1(0)", 10800, 120, 1335, 495},
    {C::Command1_1, u"Command1(1)", 10800, 720, 1335, 495},
    {C::Frame1, u"Frame1", 240, 6000, 7695, 1335},
    {C::Label1, u"Label1", 240, 360, 1095, 255},
    {C::Text1, u"Text1", 1440, 360, 2535, 270},
    {C::Label2, u"Label2", 4440, 360, 1575, 255},
    {C::Text2, u"Text2", 6000, 360, 615, 270},
    {C::Command2_3, u"Command2(3)", 6720, 360, 375, 255},
    {C::Command2_2, u"Command2(2)", 7080, 360, 375, 255},
    {C::Label3, u"Label3", 4680, 840, 1215, 255},
    {C::Text3, u"Text3", 6000, 840, 615, 270},
    {C::Command2_0, u"Command2(0)", 6720, 840, 375, 255},
    {C::Command2_1, u"Command2(1)", 7080, 840, 375, 255},
    {C::Image1, u"Image1", 8640, 960, 3885, 5205},
    {C::Image2, u"Image2", 9000, 5880, 375, 255},
    {C::Shape1, u"Shape1", 8760, 6120, 3615, 1215},
    {C::Label4, u"Label4", 8880, 6240, 3255, 945},
}};

// A missing or misplaced row leaves a control at another's index.
constexpr bool everyControlInItsRow()
{
    // Rows left out at the end are value-initialised, with control 0 and an empty name, so they
    // fail here.
    for (int i = 0; i < ControlCount; ++i)
        if (Places[i].control != Control(i) || Places[i].name.isEmpty())
            return false;
    return true;
}
static_assert(everyControlInItsRow(), "the layout table must hold every control, in the enum's order");

} // namespace

QRect placeOf(Control control)
{
    // The index is unchecked: control must be one of the enumerators.
    const ControlPlace &p = Places[std::size_t(control)];
    return QRect(twipsToPixels(p.left), twipsToPixels(p.top), twipsToPixels(p.width),
                 twipsToPixels(p.height));
}

QStringView nameOf(Control control)
{
    // The view points at a string literal, so it stays valid for the whole run.
    return Places[std::size_t(control)].name;
}

} // namespace bf
