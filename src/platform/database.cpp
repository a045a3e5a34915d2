#include "platform/database.h"

#include "platform/application.h"
#include "platform/profile.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <ibase.h>
#include <sqlite3.h>

namespace platform {

namespace {

QString errorText(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    const QString driver = error.driverText().trimmed();
    if (text.isEmpty())
        return driver;
    if (!driver.isEmpty() && !text.contains(driver))
        text = driver + QStringLiteral(": ") + text;
    return text;
}

int g_connectionSerial = 0;

const QString lockTimeoutKey = QStringLiteral("LOCK TIMEOUT");

// The alias's LOCK TIMEOUT: a whole number of seconds from 0 to the maximum;
// no such key gives the default. An empty value is a value, and a wrong one.
int lockTimeoutOf(const ProfileSection &section, const QString &where, const QString &file)
{
    for (const auto &entry : section.entries) {
        if (entry.key.compare(lockTimeoutKey, Qt::CaseInsensitive) != 0)
            continue;
        bool ok = !entry.value.isEmpty();
        for (const QChar c : entry.value)
            ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const int seconds = ok ? entry.value.toInt(&ok) : -1;
        if (!ok || seconds > Database::maxLockTimeout)
            throw DatabaseError(QStringLiteral("%1: %2, line %3: %4 \"%5\" is not a whole number of seconds from 0 to %6")
                                    .arg(where, file, QString::number(entry.line), lockTimeoutKey,
                                         entry.value, QString::number(Database::maxLockTimeout)));
        return seconds;
    }
    return Database::defaultLockTimeout;
}

// --- SQLite through its own handle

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

// Why the SQLite connection cannot write ("" when it can); raises
// DatabaseError when that cannot be found out (the lock stayed held).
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
    return message;
}

// --- Firebird through the client library, on the QIBASE driver's attachment

QString firebirdStatusText(const ISC_STATUS *status)
{
    QStringList lines;
    char buffer[1024];
    const ISC_STATUS *next = status;
    while (fb_interpret(buffer, sizeof buffer, &next) > 0)
        lines << QString::fromUtf8(buffer);
    return lines.isEmpty() ? QStringLiteral("Firebird reported an error") : lines.join(QLatin1Char('\n'));
}

isc_db_handle firebirdHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    // Qt declares the handle by its typedef, so its metatype may be named
    // after the underlying integer ("uint") rather than "isc_db_handle".
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "isc_db_handle") != 0 && handle.metaType() != QMetaType::fromType<isc_db_handle>()))
        throw DatabaseError(QStringLiteral("the QIBASE driver gives no Firebird handle for %1").arg(db.databaseName()));
    const isc_db_handle attachment = *static_cast<const isc_db_handle *>(handle.constData());
    if (!attachment)
        throw DatabaseError(QStringLiteral("%1 is not attached").arg(db.databaseName()));
    return attachment;
}

bool firebirdReadOnly(isc_db_handle attachment)
{
    ISC_STATUS_ARRAY status = {};
    const ISC_SCHAR item = isc_info_db_read_only;
    ISC_SCHAR answer[16] = {};
    if (isc_database_info(status, &attachment, 1, &item, sizeof answer, answer))
        throw DatabaseError(firebirdStatusText(status));
    if (answer[0] != isc_info_db_read_only)
        throw DatabaseError(QStringLiteral("the server does not tell whether the database is read-only"));
    const short length = static_cast<short>(isc_vax_integer(answer + 1, 2));
    return isc_vax_integer(answer + 3, length) != 0;
}

// The transaction of one statement: the same snapshot isolation as the
// QIBASE driver's own transactions, writing, and waiting for a lock held by
// another transaction at most the given seconds (0: failing at once).
// Read committed would gain nothing here: on Firebird 3 a statement that has
// waited for a row fails with an update conflict when the other transaction
// commits, in either mode, and goes on in either when it rolls back; the
// snapshot gives the one statement a single consistent view.
QByteArray firebirdTransactionParameters(int lockTimeout)
{
    QByteArray tpb;
    tpb += char(isc_tpb_version3);
    tpb += char(isc_tpb_write);
    tpb += char(isc_tpb_concurrency);
    if (lockTimeout == 0) {
        tpb += char(isc_tpb_nowait);
    } else {
        tpb += char(isc_tpb_wait);
        tpb += char(isc_tpb_lock_timeout);
        tpb += char(4);
        for (int i = 0; i < 4; ++i) // little-endian, as the client library reads it
            tpb += char((lockTimeout >> (8 * i)) & 0xff);
    }
    return tpb;
}

