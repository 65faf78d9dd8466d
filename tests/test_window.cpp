// The window: its layout, first state, message board, spin buttons and closing.

#include "gui/artwork.h"
#include "gui/bubble.h"
#include "gui/form1.h"
#include "kit/dropsender.h"
#include "kit/picturekit.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>

using namespace bf;

// Builds a fresh window for each test and checks it through its controls: their geometry, state
// and texts, the pixels they draw, and what they do when clicked, tabbed through or sent a message
// code. init and cleanup run around every test function and every data row, so no change made to a
// window reaches the next one. testkit::in gives access to the window's controls and fields. Sound
// and program end are replaced by counters, so a test can tell how often each was asked for. The
// last tests look at the icon pictures alone.
class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pictureBoxBorderAndAutoSize();
    void window();
    void layout_data();
    void layout();
    void decorationsLieBehindEverything();
    void focusOrder();
    void scrollBarsAtStart();
    void surfacesAtStart();
    void bubbleIsPink();
    void messages_data();
    void messages();
    void messageReplacesWhole();
    void aMessageIsDrawnAsItsLinesInItsFont_data();
    void aMessageIsDrawnAsItsLinesInItsFont();
    void spinButtons_data();
    void spinButtons();
    void spinButtonsCountWithoutLimit();
    void closingIsNeverRefused();
    void artworkIsSharpAtEveryScale_data();
    void artworkIsSharpAtEveryScale();
    void iconLettersStayInsideTheFrame();
    void smallestIconIsDrawnOnWholePixels();

private:
    // Owned by this class between init and cleanup, and null outside them.
    Form1 *form = nullptr;
    // How often the window has asked for a beep since init.
    int beeps = 0;
};

namespace {

using namespace Qt::Literals::StringLiterals;
using testkit::in;

// One row of the layout table: what a control must be, where it lies and how it starts out.
struct Expected
{
    QRect geometry; // pixels, relative to the frame for the panel's controls
    // A class name, or the word Picture for an Artwork that has its picture; isKind reads it.
    const char *kind;
    QString text;
    bool enabled;
    bool hidden;
};

// Returns the text a control shows, whichever class holds it. Controls without one give a null
// string, which compares equal to the empty string in the table.
QString textOf(QWidget *w)
{
    if (auto *b = qobject_cast<QPushButton *>(w))
        return b->text();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    // A label that carries a pixmap counts as having no text.
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->pixmap().isNull() ? l->text() : QString();
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return g->title();
    return QString();
}

// Tells whether a control is of the named kind. Names not handled here go to inherits, which
// compares them with the class names in the meta-object chain, so Qt's own classes need no case of
// their own.
bool isKind(QWidget *w, const char *kind)
{
    const QByteArray k(kind);
    if (k == "PictureBox")
        return dynamic_cast<PictureBox *>(w) != nullptr;
    if (k == "Bubble")
        return dynamic_cast<Bubble *>(w) != nullptr;
    // An Artwork without its pixmap is not accepted: a picture that failed to load would otherwise
    // pass as an empty control of the right size.
    if (k == "Picture")
        return dynamic_cast<Artwork *>(w) && !dynamic_cast<Artwork *>(w)->pixmapFor(1).isNull();
    return w->inherits(kind);
}

// Both the label's text at the start and the text of message 0, so the layout and message tables
// share it.
const QString Message0 = u"左側の四角に処理したい画像（*.bmp）をドラッグ＆ドロップしてくださいね！"_s;

} // namespace

// Lets QTest carry Expected in a data column. The macro specialises a Qt template, so it has to
// stand outside any namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(Expected)

void TestWindow::init()
{
    form = new Form1;
    beeps = 0;
    form->Beep = [this] { ++beeps; };
}

// Runs after a failed test as well, so the window is freed even when a check left its slot early.
void TestWindow::cleanup()
{
    delete form;
    form = nullptr;
}

