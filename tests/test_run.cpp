// RUN, STOP and the mosaic run, checked against the mosaic it should make.

#include "gui/bubble.h"
#include "gui/form1.h"
#include "gui/picturebox.h"
#include "gui/platform.h"
#include "gui/rules/messages.h"
#include "kit/dropsender.h"
#include "kit/mosaickit.h"
#include "kit/picturekit.h"
#include "kit/processkit.h"
#include "kit/windowkit.h"
#include "pictures/bmpfile.h"
#include "pictures/names.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <unistd.h>

#ifdef BF_HAVE_GLIB
#include <glib.h>
#endif

using namespace bf;
using namespace Qt::Literals::StringLiterals;
using testkit::in;

class TestRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void runs_data();
    void runs();
    void progressDividesFirst();
    void emptyTextTouchesNothing();
    void secondRunAfterACompletedOne();
    void stopInTheFirstRow();
    void rightViewGrowsLive();
    void theRightViewShowsTheEarlierPictureUntilTheFirstPoint_data();
    void theRightViewShowsTheEarlierPictureUntilTheFirstPoint();
    void aPointAfterAScrollShowsTheCanvasFromTheCorner();
    void messageRepaintsAtMostOnceAFrame();
    void captionReachesTheWindowSystemAtMostOnceAFrame_data();
    void captionReachesTheWindowSystemAtMostOnceAFrame();
    void aRunShowsNothingInItsFirstFrame_data();
    void aRunShowsNothingInItsFirstFrame();
    void stopThenRunWithinOneEventPass();
    void panelChangesDuringARunWaitForTheNext();
    void unsafeCharactersStayOutOfTheName_data();
    void unsafeCharactersStayOutOfTheName();
    void tooLongATextIsCut();
    void failedSaveIsNotReportedAsSaved();
    void failedSaveKeepsTheEarlierFile();
    void closingDuringARunEndsTheProgramAndSavesNothing();
    void namesThatAreNotUtf8LoadAndSaveTheirOwnFiles();
    void eachPassRunsWhatWaitsAtIt();
    void aDarkThemeSavesTheSameFile();
    void otherLibrariesDescriptorsRunDuringTheRun();

private:
    QString dropPicture(QSize size, const QString &name = u"pic.bmp"_s);
    QString outputFor(const QString &text) const;
    void expectCompleted(const QString &text, int spacing, double points);

    testkit::ScratchFolder dir;
    Form1 *form = nullptr;
    QImage source;
    QStringList captions; // as the program holds them, each time one is set
    int beeps = 0;
    int passes = 0;
    std::function<void(int)> onPass;
};

namespace {

const QString Product = u"Brindlecap-Fernquill"_s;

// A frame clock the test moves by hand, at the run's event passes: the calls
// that fall due on the way are made then, as the event pass makes a timer's.
class SteppedClock : public FrameClock
{
public:
    qint64 now() const override { return mNow; }

    void callAt(qint64 due, const QObject *context, std::function<void()> call) override
    {
        mCalls.push_back({due, QPointer<QObject>(const_cast<QObject *>(context)), std::move(call)});
    }

    void advance(qint64 ns)
    {
        mNow += ns;
        for (;;) {
            const auto due = std::min_element(mCalls.begin(), mCalls.end(),
                                              [](const Call &a, const Call &b) { return a.due < b.due; });
            if (due == mCalls.end() || due->due > mNow)
                return;
            const Call call = *due;
            mCalls.erase(due);
            if (call.context)
                call.call();
        }
    }

private:
    struct Call
    {
        qint64 due;
        QPointer<QObject> context;
        std::function<void()> call;
    };
    qint64 mNow = 1'000'000'000;
    std::vector<Call> mCalls;
};

// The paints of some widgets, each with its time on a clock.
struct PaintsSeen : QObject
{
    struct Paint
    {
        const QObject *widget;
        qint64 at;
        QString text; // a label's
    };
    const FrameClock *clock = nullptr;
    QList<Paint> paints;
    int layoutRequests = 0;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const auto *label = qobject_cast<const QLabel *>(watched);
            paints.append({watched, clock->now(), label ? label->text() : QString()});
        }
        layoutRequests += event->type() == QEvent::LayoutRequest;
        return false;
    }

    QList<Paint> of(const QObject *widget) const
    {
        QList<Paint> found;
        for (const Paint &paint : paints)
            if (paint.widget == widget)
                found << paint;
        return found;
    }
};

// The progress message as a user reads it, with its figure.
const QRegularExpression
    ProgressMessage(u"^ただいま(\\d+)%完成です・・・\r\n止めたいときは、STOPですよ？$"_s);

} // namespace

void TestRun::init()
{
    dir.empty();
    form = new Form1;
    form->show();
    beeps = 0;
    passes = 0;
    onPass = nullptr;
    captions.clear();
    form->Beep = [this] { ++beeps; };
    form->DoEvents = [this] {
        ++passes;
        if (onPass)
            onPass(passes);
        QCoreApplication::processEvents();
    };
    connect(form, &Form1::captionSet, this, [this](const QString &t) { captions << t; });
}

void TestRun::cleanup()
{
    delete form;
}

QString TestRun::dropPicture(QSize size, const QString &name)
{
    source = testkit::colourCoded(size);
    const QString path = testkit::writePicture(dir.filePath(name), size);
    testkit::dropFile(*form, path);
    captions.clear();
    return path;
}

