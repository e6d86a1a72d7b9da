/*
 * Builds the exceptions of the database layer, from what libpq reports or from a caller's own
 * message. For a libpq failure the texts come from the result first and from the connection when
 * the result has none, while the kind depends on the connection's state alone. The result and the
 * connection are only read, so the caller still has to free them.
 */
#include "platform/db/dberror.h"

#include <libpq-fe.h>

namespace db {

namespace {

QString field(const PGresult *result, int code)
{
    // libpq returns null for a field the error does not carry; that becomes an empty string.
    const char *text = PQresultErrorField(result, code);
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

DbError::DbError(Kind kind, const QString &message, const QString &statement)
    : std::runtime_error(message.toStdString())
    , m_kind(kind)
    , m_message(message)
    , m_statement(statement)
    , m_serverText(message)
{
}

DbError DbError::fromResult(const PGresult *result, PGconn *conn, const QString &statement)
{
    const QString sqlState = result ? field(result, PG_DIAG_SQLSTATE) : QString();
    // A broken connection outweighs the result: even an error with an SQLSTATE is reported as
    // Kind::Connection then.
    const bool lost = conn == nullptr || PQstatus(conn) == CONNECTION_BAD;
    QString primary = result ? field(result, PG_DIAG_MESSAGE_PRIMARY) : QString();
    QString full = result ? QString::fromUtf8(PQresultErrorMessage(result)).trimmed() : QString();
    // Without a primary message the full result text serves as message, and if that is empty too,
    // the connection's text fills both.
    if (primary.isEmpty()) {
        const QString connText = conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed()
                                      : QStringLiteral("no connection");
        primary = full.isEmpty() ? connText : full;
        if (full.isEmpty())
            full = connText;
    }
    const Kind kind = lost ? Kind::Connection : Kind::Server;
    DbError error(kind, primary, statement);
    error.m_sqlState = sqlState;
    if (result) {
        error.m_detail = field(result, PG_DIAG_MESSAGE_DETAIL);
        error.m_hint = field(result, PG_DIAG_MESSAGE_HINT);
    }
    error.m_serverText = full;
    return error;
}

DbError DbError::usage(const QString &message, const QString &statement)
{
    return DbError(Kind::Usage, message, statement);
}

} // namespace db
