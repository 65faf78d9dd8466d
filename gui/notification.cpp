#include "gui/notification.h"

#include "gui/rules/messages.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <system_error>

namespace bf {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString DefaultAction = QStringLiteral("default");

QDBusConnection bus()
{
    return QDBusConnection(DesktopNotifier::ConnectionName);
}

} // namespace

const QString DesktopNotifier::ConnectionName = QStringLiteral("brindlecap-fernquill-notifications");

DesktopNotifier::DesktopNotifier(QObject *parent) : QObject(parent) {}

// A connection still being made is waited for: it holds this object.
DesktopNotifier::~DesktopNotifier()
{
    if (mConnecting.valid())
        mConnecting.wait();
}

void DesktopNotifier::notify(const QString &text)
{
    QString shown = text;
    mPending = shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (mBus == Bus::Connected)
        send();
    if (mBus != Bus::Unknown)
        return; // sent once connected, or never without a bus
    // Connecting asks the bus to authenticate and to name the connection, and
    // waits for its answers: a bus that is slow to answer holds only this thread.
    const auto connect = [this] {
        const bool connected =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, ConnectionName).isConnected();
        QMetaObject::invokeMethod(this, &DesktopNotifier::connectionMade, Qt::QueuedConnection);
        return connected;
    };
    try {
        mConnecting = std::async(std::launch::async, connect);
        mBus = Bus::Connecting;
    } catch (const std::system_error &) {
        // No thread to be had: no notification either, this time.
    }
}

void DesktopNotifier::connectionMade()
{
    mBus = mConnecting.get() ? Bus::Connected : Bus::Missing;
    if (mBus == Bus::Missing)
        return; // no session bus: nothing can show, and nothing is tried again
    bus().connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(actionInvoked(uint, QString)));
    bus().connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(notificationClosed(uint, uint)));
    send();
}

// The capabilities are asked for once, before the first notification: a
// service that reads markup in the text needs its "<" and "&" escaped.
void DesktopNotifier::send()
{
    if (!mPending || mAskingCapabilities)
        return;
    if (mCapabilities) {
        sendNotification();
        return;
    }
    mAskingCapabilities = true;
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *answered) {
        answered->deleteLater();
        mAskingCapabilities = false;
        const QDBusPendingReply<QStringList> capabilities = *answered;
        if (capabilities.isError()) {
            mPending.reset(); // no service: nothing shows
            return;
        }
        mCapabilities = capabilities.value();
        send();
    });
}

void DesktopNotifier::sendNotification()
{
    QString body = *mPending;
    mPending.reset();
    if (mCapabilities->contains(QStringLiteral("body-markup")))
        body = body.toHtmlEscaped();
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    const QVariantMap hints = {{QStringLiteral("desktop-entry"), QStringLiteral("brindlecap-fernquill")}};
    call << QStringLiteral("Brindlecap-Fernquill") << mShown << QStringLiteral("brindlecap-fernquill")
         << QStringLiteral("Brindlecap-Fernquill") << body
         << QStringList{DefaultAction, notificationActionText()} << hints << -1;
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *answered) {
        answered->deleteLater();
        const QDBusPendingReply<uint> id = *answered;
        if (!id.isError())
            mShown = id.value();
    });
}

void DesktopNotifier::actionInvoked(uint id, const QString &action)
{
    if (id == mShown && id != 0 && action == DefaultAction && activated)
        activated();
}

void DesktopNotifier::notificationClosed(uint id, uint)
{
    if (id == mShown)
        mShown = 0;
}

} // namespace bf
