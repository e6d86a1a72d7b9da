/*
 * Runs the statements of a script in order and reports each outcome through callbacks. run()
 * splits the text, passes each statement to runStatement(), and turns a DbError into a ScriptError
 * that the error handler may accept. runStatement() speaks to libpq directly because COPY needs
 * its data exchanged between the command and its final result. It reads all pending results before
 * it returns or throws, since libpq takes no new command until then.
 */
#include "platform/db/scriptrunner.h"

#include "platform/db/connection.h"

#include <QFile>

#include <libpq-fe.h>

namespace db {

namespace {

void clearResults(PGconn *conn)
{
    while (PGresult *rest = PQgetResult(conn))
        PQclear(rest);
}

} // namespace

int ScriptRunner::runFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError::usage(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    const QString text = QString::fromUtf8(file.readAll());
    return run(text);
}

int ScriptRunner::run(QStringView text)
{
    const std::vector<ScriptStatement> statements = Script::split(text);
    Progress progress;
    progress.count = int(statements.size());
    // The end of the last statement, not of the text, so that bytesDone reaches the total even
    // when comments follow.
    progress.bytesTotal = statements.empty() ? 0 : statements.back().endByte;
    int failures = 0;
    // Read before the first statement, because later an open transaction could also be one that
    // the script began.
    const bool callerTransaction = m_connection.isOpen() && m_connection.inTransaction();
    for (size_t i = 0; i < statements.size(); ++i) {
        const ScriptStatement &statement = statements[i];
        try {
            // The callback runs inside the try block, so a DbError thrown by it is handled like a
            // failure of the statement.
            Result result = runStatement(statement);
            if (m_statementResult)
                m_statementResult(statement, int(i), result);
        } catch (const DbError &error) {
            const ScriptError scriptError(error, int(i), statement.line);
            if (!m_errorHandler || !m_errorHandler(scriptError)) {
                // A transaction the script itself began does not outlive the stop; one the
                // caller holds is the caller's to end.
                if (!callerTransaction && m_connection.isOpen() && m_connection.inTransaction())
                    m_connection.exec(QStringLiteral("ROLLBACK"));
                throw scriptError;
            }
            ++failures;
        }
        // Reached after a failure that the handler accepted as well, so progress counts statements
        // passed over.
        progress.index = int(i) + 1;
        progress.bytesDone = statement.endByte;
        if (m_progress)
            m_progress(progress);
    }
    return failures;
}

Result ScriptRunner::runStatement(const ScriptStatement &statement)
{
    m_connection.ensureReady();
    PGconn *conn = m_connection.handle();
    const QByteArray sql = statement.sql.toUtf8();
    PGresult *result = PQexec(conn, sql.constData());
    ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COPY_IN) {
        PQclear(result);
        const QByteArray &data = statement.copyData;
        const char *failure = nullptr;
        // A COPY that the splitter did not recognise has no data; passing this text to
        // PQputCopyEnd makes the server fail the command instead of loading nothing.
        if (!statement.copyFromStdin)
            failure = "COPY FROM STDIN without data";
        const qsizetype chunk = 1 << 20;
        // Sends pieces of at most 1 MiB (1048576 bytes), which need not end at a line. A failed
        // send ends the loop, and the result read below decides the outcome.
        for (qsizetype pos = 0; !failure && pos < data.size(); pos += chunk) {
            if (PQputCopyData(conn, data.constData() + pos, int(qMin(chunk, data.size() - pos))) !=
                1)
                break;
        }
        PQputCopyEnd(conn, failure);
        result = PQgetResult(conn);
        status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK) {
            clearResults(conn);
            return Result(result);
        }
    } else if (status == PGRES_COPY_OUT) {
        // COPY TO STDOUT rows are read and thrown away, which the protocol needs before the final
        // status can be had.
        char *buffer = nullptr;
        while (PQgetCopyData(conn, &buffer, 0) > 0)
            PQfreemem(buffer);
        PQclear(result);
        result = PQgetResult(conn);
        status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    }
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY) {
        clearResults(conn);
        return Result(result);
    }
    // The error is built before PQclear, while the result still exists.
    DbError error = DbError::fromResult(result, conn, statement.sql);
    PQclear(result);
    clearResults(conn);
    m_connection.recoverIfLost();
    throw error;
}

} // namespace db
