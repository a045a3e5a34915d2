// The demo and test databases: every table of the table groups, with rows.
#pragma once

#include "uni_TableGroups.h"

#include <QString>
#include <QStringList>

enum class SqlDialect { SQLite, Firebird };

// A script that creates the tables of one database and fills each with rows;
// for Firebird it ends with COMMIT and grants DELETE and SELECT to grantees.
QString schemaScript(DatabasePageId id, SqlDialect dialect, int rows, const QStringList &grantees = {});

// Creates a new SQLite database file holding the tables of one database.
// Returns an error text, empty on success. An existing file is refused.
QString createSqliteDatabase(const QString &path, DatabasePageId id, int rows);

bool pageIdFromKey(const QString &key, DatabasePageId &id);
