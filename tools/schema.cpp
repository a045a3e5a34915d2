/*
 * Builds the tables of one database in two ways: as script text for either dialect, or by running
 * the statements through Qt SQL into a new SQLite file. Both ways take the table list from
 * allTables() and the statements from tableStatements(), so the columns and row contents agree. A
 * caller that has only a key turns it into the page id with pageIdFromKey() first.
 */
#include "schema.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

QStringList tableStatements(const QString &table, SqlDialect dialect, int rows)
{
    QStringList statements{
        QStringLiteral("CREATE TABLE %1 (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40))").arg(table)};
    // Needed for SQLite as well as for speed: the recursive query starts from SELECT 1
    // unconditionally, so a count of 0 would still insert one row. With 3 the rows are 'row 1' to
    // 'row 3'.
    if (rows <= 0)
        return statements;
    if (dialect == SqlDialect::SQLite)
        statements << QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                                     "INSERT INTO %1 SELECT i, 'row ' || i FROM n")
                          .arg(table)
                          .arg(rows);
    else
        statements << QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= %2) DO BEGIN "
                                     "INSERT INTO %1 VALUES (:i, 'row ' || :i); i = i + 1; END END")
                          .arg(table)
                          .arg(rows);
    return statements;
}

} // namespace

QString schemaScript(DatabasePageId id, SqlDialect dialect, int rows, const QStringList &grantees)
{
    QString script;
    // The Firebird block holds semicolons of its own, so isql must split statements at ^ instead.
    const QString end = dialect == SqlDialect::Firebird ? QStringLiteral("^\n") : QStringLiteral(";\n");
    if (dialect == SqlDialect::Firebird)
        script += QStringLiteral("SET TERM ^ ;\n");
    for (const QString &table : allTables(id)) {
        for (const QString &statement : tableStatements(table, dialect, rows))
            script += statement + end;
        for (const QString &grantee : grantees)
            script += QStringLiteral("GRANT DELETE, SELECT ON %1 TO %2").arg(table, grantee) + end;
    }
    if (dialect == SqlDialect::Firebird)
        script += QStringLiteral("SET TERM ; ^\nCOMMIT;\n");
    return script;
}

QString createSqliteDatabase(const QString &path, DatabasePageId id, int rows)
{
    if (QFileInfo::exists(path))
        return QStringLiteral("%1 exists already").arg(path);
    const QString name = QStringLiteral("schema-") + path;
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            // One transaction covers all tables; after an error it is not committed, and closing
            // the connection rolls it back.
            db.transaction();
            for (const QString &table : allTables(id)) {
                for (const QString &statement : tableStatements(table, SqlDialect::SQLite, rows)) {
                    if (!query.exec(statement)) {
                        error = QStringLiteral("%1: %2").arg(statement, query.lastError().text());
                        break;
                    }
                }
                // The inner break leaves only the statement loop, so the table loop needs its own
                // check.
                if (!error.isEmpty())
                    break;
            }
            if (error.isEmpty())
                db.commit();
            query.finish();
            db.close();
        }
    }
    // Must come after the block above: db and query have to be destroyed before their connection
    // is removed.
    QSqlDatabase::removeDatabase(name);
    return error;
}

bool pageIdFromKey(const QString &key, DatabasePageId &id)
{
    for (const auto &page : databasePages()) {
        if (page.key == key) {
            id = page.id;
            return true;
        }
    }
    // An unknown key leaves id untouched.
    return false;
}
