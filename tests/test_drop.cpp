// Dropping files on the left view, fitting the scroll bars, and scrolling.

#include "gui/bubble.h"
#include "gui/form1.h"
#include "gui/rules/messages.h"
#include "kit/bmpfixtures.h"
#include "kit/dropsender.h"
#include "kit/picturekit.h"
#include "kit/processkit.h"
#include "kit/windowkit.h"
#include "pictures/bmpfile.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QtEndian>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace bf;
using namespace Qt::Literals::StringLiterals;
using testkit::in;

// Drives a real Form1 with made-up drags, drops, scrolls and clicks, then reads the window's inner
// state through testkit::in and compares canvas pixels with the colour-coded pictures written to
// disk. Qt Test runs init and cleanup around each data row, so a row starts with a new window and
// a beep count of zero. The scratch folder belongs to the test object instead and lives through
// all rows, so files left by one row are still there for the next. The _data functions run before
// init, so they may use the folder but not the window.
class TestDrop : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void acceptedDrops_data();
    void acceptedDrops();
    void refusedDropsChangeNothing_data();
    void refusedDropsChangeNothing();
    void dropModeDecidesWhetherADragIsTaken();
    void fitScroll_data();
    void fitScroll();
    void moveDrawShowsTheSurfaceAtTheBarPositions();
    void onlyTheMovedSideRepaints();
    void aDisabledBarsOldPositionStillApplies();
    void dropLeavesTheRightViewAlone();
    void pictureTooLargeForMemoryChangesNothing_data();
    void pictureTooLargeForMemoryChangesNothing();
    void aNulInTheNameLosesNothing();
    void theLeftViewShowsWhatItWouldTake_data();
    void theLeftViewShowsWhatItWouldTake();
    void theSavedResultIsDraggedOut_data();
    void theSavedResultIsDraggedOut();
    void aDragStartsPastTheDragDistance();
    void aLargePictureIsTakenWhole_data();
    void aLargePictureIsTakenWhole();

private:
    void drop(const QList<QUrl> &urls, const QString &text = QString());

    testkit::ScratchFolder dir; // names that are not UTF-8, which QTemporaryDir leaves behind
    // Owned by hand: init makes it and cleanup deletes it, also after a check has failed. Between
    // those two calls the pointer must not be used.
    Form1 *form = nullptr;
    // Raised by the hook that init puts into the form. A refused drop must add exactly one; a drop
    // that is taken, or ignored because of the drop mode, adds nothing.
    int beeps = 0;
};

namespace {

// Label4 shows this text after a drop that was taken and RefusedText after one that was not, so
// the tests tell the two outcomes apart by it.
const QString ReadyText = testkit::fixedMessage(ReadyToRun);
const QString RefusedText = testkit::fixedMessage(NotABitmap);

} // namespace

void TestDrop::drop(const QList<QUrl> &urls, const QString &text)
{
    testkit::drop(*form, urls, text);
}

void TestDrop::init()
{
    form = new Form1;
    beeps = 0;
    // The hook captures this, which is safe to call for the form's whole life: the test object
    // outlives each form, since cleanup deletes the form first.
    form->Beep = [this] { ++beeps; };
    form->show(); // Qt hands drags only to shown widgets
}

void TestDrop::cleanup()
{
    delete form;
}

void TestDrop::acceptedDrops_data()
{
    QTest::addColumn<QStringList>("files");
    // The full path without its four-character ending: cat.bmp in the scratch folder gives that
    // folder's path followed by cat.
    QTest::addColumn<QString>("base");
    QTest::newRow("one .bmp") << QStringList{u"cat.bmp"_s} << u"cat"_s;
    QTest::newRow("one .BMP") << QStringList{u"dog.BMP"_s} << u"dog"_s;
    QTest::newRow("several: only the first counts")
        << QStringList{u"first.bmp"_s, u"second.png"_s} << u"first"_s;
    QTest::newRow("japanese name") << QStringList{u"ねこ.bmp"_s} << u"ねこ"_s;
}

