#include "batch/batch.h"
#include "pictures/descriptor.h"
#include "program/commandline.h"
#include "program/helpprinter.h"
#include "program/localtext.h"
#include "program/standardstreams.h"
#include "window/openwindow.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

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
std::optional<int> answerWithoutWindow(const bf::CommandLine &line, bf::Language language)
{
    switch (line.action) {
    case bf::CommandLine::Action::Help:
        return bf::printAnswer(bf::Answer::Help, bf::usageText(language), language);
    case bf::CommandLine::Action::Version:
        return bf::printAnswer(bf::Answer::Help, bf::versionText(), language);
    case bf::CommandLine::Action::Misuse:
    case bf::CommandLine::Action::TooManyFiles:
        return bf::printAnswer(bf::Answer::Misuse, bf::misuseText(line, language) + bf::usageText(language),
                               language);
    case bf::CommandLine::Action::Open: return std::nullopt;
    }
    return std::nullopt;
}

// The window's module: installed in the program's library folder, in the
// build beside the program; found from where the program itself is. Null,
// and why, when it cannot be loaded.
void *windowModule(QString &why)
{
    char program[4096];
    const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program);
    const int error = length < 0 ? errno : ENAMETOOLONG;
    // Without the program's own place there is no module to trust: a folder
    // relative to the current one could be anyone's.
    if (length <= 0 || std::size_t(length) == sizeof program || program[0] != '/') {
        why = QStringLiteral("/proc/self/exe: ") + QString::fromLocal8Bit(std::strerror(error));
        return nullptr;
    }
    const std::string path(program, std::string::size_type(length));
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    for (const char *place : {BF_WINDOW_MODULE_INSTALLED, BF_WINDOW_MODULE_BUILT}) {
        const std::string module = folder + place;
        if (::access(module.c_str(), F_OK) != 0)
            continue;
        void *loaded = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!loaded)
            why = QString::fromLocal8Bit(::dlerror());
        return loaded;
    }
    why = QString::fromLocal8Bit(folder + BF_WINDOW_MODULE_INSTALLED) + QStringLiteral(": ")
          + QString::fromLocal8Bit(std::strerror(ENOENT));
    return nullptr;
}

int openWindow(int argc, char *argv[], const bf::CommandLine &line, bf::Language language)
{
    QString why;
    void *module = windowModule(why);
    auto *open = module ? reinterpret_cast<bf::OpenWindow *>(::dlsym(module, bf::OpenWindowEntry)) : nullptr;
    if (!open) {
        if (module)
            why = QString::fromLocal8Bit(::dlerror());
        (void)bf::writeAll(STDERR_FILENO, bf::localBytes(bf::windowNotLoadedText(why, language)));
        return 1;
    }
    return open(argc, argv, line, language);
}

} // namespace

int main(int argc, char *argv[])
{
    bf::holdClosedStandardStreams();
    if (argc > 1 && std::strcmp(argv[1], "--batch") == 0)
        return bf::runBatch(argc, argv);
    bf::adoptEnvironmentLocale();
    // Answered before the toolkit looks for a display, and before the
    // window's code is loaded.
    const bf::Language language = bf::environmentLanguage();
    const bf::CommandLine line = bf::parseCommandLine(argumentsOf(argc, argv));
    if (const std::optional<int> status = answerWithoutWindow(line, language))
        return *status;
    return openWindow(argc, argv, line, language);
}