// Rows the executed statement inserted, updated or deleted.
int firebirdRecordCount(isc_stmt_handle *stmt)
{
    ISC_STATUS_ARRAY status = {};
    const ISC_SCHAR item = isc_info_sql_records;
    ISC_SCHAR answer[128] = {};
    if (isc_dsql_sql_info(status, stmt, 1, &item, sizeof answer, answer) || answer[0] != isc_info_sql_records)
        return -1;
    int rows = 0;
    const ISC_SCHAR *p = answer + 3;
    const ISC_SCHAR *const end = answer + sizeof answer;
    while (p + 3 <= end && *p != isc_info_end) {
        const ISC_SCHAR kind = *p++;
        const short length = static_cast<short>(isc_vax_integer(p, 2));
        p += 2;
        if (length < 0 || p + length > end)
            return -1;
        if (kind == isc_info_req_insert_count || kind == isc_info_req_update_count || kind == isc_info_req_delete_count)
            rows += isc_vax_integer(p, length);
        p += length;
    }
    return rows;
}

// One statement in a transaction of its own, committed at once; on failure
// the transaction is rolled back at once and DatabaseError carries Firebird's
// message. Returns the rows it changed.
int firebirdExecute(const QSqlDatabase &db, const QString &sql, int lockTimeout)
{
    isc_db_handle attachment = firebirdHandle(db);
    ISC_STATUS_ARRAY status = {};
    isc_tr_handle transaction = 0;
    isc_stmt_handle stmt = 0;
    const auto fail = [&]() {
        const QString message = firebirdStatusText(status);
        ISC_STATUS_ARRAY ignored = {};
        if (stmt)
            isc_dsql_free_statement(ignored, &stmt, DSQL_drop);
        if (transaction)
            isc_rollback_transaction(ignored, &transaction);
        throw DatabaseError(message);
    };
    const QByteArray tpb = firebirdTransactionParameters(lockTimeout);
    if (isc_start_transaction(status, &transaction, 1, &attachment, static_cast<unsigned short>(tpb.size()), tpb.constData()))
        fail();
    const QByteArray text = sql.toUtf8();
    if (isc_dsql_allocate_statement(status, &attachment, &stmt))
        fail();
    if (isc_dsql_prepare(status, &transaction, &stmt, 0, text.constData(), SQL_DIALECT_V6, nullptr))
        fail();
    if (isc_dsql_execute(status, &transaction, &stmt, SQLDA_VERSION1, nullptr))
        fail();
    const int rows = firebirdRecordCount(&stmt);
    if (isc_dsql_free_statement(status, &stmt, DSQL_drop))
        fail();
    stmt = 0;
    if (isc_commit_transaction(status, &transaction))
        fail();
    return rows;
}

} // namespace

Session &Session::defaultSession()
{
    static Session session;
    return session;
}

QStringList Session::getAliasParams(const QString &alias) const
{
    QStringList lines;
    for (const auto &entry : aliasSection(alias).entries)
        lines.append(entry.key + QLatin1Char('=') + entry.rawValue);
    return lines;
}

void Session::setAliasConfiguration(AliasConfiguration configuration)
{
    m_aliases = std::move(configuration);
}

ProfileSection Session::aliasSection(const QString &alias) const
{
    const QString &path = m_aliases.path;
    if (!m_aliases.read)
        throw DatabaseError(QStringLiteral("Alias %1: the session has no alias configuration").arg(alias));
    if (!QFileInfo::exists(path))
        throw DatabaseError(QStringLiteral("Alias %1: the alias configuration %2 does not exist").arg(alias, path));
    Profile aliases;
    try {
        aliases = m_aliases.read();
    } catch (const Exception &e) {
        throw DatabaseError(e.message());
    }
    const ProfileSection *section = aliases.section(alias);
    if (!section)
        throw DatabaseError(QStringLiteral("Unknown alias: %1 (not in %2)").arg(alias, path));
    return *section;
}

Database *Session::findDatabase(const QString &databaseName) const
{
    for (auto *db : m_open)
        if (db->databaseName().compare(databaseName, Qt::CaseInsensitive) == 0)
            return db;
    return nullptr;
}