void TestDrop::acceptedDrops()
{
    QFETCH(QStringList, files);
    QFETCH(QString, base);
    QList<QUrl> urls;
    // Only the .bmp names get a picture on disk. second.png is a bare path, so its row passes only
    // if the form can take the first file without needing the later ones.
    for (const QString &name : files)
        urls << QUrl::fromLocalFile(name.endsWith(u".png")
                                        ? dir.filePath(name)
                                        : testkit::writePicture(dir.filePath(name), {30, 20}));
    drop(urls);
    const QString expectedBase = dir.filePath(base);
    QCOMPARE(in(form).FileBase, expectedBase);
    QCOMPARE(form->windowTitle(), u"Brindlecap-Fernquill["_s + expectedBase + u"]"_s);
    // RUN becomes available, while STOP stays off because nothing is running yet.
    QVERIFY(in(form).Command1[0]->isEnabled());
    QVERIFY(!in(form).Command1[1]->isEnabled());
    QCOMPARE(in(form).Label4->text(), ReadyText);
    QCOMPARE(beeps, 0);
    // The surfaces of both sides take the picture's size, also the right one, whose view a drop
    // does not repaint.
    QCOMPARE(in(form).PicSub[0]->canvas().size(), QSize(30, 20));
    QCOMPARE(in(form).PicSub[1]->canvas().size(), QSize(30, 20));
    // Points count from zero, so (29, 19) is the last pixel of a 30 x 20 picture. A picture cut
    // short, shifted or flipped would show another colour there.
    QCOMPARE(in(form).Picture1[0]->canvas().Point(29, 19),
             fromRgb(testkit::colourCoded(QSize{30, 20}).pixel(29, 19)));
}

void TestDrop::refusedDropsChangeNothing_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    // Makes a path only. The test function writes the files in each row before it drops, so a row
    // can also name a file that it leaves out, such as missing.bmp.
    const auto local = [this](const QString &name) { return QUrl::fromLocalFile(dir.filePath(name)); };
    // The ending is matched in two spellings, .bmp and .BMP; a mix of cases is refused.
    QTest::newRow(".Bmp") << QList<QUrl>{local(u"x.Bmp"_s)} << QString();
    QTest::newRow(".png") << QList<QUrl>{local(u"x.png"_s)} << QString();
    // Four characters are just as long as the ending itself, and the next row's three are shorter
    // than it. Both must be refused without reading outside the path.
    QTest::newRow("a four-character path") << QList<QUrl>{QUrl::fromLocalFile(u"/a.b"_s)} << QString();
    QTest::newRow("a path under four characters") << QList<QUrl>{QUrl::fromLocalFile(u"/ab"_s)} << QString();
    QTest::newRow("dragged text") << QList<QUrl>{} << u"some text"_s;
    QTest::newRow("a web address") << QList<QUrl>{QUrl(u"https://example.org/cat.bmp"_s)} << QString();
    // The first URL decides alone: good.bmp is a readable picture, but a web address ahead of it
    // still refuses the drop.
    QTest::newRow("web address first")
        << QList<QUrl>{QUrl(u"https://example.org/a.bmp"_s), local(u"good.bmp"_s)} << QString();
    QTest::newRow("an unreadable .bmp") << QList<QUrl>{local(u"broken.bmp"_s)} << QString();
    QTest::newRow("a missing .bmp") << QList<QUrl>{local(u"missing.bmp"_s)} << QString();
    QTest::newRow("a folder named .bmp") << QList<QUrl>{local(u"folder.bmp"_s)} << QString();
    QTest::newRow("a pipe named .bmp") << QList<QUrl>{local(u"pipe.bmp"_s)} << QString();
    // The file is 32768 + 247 = 33015 pixels wide. Less the view's 247, that asks for a scroll
    // maximum of 32768, one more than the 32767 that fitScroll shows to be accepted.
    QTest::newRow("too wide for the scroll range") << QList<QUrl>{local(u"wide.bmp"_s)} << QString();
    QTest::newRow("too tall for the scroll range") << QList<QUrl>{local(u"tall.bmp"_s)} << QString();
    // The %00 decodes to a NUL, so the whole name ends in .bmp, while a system call would read it
    // only as far as good.bmp.bak.
    QTest::newRow("a NUL inside the name")
        << QList<QUrl>{QUrl::fromEncoded(local(u"good.bmp"_s).toEncoded() + ".bak%00.bmp")} << QString();
}