void TestWindow::window()
{
    QCOMPARE(form->windowTitle(), u"Brindlecap-Fernquill"_s);
    // Equal minimum and maximum sizes are what keeps the window from being resized.
    QCOMPARE(form->minimumSize(), QSize(816, 502));
    QCOMPARE(form->maximumSize(), QSize(816, 502));
    QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(form->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(form->windowFlags() & Qt::WindowSystemMenuHint);
    // Given once the window has painted.
    form->show();
    // Retries while events are processed, because the icon is not there yet when show returns.
    QTRY_VERIFY(!form->windowIcon().isNull());
    QList<QSize> iconSizes;
    for (int size : Form1::WindowIconSizes)
        iconSizes << QSize(size, size);
    QCOMPARE(form->windowIcon().availableSizes(), iconSizes);
    QCOMPARE(form->font().family(), u"ＭＳ Ｐゴシック"_s);
    // The family above is only the name asked for. This checks that the font really found for it
    // can draw Japanese.
    QVERIFY(QFontMetrics(form->font()).inFontUcs4(U'あ'));
}

void TestWindow::layout_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<Expected>("expected");
    // In the order of Control, geometry in pixels.
    const std::array<Expected, ControlCount> table = {{
        {{16, 16, 249, 353}, "PictureBox", QString(), true, false},         // Picture1(0)
        {{16, 368, 249, 17}, "QScrollBar", QString(), true, false},         // HS(0)
        {{264, 16, 17, 353}, "QScrollBar", QString(), true, false},         // VS(0)
        {{304, 16, 257, 353}, "PictureBox", QString(), true, false},        // Picture1(1)
        {{304, 368, 257, 17}, "QScrollBar", QString(), true, false},        // HS(1)
        {{560, 16, 17, 353}, "QScrollBar", QString(), true, false},         // VS(1)
        {{584, 256, 25, 25}, "PictureBox", QString(), true, true},          // PicSub(0)
        {{616, 256, 24, 27}, "PictureBox", QString(), true, true},          // PicSub(1)
        {{720, 8, 89, 33}, "QPushButton", u"RUN"_s, false, false},          // Command1(0)
        {{720, 48, 89, 33}, "QPushButton", u"STOP"_s, false, false},        // Command1(1)
        {{16, 400, 513, 89}, "QGroupBox", u"おぷしょん"_s, true, false},    // Frame1
        {{16, 24, 73, 17}, "QLabel", u"1点の文字"_s, true, false},          // Label1
        {{96, 24, 169, 18}, "QLineEdit", u"Fernquill"_s, true, false},      // Text1
        {{296, 24, 105, 17}, "QLabel", u"文字と文字の間隔"_s, true, false}, // Label2
        {{400, 24, 41, 18}, "QLineEdit", u"10"_s, false, false},            // Text2
        {{448, 24, 25, 17}, "QPushButton", u"▲"_s, true, false},            // Command2(3)
        {{472, 24, 25, 17}, "QPushButton", u"▼"_s, true, false},            // Command2(2)
        {{312, 56, 81, 17}, "QLabel", u"一文字の大きさ"_s, true, false},    // Label3
        {{400, 56, 41, 18}, "QLineEdit", u"14"_s, false, false},            // Text3
        {{448, 56, 25, 17}, "QPushButton", u"▲"_s, true, false},            // Command2(0)
        {{472, 56, 25, 17}, "QPushButton", u"▼"_s, true, false},            // Command2(1)
        {{576, 64, 259, 347}, "Picture", QString(), true, false},           // Image1
        {{600, 392, 25, 17}, "Picture", QString(), true, false},            // Image2
        {{584, 408, 241, 81}, "Bubble", QString(), true, false},            // Shape1
        {{592, 416, 217, 63}, "QLabel", Message0, true, false},             // Label4
    }};
    for (int i = 0; i < ControlCount; ++i)
        QTest::newRow(nameOf(Control(i)).toUtf8().constData()) << i << table[std::size_t(i)];
}

