/*
 * Runs the Qt event loop only when theApp's InitInstance succeeds, otherwise exits with 0.
 */
#include "app/CVELDRIXApp.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    theApp.ParseCommandLine(argc, argv);
    return theApp.InitInstance() ? application.exec() : 0;
}
