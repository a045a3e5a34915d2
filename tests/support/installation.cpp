/*
 * Sets up databases and configuration files for tests and answers what the databases hold. The
 * constructor creates a SQLite file for each page, writes aliases.conf and logins.conf and points
 * VARNEL_POS_CONFIG at their directory; the destructor restores the variable. useFirebird switches
 * the same object over: once m_firebird is set, the paths, the aliases, the row counts and the
 * table drops go to the server's databases, and both configuration files are written again.
 * FirebirdServer::find reads the server's address and passwords from the settings file that
 * VARNEL_TEST_FIREBIRD names.
 */
#include "installation.h"

#include "schema.h"

#include "platform/profile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QString serverScript()
{
    return QStringLiteral(SOURCE_DIR "/tests/support/firebird-server.sh");
}

// ASSERT_TRUE leaves with a plain return, so the function must stay void; after a failed open it
// writes nothing.
void writeFile(const QString &path, const QString &text, int mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    file.write(text.toUtf8());
    file.close();
    // Sets the exact mode whatever the umask, and also on a file that existed before, which keeps
    // its old mode when it is truncated.
    chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode));
}

// Runs fn on a connection of its own to one test database.
template<class F>
auto withConnection(const QString &driver, const QString &name, const QString &user, const QString &password, F fn)
{
    const QString connection = QUuid::createUuid().toString();
    using Result = decltype(fn(std::declval<QSqlDatabase &>()));
    // Returned as it is when the open fails: 0 for a count, false for a drop, with the test
    // failure recorded.
    Result result{};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, connection);
        db.setDatabaseName(name);
        db.setUserName(user);
        db.setPassword(password);
        if (db.open())
            result = fn(db);
        else
            ADD_FAILURE() << "cannot open " << qPrintable(name) << ": " << qPrintable(db.lastError().text());
        db.close();
    }
    // Qt wants no QSqlDatabase copy left when a connection is removed, hence the inner block,
    // which destroys db first.
    QSqlDatabase::removeDatabase(connection);
    return result;
}

} // namespace

std::optional<FirebirdServer> FirebirdServer::find(QString *why)
{
    const QString conf = qEnvironmentVariable("VARNEL_TEST_FIREBIRD");
    if (conf.isEmpty() || !QFile::exists(conf)) {
        if (why)
            *why = QStringLiteral("no test Firebird server (VARNEL_TEST_FIREBIRD is not set; ./test.sh starts one)");
        return std::nullopt;
    }
    // Strict, so a malformed or unreadable file raises an Exception here and is not taken for a
    // missing server.
    const auto profile = platform::Profile::load(conf, true);
    FirebirdServer server;
    server.host = profile.value(QStringLiteral("SERVER"), QStringLiteral("HOST"));
    server.port = profile.value(QStringLiteral("SERVER"), QStringLiteral("PORT")).toInt();
    server.dir = profile.value(QStringLiteral("SERVER"), QStringLiteral("DIR"));
    if (const auto *users = profile.section(QStringLiteral("USERS")))
        for (const auto &e : users->entries)
            server.passwords.insert(e.key, e.value);
    return server;
}

QString FirebirdServer::url(const QString &file) const
{
    // For example, host h, port 3050 and file /d/a.fdb give h/3050:/d/a.fdb.
    return QStringLiteral("%1/%2:%3").arg(host).arg(port).arg(file);
}

QString FirebirdServer::isql(const QString &file, const QString &user, const QString &script) const
{
    QProcess p;
    p.start(QStringLiteral("bash"), {serverScript(), QStringLiteral("sql"), dir, file, user});
    p.waitForStarted();
    p.write(script.toUtf8());
    // Ends the script's standard input; a command that reads to its end would otherwise wait until
    // the two minutes below run out.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << qPrintable(out);
    return out;
}

Installation::Installation()
    : m_previousConfig(qgetenv("VARNEL_POS_CONFIG"))
{
    QDir().mkpath(configDir());
    for (const auto &page : databasePages()) {
        const QString error = createSqliteDatabase(databaseFile(page.id), page.id, rowsPerTable);
        EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    }
    writeAliases(defaultAliases());
    writeLogins(QStringLiteral("[VaDataSys]\nPASSWORD = unused\n"));
    qputenv("VARNEL_POS_CONFIG", QFile::encodeName(configDir()));
}

