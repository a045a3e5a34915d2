// The program's entry: the platform's start-up, then the main routine.

#include "program.h"

#include "frm_Data.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication qtApplication(argc, argv);
    initAppResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    return RunProgram();
}
