#include "core/commandline.h"
#include "gui/form1.h"

#include <QApplication>
#include <cstdio>

namespace {

QList<QByteArray> argumentsOf(int argc, char *argv[])
{
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    return arguments;
}

// Prints help, version or the usage on misuse; the exit status, or nothing
// when the window is to open.
std::optional<int> answerWithoutWindow(const bf::CommandLine &line)
{
    switch (line.action) {
    case bf::CommandLine::Action::Help: std::fputs(qUtf8Printable(bf::usageText()), stdout); return 0;
    case bf::CommandLine::Action::Version: std::fputs(qUtf8Printable(bf::versionText()), stdout); return 0;
    case bf::CommandLine::Action::Misuse:
        std::fputs(qUtf8Printable(bf::misuseText(line) + bf::usageText()), stderr);
        return 2;
    case bf::CommandLine::Action::Open: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    // Answered before the toolkit looks for a display.
    if (const std::optional<int> status =
            answerWithoutWindow(bf::parseCommandLine(argumentsOf(argc, argv), false)))
        return *status;

    QApplication app(argc, argv); // takes its own options out of argv
    const bf::CommandLine line = bf::parseCommandLine(argumentsOf(argc, argv), true);
    if (const std::optional<int> status = answerWithoutWindow(line))
        return *status;
    bf::Form1 form;
    form.show();
    if (const std::optional<QString> picture = bf::startingPicture(line, bf::workingFolder()))
        form.openPicture(*picture);
    return app.exec();
}
