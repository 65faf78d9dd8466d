#include "gui/platform.h"

#include <QApplication>
#include <cstdlib>

namespace bf {

void platformBeep()
{
    QApplication::beep();
}

void platformDoEvents()
{
    QCoreApplication::processEvents();
}

void platformEndProgram()
{
    std::_Exit(0);
}

} // namespace bf
