/*
 * Opens a form's members to tests and sends the form the events of a drop. drop() reaches the left
 * view through the same FormInside that tests use, and sends the drag's entry and then the drop to
 * it.
 */
#include "kit/dropsender.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>

namespace testkit {

// Binds references to the form's own members, so writing through them changes the form, and the
// object must not be used after the form is gone.
FormInside::FormInside(bf::Form1 &form)
    : Picture1(form.Picture1), PicSub(form.PicSub), HS(form.HS), VS(form.VS), Command1(form.Command1),
      Command2(form.Command2), Frame1(form.Frame1), Label1(form.Label1), Label2(form.Label2),
      Label3(form.Label3), Label4(form.Label4), Text1(form.Text1), Text2(form.Text2), Text3(form.Text3),
      Image1(form.Image1), Image2(form.Image2), Shape1(form.Shape1), FileBase(form.FileBase),
      StopFlag(form.StopFlag), GridX(form.GridX), GridY(form.GridY), Settings(form.Settings)
{
}

void drop(bf::Form1 &form, const QList<QUrl> &urls, const QString &text)
{
    QMimeData data;
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!text.isEmpty())
        data.setText(text);
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(in(form).Picture1[0], &enter);
    QDropEvent event(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(in(form).Picture1[0], &event);
}

void dropFile(bf::Form1 &form, const QString &path)
{
    drop(form, {QUrl::fromLocalFile(path)});
}

} // namespace testkit
