// What follows the end of a run's grid: the saved result offered to drag
// out of the right view, and a desktop notification when the user is away.

#include "gui/form1.h"

#include "gui/bubble.h"
#include "gui/notification.h"
#include "pictures/names.h"

#include <QMimeData>

namespace bf {

void Form1::runEnded(const QString &savedPath, const Canvas &canvas)
{
    mSavedResult = savedPath;
    if (!savedPath.isEmpty())
        mSavedImage = canvas.snapshot();
    if (isActiveWindow() && !isMinimized())
        return;
    mNotifier->notify(Label4->text());
}

// Before the canvas is cleared: a picture still shared with it would be
// copied by the clear.
void Form1::forgetSavedResult()
{
    mSavedResult.clear();
    mSavedImage = QImage();
}

// A run under way, or stopped, has drawn over the result (forgetSavedResult).
QMimeData *Form1::savedResultData() const
{
    if (mSavedResult.isEmpty())
        return nullptr;
    auto *carried = new QMimeData;
    carried->setUrls({fileUrlOf(mSavedResult)});
    carried->setImageData(mSavedImage);
    return carried;
}

void Form1::bringBack()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

} // namespace bf
