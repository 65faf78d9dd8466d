#pragma once

#include "gui/rules/layout.h"

#include <QString>
#include <optional>

namespace bf {

// Message codes of the speech bubble.
enum MessageCode : qint16 {
    DropPrompt = 0,
    ReadyToRun = 1,
    Progress = 2,
    Saved = 3,
    Stopped = 4,
    NoMosaicText = 5,
    MosaicTextTooLong = 6,
    NotABitmap = 7,
    SaveFailed = 9,
};

// What the messages are composed from.
struct MessageFacts
{
    double gridY = 0;
    double canvasHeight = 1;
    QString fileBase;
    QString mosaicText; // the run's; with fileBase it names the output file
};

// True for the complaints, which are announced by a beep.
bool isComplaint(qint16 code);

// How a screen reader is told of a message: a complaint as an alert, the
// progress of a run not at all (it changes at every row; its name still
// follows), every other message as a status message.
enum class Announcement { None, Status, Alert };
Announcement announcementOf(qint16 code);

// The text of a message, line breaks as CR LF; nothing for an unknown code.
std::optional<QString> messageText(qint16 code, const MessageFacts &facts);

// What a screen reader calls a control, and how it describes it; empty where
// the control's own text says it (RUN, STOP, the labels, the bubble) and for
// the text boxes, which their labels name.
QString screenReaderName(Control control);
QString screenReaderDescription(Control control);

// The action of the desktop notification that tells of a run's end: it
// brings the window back.
QString notificationActionText();

// The file dialog of Ctrl+O: its title and its filter.
QString openDialogTitle();
QString openDialogFilter();

} // namespace bf
