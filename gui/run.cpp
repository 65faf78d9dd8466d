// RUN, STOP and the mosaic run.

#include "gui/form1.h"

#include "gui/bubble.h"
#include "gui/rules/messages.h"
#include "gui/rules/numbers.h"
#include "gui/rules/runrules.h"
#include "mosaic/mosaic.h"
#include "mosaic/resultname.h"
#include "pictures/bmpfile.h"
#include "pictures/names.h"

#include <QLineEdit>
#include <QPushButton>

namespace bf {

namespace {

// A view that follows a canvas from follow() to its end, and then shows the
// canvas as it is. A scroll paints the view at the bars' positions, which ends
// following; the next follow() shows the canvas from the view's corner again.
class FollowedView
{
public:
    explicit FollowedView(PictureBox &view) : mView(view) {}
    ~FollowedView() { mView.canvas().stopFollowing(); }
    FollowedView(const FollowedView &) = delete;
    FollowedView &operator=(const FollowedView &) = delete;

    void follow(const Canvas &canvas)
    {
        if (!mView.canvas().isFollowing())
            mView.canvas().followPicture(canvas);
    }

private:
    PictureBox &mView;
};

} // namespace

void Form1::Command1_Click(qint16 index)
{
    if (index == 0) {
        if (mRunActive) {
            // A stopped run has not returned yet: start afresh once it has.
            mRestartPending = true;
            setRunning(true);
            return;
        }
        mRunActive = true;
        do {
            mRestartPending = false;
            StopFlag = 0;
            holdTheRunsFirstFrame();
            setRunning(true);
            Run();
            showTheRunsEnd();
        } while (mRestartPending);
        mRunActive = false;
    } else if (index == 1) {
        mRestartPending = false;
        StopFlag = -1;
        setRunning(false);
        TextSc(Stopped);
    }
}

// RUN and STOP take turns: one of them is enabled while the other is not.
// The focus goes with them: a button that disables itself would hand it on
// along the tab chain, to the mosaic text with all of it selected.
void Form1::setRunning(bool running)
{
    QPushButton *enabled = Command1[running ? 1 : 0];
    QPushButton *disabled = Command1[running ? 0 : 1];
    enabled->setEnabled(true);
    if (disabled->hasFocus())
        enabled->setFocus(Qt::OtherFocusReason);
    disabled->setEnabled(false);
}

// A run's repaints wait until it is a frame old: painting the buttons'
// swap and flushing them to the screen costs more than the whole walk of a
// small picture, and a run shorter than a frame shows only its end.
void Form1::holdTheRunsFirstFrame()
{
    mFrame.begin();
    mRunLook.changed();
}

// The caption at a stop, the message, the right view and the buttons show at once.
void Form1::showTheRunsEnd()
{
    mFrame.end();
}

void Form1::holdTheRunsLook(bool held)
{
    for (QPushButton *button : Command1)
        button->setUpdatesEnabled(!held);
}

void Form1::Run()
{
    if (Text1->text().isEmpty()) {
        TextSc(NoMosaicText);
        setRunning(false);
        return;
    }

    const Canvas &source = PicSub[0]->canvas();
    Canvas &canvas = PicSub[1]->canvas();
    Picture1[0]->OLEDropMode = 0;
    forgetSavedResult();
    canvas.Cls();
    Settings = {Text1->text(), Text2->text(), Text3->text()};
    GridX = 1;
    GridY = 1;
    if (const std::optional<double> size = strictNumber(Settings[2]))
        canvas.setFontSize(*size);

    // The settings are a snapshot, so the step read once is the step read at
    // every advance.
    MosaicWalk walk(source, canvas, glyphsFor(canvas.printFont(), Settings[0]), gridStep(Settings[1]));
    // From the first point on, the right view follows the canvas as it is
    // drawn: what it shows at every event pass is what giving it the picture
    // after every print would show, at the cost of a flag tested a point. It
    // follows from before the point's print, so that it keeps nothing of the
    // canvas the print writes.
    FollowedView view(*Picture1[1]);
    while (walk.rowRemains()) {
        DoEvents();
        walk.startRow();
        GridY = walk.gridY();
        while (walk.pointRemains()) {
            DoEvents();
            if (StopFlag == -1)
                return;
            view.follow(canvas);
            walk.printPoint();
            GridX = walk.gridX();
        }
        walk.endRow();
        GridX = walk.gridX();
        TextSc(Progress);
        keepCaption(QStringLiteral("処理中...") + QString::number(progressFigure(GridY, canvas.ScaleHeight()))
                    + u'%');
        mCaptionPace.changed();
    }
    // The last row's figure shows while the picture is saved.
    mCaptionPace.flush();
    completeRun();
}

// A run with the font and text of the one before prints the glyphs it rendered.
const MosaicGlyphs &Form1::glyphsFor(const QFont &font, const QString &text)
{
    if (!mRunGlyphs || !mRunGlyphs->areFor(font, text))
        mRunGlyphs.emplace(font, text);
    return *mRunGlyphs;
}

// No events run between the last grid point and here, so a run that got this
// far always saves.
void Form1::completeRun()
{
    Canvas &canvas = PicSub[1]->canvas();
    Picture1[1]->setPicture(canvas);
    const QString path = outputPath(FileBase, Settings[0]);
    const SaveResult saved = SavePicture(canvas.snapshot(), pathToBytes(path));
    if (!saved.ok())
        qWarning("%s: %s", qUtf8Printable(displayPath(path)), qUtf8Printable(saved.error));
    setCaption(QStringLiteral("処理中...100%"));
    TextSc(saved.ok() ? Saved : SaveFailed);
    runEnded(saved.ok() ? path : QString(), canvas);
    Picture1[0]->OLEDropMode = 1;
    setRunning(false);
}

} // namespace bf
