// SQLite: the write check through the library's own handle, and statements
// through QSqlQuery (the busy timeout set at open bounds their lock waits).

#include "platform/database_engine.h"

#include "platform/application.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

namespace platform {

namespace {

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// Whether a write would succeed, without changing anything: takes the write
// lock, rewrites the schema's user version with its own value (which makes
// SQLite open its journal, as the first real write does) and rolls back. The
// database file is not touched. This catches what the read-only flag does
// not: a directory that cannot be written, where the journal cannot be made.
// Waits for a lock held elsewhere as long as any statement would.
// Returns SQLITE_OK, or the extended code with its message.
int sqliteWriteProbe(sqlite3 *db, QString *message)
{
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        int version = 0;
        sqlite3_stmt *stmt = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA main.user_version", -1, &stmt, nullptr);
        if (rc == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            version = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, QByteArray("PRAGMA main.user_version = " + QByteArray::number(version)).constData(),
                              nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        rc = sqlite3_extended_errcode(db);
        *message = QString::fromUtf8(sqlite3_errmsg(db));
    }
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return rc;
}

// One QSqlQuery on the connection for the query's whole binding. In
// autocommit mode each statement is its own transaction, committed when it
// completes; a failed one is rolled back by SQLite at once.
class SqliteStatement final : public Statement
{
public:
    explicit SqliteStatement(const QSqlDatabase &db)
        : m_query(db)
    {
    }

    int execute(const QString &sql) override
    {
        if (!m_query.exec(sql)) {
            const QString message = errorText(m_query.lastError());
            m_query.finish();
            throw DatabaseError(message);
        }
        return m_query.numRowsAffected();
    }

    bool active() const override { return m_query.isActive(); }
    void finish() override { m_query.finish(); }

private:
    QSqlQuery m_query;
};

} // namespace

QString sqliteReadOnlyReason(const QSqlDatabase &db, const QString &where, const QString &server)
{
    sqlite3 *handle = sqliteHandle(db);
    if (!handle)
        throw DatabaseError(QStringLiteral("%1: the QSQLITE driver gives no SQLite handle").arg(where));
    // SQLite falls back to read-only when the file cannot be opened for writing.
    if (sqlite3_db_readonly(handle, "main") == 1)
        return QStringLiteral("the file cannot be written");
    QString message;
    const int rc = sqliteWriteProbe(handle, &message);
    if (rc == SQLITE_OK)
        return {};
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        throw DatabaseError(QStringLiteral("%1: cannot open %2: %3").arg(where, server, message));
    if (rc == SQLITE_READONLY_DIRECTORY)
        return QStringLiteral("its directory cannot be written (%1)").arg(message);
    if ((rc & 0xff) == SQLITE_READONLY)
        return message;
    // Not a question of rights (a damaged file, an I/O error, a full disk):
    // refused all the same, with what SQLite says.
    throw DatabaseError(QStringLiteral("%1: cannot open %2: %3").arg(where, server, message));
}

std::unique_ptr<Statement> sqliteStatement(const QSqlDatabase &db)
{
    return std::make_unique<SqliteStatement>(db);
}

} // namespace platform