QString TestRun::outputFor(const QString &text) const
{
    return dir.filePath(u"pic("_s + text + u").bmp"_s);
}

void TestRun::expectCompleted(const QString &text, int spacing, double points)
{
    const QString path = outputFor(text);
    const LoadResult saved = LoadPicture(QFile::encodeName(path));
    QVERIFY2(!saved.image.isNull(), qPrintable(path + u": "_s + saved.error));
    const QString difference =
        testkit::firstDifference(saved.image, testkit::expectedMosaic(source, text, spacing, points));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(qFromLittleEndian<quint16>(file.read(30).constData() + 28), quint16(24));

    QCOMPARE(form->windowTitle(), Product + u"["_s + in(form).FileBase + u"]処理中...100%"_s);
    QCOMPARE(in(form).Label4->text(), testkit::savedMessage(path));
    QCOMPARE(in(form).Picture1[0]->OLEDropMode, 1);
    QVERIFY(in(form).Command1[0]->isEnabled());
    QVERIFY(!in(form).Command1[1]->isEnabled());
    // The right view shows the finished canvas from its corner.
    const QSize shown = saved.image.size().boundedTo(in(form).Picture1[1]->canvas().size());
    QVERIFY(testkit::firstDifference(in(form).Picture1[1]->canvas().snapshot().copy(QRect(QPoint(), shown)),
                                     saved.image.copy(QRect(QPoint(), shown)))
                .isEmpty());
}

void TestRun::runs_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("points");
    QTest::addColumn<QStringList>("rowFigures"); // the caption's figure after each row
    QTest::newRow("100x100, spacing 10") << QSize(100, 100) << u"Fernquill"_s << 10 << 14
                                         << QStringList{u"11"_s, u"21"_s, u"31"_s, u"41"_s, u"51"_s,
                                                        u"61"_s, u"71"_s, u"81"_s, u"91"_s, u"101"_s};
    QTest::newRow("one character alternates with nothing")
        << QSize(60, 30) << u"A"_s << 4 << 9
        << QStringList{u"16"_s, u"30"_s, u"43"_s, u"56"_s, u"70"_s, u"83"_s, u"96"_s, u"110"_s};
    QTest::newRow("japanese, large") << QSize(90, 70) << u"文字"_s << 13 << 24
                                     << QStringList{u"20"_s, u"38"_s, u"57"_s, u"75"_s, u"94"_s, u"112"_s};
    QTest::newRow("blanks only: a clear canvas")
        << QSize(40, 25) << u"  "_s << 5 << 14 << QStringList{u"24"_s, u"44"_s, u"64"_s, u"84"_s, u"104"_s};
    QTest::newRow("one pixel high: no row") << QSize(30, 1) << u"F"_s << 10 << 14 << QStringList{};
    QTest::newRow("one pixel wide: rows without points")
        << QSize(1, 25) << u"F"_s << 10 << 14 << QStringList{u"44"_s, u"84"_s, u"124"_s};
    QTest::newRow("one pixel") << QSize(1, 1) << u"F"_s << 1 << 14 << QStringList{};
}

void TestRun::runs()
{
    QFETCH(QSize, size);
    QFETCH(QString, text);
    QFETCH(int, spacing);
    QFETCH(int, points);
    QFETCH(QStringList, rowFigures);
    dropPicture(size);
    in(form).Text1->setText(text);
    in(form).Text2->setText(QString::number(spacing));
    in(form).Text3->setText(QString::number(points));
    QTest::mouseClick(in(form).Command1[0], Qt::LeftButton);
    expectCompleted(text, spacing, points);
    QStringList expected;
    for (const QString &figure : rowFigures)
        expected << Product + u"["_s + in(form).FileBase + u"]処理中..."_s + figure + u"%"_s;
    expected << Product + u"["_s + in(form).FileBase + u"]処理中...100%"_s;
    QCOMPARE(captions, expected);
    QCOMPARE(in(form).Settings,
             (std::array<QString, 3>{text, QString::number(spacing), QString::number(points)}));
    QCOMPARE(beeps, 0);
}

void TestRun::progressDividesFirst()
{
    dropPicture({20, 100});
    in(form).Text2->setText(u"4"_s);
    QStringList messages;
    form->DoEvents = [&] { messages << in(form).Label4->text(); };
    form->Command1_Click(0);
    QVERIFY(captions.contains(Product + u"["_s + in(form).FileBase + u"]処理中...28%"_s));
    QVERIFY(!captions.contains(Product + u"["_s + in(form).FileBase + u"]処理中...29%"_s));
    QVERIFY(messages.contains(testkit::progressMessage(28)));
    QVERIFY(!messages.contains(testkit::progressMessage(29)));
}