void TestWindow::layout()
{
    QFETCH(int, control);
    QFETCH(Expected, expected);
    const QStringView name = nameOf(Control(control));
    // The panel's controls are told by name. Its labels are listed singly because Label4 lies on
    // the window itself, as does Frame1.
    const bool inPanel = name.startsWith(u"Text") || name.startsWith(u"Command2") || name == u"Label1"
                         || name == u"Label2" || name == u"Label3";
    QWidget *w = form->widgetOf(Control(control));
    QVERIFY(w);
    QVERIFY2(isKind(w, expected.kind), w->metaObject()->className());
    QCOMPARE(w->geometry(), expected.geometry);
    QCOMPARE(textOf(w), expected.text);
    QCOMPARE(w->isEnabled(), expected.enabled);
    // isHidden tells whether the control itself was hidden. isVisible would be false for all of
    // them, since this test never shows the window.
    QCOMPARE(w->isHidden(), expected.hidden);
    QCOMPARE(w->parentWidget(),
             inPanel ? static_cast<QWidget *>(in(form).Frame1) : static_cast<QWidget *>(form));
}

void TestWindow::decorationsLieBehindEverything()
{
    // Qt keeps child widgets in stacking order with the topmost last, so a smaller index means
    // further back.
    const QObjectList children = form->children();
    const auto at = [&](QWidget *w) { return children.indexOf(w); };
    // front to back: Image2, Label4, Shape1, Image1
    QVERIFY(at(in(form).Image1) < at(in(form).Shape1));
    QVERIFY(at(in(form).Shape1) < at(in(form).Label4));
    QVERIFY(at(in(form).Label4) < at(in(form).Image2));
    for (QObject *child : children) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w == in(form).Image1 || w == in(form).Shape1 || w == in(form).Label4
            || w == in(form).Image2)
            continue;
        // Image2 is the frontmost of the four decorations, so lying above it means lying above all
        // of them.
        QVERIFY2(children.indexOf(w) > at(in(form).Image2), w->metaObject()->className());
    }
    QVERIFY(in(form).Label4->wordWrap());
    // The message shows on the bubble's pink, and the bubble surrounds it.
    QCOMPARE(in(form).Label4->palette().color(QPalette::Window), QColor(255, 192, 192));
    // The bubble less 4 pixels a side spans x 588 to 820 and y 412 to 484; the label spans 592 to
    // 808 and 416 to 478.
    QVERIFY(in(form).Shape1->geometry().adjusted(4, 4, -4, -4).contains(in(form).Label4->geometry()));
    QCOMPARE(in(form).Label4->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    QCOMPARE(in(form).Label1->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    for (QLineEdit *box : {in(form).Text1, in(form).Text2, in(form).Text3}) {
        QCOMPARE(box->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        // Its text is where it starts, not an edit: nothing to undo.
        QVERIFY(!box->isUndoAvailable());
        QVERIFY(!box->isModified());
        QCOMPARE(box->cursorPosition(), box->text().size());
    }
}

void TestWindow::focusOrder()
{
    form->show();
    // Focus belongs to the active window, so without this wait focusWidget could be null and the
    // key clicks would have no target.
    QVERIFY(QTest::qWaitForWindowExposed(form));
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
    in(form).Picture1[0]->setFocus();
    // RUN, STOP, Text2 and Text3 are disabled at the start and the PicSub boxes hidden, so Tab
    // passes them by. The first box stands at both ends to show that the order closes into a ring.
    const QList<QWidget *> expected = {in(form).Picture1[0], in(form).HS[0],       in(form).VS[0],
                                       in(form).VS[1],       in(form).HS[1],       in(form).Picture1[1],
                                       in(form).Text1,       in(form).Command2[0], in(form).Command2[1],
                                       in(form).Command2[2], in(form).Command2[3], in(form).Picture1[0]};
    QList<QWidget *> seen = {QApplication::focusWidget()};
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << QApplication::focusWidget();
    }
    QCOMPARE(seen, expected);

    // With RUN and STOP enabled they take their places in the order too.
    in(form).Command1[0]->setEnabled(true);
    in(form).Command1[1]->setEnabled(true);
    // RUN comes between the second picture and Text1, and STOP after the last spin button, so a
    // Tab from the control before each one is enough.
    in(form).Picture1[1]->setFocus();
    QTest::keyClick(in(form).Picture1[1], Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), in(form).Command1[0]);
    in(form).Command2[3]->setFocus();
    QTest::keyClick(in(form).Command2[3], Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), in(form).Command1[1]);
}

