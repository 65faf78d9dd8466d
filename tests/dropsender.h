#pragma once

// Sends drops to the window as a real drag and drop delivers them.

#include "gui/form1.h"

#include <QList>
#include <QUrl>

namespace testkit {

// Drops the urls (and text, when given) on form's left view: the drag's
// entry first, as Qt delivers a drop only where the entry was taken.
void drop(bf::Form1 &form, const QList<QUrl> &urls, const QString &text = QString());

// Drops the one local file at path.
void dropFile(bf::Form1 &form, const QString &path);

} // namespace testkit
