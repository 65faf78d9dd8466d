// Opens the window offscreen, drops the picture named on the command line,
// starts a run and closes the window in the middle of it, with the real way of
// ending the program. Whoever starts it checks that it ends with status 0 and
// leaves no file behind.

#include "gui/form1.h"
#include "gui/platform.h"
#include "kit/dropsender.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

using testkit::in;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    bf::Form1 form;
    form.show();
    testkit::dropFile(form, QString::fromLocal8Bit(argv[1]));
    if (in(form).FileBase.isEmpty())
        return 4; // the picture was refused
    int passes = 0;
    form.DoEvents = [&] {
        if (++passes == 50) {
            std::puts("closing");
            std::fflush(stdout);
            form.close();
        }
        bf::platformDoEvents();
    };
    QTimer::singleShot(0, &form, [&] { form.Command1_Click(0); });
    app.exec();
    std::puts("the run went on after the window closed");
    return 3;
}
