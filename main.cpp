#include "gui/form1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    bf::Form1 form;
    form.show();
    return app.exec();
}
