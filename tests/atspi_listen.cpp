// Listens on the accessibility bus as a screen reader does, for objects
// showing anew (what a screen reader presents of a notification or an
// alert, whatever has the focus) and for changes of name (each of which a
// screen reader must take in, however many come). Prints "listening" once
// registered, then a line an event: "showing" or "renamed", the object's
// role name and its name, as the object has them then.
//   atspi_listen SECONDS
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QTimer>
#include <cstdio>

namespace {

const QString Accessible = QStringLiteral("org.a11y.atspi.Accessible");

class Listener : public QObject
{
    Q_OBJECT

public:
    explicit Listener(const QDBusConnection &bus) : mBus(bus) {}

public slots:
    void stateChanged(const QDBusMessage &message)
    {
        const QList<QVariant> arguments = message.arguments();
        if (arguments.value(0).toString() == u"showing" && arguments.value(1).toInt() == 1)
            print("showing", message);
    }

    void propertyChanged(const QDBusMessage &message)
    {
        if (message.arguments().value(0).toString() == u"accessible-name")
            print("renamed", message);
    }

private:
    void print(const char *what, const QDBusMessage &message)
    {
        QDBusInterface object(message.service(), message.path(), Accessible, mBus);
        const QDBusReply<QString> role = object.call(QStringLiteral("GetRoleName"));
        QDBusInterface properties(message.service(), message.path(),
                                  QStringLiteral("org.freedesktop.DBus.Properties"), mBus);
        const QDBusReply<QDBusVariant> name =
            properties.call(QStringLiteral("Get"), Accessible, QStringLiteral("Name"));
        QString text = name.value().variant().toString();
        text.replace(u'\r', u' ').replace(u'\n', u' ');
        std::printf("%s role=%s name=%s\n", what, qPrintable(role.value()), qPrintable(text));
        std::fflush(stdout);
    }

    QDBusConnection mBus;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QDBusInterface launcher(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                            QStringLiteral("org.a11y.Bus"), QDBusConnection::sessionBus());
    const QDBusReply<QString> address = launcher.call(QStringLiteral("GetAddress"));
    if (!address.isValid()) {
        std::fprintf(stderr, "no accessibility bus: %s\n", qPrintable(address.error().message()));
        return 1;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address.value(), QStringLiteral("a11y"));
    Listener listener(bus);
    bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                QStringLiteral("StateChanged"), &listener, SLOT(stateChanged(QDBusMessage)));
    bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                QStringLiteral("PropertyChange"), &listener, SLOT(propertyChanged(QDBusMessage)));
    // Programs send only the events some listener has asked the registry for.
    QDBusInterface registry(QStringLiteral("org.a11y.atspi.Registry"),
                            QStringLiteral("/org/a11y/atspi/registry"),
                            QStringLiteral("org.a11y.atspi.Registry"), bus);
    for (const QString &event :
         {QStringLiteral("object:state-changed"), QStringLiteral("object:property-change")}) {
        const QDBusMessage registered = registry.call(QStringLiteral("RegisterEvent"), event);
        if (registered.type() == QDBusMessage::ErrorMessage) {
            std::fprintf(stderr, "no registry: %s\n", qPrintable(registered.errorMessage()));
            return 1;
        }
    }
    std::printf("listening\n");
    std::fflush(stdout);
    QTimer::singleShot(QString::fromLatin1(argc > 1 ? argv[1] : "60").toInt() * 1000, &app,
                       &QCoreApplication::quit);
    return app.exec();
}

#include "atspi_listen.moc"
