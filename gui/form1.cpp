#include "gui/form1.h"

#include "gui/accessibility.h"
#include "gui/announcer.h"
#include "gui/artwork.h"
#include "gui/bubble.h"
#include "gui/focusframe.h"
#include "gui/notification.h"
#include "gui/platform.h"
#include "gui/rules/layout.h"
#include "gui/rules/messages.h"
#include "gui/rules/twips.h"
#include "gui/scrollbar.h"
#include "gui/valuebox.h"
#include "mosaic/fonts.h"
#include "pictures/names.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <limits>
#include <system_error>

namespace bf {

namespace {

const QString ProductName = QStringLiteral("Brindlecap-Fernquill");

// The font of the two views and the canvas, until a run sets its own size.
constexpr double SurfacePoints = 14.25;
constexpr double WindowPoints = 9;
QScrollBar *scrollBar(Qt::Orientation orientation, QWidget *parent)
{
    auto *bar = new ScrollBar(orientation, parent);
    bar->setMinimum(0);
    bar->setSingleStep(10);
    bar->setPageStep(10);
    bar->setTracking(false); // a change is reported once a move is complete
    bar->setFocusPolicy(Qt::StrongFocus);
    return bar;
}

// The text is given once the box has its parent's font: a box lays out the
// text given to its constructor in the application's default font first, a
// font the window never shows and would load for that alone.
QLineEdit *textBox(const QString &text, QLineEdit *box)
{
    box->setText(text);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

// The icon's pictures at every size a desktop shows it; the 32-pixel one is
// the design's 256-colour picture. Images, unlike pixmaps, may be decoded on
// any thread.
QList<QImage> iconImages()
{
    QList<QImage> images;
    for (int size : Form1::WindowIconSizes)
        images << QImage(size == 32 ? QStringLiteral(":/assets/icon.png")
                                    : QStringLiteral(":/assets/icon-%1.png").arg(size));
    return images;
}

QIcon iconOf(const QList<QImage> &images)
{
    QIcon icon;
    for (const QImage &image : images)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

// Return and Enter press a focused button, as Space does.
QPushButton *button(const QString &text, QWidget *parent)
{
    auto *button = new FramedWhenFocused<QPushButton>(text, parent);
    button->setAutoDefault(true);
    return button;
}

} // namespace

Form1::Form1()
    : Beep(platformBeep), DoEvents(platformDoEvents), endProgram([] { platformEndProgram(); }),
      chooseFile([this](const QUrl &folder) {
          return QFileDialog::getOpenFileUrl(this, openDialogTitle(), folder, openDialogFilter());
      })
{
    // Decoded meanwhile, on a thread of its own, for after the first paint.
    try {
        mIconImages = std::async(std::launch::async, iconImages);
    } catch (const std::system_error &) {
        mIconImages = std::async(std::launch::deferred, iconImages);
    }
    installAccessibleInterfaces();
    mCaption = ProductName;
    setWindowTitle(ProductName);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(gothicFont(WindowPoints));
    setFixedSize(twipsToPixels(ClientWidthTwips), twipsToPixels(ClientHeightTwips));

    createControls();
    shareTheFrame();
    placeControls();
    stackAndOrderFocus();
    nameForScreenReaders();
    connectHandlers();
    Form_Load();
    lookUpFallbacksAhead();

    centreFrame();
}

// The first message's kanji and kana are drawn from fonts the font database
// finds in the system's font configuration for each script, a slow search
// whose result the database keeps for every thread. Measuring the message
// on a thread of its own, in a font of its own, does that search while the
// window is shown and mapped, and the first paint finds it done.
void Form1::lookUpFallbacksAhead()
{
    try {
        mFallbacksLookedUp =
            std::async(std::launch::async, [font = gothicFont(WindowPoints), text = Label4->text()] {
                QFontMetrics(font).horizontalAdvance(text);
            });
    } catch (const std::system_error &) {
        // looked up at the first paint instead
    }
}

// Centres the window by its frame. The frame's size is known only once a
// window manager has framed the shown window, so the window is centred again
// the first time it has a frame.
void Form1::centreFrame()
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    const QSize frame = frameGeometry().size();
    const QPoint centre = screen->availableGeometry().center();
    move(centre.x() - (frame.width() - 1) / 2, centre.y() - (frame.height() - 1) / 2); // places the frame
    mCentredFramed = frame != size();
}

void Form1::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (!mCentredFramed && isVisible() && frameGeometry().size() != size())
        centreFrame();
}

// The icon at every size is decoded and handed to the window system only
// once the window has shown itself: nobody sees it earlier.
void Form1::paintEvent(QPaintEvent *)
{
    if (mIconGiven)
        return;
    mIconGiven = true;
    QTimer::singleShot(0, this, [this] { setWindowIcon(iconOf(mIconImages.get())); });
}

void Form1::createControls()
{
    // The decorations first, back to front, so that every other control lies
    // in front of them.
    Image1 = new Artwork(QStringLiteral(":/assets/character.png"), this);
    Shape1 = new Bubble(this);
    Label4 = new MessageLabel(QStringLiteral("Label4"), this);
    // The label lies wholly inside the opaque bubble, so painting the bubble's
    // own colour behind its text looks the same as a transparent label, and
    // spares repainting the bubble and the character at every new message.
    // The bubble is pink whatever the theme, so its text stays dark.
    QPalette bubblePalette = Label4->palette();
    bubblePalette.setColor(QPalette::Window, QColor::fromRgb(Bubble::Fill));
    bubblePalette.setColor(QPalette::WindowText, QColor::fromRgb(Bubble::Ink));
    Label4->setPalette(bubblePalette);
    Label4->setAutoFillBackground(true);
    Image2 = new Artwork(QStringLiteral(":/assets/pointer.png"), this);

    for (int i = 0; i < 2; ++i) {
        Picture1[i] = new PictureBox(this);
        Picture1[i]->setFont(gothicFont(SurfacePoints));
        Picture1[i]->canvas().setFont(gothicFont(SurfacePoints));
        HS[i] = scrollBar(Qt::Horizontal, this);
        VS[i] = scrollBar(Qt::Vertical, this);
        Picture1[i]->setScrollBars(HS[i], VS[i]);
        VS[i]->setMaximum(1000);
        // What the hidden surfaces hold is saved: white underneath whatever the theme.
        PicSub[i] = new PictureBox(this, PictureBox::Colours::Light);
        PicSub[i]->AutoSize = true;
        PicSub[i]->hide();
    }
    Picture1[0]->OLEDropMode = 1;
    Picture1[1]->OLEDropMode = 0;
    PicSub[1]->canvas().setFont(gothicFont(SurfacePoints));

    Command1[0] = button(QStringLiteral("RUN"), this);
    Command1[1] = button(QStringLiteral("STOP"), this);
    for (QPushButton *button : Command1)
        button->setEnabled(false);

    Frame1 = new QGroupBox(QStringLiteral("おぷしょん"), this);
    Label1 = new QLabel(QStringLiteral("1点の文字"), Frame1);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Text1 = textBox(QStringLiteral("Fernquill"), new FramedWhenFocused<QLineEdit>(Frame1));
    Text1->setMaxLength(std::numeric_limits<int>::max()); // any length
    Label2 = new QLabel(QStringLiteral("文字と文字の間隔"), Frame1);
    Text2 = textBox(QStringLiteral("10"), new ValueBox(Frame1));
    Label3 = new QLabel(QStringLiteral("一文字の大きさ"), Frame1);
    Text3 = textBox(QStringLiteral("14"), new ValueBox(Frame1));
    const QString up = QStringLiteral("▲");
    const QString down = QStringLiteral("▼");
    Command2 = {button(up, Frame1), button(down, Frame1), button(down, Frame1), button(up, Frame1)};
    for (QPushButton *button : Command2)
        button->setStyleSheet(QStringLiteral("padding: 0px;"));
    mValueSpoken = new Announcer(this);
}

QWidget *Form1::widgetOf(Control control) const
{
    switch (control) {
    case Control::Picture1_0: return Picture1[0];
    case Control::HS_0: return HS[0];
    case Control::VS_0: return VS[0];
    case Control::Picture1_1: return Picture1[1];
    case Control::HS_1: return HS[1];
    case Control::VS_1: return VS[1];
    case Control::PicSub_0: return PicSub[0];
    case Control::PicSub_1: return PicSub[1];
    case Control::Command1_0: return Command1[0];
    case Control::Command1_1: return Command1[1];
    case Control::Frame1: return Frame1;
    case Control::Label1: return Label1;
    case Control::Text1: return Text1;
    case Control::Label2: return Label2;
    case Control::Text2: return Text2;
    case Control::Command2_3: return Command2[3];
    case Control::Command2_2: return Command2[2];
    case Control::Label3: return Label3;
    case Control::Text3: return Text3;
    case Control::Command2_0: return Command2[0];
    case Control::Command2_1: return Command2[1];
    case Control::Image1: return Image1;
    case Control::Image2: return Image2;
    case Control::Shape1: return Shape1;
    case Control::Label4: return Label4;
    }
    return nullptr;
}

void Form1::placeControls()
{
    for (int i = 0; i < ControlCount; ++i) {
        const Control control = Control(i);
        QWidget *widget = widgetOf(control);
        // A picture box fits its canvas inside the border as well.
        const QRect place = placeOf(control);
        if (auto *box = dynamic_cast<PictureBox *>(widget)) {
            box->setOuterGeometry(place);
        } else {
            // Fixed to its place, a control whose text changes tells the form
            // of no new size hint, an event posted that wakes the event loop:
            // the message label's text changes at every row of a run.
            widget->setFixedSize(place.size());
            widget->move(place.topLeft());
        }
    }
}

void Form1::stackAndOrderFocus()
{
    const std::array<QWidget *, 22> focusOrder = {
        Picture1[0], PicSub[0],   HS[0],       VS[0],       VS[1],       HS[1], Picture1[1], Frame1,
        Command1[0], PicSub[1],   Text1,       Label1,      Label2,      Text2, Text3,       Label3,
        Command2[0], Command2[1], Command2[2], Command2[3], Command1[1], Label4};
    for (std::size_t i = 1; i < focusOrder.size(); ++i)
        setTabOrder(focusOrder[i - 1], focusOrder[i]);
}

void Form1::nameForScreenReaders()
{
    for (int i = 0; i < ControlCount; ++i) {
        const Control control = Control(i);
        if (const QString name = screenReaderName(control); !name.isEmpty())
            widgetOf(control)->setAccessibleName(name);
        if (const QString description = screenReaderDescription(control); !description.isEmpty())
            widgetOf(control)->setAccessibleDescription(description);
    }
    // A text box is named by its label (without one, by the frame's title).
    Label1->setBuddy(Text1);
    Label2->setBuddy(Text2);
    Label3->setBuddy(Text3);
    describeValues(nullptr);
}

void Form1::connectHandlers()
{
    connect(new QShortcut(QKeySequence::Open, this), &QShortcut::activated, this, &Form1::openChosenFile);
    // Escape presses STOP while a run goes on; Ctrl+Q and Ctrl+W end the
    // program as the close button does.
    connect(new QShortcut(Qt::Key_Escape, this), &QShortcut::activated, this, [this] {
        if (Command1[1]->isEnabled())
            Command1[1]->click();
    });
    auto *closing = new QShortcut(this);
    closing->setKeys({QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::CTRL | Qt::Key_W)});
    connect(closing, &QShortcut::activated, this, &QWidget::close);
    for (qint16 i = 0; i < 2; ++i) {
        connect(Command1[i], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
        connect(HS[i], &QScrollBar::valueChanged, this, [this, i] { HS_Change(i); });
        connect(VS[i], &QScrollBar::valueChanged, this, [this, i] { VS_Change(i); });
        Picture1[i]->OLEDragDrop = [this, i](const QMimeData *dropped) { Picture1_OLEDragDrop(i, dropped); };
    }
    for (qint16 i = 0; i < 4; ++i)
        connect(Command2[i], &QPushButton::clicked, this, [this, i] { Command2_Click(i); });
    Picture1[0]->wouldTake = [this](const QMimeData *dropped) { return wouldTake(dropped); };
    Picture1[1]->dragData = [this] { return savedResultData(); };
    mNotifier = new DesktopNotifier(this);
    mNotifier->activated = [this] { bringBack(); };
}

void Form1::Form_Load()
{
    TextSc(DropPrompt);
}

void Form1::closeEvent(QCloseEvent *event)
{
    // Closing is never refused; the program ends here, also in the middle of a run.
    event->accept();
    endProgram();
}

void Form1::setCaption(const QString &suffix)
{
    keepCaption(suffix);
    mCaptionPace.changed();
    mCaptionPace.flush();
}

void Form1::keepCaption(const QString &suffix)
{
    mCaption = ProductName + u'[' + displayPath(FileBase) + u']' + suffix;
    emit captionSet(mCaption);
}

// Each title given to an X server costs the toolkit a conversion and the
// window manager a redraw of the frame, more than the printing of a row of a
// small picture; a screen shows one title a frame.
void Form1::handCaption()
{
    setWindowTitle(mCaption);
    mCaptionPace.shown();
}

void Form1::setFrameClock(FrameClock &clock)
{
    mFrame.setClock(clock);
}

// What the window shows live repaints in one pass a frame.
void Form1::shareTheFrame()
{
    for (FramePace *pace : {&mCaptionPace, &mRunLook, &Label4->pace()})
        pace->shareFrame(mFrame);
    for (PictureBox *box : {Picture1[0], Picture1[1], PicSub[0], PicSub[1]})
        box->pace().shareFrame(mFrame);
}

void Form1::TextSc(qint16 Iii)
{
    const MessageFacts facts{GridY, double(PicSub[1]->canvas().ScaleHeight()), FileBase, Settings[0]};
    const std::optional<QString> text = messageText(Iii, facts);
    if (!text)
        return;
    if (isComplaint(Iii))
        Beep();
    Label4->showMessage(*text, announcementOf(Iii));
}

} // namespace bf