void TestDrop::refusedDropsChangeNothing()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    {
        // The block closes the file before the drop, so the bytes are on disk when the form reads
        // them. They begin with a bitmap's BM, so the refusal has to come from the content after
        // it.
        QFile broken(dir.filePath(u"broken.bmp"_s));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("BM this is not a picture");
    }
    // From the second row on, the folder and the pipe exist already and these two calls fail. That
    // is harmless, so their results are not checked.
    QDir(dir.path()).mkdir(u"folder.bmp"_s);
    mkfifo(QFile::encodeName(dir.filePath(u"pipe.bmp"_s)).constData(),
           0600); // opening it blocking would wait
    testkit::writePicture(dir.filePath(u"good.bmp"_s), {5, 5});
    testkit::writePicture(dir.filePath(u"wide.bmp"_s), {32768 + 247, 1}); // the left view is 247 wide inside
    testkit::writePicture(dir.filePath(u"tall.bmp"_s), {1, 32768 + 351});

    // A drop that is taken comes first, so that the window holds a picture, a caption and an
    // enabled RUN button that the refused drop could spoil.
    drop({QUrl::fromLocalFile(testkit::writePicture(dir.filePath(u"accepted.bmp"_s), {40, 30}))});
    const QString caption = form->windowTitle();
    const int hsMax = in(form).HS[0]->maximum();
    // Forgets the first drop's count, so the check for one beep below covers the refused drop
    // alone.
    beeps = 0;

    drop(urls, text);
    QCOMPARE(in(form).FileBase, dir.filePath(u"accepted"_s));
    QCOMPARE(form->windowTitle(), caption);
    QVERIFY(in(form).Command1[0]->isEnabled());
    QCOMPARE(in(form).Label4->text(), RefusedText);
    QCOMPARE(beeps, 1);
    QCOMPARE(in(form).PicSub[0]->canvas().size(), QSize(40, 30));
    QCOMPARE(in(form).PicSub[1]->canvas().size(), QSize(40, 30));
    // The last pixel of the accepted 40 x 30 picture must still be in the view, so the refusal has
    // not cleared or redrawn it with something else.
    QCOMPARE(in(form).Picture1[0]->canvas().Point(39, 29),
             fromRgb(testkit::colourCoded(QSize{40, 30}).pixel(39, 29)));
    QCOMPARE(in(form).HS[0]->maximum(), hsMax);
}

void TestDrop::dropModeDecidesWhetherADragIsTaken()
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(u"/x.bmp"_s)});
    // The order matters: mode 1 comes first so that the loop leaves the view at mode 0 for the
    // drop below.
    for (int mode : {1, 0}) {
        in(form).Picture1[0]->OLEDropMode = mode;
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Starts the event as not accepted, so that an accepted state afterwards can only come
        // from handling it.
        enter.ignore();
        QApplication::sendEvent(in(form).Picture1[0], &enter);
        QCOMPARE(enter.isAccepted(), mode == 1);
    }
    // While the mode is 0 a drop does nothing at all.
    drop({QUrl::fromLocalFile(testkit::writePicture(dir.filePath(u"ignored.bmp"_s), {3, 3}))});
    // No file is taken, the label keeps its first text and there is no beep. This sets an ignored
    // drop apart from a refused one, which changes the label and beeps once.
    QCOMPARE(in(form).FileBase, QString());
    QCOMPARE(in(form).Label4->text(),
             u"左側の四角に処理したい画像（*.bmp）をドラッグ＆ドロップしてくださいね！"_s);
    QCOMPARE(beeps, 0);

    QDragEnterEvent right(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(in(form).Picture1[1], &right);
    QVERIFY(!right.isAccepted());
}

void TestDrop::fitScroll_data()
{
    // The left view is 247 x 351 inside, the right one 255 x 351.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<int>>("maxima"); // HS(0) VS(0) HS(1) VS(1); -1: disabled, range kept
    QTest::newRow("as wide as the left view") << QSize(247, 10) << QList<int>{-1, -1, -1, -1};
    // A bar's maximum is the picture's size less the view's: 248 - 247 = 1 on the left. The right
    // view is 255 wide, so the same picture fits there and its bar is disabled.
    QTest::newRow("one wider than the left view") << QSize(248, 10) << QList<int>{1, -1, -1, -1};
    QTest::newRow("one wider than the right view") << QSize(256, 10) << QList<int>{9, -1, 1, -1};
    QTest::newRow("as tall as the views") << QSize(10, 351) << QList<int>{-1, -1, -1, -1};
    QTest::newRow("one taller") << QSize(10, 352) << QList<int>{-1, 1, -1, 1};
    // The width is 33014: less 247 this gives 32767 for the left bar, the largest maximum
    // accepted, and less 255 it gives 32759 for the right one.
    QTest::newRow("the widest") << QSize(32767 + 247, 1) << QList<int>{32767, -1, 32759, -1};
    QTest::newRow("the tallest") << QSize(1, 32767 + 351) << QList<int>{-1, 32767, -1, 32767};
}

