// Stands in for an instance of the program in the single-instance tests: it
// takes the guard as the program does. Its message box is a line on stdout
// ("MESSAGE caption|text"), closed when a line arrives on stdin; once it
// runs it prints "RUNNING" and ends (closing its guard) at the next line.

#include "frm_Data.h"

#include "platform/dialogs.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    platform::setMessageSink([](const platform::Message &m) {
        std::printf("MESSAGE %s|%s\n", qPrintable(m.caption), qPrintable(m.text));
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
    });
    frm_Data_Initialization();
    std::printf("RUNNING\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    frm_Data_Finalization();
    return 0;
}
