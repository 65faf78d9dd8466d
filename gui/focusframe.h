#pragma once

class QPainter;
class QRect;
class QWidget;

namespace bf {

// Draws the style's focus indication around area of widget when it has the
// keyboard focus (after a keyboard focus change, where the style shows it
// only then); paints nothing otherwise. Called last in a paint event.
void paintFocusFrame(const QWidget &widget, QPainter &painter, const QRect &area);

} // namespace bf
