// The data module: the four database connections and one query for each.
#pragma once

#include "platform/database.h"

class TdmData
{
public:
    // Opens the connections one at a time in the order system, application,
    // stock, history. The first that fails closes those opened before and
    // its DatabaseError leaves the constructor: no module exists then.
    TdmData();
    ~TdmData();
    TdmData(const TdmData &) = delete;
    TdmData &operator=(const TdmData &) = delete;

    // Components, in their stored order; destroyed in reverse, so the
    // history connection closes first and the system connection last.
    platform::Database dbSys, dbApp, dbStk;
    platform::Query qrySys, qryApp, qryStk;
    platform::Database dbHis;
    platform::Query qryHis;
};

extern TdmData *dmData;