QString valueOf(const QStringList &lines, const QString &name)
{
    for (const auto &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

Database::Database(QString aliasName, QString databaseName, QString userName)
    : m_alias(std::move(aliasName))
    , m_databaseName(std::move(databaseName))
    , m_userName(std::move(userName))
    , m_connectionName(QStringLiteral("%1#%2").arg(m_databaseName).arg(++g_connectionSerial))
{
}

Database::~Database()
{
    close();
}

QSqlDatabase Database::handle() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

void Database::open(const LoginSource &logins)
{
    if (m_connected)
        return;
    const Session &session = Session::defaultSession();
    const ProfileSection section = session.aliasSection(m_alias);
    const QString &aliasFile = session.aliasFile();
    QStringList params;
    for (const auto &entry : section.entries)
        params.append(entry.key + QLatin1Char('=') + entry.rawValue);
    const QString driver = profileValue(valueOf(params, QStringLiteral("DRIVER")));
    const QString server = profileValue(valueOf(params, QStringLiteral("SERVER NAME")));
    const QString where = QStringLiteral("Database %1 (alias %2)").arg(m_databaseName, m_alias);
    if (driver != QLatin1String("QSQLITE") && driver != QLatin1String("QIBASE"))
        throw DatabaseError(QStringLiteral("%1: unknown DRIVER \"%2\" in %3; use QSQLITE or QIBASE")
                                .arg(where, driver, aliasFile));
    if (server.isEmpty())
        throw DatabaseError(QStringLiteral("%1: no SERVER NAME in %2").arg(where, aliasFile));
    const int lockTimeout = lockTimeoutOf(section, where, aliasFile);
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw DatabaseError(QStringLiteral("%1: the Qt SQL driver %2 is not installed").arg(where, driver));

    Login login;
    try {
        login = logins(*this, driver == QLatin1String("QIBASE"));
    } catch (const Exception &e) {
        throw DatabaseError(QStringLiteral("%1: %2").arg(where, e.message()));
    }

    {
        // Read-write, never created: a wrong path must not leave a new empty file.
        if (driver == QLatin1String("QSQLITE") && !QFileInfo(server).isFile())
            throw DatabaseError(QStringLiteral("%1: the database file %2 does not exist").arg(where, server));
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_connectionName);
        const auto discard = [&] {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
        };
        if (driver == QLatin1String("QSQLITE")) {
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(lockTimeout * 1000));
            db.setDatabaseName(QStringLiteral("file:%1?mode=rw")
                                   .arg(QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(server).absoluteFilePath(), "/"))));
        } else {
            db.setDatabaseName(server);
            db.setUserName(login.userName);
            db.setPassword(login.password);
        }
        if (!db.open()) {
            const QString message = errorText(db.lastError());
            discard();
            throw DatabaseError(QStringLiteral("%1: cannot open %2: %3").arg(where, server, message));
        }
        // The password is not needed once logged in.
        db.setPassword(QString());

        // A database that cannot be written is refused now, before a run
        // empties the databases opened before it.
        QString readOnly;
        try {
            if (driver == QLatin1String("QSQLITE"))
                readOnly = sqliteReadOnlyReason(db, where, server);
            else if (firebirdReadOnly(firebirdHandle(db)))
                readOnly = QStringLiteral("it is in read-only mode (gfix -mode read_write makes it writable)");
        } catch (const DatabaseError &e) {
            discard();
            throw DatabaseError(e.message().startsWith(where) ? e.message() : QStringLiteral("%1: %2").arg(where, e.message()));
        }
        if (!readOnly.isEmpty()) {
            discard();
            throw DatabaseError(QStringLiteral("%1: the database %2 is read-only: %3").arg(where, server, readOnly));
        }
    }
    m_lockTimeout = lockTimeout;
    m_connected = true;
    Session::defaultSession().m_open.append(this);
}

void Database::close()
{
    if (!m_connected)
        return;
    Session::defaultSession().m_open.removeAll(this);
    {
        QSqlDatabase db = handle();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connected = false;
}

Query::Query(QString databaseName)
    : m_databaseName(std::move(databaseName))
{
}

void Query::execSQL()
{
    m_rowsAffected = -1;
    Database *db = Session::defaultSession().findDatabase(m_databaseName);
    if (!db)
        throw DatabaseError(QStringLiteral("Database %1 is not open").arg(m_databaseName));
    QSqlDatabase handle = db->handle();
    QElapsedTimer timer;
    timer.start();
    if (handle.driverName() == QLatin1String("QIBASE")) {
        // The QIBASE driver's transactions wait for locks without limit and
        // take no parameters: the client library runs the statement.
        try {
            m_rowsAffected = firebirdExecute(handle, SQL.text(), db->lockTimeout());
        } catch (const DatabaseError &) {
            m_execNanoseconds = timer.nsecsElapsed();
            throw;
        }
        m_execNanoseconds = timer.nsecsElapsed();
        return;
    }
    QSqlQuery query(handle);
    const bool ok = query.exec(SQL.text());
    m_execNanoseconds = timer.nsecsElapsed();
    if (!ok) {
        const QString message = errorText(query.lastError());
        query.finish();
        throw DatabaseError(message);
    }
    m_rowsAffected = query.numRowsAffected();
}

void Query::close()
{
}

} // namespace platform
