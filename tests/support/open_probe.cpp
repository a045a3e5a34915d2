// Opens the data module's four connections as the program does at start-up,
// for tests that must run it as another user. Prints "OPEN" and exits 0 when
// all four open; prints "ERROR " and the database error and exits 1 when one
// fails.

#include "dm_Data.h"

#include "platform/application.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    try {
        TdmData dm;
        std::printf("OPEN\n");
        return 0;
    } catch (const platform::DatabaseError &e) {
        std::printf("ERROR %s\n", qPrintable(e.message()));
        return 1;
    }
}
