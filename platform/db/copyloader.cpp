#include "platform/db/copyloader.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/sqlfragment.h"
#include "platform/db/valuecodec.h"

#include <libpq-fe.h>

namespace db {

namespace {

constexpr qsizetype ChunkSize = 1 << 20;

void appendEscaped(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const char *p = utf8.constData();
    const char *end = p + utf8.size();
    const char *run = p;
    for (; p < end; ++p) {
        const char c = *p;
        const char *escape = nullptr;
        switch (c) {
        case '\\':
            escape = "\\\\";
            break;
        case '\t':
            escape = "\\t";
            break;
        case '\n':
            escape = "\\n";
            break;
        case '\r':
            escape = "\\r";
            break;
        default:
            continue;
        }
        out.append(run, p - run);
        out.append(escape, 2);
        run = p + 1;
    }
    out.append(run, end - run);
}

} // namespace

CopyLoader::CopyLoader(Connection &connection, const QString &table, const QStringList &columns,
                       const QString &schema)
    : m_connection(connection)
    , m_columns(columns.size())
{
    m_statement = QStringLiteral("COPY ") + SqlFragment::identifier(schema, table).text() +
                  QStringLiteral(" (") + SqlFragment::identifierList(columns).text() +
                  QStringLiteral(") FROM STDIN");
    m_connection.ensureReady();
    PGconn *conn = m_connection.handle();
    PGresult *result = PQexec(conn, m_statement.toUtf8().constData());
    if (!result || PQresultStatus(result) != PGRES_COPY_IN)
        throwError(result);
    PQclear(result);
    m_active = true;
    m_buffer.reserve(ChunkSize + 4096);
}

CopyLoader::~CopyLoader()
{
    abort();
}

void CopyLoader::appendValue(QByteArray &out, const Variant &value)
{
    if (value.isNullOrEmpty())
        out.append("\\N", 2);
    else if (value.type() == VarType::Text)
        appendEscaped(out, value.toString());
    else if (value.type() == VarType::Boolean)
        out.append(value.toBool() ? 't' : 'f');
    else
        ValueCodec::appendValue(out, value, false);
}

void CopyLoader::addRow(const Variant *values, qsizetype count)
{
    if (!m_active)
        throw DbError::usage(QStringLiteral("the COPY is over"), m_statement);
    if (count != m_columns)
        throw DbError::usage(
            QStringLiteral("a row of %1 values for %2 columns").arg(count).arg(m_columns),
            m_statement);
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            m_buffer.append('\t');
        appendValue(m_buffer, values[i]);
    }
    m_buffer.append('\n');
    ++m_rows;
    if (m_buffer.size() >= ChunkSize)
        flush();
}

void CopyLoader::flush()
{
    if (m_buffer.isEmpty())
        return;
    if (PQputCopyData(m_connection.handle(), m_buffer.constData(), int(m_buffer.size())) != 1)
        fail();
    m_buffer.clear();
}

void CopyLoader::fail()
{
    // The server's error comes with the end of the COPY.
    m_active = false;
    PGconn *conn = m_connection.handle();
    PQputCopyEnd(conn, "copy failed");
    throwError(PQgetResult(conn));
}

void CopyLoader::throwError(PGresult *result)
{
    PGconn *conn = m_connection.handle();
    DbError error = DbError::fromResult(result, conn, m_statement);
    PQclear(result);
    while (PGresult *rest = PQgetResult(conn))
        PQclear(rest);
    m_connection.recoverIfLost();
    throw error;
}

qint64 CopyLoader::finish()
{
    if (!m_active)
        throw DbError::usage(QStringLiteral("the COPY is over"), m_statement);
    flush();
    m_active = false;
    PGconn *conn = m_connection.handle();
    if (PQputCopyEnd(conn, nullptr) != 1) {
        m_active = true;
        fail();
    }
    PGresult *result = PQgetResult(conn);
    if (!result || PQresultStatus(result) != PGRES_COMMAND_OK)
        throwError(result);
    const qint64 loaded = Result(result).affectedRows();
    while (PGresult *rest = PQgetResult(conn))
        PQclear(rest);
    return loaded;
}

void CopyLoader::abort()
{
    if (!m_active)
        return;
    m_active = false;
    m_buffer.clear();
    PGconn *conn = m_connection.handle();
    if (!conn)
        return;
    PQputCopyEnd(conn, "aborted by the program");
    while (PGresult *rest = PQgetResult(conn))
        PQclear(rest);
}

} // namespace db
