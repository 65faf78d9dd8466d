// Opens the window offscreen with its address space limited to what it uses
// plus a budget, and drops the picture named on the command line:
//   alloc_probe PICTURE BUDGET_MB
// Prints what the drop left: the caption, the message and both hidden
// surfaces' sizes. A build with AddressSanitizer cannot limit its address
// space, and says so instead.

#include "gui/bubble.h"
#include "gui/form1.h"
#include "kit/dropsender.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using testkit::in;

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#elif defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

long long addressSpaceBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
}

} // namespace

int main(int argc, char *argv[])
{
    if (Sanitized) {
        std::puts("sanitized");
        return 0;
    }
    QApplication app(argc, argv);
    if (argc != 3)
        return 2;
    bf::Form1 form;
    form.show();
    QCoreApplication::processEvents();
    const rlimit limit{rlim_t(addressSpaceBytes() + std::atoll(argv[2]) * 1024 * 1024), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        return 3;
    testkit::dropFile(form, QString::fromLocal8Bit(argv[1]));
    std::printf("caption %s\n", qUtf8Printable(form.windowTitle()));
    std::printf("message %s\n",
                qUtf8Printable(in(form).Label4->text().replace(QStringLiteral("\r\n"), QStringLiteral(" "))));
    const QSize source = in(form).PicSub[0]->canvas().size();
    const QSize canvas = in(form).PicSub[1]->canvas().size();
    std::printf("source %dx%d %s\n", source.width(), source.height(),
                in(form).PicSub[0]->canvas().snapshot().isNull() ? "without pixels" : "with pixels");
    std::printf("canvas %dx%d %s\n", canvas.width(), canvas.height(),
                in(form).PicSub[1]->canvas().snapshot().isNull() ? "without pixels" : "with pixels");
    std::fflush(stdout);
    std::_Exit(0); // the limit leaves no room to tidy up
}
