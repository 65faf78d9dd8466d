#pragma once

// The window as its user sees it, for the window's tests and the rules'
// alike, without a widget: its messages as the user reads them, the dark
// palettes it is tried under, and the tests' own measures of contrast and
// of a focus ring.

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QString>

namespace testkit {

// The window's messages as a user reads them, lines ended by CR LF: those of
// a fixed text by their code, and those that tell a figure or a file's path.
QString fixedMessage(qint16 code);
QString progressMessage(int percent);
QString savedMessage(const QString &path);
QString notSavedMessage(const QString &path);

// The themes a window is tried under, besides the default (Fusion's light
// palette): a dark scheme under Fusion (Breeze Dark's colours), and the
// palette Qt's GTK 3 theme gives under a dark GTK theme (QT_QPA_PLATFORMTHEME=gtk3
// GTK_THEME=Adwaita:dark, as Qt 6.4 reads it, all roles and groups).
QPalette darkPalette();
QPalette gtkDarkPalette();

// The contrast of two colours as the accessibility guidelines for the web
// define it, from 1 to 21; the tests' own measure.
double contrast(QColor a, QColor b);

// How thick a focus indication is all round a control: at every place along
// its edges (the corners left out, which styles round), the pixels across
// its outer band of 4 that changed at least 3 : 1 (by contrast()) from the
// unfocused picture to the focused one, counted; the fewest found anywhere.
// The weakest contrast of those counted goes to weakest.
int thinnestRing(const QImage &unfocused, const QImage &focused, double *weakest = nullptr);

} // namespace testkit
