#pragma once

#include <QPainter>
#include <QRgb>
#include <QWidget>
#include <functional>

class QRect;
class QRegion;

namespace bf {

// The focus indication: a ring FocusFrameWidth pixels wide just inside an
// area, each of its pixels in the highlight's dark or light ink, whichever
// stands out more against what lies under it, so that the ring stands out at
// least 3 : 1 on any theme and over any picture. It shows whenever the
// control has the focus, from the first paint on, not only after a key has
// moved the focus as the styles' own indications do.
inline constexpr int FocusFrameWidth = 2;

// Draws the ring inside area, within exposed; under gives the colour painted
// at a point before the ring.
void paintFocusFrameOver(const QWidget &widget, QPainter &painter, const QRect &area, const QRegion &exposed,
                         const std::function<QRgb(int x, int y)> &under);

// The ring around the whole widget over its background colour, when it has
// the focus; nothing otherwise. Called last in a paint event.
void paintFocusFrame(const QWidget &widget, QPainter &painter, const QRect &area);

// A control of the toolkit that shows the ring when it has the focus.
template <typename Control> class FramedWhenFocused : public Control
{
public:
    using Control::Control;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        Control::paintEvent(event);
        QPainter painter(this);
        paintFocusFrame(*this, painter, this->rect());
    }
};

} // namespace bf
