#include "batch/batch.h"
#include "core/commandline.h"
#include "gui/form1.h"
#include "gui/qttexts.h"
#include "gui/startup.h"

#include <QApplication>
#include <QLocale>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

QList<QByteArray> argumentsOf(int argc, char *argv[])
{
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    return arguments;
}

// Writes text out whole; a closed or full standard output is an error the
// user hears of, not a silent success.
int printed(const QString &text, bf::Language language)
{
    const QByteArray bytes = text.toUtf8();
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) == std::size_t(bytes.size())
        && std::fflush(stdout) == 0)
        return 0;
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    std::fputs(qUtf8Printable(bf::notWrittenText(reason, language)), stderr);
    return 1;
}

// Prints help, version or the usage on misuse; the exit status, or nothing
// when the window is to open.
std::optional<int> answerWithoutWindow(const bf::CommandLine &line, bf::Language language)
{
    switch (line.action) {
    case bf::CommandLine::Action::Help: return printed(bf::usageText(language), language);
    case bf::CommandLine::Action::Version: return printed(bf::versionText(), language);
    case bf::CommandLine::Action::Misuse:
    case bf::CommandLine::Action::TooManyFiles:
        std::fputs(qUtf8Printable(bf::misuseText(line, language) + bf::usageText(language)), stderr);
        return 2;
    case bf::CommandLine::Action::Open: return std::nullopt;
    }
    return std::nullopt;
}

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
    std::fputs(qUtf8Printable(bf::noDisplayText(qgetenv("DISPLAY"), userLanguage)), stderr);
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

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--batch") == 0)
        return bf::runBatch(argc, argv);
    // Answered before the toolkit looks for a display.
    userLanguage = bf::languageFor(QLocale::system().uiLanguages());
    const bf::CommandLine line = bf::parseCommandLine(argumentsOf(argc, argv));
    if (const std::optional<int> status = answerWithoutWindow(line, userLanguage))
        return *status;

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