void TestRun::emptyTextTouchesNothing()
{
    dropPicture({30, 30});
    in(form).Settings = {u"old"_s, u"7"_s, u"9"_s};
    in(form).Picture1[0]->OLEDropMode = 0;
    in(form).PicSub[1]->canvas().Line(0, 0, 5, 5, 0xFF, LineStyle::FilledBox);
    in(form).GridY = 42;
    in(form).Text1->clear();
    QTest::mouseClick(in(form).Command1[0], Qt::LeftButton);
    QCOMPARE(in(form).Label4->text(), testkit::fixedMessage(NoMosaicText));
    QCOMPARE(beeps, 1);
    QVERIFY(in(form).Command1[0]->isEnabled());
    QVERIFY(!in(form).Command1[1]->isEnabled());
    QCOMPARE(in(form).Settings, (std::array<QString, 3>{u"old"_s, u"7"_s, u"9"_s}));
    QCOMPARE(in(form).GridY, 42.0);
    QCOMPARE(in(form).Picture1[0]->OLEDropMode, 0);
    QCOMPARE(in(form).PicSub[1]->canvas().Point(2, 2), 0xFF);
    QCOMPARE(passes, 0);
    QCOMPARE(testkit::entriesIn(dir.path()), QStringList{u"pic.bmp"_s});
}

void TestRun::secondRunAfterACompletedOne()
{
    dropPicture({50, 40});
    form->Command1_Click(0);
    const QString first = outputFor(u"Fernquill"_s);
    QVERIFY(QFile::exists(first));
    QFile::remove(first);
    in(form).Text3->setText(u"20"_s);
    form->Command1_Click(0);
    expectCompleted(u"Fernquill"_s, 10, 20); // the same name again, a fresh canvas
    // Glyphs of the run before serve only the same font and text.
    in(form).Text1->setText(u"字あ"_s);
    form->Command1_Click(0);
    expectCompleted(u"字あ"_s, 10, 20);
}

