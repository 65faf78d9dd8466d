/*
 * Looks controls up by name in a fixed table and hands back their rectangles in pixels. The table
 * stays in twips as the design has it, and conversion happens on each request, so placeOf is the
 * one way from a name to a rectangle here.
 */
#include "core/layout.h"

#include "core/twips.h"

#include <algorithm>
#include <array>

namespace bf {

namespace {

using namespace Qt::Literals::StringLiterals;

// Label1 through Command2(1) are measured from the corner of Frame1: Text1 at 1440, 360 lies at
// 240 + 1440 = 1680 and 6000 + 360 = 6360 in the window.
constexpr std::array Places = {
    ControlPlace{u"Picture1(0)", 240, 240, 3735, 5295},
    ControlPlace{u"HS(0)", 240, 5520, 3735, 255},
    ControlPlace{u"VS(0)", 3960, 240, 255, 5295},
    ControlPlace{u"Picture1(1)", 4560, 240, 3855, 5295},
    ControlPlace{u"HS(1)", 4560, 5520, 3855, 255},
    ControlPlace{u"VS(1)", 8400, 240, 255, 5295},
    ControlPlace{u"PicSub(0)", 8760, 3840, 375, 375},
    ControlPlace{u"PicSub(1)", 9240, 3840, 360, 405},
    ControlPlace{u"Command1(0)", 10800, 120, 1335, 495},
    ControlPlace{u"Command1(1)", 10800, 720, 1335, 495},
    ControlPlace{u"Frame1", 240, 6000, 7695, 1335},
    ControlPlace{u"Label1", 240, 360, 1095, 255},
    ControlPlace{u"Text1", 1440, 360, 2535, 270},
    ControlPlace{u"Label2", 4440, 360, 1575, 255},
    ControlPlace{u"Text2", 6000, 360, 615, 270},
    ControlPlace{u"Command2(3)", 6720, 360, 375, 255},
    ControlPlace{u"Command2(2)", 7080, 360, 375, 255},
    ControlPlace{u"Label3", 4680, 840, 1215, 255},
    ControlPlace{u"Text3", 6000, 840, 615, 270},
    ControlPlace{u"Command2(0)", 6720, 840, 375, 255},
    ControlPlace{u"Command2(1)", 7080, 840, 375, 255},
    ControlPlace{u"Image1", 8640, 960, 3885, 5205},
    ControlPlace{u"Image2", 9000, 5880, 375, 255},
    ControlPlace{u"Shape1", 8760, 6120, 3615, 1215},
    ControlPlace{u"Label4", 8880, 6240, 3255, 945},
};

} // namespace

QRect ControlPlace::pixels() const
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

QRect placeOf(QStringView name)
{
    // The match is exact, case and index included, so a caller must pass a name spelled as in the
    // table. Were a name listed twice, the first entry would win.
    const auto it = std::find_if(Places.begin(), Places.end(),
                                 [name](const ControlPlace &p) { return p.name == name; });
    Q_ASSERT(it != Places.end());
    return it->pixels();
}

} // namespace bf
