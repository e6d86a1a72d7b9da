// Connecting over TLS, the after-connect hook across a lost session, notices, cancel,
// errors, results and transactions, against the throw-away server.
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/transaction.h"
#include "tests/platform/db/testparams.h"

#include <QtTest>

#include <thread>

using db::Connection;
using db::DbError;

// The tests share one database but open their own connections. Tables that are not temporary
// outlive the test that made them, so each has a name of its own: uniq, tx, txf and txl.
class TestConnection : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;

    // Returns a connection that is already open, since open() throws on failure. It stays out of
    // the slots section so that Qt Test does not run it as a test, and inside this class it hides
    // QObject::connect().
    std::unique_ptr<Connection> connect()
    {
        auto conn = std::make_unique<Connection>(testParams(m_db->name()));
        conn->open();
        return conn;
    }

private slots:
    void initTestCase()
    {
        REQUIRE_SERVER();
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
    }

    // Needs no connection: it only inspects the pairs built from the parameters. Fields left
    // empty, such as the certificate and the database name, must be absent, while the port and
    // encoding appear without having been set here.
    void keywordsLeaveEmptyValuesOut()
    {
        db::ConnectionParams params;
        params.host = "db.example";
        params.user = "jean";
        params.password = "se'cret word";
        QHash<QByteArray, QByteArray> map;
        for (const auto &pair : params.keywords())
            map.insert(pair.key, pair.value);
        QCOMPARE(map.value("host"), QByteArray("db.example"));
        QCOMPARE(map.value("password"), QByteArray("se'cret word")); // sent as it is, unquoted
        QCOMPARE(map.value("port"), QByteArray("5432"));
        QCOMPARE(map.value("client_encoding"), QByteArray("UTF8"));
        QVERIFY(!map.contains("sslcert"));
        QVERIFY(!map.contains("dbname"));
        QVERIFY(map.value("options").contains("DateStyle=ISO"));
    }

    // Pairs each client key with a password and tells whether the connection should open. The
    // failing rows cover a wrong password, none at all and a key file that does not exist.
    void certificateRoleConnectsWithEncryptedKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("keyPassword");
        QTest::addColumn<bool>("connects");

        QTest::newRow("plain key") << TestServer::clientKey() << QString() << true;
        QTest::newRow("encrypted key")
            << TestServer::encryptedClientKey() << TestServer::clientKeyPassword() << true;
        QTest::newRow("wrong key password")
            << TestServer::encryptedClientKey() << QStringLiteral("wrong") << false;
        QTest::newRow("encrypted key without password")
            << TestServer::encryptedClientKey() << QString() << false;
        QTest::newRow("missing key") << QStringLiteral("/nonexistent.key") << QString() << false;
    }

    void certificateRoleConnectsWithEncryptedKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, keyPassword);
        QFETCH(bool, connects);
        db::ConnectionParams params = testParams(m_db->name());
        params.user = TestServer::certUser();
        // With the password gone, the role has only its certificate to identify itself.
        params.password.clear();
        params.sslCert = TestServer::clientCert();
        params.sslKey = key;
        params.sslPassword = keyPassword;
        Connection conn(params);
        if (!connects) {
            QVERIFY_THROWS_EXCEPTION(DbError, conn.open());
            // An open() that throws must leave the object closed, not half connected.
            QVERIFY(!conn.isOpen());
            return;
        }
        conn.open();
        // pg_stat_ssl has a row per server process, so filtering on this session's own pid gives
        // exactly one row, which tells the role and whether the link is encrypted.
        db::Result r = conn.exec(QStringLiteral(
            "SELECT current_user, ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"));
        QCOMPARE(r.text(0, 0), TestServer::certUser());
        QCOMPARE(r.toBool(0, 1), true);
    }

    void refusedConnectionCarriesLibpqMessage()
    {
        db::ConnectionParams params = testParams(m_db->name());
        params.password = QStringLiteral("wrong");
        Connection conn(params);
        // Written as a try block because the fields of the error are checked, not just its type.
        // QFAIL returns from the test, so a connection that opens by mistake cannot reach the
        // checks below.
        try {
            conn.open();
            QFAIL("connected with a wrong password");
        } catch (const DbError &error) {
            QCOMPARE(error.kind(), DbError::Kind::Connection);
            QVERIFY2(error.message().contains(QLatin1String("password")),
                     qPrintable(error.message()));
            // The message may speak of the password but must not repeat its value, since error
            // texts end up in front of users and in logs.
            QVERIFY(!error.message().contains(QLatin1String("wrong")));
        }
    }

    // Constructing a Connection does not connect it, and exec() throws instead of opening it on
    // demand.
    void commandsNeedAnOpenConnection()
    {
        Connection conn(testParams(m_db->name()));
        QVERIFY_THROWS_EXCEPTION(DbError, conn.exec(QStringLiteral("SELECT 1")));
    }

    void hookRunsAgainAfterTheSessionIsEnded()
    {
        Connection conn(testParams(m_db->name()));
        int runs = 0;
        // The run number goes into the setting, so the value read later tells which run of the
        // hook set it: owner1 for the first, owner2 after the reconnect. The false argument makes
        // the setting last for the session instead of the transaction.
        conn.setAfterConnect([&runs](Connection &c) {
            ++runs;
            db::Query q("SELECT set_config('myvars.owner', :owner, false)");
            q.bind("owner", QStringLiteral("owner%1").arg(runs));
            c.exec(q);
        });
        conn.open();
        QCOMPARE(runs, 1);
        const int pid = conn.exec(QStringLiteral("SELECT pg_backend_pid()")).toInt(0, 0);

        // A second session ends the first one from outside, so conn learns of the loss only when
        // it sends its next command.
        auto killer = connect();
        db::Query kill("SELECT pg_terminate_backend(:pid)");
        kill.bind("pid", pid);
        QVERIFY(killer->exec(kill).toBool(0, 0));

        // The command that meets the lost session fails with its own error and is not sent
        // again; the connection is back, with the hook run again.
        try {
            conn.exec(QStringLiteral("SELECT current_setting('myvars.owner')"));
            QFAIL("a command on an ended session succeeded");
        } catch (const DbError &error) {
            QCOMPARE(error.kind(), DbError::Kind::Connection);
        }
        // The reconnect and the hook's second run have both happened by the time the failed exec()
        // throws, so the caller can go straight on with the next command.
        QCOMPARE(runs, 2);
        QVERIFY(conn.isOpen());
        db::Result r =
            conn.exec(QStringLiteral("SELECT current_setting('myvars.owner'), pg_backend_pid()"));
        QCOMPARE(r.text(0, 0), QStringLiteral("owner2"));
        // A different server process proves that this is a new session.
        QVERIFY(r.toInt(0, 1) != pid);
    }

    void hookFailingAfterAReconnectClosesTheConnection()
    {
        Connection conn(testParams(m_db->name()));
        int runs = 0;
        conn.setAfterConnect([&runs](Connection &c) {
            // Succeeds on the first open and fails on the run after the reconnect, which leaves a
            // new session without its set-up.
            if (++runs > 1)
                c.exec(QStringLiteral("SELECT nosuchfunction()"));
        });
        conn.open();
        const int pid = conn.exec(QStringLiteral("SELECT pg_backend_pid()")).toInt(0, 0);
        auto killer = connect();
        db::Query kill("SELECT pg_terminate_backend(:pid)");
        kill.bind("pid", pid);
        killer->exec(kill);
        try {
            conn.exec(QStringLiteral("SELECT 1"));
            QFAIL("a command on an ended session succeeded");
        } catch (const DbError &error) {
            // The hook's failure is a server error, so the kind shows that the caller gets the
            // original loss and not the hook's error.
            QCOMPARE(error.kind(), DbError::Kind::Connection); // the command's error
        }
        QCOMPARE(runs, 2);
        // A session whose set-up failed must not be used, so the connection ends up closed and
        // later commands throw.
        QVERIFY(!conn.isOpen());
        QVERIFY_THROWS_EXCEPTION(DbError, conn.exec(QStringLiteral("SELECT 1")));
    }

    // On a first open there is no earlier error to report, so the hook's own error leaves through
    // open().
    void failingHookClosesTheConnection()
    {
        Connection conn(testParams(m_db->name()));
        conn.setAfterConnect(
            [](Connection &c) { c.exec(QStringLiteral("SELECT nosuchfunction()")); });
        QVERIFY_THROWS_EXCEPTION(DbError, conn.open());
        QVERIFY(!conn.isOpen());
    }

    void paramsOpenABackgroundConnection()
    {
        auto conn = connect();
        conn->setAfterConnect([](Connection &) {});
        const int mainPid = conn->exec(QStringLiteral("SELECT pg_backend_pid()")).toInt(0, 0);
        int otherPid = 0;
        QString failure;
        // The parameters are copied in the capture, on the calling thread, so the background
        // thread never touches conn. It opens a Connection of its own from them.
        std::thread background([params = conn->params(), &otherPid, &failure] {
            // An exception that left the thread function would end the whole program, so it is
            // caught here and carried out as text.
            try {
                Connection own(params);
                own.open();
                otherPid = own.exec(QStringLiteral("SELECT pg_backend_pid()")).toInt(0, 0);
            } catch (const DbError &error) {
                failure = error.message();
            }
        });
        // Joining first makes it sound to read otherPid and failure, which have no lock.
        background.join();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(otherPid != 0 && otherPid != mainPid);
        // Setting a hook and opening the connection leave the parameters equal to the ones it was
        // built from.
        QCOMPARE(conn->params(), testParams(m_db->name()));
    }

    void noticesReachTheReceiver()
    {
        auto conn = connect();
        QList<db::Notice> notices;
        conn->setNoticeReceiver([&notices](const db::Notice &n) { notices << n; });
        // One statement raises two notices, and both must have reached the receiver, in order, by
        // the time exec() returns. The % takes the argument 1, giving "step 1".
        conn->exec(QStringLiteral("DO $$BEGIN RAISE NOTICE 'step %', 1; RAISE WARNING 'careful' "
                                  "USING DETAIL = 'why'; END$$"));
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices[0].severity, QStringLiteral("NOTICE"));
        QCOMPARE(notices[0].message, QStringLiteral("step 1"));
        QCOMPARE(notices[1].severity, QStringLiteral("WARNING"));
        QCOMPARE(notices[1].detail, QStringLiteral("why"));
    }

    void cancelFromAnotherThread()
    {
        auto conn = connect();
        // Taken before the thread starts, so the other thread works with the canceller alone while
        // this one is blocked in exec().
        db::Canceller canceller = conn->canceller();
        std::thread other([&canceller] {
            // The delay lets the sleep begin at the server; a cancel sent earlier would find
            // nothing to stop.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            canceller.cancel();
        });
        QElapsedTimer timer;
        timer.start();
        try {
            conn->exec(QStringLiteral("SELECT pg_sleep(20)"));
            QFAIL("the sleep was not cancelled");
        } catch (const DbError &error) {
            QCOMPARE(error.sqlState(), QStringLiteral("57014"));
        }
        other.join();
        // Half of the 20 s sleep is the limit, so the statement cannot have simply finished.
        QVERIFY(timer.elapsed() < 10000);
        // Cancelling ends the statement, not the session.
        QCOMPARE(conn->exec(QStringLiteral("SELECT 1")).toInt(0, 0), 1);
        conn->close();
        QString why;
        // A canceller may outlive the open connection; once that is closed it reports false.
        QVERIFY(!canceller.cancel(&why));
    }

    void serverErrorsCarryTheirFields()
    {
        auto conn = connect();
        conn->exec(QStringLiteral("CREATE TABLE uniq (id int PRIMARY KEY)"));
        conn->exec(QStringLiteral("INSERT INTO uniq VALUES (1)"));
        // Kept in a variable so that the error's statement can be compared with the exact text
        // sent.
        const QString sql = QStringLiteral("INSERT INTO uniq VALUES (1)");
        try {
            conn->exec(sql);
            QFAIL("duplicate accepted");
        } catch (const DbError &error) {
            QCOMPARE(error.kind(), DbError::Kind::Server);
            QCOMPARE(error.sqlState(), QStringLiteral("23505"));
            // PostgreSQL names a primary key's index after the table, hence uniq_pkey. 23505 is
            // its code for a unique violation.
            QVERIFY(error.message().contains(QLatin1String("uniq_pkey")));
            QCOMPARE(error.detail(), QStringLiteral("Key (id)=(1) already exists."));
            QCOMPARE(error.statement(), sql);
        }
        try {
            conn->exec(
                QStringLiteral("DO $$BEGIN RAISE EXCEPTION 'no' USING HINT = 'try again'; END$$"));
            QFAIL("exception not raised");
        } catch (const DbError &error) {
            QCOMPARE(error.hint(), QStringLiteral("try again"));
            // P0001 is the code RAISE EXCEPTION gives when none is named.
            QCOMPARE(error.sqlState(), QStringLiteral("P0001"));
        }
    }

    void resultsByNameAndAffectedRows()
    {
        auto conn = connect();
        db::Result r = conn->exec(
            QStringLiteral("SELECT 7 AS \"IdTitre\", NULL::int AS nothing, 'x' AS name"));
        // The quoted alias keeps its capitals at the server, yet the lookup ignores case. For an
        // unknown name columnIndex() answers -1, while column() throws.
        QCOMPARE(r.columnIndex(u"idtitre"), 0);
        QCOMPARE(r.columnIndex(u"IDTITRE"), 0);
        QCOMPARE(r.columnIndex(u"absent"), -1);
        QVERIFY_THROWS_EXCEPTION(DbError, r.column(u"absent"));
        QCOMPARE(r.toInt(0, u"IdTitre"), 7);
        QVERIFY(r.isNull(0, u"nothing"));
        // A null reads as 0 through toInt(), so only isNull() or value() can tell it from a real
        // zero. Text that is no number, like 'x', throws instead.
        QCOMPARE(r.toInt(0, u"nothing"), 0);
        QVERIFY(r.value(0, u"nothing").isNull());
        QVERIFY_THROWS_EXCEPTION(DbError, r.toInt(0, u"name"));
        QCOMPARE(r.affectedRows(), 1);

        conn->exec(
            QStringLiteral("CREATE TEMP TABLE counted AS SELECT g FROM generate_series(1, 5) g"));
        // Of the values 1 to 5, three are above 2: 3, 4 and 5.
        QCOMPARE(
            conn->exec(QStringLiteral("UPDATE counted SET g = g + 1 WHERE g > 2")).affectedRows(),
            3);
        QCOMPARE(conn->exec(QStringLiteral("DELETE FROM counted WHERE false")).affectedRows(), 0);
        // Keeps "matched no rows" apart from "does not count rows": the DELETE above gives 0,
        // while SET has no count and gives -1.
        QCOMPARE(conn->exec(QStringLiteral("SET search_path = public")).affectedRows(), -1);
    }

    void transactionsRollBackUnlessCommitted()
    {
        auto conn = connect();
        conn->exec(QStringLiteral("CREATE TABLE tx (v int)"));
        {
            // The guard leaves its block without a commit, so its destructor has to undo the
            // insert.
            db::Transaction tx(*conn);
            conn->exec(QStringLiteral("INSERT INTO tx VALUES (1)"));
        }
        QVERIFY(!conn->inTransaction());
        {
            db::Transaction tx(*conn);
            conn->exec(QStringLiteral("INSERT INTO tx VALUES (2)"));
            // The refused inner guard must leave the outer transaction intact, which the commit on
            // the next line confirms.
            QVERIFY_THROWS_EXCEPTION(DbError, db::Transaction nested(*conn)); // no nesting
            tx.commit();
        }
        // Joins all surviving values, so a first insert that had not been rolled back would show
        // up as a second number beside the 2.
        QCOMPARE(conn->exec(QStringLiteral("SELECT string_agg(v::text, ',') FROM tx")).text(0, 0),
                 QStringLiteral("2"));
    }

    void commitOfAFailedTransactionIsAnError()
    {
        auto conn = connect();
        conn->exec(QStringLiteral("CREATE TABLE txf (v int)"));
        db::Transaction tx(*conn);
        conn->exec(QStringLiteral("INSERT INTO txf VALUES (1)"));
        QVERIFY_THROWS_EXCEPTION(DbError, conn->exec(QStringLiteral("SELECT 1/0")));
        // The server answers COMMIT in a failed transaction with a rollback and raises no error.
        // The guard has to notice this and throw, or the caller would believe the insert was
        // stored.
        QVERIFY_THROWS_EXCEPTION(DbError, tx.commit());
        QVERIFY(!conn->inTransaction());
        QCOMPARE(conn->exec(QStringLiteral("SELECT count(*) FROM txf")).toInt(0, 0), 0);
    }

    void failedTransactionDoesNotOutliveItsGuard()
    {
        auto conn = connect();
        {
            db::Transaction tx(*conn);
            QVERIFY_THROWS_EXCEPTION(DbError, conn->exec(QStringLiteral("SELECT 1/0")));
        }
        // Were the failed transaction left open, the server would refuse the next SELECT and every
        // later one until a rollback.
        QVERIFY(!conn->inTransaction());
        QCOMPARE(conn->exec(QStringLiteral("SELECT 1")).toInt(0, 0), 1);
    }

    void commitAfterALostSessionIsAnError()
    {
        auto conn = connect();
        // Created before the transaction begins, so the table survives the lost session and can be
        // counted at the end.
        conn->exec(QStringLiteral("CREATE TABLE txl (v int)"));
        db::Transaction tx(*conn);
        conn->exec(QStringLiteral("INSERT INTO txl VALUES (1)"));
        const int pid = conn->exec(QStringLiteral("SELECT pg_backend_pid()")).toInt(0, 0);
        auto killer = connect();
        db::Query kill("SELECT pg_terminate_backend(:pid)");
        kill.bind("pid", pid);
        killer->exec(kill);
        QVERIFY_THROWS_EXCEPTION(DbError, conn->exec(QStringLiteral("INSERT INTO txl VALUES (2)")));
        // After the failed insert the connection is back on a new session that knows nothing of
        // this transaction. Committing there would achieve nothing, so it must be reported as an
        // error.
        QVERIFY_THROWS_EXCEPTION(DbError, tx.commit());
        // Zero shows both that the first insert went with the old session and that the second was
        // not sent again on the new one.
        QCOMPARE(conn->exec(QStringLiteral("SELECT count(*) FROM txl")).toInt(0, 0), 0);
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
