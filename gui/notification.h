#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <future>
#include <optional>

namespace bf {

// Desktop notifications through the desktop's notification service
// (freedesktop.org's Notifications, on the session bus). Nothing the caller
// does ever waits on the bus: the connection is made on a thread of its own
// the first time a notification is asked for, and every call is sent without
// waiting for its answer. Where no service runs, nothing shows.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    explicit DesktopNotifier(QObject *parent);
    ~DesktopNotifier() override;

    // The session-bus connection's name, its own.
    static const QString ConnectionName;

    // Shows text (its CR LF as line breaks) in a notification of the program,
    // with its icon and an action that calls activated. A notification of the
    // program still shown is replaced by it.
    void notify(const QString &text);

    std::function<void()> activated;

private slots:
    void actionInvoked(uint id, const QString &action);
    void notificationClosed(uint id, uint reason);

private:
    void connectionMade();
    void send();
    void sendNotification();

    enum class Bus { Unknown, Connecting, Connected, Missing };
    Bus mBus = Bus::Unknown;
    std::future<bool> mConnecting;
    std::optional<QString> mPending;          // the text waiting for the connection or the capabilities
    std::optional<QStringList> mCapabilities; // what the service says it can do, once asked
    bool mAskingCapabilities = false;
    uint mShown = 0; // the notification of ours the service shows, 0 for none
};

} // namespace bf
