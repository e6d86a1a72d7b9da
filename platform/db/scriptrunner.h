#pragma once

#include "platform/db/result.h"
#include "platform/db/script.h"
#include "platform/db/scripterror.h"

#include <functional>

namespace db {

class Connection;

// Runs an SQL script statement by statement on a connection (each as it stands, with the
// simple protocol; COPY ... FROM stdin with its data). It opens no transaction of its own;
// when a run stops at an error inside a transaction that the script began, that transaction
// is rolled back, so the connection is never left in a failed transaction.
class ScriptRunner
{
public:
    struct Progress
    {
        int index = 0; // statements done
        int count = 0; // statements in the script
        qint64 bytesDone = 0;
        qint64 bytesTotal = 0;
    };

    explicit ScriptRunner(Connection &connection)
        : m_connection(connection)
    {
    }

    // Called after every statement.
    void setProgress(std::function<void(const Progress &)> progress)
    {
        m_progress = std::move(progress);
    }
    // Called after every statement that succeeded, with its index (from 0) and the server's
    // result (rows, or a command's tag and affected rows), which the callee may move from.
    void setStatementResult(
        std::function<void(const ScriptStatement &statement, int index, Result &result)> callback)
    {
        m_statementResult = std::move(callback);
    }
    // Called for a failed statement; returns true to go on with the next one. Without it the
    // first error stops the run.
    void setErrorHandler(std::function<bool(const ScriptError &)> handler)
    {
        m_errorHandler = std::move(handler);
    }

    // Throws ScriptError for the statement that stopped the run; returns the number of
    // statements that failed and were passed over by the error handler.
    int run(QStringView text);
    // The same for a UTF-8 file; a file that cannot be read throws DbError (Usage).
    int runFile(const QString &path);

private:
    Result runStatement(const ScriptStatement &statement);

    Connection &m_connection;
    std::function<void(const Progress &)> m_progress;
    std::function<bool(const ScriptError &)> m_errorHandler;
    std::function<void(const ScriptStatement &, int, Result &)> m_statementResult;
};

} // namespace db
