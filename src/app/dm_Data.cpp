#include "dm_Data.h"

#include "uni_Settings.h"
#include "uni_TableGroups.h"

TdmData *dmData = nullptr;

namespace {

platform::Database connection(DatabasePageId id)
{
    const auto &page = databasePage(id);
    return platform::Database(page.alias, page.databaseName, page.userName);
}

platform::Query query(DatabasePageId id)
{
    return platform::Query(databasePage(id).databaseName);
}

} // namespace

TdmData::TdmData()
    : dbSys(connection(DatabasePageId::System))
    , dbApp(connection(DatabasePageId::Application))
    , dbStk(connection(DatabasePageId::Stock))
    , qrySys(query(DatabasePageId::System))
    , qryApp(query(DatabasePageId::Application))
    , qryStk(query(DatabasePageId::Stock))
    , dbHis(connection(DatabasePageId::History))
    , qryHis(query(DatabasePageId::History))
{
    // Loaded: the stored connections open now, in order. If one throws, the
    // members already built are destroyed, closing what was opened.
    platform::Session::defaultSession().setAliasConfiguration(aliasConfiguration());
    dbSys.open(connectionLogin);
    dbApp.open(connectionLogin);
    dbStk.open(connectionLogin);
    dbHis.open(connectionLogin);
}

TdmData::~TdmData() = default;