void TestWindow::scrollBarsAtStart()
{
    for (int i = 0; i < 2; ++i) {
        for (QScrollBar *bar : {in(form).HS[i], in(form).VS[i]}) {
            QVERIFY(bar->isEnabled());
            QCOMPARE(bar->value(), 0);
            QCOMPARE(bar->minimum(), 0);
            QCOMPARE(bar->singleStep(), 10);
            QCOMPARE(bar->pageStep(), 10);
            // Without tracking, a bar reports its new value when the handle is released, not all
            // through the drag.
            QVERIFY(!bar->hasTracking());
        }
        QCOMPARE(in(form).VS[i]->maximum(), 1000);
        QCOMPARE(in(form).HS[i]->maximum(), 99); // the toolkit's default
    }
}

void TestWindow::surfacesAtStart()
{
    // A surface is its box less a border of one pixel on each side: 249 by 353 outside leaves 247
    // by 351.
    QCOMPARE(in(form).Picture1[0]->canvas().size(), QSize(247, 351));
    QCOMPARE(in(form).Picture1[1]->canvas().size(), QSize(255, 351));
    QCOMPARE(in(form).PicSub[0]->canvas().size(), QSize(23, 23));
    QCOMPARE(in(form).PicSub[1]->canvas().size(), QSize(22, 25));
    QVERIFY(in(form).PicSub[0]->AutoSize && in(form).PicSub[1]->AutoSize);
    QVERIFY(!in(form).Picture1[0]->AutoSize && !in(form).Picture1[1]->AutoSize);
    // The two picture boxes differ here: the first, where message 0 tells the user to drop a
    // picture, has 1 and the second has 0.
    QCOMPARE(in(form).Picture1[0]->OLEDropMode, 1);
    QCOMPARE(in(form).Picture1[1]->OLEDropMode, 0);
    for (PictureBox *box : {in(form).Picture1[0], in(form).Picture1[1], in(form).PicSub[1]}) {
        const QFont font = box->canvas().font();
        QCOMPARE(font.family(), u"ＭＳ Ｐゴシック"_s);
        QCOMPARE(font.pointSizeF(), 14.25);
        QCOMPARE(font.weight(), QFont::Normal);
        QVERIFY(!font.italic() && !font.underline() && !font.strikeOut());
    }
    // Window background and window text, as text boxes use them.
    QCOMPARE(in(form).PicSub[1]->canvas().Point(0, 0), fromRgb(form->palette().color(QPalette::Base).rgb()));
    QCOMPARE(in(form).PicSub[1]->canvas().ForeColor(), fromRgb(form->palette().color(QPalette::Text).rgb()));
    QCOMPARE(in(form).FileBase, QString());
    QCOMPARE(in(form).StopFlag, qint16(0));
}

void TestWindow::bubbleIsPink()
{
    // grab draws the window although it was never shown. The point at (700, 480) is inside the
    // bubble, whose last row is 488, but below the label, which ends at 478, so the pink is the
    // bubble's own.
    const QImage image = form->grab().toImage();
    QCOMPARE(image.pixel(700, 480), qRgb(255, 192, 192));
}

