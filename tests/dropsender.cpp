/*
 * Builds the drag-enter and drop events by hand and delivers both directly to form.Picture1[0],
 * with no real drag running.
 */
#include "dropsender.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>

namespace testkit {

void drop(bf::Form1 &form, const QList<QUrl> &urls, const QString &text)
{
    // Both events only point at this local data, which is enough because sendEvent returns after
    // the event is handled.
    QMimeData data;
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!text.isEmpty())
        data.setText(text);
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.Picture1[0], &enter);
    QDropEvent event(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.Picture1[0], &event);
}

void dropFile(bf::Form1 &form, const QString &path)
{
    drop(form, {QUrl::fromLocalFile(path)});
}

} // namespace testkit
