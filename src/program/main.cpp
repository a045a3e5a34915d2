// The program's entry: the platform's start-up, then the main routine.

#include "program.h"

#include "frm_Data.h"

#include "platform/password.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    // Before anything else: the process will hold the database passwords.
    platform::disableCoreDumps();
    QApplication qtApplication(argc, argv);
    initAppResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    return RunProgram();
}