void TestRun::stopInTheFirstRow()
{
    dropPicture({100, 60});
    form->Command1_Click(0); // a completed run first: its caption stays
    const QString caption = form->windowTitle();
    QFile::remove(outputFor(u"Fernquill"_s));

    int passesAtStop = 0;
    passes = 0;
    onPass = [&](int pass) {
        if (pass == 5) { // the row's pass, then points 1 to 4
            QVERIFY(in(form).Command1[1]->isEnabled());
            QTest::mouseClick(in(form).Command1[1], Qt::LeftButton);
            passesAtStop = pass;
        }
    };
    form->Command1_Click(0);
    QCOMPARE(passesAtStop, 5);
    QCOMPARE(passes, 5); // the run returned at the stop
    QCOMPARE(in(form).StopFlag, qint16(-1));
    QCOMPARE(in(form).Label4->text(), testkit::fixedMessage(Stopped));
    QVERIFY(in(form).Command1[0]->isEnabled());
    QVERIFY(!in(form).Command1[1]->isEnabled());
    QCOMPARE(in(form).Picture1[0]->OLEDropMode, 0); // only a completed run gives the drop back
    QCOMPARE(form->windowTitle(), caption);
    QCOMPARE(in(form).GridX, 31.0); // points at 11 and 21 and 31 drawn, the fourth not advanced
    QVERIFY(!QFile::exists(outputFor(u"Fernquill"_s)));

    // The canvas holds exactly the first three points: nothing, "F" at (21, 11), "e" at (31, 11).
    const QImage expected = testkit::expectedMosaic(source, u"Fernquill"_s, 10, 14, 3);
    const QString difference = testkit::firstDifference(in(form).PicSub[1]->canvas().snapshot(), expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestRun::theRightViewShowsTheEarlierPictureUntilTheFirstPoint_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("after a run") << u"run"_s;
    QTest::newRow("after a run and a scroll") << u"scroll"_s;
    QTest::newRow("after a run stopped before its first point") << u"stop"_s;
    QTest::newRow("after a run and a drop") << u"drop"_s;
}

// A run clears the canvas, and the right view goes on showing the picture
// it showed until the first point's mirror, when it shows the cleared canvas
// (the first point prints nothing), and then the first character.
void TestRun::theRightViewShowsTheEarlierPictureUntilTheFirstPoint()
{
    QFETCH(QString, before);
    dropPicture({600, 500}); // larger than the right view both ways
    form->Command1_Click(0);
    if (before == u"scroll") {
        in(form).HS[1]->setValue(30);
        in(form).VS[1]->setValue(10);
    } else if (before == u"stop") {
        onPass = [&](int) { QTest::mouseClick(in(form).Command1[1], Qt::LeftButton); };
        passes = 0;
        form->Command1_Click(0);
        QCOMPARE(passes, 2); // the row's pass and the first point's
    } else if (before == u"drop") {
        dropPicture({500, 600}, u"other.bmp"_s);
    }
    PictureBox &view = *in(form).Picture1[1];
    const QImage earlier = view.canvas().snapshot();
    in(form).Text1->setText(u"B"_s);
    QStringList shown; // the view's picture at each pass, against what it should be
    QImage cleared(view.canvas().size(), QImage::Format_RGB32);
    cleared.fill(qRgb(255, 255, 255));
    QVERIFY(!testkit::firstDifference(earlier, cleared).isEmpty());
    onPass = [&](int pass) {
        if (pass > 4)
            return;
        const QImage now = view.canvas().snapshot();
        if (pass <= 2)
            shown << testkit::firstDifference(now, earlier);
        else if (pass == 3)
            shown << testkit::firstDifference(now, cleared);
        else
            shown << (testkit::firstDifference(now, cleared).isEmpty() ? u"B not shown"_s : QString());
    };
    passes = 0;
    form->Command1_Click(0);
    QCOMPARE(shown, (QStringList{QString(), QString(), QString(), QString()}));
}

// Part-way through a run the right view shows the mosaic so far: in its
// canvas at once, and on screen (the window's backing store, where only the
// repainted rectangles change) once its repaint is due. The characters stand
// apart and each is repainted on its own, so that every edge of every one
// must be in its repaint.
void TestRun::rightViewGrowsLive()
{
    dropPicture({130, 100});
    in(form).Text2->setText(u"30"_s);
    const int passAtTheLook = 9; // the first row's pass and its five points, the second's pass and one point
    const QImage expected = testkit::expectedMosaic(source, u"Fernquill"_s, 30, 14, 6);
    PictureBox &view = *in(form).Picture1[1];
    const auto screen = [&] {
        const QPoint inner = view.mapTo(form, QPoint(PictureBox::Border, PictureBox::Border));
        return form->screen()
            ->grabWindow(form->winId(), inner.x(), inner.y(), expected.width(), expected.height())
            .toImage();
    };
    QString shown = u"no look part-way"_s;
    QString onScreen = shown;
    onPass = [&](int pass) {
        if (pass < passAtTheLook) {
            QTest::qWait(20); // the view repaints at most once a frame
            return;
        }
        if (pass > passAtTheLook)
            return;
        shown = testkit::firstDifference(view.canvas().snapshot().copy(expected.rect()), expected);
        for (int wait = 0; wait < 100; ++wait) {
            QTest::qWait(20);
            onScreen = testkit::firstDifference(screen(), expected);
            if (onScreen.isEmpty())
                break;
        }
    };
    form->Command1_Click(0);
    QVERIFY2(shown.isEmpty(), qPrintable(shown));
    QVERIFY2(onScreen.isEmpty(), qPrintable(onScreen));
}

// A scroll of the right view during a run repaints it at the bars'
// positions; the next point's mirror shows the canvas from the view's corner
// again, and a stop keeps that last mirror. A scroll after the stop repaints
// at the bars' positions once more.
void TestRun::aPointAfterAScrollShowsTheCanvasFromTheCorner()
{
    dropPicture({600, 500}); // larger than the right view both ways
    in(form).Text2->setText(u"1"_s);
    PictureBox &view = *in(form).Picture1[1];
    const QSize shown = view.canvas().size();
    const auto screen = [&] {
        const QPoint inner = view.mapTo(form, QPoint(PictureBox::Border, PictureBox::Border));
        return form->screen()
            ->grabWindow(form->winId(), inner.x(), inner.y(), shown.width(), shown.height())
            .toImage();
    };
    const auto canvasFrom = [&](QPoint corner) {
        return in(form).PicSub[1]->canvas().snapshot().copy(QRect(corner, shown));
    };
    // The screen's difference from the canvas seen from corner, once the
    // view's repaint is due (it repaints at most once a frame).
    const auto differenceOnScreen = [&](QPoint corner) {
        QString difference;
        for (int wait = 0; wait < 100; ++wait) {
            QTest::qWait(20);
            difference = testkit::firstDifference(screen(), canvasFrom(corner));
            if (difference.isEmpty())
                break;
        }
        return difference;
    };
    const int passAtTheScroll = 700; // in the second row, after a row of characters
    QString scrolled = u"no scroll"_s;
    QString afterAPoint = u"no pass after the scroll"_s;
    onPass = [&](int pass) {
        if (pass == passAtTheScroll) {
            in(form).HS[1]->setValue(30);
            in(form).VS[1]->setValue(10);
            scrolled = differenceOnScreen({30, 10});
        } else if (pass == passAtTheScroll + 2) { // one point printed since
            afterAPoint = differenceOnScreen({0, 0});
        } else if (pass == passAtTheScroll + 4) {
            QTest::mouseClick(in(form).Command1[1], Qt::LeftButton);
        }
    };
    form->Command1_Click(0);
    QVERIFY2(scrolled.isEmpty(), qPrintable(u"at the scroll: "_s + scrolled));
    QVERIFY2(afterAPoint.isEmpty(), qPrintable(u"after a point: "_s + afterAPoint));
    QCOMPARE(in(form).StopFlag, qint16(-1));
    const QString stopped = differenceOnScreen({0, 0});
    QVERIFY2(stopped.isEmpty(), qPrintable(u"after the stop: "_s + stopped));

    in(form).HS[1]->setValue(40);
    const QString scrolledAfterTheStop = differenceOnScreen({40, 10});
    QVERIFY2(scrolledAfterTheStop.isEmpty(),
             qPrintable(u"scrolled after the stop: "_s + scrolledAfterTheStop));
}

// A run shows a message a row; the label is drawn at most once a frame of the
// window's clock, the newest message at a frame's end, so that a run of many
// frames shows its progress as it goes, and then its end. Nor does a message
// ask the form to lay out again, an event posted at every row.
void TestRun::messageRepaintsAtMostOnceAFrame()
{
    SteppedClock clock;
    form->setFrameClock(clock);
    dropPicture({20, 300}); // 299 rows of 19 points
    in(form).Text2->setText(u"1"_s);
    QCoreApplication::processEvents();
    PaintsSeen seen;
    seen.clock = &clock;
    in(form).Label4->installEventFilter(&seen);
    form->installEventFilter(&seen);
    constexpr qint64 PassNs = 100'000;
    form->DoEvents = [&] {
        clock.advance(PassNs);
        QCoreApplication::processEvents();
    };
    const qint64 start = clock.now();
    form->Command1_Click(0);
    const qint64 end = clock.now();
    QVERIFY2(end - start >= 360'000'000, "the run is too short to show its progress");
    const QList<PaintsSeen::Paint> duringTheRun = seen.of(in(form).Label4);

    QList<int> figures;
    for (const PaintsSeen::Paint &paint : duringTheRun) {
        const QRegularExpressionMatch progress = ProgressMessage.match(paint.text);
        QVERIFY2(progress.hasMatch(), qPrintable(paint.text));
        figures << progress.captured(1).toInt();
    }
    QVERIFY2(QSet<int>(figures.begin(), figures.end()).size() >= 3,
             qPrintable(u"%1 figures"_s.arg(figures.size())));
    QVERIFY(std::is_sorted(figures.begin(), figures.end()));
    for (qsizetype i = 1; i < duringTheRun.size(); ++i)
        QVERIFY2(duringTheRun[i].at - duringTheRun[i - 1].at >= FrameNs,
                 qPrintable(u"paints %1 ns apart"_s.arg(duringTheRun[i].at - duringTheRun[i - 1].at)));

    const QString saved = testkit::savedMessage(outputFor(u"Fernquill"_s));
    QCOMPARE(in(form).Label4->text(), saved);
    QTRY_COMPARE(seen.of(in(form).Label4).constLast().text, saved);
    QCOMPARE(seen.layoutRequests, 0);
}

void TestRun::captionReachesTheWindowSystemAtMostOnceAFrame_data()
{
    QTest::addColumn<int>("stopAtPass");     // 0: none
    QTest::addColumn<QString>("lastFigure"); // the caption's when the run ends
    // 25 rows of 500 points, 8 rows a frame: the figures 5, 9, ... 97, 101.
    QTest::newRow("completed") << 0 << u"100"_s;
    QTest::newRow("stopped in the twentieth row") << 19 * 501 + 123 << u"77"_s;
}

// The caption is set at every row and handed to the window system at most
// once a frame: every caption handed was set, in order; none waits longer
// than a frame for it or a later one to be handed; the last row's figure
// reaches the window system before the save, and the one at a stop too.
void TestRun::captionReachesTheWindowSystemAtMostOnceAFrame()
{
    QFETCH(int, stopAtPass);
    QFETCH(QString, lastFigure);
    SteppedClock clock;
    form->setFrameClock(clock);
    dropPicture({2000, 100});
    in(form).Text2->setText(u"4"_s);
    QCoreApplication::processEvents();
    struct Caption
    {
        QString text;
        qint64 at;
    };
    QList<Caption> set;
    QList<Caption> handed;
    // A screen reader reads the window's name as the program holds it: every row's.
    QStringList named;
    connect(form, &Form1::captionSet, this, [&](const QString &text) {
        set.append({text, clock.now()});
        named << QAccessible::queryAccessibleInterface(form)->text(QAccessible::Name);
    });
    connect(form, &QWidget::windowTitleChanged, this, [&](const QString &text) {
        handed.append({text, clock.now()});
    });
    constexpr qint64 PassNs = 4'000;
    int pass = 0;
    form->DoEvents = [&] {
        clock.advance(PassNs);
        if (++pass == stopAtPass)
            QTest::mouseClick(in(form).Command1[1], Qt::LeftButton);
        QCoreApplication::processEvents();
    };
    form->Command1_Click(0);

    const QString caption = Product + u"["_s + in(form).FileBase + u"]処理中..."_s;
    QCOMPARE(form->windowTitle(), caption + lastFigure + u"%"_s);
    QStringList setTexts;
    for (const Caption &row : set)
        setTexts << row.text;
    QCOMPARE(named, setTexts);
    QCOMPARE(form->caption(), form->windowTitle());
    if (stopAtPass == 0) {
        QCOMPARE(set.size(), 26);
        QCOMPARE(handed.size() >= 2 ? handed[handed.size() - 2].text : QString(), caption + u"101%"_s);
    }
    qsizetype next = 0; // where the next handed caption is looked for among those set
    for (const Caption &given : handed) {
        while (next < set.size() && set[next].text != given.text)
            ++next;
        QVERIFY2(next < set.size(), qPrintable(u"handed out of order: "_s + given.text));
    }
    // The run's end hands its captions at once: the last row's and the
    // completion's, or the one at the stop.
    const qsizetype paced = handed.size() - (stopAtPass == 0 ? 2 : 1);
    for (qsizetype i = 1; i < paced; ++i)
        QVERIFY2(handed[i].at - handed[i - 1].at >= FrameNs,
                 qPrintable(u"handed %1 ns apart"_s.arg(handed[i].at - handed[i - 1].at)));
    QVERIFY(paced >= 2); // some were handed during the run
    for (const Caption &row : set) {
        const bool seenInAFrame = std::any_of(handed.begin(), handed.end(), [&](const Caption &h) {
            return h.at >= row.at && h.at <= row.at + FrameNs + PassNs;
        });
        QVERIFY2(seenInAFrame, qPrintable(row.text + u" waited longer than a frame"_s));
    }
}

void TestRun::aRunShowsNothingInItsFirstFrame_data()
{
    QTest::addColumn<qint64>("passNs");
    QTest::newRow("a run shorter than a frame") << qint64(0);
    QTest::newRow("a run of some frames") << qint64(40'000);
}

// Until a run is a frame old nothing of it is painted or handed to the window
// system (the RUN/STOP swap, the message, the right view, the caption); a
// run shorter than a frame shows only its end, and at once.
void TestRun::aRunShowsNothingInItsFirstFrame()
{
    QFETCH(qint64, passNs);
    SteppedClock clock;
    form->setFrameClock(clock);
    dropPicture({200, 100}); // 1,275 passes: 51 ms at 40 us a pass
    in(form).Text2->setText(u"4"_s);
    QCoreApplication::processEvents();
    PaintsSeen seen;
    seen.clock = &clock;
    const std::array<QWidget *, 4> shown = {in(form).Command1[0], in(form).Command1[1], in(form).Label4,
                                            in(form).Picture1[1]};
    for (QWidget *widget : shown)
        widget->installEventFilter(&seen);
    // The right view's bars lie over its border; each costs more to paint
    // than the view: its repaints leave them alone.
    PaintsSeen bars;
    bars.clock = &clock;
    in(form).HS[1]->installEventFilter(&bars);
    in(form).VS[1]->installEventFilter(&bars);
    QList<qint64> handed;
    connect(form, &QWidget::windowTitleChanged, this, [&] { handed << clock.now(); });
    form->DoEvents = [&] {
        clock.advance(passNs);
        QCoreApplication::processEvents();
    };
    const qint64 start = clock.now();
    form->Command1_Click(0);
    const qint64 end = clock.now();
    const QList<PaintsSeen::Paint> duringTheRun = seen.paints;
    for (const PaintsSeen::Paint &paint : duringTheRun)
        QVERIFY2(paint.at >= start + FrameNs, paint.widget->metaObject()->className());
    for (qint64 at : handed)
        QVERIFY(at >= start + FrameNs || at == end);
    if (passNs == 0) {
        QCOMPARE(duringTheRun.size(), 0);
        QCOMPARE(handed.size(), 2); // the last row's figure, then the end's
    } else {
        QVERIFY(end - start > 2 * FrameNs);
        QVERIFY(!seen.of(in(form).Label4).isEmpty());
        QVERIFY(!seen.of(in(form).Picture1[1]).isEmpty());
        QVERIFY(handed.size() > 2);
    }

    // The end shows at once: the next event pass paints it. The right view of
    // a longer run has shown its last prints already (the last row prints
    // below the canvas).
    seen.paints.clear();
    QCoreApplication::processEvents();
    for (QWidget *widget : shown) {
        if (passNs == 0 || widget != in(form).Picture1[1])
            QVERIFY2(!seen.of(widget).isEmpty(), widget->metaObject()->className());
    }
    QCOMPARE(seen.of(in(form).Label4).constLast().text, u"おまちどおさま、完成です♪\r\n"_s
                                                            + dir.filePath(u"pic(Fernquill).bmp"_s)
                                                            + u"に保存しました♪"_s);
    QCOMPARE(bars.paints.size(), 0);
}

void TestRun::stopThenRunWithinOneEventPass()
{
    dropPicture({80, 50});
    onPass = [&](int pass) {
        if (pass == 7) {
            QTest::mouseClick(in(form).Command1[1], Qt::LeftButton);
            in(form).Text1->setText(u"B"_s);
            QTest::mouseClick(in(form).Command1[0], Qt::LeftButton);
            QVERIFY(!in(form).Command1[0]->isEnabled());
            QVERIFY(in(form).Command1[1]->isEnabled());
        }
    };
    form->Command1_Click(0);
    expectCompleted(u"B"_s, 10, 14);
    QCOMPARE(testkit::entriesIn(dir.path()), (QStringList{u"pic(B).bmp"_s, u"pic.bmp"_s}));

    // STOP again while the restart waits: nothing starts.
    QFile::remove(outputFor(u"B"_s));
    passes = 0;
    onPass = [&](int pass) {
        if (pass == 3) {
            QTest::mouseClick(in(form).Command1[1], Qt::LeftButton);
            QTest::mouseClick(in(form).Command1[0], Qt::LeftButton);
            QTest::mouseClick(in(form).Command1[1], Qt::LeftButton);
        }
    };
    form->Command1_Click(0);
    QCOMPARE(passes, 3);
    QCOMPARE(testkit::entriesIn(dir.path()), QStringList{u"pic.bmp"_s});
    QVERIFY(in(form).Command1[0]->isEnabled());
}

void TestRun::panelChangesDuringARunWaitForTheNext()
{
    dropPicture({70, 45});
    onPass = [&](int pass) {
        if (pass == 4) {
            QTest::mouseClick(in(form).Command2[3], Qt::LeftButton);
            QTest::mouseClick(in(form).Command2[0], Qt::LeftButton);
            in(form).Text1->setText(u"ZZ"_s);
            in(form).HS[1]->setValue(5); // scrolling the right view in the middle
        }
    };
    form->Command1_Click(0);
    expectCompleted(u"Fernquill"_s, 10, 14);
    QCOMPARE(in(form).Text2->text(), u"11"_s);
    QCOMPARE(in(form).Text3->text(), u"15"_s);
    QCOMPARE(in(form).Settings[0], u"Fernquill"_s);
}

void TestRun::unsafeCharactersStayOutOfTheName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("slashes and dots") << u"../x/y"_s << u"pic(.._x_y).bmp"_s;
    QTest::newRow("a pasted line break") << u"a\r\nb"_s << u"pic(a__b).bmp"_s;
    QTest::newRow("a TAB") << u"\t"_s << u"pic(_).bmp"_s;
}

// The file stays beside the source under a name without folders or control
// characters, and the message names the file as it was saved.
void TestRun::unsafeCharactersStayOutOfTheName()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QTest::failOnWarning(QRegularExpression(u"QPainter"_s));
    dropPicture({30, 30});
    in(form).Text1->setText(text);
    form->Command1_Click(0);
    const QString written = dir.filePath(name);
    QVERIFY(QFile::exists(written));
    QCOMPARE(in(form).Label4->text(), testkit::savedMessage(written));
    // The mosaic itself uses the text as typed.
    const QString difference = testkit::firstDifference(LoadPicture(QFile::encodeName(written)).image,
                                                        testkit::expectedMosaic(source, text, 10, 14));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(testkit::entriesIn(dir.path()).size(), 2);
}

