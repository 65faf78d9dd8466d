// Listens on the accessibility bus as a screen reader does, for what a
// screen reader presents: objects showing anew (a notification or an alert,
// whatever has the focus), objects taking the focus, changes of description
// (read out on the focused object) and changes of name (each of which a
// screen reader must take in, however many come); and for programs joining
// the bus (told by the registry, or found on its desktop, looked at every
// tenth of a second). Prints "listening" once registered, then a line an event:
// "showing", "focused", "described" or "renamed", the object's role name and
// its name as the object has them then ("described" adds the description
// the event carries); "joined" for a program that joined.
//   atspi_listen SECONDS
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QTimer>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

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
        const QString state = arguments.value(0).toString();
        if ((state == u"showing" || state == u"focused") && arguments.value(1).toInt() == 1)
            print(state == u"showing" ? "showing" : "focused", message);
    }

    void propertyChanged(const QDBusMessage &message)
    {
        const QString property = message.arguments().value(0).toString();
        if (property == u"accessible-name") {
            print("renamed", message);
        } else if (property == u"accessible-description") {
            const QString description =
                qvariant_cast<QDBusVariant>(message.arguments().value(3)).variant().toString();
            print("described", message, u" description="_s + description);
        }
    }

    void childrenChanged(const QDBusMessage &message)
    {
        if (message.path() == u"/org/a11y/atspi/accessible/root"
            && message.arguments().value(0).toString() == u"add")
            reportJoined();
    }

    // The registry's desktop, asked as well: it may have told of a program
    // that joined before it knew of this listener.
    void lookForPrograms()
    {
        QDBusInterface desktop(QStringLiteral("org.a11y.atspi.Registry"),
                               QStringLiteral("/org/a11y/atspi/accessible/root"),
                               QStringLiteral("org.freedesktop.DBus.Properties"), mBus);
        const QDBusReply<QDBusVariant> count =
            desktop.call(QStringLiteral("Get"), Accessible, QStringLiteral("ChildCount"));
        if (count.isValid() && count.value().variant().toInt() > 0)
            reportJoined();
    }

private:
    void reportJoined()
    {
        if (mJoined)
            return;
        mJoined = true;
        std::printf("joined\n");
        std::fflush(stdout);
    }

    void print(const char *what, const QDBusMessage &message, const QString &more = QString())
    {
        QDBusInterface object(message.service(), message.path(), Accessible, mBus);
        const QDBusReply<QString> role = object.call(QStringLiteral("GetRoleName"));
        QDBusInterface properties(message.service(), message.path(),
                                  QStringLiteral("org.freedesktop.DBus.Properties"), mBus);
        const QDBusReply<QDBusVariant> name =
            properties.call(QStringLiteral("Get"), Accessible, QStringLiteral("Name"));
        QString text = name.value().variant().toString();
        text.replace(u'\r', u' ').replace(u'\n', u' ');
        std::printf("%s role=%s name=%s%s\n", what, qPrintable(role.value()), qPrintable(text),
                    qPrintable(more));
        std::fflush(stdout);
    }

    QDBusConnection mBus;
    bool mJoined = false;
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
    bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                QStringLiteral("ChildrenChanged"), &listener, SLOT(childrenChanged(QDBusMessage)));
    // Programs send only the events some listener has asked the registry for.
    QDBusInterface registry(QStringLiteral("org.a11y.atspi.Registry"),
                            QStringLiteral("/org/a11y/atspi/registry"),
                            QStringLiteral("org.a11y.atspi.Registry"), bus);
    for (const QString &event :
         {QStringLiteral("object:state-changed"), QStringLiteral("object:property-change"),
          QStringLiteral("object:children-changed")}) {
        const QDBusMessage registered = registry.call(QStringLiteral("RegisterEvent"), event);
        if (registered.type() == QDBusMessage::ErrorMessage) {
            std::fprintf(stderr, "no registry: %s\n", qPrintable(registered.errorMessage()));
            return 1;
        }
    }
    std::printf("listening\n");
    std::fflush(stdout);
    QTimer programs;
    QObject::connect(&programs, &QTimer::timeout, &listener, &Listener::lookForPrograms);
    programs.start(100);
    QTimer::singleShot(QString::fromLatin1(argc > 1 ? argv[1] : "60").toInt() * 1000, &app,
                       &QCoreApplication::quit);
    return app.exec();
}

#include "atspi_listen.moc"
