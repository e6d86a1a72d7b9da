/*
 * Runs jobs through a BackgroundWorker against a live server and checks what comes back when they
 * succeed, fail, are cancelled or are cut short by the worker's destruction. A test hands start()
 * a query or a callable, and the worker's thread emits finished with a shared JobOutcome, which
 * Outcomes collects for the test thread to take. The tests share one database and its parameters,
 * set up in initTestCase(), but build their own worker, so session state does not leak from one to
 * another. The Outcomes object has to exist before start() is called, or a quick job's signal
 * would be missed.
 */
#include "platform/db/backgroundworker.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "testparams.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using db::BackgroundWorker;
using db::JobOutcome;

namespace {

// The outcomes of a worker's jobs in turn. The spy records each one as the worker's thread
// emits it, so it is made before the first job starts.
class Outcomes
{
public:
    explicit Outcomes(BackgroundWorker &worker)
        : m_spy(&worker, &BackgroundWorker::finished)
    {
    }
    // The next job's outcome, waiting up to the time-out for it; nullptr when none came.
    std::shared_ptr<JobOutcome> next(int timeoutMs = 30000)
    {
        // qWait() runs the event loop in 10 ms slices, so queued signals for this thread are still
        // delivered while the test waits. An outcome already recorded is returned without any
        // wait.
        QElapsedTimer waited;
        waited.start();
        while (m_spy.isEmpty() && waited.elapsed() < timeoutMs)
            QTest::qWait(10);
        if (m_spy.isEmpty())
            return nullptr;
        // Taking the entry off the front makes successive calls walk the jobs in order. The
        // outcome is the signal's first argument.
        return m_spy.takeFirst().first().value<std::shared_ptr<JobOutcome>>();
    }

private:
    QSignalSpy m_spy;
};

db::Query query(const char *sql)
{
    return db::Query(QString::fromUtf8(sql));
}

} // namespace

class TestBackgroundWorker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void statementOutcomes_data();
    void statementOutcomes();
    void sessionOfItsOwn();
    void transactionStateAfterEveryJob();
    void oneJobAtATime();
    void cancelEndsALongStatement();
    void stopFlagEndsAJobOfSeveralStatements();
    void messagesReachTheGuiThreadInOrder();
    void destroyingCancelsAndJoins();

private:
    std::unique_ptr<TestDatabase> m_database;
    db::ConnectionParams m_params;
};

// Keeps the database alive in a member for the whole run, since the workers connect to it by the
// name stored in m_params.
void TestBackgroundWorker::initTestCase()
{
    REQUIRE_SERVER();
    m_database = std::make_unique<TestDatabase>();
    QVERIFY2(m_database->isValid(), qPrintable(m_database->error()));
    m_params = testParams(m_database->name());
}

void TestBackgroundWorker::statementOutcomes_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("rows");       // rows of a result, or affected rows
    QTest::addColumn<QString>("sqlState");
    QTest::newRow("rows") << "SELECT generate_series(1, 3) AS n" << int(JobOutcome::Kind::Rows)
                          << 3 << "";
    QTest::newRow("no rows") << "SELECT 1 WHERE false" << int(JobOutcome::Kind::Rows) << 0 << "";
    // CREATE TABLE AS reports the rows it stored, here 1, though it returns no result set, so it
    // counts as a command with one affected row.
    QTest::newRow("command") << "CREATE TEMP TABLE t AS SELECT 1 AS a"
                             << int(JobOutcome::Kind::Command) << 1 << "";
    // 42601 is PostgreSQL's syntax error and 42P01 its undefined table. For error rows the row
    // count is a filler that the test does not compare.
    QTest::newRow("syntax error") << "SELEC 1" << int(JobOutcome::Kind::Error) << 0 << "42601";
    QTest::newRow("missing table") << "SELECT * FROM nowhere" << int(JobOutcome::Kind::Error) << 0
                                   << "42P01";
}

void TestBackgroundWorker::statementOutcomes()
{
    REQUIRE_SERVER();
    QFETCH(QString, sql);
    QFETCH(int, kind);
    QFETCH(int, rows);
    QFETCH(QString, sqlState);
    BackgroundWorker worker(m_params, {});
    Outcomes outcomes(worker);
    QVERIFY(worker.start(db::Query(sql)));
    const auto outcome = outcomes.next();
    QVERIFY(outcome);
    QCOMPARE(int(outcome->kind), kind);
    QCOMPARE(outcome->sqlState, sqlState);
    if (outcome->kind == JobOutcome::Kind::Rows)
        QCOMPARE(outcome->result.rowCount(), rows);
    else if (outcome->kind == JobOutcome::Kind::Command)
        QCOMPARE(outcome->affectedRows, qint64(rows));
    else
        QVERIFY(!outcome->error.isEmpty());
    // By the time the outcome can be read the worker has to be free again, because callers start
    // the next job as soon as they have it.
    QVERIFY(!worker.isBusy());
}