void TestRun::tooLongATextIsCut()
{
    dropPicture({20, 20});
    in(form).Text1->setText(QString(200, u'字'));
    form->Command1_Click(0);
    const QStringList files = testkit::entriesIn(dir.path());
    QCOMPARE(files.size(), 2);
    const QString name = files.first() == u"pic.bmp"_s ? files.last() : files.first();
    QVERIFY(name.toUtf8().size() <= 255);
    QVERIFY(name.startsWith(u"pic(字字"_s));
    QVERIFY(name.endsWith(u").bmp"_s));
    QVERIFY(in(form).Label4->text().contains(dir.filePath(name)));
    QCOMPARE(beeps, 0);
}

void TestRun::failedSaveIsNotReportedAsSaved()
{
    dropPicture({30, 30});
    QVERIFY(QDir(dir.path()).mkdir(u"pic(Fernquill).bmp"_s)); // a folder stands in the way
    form->Command1_Click(0);
    QCOMPARE(in(form).Label4->text(), testkit::notSavedMessage(outputFor(u"Fernquill"_s)));
    QCOMPARE(beeps, 1);
    QCOMPARE(form->windowTitle(), Product + u"["_s + in(form).FileBase + u"]処理中...100%"_s);
    QCOMPARE(in(form).Picture1[0]->OLEDropMode, 1);
    QVERIFY(in(form).Command1[0]->isEnabled());
    QVERIFY(!in(form).Command1[1]->isEnabled());
}

