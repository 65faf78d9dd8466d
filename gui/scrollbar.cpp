/*
 * Steps a horizontal bar itself on plain Left and Right, leaves other keys to QScrollBar, and adds
 * a focus frame to the painted bar.
 */
#include "gui/scrollbar.h"

#include "gui/focusframe.h"

#include <QKeyEvent>
#include <QPainter>

namespace bf {

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent) {}

void ScrollBar::keyPressEvent(QKeyEvent *event)
{
    // Arrows on the keypad carry KeypadModifier, yet count as plain ones.
    if (orientation() == Qt::Horizontal && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        const bool reversed = isRightToLeft();
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
            // In a right-to-left layout Left steps towards the end.
            const bool towardsEnd = (event->key() == Qt::Key_Right) != reversed;
            triggerAction(towardsEnd ? SliderSingleStepAdd : SliderSingleStepSub);
            event->accept();
            return;
        }
    }
    QScrollBar::keyPressEvent(event);
}

void ScrollBar::paintEvent(QPaintEvent *event)
{
    QScrollBar::paintEvent(event);
    QPainter painter(this);
    paintFocusFrame(*this, painter, rect());
}

} // namespace bf
