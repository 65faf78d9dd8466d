// Taking in a dropped picture.

#include "gui/form1.h"

#include "gui/rules/messages.h"
#include "gui/rules/scroll.h"
#include "pictures/bmpfile.h"
#include "pictures/names.h"
#include "pictures/picturememory.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>

namespace bf {

namespace {

// Path 1 of the dropped file list, as pathFromBytes carries it; nothing when
// the drop carries no list of local files.
std::optional<QString> firstDroppedPath(const QMimeData *dropped)
{
    if (!dropped || !dropped->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = dropped->urls();
    if (urls.isEmpty())
        return std::nullopt;
    return pathFromFileUrl(urls.first());
}

} // namespace

// A drop or a choice that names no local file is refused as the empty path is.
void Form1::Picture1_OLEDragDrop(qint16, const QMimeData *dropped)
{
    openPicture(firstDroppedPath(dropped).value_or(QString()));
}

void Form1::openPicture(const QString &path)
{
    if (!takePicture(path))
        TextSc(NotABitmap);
}

void Form1::openChosenFile()
{
    if (Picture1[0]->OLEDropMode != 1)
        return;
    const QByteArray lastFolder = folderOf(pathToBytes(FileBase));
    const QUrl folder =
        QUrl::fromLocalFile(lastFolder.isEmpty() ? QDir::homePath() : QFile::decodeName(lastFolder));
    // The dialog was the active window: a screen reader follows the window
    // that is active, and without one hears nothing more. Made active again,
    // the window gives the focus back to the control that had it. Where the
    // window system gave the window the keyboard back while a popup of the
    // dialog was open (its name field's completions), the toolkit passed over
    // it, and asking again changes nothing: the window is made active here.
    const QUrl chosen = chooseFile(folder);
    if (QGuiApplication::focusWindow() == windowHandle() && !isActiveWindow())
        QApplication::setActiveWindow(this);
    bringBack();
    if (chosen.isEmpty())
        return;
    openPicture(pathFromFileUrl(chosen).value_or(QString()));
}

bool Form1::wouldTake(const QMimeData *dropped) const
{
    const std::optional<QString> path = firstDroppedPath(dropped);
    return path && hasBitmapExtension(*path);
}

// Everything a drop changes is changed only once the picture is known to be
// usable and its canvas is allocated, so a refused drop leaves the window as
// it was.
bool Form1::takePicture(const QString &path)
{
    const std::optional<QString> base = CutName(path);
    if (!base || !hasBitmapExtension(path))
        return false;
    // Decoded on every processor: a large picture is read at memory speed.
    const LoadResult loaded = LoadPicture(pathToBytes(path), onEveryProcessor);
    if (!loaded.ok()) {
        qWarning("%s: %s", qUtf8Printable(displayPath(path)), qUtf8Printable(loaded.error));
        return false;
    }
    const QSize size = loaded.image.size();
    for (const PictureBox *view : Picture1) {
        if (!scrollMaximum(size.width(), view->canvas().ScaleWidth())
            || !scrollMaximum(size.height(), view->canvas().ScaleHeight()))
            return false;
    }
    // The canvas takes the source's outer size, in one allocation.
    const QSize outer = size + QSize(2 * PictureBox::Border, 2 * PictureBox::Border);
    if (!PicSub[1]->setOuterSize(outer)) {
        qWarning("%s: not enough memory for the canvas", qUtf8Printable(displayPath(path)));
        return false;
    }

    // Neither copies nor allocates the picture: the surfaces share it.
    (void)PicSub[0]->setPicture(loaded.image);
    Picture1[0]->setPicture(PicSub[0]->canvas());
    FitScroll(0); // cannot fail: the sizes were checked above
    FitScroll(1);
    FileBase = *base;
    setCaption(QString());
    Command1[0]->setEnabled(true);
    TextSc(ReadyToRun);
    return true;
}

} // namespace bf