void TestDrop::fitScroll()
{
    QFETCH(QSize, size);
    QFETCH(QList<int>, maxima);
    // The order must match the maxima column: horizontal and vertical bar of the left side, then
    // those of the right.
    const std::array<QScrollBar *, 4> bars = {in(form).HS[0], in(form).VS[0], in(form).HS[1], in(form).VS[1]};
    for (QScrollBar *bar : bars) {
        // Marks each bar with a range and a position that no row asks for, so that a bar which is
        // disabled can be seen to have kept both.
        bar->setMaximum(500);
        bar->setValue(30);
    }
    drop({QUrl::fromLocalFile(testkit::writePicture(dir.filePath(u"fit.bmp"_s), size))});
    QCOMPARE(in(form).Label4->text(), ReadyText);
    for (int i = 0; i < 4; ++i) {
        // A picture that fits disables the bar but leaves its numbers alone, so the marks from
        // above must still be there.
        if (maxima[i] < 0) {
            QVERIFY(!bars[i]->isEnabled());
            QCOMPARE(bars[i]->maximum(), 500);
            QCOMPARE(bars[i]->value(), 30);
        } else {
            QVERIFY(bars[i]->isEnabled());
            QCOMPARE(bars[i]->maximum(), maxima[i]);
        }
    }
}

void TestDrop::moveDrawShowsTheSurfaceAtTheBarPositions()
{
    const QSize size(400, 500);
    drop({QUrl::fromLocalFile(testkit::writePicture(dir.filePath(u"big.bmp"_s), size))});
    const QImage source = testkit::colourCoded(size);
    const Canvas &view = in(form).Picture1[0]->canvas();
    // The view's pixel p must equal the picture's pixel p + (h, v). With h = 153 and v = 149, the
    // view's last pixel (246, 350) shows the picture's (399, 499).
    const auto check = [&](int h, int v) {
        for (const QPoint p : {QPoint(0, 0), QPoint(246, 350), QPoint(100, 200)})
            QCOMPARE(view.Point(float(p.x()), float(p.y())), fromRgb(source.pixel(p.x() + h, p.y() + v)));
    };
    // setValue emits its signal at once, so the view is repainted before the next statement runs
    // and no event loop is needed.
    in(form).HS[0]->setValue(in(form).HS[0]->maximum());
    in(form).VS[0]->setValue(in(form).VS[0]->maximum());
    QCOMPARE(in(form).HS[0]->maximum(), 400 - 247);
    check(153, 149);
    // At the maximum the picture's far edges meet the view's.
    QCOMPARE(view.Point(246, 350), fromRgb(source.pixel(399, 499)));
    in(form).HS[0]->setValue(0);
    in(form).VS[0]->setValue(0);
    check(0, 0);
    // Moves one bar alone: the vertical offset must stay at 0 while the picture shifts by 37
    // columns.
    in(form).HS[0]->setValue(37);
    check(37, 0);
}

void TestDrop::onlyTheMovedSideRepaints()
{
    drop({QUrl::fromLocalFile(testkit::writePicture(dir.filePath(u"big.bmp"_s), {400, 500}))});
    Canvas &left = in(form).Picture1[0]->canvas();
    Canvas &right = in(form).Picture1[1]->canvas();
    // The boxes are marks painted straight into the views. A repaint covers them, so a mark that
    // is still there proves that its view was not drawn again.
    left.Line(0, 0, 3, 3, 0xFF, LineStyle::FilledBox);
    right.Line(0, 0, 3, 3, 0xFF, LineStyle::FilledBox);
    in(form).VS[1]->setValue(20);
    QCOMPARE(left.Point(1, 1), 0xFF);
    // The right view was repainted 20 rows down, so its point (1, 1) shows the surface's (1, 21),
    // while the left mark has survived.
    QCOMPARE(right.Point(1, 1), in(form).PicSub[1]->canvas().Point(1, 21));
    // The repaint wiped this view's mark. It is set again before the other side is tried.
    right.Line(0, 0, 3, 3, 0xFF, LineStyle::FilledBox);
    in(form).HS[0]->setValue(10);
    QCOMPARE(right.Point(1, 1), 0xFF);
    // The left view moved 10 columns, so its point (1, 1) now shows column 11 of the picture.
    QCOMPARE(left.Point(1, 1), fromRgb(testkit::colourCoded(QSize{400, 500}).pixel(11, 1)));
}

