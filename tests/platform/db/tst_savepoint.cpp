// Savepoints inside a caller's transaction: kept when released, undone otherwise, and the
// transaction stays usable after a failed statement behind a savepoint.
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/savepoint.h"
#include "platform/db/transaction.h"
#include "tests/platform/db/testparams.h"

#include <QtTest>

using db::DbError;

// Each test opens a transaction, puts one or more savepoints in it and reads the table after the
// commit. initTestCase() makes the table once and init() empties it, so values() shows what a
// single test left behind.
class TestSavepoint : public QObject
{
    Q_OBJECT

private:
    OptionalServer m_server;

    // Gives the numbers in ascending order, as in "1,2". An empty table gives an empty text,
    // because string_agg would return NULL there.
    QString values()
    {
        return m_server.connection
            ->exec(QStringLiteral("SELECT coalesce(string_agg(v::text, ',' ORDER BY v), '') "
                                  "FROM sp"))
            .text(0, 0);
    }

private slots:
    void initTestCase()
    {
        if (!m_server.start())
            QSKIP("no test server in the environment (run through ./test.sh)");
        m_server.connection->exec(QStringLiteral("CREATE TABLE sp (v int)"));
    }

    void init() { m_server.connection->exec(QStringLiteral("DELETE FROM sp")); }

    void needsATransaction()
    {
        // The exception comes from the constructor, since no transaction is open yet.
        QVERIFY_THROWS_EXCEPTION(DbError, db::Savepoint sp(*m_server.connection));
    }

    void releasedWorkStaysInTheTransaction()
    {
        db::Connection &conn = *m_server.connection;
        db::Transaction tx(conn);
        conn.exec(QStringLiteral("INSERT INTO sp VALUES (1)"));
        {
            db::Savepoint sp(conn);
            conn.exec(QStringLiteral("INSERT INTO sp VALUES (2)"));
            sp.release();
            // Once released, the savepoint has nothing left to undo when the block ends.
            QVERIFY(!sp.isActive());
        }
        tx.commit();
        QCOMPARE(values(), QStringLiteral("1,2"));
    }

    void failureBehindASavepointLeavesTheTransactionUsable()
    {
        db::Connection &conn = *m_server.connection;
        db::Transaction tx(conn);
        conn.exec(QStringLiteral("INSERT INTO sp VALUES (1)"));
        {
            db::Savepoint sp(conn);
            conn.exec(QStringLiteral("INSERT INTO sp VALUES (2)"));
            // The error puts the whole transaction in a failed state, and PostgreSQL refuses
            // further statements until it is rolled back to a savepoint.
            QVERIFY_THROWS_EXCEPTION(DbError, conn.exec(QStringLiteral("SELECT 1/0")));
        } // not released: rolled back to
        QVERIFY(conn.inTransaction());
        conn.exec(QStringLiteral("INSERT INTO sp VALUES (3)"));
        tx.commit();
        QCOMPARE(values(), QStringLiteral("1,3"));
    }

    void savepointsNest()
    {
        db::Connection &conn = *m_server.connection;
        db::Transaction tx(conn);
        db::Savepoint outer(conn);
        conn.exec(QStringLiteral("INSERT INTO sp VALUES (1)"));
        {
            db::Savepoint inner(conn);
            // With equal names, a rollback would reach the newest one of that name.
            QVERIFY(inner.name() != outer.name());
            conn.exec(QStringLiteral("INSERT INTO sp VALUES (2)"));
            // Undoes the 2; the 1 belongs to the outer savepoint and stays.
            inner.rollback();
        }
        outer.release();
        tx.commit();
        QCOMPARE(values(), QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(TestSavepoint)
#include "tst_savepoint.moc"
