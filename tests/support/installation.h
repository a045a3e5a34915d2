// A throw-away installation for one test: a configuration directory with
// aliases.conf and logins.conf, and the four databases (SQLite by default,
// or on the test Firebird server), each table holding rows.
#pragma once

#include "qt_printers.h"
#include "uni_TableGroups.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// The private Firebird server that ./test.sh starts (server.conf beside it).
struct FirebirdServer
{
    QString host;
    int port = 0;
    QString dir;
    QMap<QString, QString> passwords; // by user name

    // The running test server, or nothing (the test then skips, or fails
    // when CI=true).
    static std::optional<FirebirdServer> find(QString *why = nullptr);
    QString url(const QString &file) const;
    // Runs an isql script as a user on a database of the server; returns
    // isql's output. Fails the test on an isql error.
    QString isql(const QString &file, const QString &user, const QString &script) const;
};

class Installation
{
public:
    static constexpr int rowsPerTable = 3;

    // Four SQLite databases with every table, and the configuration.
    Installation();
    ~Installation();

    QString dir() const { return m_dir.path(); }
    QString configDir() const { return m_dir.path() + QStringLiteral("/config"); }
    QString databaseFile(DatabasePageId id) const;

    // aliases.conf: one section per alias; replace to test bad settings.
    void writeAliases(const QString &text) const;
    QString defaultAliases() const;
    void writeLogins(const QString &text, int mode = 0600) const;

    // Rows of a table, read directly (not through the program); -1 when the
    // table does not exist.
    int rowCount(DatabasePageId id, const QString &table) const;
    void dropTable(DatabasePageId id, const QString &table) const;

    // Tables of one database that hold no rows.
    QStringList emptyTables(DatabasePageId id) const;

    // Lays the four databases on the Firebird server instead (fresh files
    // in a new directory of the server's), with logins for them.
    void useFirebird(const FirebirdServer &server, const QMap<DatabasePageId, QString> &users = {});
    bool onFirebird() const { return m_firebird.has_value(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previousConfig;
    std::optional<FirebirdServer> m_firebird;
    QString m_fbDir;
    QMap<DatabasePageId, QString> m_fbUsers;
};

// The failure message for a missing outside resource: skip normally, fail in CI.
#define REQUIRE_OR_SKIP(cond, why)                                                                                     \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                                                  \
                FAIL() << "required under CI=true: " << qPrintable(why);                                              \
            GTEST_SKIP() << qPrintable(why);                                                                           \
        }                                                                                                              \
    } while (0)