void TestWindow::messages_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text"); // empty: the label keeps its text
    QTest::addColumn<int>("beepsEach");
    QTest::newRow("-1") << -1 << QString() << 0;
    QTest::newRow("0") << 0 << Message0 << 0;
    QTest::newRow("1") << 1 << u"詳細を設定して、RUNボタンを押してね♪"_s << 0;
    // 28 is right for the GridY of 29 and height of 100 that the test sets: 29 / 100 * 100 in
    // binary floating point falls just short of 29, and cutting it to a whole number gives 28.
    QTest::newRow("2") << 2 << u"ただいま28%完成です・・・\r\n止めたいときは、STOPですよ？"_s << 0;
    QTest::newRow("3") << 3 << u"おまちどおさま、完成です♪\r\n/pics/cat(Fernquill).bmpに保存しました♪"_s << 0;
    QTest::newRow("4")
        << 4 << u"ストップしました。設定でも変えるんですか？\r\n設定が完了したら、RUNをクリックです♪"_s << 0;
    QTest::newRow("5") << 5 << u"あれ！？１点の文字が決められてないよ？ちゃんと決めてね？"_s << 1;
    QTest::newRow("6") << 6 << u"あれ！？１点の文字が２文字以上になっちゃてるよ？１文字にしてよね？"_s << 1;
    QTest::newRow("7")
        << 7
        << u"あれ！？画像ファイルがおかしいよ？\r\nBMP画像のファイル形式以外はつかえないから注意してね！"_s
        << 1;
    // A code without a message must neither change the label nor beep, like -1 and 32767.
    QTest::newRow("8") << 8 << QString() << 0;
    QTest::newRow("save failed")
        << 9 << u"あれ！？保存できなかったよ？\r\n/pics/cat(Fernquill).bmpに書き込めるか確かめてね！"_s << 1;
    QTest::newRow("32767") << 32767 << QString() << 0;
}

void TestWindow::messages()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, beepsEach);
    in(form).GridY = 29;
    in(form).PicSub[1]->setHeight(102); // a drawable height of 100
    // The saved file's name is expected to be made of this base and the first setting in brackets:
    // /pics/cat(Fernquill).bmp.
    in(form).FileBase = u"/pics/cat"_s;
    in(form).Settings[0] = u"Fernquill"_s;
    // A text that no message contains, so that a kept label can be told from a cleared or
    // rewritten one.
    in(form).Label4->setText(u"before"_s);
    // Repeated because the same message shown again has to beep again, even though the label's
    // text does not change.
    for (int repeat = 1; repeat <= 3; ++repeat) {
        form->TextSc(qint16(code));
        QCOMPARE(in(form).Label4->text(), text.isEmpty() ? u"before"_s : text);
        QCOMPARE(beeps, beepsEach * repeat);
    }
}

void TestWindow::messageReplacesWhole()
{
    form->TextSc(7);
    form->TextSc(1);
    QCOMPARE(in(form).Label4->text(), u"詳細を設定して、RUNボタンを押してね♪"_s);
    // One row more than the drawable height of 100: the figure goes to 101% and is not held at
    // 100.
    in(form).GridY = 101;
    in(form).PicSub[1]->setHeight(102);
    form->TextSc(2);
    QVERIFY(in(form).Label4->text().startsWith(u"ただいま101%"_s));
    // Going from three digits to two shows that nothing of the longer text stays behind.
    in(form).GridY = 11;
    form->TextSc(2);
    QVERIFY(in(form).Label4->text().startsWith(u"ただいま11%"_s));
}

void TestWindow::aMessageIsDrawnAsItsLinesInItsFont_data()
{
    QTest::addColumn<QString>("before"); // drawn first: a paragraph may be laid out already
    QTest::addColumn<QString>("text");
    const QString progress = u"ただいま28%完成です・・・\r\n止めたいときは、STOPですよ？"_s;
    // The path offers no place to break within 150 and then 80 letters, too wide for the label at
    // its usual size, so the font has to shrink.
    const QString longPath = u"おまちどおさま、完成です♪\r\n/home/"_s + QString(150, u'a') + u"/"_s
                             + QString(80, u'b') + u"(Fernquill).bmpに保存しました♪"_s;
    QTest::newRow("the first message") << QString() << Message0;
    QTest::newRow("the progress") << QString() << progress;
    // The text before differs by a single digit, so a layout wrongly kept from it would show as a
    // wrong figure.
    QTest::newRow("the progress after another figure")
        << u"ただいま27%完成です・・・\r\n止めたいときは、STOPですよ？"_s << progress;
    QTest::newRow("saved") << QString()
                           << u"おまちどおさま、完成です♪\r\n/pics/cat(Fernquill).bmpに保存しました♪"_s;
    QTest::newRow("a long unbroken path, drawn smaller") << QString() << longPath;
    QTest::newRow("saved after a long path drawn smaller")
        << longPath << u"おまちどおさま、完成です♪\r\n/pics/cat(Fernquill).bmpに保存しました♪"_s;
}

