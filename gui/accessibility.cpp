#include "gui/accessibility.h"

#include "gui/bubble.h"
#include "gui/form1.h"

#include <QAccessibleWidget>

namespace bf {

namespace {

// The message as a screen reader presents a status message: its text is its
// name, and each new message is announced (MessageLabel::showMessage).
class AccessibleMessage : public QAccessibleWidget
{
public:
    explicit AccessibleMessage(MessageLabel *label) : QAccessibleWidget(label) {}

    QAccessible::Role role() const override
    {
        return static_cast<const MessageLabel *>(widget())->isComplaint() ? QAccessible::AlertMessage
                                                                          : QAccessible::Notification;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<const MessageLabel *>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

// The window is named by its caption as the program holds it: during a run
// the window system is handed it at most once a frame.
class AccessibleWindow : public QAccessibleWidget
{
public:
    explicit AccessibleWindow(Form1 *form) : QAccessibleWidget(form, QAccessible::Window) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<const Form1 *>(widget())->caption();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface *accessibleInterface(const QString &, QObject *object)
{
    if (auto *label = dynamic_cast<MessageLabel *>(object))
        return new AccessibleMessage(label);
    if (auto *form = dynamic_cast<Form1 *>(object))
        return new AccessibleWindow(form);
    // The views and the bubble's shape are pictures, not fillers.
    if (dynamic_cast<PictureBox *>(object) || dynamic_cast<Bubble *>(object))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Graphic);
    return nullptr;
}

} // namespace

void installAccessibleInterfaces()
{
    // Qt installs a factory once, however often it is given.
    QAccessible::installFactory(accessibleInterface);
}

} // namespace bf
