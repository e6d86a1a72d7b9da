#pragma once

#include "platform/db/connection.h"
#include "platform/db/connectionparams.h"
#include "platform/db/query.h"
#include "platform/db/result.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace db {

class Canceller;
class Connection;

// How a background job ended, handed to the GUI thread whole.
struct JobOutcome
{
    enum class Kind {
        Rows,      // a statement that returned rows: they are in `result`
        Command,   // a statement without rows: `affectedRows` (-1 when it says none)
        Error,     // the server's or the connection's error
        Cancelled, // cancelled on request (the server's text in `error`)
    };

    Kind kind = Kind::Command;
    Result result;
    qint64 affectedRows = -1;
    QString commandTag;
    QString error;    // the server's text
    QString sqlState; // of an error or a cancel
    // The worker connection's transaction once the job ended, as the server reported it.
    Connection::TransactionState transaction = Connection::TransactionState::None;
};

// What a job sees on the worker's thread: the worker's own connection, the stop flag and the
// way to report messages and progress to the GUI thread.
class JobContext
{
public:
    virtual ~JobContext() = default;
    virtual Connection &connection() = 0;
    // Set by cancel(): a job of several statements checks it between them.
    virtual bool stopRequested() const = 0;
    virtual void message(int id, const QString &text) = 0;
    virtual void progress(int position, int maximum) = 0;
};

// Runs database work on a thread and a connection of its own, one job at a time, so that a
// long query or calculation leaves the window responsive and the shared connection free.
// The connection is made from the shared one's parameters and the session set-up the host
// gives (role, schema, session variables), run after each connect on the worker's thread.
// Messages, progress and the outcome reach the GUI thread as queued signals; nothing goes
// through the notifier. Destroying the worker cancels the running job and waits for the
// thread.
class BackgroundWorker : public QObject
{
    Q_OBJECT

public:
    using Job = std::function<JobOutcome(JobContext &context)>;

    BackgroundWorker(ConnectionParams params, std::function<void(Connection &)> sessionSetup,
                     QObject *parent = nullptr);
    ~BackgroundWorker() override;

    // Starts a job; false, doing nothing, while another one runs. An exception a job lets
    // out becomes an Error outcome (a DbError keeps its SQLSTATE).
    bool start(Job job);
    // One statement with its bound values: its rows, or its affected rows.
    bool start(const Query &query);
    bool isBusy() const { return m_busy.load(); }
    // Asks the server to cancel the running statement and sets the stop flag; a job that was
    // cancelled ends with a Cancelled outcome.
    void cancel();

    // The outcome of one statement run on a connection, as start(Query) gives it: also for
    // jobs that run several.
    static JobOutcome runStatement(Connection &connection, const Query &query);

signals:
    void message(int id, const QString &text);
    void progress(int position, int maximum);
    void finished(std::shared_ptr<db::JobOutcome> outcome);

private:
    class Runner;
    // The worker's connection, made and opened on first use; on the worker's thread only.
    Connection &connectionOnThread();

    ConnectionParams m_params;
    std::function<void(Connection &)> m_sessionSetup;
    QThread *m_thread = nullptr;
    QObject *m_threadObject = nullptr; // lives in m_thread; jobs are queued to it
    std::unique_ptr<Connection> m_connection; // used only on m_thread
    std::mutex m_cancelMutex;
    std::unique_ptr<Canceller> m_canceller; // of m_connection once it is made
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_stop{false};
};

} // namespace db

Q_DECLARE_METATYPE(std::shared_ptr<db::JobOutcome>)
