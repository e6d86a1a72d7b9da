/*
 * Streams rows to the server through a single COPY, which the constructor starts and finish() or
 * abort() ends. addRow() writes values as text lines into m_buffer, and flush() hands the buffer
 * to libpq once a chunk is full. m_active is true only while the COPY is open; afterwards addRow()
 * and finish() throw and abort() does nothing. Until the COPY ends, the connection can run no
 * other statement.
 */
#include "platform/db/copyloader.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/sqlfragment.h"
#include "platform/db/valuecodec.h"

#include <libpq-fe.h>

namespace db {

namespace {

constexpr qsizetype ChunkSize = 1 << 20;

// The escape of a byte of COPY's text format, or null when it stands as it is.
const char *escapeOf(char c)
{
    switch (c) {
    case '\\':
        return "\\\\";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    default:
        return nullptr;
    }
}

// ASCII text, most of what is loaded, written straight into the buffer without a UTF-8 copy.
bool appendAscii(QByteArray &out, const QString &text)
{
    const char16_t *in = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    // The whole text is checked before anything is written, so a false return leaves out untouched
    // and the caller can start over in UTF-8.
    for (qsizetype i = 0; i < n; ++i) {
        if (in[i] >= 0x80)
            return false;
    }
    const qsizetype at = out.size();
    // For "a", tab, "b" this makes room for 6 bytes, writes 4, and the final truncate drops the
    // other 2.
    out.resize(at + 2 * n); // room for every character escaped
    char *p = out.data() + at;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = char(in[i]);
        if (const char *escape = escapeOf(c)) {
            *p++ = escape[0];
            *p++ = escape[1];
        } else {
            *p++ = c;
        }
    }
    out.truncate(p - out.constData());
    return true;
}

void appendEscaped(QByteArray &out, const QString &text)
{
    if (appendAscii(out, text))
        return;
    const QByteArray utf8 = text.toUtf8();
    const char *p = utf8.constData();
    const char *end = p + utf8.size();
    // run marks the start of the bytes not copied yet, so plain stretches go out in one append.
    // Searching byte by byte is correct because every byte of a multi-byte UTF-8 character is 0x80
    // or above and cannot equal an escaped character.
    const char *run = p;
    for (; p < end; ++p) {
        const char *escape = escapeOf(*p);
        if (!escape)
            continue;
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

// NULL is written as a bare \N, past the escaping. A text that really holds \N gets its backslash
// doubled, so the server can tell the two apart.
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

// The width is checked before the buffer is touched, so a refused row leaves no partial line
// behind. m_rows counts rows as they are buffered, which may be before they are sent.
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

// Takes ownership of result, which must stay alive until the error has been built from it. The
// remaining results are then drained, since libpq accepts no new command before PQgetResult
// returns null.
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

// Ending the COPY with a message makes the server fail it and discard its rows. The results are
// dropped without a throw, since the destructor calls this too.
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
