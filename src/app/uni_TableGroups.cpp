/*
 * Builds the fixed catalogue that says which tables belong to which check list item in each of the
 * four databases. Four local helpers each return one database's groups, and databasePages() joins
 * them with the connection details in one static array made on the first call. The other lookups
 * read that array: databasePage() indexes it by enum value and allTables() flattens a page's
 * groups into one list. No database is opened here; deleteStatement() only builds the SQL text for
 * a caller to run.
 */
#include "uni_TableGroups.h"

namespace {

// Runs once, while databasePages() fills its array. Its six groups hold eight tables, as the last
// one covers three. The file access tables are not among them, since they belong to a separate
// box; allTables() adds them for this database.
QList<TableGroup> systemGroups()
{
    return {
        {QStringLiteral("Region"), {QStringLiteral("MAS_Region")}},
        {QStringLiteral("Store Type"), {QStringLiteral("MAS_StoreType")}},
        {QStringLiteral("Store"), {QStringLiteral("MAS_Store")}},
        {QStringLiteral("User Group"), {QStringLiteral("MAS_UserGroup")}},
        {QStringLiteral("Group Access"), {QStringLiteral("MAS_UserGroupAccess")}},
        {QStringLiteral("* MOBILE MESSAGER"),
         {QStringLiteral("MAS_Mobile_User"), QStringLiteral("MAS_Mobile_User_List"), QStringLiteral("MAS_Service_Provider")}},
    };
}

// The largest set by groups, 24 of them with 37 tables. Most items empty a single table, but User
// and Measurement take a second, linked one along, and Stock covers twelve. A table left out of
// its group here is also missing from allTables(), so both ways of clearing follow an edit made in
// this list.
QList<TableGroup> applicationGroups()
{
    return {
        {QStringLiteral("Terminal Class"), {QStringLiteral("MAS_WSClass")}},
        {QStringLiteral("Terminal"), {QStringLiteral("MAS_WorkStation")}},
        {QStringLiteral("User"), {QStringLiteral("MAS_User"), QStringLiteral("MAS_User_Link")}},
        {QStringLiteral("Shift"), {QStringLiteral("MAS_Shift")}},
        {QStringLiteral("Payment"), {QStringLiteral("MAS_Payment")}},
        {QStringLiteral("Discount"), {QStringLiteral("MAS_Discount")}},
        {QStringLiteral("Premium"), {QStringLiteral("MAS_Premium")}},
        {QStringLiteral("Money Note"), {QStringLiteral("MAS_MoneyNote")}},
        {QStringLiteral("Foreign Rate"), {QStringLiteral("MAS_Exchange")}},
        {QStringLiteral("Price Level"), {QStringLiteral("MAS_PriceLevel")}},
        {QStringLiteral("Supplier"), {QStringLiteral("MAS_Supplier")}},
        {QStringLiteral("Brand"), {QStringLiteral("MAS_Brand")}},
        {QStringLiteral("Category"), {QStringLiteral("MAS_Category")}},
        {QStringLiteral("Group"), {QStringLiteral("MAS_Group")}},
        {QStringLiteral("Department"), {QStringLiteral("MAS_Department")}},
        {QStringLiteral("Attribute & Size"), {QStringLiteral("MAS_ColorSize")}},
        {QStringLiteral("Measurement"), {QStringLiteral("MAS_Measurement"), QStringLiteral("MAS_Measurement_Link")}},
        {QStringLiteral("Stock"),
         {QStringLiteral("MAS_Stock"), QStringLiteral("TMP_Stock"), QStringLiteral("MAS_Stock_CS"),
          QStringLiteral("MAS_Stock_HM"), QStringLiteral("MAS_Stock_Price"), QStringLiteral("MAS_Stock_Supp"),
          QStringLiteral("MAS_Stock_Weight"), QStringLiteral("MAS_Purchase_Amount"), QStringLiteral("MAS_Stock_Purc_Amt"),
          QStringLiteral("MAS_Stock_Barcode"), QStringLiteral("MAS_Stock_Alu"), QStringLiteral("MAS_Stock_Price_M")}},
        {QStringLiteral("Class"), {QStringLiteral("MAS_Class")}},
        {QStringLiteral("Type"), {QStringLiteral("MAS_Type")}},
        {QStringLiteral("Customer"), {QStringLiteral("MAS_Customer")}},
        {QStringLiteral("Terms"), {QStringLiteral("MAS_Terms")}},
        {QStringLiteral("Reason"), {QStringLiteral("MAS_Reason")}},
        {QStringLiteral("Shelf"), {QStringLiteral("MAS_Shelf")}},
    };
}

// Sixteen groups with 31 tables. Prefixes do not mark the database: STK_, SAL_, POS_ and even one
// MAS_ table stand here together, so look a table up by its group and not by its prefix.
QList<TableGroup> stockGroups()
{
    return {
        {QStringLiteral("Master & Details Ledger"),
         {QStringLiteral("STK_MLedger"), QStringLiteral("STK_SLedger"), QStringLiteral("TMP_MLedger"),
          QStringLiteral("TMP_SLedger"), QStringLiteral("STK_Reference"), QStringLiteral("STK_SLedger_SN")}},
        {QStringLiteral("MTD & YTD Stock Movement"), {QStringLiteral("STK_Movement"), QStringLiteral("STK_Movement_SN")}},
        {QStringLiteral("Last Month Stock Movement"), {QStringLiteral("STK_Movement_LMth")}},
        {QStringLiteral("Last Year Stock Movement"), {QStringLiteral("STK_Movement_LYr")}},
        {QStringLiteral("Latest Supplie Stock Information"), {QStringLiteral("STK_Stock_Supp")}},
        {QStringLiteral("Customer DTD Balance"), {QStringLiteral("SAL_Customer_Bal")}},
        {QStringLiteral("Customer Last Day Balance"), {QStringLiteral("SAL_Customer_Bal_LDay")}},
        {QStringLiteral("Customer Last Month Balance"), {QStringLiteral("SAL_Customer_Bal_LMth")}},
        {QStringLiteral("Customer Last Year Balance"), {QStringLiteral("SAL_Customer_Bal_LYr")}},
        {QStringLiteral("Customer Daily Log File"), {QStringLiteral("SAL_Customer_Log")}},
        {QStringLiteral("Front POS Sales Transaction"),
         {QStringLiteral("POS_CloseInfo"), QStringLiteral("POS_Payment"), QStringLiteral("POS_PaySumm"),
          QStringLiteral("POS_Sales"), QStringLiteral("POS_SalesDtl"), QStringLiteral("POS_TransVoid"),
          QStringLiteral("POS_Counter"), QStringLiteral("STK_Date_Update")}},
        {QStringLiteral("Master Table Updated Record"), {QStringLiteral("MAS_Date_Update")}},
        {QStringLiteral("Periodic Processing History"), {QStringLiteral("Stk_Period_Close")}},
        {QStringLiteral("Customer Point Adjustment"), {QStringLiteral("AR_Customer_Point_Adj")}},
        {QStringLiteral("* POLLING MODULE"), {QStringLiteral("POL_Station"), QStringLiteral("POL_Station_Job")}},
        {QStringLiteral("* ACCOUNTING LINK"), {QStringLiteral("ACC_Station"), QStringLiteral("ACC_Station_Job")}},
    };
}

// One table for each of the four items. The mixed-case names reach the SQL exactly as spelled
// here.
QList<TableGroup> historyGroups()
{
    return {
        {QStringLiteral("Front POS Electronic Audit Roll"), {QStringLiteral("CtrAudit")}},
        {QStringLiteral("Stock Take Listing"), {QStringLiteral("Mas_Stock_Take")}},
        {QStringLiteral("Front POS Activities Log"), {QStringLiteral("Pos_Activities")}},
        {QStringLiteral("Stock Cost/Price Log"), {QStringLiteral("Mas_Stock_Log")}},
    };
}

} // namespace

