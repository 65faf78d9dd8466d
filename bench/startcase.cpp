#include "runcases.h"
#include "runmeasures.h"

#include "gui/form1.h"
#include "gui/platform.h"
#include "gui/rules/messages.h"
#include "mosaic/fonts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QProcess>
#include <algorithm>
#include <cstdio>

namespace benchkit {

// Shows a window, and says so on standard output once its first paint is
// done.
int showUntilPainted(std::unique_ptr<QWidget> window)
{
    struct PaintSeen : QObject
    {
        bool seen = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            seen = seen || event->type() == QEvent::Paint;
            return false;
        }
    } paint;
    window->installEventFilter(&paint);
    window->show();
    while (!paint.seen)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    std::puts("painted");
    std::fflush(stdout);
    return 0;
}

// A bare Qt window of the window's size.
std::unique_ptr<QWidget> bareWindow()
{
    auto window = std::make_unique<QWidget>();
    window->resize(816, 502);
    return window;
}

// The bare window with the least text that needs what the window's text
// needs: one label showing the first message in the window's font, which
// loads the font configuration, the font database and the fonts of the
// message's scripts, as any window showing such a text does.
std::unique_ptr<QWidget> labelledWindow()
{
    std::unique_ptr<QWidget> window = bareWindow();
    auto *label = new QLabel(*bf::messageText(bf::DropPrompt, {}), window.get());
    label->setFont(bf::gothicFont(9)); // the window's size
    label->setGeometry(0, 0, 816, 40);
    return window;
}

// Start-up, exec to the first paint, of the window, of a bare window of its
// size and of that window with one label: the best of ten processes each.
int startupCosts()
{
    const auto bestOfTen = [](const QString &which) {
        double best = 1e9;
        for (int i = 0; i < 10; ++i) {
            QElapsedTimer timer;
            timer.start();
            QProcess process;
            process.start(QCoreApplication::applicationFilePath(), {which});
            process.waitForReadyRead(10000);
            best = std::min(best, msSince(timer));
            process.waitForFinished(10000);
        }
        return best;
    };
    const double window = bestOfTen(QStringLiteral("show-window"));
    const double bare = bestOfTen(QStringLiteral("show-bare"));
    const double labelled = bestOfTen(QStringLiteral("show-label"));
    std::printf("start-up to the first paint: %.1f ms (a bare window %.1f ms, %.2f x)\n", window, bare,
                window / bare);
    std::printf("  the bare window with one label of the first message in the window's font: %.1f ms; "
                "the window %.2f x that\n",
                labelled, window / labelled);
    std::fflush(stdout);
    return 0;
}

// The cost of one idle event pass, the run's own and a plain processEvents(),
// with the window shown and nothing waiting.
int passCosts()
{
    bf::Form1 form;
    form.show();
    for (int i = 0; i < 100; ++i)
        QCoreApplication::processEvents();
    constexpr int Passes = 1000000;
    const auto perPass = [](const auto &pass) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Passes; ++i)
            pass();
        return double(timer.nsecsElapsed()) / Passes;
    };
    const double plain = perPass([] { QCoreApplication::processEvents(); });
    const double run = perPass([] { bf::platformDoEvents(); });
    std::printf("idle event pass: %.0f ns (plain processEvents %.0f ns, %.2f x)\n", run, plain, run / plain);
    std::fflush(stdout);
    return 0;
}

} // namespace benchkit