// The label draws each of its lines as a plain drawText of it would, in its
// font, with the baseline at the font's ascent below the line's top.
void TestWindow::aMessageIsDrawnAsItsLinesInItsFont()
{
    QFETCH(QString, before);
    QFETCH(QString, text);
    MessageLabel *label = in(form).Label4;
    if (!before.isEmpty()) {
        // The first message is really drawn, not just set, so that whatever the label keeps from
        // drawing exists when the second one arrives.
        label->showMessage(before, Announcement::Status);
        (void)label->grab();
    }
    label->showMessage(text, Announcement::Status);
    const QImage drawn = label->grab().toImage();
    QPixmap expected(label->size());
    expected.fill(QColor::fromRgb(Bubble::Fill));
    {
        QPainter painter(&expected);
        // Font, lines and their tops are taken from the label itself. The test therefore pins down
        // how these are drawn, not how they are chosen.
        const QFont font = label->fittedFont();
        painter.setFont(font);
        painter.setPen(QColor::fromRgb(Bubble::Ink));
        const QStringList lines = label->shownLines();
        const QList<qreal> tops = label->lineTops();
        QCOMPARE(tops.size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            painter.drawText(QPointF(0, tops[i] + QFontMetricsF(font).ascent()), lines[i]);
    }
    // Both images are brought to one format, so a difference found is one of pixels and not of
    // storage.
    const QString difference =
        testkit::firstDifference(drawn, expected.toImage().convertToFormat(drawn.format()));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QVERIFY(drawn != QImage(drawn.size(), drawn.format())); // something was drawn
}

void TestWindow::spinButtons_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("writes"); // every text the box receives, in order
    QTest::newRow("spacing up") << 3 << u"10"_s << QStringList{u"11"_s};
    QTest::newRow("spacing down") << 2 << u"10"_s << QStringList{u"9"_s};
    QTest::newRow("size up") << 0 << u"14"_s << QStringList{u"15"_s};
    QTest::newRow("size down") << 1 << u"14"_s << QStringList{u"13"_s};
    // Going down from 1 writes 0 first and then puts 1 back, so the box changes twice and a
    // listener sees both texts.
    QTest::newRow("1 down passes through 0") << 1 << u"1"_s << QStringList{u"0"_s, u"1"_s};
    QTest::newRow("2 down") << 2 << u"2"_s << QStringList{u"1"_s};
    QTest::newRow("99 up") << 3 << u"99"_s << QStringList{u"100"_s};
    QTest::newRow("no such button") << 4 << u"10"_s << QStringList{};
    QTest::newRow("negative index") << -1 << u"10"_s << QStringList{};
}

void TestWindow::spinButtons()
{
    QFETCH(int, index);
    QFETCH(QString, start);
    QFETCH(QStringList, writes);
    // Indexes 0 and 1 belong to the size box, 2 and 3 to the spacing box. For an index that is no
    // button the spacing box is watched and the size box compared afterwards, so a change to
    // either would be noticed.
    QLineEdit *box = index == 0 || index == 1 ? in(form).Text3 : in(form).Text2;
    QLineEdit *other = box == in(form).Text2 ? in(form).Text3 : in(form).Text2;
    const QString otherBefore = other->text();
    // Set before the connection is made, so the starting text is not recorded among the writes.
    box->setText(start);
    QStringList seen;
    connect(box, &QLineEdit::textChanged, this, [&](const QString &t) { seen << t; });
    form->Command2_Click(qint16(index));
    QCOMPARE(seen, writes);
    QCOMPARE(box->text(), writes.isEmpty() ? start : writes.last());
    QCOMPARE(other->text(), otherBefore);
    // The lambda holds a reference to the local list, while the box and this object outlive the
    // function, so the connection must not.
    disconnect(box, nullptr, this, nullptr);
}