void TestRun::failedSaveKeepsTheEarlierFile()
{
    dropPicture({200, 200});
    const QString path = outputFor(u"Fernquill"_s);
    {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier file");
    }
    // A file size limit makes the write fail half way, for any user.
    testkit::withFileSizeLimit(4096, [&] { form->Command1_Click(0); });

    QCOMPARE(in(form).Label4->text(), testkit::notSavedMessage(path));
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("an earlier file"));
    QCOMPARE(testkit::entriesIn(dir.path()).size(), 2); // no half-written file
}

void TestRun::closingDuringARunEndsTheProgramAndSavesNothing()
{
    source = testkit::colourCoded({300, 200});
    const QString picture = dir.filePath(u"pic.bmp"_s);
    QVERIFY(SavePicture(source, QFile::encodeName(picture)).ok());
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(BF_CLOSE_PROBE), {picture});
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    QVERIFY2(probe.readAllStandardOutput().contains("closing"), "the probe never reached the run");
    QCOMPARE(testkit::entriesIn(dir.path()), QStringList{u"pic.bmp"_s});
}

// 画像.bmp in Shift-JIS (89 E6 91 9C) beside the file a UTF-8 reading of
// those bytes would name (U+FFFD 摜): each drop loads its own picture, and
// each run saves beside it under its own bytes.
void TestRun::namesThatAreNotUtf8LoadAndSaveTheirOwnFiles()
{
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray shiftJis = "\x89\xe6\x91\x9c";
    const QByteArray lookAlike = "\xef\xbf\xbd\xe6\x91\x9c";
    const QList<std::pair<QByteArray, QSize>> files = {{shiftJis, {40, 30}}, {lookAlike, {30, 40}}};
    for (const auto &[name, size] : files)
        QVERIFY(SavePicture(testkit::colourCoded(size), folder + '/' + name + ".bmp").ok());
    for (const auto &[name, size] : files) {
        const QByteArray path = folder + '/' + name + ".bmp";
        testkit::drop(*form, {QUrl::fromEncoded("file://" + path.toPercentEncoding("/"))});
        QCOMPARE(in(form).PicSub[0]->canvas().size(), size);
        QCOMPARE(pathToBytes(in(form).FileBase), folder + '/' + name);
        QCOMPARE(form->windowTitle(), Product + u"["_s + displayPath(in(form).FileBase) + u"]"_s);
        source = testkit::colourCoded(size);
        form->Command1_Click(0);
        const QByteArray output = folder + '/' + name + "(Fernquill).bmp";
        const LoadResult saved = LoadPicture(output);
        QVERIFY2(saved.ok(), qPrintable(saved.error));
        QVERIFY(testkit::firstDifference(saved.image, testkit::expectedMosaic(source, u"Fernquill"_s, 10, 14))
                    .isEmpty());
        QVERIFY(in(form).Label4->text().contains(displayPath(pathFromBytes(output))));
    }
    QCOMPARE(form->windowTitle(), Product + u"["_s + dir.path() + u"/\uFFFD摜]処理中...100%"_s);
}