void TestDrop::aDisabledBarsOldPositionStillApplies()
{
    drop({QUrl::fromLocalFile(testkit::writePicture(dir.filePath(u"wide.bmp"_s), {400, 10}))});
    // The picture is 400 wide, which gives the bar a maximum of 400 - 247 = 153, so 30 is within
    // its range and is not clamped.
    in(form).HS[0]->setValue(30);
    // 100 pixels fit the view's 247, so the horizontal bar is disabled and keeps its 30. The 600
    // rows exceed 351, so the vertical bar works and can trigger the repaint below.
    drop({QUrl::fromLocalFile(testkit::writePicture(dir.filePath(u"narrow.bmp"_s), {100, 600}))});
    QVERIFY(!in(form).HS[0]->isEnabled());
    QCOMPARE(in(form).HS[0]->value(), 30);
    // Until the next scroll change the view shows the picture from its corner.
    const QImage narrow = testkit::colourCoded(QSize{100, 600});
    QCOMPARE(in(form).Picture1[0]->canvas().Point(0, 0), fromRgb(narrow.pixel(0, 0)));
    in(form).VS[0]->setValue(5);
    const Canvas &view = in(form).Picture1[0]->canvas();
    QCOMPARE(view.Point(0, 0), fromRgb(narrow.pixel(30, 5)));
    // With the old offset of 30, column 69 of the view shows column 99, the picture's last. Column
    // 70 would be column 100, which does not exist.
    QCOMPARE(view.Point(69, 10), fromRgb(narrow.pixel(99, 15)));
    QCOMPARE(view.Point(70, 10), 0); // past the picture: the filled box's black
}

void TestDrop::dropLeavesTheRightViewAlone()
{
    Canvas &right = in(form).Picture1[1]->canvas();
    right.Line(0, 0, 5, 5, 0xFF00, LineStyle::FilledBox);
    // At 300 x 400 the picture is larger than the right view too, so that side's bars get new
    // ranges. Even so, the mark must survive, because a drop does not repaint the right view.
    drop({QUrl::fromLocalFile(testkit::writePicture(dir.filePath(u"cat.bmp"_s), {300, 400}))});
    QCOMPARE(right.Point(2, 2), 0xFF00);
    QVERIFY(!in(form).Command1[1]->isEnabled());
}

namespace {

// A 1 kB RLE file that declares 16384 x 16384 pixels: 1 GiB as a picture.
QByteArray hugeRleBitmap()
{
    const QByteArray palette(256 * 4, '\0');
    // The length is given because the first byte is zero and would end a C string. In a run-length
    // bitmap, 0 followed by 1 ends the picture, so the file declares its pixels without holding
    // them.
    const QByteArray endOfBitmap("\x00\x01", 2);
    return fixtures::file({.width = 16384, .height = 16384, .bpp = 8, .compression = 1}, palette,
                          endOfBitmap);
}

} // namespace

void TestDrop::pictureTooLargeForMemoryChangesNothing_data()
{
    QTest::addColumn<int>("budgetMegabytes");
    // The picture needs 16384 x 16384 x 4 bytes, or 1024 MB, so 300 MB fails at the first large
    // allocation.
    QTest::newRow("no room for the picture") << 300;
    // One block of 1024 MB fits into 1400, a second one of the same size does not. The failure
    // comes after the picture was decoded, when part of the work is already done.
    QTest::newRow("room for the picture, none for its canvas") << 1400;
}

// The window's first state survives, with pixels behind every surface.
void TestDrop::pictureTooLargeForMemoryChangesNothing()
{
    QFETCH(int, budgetMegabytes);
    const QString path = dir.filePath(u"huge.bmp"_s);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(hugeRleBitmap());
    }
    // The limit holds for a whole process, so the window is tried in a separate program and its
    // state comes back as text.
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(BF_ALLOC_PROBE), {path, QString::number(budgetMegabytes)});
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.exitCode(), 0);
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    // The probe reports a sanitizer build in place of its results, and the row is then skipped.
    if (out.startsWith(u"sanitized"))
        QSKIP("a sanitizer's address space cannot be limited");
    // The message holds line breaks, but the probe prints it on one line. A blank stands in for
    // each break here to match.
    const QString refused = QString(RefusedText).replace(u"\r\n"_s, u" "_s);
    // The caption has no file name in brackets, so no file was taken, and both surfaces must still
    // have pixels behind them for later drawing.
    QCOMPARE(out, u"caption Brindlecap-Fernquill\nmessage "_s + refused
                      + u"\nsource 23x23 with pixels\ncanvas 22x25 with pixels\n"_s);
}

