// The table groups of the four databases: what each check list offers and the
// tables that each item empties. The check lists, the clearing run and the
// demo and test databases all take the names from here.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

struct TableGroup
{
    QString caption;    // the check list item's text
    QStringList tables; // emptied in this order, one "Delete From" each
};

enum class DatabasePageId { System, Application, Stock, History };

struct DatabasePageInfo
{
    DatabasePageId id;
    QString key;          // short name used by tools: sys, app, stk, his
    QString tabCaption;   // "GDB System" ...
    QString alias;        // VarnSys ...
    QString databaseName; // VaDataSys ...
    QString userName;     // the built-in login
    QList<TableGroup> groups;
};

// The pages in the order system, application, stock, history.
const std::array<DatabasePageInfo, 4> &databasePages();
const DatabasePageInfo &databasePage(DatabasePageId id);

// The tables of the "Clear File Access / Type" box, on the system database.
const QStringList &fileAccessTables();

QString deleteStatement(const QString &table);

// Every table of one database: its groups' tables, and for the system
// database the box's tables after them.
QStringList allTables(DatabasePageId id);