// With the program's own event pass: what is queued between two grid points
// (a posted event, a timer, a STOP click) runs in the pass at the next point.
void TestRun::eachPassRunsWhatWaitsAtIt()
{
    dropPicture({120, 60});
    QObject receiver;
    struct Counter : QObject
    {
        int events = 0;
        bool event(QEvent *e) override
        {
            if (e->type() != QEvent::User)
                return QObject::event(e);
            ++events;
            return true;
        }
    } counter;
    int timers = 0;
    int pass = 0;
    QList<int> seen; // pass, events, timers after it
    form->DoEvents = [&] {
        ++pass;
        platformDoEvents();
        seen << pass << counter.events << timers;
        if (pass == 3)
            QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
        if (pass == 5) {
            // A real timer (a zero one would be a posted event), due before the next point.
            QTimer::singleShot(1, Qt::PreciseTimer, &receiver, [&] { ++timers; });
            QThread::msleep(5);
            // However late the watch's thread runs on a busy machine.
            while (!platformPassLooksAtEverything())
                QThread::yieldCurrentThread();
        }
        if (pass == 7)
            QMetaObject::invokeMethod(in(form).Command1[1], &QPushButton::click, Qt::QueuedConnection);
    };
    form->Command1_Click(0);
    QCOMPARE(pass, 8); // the run returned at the point after the STOP was queued
    QCOMPARE(in(form).Label4->text(), testkit::fixedMessage(Stopped));
    const QList<int> expected = {1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 1, 0, 5, 1, 0, 6, 1, 1, 7, 1, 1, 8, 1, 1};
    QCOMPARE(seen, expected);
}

