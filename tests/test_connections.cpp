// The data module's four connections: the order they open in, what a failure
// leaves behind, which connection each query's statements reach, and the
// errors that bad settings give. On SQLite always, and on the test Firebird
// server when there is one.

#include "dm_Data.h"
#include "fifo.h"
#include "installation.h"
#include "uni_Settings.h"
#include "uni_TableGroups.h"

#include "platform/application.h"
#include "platform/database.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <array>
#include <functional>
#include <optional>
#include <ostream>
#include <thread>

#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::DatabaseError;
using platform::Session;

namespace {

const std::array<DatabasePageId, 4> pageIds = {DatabasePageId::System, DatabasePageId::Application,
                                                DatabasePageId::Stock, DatabasePageId::History};

// Distinct per database, so that a message quoting any of them is caught.
QString passwordOf(DatabasePageId id)
{
    return QStringLiteral("Pw-%1-q8Zr41").arg(databasePage(id).key);
}

QString loginsWithPasswords()
{
    QString text;
    for (const auto &page : databasePages())
        text += QStringLiteral("[%1]\nPASSWORD = %2\n\n").arg(page.databaseName, passwordOf(page.id));
    return text;
}

// aliases.conf as the installation writes it, with some aliases replaced
// (an empty text drops the alias).
QString aliasesWith(const Installation &install, const std::optional<FirebirdServer> &server,
                    const QMap<QString, QString> &replaced)
{
    QString text;
    for (const auto &page : databasePages()) {
        const QString file = install.databaseFile(page.id);
        if (replaced.contains(page.alias))
            text += replaced.value(page.alias);
        else if (install.onFirebird())
            text += QStringLiteral("[%1]\nDRIVER=QIBASE\nSERVER NAME=%2\n\n").arg(page.alias, server->url(file));
        else
            text += QStringLiteral("[%1]\nDRIVER=QSQLITE\nSERVER NAME=%2\n\n").arg(page.alias, file);
    }
    return text;
}

// Which of these files this process holds open (SQLite keeps a connection's
// database file open for as long as the connection is open).
QStringList filesOpen(const QStringList &files)
{
    QStringList open;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
        for (const QString &file : files)
            if (target == QFileInfo(file).canonicalFilePath() && !open.contains(file))
                open << file;
    }
    return open;
}

QStringList sqliteFiles(const Installation &install)
{
    QStringList files;
    for (const auto id : pageIds)
        files << install.databaseFile(id);
    return files;
}

// The data module's connections that the session still knows.
QStringList inSession()
{
    QStringList names;
    for (const auto &page : databasePages())
        if (Session::defaultSession().findDatabase(page.databaseName))
            names << page.databaseName;
    return names;
}

// Every file under a directory with its type, mode, size, time and content.
QMap<QString, QString> snapshot(const QString &dir)
{
    QMap<QString, QString> state;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QString line = QStringLiteral("%1 %2 %3 %4")
                           .arg(info.isSymLink() ? QStringLiteral("link->") + info.symLinkTarget()
                                                 : info.isDir() ? QStringLiteral("dir") : QStringLiteral("file"))
                           .arg(int(info.permissions()), 0, 16)
                           .arg(info.size())
                           .arg(info.lastModified().toMSecsSinceEpoch());
        QFile file(info.filePath());
        if (!info.isSymLink() && info.isFile() && file.open(QIODevice::ReadOnly))
            line += QLatin1Char(' ') + QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
        state.insert(info.filePath(), line);
    }
    return state;
}

// Creates the module and returns the message of the DatabaseError it raises
// (fails the test when it raises nothing or something else).
QString creationError()
{
    try {
        TdmData dm;
        ADD_FAILURE() << "the data module was created";
    } catch (const DatabaseError &e) {
        return e.message();
    } catch (const std::exception &e) {
        ADD_FAILURE() << "not a DatabaseError: " << e.what();
    }
    return {};
}

QString currentUser(platform::Database *db)
{
    QSqlQuery q(db->handle());
    if (!q.exec(QStringLiteral("SELECT CURRENT_USER FROM RDB$DATABASE")) || !q.next())
        return QStringLiteral("?");
    return q.value(0).toString().trimmed();
}

// ---------------------------------------------------------------------------
// On each back end

enum class Backend { SQLite, Firebird, FirebirdOwnUsers };

const char *backendName(Backend b)
{
    switch (b) {
    case Backend::SQLite: return "SQLite";
    case Backend::Firebird: return "Firebird";
    case Backend::FirebirdOwnUsers: return "FirebirdOwnUsers";
    }
    return "?";
}

void PrintTo(Backend b, std::ostream *os)
{
    *os << backendName(b);
}