void TestWindow::spinButtonsCountWithoutLimit()
{
    for (int i = 0; i < 1000; ++i)
        QTest::mouseClick(in(form).Command2[3], Qt::LeftButton);
    QCOMPARE(in(form).Text2->text(), u"1010"_s);
    // 13 clicks bring 14 down to 1. Each of the other 1087 passes through 0 and returns to 1.
    for (int i = 0; i < 1100; ++i)
        QTest::mouseClick(in(form).Command2[1], Qt::LeftButton);
    QCOMPARE(in(form).Text3->text(), u"1"_s);
}

void TestWindow::closingIsNeverRefused()
{
    int ended = 0;
    // Takes the place of ending the program, so the test goes on and can count the request.
    form->endProgram = [&] { ++ended; };
    QCloseEvent close;
    // A new event starts out accepted. Ignoring it first means that only the window's handling can
    // make the check below true.
    close.ignore();
    QApplication::sendEvent(form, &close);
    QVERIFY(close.isAccepted());
    QCOMPARE(ended, 1);
}

void TestWindow::pictureBoxBorderAndAutoSize()
{
    QWidget parent;
    // Declared after their parent, the boxes are destroyed before it and leave its list of
    // children, so the parent does not delete them a second time.
    PictureBox a(&parent);
    PictureBox b(&parent);
    a.setOuterGeometry(QRect(0, 0, 25, 25));
    b.setWidth(25);
    b.setHeight(25);
    QCOMPARE(a.canvas().size(), QSize(23, 23));
    QCOMPARE(b.canvas().size(), a.canvas().size());

    // Set before the picture arrives, so the box takes its size from it: 40 by 30 inside, 42 by 32
    // with the border.
    a.AutoSize = true;
    a.setPicture(testkit::colourCoded(QSize(40, 30)));
    QCOMPARE(a.canvas().size(), QSize(40, 30));
    QCOMPARE(QSize(a.Width(), a.Height()), QSize(42, 32));
    b.setPicture(testkit::colourCoded(QSize(40, 30))); // no auto-size: clipped to its own size
    QCOMPARE(b.canvas().size(), QSize(23, 23));
    // (22, 22) is the last pixel of a 23 by 23 surface. Finding the picture's own pixel there
    // shows it was cut, neither scaled nor shifted.
    QCOMPARE(b.canvas().Point(22, 22), fromRgb(testkit::colourCoded(QSize(40, 30)).pixel(22, 22)));
}

void TestWindow::artworkIsSharpAtEveryScale_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("drawnFrom"); // the scale of the picture drawn
    QTest::newRow("1") << 1.0 << 1;
    // The ratio is rounded up to the next picture, so 1.25 shrinks the double one instead of
    // stretching the single one. Beyond 3 there is no finer one to take.
    QTest::newRow("1.25") << 1.25 << 2;
    QTest::newRow("2") << 2.0 << 2;
    QTest::newRow("2.5") << 2.5 << 3;
    QTest::newRow("3") << 3.0 << 3;
    QTest::newRow("4: the finest there is") << 4.0 << 3;
}