// The saved picture depends on the picture and the settings alone: under a
// dark scheme (Breeze Dark's colours) the file is the one the default makes.
void TestRun::aDarkThemeSavesTheSameFile()
{
    const auto savedBytes = [this] {
        dropPicture({50, 40});
        QTest::mouseClick(in(form).Command1[0], Qt::LeftButton);
        return testkit::bytesOf(outputFor(u"Fernquill"_s));
    };
    const QByteArray byDefault = savedBytes();
    QVERIFY(!byDefault.isEmpty());

    const QPalette light = QApplication::palette();
    QApplication::setPalette(testkit::darkPalette());
    delete form;
    init();
    const QByteArray underDark = savedBytes();
    QApplication::setPalette(light);
    QVERIFY(underDark == byDefault);
}

// A descriptor that only another library watches, through glib's main context
// (as a platform theme watches its display connection, or D-Bus its bus): a
// byte written between two points has its callback run at the passes that
// follow, during the run, and once.
void TestRun::otherLibrariesDescriptorsRunDuringTheRun()
{
#ifndef BF_HAVE_GLIB
    QSKIP("built without glib");
#else
    if (!QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib"))
        QSKIP("Qt's events do not run through glib here");
    dropPicture({1500, 40}); // 600 points: a run of under a second even when every pass sleeps
    int pipe[2];
    QVERIFY(::pipe(pipe) == 0);
    struct Watched
    {
        int pass = 0;
        QList<int> callbackPasses;
    } watched;
    GIOChannel *channel = g_io_channel_unix_new(pipe[0]);
    const auto readByte = [](GIOChannel *from, GIOCondition, gpointer data) -> gboolean {
        char byte = 0;
        (void)!::read(g_io_channel_unix_get_fd(from), &byte, 1);
        auto *w = static_cast<Watched *>(data);
        w->callbackPasses << w->pass;
        return G_SOURCE_CONTINUE;
    };
    const guint watch = g_io_add_watch(channel, G_IO_IN, readByte, &watched);
    // A byte is written, and the next one only once the callback has taken
    // it. While one waits, each pass sleeps a millisecond, which gives the
    // watch all the time a loaded machine needs, yet keeps the whole run under
    // a second: a pass that looked at the descriptors once a second, or never,
    // would leave the bytes to the event loop after the run.
    constexpr int Writes = 3;
    QList<int> writtenAt;
    form->DoEvents = [&] {
        ++watched.pass;
        const bool waiting = watched.callbackPasses.size() < writtenAt.size();
        if (waiting)
            QThread::usleep(1000);
        platformDoEvents();
        if (!waiting && writtenAt.size() < Writes
            && watched.pass >= (writtenAt.isEmpty() ? 3 : writtenAt.last() + 3)) {
            QCOMPARE(::write(pipe[1], "x", 1), 1);
            writtenAt << watched.pass;
        }
    };
    form->Command1_Click(0);
    g_source_remove(watch);
    g_io_channel_unref(channel);
    ::close(pipe[0]);
    ::close(pipe[1]);
    QCOMPARE(writtenAt.size(), Writes);
    QCOMPARE(watched.callbackPasses.size(), Writes);
    for (qsizetype i = 0; i < Writes; ++i)
        QVERIFY(watched.callbackPasses[i] > writtenAt[i]);
#endif
}

QTEST_MAIN(TestRun)
#include "test_run.moc"
