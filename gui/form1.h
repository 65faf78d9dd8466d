#pragma once

#include "gui/accessibility.h"
#include "gui/frame.h"
#include "gui/picturebox.h"
#include "gui/rules/layout.h"
#include "mosaic/mosaic.h"

#include <QImage>
#include <QList>
#include <QWidget>
#include <array>
#include <functional>
#include <future>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
class QScrollBar;
class QUrl;

namespace testkit {
struct FormInside;
}

namespace bf {

class Announcer;
class Bubble;
class DesktopNotifier;
class MessageLabel;

// The program's one window. It owns every control and every value that
// outlives an event; its handlers live in the folder of their subject:
// the drop and Ctrl+O in drop.cpp, RUN and STOP in run.cpp, scrolling in
// scroll.cpp, the spin buttons in options.cpp.
class Form1 : public QWidget, public CaptionedWindow
{
    Q_OBJECT

public:
    Form1();

    static constexpr std::array<int, 7> WindowIconSizes = {16, 24, 32, 48, 64, 128, 256};

    // The platform pieces, replaceable so that tests can watch them.
    std::function<void()> Beep;
    std::function<void()> DoEvents;
    std::function<void()> endProgram;
    // Asks the user for a picture file, starting in a folder; an empty URL
    // when the user chose none.
    std::function<QUrl(const QUrl &folder)> chooseFile;

    // Shows message Iii in the speech bubble; complaints beep first.
    void TextSc(qint16 Iii);

    void Form_Load();
    // Takes the picture file at path (as pathFromBytes carries it) exactly as
    // a drop of that one file.
    void openPicture(const QString &path);
    // Ctrl+O: a picture chosen in a file dialog, while a drop would be taken.
    void openChosenFile();
    void Command1_Click(qint16 index);
    void Command2_Click(qint16 index);
    void Picture1_OLEDragDrop(qint16 index, const QMimeData *dropped);
    void HS_Change(qint16 index);
    void VS_Change(qint16 index);

    // Sets the ranges of one side's bars; false when a maximum does not fit 16 bits.
    bool FitScroll(qint16 index);
    void MoveDraw(qint16 index);
    void Run();

    // The widget of a control of the layout table.
    QWidget *widgetOf(Control control) const;

    // The caption for the current FileBase with a suffix, handed to the
    // window system at once.
    void setCaption(const QString &suffix);
    // The caption as the program holds it, and as screen readers read it.
    // During a run it is set at every row and handed to the window system
    // (windowTitle()) at most once a frame, the newest at the frame's end.
    const QString &caption() const override { return mCaption; }

    // The clock that paces what a run shows (the message, the caption, the
    // views, the first frame of a run); the system's until a test sets its own.
    void setFrameClock(FrameClock &clock);

signals:
    // The caption was set, its text perhaps the same as before.
    void captionSet(const QString &caption);

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Tests reach the controls and the form-level values through it alone.
    friend struct testkit::FormInside;

    // Controls, indexed 0 for the source side and 1 for the result side.
    std::array<PictureBox *, 2> Picture1{};
    std::array<PictureBox *, 2> PicSub{};
    std::array<QScrollBar *, 2> HS{};
    std::array<QScrollBar *, 2> VS{};
    std::array<QPushButton *, 2> Command1{}; // RUN, STOP
    std::array<QPushButton *, 4> Command2{}; // the spin buttons
    QGroupBox *Frame1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    MessageLabel *Label4 = nullptr;
    QLineEdit *Text1 = nullptr;
    QLineEdit *Text2 = nullptr;
    QLineEdit *Text3 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Image2 = nullptr;
    Bubble *Shape1 = nullptr;

    // Form-level values.
    QString FileBase;
    qint16 StopFlag = 0;
    double GridX = 0;
    double GridY = 0;
    std::array<QString, 3> Settings;

    void createControls();
    void shareTheFrame();
    void placeControls();
    void stackAndOrderFocus();
    void nameForScreenReaders();
    void describeValues(const QPushButton *pressed);
    void connectHandlers();
    // Takes the picture file at path (as pathFromBytes carries it); false,
    // with nothing changed, when it is not a usable bitmap.
    bool takePicture(const QString &path);
    const MosaicGlyphs &glyphsFor(const QFont &font, const QString &text);
    // The caption the program holds, for the current FileBase with a suffix;
    // mCaptionPace hands it to the window system.
    void keepCaption(const QString &suffix);
    void handCaption();
    // A run's first frame shows nothing of it; its end shows at once.
    void holdTheRunsFirstFrame();
    void showTheRunsEnd();
    // What a run changes on screen besides the message, the caption and the
    // right view: the RUN/STOP swap.
    void holdTheRunsLook(bool held);
    void completeRun();
    void centreFrame();
    void lookUpFallbacksAhead();
    // Enables STOP and disables RUN while running, the other way round after.
    void setRunning(bool running);
    // After a run's grid, once its message shows: savedPath is where the
    // result drawn on canvas was saved, empty when it could not be.
    void runEnded(const QString &savedPath, const Canvas &canvas);
    // Before a run draws over the saved result.
    void forgetSavedResult();
    // What a drag from the right view carries: the saved result, while the
    // view shows it; null otherwise.
    QMimeData *savedResultData() const;
    // Whether a drop of dropped would be taken as a picture.
    bool wouldTake(const QMimeData *dropped) const;
    // Makes the window the active one again, shown and in front.
    void bringBack();

    bool mCentredFramed = false;  // centred once the frame's size was known
    bool mIconGiven = false;      // the icon is given after the first paint
    bool mRunActive = false;      // a run has started and not yet returned
    bool mRestartPending = false; // RUN was clicked while a stopped run had not returned
    QString mSavedResult;         // the last run's saved file, while the right view shows it
    QImage mSavedImage;           // and its picture, shared with the view
    DesktopNotifier *mNotifier = nullptr;
    Announcer *mValueSpoken = nullptr; // a spin button's value, to screen readers

    QString mCaption;
    Frame mFrame{this};
    FramePace mCaptionPace{this, [] {}, [this] { handCaption(); }};
    FramePace mRunLook{this, [this] { holdTheRunsLook(true); }, [this] { holdTheRunsLook(false); }};

    std::optional<MosaicGlyphs> mRunGlyphs; // the last run's
    std::future<QList<QImage>> mIconImages; // the icon's pictures, decoded from construction
    std::future<void> mFallbacksLookedUp;   // ahead of the first paint (lookUpFallbacksAhead)
};

} // namespace bf