// Users with rights on their own database only; history keeps SYSDBA.
const QMap<DatabasePageId, QString> ownUsers = {{DatabasePageId::System, QStringLiteral("SYSUSR")},
                                                {DatabasePageId::Application, QStringLiteral("APPUSR")},
                                                {DatabasePageId::Stock, QStringLiteral("STKUSR")}};

class Connections : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        qtConnectionsBefore = QSqlDatabase::connectionNames();
        if (GetParam() == Backend::SQLite) {
            install.writeLogins(loginsWithPasswords());
            return;
        }
        QString why;
        server = FirebirdServer::find(&why);
        REQUIRE_OR_SKIP(server, why);
        install.useFirebird(*server, GetParam() == Backend::FirebirdOwnUsers ? ownUsers : QMap<DatabasePageId, QString>{});
    }

    // Nothing of the data module may be left: not in the session, not as a Qt
    // connection, not as an open database file.
    void expectNothingOpen() const
    {
        EXPECT_EQ(inSession(), QStringList());
        QStringList added = QSqlDatabase::connectionNames();
        for (const QString &name : qtConnectionsBefore)
            added.removeAll(name);
        EXPECT_EQ(added, QStringList()) << "Qt connections left behind";
        if (!install.onFirebird()) {
            EXPECT_EQ(filesOpen(sqliteFiles(install)), QStringList());
        }
    }

    QString expectedUser(DatabasePageId id) const
    {
        if (GetParam() == Backend::FirebirdOwnUsers && ownUsers.contains(id))
            return ownUsers.value(id);
        return databasePage(id).userName;
    }

    Installation install;
    std::optional<FirebirdServer> server;
    QStringList qtConnectionsBefore;
};

TEST_P(Connections, OpensAllFourAndFreeingClosesThem)
{
    {
        TdmData dm;
        const std::array<platform::Database *, 4> dbs = {&dm.dbSys, &dm.dbApp, &dm.dbStk, &dm.dbHis};
        for (int i = 0; i < 4; ++i) {
            const auto &page = databasePage(pageIds[i]);
            SCOPED_TRACE(qPrintable(page.databaseName));
            EXPECT_TRUE(dbs[i]->connected());
            EXPECT_EQ(dbs[i]->aliasName(), page.alias);
            // Known by its database name, whatever its case.
            EXPECT_EQ(Session::defaultSession().findDatabase(page.databaseName), dbs[i]);
            EXPECT_EQ(Session::defaultSession().findDatabase(page.databaseName.toUpper()), dbs[i]);
            EXPECT_EQ(Session::defaultSession().findDatabase(page.databaseName.toLower()), dbs[i]);
            if (install.onFirebird()) {
                EXPECT_EQ(currentUser(dbs[i]), expectedUser(pageIds[i]));
            }
        }
        if (!install.onFirebird()) {
            EXPECT_EQ(filesOpen(sqliteFiles(install)), sqliteFiles(install));
        }
    }
    expectNothingOpen();
}

TEST_P(Connections, StatementsReachOnlyTheirOwnDatabase)
{
    TdmData dm;
    const std::array<platform::Query *, 4> queries = {&dm.qrySys, &dm.qryApp, &dm.qryStk, &dm.qryHis};
    // Every database has tables of its own: a statement on another
    // database's table fails, one on its own succeeds. The failures come
    // first, so the success also shows that a failed statement left nothing
    // pending on the connection.
    for (int q = 0; q < 4; ++q) {
        for (int k = 1; k <= 4; ++k) {
            const int t = (q + k) % 4; // its own database last
            const QString table = databasePage(pageIds[t]).groups.front().tables.front();
            SCOPED_TRACE(qPrintable(QStringLiteral("query of %1, table %2").arg(databasePage(pageIds[q]).databaseName, table)));
            queries[q]->SQL.clear();
            queries[q]->SQL.add(deleteStatement(table));
            if (q == t) {
                EXPECT_NO_THROW(queries[q]->execSQL());
            } else {
                EXPECT_THROW(queries[q]->execSQL(), DatabaseError);
            }
        }
    }
    for (const auto id : pageIds) {
        const auto &tables = databasePage(id).groups.front().tables;
        EXPECT_EQ(install.rowCount(id, tables.front()), 0) << qPrintable(tables.front());
        const QString untouched = allTables(id).back();
        EXPECT_EQ(install.rowCount(id, untouched), Installation::rowsPerTable) << qPrintable(untouched);
    }

    // A query finds its connection by database name ignoring case.
    platform::Query history(QStringLiteral("vadatahis"));
    const QString table = allTables(DatabasePageId::History).back();
    history.SQL.add(deleteStatement(table));
    EXPECT_NO_THROW(history.execSQL());
    EXPECT_EQ(install.rowCount(DatabasePageId::History, table), 0);
}