// The name's ending says .bmp, but the system reads the name only up to the
// NUL: taking it would load photo.bmp.bak and RUN would write over it.
void TestDrop::aNulInTheNameLosesNothing()
{
    const QString victim = testkit::writePicture(dir.filePath(u"photo.bmp.bak"_s), {20, 20});
    QFile file(victim);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // Lists the folder before the drop, so that a file written under whatever name shows up in the
    // comparison at the end.
    const QStringList entries = testkit::entriesIn(dir.path());

    // The NUL is added as %00 to the encoded URL, because a file of that name cannot exist on disk
    // to be dropped.
    drop({QUrl::fromEncoded(QUrl::fromLocalFile(victim).toEncoded() + "%00.bmp")});
    QCOMPARE(in(form).Label4->text(), RefusedText);
    QCOMPARE(beeps, 1);
    QCOMPARE(form->windowTitle(), u"Brindlecap-Fernquill"_s);
    QVERIFY(!in(form).Command1[0]->isEnabled());
    in(form).Command1[0]->click(); // disabled: starts nothing
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(testkit::entriesIn(dir.path()), entries);
}

// While a drag hovers over the left view, the view shows the focus ring as a
// highlight when it would take the drop; it shows nothing where it would
// not, and the highlight goes when the drag leaves or drops. The focus is
// elsewhere, so that the view shows no ring of its own.
void TestDrop::theLeftViewShowsWhatItWouldTake_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("state"); // "rest", "running" or "stopped"
    QTest::addColumn<bool>("highlighted");
    QTest::newRow("a .bmp") << u"cat.bmp"_s << u"rest"_s << true;
    QTest::newRow("a .BMP") << u"cat.BMP"_s << u"rest"_s << true;
    QTest::newRow("a .png") << u"cat.png"_s << u"rest"_s << false;
    QTest::newRow("a .Bmp") << u"cat.Bmp"_s << u"rest"_s << false;
    QTest::newRow("text, no file") << QString() << u"rest"_s << false;
    QTest::newRow("a .bmp during a run") << u"cat.bmp"_s << u"running"_s << false;
    QTest::newRow("a .bmp after STOP") << u"cat.bmp"_s << u"stopped"_s << false;
}

void TestDrop::theLeftViewShowsWhatItWouldTake()
{
    QFETCH(QString, name);
    QFETCH(QString, state);
    QFETCH(bool, highlighted);
    // The picture must be large enough for a run of at least three passes, since the running and
    // stopped rows act in the third.
    testkit::dropFile(*form, testkit::writePicture(dir.filePath(u"large.bmp"_s), {600, 600}));
    in(form).Text1->setFocus();
    PictureBox *view = in(form).Picture1[0];
    QMimeData data;
    // The text looks like a file name, but the drag carries no URL, so the view must not offer to
    // take it.
    if (name.isEmpty())
        data.setText(u"cat.bmp"_s);
    else
        data.setUrls({QUrl::fromLocalFile(dir.filePath(name))});
    // One whole visit of a drag: picture before, enter, compare, leave, compare. A failed check in
    // here returns from the lambda only, yet Qt Test still counts the row as failed.
    const auto hover = [&] {
        const QImage before = view->grab().toImage();
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        const QImage hovered = view->grab().toImage();
        // The changed pixels must form a ring at least two pixels thick at its thinnest side; a
        // few stray changes do not count as a highlight.
        QCOMPARE(testkit::thinnestRing(before, hovered) >= 2, highlighted);
        if (!highlighted)
            QCOMPARE(hovered, before);
        QDragLeaveEvent leave;
        QApplication::sendEvent(view, &leave);
        // Leaving must restore the view pixel for pixel, whether or not it was highlighted.
        QCOMPARE(view->grab().toImage(), before);
    };
    if (state == u"rest") {
        hover();
        return;
    }
    int passes = 0;
    // The run calls this hook between its passes, which lets the test act in the middle of it.
    // Only the third call does anything.
    form->DoEvents = [&] {
        if (++passes != 3)
            return;
        if (state == u"stopped")
            in(form).Command1[1]->click();
        else
            hover();
    };
    // The run happens inside this click, so the hook has done its work by the time the click
    // returns.
    in(form).Command1[0]->click();
    QVERIFY(passes >= 3);
    if (state == u"stopped")
        hover();
    if (state == u"running")
        in(form).StopFlag = -1;
}

