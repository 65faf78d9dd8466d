#pragma once

#include <QString>

namespace bf {

// A window that screen readers name by the caption it holds: during a run
// the window system is handed it at most once a frame, so its title may be
// older.
class CaptionedWindow
{
public:
    virtual const QString &caption() const = 0;

protected:
    ~CaptionedWindow() = default;
};

// Makes a captioned window known to screen readers as a window (a frame) holding
// the controls it shows, without the hidden surfaces and the decorations;
// the views and the character as pictures, not as fillers; and the speech
// bubble's message as a notification, or an alert while it is a complaint.
// Before the window is made.
void installAccessibleInterfaces();

} // namespace bf