// What Qt warns while fn runs.
QStringList qtWarningsDuring(const std::function<void()> &fn)
{
    static QStringList *sink = nullptr;
    QStringList warnings;
    sink = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            sink->append(text);
    });
    fn();
    qInstallMessageHandler(previous);
    sink = nullptr;
    return warnings;
}

// A query is active from a statement until it is closed. Its connection
// releases it when it closes, so Qt finds the connection free; the query then
// reports the closed database, and binds again once it is open.
TEST_P(Connections, AQueryIsActiveUntilClosedAndItsConnectionReleasesIt)
{
    const QString table = allTables(DatabasePageId::Application).back();
    // Outlives the data module.
    platform::Query outliving(databasePage(DatabasePageId::Application).databaseName);
    outliving.SQL.add(deleteStatement(table));
    std::optional<TdmData> dm(std::in_place);
    platform::Query &query = dm->qryApp;
    query.SQL.add(deleteStatement(table));
    EXPECT_FALSE(query.active());
    query.execSQL();
    EXPECT_TRUE(query.active());
    query.close();
    EXPECT_FALSE(query.active());
    query.execSQL();
    outliving.execSQL();
    ASSERT_TRUE(query.active() && outliving.active());

    EXPECT_EQ(qtWarningsDuring([&] { dm->dbApp.close(); }), QStringList());
    EXPECT_FALSE(query.active() || outliving.active());
    try {
        query.execSQL();
        ADD_FAILURE() << "executed on a closed connection";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Database VaDataApp is not open"));
    }

    dm->dbApp.open(connectionLogin);
    EXPECT_NO_THROW(query.execSQL());
    EXPECT_NO_THROW(outliving.execSQL());
    EXPECT_TRUE(query.active() && outliving.active());
    EXPECT_EQ(qtWarningsDuring([&] { dm.reset(); }), QStringList());
    EXPECT_FALSE(outliving.active());
    expectNothingOpen();
}

TEST_P(Connections, MissingStockAliasClosesWhatWasOpenedAndTriesNoFurther)
{
    // Were history tried, its absent file would give an error of its own.
    const QString absent = install.dir() + QStringLiteral("/absent-history.db");
    const QMap<QString, QString> replaced = {
        {QStringLiteral("VarnStk"), QString()},
        {QStringLiteral("VarnHis"), QStringLiteral("[VarnHis]\nDRIVER=QSQLITE\nSERVER NAME=%1\n").arg(absent)}};
    install.writeAliases(aliasesWith(install, server, replaced));

    const QString message = creationError();
    EXPECT_TRUE(message.contains(QLatin1String("VarnStk"))) << qPrintable(message);
    EXPECT_FALSE(message.contains(QLatin1String("VarnHis"))) << qPrintable(message);
    EXPECT_FALSE(message.contains(absent)) << qPrintable(message);
    expectNothingOpen();
    EXPECT_FALSE(QFileInfo::exists(absent));
}

INSTANTIATE_TEST_SUITE_P(Backends, Connections,
                         ::testing::Values(Backend::SQLite, Backend::Firebird, Backend::FirebirdOwnUsers),
                         [](const auto &info) { return std::string(backendName(info.param)); });

// ---------------------------------------------------------------------------
// Opening order

// A TCP port that answers a connection by closing it. When the client
// connects it notes which of the given files the process has open just then.
class HangUpServer
{
public:
    explicit HangUpServer(QStringList watched)
        : m_watched(std::move(watched))
    {
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(m_socket, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(m_socket, 4) != 0
            || getsockname(m_socket, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            ADD_FAILURE() << "cannot listen on loopback";
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] {
            pollfd p = {m_socket, POLLIN, 0};
            if (poll(&p, 1, 30000) != 1)
                return;
            const int client = accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            m_openAtConnect = filesOpen(m_watched);
            m_connected = true;
            if (client >= 0)
                close(client);
        });
    }
    ~HangUpServer()
    {
        if (m_thread.joinable())
            m_thread.join();
        close(m_socket);
    }
    int port() const { return m_port; }
    // After the client gave up: whether it connected, and what was open then.
    bool connected()
    {
        shutdown(m_socket, SHUT_RDWR); // ends the wait when nobody connected
        if (m_thread.joinable())
            m_thread.join();
        return m_connected;
    }
    const QStringList &openAtConnect() const { return m_openAtConnect; }

private:
    QStringList m_watched;
    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
    bool m_connected = false;
    QStringList m_openAtConnect;
};

