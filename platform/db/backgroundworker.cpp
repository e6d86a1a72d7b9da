/*
 * Runs jobs one after another on a dedicated thread, by queuing lambdas to an object that lives
 * there. start() claims the busy flag on the caller's thread; the job then runs against the
 * worker's own connection, and the finished signal carries its outcome back. cancel() works from
 * outside: it raises the stop flag and sends a request through the canceller, which a mutex guards
 * because the worker thread creates and destroys it.
 */
#include "platform/db/backgroundworker.h"

#include "platform/db/canceller.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"

#include <QThread>

#include <libpq-fe.h>

namespace db {

namespace {

// PostgreSQL's SQLSTATE for a cancelled query, which a statement timeout reports too.
const QString QueryCanceled = QStringLiteral("57014");

} // namespace

class BackgroundWorker::Runner : public JobContext
{
public:
    explicit Runner(BackgroundWorker &worker)
        : m_worker(worker)
    {
    }
    Connection &connection() override { return m_worker.connectionOnThread(); }
    bool stopRequested() const override { return m_worker.m_stop.load(); }
    void message(int id, const QString &text) override { emit m_worker.message(id, text); }
    void progress(int position, int maximum) override
    {
        emit m_worker.progress(position, maximum);
    }

private:
    BackgroundWorker &m_worker;
};

BackgroundWorker::BackgroundWorker(ConnectionParams params,
                                   std::function<void(Connection &)> sessionSetup,
                                   QObject *parent)
    : QObject(parent)
    , m_params(std::move(params))
    , m_sessionSetup(std::move(sessionSetup))
{
    qRegisterMetaType<std::shared_ptr<db::JobOutcome>>();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("BackgroundWorker"));
    m_threadObject = new QObject;
    // The object is made without a parent because Qt does not move an object that has one.
    m_threadObject->moveToThread(m_thread);
    m_thread->start();
}

BackgroundWorker::~BackgroundWorker()
{
    cancel();
    // The connection is closed on its own thread, after the job under way has ended; the
    // thread's loop ends from that same event, so that it cannot stop before running it (a
    // quit() from here while a job runs would drop the queued clean-up).
    QMetaObject::invokeMethod(m_threadObject, [this] {
        {
            std::lock_guard lock(m_cancelMutex);
            m_canceller.reset();
            m_connection.reset();
        }
        // Deleted as the thread finishes (it runs its deferred deletions then).
        m_threadObject->deleteLater();
        QThread::currentThread()->quit();
    });
    m_thread->wait();
    delete m_thread;
}

Connection &BackgroundWorker::connectionOnThread()
{
    if (!m_connection) {
        auto connection = std::make_unique<Connection>(m_params);
        if (m_sessionSetup)
            connection->setAfterConnect(m_sessionSetup);
        // Published before the connection opens: a cancel() during the first connect finds the
        // canceller but no handle in it yet, so only the stop flag takes effect.
        std::lock_guard lock(m_cancelMutex);
        m_canceller = std::make_unique<Canceller>(connection->canceller());
        m_connection = std::move(connection);
    }
    if (!m_connection->isOpen())
        m_connection->open();
    return *m_connection;
}

bool BackgroundWorker::start(Job job)
{
    bool expected = false;
    // The exchange is atomic, so of two simultaneous calls one claims the worker and the other
    // returns false.
    if (!m_busy.compare_exchange_strong(expected, true))
        return false;
    // Cleared only after the claim, so a refused start() leaves the running job's stop request in
    // place.
    m_stop = false;
    QMetaObject::invokeMethod(m_threadObject, [this, job = std::move(job)] {
        auto outcome = std::make_shared<JobOutcome>();
        Runner runner(*this);
        try {
            *outcome = job(runner);
        } catch (const DbError &e) {
            outcome->kind = JobOutcome::Kind::Error;
            outcome->error = e.serverText().isEmpty() ? e.message() : e.serverText();
            outcome->sqlState = e.sqlState();
        } catch (const std::exception &e) {
            outcome->kind = JobOutcome::Kind::Error;
            outcome->error = QString::fromUtf8(e.what());
        }
        // Once a stop was requested, whatever error the job ends with counts as cancelled; a job
        // that still finishes normally keeps its own outcome.
        if (outcome->kind == JobOutcome::Kind::Error &&
            (outcome->sqlState == QueryCanceled || m_stop.load()))
            outcome->kind = JobOutcome::Kind::Cancelled;
        if (m_connection)
            outcome->transaction = m_connection->transactionState();
        // Cleared before the signal, so that a slot receiving finished can start the next job at
        // once.
        m_busy = false;
        emit finished(outcome);
    });
    return true;
}

bool BackgroundWorker::start(const Query &query)
{
    return start([query](JobContext &context) {
        return runStatement(context.connection(), query);
    });
}

JobOutcome BackgroundWorker::runStatement(Connection &connection, const Query &query)
{
    JobOutcome outcome;
    outcome.result = connection.exec(query);
    outcome.commandTag = outcome.result.commandTag();
    // A query that matches nothing also reports PGRES_TUPLES_OK, so Rows can come with zero rows.
    if (outcome.result.handle() && PQresultStatus(outcome.result.handle()) == PGRES_TUPLES_OK) {
        outcome.kind = JobOutcome::Kind::Rows;
    } else {
        outcome.kind = JobOutcome::Kind::Command;
        outcome.affectedRows = outcome.result.affectedRows();
    }
    return outcome;
}

void BackgroundWorker::cancel()
{
    if (!m_busy.load())
        return;
    m_stop = true;
    // Held during the request so that the worker thread cannot free the canceller meanwhile.
    std::lock_guard lock(m_cancelMutex);
    if (m_canceller)
        m_canceller->cancel();
}

} // namespace db
