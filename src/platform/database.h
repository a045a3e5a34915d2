// The database session, connections and queries, on Qt SQL.
#pragma once

#include "platform/profile.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

class Database;
class Query;
class Statement;

// Where a session finds its aliases: a settings file with one section per
// alias. read raises Exception when it refuses the file.
struct AliasConfiguration
{
    QString path;
    std::function<Profile()> read;
};

// The parameters of one alias, as its section gives them (the first of two
// equal keys wins; a missing key gives "").
struct AliasParams
{
    QString driver;              // DRIVER
    QString serverName;          // SERVER NAME
    QString serverNameAsWritten; // everything after the "=" of SERVER NAME
    // LOCK TIMEOUT as written, with its line; checked when a connection opens.
    std::optional<ProfileEntry> lockTimeout;
};

struct Login
{
    QString userName;
    QString password;
};

// The login of a connection that opens, asked for after its alias has been
// checked; passwordNeeded when its driver logs in to a server. Raises
// Exception saying what is wrong.
using LoginSource = std::function<Login(const Database &db, bool passwordNeeded)>;

// The default session: the alias configuration, and the open connections,
// known by their database names (compared ignoring case).
class Session
{
public:
    static Session &defaultSession();

    void setAliasConfiguration(AliasConfiguration configuration);
    const QString &aliasFile() const { return m_aliases.path; }

    // Raises DatabaseError for an alias the configuration does not know, a
    // missing or malformed alias configuration.
    AliasParams aliasParams(const QString &alias) const;

    Database *findDatabase(const QString &databaseName) const;

private:
    friend class Database;
    AliasConfiguration m_aliases;
    QList<Database *> m_open;
};

// One connection: opens an alias, logs in, and is known in the session by its
// database name while it is open. Closing (or destroying) it releases the
// queries bound to it, then disconnects.
class Database
{
public:
    Database(QString aliasName, QString databaseName, QString userName);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const QString &aliasName() const { return m_alias; }
    const QString &databaseName() const { return m_databaseName; }
    const QString &userName() const { return m_userName; }
    bool connected() const { return m_connected; }
    // How long a statement waits for a lock held by another connection
    // before it fails: the alias's LOCK TIMEOUT in seconds (0: no wait).
    int lockTimeout() const { return m_lockTimeout; }

    static constexpr int defaultLockTimeout = 10;
    static constexpr int maxLockTimeout = 3600;

    // Raises DatabaseError naming the alias and what is wrong, also when the
    // database opens but cannot be written.
    void open(const LoginSource &logins);
    void close();

    QSqlDatabase handle() const;

private:
    friend class Query;
    std::unique_ptr<Statement> newStatement() const;

    QString m_alias;
    QString m_databaseName;
    QString m_userName;
    QString m_connectionName;
    int m_lockTimeout = defaultLockTimeout;
    bool m_connected = false;
    QList<Query *> m_queries; // bound to this connection
};

// Statement text, cleared and set line by line.
class SqlText
{
public:
    void clear() { m_lines.clear(); }
    void add(const QString &line) { m_lines.append(line); }
    QString text() const { return m_lines.join(QLatin1Char('\n')); }
    const QStringList &lines() const { return m_lines; }

private:
    QStringList m_lines;
};

// A query that finds its connection by database name and only executes
// statements that return no rows. Its first statement on a connection binds
// it there, with one statement object for as long as it stays bound: until
// the query or the connection goes, or the session's connection of that
// name is another one.
class Query
{
public:
    explicit Query(QString databaseName);
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    SqlText SQL;
    const QString &databaseName() const { return m_databaseName; }
    // True after a statement executed, until close (as QSqlQuery::isActive
    // after a statement that returns no rows).
    bool active() const;

    // Executes the text on the session's connection of this database name,
    // in a transaction of its own that commits at once (a failure rolls it
    // back at once); raises DatabaseError when the database rejects it,
    // cannot be reached, or a lock held elsewhere outlasts the connection's
    // lock timeout.
    void execSQL();
    // Rows the last statement changed (-1 when unknown) and how long the
    // database took for it.
    int rowsAffected() const { return m_rowsAffected; }
    qint64 lastExecNanoseconds() const { return m_execNanoseconds; }
    // Finishes the statement: it holds nothing on the database until the
    // next one.
    void close();

private:
    friend class Database;
    void bind(Database &db);
    // Drops the statement object and leaves the connection.
    void release();

    QString m_databaseName;
    Database *m_database = nullptr;
    std::unique_ptr<Statement> m_statement;
    int m_rowsAffected = -1;
    qint64 m_execNanoseconds = 0;
};

} // namespace platform