// A drag from the right view carries the saved file, as a file manager, a
// mail or an image editor takes it: its path as a file: URL and the picture.
// Before any run, during a run, after STOP and after a save that failed it
// carries nothing; the left view gives nothing either.
void TestDrop::theSavedResultIsDraggedOut_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("carried");
    QTest::newRow("before any run") << u"none"_s << false;
    QTest::newRow("after a run") << u"completed"_s << true;
    QTest::newRow("after a run, a new drop") << u"dropped again"_s << true;
    QTest::newRow("during a run") << u"running"_s << false;
    QTest::newRow("after STOP") << u"stopped"_s << false;
    QTest::newRow("after STOP, RUN with no text") << u"stopped, no text"_s << false;
    // This row has to stay last: it leaves a folder at the result's path, and the unlink at the
    // start of a later row could not remove it.
    QTest::newRow("after a save that failed") << u"failed"_s << false;
}

void TestDrop::theSavedResultIsDraggedOut()
{
    QFETCH(QString, state);
    QFETCH(bool, carried);
    // A name that is not UTF-8, as a file name may be.
    const QByteArray folder = QFile::encodeName(dir.path());
    // Encodes the raw bytes of the path and keeps only the slashes. Going through a QString would
    // lose 0x89 0xe6, which is not valid UTF-8.
    const auto urlOf = [](const QByteArray &bytes) {
        return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"));
    };
    QVERIFY(SavePicture(testkit::colourCoded({40, 30}), folder + "/\x89\xe6.bmp").ok());
    testkit::drop(*form, {urlOf(folder + "/\x89\xe6.bmp")});
    QCOMPARE(in(form).Label4->text(), ReadyText);
    PictureBox *view = in(form).Picture1[1];
    QVERIFY(view->dragData);
    // The result lies beside its source under the same base name, with a suffix before the ending.
    const QByteArray saved = folder + "/\x89\xe6(Fernquill).bmp";
    unlink(saved); // an earlier row's
    // Every state but the first follows a run that saved its result.
    if (state != u"none")
        in(form).Command1[0]->click();
    // The first run is complete and saved by now. If the view then carries nothing in a later
    // state, it has given up a result it did have.
    std::unique_ptr<QMimeData> during;
    int passes = 0;
    // Set only after the first run, so the passes counted belong to the second.
    form->DoEvents = [&] {
        if (++passes != 3)
            return;
        // Asks in the middle of the run, where the answer counts, and keeps it for the checks
        // below. The caller owns what dragData returns.
        if (state == u"running")
            during.reset(view->dragData());
        else if (state.startsWith(u"stopped"))
            in(form).Command1[1]->click();
    };
    if (state == u"failed") {
        unlink(saved);
        // The save cannot replace a folder with a file, so the second run reaches its save and
        // fails there.
        QCOMPARE(mkdir(saved, 0700), 0); // a folder where the file goes
    }
    if (state == u"running" || state.startsWith(u"stopped") || state == u"failed")
        in(form).Command1[0]->click();
    if (state == u"running")
        QVERIFY(passes >= 3);
    // RUN with an empty text is turned away with a message. That must not bring back the first
    // run's result, which the stopped run has withdrawn.
    if (state == u"stopped, no text") {
        in(form).Text1->clear();
        in(form).Command1[0]->click();
        QCOMPARE(in(form).Label4->text(), testkit::fixedMessage(NoMosaicText));
    }
    // A new drop changes the source only; the last saved result can still be dragged out.
    if (state == u"dropped again")
        testkit::dropFile(*form, testkit::writePicture(dir.filePath(u"dog.bmp"_s), {20, 20}));
    const std::unique_ptr<QMimeData> data(state == u"running" ? during.release() : view->dragData());
    QVERIFY(!in(form).Picture1[0]->dragData);
    QCOMPARE(bool(data), carried);
    if (!carried)
        return;
    QCOMPARE(data->urls(), QList<QUrl>{urlOf(saved)});
    // Compares the raw list as another program would receive it, with the odd bytes
    // percent-encoded. trimmed removes the line end that closes the list.
    QCOMPARE(data->data(u"text/uri-list"_s).trimmed(), "file://" + saved.toPercentEncoding("/"));
    const QImage image = qvariant_cast<QImage>(data->imageData());
    const LoadResult file = LoadPicture(saved);
    QVERIFY(file.ok());
    // Both sides are converted to one format, so that the comparison is about pixels and not about
    // how each image stores them.
    QCOMPARE(image.convertToFormat(QImage::Format_RGB32), file.image.convertToFormat(QImage::Format_RGB32));
}

