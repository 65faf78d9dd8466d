#include "gui/platform.h"

#include <QApplication>
#include <cstdlib>

namespace bf {

void PlatformBeep()
{
    QApplication::beep();
}

void PlatformDoEvents()
{
    QCoreApplication::processEvents();
}

void PlatformEndProgram()
{
    std::_Exit(0);
}

} // namespace bf
