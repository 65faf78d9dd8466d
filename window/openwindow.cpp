#include "window/openwindow.h"

#include "gui/form1.h"
#include "gui/qttexts.h"
#include "program/fontconfigload.h"
#include "program/localtext.h"

#include <QApplication>
#include <cstdio>
#include <unistd.h>

namespace {

bf::Language userLanguage = bf::Language::English;

// A message the toolkit logged while the application was being made.
struct HeldMessage
{
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<HeldMessage> heldMessages;

// The toolkit ends the process when it finds no display to open, with
// warnings and advice to reinstall; while the application is being made,
// that ending is ours: one plain line, status 1. The other messages of that
// time are held and logged once it is made.
void noDisplayHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtFatalMsg) {
        heldMessages.append({type, QByteArray(context.category), text});
        return;
    }
    // The line's bytes, through the formatted call that fortified builds check.
    const QByteArray line = bf::localBytes(bf::noDisplayText(qgetenv("DISPLAY"), userLanguage));
    std::fprintf(stderr, "%.*s", int(line.size()), line.constData());
    std::fflush(stderr);
    ::_exit(1);
}

void logHeldMessages(QtMessageHandler handler)
{
    for (const HeldMessage &message : std::as_const(heldMessages))
        handler(message.type, QMessageLogContext(nullptr, 0, nullptr, message.category.constData()),
                message.text);
    heldMessages.clear();
}

} // namespace

int bf_openWindow(int &argc, char *argv[], const bf::CommandLine &line, bf::Language language)
{
    userLanguage = language;
    bf::FontConfigLoad fontConfig;
    const QtMessageHandler previous = qInstallMessageHandler(noDisplayHandler);
    QApplication app(argc, argv); // takes its own options out of argv
    qInstallMessageHandler(previous);
    logHeldMessages(previous);
    const std::unique_ptr<QTranslator> qtTexts = bf::toolkitTranslator(QLocale());
    if (qtTexts)
        QApplication::installTranslator(qtTexts.get());
    fontConfig.wait();
    bf::Form1 form;
    form.show();
    if (const std::optional<QString> picture = bf::startingPicture(line, bf::workingFolder()))
        form.openPicture(*picture);
    return app.exec();
}
