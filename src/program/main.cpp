// The program's entry: the platform's start-up, then the main routine.

#include "program.h"

#include "platform/process.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    // Before anything else: the process will hold the database passwords.
    platform::disableCoreDumps();
    // The program takes no arguments; Qt sees none of them either.
    platform::QtCommandLine qtCommandLine(argc, argv);
    QApplication qtApplication(qtCommandLine.argc(), qtCommandLine.argv());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    return RunProgram();
}