Installation::~Installation()
{
    // qgetenv gives an empty array for an unset variable, so one that was set but empty ends up
    // unset too.
    if (m_previousConfig.isEmpty())
        qunsetenv("VARNEL_POS_CONFIG");
    else
        qputenv("VARNEL_POS_CONFIG", m_previousConfig);
}

QString Installation::databaseFile(DatabasePageId id) const
{
    const QString key = databasePage(id).key;
    if (m_firebird)
        return m_fbDir + QLatin1Char('/') + key + QStringLiteral(".fdb");
    return dir() + QLatin1Char('/') + key + QStringLiteral(".db");
}

QString Installation::defaultAliases() const
{
    QString text;
    for (const auto &page : databasePages()) {
        const QString server = m_firebird ? m_firebird->url(databaseFile(page.id)) : databaseFile(page.id);
        text += QStringLiteral("[%1]\nDRIVER=%2\nSERVER NAME=%3\n\n")
                    .arg(page.alias, m_firebird ? QStringLiteral("QIBASE") : QStringLiteral("QSQLITE"), server);
    }
    return text;
}

void Installation::writeAliases(const QString &text) const
{
    writeFile(configDir() + QStringLiteral("/aliases.conf"), text, 0644);
}

void Installation::writeLogins(const QString &text, int mode) const
{
    writeFile(configDir() + QStringLiteral("/logins.conf"), text, mode);
}

// A failed query, as on a missing table, gives -1, so emptyTables, which looks for 0, does not
// list that table.
int Installation::rowCount(DatabasePageId id, const QString &table) const
{
    const auto count = [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)) || !q.next())
            return -1;
        return q.value(0).toInt();
    };
    if (m_firebird)
        return withConnection(QStringLiteral("QIBASE"), m_firebird->url(databaseFile(id)), QStringLiteral("SYSDBA"),
                              m_firebird->passwords.value(QStringLiteral("SYSDBA")), count);
    return withConnection(QStringLiteral("QSQLITE"), databaseFile(id), QString(), QString(), count);
}

void Installation::dropTable(DatabasePageId id, const QString &table) const
{
    // The result goes unused below, but withConnection declares a variable of the callback's
    // return type, so a lambda returning void would not compile.
    const auto drop = [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        const bool ok = q.exec(QStringLiteral("DROP TABLE %1").arg(table));
        EXPECT_TRUE(ok) << qPrintable(q.lastError().text());
        return ok;
    };
    if (m_firebird)
        withConnection(QStringLiteral("QIBASE"), m_firebird->url(databaseFile(id)), QStringLiteral("SYSDBA"),
                       m_firebird->passwords.value(QStringLiteral("SYSDBA")), drop);
    else
        withConnection(QStringLiteral("QSQLITE"), databaseFile(id), QString(), QString(), drop);
}

QStringList Installation::emptyTables(DatabasePageId id) const
{
    QStringList empty;
    for (const QString &table : allTables(id))
        if (rowCount(id, table) == 0)
            empty.append(table);
    return empty;
}

void Installation::useFirebird(const FirebirdServer &server, const QMap<DatabasePageId, QString> &users)
{
    // Set before the loop, since databaseFile and defaultAliases choose the Firebird form by it;
    // until then they give the SQLite paths.
    m_firebird = server;
    m_fbUsers = users;
    m_fbDir = server.dir + QStringLiteral("/db-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(m_fbDir);
    QString logins;
    for (const auto &page : databasePages()) {
        // A page that the map leaves out logs in as its own user.
        const QString user = users.value(page.id, page.userName);
        QProcess p;
        p.start(QStringLiteral("bash"), {serverScript(), QStringLiteral("create-db"), server.dir, databaseFile(page.id)});
        p.waitForStarted();
        p.write(schemaScript(page.id, SqlDialect::Firebird, rowsPerTable,
                             user == QLatin1String("SYSDBA") ? QStringList() : QStringList{user})
                    .toUtf8());
        p.closeWriteChannel();
        p.waitForFinished(120000);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().constData() << p.readAllStandardError().constData();
        logins += QStringLiteral("[%1]\n").arg(page.databaseName);
        // The user is written only when it differs from the page's own: with page user A and a map
        // entry B the section gets USER NAME = B.
        if (user != page.userName)
            logins += QStringLiteral("USER NAME = %1\n").arg(user);
        logins += QStringLiteral("PASSWORD = %1\n\n").arg(server.passwords.value(user));
    }
    writeAliases(defaultAliases());
    writeLogins(logins);
}
