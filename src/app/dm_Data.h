// The data module: the four database connections and one query for each.
#pragma once

#include "platform/database.h"

#include <memory>

class TdmData
{
public:
    // Opens the connections one at a time in the order system, application,
    // stock, history. The first that fails closes those opened before and
    // its DatabaseError leaves the constructor: no module exists then.
    TdmData();
    ~TdmData();

    // Components, in their stored order; destroyed in reverse, so the
    // history connection closes first and the system connection last.
private:
    std::unique_ptr<platform::Database> m_dbSys, m_dbApp, m_dbStk;
    std::unique_ptr<platform::Query> m_qrySys, m_qryApp, m_qryStk;
    std::unique_ptr<platform::Database> m_dbHis;
    std::unique_ptr<platform::Query> m_qryHis;

public:
    platform::Database *const dbSys, *const dbApp, *const dbStk;
    platform::Query *const qrySys, *const qryApp, *const qryStk;
    platform::Database *const dbHis;
    platform::Query *const qryHis;
};

extern TdmData *dmData;
