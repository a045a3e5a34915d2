#include "dm_Data.h"

#include "uni_Settings.h"
#include "uni_TableGroups.h"

TdmData *dmData = nullptr;

namespace {

std::unique_ptr<platform::Database> connection(DatabasePageId id)
{
    const auto &page = databasePage(id);
    return std::make_unique<platform::Database>(page.alias, page.databaseName, page.userName);
}

std::unique_ptr<platform::Query> query(DatabasePageId id)
{
    return std::make_unique<platform::Query>(databasePage(id).databaseName);
}

} // namespace

TdmData::TdmData()
    : m_dbSys(connection(DatabasePageId::System))
    , m_dbApp(connection(DatabasePageId::Application))
    , m_dbStk(connection(DatabasePageId::Stock))
    , m_qrySys(query(DatabasePageId::System))
    , m_qryApp(query(DatabasePageId::Application))
    , m_qryStk(query(DatabasePageId::Stock))
    , m_dbHis(connection(DatabasePageId::History))
    , m_qryHis(query(DatabasePageId::History))
    , dbSys(m_dbSys.get())
    , dbApp(m_dbApp.get())
    , dbStk(m_dbStk.get())
    , qrySys(m_qrySys.get())
    , qryApp(m_qryApp.get())
    , qryStk(m_qryStk.get())
    , dbHis(m_dbHis.get())
    , qryHis(m_qryHis.get())
{
    // Loaded: the stored connections open now, in order. If one throws, the
    // members already built are destroyed, closing what was opened.
    platform::Session::defaultSession().setAliasConfiguration(aliasConfiguration());
    dbSys->open(connectionLogin);
    dbApp->open(connectionLogin);
    dbStk->open(connectionLogin);
    dbHis->open(connectionLogin);
}

TdmData::~TdmData() = default;