// A drag starts only once the pointer has moved past the desktop's drag
// distance with the button held; what it carries is asked for only then.
void TestDrop::aDragStartsPastTheDragDistance()
{
    PictureBox *view = in(form).Picture1[1];
    int asked = 0;
    // Counts how often it is asked and returns null, which stands for nothing to carry, so no real
    // drag begins.
    view->dragData = [&]() -> QMimeData * {
        ++asked;
        return nullptr;
    };
    // With a distance of 10, the moves go 5, 12 and 24 pixels from the press: too short, far
    // enough, and further on in the same press.
    const int distance = QApplication::startDragDistance();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseMove(view, QPoint(20 + distance / 2, 20));
    QCOMPARE(asked, 0);
    QTest::mouseMove(view, QPoint(20 + distance + 2, 20));
    QCOMPARE(asked, 1);
    QTest::mouseMove(view, QPoint(20 + 2 * distance + 4, 20));
    QCOMPARE(asked, 1); // one drag a press
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(20 + 2 * distance + 4, 20));
    QTest::mouseMove(view, QPoint(80, 80));
    QCOMPARE(asked, 1); // no button held
}

void TestDrop::aLargePictureIsTakenWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("expected");
    // A row of 300 pixels takes 900 bytes and needs no padding; one of 7 takes 21 and is padded to
    // 24. 4099 rows cannot be split evenly among an even number of parts.
    for (const QSize size : {QSize(300, 1000), QSize(7, 4099)}) {
        const QImage picture = testkit::colourCoded(size);
        QTest::newRow(qPrintable(u"24 bits, %1 x %2"_s.arg(size.width()).arg(size.height())))
            << testkit::bmpBytes(picture) << picture;
    }
    // 8 bits a pixel, top-down, a row of 300 bytes padded to 300.
    QByteArray palette;
    // The cast keeps the low eight bits: for i = 100 the blue value is 300 - 256 = 44. The
    // expected picture masks with 255 to agree.
    for (int i = 0; i < 256; ++i)
        palette.append(char(i * 3)).append(char(255 - i)).append(char(i)).append('\0'); // blue, green, red
    QByteArray pixels;
    QImage indexed(300, 600, QImage::Format_RGB32);
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 300; ++x) {
            // The index shifts by 7 from row to row, so a row decoded into the wrong place shows.
            // For x = 5 and y = 40 it is 285 & 255 = 29.
            const int i = (x + 7 * y) & 255;
            pixels += char(i);
            indexed.setPixel(x, y, qRgb(i, 255 - i, (i * 3) & 255));
        }
    }
    // The negative height says that the first row in the file is the top one, which is the order
    // in which the loop wrote the pixels.
    QTest::newRow("8 bits, top-down, 300 x 600")
        << fixtures::file({.width = 300, .height = -600, .bpp = 8}, palette, pixels) << indexed;
}

// A picture of many rows is decoded in parts on every processor: the left
// view's source holds each of its pixels as the file says.
void TestDrop::aLargePictureIsTakenWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    const QString path = dir.filePath(u"large.bmp"_s);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    drop({QUrl::fromLocalFile(path)});
    QCOMPARE(in(form).FileBase, dir.filePath(u"large"_s));
    // Reads the surface and not the view, which shows only 247 x 351 pixels of it. An empty string
    // means that the images are equal.
    const QString difference = testkit::firstDifference(in(form).PicSub[0]->canvas().snapshot(), expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// The test class is defined in this .cpp file, so the moc output has to be included after it;
// without that the program does not link.
QTEST_MAIN(TestDrop)
#include "test_drop.moc"