// Each picture is drawn from the one that matches the ratio, at the same
// place and logical size; at a whole ratio, pixel for pixel.
void TestWindow::artworkIsSharpAtEveryScale()
{
    QFETCH(qreal, ratio);
    QFETCH(int, drawnFrom);
    for (const auto &[widget, name] :
         {std::pair{in(form).Image1, "character"}, std::pair{in(form).Image2, "pointer"}}) {
        auto *art = dynamic_cast<Artwork *>(widget);
        QVERIFY(art);
        const QPixmap &chosen = art->pixmapFor(ratio);
        QCOMPARE(chosen.devicePixelRatio(), qreal(drawnFrom));
        // Whatever its scale, the chosen picture must take up as many logical pixels as the single
        // one has real ones, or the artwork would change size between screens.
        QCOMPARE(chosen.deviceIndependentSize().toSize(),
                 QImageReader(QStringLiteral(":/assets/%1.png").arg(QLatin1String(name))).size());
        // Only ratios 1, 2 and 3 have a picture that falls on the screen's pixels one to one. The
        // others stop at the checks above.
        if (ratio != std::floor(ratio) || ratio > 3)
            continue;
        QImage rendered(art->size() * int(ratio), QImage::Format_RGB32);
        rendered.setDevicePixelRatio(ratio);
        rendered.fill(Qt::white);
        // DrawChildren alone leaves out the window background, so transparent parts of the picture
        // show the white filled in above, as in the expected image.
        art->render(&rendered, QPoint(), QRegion(), QWidget::DrawChildren);
        const QString file =
            drawnFrom == 1 ? QStringLiteral(":/assets/%1.png").arg(QLatin1String(name))
                           : QStringLiteral(":/assets/%1@%2x.png").arg(QLatin1String(name)).arg(drawnFrom);
        QImage picture(file);
        picture.setDevicePixelRatio(1); // Qt reads the ratio from an "@2x" name
        QImage expected(picture.size(), QImage::Format_RGB32);
        expected.fill(Qt::white);
        // The painter is a temporary and ends with this statement, before the image is read.
        QPainter(&expected).drawImage(0, 0, picture);
        // The design's place may cut the picture: compare what it shows.
        const QRect shown(QPoint(), expected.size().boundedTo(rendered.size()));
        QImage drawn = rendered.copy(shown);
        drawn.setDevicePixelRatio(1);
        // Blending may round a channel by one; a picture scaled up from a
        // coarser one is off by far more at every edge.
        QVERIFY2(testkit::largestChannelDifference(drawn, expected.copy(shown)) <= 2, name);
    }
}

// The letters of the icon end above the frame's inner edge, at every size.
void TestWindow::iconLettersStayInsideTheFrame()
{
    const QImage icon =
        QImage(QStringLiteral(":/assets/icon-256.png")).convertToFormat(QImage::Format_ARGB32);
    // The frame's bottom stroke runs at y 242..254 in 256 (1.5 of 32 wide,
    // centred on 31); just above it lies the sky's gradient, which is pale.
    const int insideEdge = 240;
    // Stays within the middle of the bottom edge, away from the frame's corners and sides. Any
    // pixel here with a lightness of 180 or less counts as a letter reaching too low.
    for (int x = 60; x < 196; ++x) {
        const QColor c = icon.pixelColor(x, insideEdge);
        QVERIFY2(c.lightness() > 180, qPrintable(QStringLiteral("x %1: %2").arg(x).arg(c.name())));
    }
}

// The 16-pixel icon is drawn for its size: each pixel wholly one of a few
// colours, or wholly transparent, where the large icon shrunk would blur
// into hundreds of shades.
void TestWindow::smallestIconIsDrawnOnWholePixels()
{
    const QImage icon = QImage(QStringLiteral(":/assets/icon-16.png")).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(icon.size(), QSize(16, 16));
    // Holds the distinct opaque colours. Fully transparent pixels are left out, as their colour
    // never shows.
    QSet<QRgb> colours;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QRgb pixel = icon.pixel(x, y);
            // A partly transparent pixel would be the soft edge of a shape that does not end on a
            // pixel boundary.
            QVERIFY2(qAlpha(pixel) == 0 || qAlpha(pixel) == 255, qPrintable(u"(%1, %2)"_s.arg(x).arg(y)));
            if (qAlpha(pixel) == 255)
                colours.insert(pixel);
        }
    }
    QVERIFY2(colours.size() <= 16, qPrintable(QString::number(colours.size())));
}

QTEST_MAIN(TestWindow)
#include "test_window.moc"
