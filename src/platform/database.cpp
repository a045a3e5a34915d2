#include "platform/database.h"

#include "platform/application.h"
#include "platform/config.h"
#include "platform/profile.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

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

} // namespace

Session &Session::defaultSession()
{
    static Session session;
    return session;
}

QStringList Session::getAliasParams(const QString &alias) const
{
    const QString path = aliasesPath();
    if (!QFileInfo::exists(path))
        throw DatabaseError(QStringLiteral("Alias %1: the alias configuration %2 does not exist").arg(alias, path));
    Profile aliases;
    try {
        aliases = readAliases();
    } catch (const Exception &e) {
        throw DatabaseError(e.message());
    }
    const ProfileSection *section = aliases.section(alias);
    if (!section)
        throw DatabaseError(QStringLiteral("Unknown alias: %1 (not in %2)").arg(alias, path));
    QStringList lines;
    for (const auto &entry : section->entries)
        lines.append(entry.key + QLatin1Char('=') + entry.rawValue);
    return lines;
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

void Database::open()
{
    if (m_connected)
        return;
    const QStringList params = Session::defaultSession().getAliasParams(m_alias);
    const QString driver = profileValue(valueOf(params, QStringLiteral("DRIVER")));
    const QString server = profileValue(valueOf(params, QStringLiteral("SERVER NAME")));
    const QString where = QStringLiteral("Database %1 (alias %2)").arg(m_databaseName, m_alias);
    if (driver != QLatin1String("QSQLITE") && driver != QLatin1String("QIBASE"))
        throw DatabaseError(QStringLiteral("%1: unknown DRIVER \"%2\" in %3; use QSQLITE or QIBASE")
                                .arg(where, driver, aliasesPath()));
    if (server.isEmpty())
        throw DatabaseError(QStringLiteral("%1: no SERVER NAME in %2").arg(where, aliasesPath()));
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw DatabaseError(QStringLiteral("%1: the Qt SQL driver %2 is not installed").arg(where, driver));

    QString user = m_userName;
    QString password;
    try {
        const Profile logins = readLogins();
        user = logins.value(m_databaseName, QStringLiteral("USER NAME"), m_userName);
        password = logins.value(m_databaseName, QStringLiteral("PASSWORD"));
        if (driver == QLatin1String("QIBASE") && !logins.contains(m_databaseName, QStringLiteral("PASSWORD")))
            throw Exception(QStringLiteral("no PASSWORD for [%1] in %2").arg(m_databaseName, loginsPath()));
    } catch (const Exception &e) {
        throw DatabaseError(QStringLiteral("%1: %2").arg(where, e.message()));
    }

    {
        // Read-write, never created: a wrong path must not leave a new empty file.
        if (driver == QLatin1String("QSQLITE") && !QFileInfo(server).isFile())
            throw DatabaseError(QStringLiteral("%1: the database file %2 does not exist").arg(where, server));
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_connectionName);
        if (driver == QLatin1String("QSQLITE")) {
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
            db.setDatabaseName(QStringLiteral("file:%1?mode=rw")
                                   .arg(QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(server).absoluteFilePath(), "/"))));
        } else {
            db.setDatabaseName(server);
            db.setUserName(user);
            db.setPassword(password);
        }
        if (!db.open()) {
            const QString message = errorText(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            throw DatabaseError(QStringLiteral("%1: cannot open %2: %3").arg(where, server, message));
        }
        // The password is not needed once logged in.
        db.setPassword(QString());
    }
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
    QSqlQuery query(handle);
    QElapsedTimer timer;
    timer.start();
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
