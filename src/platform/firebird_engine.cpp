// Firebird: the read-only check and the statements, through the client
// library on the QIBASE driver's attachment. The driver's own transactions
// take no parameters and wait for a lock without limit, so statements do not
// go through QSqlQuery here.

#include "platform/database_engine.h"

#include "platform/application.h"

#include <QByteArray>
#include <QSqlDriver>
#include <QStringList>
#include <QVariant>

#include <ibase.h>

namespace platform {

namespace {

QString firebirdStatusText(const ISC_STATUS *status)
{
    QStringList lines;
    char buffer[1024];
    const ISC_STATUS *next = status;
    while (fb_interpret(buffer, sizeof buffer, &next) > 0)
        lines << QString::fromUtf8(buffer);
    return lines.isEmpty() ? QStringLiteral("Firebird reported an error") : lines.join(QLatin1Char('\n'));
}

isc_db_handle firebirdHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    // Qt declares the handle by its typedef, so its metatype may be named
    // after the underlying integer ("uint") rather than "isc_db_handle".
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "isc_db_handle") != 0 && handle.metaType() != QMetaType::fromType<isc_db_handle>()))
        throw DatabaseError(QStringLiteral("the QIBASE driver gives no Firebird handle for %1").arg(db.databaseName()));
    const isc_db_handle attachment = *static_cast<const isc_db_handle *>(handle.constData());
    if (!attachment)
        throw DatabaseError(QStringLiteral("%1 is not attached").arg(db.databaseName()));
    return attachment;
}

bool firebirdReadOnly(isc_db_handle attachment)
{
    ISC_STATUS_ARRAY status = {};
    const ISC_SCHAR item = isc_info_db_read_only;
    ISC_SCHAR answer[16] = {};
    if (isc_database_info(status, &attachment, 1, &item, sizeof answer, answer))
        throw DatabaseError(firebirdStatusText(status));
    if (answer[0] != isc_info_db_read_only)
        throw DatabaseError(QStringLiteral("the server does not tell whether the database is read-only"));
    const short length = static_cast<short>(isc_vax_integer(answer + 1, 2));
    return isc_vax_integer(answer + 3, length) != 0;
}

// The transaction of one statement: the same snapshot isolation as the
// QIBASE driver's own transactions, writing, and waiting for a lock held by
// another transaction at most the given seconds (0: failing at once).
// Read committed would gain nothing here: on Firebird 3 a statement that has
// waited for a row fails with an update conflict when the other transaction
// commits, in either mode, and goes on in either when it rolls back; the
// snapshot gives the one statement a single consistent view.
QByteArray firebirdTransactionParameters(int lockTimeout)
{
    QByteArray tpb;
    tpb += char(isc_tpb_version3);
    tpb += char(isc_tpb_write);
    tpb += char(isc_tpb_concurrency);
    if (lockTimeout == 0) {
        tpb += char(isc_tpb_nowait);
    } else {
        tpb += char(isc_tpb_wait);
        tpb += char(isc_tpb_lock_timeout);
        tpb += char(4);
        for (int i = 0; i < 4; ++i) // little-endian, as the client library reads it
            tpb += char((lockTimeout >> (8 * i)) & 0xff);
    }
    return tpb;
}

// Rows the executed statement inserted, updated or deleted.
int firebirdRecordCount(isc_stmt_handle *stmt)
{
    ISC_STATUS_ARRAY status = {};
    const ISC_SCHAR item = isc_info_sql_records;
    ISC_SCHAR answer[128] = {};
    if (isc_dsql_sql_info(status, stmt, 1, &item, sizeof answer, answer) || answer[0] != isc_info_sql_records)
        return -1;
    int rows = 0;
    const ISC_SCHAR *p = answer + 3;
    const ISC_SCHAR *const end = answer + sizeof answer;
    while (p + 3 <= end && *p != isc_info_end) {
        const ISC_SCHAR kind = *p++;
        const short length = static_cast<short>(isc_vax_integer(p, 2));
        p += 2;
        if (length < 0 || p + length > end)
            return -1;
        if (kind == isc_info_req_insert_count || kind == isc_info_req_update_count || kind == isc_info_req_delete_count)
            rows += isc_vax_integer(p, length);
        p += length;
    }
    return rows;
}

// A query's statement object on Firebird is a DSQL statement handle on the
// connection's attachment: allocated by the first statement, prepared anew
// for each one in that statement's own transaction, and dropped by finish
// and after a failure, so that a closed or failed query keeps nothing
// prepared on the server (a prepared statement holds its tables' metadata).
class FirebirdStatement final : public Statement
{
public:
    FirebirdStatement(isc_db_handle attachment, int lockTimeout)
        : m_attachment(attachment)
        , m_tpb(firebirdTransactionParameters(lockTimeout))
    {
    }
    ~FirebirdStatement() override { finish(); }
    FirebirdStatement(const FirebirdStatement &) = delete;
    FirebirdStatement &operator=(const FirebirdStatement &) = delete;

    // The transaction is committed at once; on failure it is rolled back at
    // once and DatabaseError carries Firebird's message.
    int execute(const QString &sql) override
    {
        m_active = false;
        ISC_STATUS_ARRAY status = {};
        isc_tr_handle transaction = 0;
        const auto fail = [&]() {
            const QString message = firebirdStatusText(status);
            ISC_STATUS_ARRAY ignored = {};
            finish();
            if (transaction)
                isc_rollback_transaction(ignored, &transaction);
            throw DatabaseError(message);
        };
        if (isc_start_transaction(status, &transaction, 1, &m_attachment, static_cast<unsigned short>(m_tpb.size()),
                                  m_tpb.constData()))
            fail();
        const QByteArray text = sql.toUtf8();
        if (!m_stmt && isc_dsql_allocate_statement(status, &m_attachment, &m_stmt))
            fail();
        if (isc_dsql_prepare(status, &transaction, &m_stmt, 0, text.constData(), SQL_DIALECT_V6, nullptr))
            fail();
        if (isc_dsql_execute(status, &transaction, &m_stmt, SQLDA_VERSION1, nullptr))
            fail();
        const int rows = firebirdRecordCount(&m_stmt);
        if (isc_commit_transaction(status, &transaction))
            fail();
        m_active = true;
        return rows;
    }

    bool active() const override { return m_active; }

    void finish() override
    {
        m_active = false;
        if (m_stmt) {
            ISC_STATUS_ARRAY ignored = {};
            isc_dsql_free_statement(ignored, &m_stmt, DSQL_drop);
            m_stmt = 0;
        }
    }

private:
    isc_db_handle m_attachment;
    QByteArray m_tpb;
    isc_stmt_handle m_stmt = 0;
    bool m_active = false;
};

} // namespace

QString firebirdReadOnlyReason(const QSqlDatabase &db)
{
    if (firebirdReadOnly(firebirdHandle(db)))
        return QStringLiteral("it is in read-only mode (gfix -mode read_write makes it writable)");
    return {};
}

std::unique_ptr<Statement> firebirdStatement(const QSqlDatabase &db, int lockTimeout)
{
    return std::make_unique<FirebirdStatement>(firebirdHandle(db), lockTimeout);
}

} // namespace platform
