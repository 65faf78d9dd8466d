#pragma once

#include <QString>
#include <QWidget>

namespace bf {

// A notification that only screen readers meet: it draws nothing and takes
// no room, and each announce() has a screen reader present its text, as it
// presents the bubble's messages (gui/accessibility.cpp). It stays hidden,
// and so out of a screen reader's reach, until its first announcement, so
// that nothing without a name is ever exposed.
class Announcer : public QWidget
{
public:
    explicit Announcer(QWidget *parent);

    void announce(const QString &text);
    QString text() const { return mText; }

private:
    QString mText;
};

} // namespace bf
