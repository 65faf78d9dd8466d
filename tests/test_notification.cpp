// The desktop notification at a run's end, on a session bus of the test's
// own (dbus-run-session) with a notification service of the test's own.

#include "gui/bubble.h"
#include "gui/form1.h"
#include "gui/notification.h"
#include "kit/dropsender.h"
#include "kit/picturekit.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace bf;
using namespace Qt::Literals::StringLiterals;
using testkit::in;

namespace {

// What the service was asked to show.
struct Shown
{
    QString appName;
    uint replaces;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
};

// The desktop's notification service, as far as the program uses it: it
// keeps what it is asked to show, and can say that an action was picked.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QList<Shown> shown;
    QStringList capabilities{u"actions"_s, u"body"_s};
    int pings = 0;

public slots:
    QStringList GetCapabilities() { return capabilities; }

    uint Notify(const QString &appName, uint replaces, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &, int)
    {
        shown << Shown{appName, replaces, icon, summary, body, actions};
        return replaces ? replaces : uint(shown.size()) + 40;
    }

    void CloseNotification(uint) {}

    // Not the desktop's: the test's mark that everything sent before it has arrived.
    void Ping() { ++pings; }
};

// The service's other name, which it keeps while the notification service
// is gone: the test's mark is sent there.
const QString MarkerName = u"io.github.brindlecap_fernquill.TestMarker"_s;

} // namespace

class TestNotification : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aRunEndingUnseenIsToldOnce_data();
    void aRunEndingUnseenIsToldOnce();
    void theActionBringsTheWindowBack();
    void noServiceShowsNothingAndHoldsNothing();

private:
    void runToTheEnd();
    // Waits until everything the window sent on its connection has reached the service.
    void waitForTheWindowsCalls();

    QDBusConnection serviceBus{u"service"_s};
    NotificationService service;
    QTemporaryDir dir;
    Form1 *form = nullptr;
    QWidget *elsewhere = nullptr; // the window the user went to
};

void TestNotification::initTestCase()
{
    serviceBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"service"_s);
    QVERIFY2(serviceBus.isConnected(), "no session bus: run under dbus-run-session");
    QVERIFY(serviceBus.registerObject(u"/org/freedesktop/Notifications"_s, &service,
                                      QDBusConnection::ExportAllSlots));
    QVERIFY(serviceBus.registerService(u"org.freedesktop.Notifications"_s));
    QVERIFY(serviceBus.registerService(MarkerName));
}

void TestNotification::init()
{
    service.shown.clear();
    form = new Form1;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    elsewhere = new QWidget;
    elsewhere->show();
    QVERIFY(QTest::qWaitForWindowExposed(elsewhere));
    testkit::dropFile(*form, testkit::writePicture(dir.filePath(u"cat.bmp"_s), {30, 20}));
}

void TestNotification::cleanup()
{
    delete form;
    delete elsewhere;
}

void TestNotification::runToTheEnd()
{
    in(form).Command1[0]->click();
}

void TestNotification::waitForTheWindowsCalls()
{
    const int before = service.pings;
    // D-Bus keeps the order of what one connection sends, and of the answers
    // to it: once the mark's answer is handled here, so are those before it.
    QDBusConnection windows(DesktopNotifier::ConnectionName);
    QVERIFY(windows.isConnected());
    QDBusPendingCallWatcher answered(windows.asyncCall(QDBusMessage::createMethodCall(
        MarkerName, u"/org/freedesktop/Notifications"_s, u"org.freedesktop.Notifications"_s, u"Ping"_s)));
    bool handled = false;
    connect(&answered, &QDBusPendingCallWatcher::finished, this, [&] { handled = true; });
    QTRY_VERIFY(handled);
    QCOMPARE(service.pings, before + 1);
}