// With one alias on a server that hangs up and the others on SQLite: when
// that alias's open begins, exactly the connections before it are open; it
// fails, the ones after it are never tried, and the earlier ones are closed.
TEST(ConnectionOrder, EachOpensAfterThoseBeforeItAndTheFirstFailureEndsTheOpening)
{
    REQUIRE_OR_SKIP(QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE")),
                    QStringLiteral("the Qt SQL driver QIBASE is not installed"));
    for (int failing = 0; failing < 4; ++failing) {
        const auto &page = databasePage(pageIds[failing]);
        SCOPED_TRACE(qPrintable(page.alias));
        Installation install;
        install.writeLogins(loginsWithPasswords());
        const QStringList files = sqliteFiles(install);
        HangUpServer hangUp(files);
        install.writeAliases(aliasesWith(
            install, std::nullopt, {{page.alias, QStringLiteral("[%1]\nDRIVER=QIBASE\nSERVER NAME=127.0.0.1/%2:/nowhere/%3.fdb\n")
                                       .arg(page.alias)
                                       .arg(hangUp.port())
                                       .arg(page.key)}}));

        const QString message = creationError();
        ASSERT_TRUE(hangUp.connected()) << "the failing alias was never tried";
        EXPECT_EQ(hangUp.openAtConnect(), files.mid(0, failing));
        EXPECT_TRUE(message.contains(page.alias)) << qPrintable(message);
        EXPECT_EQ(inSession(), QStringList());
        EXPECT_EQ(filesOpen(files), QStringList());
    }
}

// ---------------------------------------------------------------------------
// Bad settings: one DatabaseError that names what is wrong; no file created
// or changed; no password in the message.

struct Context
{
    Installation &install;
    const std::optional<FirebirdServer> &server;
    int closedPort;
};

struct BadSettingsCase
{
    const char *name;
    bool needsFirebirdServer;
    std::function<void(Context &)> setup;
    // Texts the message must contain; "{aliases}" and "{logins}" stand for
    // the two files' paths, "{dir}" for the installation directory.
    QStringList mentions;
};

void PrintTo(const BadSettingsCase &c, std::ostream *os)
{
    *os << c.name;
}

void replaceAliases(Context &c, const QMap<QString, QString> &replaced)
{
    c.install.writeAliases(aliasesWith(c.install, c.server, replaced));
}

// The application alias with a LOCK TIMEOUT line: line 8 of aliases.conf.
BadSettingsCase badLockTimeout(const char *name, const QString &value)
{
    return {name, false,
            [value](Context &c) {
                replaceAliases(c, {{"VarnApp", QStringLiteral("[VarnApp]\nDRIVER=QSQLITE\nSERVER NAME=%1\nLOCK TIMEOUT = %2\n\n")
                                                   .arg(c.install.databaseFile(DatabasePageId::Application), value)}});
            },
            {"VarnApp", "{aliases}, line 8", "LOCK TIMEOUT"}};
}

