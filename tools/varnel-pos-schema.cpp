// Makes the demo and test databases from the table groups:
//   varnel-pos-schema sqlite FILE DB [ROWS]        creates a SQLite database file
//   varnel-pos-schema firebird DB [ROWS] [GRANTEE...]  prints an isql script
// DB is one of sys, app, stk, his.

#include "schema.h"

#include <QCoreApplication>

#include <cstdio>

namespace {
int usage()
{
    std::fputs("usage: varnel-pos-schema sqlite FILE sys|app|stk|his [ROWS]\n"
               "       varnel-pos-schema firebird sys|app|stk|his [ROWS] [GRANTEE...]\n",
               stderr);
    return 2;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    DatabasePageId id;
    if (args.size() >= 3 && args[0] == QLatin1String("sqlite") && pageIdFromKey(args[2], id)) {
        const int rows = args.size() > 3 ? args[3].toInt() : 5;
        const QString error = createSqliteDatabase(args[1], id, rows);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "varnel-pos-schema: %s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    if (args.size() >= 2 && args[0] == QLatin1String("firebird") && pageIdFromKey(args[1], id)) {
        const int rows = args.size() > 2 ? args[2].toInt() : 5;
        std::fputs(qPrintable(schemaScript(id, SqlDialect::Firebird, rows, args.mid(3))), stdout);
        return 0;
    }
    return usage();
}