// The reference stays valid until the program ends, so callers may keep it, or references to
// single pages, without copying.
const std::array<DatabasePageInfo, 4> &databasePages()
{
    // Entries must stand in the order of the DatabasePageId enumerators, because databasePage()
    // uses the enum value as the index. Swapping two entries would still compile, yet hand out the
    // wrong alias, login and tables. The history page has a different built-in user name from the
    // other three.
    static const std::array<DatabasePageInfo, 4> pages{{
        {DatabasePageId::System, QStringLiteral("sys"), QStringLiteral("GDB System"), QStringLiteral("VarnSys"),
         QStringLiteral("VaDataSys"), QStringLiteral("ZEVDBA"), systemGroups()},
        {DatabasePageId::Application, QStringLiteral("app"), QStringLiteral("GDB Application"),
         QStringLiteral("VarnApp"), QStringLiteral("VaDataApp"), QStringLiteral("ZEVDBA"), applicationGroups()},
        {DatabasePageId::Stock, QStringLiteral("stk"), QStringLiteral("GDB Stock"), QStringLiteral("VarnStk"),
         QStringLiteral("VaDataStk"), QStringLiteral("ZEVDBA"), stockGroups()},
        {DatabasePageId::History, QStringLiteral("his"), QStringLiteral("GDB History"), QStringLiteral("VarnHis"),
         QStringLiteral("VaDataHis"), QStringLiteral("SYSDBA"), historyGroups()},
    }};
    return pages;
}

const DatabasePageInfo &databasePage(DatabasePageId id)
{
    // System is 0 and History is 3, matching the four slots. The index is not range checked, so an
    // id cast from another number must lie within 0 to 3.
    return databasePages()[static_cast<size_t>(id)];
}

const QStringList &fileAccessTables()
{
    // Kept apart from systemGroups() so that these tables get no check list item of their own.
    static const QStringList tables{QStringLiteral("MAS_FileAccess"), QStringLiteral("MAS_FileType1"),
                                    QStringLiteral("MAS_FileType2"), QStringLiteral("MAS_FileType3")};
    return tables;
}

// The name is appended as it stands, without quotes, so it must be a table name that SQL accepts
// bare. MAS_Region gives "Delete From MAS_Region", which has no Where clause and so empties the
// whole table.
QString deleteStatement(const QString &table)
{
    return QStringLiteral("Delete From ") + table;
}

// Keeps the order of the groups and of the tables within each one, and removes no duplicates. For
// System that is the eight group tables followed by the four box tables, twelve in all; History
// gives just its four.
QStringList allTables(DatabasePageId id)
{
    QStringList tables;
    for (const auto &group : databasePage(id).groups)
        tables += group.tables;
    if (id == DatabasePageId::System)
        tables += fileAccessTables();
    return tables;
}