const BadSettingsCase badSettingsCases[] = {
    {"NoAliasConfiguration", false,
     [](Context &) { QFile::remove(aliasesPath()); },
     {"{aliases}", "VarnSys"}},
    {"AliasMissing", false,
     [](Context &c) { replaceAliases(c, {{"VarnApp", ""}}); },
     {"VarnApp", "{aliases}"}},
    {"UnknownDriver", false,
     [](Context &c) {
         replaceAliases(c, {{"VarnStk", QStringLiteral("[VarnStk]\nDRIVER=QPSQL\nSERVER NAME=%1\n")
                                            .arg(c.install.databaseFile(DatabasePageId::Stock))}});
     },
     {"VarnStk", "QPSQL", "DRIVER"}},
    {"NoServerName", false,
     [](Context &c) { replaceAliases(c, {{"VarnSys", "[VarnSys]\nDRIVER=QSQLITE\n"}}); },
     {"VarnSys", "SERVER NAME"}},
    {"SqliteFileMissing", false,
     [](Context &c) {
         replaceAliases(c, {{"VarnHis", QStringLiteral("[VarnHis]\nDRIVER=QSQLITE\nSERVER NAME=%1/missing.db\n")
                                            .arg(c.install.dir())}});
     },
     {"VarnHis", "{dir}/missing.db"}},
    // Opened, but not a database: refused with what SQLite says, not taken
    // for a question of rights.
    {"SqliteFileNotADatabase", false,
     [](Context &c) {
         QFile garbage(c.install.dir() + QStringLiteral("/garbage.db"));
         if (garbage.open(QIODevice::WriteOnly))
             garbage.write(QByteArray(4096, 'x'));
         replaceAliases(c, {{"VarnHis", QStringLiteral("[VarnHis]\nDRIVER=QSQLITE\nSERVER NAME=%1/garbage.db\n")
                                            .arg(c.install.dir())}});
     },
     {"VarnHis", "cannot open {dir}/garbage.db", "file is not a database"}},
    {"FirebirdServerNotAnswering", false,
     [](Context &c) {
         replaceAliases(c, {{"VarnSys", QStringLiteral("[VarnSys]\nDRIVER=QIBASE\nSERVER NAME=127.0.0.1/%1:/nowhere/sys.fdb\n")
                                            .arg(c.closedPort)}});
     },
     {"VarnSys", "127.0.0.1"}},
    {"WrongHistoryPassword", true,
     [](Context &c) {
         c.install.useFirebird(*c.server);
         QString logins;
         for (const auto &page : databasePages())
             logins += QStringLiteral("[%1]\nPASSWORD = %2\n")
                           .arg(page.databaseName, page.id == DatabasePageId::History
                                                       ? passwordOf(page.id)
                                                       : c.server->passwords.value(page.userName));
         c.install.writeLogins(logins);
     },
     {"VarnHis"}},
    {"LoginsWorldReadable", false,
     [](Context &c) { c.install.writeLogins(loginsWithPasswords(), 0604); },
     {"chmod 600 {logins}"}},
    {"LoginsGroupWritable", false,
     [](Context &c) { c.install.writeLogins(loginsWithPasswords(), 0660); },
     {"chmod 600 {logins}"}},
    {"LoginsSymbolicLink", false,
     [](Context &c) {
         const QString real = c.install.dir() + QStringLiteral("/real-logins.conf");
         QFile::rename(loginsPath(), real);
         QFile::link(real, loginsPath());
     },
     {"{logins}", "symbolic link"}},
    {"AliasesMalformedLine", false,
     [](Context &c) {
         c.install.writeAliases(QStringLiteral("[VarnSys]\nDRIVER=QSQLITE\nSERVER NAME %1\n")
                                    .arg(c.install.databaseFile(DatabasePageId::System)));
     },
     {"{aliases}", "line 3"}},
    {"LoginsMalformedLine", false,
     [](Context &c) {
         c.install.writeLogins(loginsWithPasswords() + QStringLiteral("[VaDataHis]\nPASSWORD %1\n")
                                                           .arg(passwordOf(DatabasePageId::History)));
     },
     {"{logins}", "line 14"}},
    {"LoginsSettingOnTheSectionLine", false,
     [](Context &c) {
         c.install.writeLogins(QStringLiteral("[VaDataSys] PASSWORD = %1\n").arg(passwordOf(DatabasePageId::System)));
     },
     {"{logins}", "line 1"}},
    badLockTimeout("LockTimeoutNotANumber", "abc"),
    badLockTimeout("LockTimeoutNegative", "-1"),
    badLockTimeout("LockTimeoutOverAnHour", "3601"),
    badLockTimeout("LockTimeoutFraction", "1.5"),
    badLockTimeout("LockTimeoutEmpty", ""),
    badLockTimeout("LockTimeoutNotPlainDigits", "+5"),
};

class BadSettings : public ::testing::TestWithParam<BadSettingsCase>
{
};

