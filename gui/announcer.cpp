#include "gui/announcer.h"

#include <QAccessible>

namespace bf {

Announcer::Announcer(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 0, 0);
    hide();
}

// The same sequence as the bubble's: the name told first, then the showing
// that a screen reader presents whatever has the focus. Showing the hidden
// announcer tells its showing itself.
void Announcer::announce(const QString &text)
{
    mText = text;
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    if (isHidden()) {
        show();
        return;
    }
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace bf
