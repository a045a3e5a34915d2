/*
 * Opens connections by alias and runs statements that return no rows on them. Database::open takes
 * the alias's parameters from the default session, obtains a login, connects, checks that the
 * database can be written and only then joins the session's list. Query::execSQL finds its
 * connection in that list by name and runs its text through a Statement made for the engine. So
 * the alias configuration must be set before open, and open must succeed before execSQL.
 */
#include "platform/database.h"

#include "platform/application.h"
#include "platform/database_engine.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>

namespace platform {

QString errorText(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    const QString driver = error.driverText().trimmed();
    if (text.isEmpty())
        return driver;
    // "Unable to open" with database text "disk error" gives "Unable to open: disk error"; a
    // database text that already contains the driver's stays as it is.
    if (!driver.isEmpty() && !text.contains(driver))
        text = driver + QStringLiteral(": ") + text;
    return text;
}

namespace {

// Goes into each connection name, so two Database objects for the same database name get different
// Qt connections, such as "Main#1" and "Main#2".
int g_connectionSerial = 0;

const QString lockTimeoutKey = QStringLiteral("LOCK TIMEOUT");

// The alias's LOCK TIMEOUT: a whole number of seconds from 0 to the maximum;
// no such key gives the default. An empty value is a value, and a wrong one.
int lockTimeoutOf(const std::optional<ProfileEntry> &entry, const QString &where, const QString &file)
{
    if (!entry)
        return Database::defaultLockTimeout;
    // Digits only: toInt alone would also take "+5" or " 5". It still has to catch overflow, as in
    // "99999999999", while "3601" converts and then fails the maximum.
    bool ok = !entry->value.isEmpty();
    for (const QChar c : entry->value)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const int seconds = ok ? entry->value.toInt(&ok) : -1;
    if (!ok || seconds > Database::maxLockTimeout)
        throw DatabaseError(QStringLiteral("%1: %2, line %3: %4 \"%5\" is not a whole number of seconds from 0 to %6")
                                .arg(where, file, QString::number(entry->line), lockTimeoutKey, entry->value,
                                     QString::number(Database::maxLockTimeout)));
    return seconds;
}

// The result points into the section, so it is valid only as long as the profile that holds the
// section.
const ProfileEntry *entryOf(const ProfileSection &section, const QString &key)
{
    for (const auto &entry : section.entries)
        if (entry.key.compare(key, Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

} // namespace

// --- Session

Session &Session::defaultSession()
{
    static Session session;
    return session;
}

void Session::setAliasConfiguration(AliasConfiguration configuration)
{
    m_aliases = std::move(configuration);
}

// Reads the configuration anew on each call, so an edited file counts from the next open. The
// values are copied out because the profile is local.
AliasParams Session::aliasParams(const QString &alias) const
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
        // Turned into DatabaseError so that callers of open have one type to catch.
        throw DatabaseError(e.message());
    }
    const ProfileSection *section = aliases.section(alias);
    if (!section)
        throw DatabaseError(QStringLiteral("Unknown alias: %1 (not in %2)").arg(alias, path));

    AliasParams params;
    if (const ProfileEntry *e = entryOf(*section, QStringLiteral("DRIVER")))
        params.driver = e->value;
    if (const ProfileEntry *e = entryOf(*section, QStringLiteral("SERVER NAME"))) {
        params.serverName = e->value;
        params.serverNameAsWritten = e->rawValue;
    }
    if (const ProfileEntry *e = entryOf(*section, lockTimeoutKey))
        params.lockTimeout = *e;
    return params;
}

// When two open connections share a name, the one opened first is found, since open appends to the
// list.
Database *Session::findDatabase(const QString &databaseName) const
{
    for (auto *db : m_open)
        if (db->databaseName().compare(databaseName, Qt::CaseInsensitive) == 0)
            return db;
    return nullptr;
}

// --- Database

Database::Database(QString aliasName, QString databaseName, QString userName)
    : m_alias(std::move(aliasName))
    , m_databaseName(std::move(databaseName))
    , m_userName(std::move(userName))
    , m_connectionName(QStringLiteral("%1#%2").arg(m_databaseName, QString::number(++g_connectionSerial)))
{
}

Database::~Database()
{
    close();
}

QSqlDatabase Database::handle() const
{
    // The false keeps Qt from opening a closed connection as a side effect of the lookup.
    return QSqlDatabase::database(m_connectionName, false);
}

// Does nothing when already connected. A failure that raises DatabaseError leaves the object
// unconnected and out of the session, so open can be tried again.
void Database::open(const LoginSource &logins)
{
    if (m_connected)
        return;
    Session &session = Session::defaultSession();
    const AliasParams alias = session.aliasParams(m_alias);
    const QString &aliasFile = session.aliasFile();
    const QString &driver = alias.driver;
    const QString &server = alias.serverName;
    const QString where = QStringLiteral("Database %1 (alias %2)").arg(m_databaseName, m_alias);
    if (driver != QLatin1String("QSQLITE") && driver != QLatin1String("QIBASE"))
        throw DatabaseError(QStringLiteral("%1: unknown DRIVER \"%2\" in %3; use QSQLITE or QIBASE")
                                .arg(where, driver, aliasFile));
    if (server.isEmpty())
        throw DatabaseError(QStringLiteral("%1: no SERVER NAME in %2").arg(where, aliasFile));
    const int lockTimeout = lockTimeoutOf(alias.lockTimeout, where, aliasFile);
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw DatabaseError(QStringLiteral("%1: the Qt SQL driver %2 is not installed").arg(where, driver));

    const bool sqlite = driver == QLatin1String("QSQLITE");
    Login login;
    try {
        // Also called for SQLite, with passwordNeeded false; the login it returns is then not
        // used.
        login = logins(*this, !sqlite);
    } catch (const Exception &e) {
        throw DatabaseError(QStringLiteral("%1: %2").arg(where, e.message()));
    }

    // Read-write, never created: a wrong path must not leave a new empty file.
    if (sqlite && !QFileInfo(server).isFile())
        throw DatabaseError(QStringLiteral("%1: the database file %2 does not exist").arg(where, server));
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_connectionName);
    // The local copy has to be cleared before removeDatabase, because Qt regards the connection as
    // in use while a copy exists. Error texts are therefore fetched before calling this.
    const auto discard = [&] {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    };
    if (sqlite) {
        // Qt takes milliseconds here: the default 10 becomes 10000, and the maximum 3600 becomes
        // 3600000, which fits an int.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(lockTimeout * 1000));
        // Encoding keeps characters of the file name from being read as URI syntax: "/data/a?b.db"
        // becomes "file:/data/a%3Fb.db?mode=rw".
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
        readOnly = sqlite ? sqliteReadOnlyReason(db, where, server) : firebirdReadOnlyReason(db);
    } catch (const DatabaseError &e) {
        discard();
        // The SQLite check is given where and may already begin its message with it; the test
        // avoids naming the database twice.
        throw DatabaseError(e.message().startsWith(where) ? e.message() : QStringLiteral("%1: %2").arg(where, e.message()));
    }
    if (!readOnly.isEmpty()) {
        discard();
        throw DatabaseError(QStringLiteral("%1: the database %2 is read-only: %3").arg(where, server, readOnly));
    }
    m_lockTimeout = lockTimeout;
    m_connected = true;
    session.m_open.append(this);
}

void Database::close()
{
    if (!m_connected)
        return;
    // Leaves the session first, so that execSQL can no longer find a connection that is being
    // taken down.
    Session::defaultSession().m_open.removeAll(this);
    // Qt keeps a connection in use while a statement on it exists.
    while (!m_queries.isEmpty())
        m_queries.front()->release();
    {
        // The inner scope destroys this copy before removeDatabase runs.
        QSqlDatabase db = handle();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connected = false;
}

// Only Firebird gets the timeout here; for SQLite it was set as a connect option in open.
std::unique_ptr<Statement> Database::newStatement() const
{
    const QSqlDatabase db = handle();
    if (db.driverName() == QLatin1String("QIBASE"))
        return firebirdStatement(db, m_lockTimeout);
    return sqliteStatement(db);
}

// --- Query

Query::Query(QString databaseName)
    : m_databaseName(std::move(databaseName))
{
}

Query::~Query()
{
    release();
}

bool Query::active() const
{
    return m_statement && m_statement->active();
}

// Keeps the statement object while the connection stays the same. m_database is set only after
// newStatement succeeds, so a throw there leaves the query unbound.
void Query::bind(Database &db)
{
    if (m_database == &db)
        return;
    release();
    m_statement = db.newStatement();
    m_database = &db;
    db.m_queries.append(this);
}

void Query::release()
{
    if (!m_database)
        return;
    // Goes first, while the connection is still open, because destroying the statement may need
    // it.
    m_statement.reset();
    m_database->m_queries.removeAll(this);
    m_database = nullptr;
}

void Query::execSQL()
{
    // Reset first, so that a failure does not leave the previous statement's count.
    m_rowsAffected = -1;
    Database *db = Session::defaultSession().findDatabase(m_databaseName);
    if (!db)
        throw DatabaseError(QStringLiteral("Database %1 is not open").arg(m_databaseName));
    bind(*db);
    QElapsedTimer timer;
    timer.start();
    try {
        m_rowsAffected = m_statement->execute(SQL.text());
    } catch (const DatabaseError &) {
        // A failed statement is timed too, including any wait for a lock; binding is not counted.
        m_execNanoseconds = timer.nsecsElapsed();
        throw;
    }
    m_execNanoseconds = timer.nsecsElapsed();
}

// The query stays bound, and the next execSQL on this connection uses the same statement object.
void Query::close()
{
    if (m_statement)
        m_statement->finish();
}

} // namespace platform