TEST_P(BadSettings, OneErrorNamingTheFaultAndNothingWritten)
{
    const BadSettingsCase &c = GetParam();
    std::optional<FirebirdServer> server;
    if (c.needsFirebirdServer) {
        QString why;
        server = FirebirdServer::find(&why);
        REQUIRE_OR_SKIP(server, why);
    }
    Installation install;
    install.writeLogins(loginsWithPasswords());
    // A port that refuses connections: bound by us, never listening.
    const int held = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(held, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    getsockname(held, reinterpret_cast<sockaddr *>(&addr), &len);
    Context context{install, server, ntohs(addr.sin_port)};
    c.setup(context);

    const QMap<QString, QString> before = snapshot(install.dir());
    const QStringList qtBefore = QSqlDatabase::connectionNames();
    const QString message = creationError();
    close(held);
    RecordProperty("message", message.toStdString());

    for (QString text : c.mentions) {
        text.replace(QLatin1String("{aliases}"), aliasesPath())
            .replace(QLatin1String("{logins}"), loginsPath())
            .replace(QLatin1String("{dir}"), install.dir());
        EXPECT_TRUE(message.contains(text)) << "\"" << qPrintable(text) << "\" not in: " << qPrintable(message);
    }
    QStringList secrets;
    for (const auto id : pageIds)
        secrets << passwordOf(id);
    if (server)
        secrets << server->passwords.values();
    for (const QString &secret : secrets)
        EXPECT_FALSE(message.contains(secret)) << "a password in: " << qPrintable(message);

    EXPECT_EQ(snapshot(install.dir()), before);
    EXPECT_EQ(inSession(), QStringList());
    EXPECT_EQ(QSqlDatabase::connectionNames(), qtBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadSettings, ::testing::ValuesIn(badSettingsCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The values LOCK TIMEOUT takes, read as the settings reader reads values.
// (That the bound really applies is tested with a lock held elsewhere.)
TEST(LockTimeout, WholeSecondsFromZeroToAnHourAndTenWithoutTheKey)
{
    const struct
    {
        const char *line;
        int seconds;
    } cases[] = {{"", 10}, {"LOCK TIMEOUT=0", 0}, {"lock timeout = 3600", 3600}, {"LOCK TIMEOUT = '7'", 7},
                 {"LOCK TIMEOUT = 010 ", 10}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        Installation install;
        install.writeAliases(install.defaultAliases().replace(QLatin1String("\n\n"), QLatin1Char('\n') + QLatin1String(c.line) + QLatin1String("\n\n")));
        TdmData dm;
        for (auto *db : {&dm.dbSys, &dm.dbApp, &dm.dbStk, &dm.dbHis})
            EXPECT_EQ(db->lockTimeout(), c.seconds) << qPrintable(db->aliasName());
    }
}

// The one wider mode that is allowed: readable by an operators' group.
TEST(LoginsFile, GroupReadableIsAccepted)
{
    Installation install;
    install.writeLogins(loginsWithPasswords(), 0640);
    EXPECT_NO_THROW(TdmData());
}

// ---------------------------------------------------------------------------
// The two configuration files are trusted only when no one else can have
// written them: each case against aliases.conf and against logins.conf.

enum class ConfigFile { Aliases, Logins };

const char *marker = "Marker-Secret-v4Kx9";

struct TrustCase
{
    const char *name;
    // Turns the well-formed file at path (mode 0644 for aliases.conf, 0600
    // for logins.conf) into the case; returns why the case cannot be made
    // here, or nothing.
    std::function<QString(const QString &path, ConfigFile file)> setup;
    // Texts the refusal names; "{file}" stands for the file's path, "{me}"
    // for the user running the test. Empty: the file is accepted.
    QStringList aliasesMentions;
    QStringList loginsMentions;
};

void PrintTo(const TrustCase &c, std::ostream *os)
{
    *os << c.name;
}

QString changeMode(const QString &path, mode_t mode)
{
    if (chmod(QFile::encodeName(path).constData(), mode) != 0)
        return QStringLiteral("chmod failed");
    return {};
}

mode_t modeOf(const QString &path)
{
    struct stat st = {};
    lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

const TrustCase trustCases[] = {
    {"OwnedByAnotherUser",
     [](const QString &path, ConfigFile file) {
         const passwd *nobody = getpwnam("nobody");
         if (!nobody || nobody->pw_uid == geteuid())
             return QStringLiteral("there is no user nobody other than this one to give the file to");
         // Readable by our group, as an operators' group would have it.
         if (chown(QFile::encodeName(path).constData(), nobody->pw_uid, getegid()) != 0)
             return QStringLiteral("giving a file to another user needs root (CI runs as root)");
         return changeMode(path, file == ConfigFile::Logins ? 0640 : 0644);
     },
     {"{file}", "owned by nobody", "chown {me} {file}"},
     {"{file}", "owned by nobody", "chown {me} {file}"}},
    {"GroupWritable",
     [](const QString &path, ConfigFile) { return changeMode(path, modeOf(path) | S_IWGRP); },
     {"{file}", "permissions 0664", "chmod 644 {file}"},
     {"{file}", "permissions 0620", "chmod 600 {file}"}},
    {"WorldWritable",
     [](const QString &path, ConfigFile) { return changeMode(path, modeOf(path) | S_IWOTH); },
     {"{file}", "permissions 0646", "chmod 644 {file}"},
     {"{file}", "permissions 0602", "chmod 600 {file}"}},
    {"WorldReadable",
     [](const QString &path, ConfigFile) { return changeMode(path, modeOf(path) | S_IROTH); },
     {},
     {"{file}", "permissions 0604", "chmod 600 {file}"}},
    {"GroupReadable",
     [](const QString &path, ConfigFile) { return changeMode(path, modeOf(path) | S_IRGRP); },
     {},
     {}},
    {"SymbolicLink",
     [](const QString &path, ConfigFile) {
         const QString real = path + QStringLiteral(".real");
         if (!QFile::rename(path, real) || !QFile::link(real, path))
             return QStringLiteral("cannot make the link");
         return QString();
     },
     {"{file}", "symbolic link", "regular file"},
     {"{file}", "symbolic link", "regular file"}},
    {"Directory",
     [](const QString &path, ConfigFile) {
         if (!QFile::remove(path) || !QDir().mkdir(path))
             return QStringLiteral("cannot make the directory");
         return QString();
     },
     {"{file}", "a directory", "regular file"},
     {"{file}", "a directory", "regular file"}},
    // The FIFO itself is made by the test, which watches that nothing blocks
    // in opening it.
    {"Fifo",
     [](const QString &path, ConfigFile) { return QFile::remove(path) ? QString() : QStringLiteral("cannot remove"); },
     {"{file}", "named pipe", "regular file"},
     {"{file}", "named pipe", "regular file"}},
    {"OverOneMiB",
     [](const QString &path, ConfigFile) {
         QFile f(path);
         if (!f.open(QIODevice::Append))
             return QStringLiteral("cannot append");
         const QByteArray comment = "; " + QByteArray(77, 'x') + '\n';
         for (int i = 0; i < 1024 * 1024 / comment.size() + 1; ++i)
             f.write(comment);
         return QString();
     },
     {"{file}", "larger than 1 MiB"},
     {"{file}", "larger than 1 MiB"}},
};

class TrustedFiles : public ::testing::TestWithParam<TrustCase>
{
};

TEST_P(TrustedFiles, RefusedNamingTheFaultAndTheFixWithoutQuotingTheFile)
{
    const TrustCase &c = GetParam();
    const passwd *self = getpwuid(geteuid());
    ASSERT_NE(self, nullptr);
    const QString me = QString::fromLocal8Bit(self->pw_name);
    QString skipped;
    for (const ConfigFile file : {ConfigFile::Aliases, ConfigFile::Logins}) {
        SCOPED_TRACE(file == ConfigFile::Aliases ? "aliases.conf" : "logins.conf");
        Installation install;
        // The marker stands for every value of the two files.
        QString aliases = install.defaultAliases();
        aliases.replace(QStringLiteral("DRIVER="), QStringLiteral("NOTE=%1\nDRIVER=").arg(QLatin1String(marker)));
        install.writeAliases(aliases);
        install.writeLogins(loginsWithPasswords() + QStringLiteral("[CLEARING]\nPASSWORD HASH = %1\n").arg(QLatin1String(marker)));
        const QString path = file == ConfigFile::Aliases ? aliasesPath() : loginsPath();
        ASSERT_EQ(modeOf(path), file == ConfigFile::Aliases ? 0644u : 0600u);

        const QString unavailable = c.setup(path, file);
        if (!unavailable.isEmpty()) {
            skipped = unavailable;
            continue;
        }
        std::optional<Fifo> fifo;
        if (QLatin1String(c.name) == QLatin1String("Fifo")) {
            fifo.emplace(path);
            ASSERT_TRUE(fifo->made());
        }

        const QStringList &mentions = file == ConfigFile::Aliases ? c.aliasesMentions : c.loginsMentions;
        QString message;
        try {
            TdmData dm;
        } catch (const DatabaseError &e) {
            message = e.message();
        }
        if (fifo) {
            EXPECT_FALSE(fifo->stop()) << "opening the FIFO blocked";
        }
        if (mentions.isEmpty()) {
            EXPECT_EQ(message, QString()) << "the file is refused";
            continue;
        }
        ASSERT_FALSE(message.isEmpty()) << "the file is accepted";
        RecordProperty(file == ConfigFile::Aliases ? "aliases" : "logins", message.toStdString());
        for (QString text : mentions) {
            text.replace(QLatin1String("{file}"), path).replace(QLatin1String("{me}"), me);
            EXPECT_TRUE(message.contains(text)) << "\"" << qPrintable(text) << "\" not in: " << qPrintable(message);
        }
        EXPECT_FALSE(message.contains(QLatin1String(marker))) << qPrintable(message);
        for (const auto id : pageIds)
            EXPECT_FALSE(message.contains(passwordOf(id))) << qPrintable(message);
    }
    if (!skipped.isEmpty())
        GTEST_SKIP() << qPrintable(skipped);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrustedFiles, ::testing::ValuesIn(trustCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A database that cannot be written is refused when it opens, before any run
// could empty the databases opened before it.

// Root can write any file, so as root the installation's files are handed to
// nobody and the probe runs as nobody; as another user it runs as that user.
bool runningAsRoot()
{
    return geteuid() == 0;
}

void handToProbeUser(const QString &path)
{
    if (!runningAsRoot())
        return;
    const passwd *user = getpwnam("nobody");
    const group *grp = getgrnam("nogroup");
    ASSERT_TRUE(user && grp) << "no user nobody or group nogroup";
    ASSERT_EQ(chown(QFile::encodeName(path).constData(), user->pw_uid, grp->gr_gid), 0) << qPrintable(path);
}

// Opens the data module in a process of the probe user; its exit code
// (0 opened, 1 database error) and what it printed.
std::pair<int, QString> openAsProbeUser()
{
    QProcess p;
    if (runningAsRoot())
        p.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                            QStringLiteral("--clear-groups"), QStringLiteral(OPEN_PROBE)});
    else
        p.start(QStringLiteral(OPEN_PROBE), {});
    if (!p.waitForFinished(60000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

struct ReadOnlySqliteCase
{
    const char *name;
    // Makes the stock database read-only for the probe user; returns the
    // stock alias's SERVER NAME.
    std::function<QString(Installation &)> setup;
    const char *reason; // nullptr: the connections open
};

void PrintTo(const ReadOnlySqliteCase &c, std::ostream *os)
{
    *os << c.name;
}

const ReadOnlySqliteCase readOnlySqliteCases[] = {
    {"Writable", [](Installation &install) { return install.databaseFile(DatabasePageId::Stock); }, nullptr},
    {"FileWriteProtected",
     [](Installation &install) {
         const QString file = install.databaseFile(DatabasePageId::Stock);
         chmod(QFile::encodeName(file).constData(), 0444);
         return file;
     },
     "the file cannot be written"},
    // SQLite opens the file read-write but cannot create its journal beside it.
    {"DirectoryNotWritable",
     [](Installation &install) {
         const QString dir = install.dir() + QStringLiteral("/locked");
         const QString file = dir + QStringLiteral("/stock.db");
         QDir().mkdir(dir);
         QFile::rename(install.databaseFile(DatabasePageId::Stock), file);
         chmod(QFile::encodeName(dir).constData(), 0555); // owned by root as root
         return file;
     },
     "its directory cannot be written"},
};

class ReadOnlySqlite : public ::testing::TestWithParam<ReadOnlySqliteCase>
{
};

TEST_P(ReadOnlySqlite, RefusedWhenOpenedAndNothingWritten)
{
    const ReadOnlySqliteCase &c = GetParam();
    Installation install;
    install.writeLogins(loginsWithPasswords());
    chmod(QFile::encodeName(install.dir()).constData(), 0755);
    handToProbeUser(install.dir());
    handToProbeUser(loginsPath());
    for (const auto id : pageIds)
        handToProbeUser(install.databaseFile(id));
    const QString stock = c.setup(install);
    install.writeAliases(aliasesWith(install, std::nullopt,
                                     {{QStringLiteral("VarnStk"),
                                       QStringLiteral("[VarnStk]\nDRIVER=QSQLITE\nSERVER NAME=%1\n\n").arg(stock)}}));
    const QMap<QString, QString> before = snapshot(install.dir());

    const auto [exitCode, output] = openAsProbeUser();
    if (!c.reason) {
        EXPECT_EQ(exitCode, 0) << qPrintable(output);
        EXPECT_TRUE(output.startsWith(QLatin1String("OPEN"))) << qPrintable(output);
    } else {
        EXPECT_EQ(exitCode, 1) << qPrintable(output);
        for (const QString &text : {QStringLiteral("ERROR Database VaDataStk (alias VarnStk): the database %1 is read-only: ").arg(stock),
                                    QString::fromLatin1(c.reason)})
            EXPECT_TRUE(output.contains(text)) << "\"" << qPrintable(text) << "\" not in: " << qPrintable(output);
    }
    // Not a byte of any database changed: the check of the databases opened
    // before writes nothing, and no statement ran.
    EXPECT_EQ(snapshot(install.dir()), before);
    chmod(QFile::encodeName(install.dir() + QStringLiteral("/locked")).constData(), 0755);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadOnlySqlite, ::testing::ValuesIn(readOnlySqliteCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A Firebird database in read-only mode binds root too.
TEST(ReadOnlyFirebird, ReadOnlyModeIsRefusedWhenOpened)
{
    QString why;
    const auto server = FirebirdServer::find(&why);
    REQUIRE_OR_SKIP(server, why);
    Installation install;
    install.useFirebird(*server);
    const QString stock = server->url(install.databaseFile(DatabasePageId::Stock));
    {
        // gfix reads the password from a file, never from its command line.
        QTemporaryDir secret;
        const QString passwordFile = secret.filePath(QStringLiteral("password"));
        QFile file(passwordFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(server->passwords.value(QStringLiteral("SYSDBA")).toUtf8());
        file.close();
        QProcess gfix;
        gfix.start(QStringLiteral("gfix"), {QStringLiteral("-mode"), QStringLiteral("read_only"), QStringLiteral("-user"),
                                            QStringLiteral("SYSDBA"), QStringLiteral("-fetch_password"), passwordFile, stock});
        ASSERT_TRUE(gfix.waitForFinished(60000));
        ASSERT_EQ(gfix.exitCode(), 0) << gfix.readAllStandardOutput().constData() << gfix.readAllStandardError().constData();
    }

    const QString message = creationError();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Database VaDataStk (alias VarnStk): the database %1 is read-only: ").arg(stock)))
        << qPrintable(message);
    EXPECT_TRUE(message.contains(QLatin1String("read-only mode"))) << qPrintable(message);
    EXPECT_EQ(inSession(), QStringList());
    for (const auto id : pageIds)
        EXPECT_EQ(install.emptyTables(id), QStringList()) << qPrintable(databasePage(id).databaseName);
}

} // namespace