void TestBackgroundWorker::sessionOfItsOwn()
{
    // The host's session set-up runs on the worker's connection, its temporary tables stay
    // between jobs, and the shared connection sees neither.
    REQUIRE_SERVER();
    db::Connection shared(m_params);
    shared.open();
    // The set-up changes application_name, which testParams() sets to mirvo_db_tests. The two
    // values then show which session answered.
    BackgroundWorker worker(m_params, [](db::Connection &connection) {
        connection.exec(QStringLiteral("SET application_name = 'worker under test'"));
    });
    Outcomes outcomes(worker);
    QVERIFY(worker.start(query("CREATE TEMP TABLE mine AS SELECT 42 AS v")));
    QVERIFY(outcomes.next());
    // One row checks both halves: 42 comes from the table left by the previous job, and the name
    // from the set-up.
    QVERIFY(worker.start(query("SELECT v, current_setting('application_name') FROM mine")));
    const auto outcome = outcomes.next();
    QVERIFY(outcome);
    QCOMPARE(outcome->kind, JobOutcome::Kind::Rows);
    QCOMPARE(outcome->result.toInt(0, 0), 42);
    QCOMPARE(outcome->result.text(0, 1), QStringLiteral("worker under test"));
    const QString readMine = QStringLiteral("SELECT * FROM mine");
    // A temporary table belongs to the session that created it, so for the shared connection the
    // name does not exist.
    QVERIFY_THROWS_EXCEPTION(db::DbError, shared.exec(readMine));
    QCOMPARE(shared.exec(QStringLiteral("SELECT current_setting('application_name')")).text(0, 0),
             QStringLiteral("mirvo_db_tests"));
}

void TestBackgroundWorker::transactionStateAfterEveryJob()
{
    // However the transaction began or ended, the outcome tells the state the server gave.
    REQUIRE_SERVER();
    BackgroundWorker worker(m_params, {});
    Outcomes outcomes(worker);
    using State = db::Connection::TransactionState;
    // The steps run in one session and build on each other, so their order matters. The division
    // by zero turns the open transaction into a failed one, the following SELECT 1 is refused and
    // leaves it failed, and ROLLBACK clears it. START TRANSACTION checks that the state does not
    // depend on the word BEGIN.
    const QList<QPair<const char *, State>> steps = {
        {"SELECT 1", State::None},
        {"BEGIN", State::Open},
        {"SELECT 1 / 0", State::Failed},
        {"SELECT 1", State::Failed},
        {"ROLLBACK", State::None},
        {"START TRANSACTION ISOLATION LEVEL REPEATABLE READ", State::Open},
        {"COMMIT", State::None},
    };
    for (const auto &[sql, state] : steps) {
        QVERIFY(worker.start(query(sql)));
        const auto outcome = outcomes.next();
        QVERIFY2(outcome, sql);
        QCOMPARE(outcome->transaction, state);
    }
}

void TestBackgroundWorker::oneJobAtATime()
{
    REQUIRE_SERVER();
    BackgroundWorker worker(m_params, {});
    Outcomes outcomes(worker);
    QVERIFY(worker.start(query("SELECT pg_sleep(0.5)")));
    QVERIFY(worker.isBusy());
    // A job offered while another runs is refused, not queued. Had it been queued, its result 1
    // would arrive before the 2 expected below.
    QVERIFY(!worker.start(query("SELECT 1")));
    QVERIFY(outcomes.next());
    QVERIFY(worker.start(query("SELECT 2")));
    const auto outcome = outcomes.next();
    QVERIFY(outcome);
    QCOMPARE(outcome->result.toInt(0, 0), 2);
}

void TestBackgroundWorker::cancelEndsALongStatement()
{
    REQUIRE_SERVER();
    BackgroundWorker worker(m_params, {});
    Outcomes outcomes(worker);
    QVERIFY(worker.start(query("SELECT 1"))); // the connection exists before the long one
    QVERIFY(outcomes.next());
    QVERIFY(worker.start(query("SELECT pg_sleep(60)")));
    // Gives the statement time to reach the server, as a cancel request that finds nothing running
    // has no effect.
    QTest::qWait(300);
    worker.cancel();
    // The 20 s limit is well below the 60 s sleep, so a statement that merely ran to its end could
    // not pass.
    const auto outcome = outcomes.next(20000);
    QVERIFY(outcome);
    QCOMPARE(outcome->kind, JobOutcome::Kind::Cancelled);
    // 57014 is the server's code for a cancelled query.
    QCOMPARE(outcome->sqlState, QStringLiteral("57014"));
    QVERIFY(outcome->error.contains(QStringLiteral("cancel")));
    QCOMPARE(outcome->result.rowCount(), 0);
    // The connection serves the next job.
    QVERIFY(worker.start(query("SELECT 3")));
    const auto next = outcomes.next();
    QVERIFY(next);
    QCOMPARE(next->result.toInt(0, 0), 3);
}

