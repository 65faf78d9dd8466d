#include "gui/accessibility.h"

#include "gui/announcer.h"
#include "gui/artwork.h"
#include "gui/bubble.h"
#include "gui/picturebox.h"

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

// What is drawn only for its look: the bubble's shape and its pointer, a
// picture no name was given.
bool isDecoration(const QWidget *widget)
{
    return dynamic_cast<const Bubble *>(widget)
           || (dynamic_cast<const Artwork *>(widget) && widget->accessibleName().isEmpty());
}

// The window, whose children a screen reader finds are the controls it
// shows: not the hidden surfaces, nor the decorations. It is named by its
// caption as the program holds it.
class AccessibleForm : public QAccessibleWidget
{
public:
    AccessibleForm(QWidget *form, const CaptionedWindow *captioned)
        : QAccessibleWidget(form, QAccessible::Window), mCaptioned(captioned)
    {
    }

    int childCount() const override { return int(shownControls().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> controls = shownControls();
        return index >= 0 && index < controls.size() ? QAccessible::queryAccessibleInterface(controls[index])
                                                     : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? int(shownControls().indexOf(child->object())) : -1;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return mCaptioned->caption();
        return QAccessibleWidget::text(kind);
    }

private:
    QList<QWidget *> shownControls() const
    {
        QList<QWidget *> controls;
        for (QObject *child : widget()->children()) {
            auto *control = qobject_cast<QWidget *>(child);
            if (control && !control->isWindow() && !control->isHidden() && !isDecoration(control))
                controls << control;
        }
        return controls;
    }

    const CaptionedWindow *mCaptioned;
};

// What an announcer says, as a notification.
class AccessibleAnnouncer : public QAccessibleWidget
{
public:
    explicit AccessibleAnnouncer(Announcer *announcer)
        : QAccessibleWidget(announcer, QAccessible::Notification)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<const Announcer *>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface *accessibleInterface(const QString &, QObject *object)
{
    if (auto *label = dynamic_cast<MessageLabel *>(object))
        return new AccessibleMessage(label);
    if (auto *announcer = dynamic_cast<Announcer *>(object))
        return new AccessibleAnnouncer(announcer);
    auto *widget = qobject_cast<QWidget *>(object);
    if (auto *captioned = dynamic_cast<const CaptionedWindow *>(object); widget && captioned)
        return new AccessibleForm(widget, captioned);
    // The views and the character are pictures, not fillers or texts.
    if (dynamic_cast<PictureBox *>(object) || dynamic_cast<Artwork *>(object))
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
