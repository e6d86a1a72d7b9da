/*
 * Wraps a libpq connection: opens it, runs statements with bound values and turns failed results
 * into exceptions. A new session, whether from open(), ensureReady() or recoverIfLost(), passes
 * through afterConnect(), which attaches the notice receiver, renews the cancel handle, raises the
 * session number and runs the hook. Both exec() overloads end in run(), which calls ensureReady()
 * before sending and recoverIfLost() after an ordinary failure. While m_inHook is set, neither of
 * these resets the connection.
 */
#include "platform/db/connection.h"

#include "platform/db/cancelstate.h"
#include "platform/db/dberror.h"

#include <libpq-fe.h>

namespace db {

Connection::Connection(ConnectionParams params)
    : m_params(std::move(params))
    , m_cancel(std::make_shared<Canceller::State>())
{
}

Connection::~Connection()
{
    close();
}

void Connection::setParams(const ConnectionParams &params)
{
    // A connection that was lost but not closed still counts as open here.
    if (m_conn)
        throw DbError::usage(QStringLiteral("the parameters of an open connection cannot change"));
    m_params = params;
}

void Connection::setAfterConnect(std::function<void(Connection &)> hook)
{
    m_afterConnect = std::move(hook);
}

void Connection::setNoticeReceiver(std::function<void(const Notice &)> receiver)
{
    m_noticeReceiver = std::move(receiver);
}

void Connection::noticeThunk(void *self, const PGresult *result)
{
    // libpq takes a plain function and an opaque pointer, so the object travels through self.
    auto *conn = static_cast<Connection *>(self);
    if (!conn->m_noticeReceiver)
        return;
    auto field = [result](int code) {
        const char *text = PQresultErrorField(result, code);
        return text ? QString::fromUtf8(text) : QString();
    };
    Notice notice;
    // This severity does not vary with the server's message language; older servers do not send
    // it, hence the fallback to the localized one.
    notice.severity = field(PG_DIAG_SEVERITY_NONLOCALIZED);
    if (notice.severity.isEmpty())
        notice.severity = field(PG_DIAG_SEVERITY);
    notice.sqlState = field(PG_DIAG_SQLSTATE);
    notice.message = field(PG_DIAG_MESSAGE_PRIMARY);
    notice.detail = field(PG_DIAG_MESSAGE_DETAIL);
    notice.hint = field(PG_DIAG_MESSAGE_HINT);
    conn->m_noticeReceiver(notice);
}

void Connection::open()
{
    if (m_conn)
        close();
    // Must live until the connect call returns, because the two arrays point into its strings.
    const auto pairs = m_params.keywords();
    std::vector<const char *> keys;
    std::vector<const char *> values;
    for (const auto &pair : pairs) {
        keys.push_back(pair.key.constData());
        values.push_back(pair.value.constData());
    }
    // libpq reads the arrays up to the first null keyword.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn *conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!conn)
        throw DbError(DbError::Kind::Connection, QStringLiteral("out of memory"));
    if (PQstatus(conn) != CONNECTION_OK) {
        // Copied before PQfinish() frees the message; a failed connection object still has to be
        // finished.
        const QString message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQfinish(conn);
        throw DbError(DbError::Kind::Connection, message);
    }
    // Set before the hook runs, since the hook sends its statements through this same object.
    m_conn = conn;
    afterConnect();
}

void Connection::afterConnect()
{
    PQsetNoticeReceiver(m_conn, &Connection::noticeThunk, this);
    m_cancel->reset(m_conn);
    ++m_session;
    if (!m_afterConnect)
        return;
    m_inHook = true;
    try {
        m_afterConnect(*this);
    } catch (...) {
        m_inHook = false;
        // A session whose set-up failed is dropped, so no later statement runs on it half
        // prepared.
        close();
        throw;
    }
    m_inHook = false;
}

void Connection::close()
{
    // The cancel handle goes first, so that a canceller on another thread finds none from here on.
    m_cancel->reset(nullptr);
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
}

bool Connection::isOpen() const
{
    // This is libpq's last known status and asks the server nothing: a broken link can still read
    // as open until a command fails.
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

bool Connection::inTransaction() const
{
    if (!m_conn)
        return false;
    const PGTransactionStatusType status = PQtransactionStatus(m_conn);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

Connection::TransactionState Connection::transactionState() const
{
    if (!m_conn)
        return TransactionState::None;
    switch (PQtransactionStatus(m_conn)) {
    case PQTRANS_INTRANS:
    case PQTRANS_ACTIVE:
        return TransactionState::Open;
    case PQTRANS_INERROR:
        return TransactionState::Failed;
    // Covers an idle session and the unknown status of a broken connection.
    default:
        return TransactionState::None;
    }
}

void Connection::ensureReady()
{
    if (!m_conn)
        throw DbError(DbError::Kind::Connection, QStringLiteral("not connected"));
    if (PQstatus(m_conn) == CONNECTION_OK)
        return;
    // A reset here would enter afterConnect() again from inside the hook it is running.
    if (m_inHook)
        throw DbError(DbError::Kind::Connection,
                      QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
    // PQreset() reconnects within the same PGconn, so m_conn stays valid although the server
    // session is new.
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // The old handle refers to the session that is gone, so cancel requests must stop using
        // it.
        m_cancel->reset(nullptr);
        throw DbError(DbError::Kind::Connection,
                      QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
    }
    afterConnect();
}

bool Connection::recoverIfLost()
{
    if (!m_conn || PQstatus(m_conn) != CONNECTION_BAD || m_inHook)
        return false;
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        m_cancel->reset(nullptr);
        return false;
    }
    try {
        afterConnect();
    } catch (...) {
        // The hook failed on the new session, which afterConnect() closed again; the error
        // of the command that found the connection lost is the one its caller reports.
        return false;
    }
    return true;
}

Result Connection::exec(const QString &sql)
{
    return run(sql, {}, sql);
}

Result Connection::exec(const Query &query)
{
    Query::Prepared prepared = query.prepare();
    return run(prepared.sql, prepared.values, query.sql());
}

Result Connection::run(const QString &sql, const std::vector<Param> &values,
                       const QString &original)
{
    ensureReady();
    const QByteArray text = sql.toUtf8();
    const int count = int(values.size());
    // Owns the encoded bytes that pointers refers to, until the call below has returned.
    std::vector<QByteArray> storage(values.size());
    std::vector<const char *> pointers(values.size(), nullptr);
    std::vector<int> lengths(values.size(), 0);
    std::vector<int> formats(values.size(), 0);
    std::vector<Oid> types(values.size(), 0);
    for (int i = 0; i < count; ++i) {
        const Param &param = values[size_t(i)];
        // The type is given for a null too; its pointer stays null, which libpq sends as SQL NULL.
        types[size_t(i)] = param.oid();
        if (param.isNull())
            continue;
        storage[size_t(i)] = param.encode();
        pointers[size_t(i)] = storage[size_t(i)].constData();
        lengths[size_t(i)] = int(storage[size_t(i)].size());
        formats[size_t(i)] = param.isBinary() ? 1 : 0;
    }
    // The last argument asks for the results in text format.
    PGresult *raw = PQexecParams(m_conn, text.constData(), count, types.data(), pointers.data(),
                                 lengths.data(), formats.data(), 0);
    Result result(raw);
    // No result at all, as when libpq runs out of memory, is treated as a fatal error.
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY)
        return result;
    // Built before recoverIfLost(), whose reset would replace the error message held in m_conn.
    DbError error = DbError::fromResult(raw, m_conn, original);
    if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
        // A COPY belongs to the COPY loader; end it here so the connection stays usable.
        if (status == PGRES_COPY_IN)
            PQputCopyEnd(m_conn, "COPY is not run through exec()");
        char *buffer = nullptr;
        // The outgoing rows are read and thrown away, since the copy ends only when they are
        // consumed.
        while (status == PGRES_COPY_OUT && PQgetCopyData(m_conn, &buffer, 0) > 0)
            PQfreemem(buffer);
        // libpq accepts a new command only after PQgetResult() has returned null.
        while (PGresult *rest = PQgetResult(m_conn))
            PQclear(rest);
        throw DbError::usage(QStringLiteral("COPY runs through CopyLoader"), original);
    }
    recoverIfLost();
    throw error;
}

} // namespace db
