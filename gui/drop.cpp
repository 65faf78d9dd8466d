// Taking in a dropped picture.

#include "gui/form1.h"

#include "core/bmpfile.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/scroll.h"

#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>

namespace bf {

namespace {

// Path 1 of the dropped file list; nothing when the drop carries no list of
// local files.
std::optional<QString> firstDroppedPath(const QMimeData *dropped)
{
    if (!dropped || !dropped->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = dropped->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return std::nullopt;
    return urls.first().toLocalFile();
}

} // namespace

void Form1::Picture1_OLEDragDrop(qint16, const QMimeData *dropped)
{
    if (!takeDroppedPicture(dropped))
        TextSc(NotABitmap);
}

// Everything a drop changes is changed only once the picture is known to be
// usable, so a refused drop leaves the window as it was.
bool Form1::takeDroppedPicture(const QMimeData *dropped)
{
    const std::optional<QString> path = firstDroppedPath(dropped);
    if (!path)
        return false;
    const std::optional<QString> base = CutName(*path);
    if (!base || !hasBitmapExtension(*path))
        return false;
    const LoadResult loaded = LoadPicture(*path);
    if (!loaded.ok()) {
        qWarning("%s: %s", qUtf8Printable(*path), qUtf8Printable(loaded.error));
        return false;
    }
    for (const PictureBox *view : Picture1) {
        const QSize size = loaded.image.size();
        if (!scrollMaximum(size.width(), view->canvas().ScaleWidth())
            || !scrollMaximum(size.height(), view->canvas().ScaleHeight()))
            return false;
    }

    PicSub[0]->setPicture(loaded.image);
    Picture1[0]->setPicture(PicSub[0]->canvas());
    PicSub[1]->setWidth(PicSub[0]->Width());
    PicSub[1]->setHeight(PicSub[0]->Height());
    FitScroll(0); // cannot fail: the sizes were checked above
    FitScroll(1);
    FileBase = *base;
    setCaption(QString());
    Command1[0]->setEnabled(true);
    TextSc(ReadyToRun);
    return true;
}

} // namespace bf
