// Inside the database layer: what it needs of each engine beyond Qt SQL (the
// check that a connection can write, and the statement object that a query
// runs its statements on). Not for use outside src/platform.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <memory>

namespace platform {

// The driver's message for an error: its database text, with the driver's
// text before it when that adds anything.
QString errorText(const QSqlError &error);

// A query's statement object on one connection. It holds what the engine
// keeps for the query between statements, and is destroyed before its
// connection closes.
class Statement
{
public:
    virtual ~Statement() = default;
    // Runs one statement that returns no rows, in a transaction of its own
    // that commits at once (a failure ends it at once); returns the rows it
    // changed (-1 when unknown). Raises DatabaseError with the driver's
    // message.
    virtual int execute(const QString &sql) = 0;
    // True after a successful execute, until finish or the next execute.
    virtual bool active() const = 0;
    // Finishes the statement: it holds nothing on the database afterwards.
    virtual void finish() = 0;
};

// --- SQLite (sqlite_engine.cpp)

// Why the open connection cannot write ("" when it can); raises
// DatabaseError naming where and server when that cannot be found out.
QString sqliteReadOnlyReason(const QSqlDatabase &db, const QString &where, const QString &server);
std::unique_ptr<Statement> sqliteStatement(const QSqlDatabase &db);

// --- Firebird (firebird_engine.cpp)

// Why the open connection cannot write ("" when it can); raises
// DatabaseError when the server does not tell.
QString firebirdReadOnlyReason(const QSqlDatabase &db);
// Statements that wait for a lock held elsewhere at most lockTimeout
// seconds (0: not at all).
std::unique_ptr<Statement> firebirdStatement(const QSqlDatabase &db, int lockTimeout);

} // namespace platform