void TestBackgroundWorker::stopFlagEndsAJobOfSeveralStatements()
{
    REQUIRE_SERVER();
    BackgroundWorker worker(m_params, {});
    Outcomes outcomes(worker);
    // Atomic because the job counts on the worker's thread while the test reads the value on its
    // own.
    std::atomic<int> statements{0};
    QVERIFY(worker.start([&statements](db::JobContext &context) {
        JobOutcome outcome;
        // Left alone, the loop would sleep at least 1000 × 10 ms = 10 s. The cancel comes after
        // about 200 ms and may land inside a statement or between two; the outcome has to be
        // Cancelled in both cases.
        for (int i = 0; i < 1000 && !context.stopRequested(); ++i) {
            context.connection().exec(QStringLiteral("SELECT pg_sleep(0.01)"));
            ++statements;
        }
        outcome.kind =
            context.stopRequested() ? JobOutcome::Kind::Cancelled : JobOutcome::Kind::Command;
        return outcome;
    }));
    QTest::qWait(200);
    worker.cancel();
    const auto outcome = outcomes.next();
    QVERIFY(outcome);
    QCOMPARE(outcome->kind, JobOutcome::Kind::Cancelled);
    QVERIFY(statements.load() < 1000);
}

void TestBackgroundWorker::messagesReachTheGuiThreadInOrder()
{
    REQUIRE_SERVER();
    BackgroundWorker worker(m_params, {});
    Outcomes outcomes(worker);
    QStringList seen;
    bool onGuiThread = true;
    // Passing this as the context object ties the slot to the test's thread, so a signal emitted
    // from the worker's thread is queued and delivered by the event loop. The slots can therefore
    // change seen without a lock.
    connect(&worker, &BackgroundWorker::message, this, [&](int id, const QString &text) {
        onGuiThread = onGuiThread && QThread::currentThread() == thread();
        seen << QStringLiteral("%1 %2").arg(id).arg(text);
    });
    connect(&worker, &BackgroundWorker::progress, this, [&](int position, int maximum) {
        onGuiThread = onGuiThread && QThread::currentThread() == thread();
        seen << QStringLiteral("%1/%2").arg(position).arg(maximum);
    });
    // Messages and progress are interleaved on purpose: two separate signals must still arrive in
    // the order the job sent them.
    QVERIFY(worker.start([](db::JobContext &context) {
        context.message(1, QStringLiteral("début"));
        context.progress(1, 2);
        context.progress(2, 2);
        context.message(2, QStringLiteral("fin"));
        return BackgroundWorker::runStatement(context.connection(),
                                              db::Query(QStringLiteral("SELECT 1")));
    }));
    QVERIFY(outcomes.next());
    // The spy hears the end on the worker's thread; the queued signals follow on this one.
    QTRY_COMPARE(seen, (QStringList{"1 début", "1/2", "2/2", "2 fin"}));
    QVERIFY(onGuiThread);
}

void TestBackgroundWorker::destroyingCancelsAndJoins()
{
    REQUIRE_SERVER();
    auto worker = std::make_unique<BackgroundWorker>(m_params, nullptr);
    {
        // The inner block ends the spy before the worker it watches is destroyed. Its one job also
        // makes sure the connection is up before the long statement.
        Outcomes outcomes(*worker);
        QVERIFY(worker->start(query("SELECT 1")));
        QVERIFY(outcomes.next());
    }
    QVERIFY(worker->start(query("SELECT pg_sleep(600)")));
    QTest::qWait(200);
    worker.reset(); // would wait ten minutes without the cancel
    // The server has no session of ours left running the statement.
    db::Connection check(m_params);
    check.open();
    // Polls for up to 10 s, as the server may need a moment to end the statement. The state test
    // matters because an idle session still shows its last query, and the pattern is anchored at
    // the start so this check does not count itself.
    QTRY_COMPARE_WITH_TIMEOUT(
        check.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity "
                                  "WHERE query LIKE 'SELECT pg_sleep(600)%' AND state = 'active'"))
            .toInt(0, 0),
        0, 10000);
}

QTEST_MAIN(TestBackgroundWorker)
#include "tst_backgroundworker.moc"