// A run that ends while another window is active, or the window is
// minimised, is told once: the bubble's message, its line breaks as the
// service takes them, under the program's name and icon, with an action;
// one that ends in the active window is not. The first run is unseen, so
// that the window has its connection to the bus when the second ends.
void TestNotification::aRunEndingUnseenIsToldOnce_data()
{
    QTest::addColumn<QString>("where"); // "active", "elsewhere" or "minimised"
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("markup"); // the service reads markup in the text
    QTest::addColumn<int>("told");
    QTest::newRow("elsewhere") << u"elsewhere"_s << true << false << 1;
    QTest::newRow("elsewhere, a service reading markup") << u"elsewhere"_s << true << true << 1;
    QTest::newRow("minimised") << u"minimised"_s << true << false << 1;
    QTest::newRow("elsewhere, not saved") << u"elsewhere"_s << false << false << 1;
    QTest::newRow("in the active window") << u"active"_s << true << false << 0;
}

void TestNotification::aRunEndingUnseenIsToldOnce()
{
    QFETCH(QString, where);
    QFETCH(bool, saved);
    QFETCH(bool, markup);
    QFETCH(int, told);
    service.capabilities = markup ? QStringList{u"actions"_s, u"body"_s, u"body-markup"_s}
                                  : QStringList{u"actions"_s, u"body"_s};
    elsewhere->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(elsewhere));
    runToTheEnd();
    QTRY_COMPARE(service.shown.size(), 1);
    waitForTheWindowsCalls(); // the answer with the notification's number is back
    service.shown.clear();

    in(form).Text1->setText(u"<&>"_s);
    QFile::remove(dir.filePath(u"cat(<&>).bmp"_s)); // an earlier row's
    if (!saved)
        QCOMPARE(mkdir(QFile::encodeName(dir.filePath(u"cat(<&>).bmp"_s)), 0700), 0);
    if (where == u"active") {
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
    } else if (where == u"minimised") {
        form->showMinimized();
    }
    runToTheEnd();
    // The service answers on this thread: a run that waited for its answer
    // would have had it by now.
    QCOMPARE(service.shown.size(), 0);
    waitForTheWindowsCalls();
    QCOMPARE(service.shown.size(), told);
    if (!told)
        return;
    const Shown &shown = service.shown.first();
    QCOMPARE(shown.appName, u"Brindlecap-Fernquill"_s);
    QCOMPARE(shown.summary, u"Brindlecap-Fernquill"_s);
    QCOMPARE(shown.icon, u"brindlecap-fernquill"_s);
    QCOMPARE(shown.actions, (QStringList{u"default"_s, u"ウィンドウを表示"_s}));
    QCOMPARE(shown.replaces, 41u); // the first run's, still shown
    const QString path = dir.filePath(markup ? u"cat(&lt;&amp;&gt;).bmp"_s : u"cat(<&>).bmp"_s);
    QCOMPARE(shown.body, saved
                             ? u"おまちどおさま、完成です♪\n"_s + path + u"に保存しました♪"_s
                             : u"あれ！？保存できなかったよ？\n"_s + path + u"に書き込めるか確かめてね！"_s);
}

// The notification's action makes the window the active one again.
void TestNotification::theActionBringsTheWindowBack()
{
    elsewhere->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(elsewhere));
    runToTheEnd();
    QTRY_COMPARE(service.shown.size(), 1);
    waitForTheWindowsCalls(); // the answer with the notification's number is back
    QDBusMessage picked = QDBusMessage::createSignal(u"/org/freedesktop/Notifications"_s,
                                                     u"org.freedesktop.Notifications"_s, u"ActionInvoked"_s);
    picked << 41u << u"default"_s;
    QVERIFY(serviceBus.send(picked));
    QVERIFY(QTest::qWaitForWindowActive(form));
}

// Where no service runs, the run ends as ever and nothing is shown, then or
// once a service is there again. The first run, with the service there,
// gives the window its connection.
void TestNotification::noServiceShowsNothingAndHoldsNothing()
{
    elsewhere->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(elsewhere));
    runToTheEnd();
    QTRY_COMPARE(service.shown.size(), 1);
    waitForTheWindowsCalls();

    QVERIFY(serviceBus.unregisterService(u"org.freedesktop.Notifications"_s));
    runToTheEnd();
    QCOMPARE(in(form).Label4->text().left(13), u"おまちどおさま、完成です♪"_s);
    waitForTheWindowsCalls();
    QVERIFY(serviceBus.registerService(u"org.freedesktop.Notifications"_s));
    waitForTheWindowsCalls();
    QCOMPARE(service.shown.size(), 1);
}

QTEST_MAIN(TestNotification)
#include "test_notification.moc"
