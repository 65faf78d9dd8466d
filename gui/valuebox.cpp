#include "gui/valuebox.h"

#include <QEvent>

namespace bf {

ValueBox::ValueBox(QWidget *parent) : QLineEdit(parent)
{
    setEnabled(false);
    drawTextAtFullContrast();
}

void ValueBox::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        drawTextAtFullContrast();
}

// Only the disabled text colour is the box's own; every other colour still
// comes from the window, so the enabled text colour read here is the
// theme's. Setting it changes the palette again, but then nothing is left to set.
void ValueBox::drawTextAtFullContrast()
{
    const QColor text = palette().color(QPalette::Active, QPalette::Text);
    if (palette().color(QPalette::Disabled, QPalette::Text) == text)
        return;
    QPalette own = palette();
    own.setColor(QPalette::Disabled, QPalette::Text, text);
    setPalette(own);
}

} // namespace bf
