#pragma once

// The window from a test's side: the drops a real drag and drop delivers,
// and the controls and form-level values inside it.

#include "gui/form1.h"

#include <QList>
#include <QUrl>
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace bf {
class Bubble;
class MessageLabel;
class PictureBox;
} // namespace bf

namespace testkit {

// Drops the urls (and text, when given) on form's left view: the drag's
// entry first, as Qt delivers a drop only where the entry was taken.
void drop(bf::Form1 &form, const QList<QUrl> &urls, const QString &text = QString());

// Drops the one local file at path.
void dropFile(bf::Form1 &form, const QString &path);

// The window's controls and form-level values, by the design's names.
struct FormInside
{
    explicit FormInside(bf::Form1 &form);

    std::array<bf::PictureBox *, 2> &Picture1;
    std::array<bf::PictureBox *, 2> &PicSub;
    std::array<QScrollBar *, 2> &HS;
    std::array<QScrollBar *, 2> &VS;
    std::array<QPushButton *, 2> &Command1;
    std::array<QPushButton *, 4> &Command2;
    QGroupBox *&Frame1;
    QLabel *&Label1;
    QLabel *&Label2;
    QLabel *&Label3;
    bf::MessageLabel *&Label4;
    QLineEdit *&Text1;
    QLineEdit *&Text2;
    QLineEdit *&Text3;
    QLabel *&Image1;
    QLabel *&Image2;
    bf::Bubble *&Shape1;
    QString &FileBase;
    qint16 &StopFlag;
    double &GridX;
    double &GridY;
    std::array<QString, 3> &Settings;
};

inline FormInside in(bf::Form1 &form)
{
    return FormInside(form);
}
inline FormInside in(bf::Form1 *form)
{
    return FormInside(*form);
}

} // namespace testkit
