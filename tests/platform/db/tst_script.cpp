// Scripts split into statements and run with progress; COPY data loaded with its escapes.
#include "platform/db/connection.h"
#include "platform/db/copyloader.h"
#include "platform/db/dberror.h"
#include "platform/db/script.h"
#include "platform/db/scriptrunner.h"
#include "tests/platform/db/testparams.h"

#include <QtTest>

using namespace db;

// Covers three layers: Script::split() cuts a text into statements with their line and COPY data,
// ScriptRunner sends them in order and reports progress, results and errors, and CopyLoader
// streams rows through COPY. The tests of splitting and of COPY escapes are plain text work and
// run without a server. The others check needServer() and skip when there is none. They share one
// connection and one database for the whole run with no cleaning in between, so the permanent
// tables have names of their own.
class TestScript : public QObject
{
    Q_OBJECT

private:
    OptionalServer m_server;
    // Borrowed from m_server, which owns the connection. It stays null when no server could be
    // started, and needServer() reads it that way.
    Connection *m_conn = nullptr;

    int count(const QString &sql) { return m_conn->exec(sql).toInt(0, 0); }

    // Each test that calls this does its own QSKIP, because QSKIP returns from the function it
    // stands in.
    bool needServer()
    {
        if (m_conn)
            return true;
        return false;
    }

private slots:
    void initTestCase()
    {
        // No skip here when the start fails: skipping in initTestCase() would also drop the tests
        // that need no server.
        if (m_server.start())
            m_conn = m_server.connection.get();
    }

    void split_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements");
        // Line numbers start at 1 and give the line where the statement's own text begins, past
        // blank lines and comments.
        QTest::addColumn<QList<int>>("lines");

        QTest::newRow("two") << "SELECT 1;\nSELECT 2;" << QStringList{"SELECT 1", "SELECT 2"}
                             << QList<int>{1, 2};
        QTest::newRow("last without semicolon")
            << "SELECT 1;\n\n  SELECT 2\n"
            << QStringList{"SELECT 1", "SELECT 2"} << QList<int>{1, 3};
        // With the C++ escapes removed the second string is E'\';', where the backslash keeps the
        // quote from closing it. None of the semicolons but the last one ends the statement.
        QTest::newRow("semicolon in quotes")
            << "SELECT ';', E'\\';', \"a;b\";" << QStringList{"SELECT ';', E'\\';', \"a;b\""}
            << QList<int>{1};
        QTest::newRow("function body")
            << "CREATE FUNCTION f() RETURNS int AS $body$\nBEGIN\n  RETURN 1;\nEND;\n$body$ "
               "LANGUAGE plpgsql;\nSELECT f();"
            << QStringList{"CREATE FUNCTION f() RETURNS int AS $body$\nBEGIN\n  RETURN 1;\nEND;\n"
                           "$body$ LANGUAGE plpgsql",
                           "SELECT f()"}
            << QList<int>{1, 6};
        QTest::newRow("comments")
            << "-- first; not a statement\n/* a; /* nested; */ b; */\nSELECT 1; -- after;\n"
            << QStringList{"SELECT 1"} << QList<int>{3};
        // A comment within a statement is kept, and its semicolon does not cut.
        QTest::newRow("comment inside")
            << "SELECT 1 -- x;\n+ 1;" << QStringList{"SELECT 1 -- x;\n+ 1"} << QList<int>{1};
        // A rule may hold several commands in parentheses, so a semicolon cuts only outside them.
        QTest::newRow("parentheses")
            << "CREATE RULE r AS ON INSERT TO t DO ALSO (SELECT 1; SELECT 2);"
            << QStringList{"CREATE RULE r AS ON INSERT TO t DO ALSO (SELECT 1; SELECT 2)"}
            << QList<int>{1};
        QTest::newRow("empty statements")
            << ";;\n;SELECT 1;;" << QStringList{"SELECT 1"} << QList<int>{2};
        // Lines that start with a backslash are commands for psql, which the server would not
        // understand. They are dropped but counted.
        QTest::newRow("meta-commands") << "\\restrict abc\nSELECT 1;\n\\unrestrict abc\n"
                                       << QStringList{"SELECT 1"} << QList<int>{2};
        QTest::newRow("copy") << "COPY t (a) FROM stdin;\n1;\n\\.\nSELECT 2;"
                              << QStringList{"COPY t (a) FROM stdin", "SELECT 2"}
                              << QList<int>{1, 4};
    }

    void split()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        QFETCH(QList<int>, lines);
        const auto parts = Script::split(script);
        QStringList texts;
        QList<int> starts;
        for (const auto &part : parts) {
            texts << part.sql;
            starts << part.line;
        }
        QCOMPARE(texts, statements);
        QCOMPARE(starts, lines);
    }

    void copyDataIsTakenUpToTheEndMarker()
    {
        const QString script = QStringLiteral(
            "COPY public.t (a, b) FROM stdin;\r\n1\tx;y\r\n2\t\\N\r\n\\.\r\nSELECT 'é';");
        const auto parts = Script::split(script);
        QCOMPARE(parts.size(), size_t(2));
        QVERIFY(parts[0].copyFromStdin);
        // Line ends become a single line feed and the end mark is left out. The \N stays as
        // written, since decoding it is the server's work.
        QCOMPARE(parts[0].copyData, QByteArray("1\tx;y\n2\t\\N\n"));
        QVERIFY(!parts[1].copyFromStdin);
        // Positions count UTF-8 bytes, not characters: the é takes two, so the end lies one past
        // the length of the QString.
        QCOMPARE(parts[1].endByte, qint64(script.toUtf8().size()));
        QVERIFY(parts[0].endByte < parts[1].endByte);
    }

    void runReportsProgressAndLoadsCopyData()
    {
        if (!needServer())
            QSKIP("no test server in the environment (run through ./test.sh)");
        const QString script =
            QStringLiteral("\\restrict key\n"
                           "CREATE TABLE s1 (a int, b text);\n"
                           "COPY s1 (a, b) FROM stdin;\n1\tone\n2\t\\N\n3\ta\\tb\n\\.\n"
                           "CREATE FUNCTION s1count() RETURNS bigint AS $$ SELECT count(*) FROM "
                           "s1; $$ LANGUAGE sql;\n"
                           "INSERT INTO s1 VALUES (s1count() + 1, 'é');\n");
        // The progress handler below captures a local list by reference, so the list has to live
        // as long as the run.
        ScriptRunner runner(*m_conn);
        QList<ScriptRunner::Progress> seen;
        runner.setProgress([&seen](const ScriptRunner::Progress &p) { seen << p; });
        QCOMPARE(runner.run(script), 0);
        // Four statements are reported: table, COPY, function and INSERT. The \restrict line is
        // not one of them.
        QCOMPARE(seen.size(), 4);
        QCOMPARE(seen.last().index, 4);
        QCOMPARE(seen.last().count, 4);
        QCOMPARE(seen.last().bytesDone, seen.last().bytesTotal);
        QVERIFY(seen.first().bytesDone < seen.last().bytesDone);
        Result r = m_conn->exec(QStringLiteral(
            "SELECT string_agg(a || '=' || coalesce(b, 'NULL'), ',' ORDER BY a) FROM s1"));
        // The INSERT computes its key as s1count() + 1, which gives 4 only if the three COPY rows
        // were already loaded. \N came in as NULL and the escaped \t as a real tab.
        QCOMPARE(r.text(0, 0), QStringLiteral("1=one,2=NULL,3=a\tb,4=é"));
    }

    void everyStatementHandsItsResult()
    {
        if (!needServer())
            QSKIP("no test server in the environment (run through ./test.sh)");
        const QString script = QStringLiteral(
            "CREATE TEMP TABLE s9 (a int);\n"
            "COPY s9 (a) FROM stdin;\n1\n2\n\\.\n"
            "SELECT a FROM s9 ORDER BY a;\n"
            "UPDATE s9 SET a = a + 1;\n"
            "SELECT nothing FROM missing;\n"
            "SELECT 3;\n");
        ScriptRunner runner(*m_conn);
        QStringList seen;
        runner.setStatementResult([&seen](const ScriptStatement &statement, int index,
                                          Result &result) {
            seen << QStringLiteral("%1@%2:%3:%4:%5")
                        .arg(index)
                        .arg(statement.line)
                        .arg(result.commandTag())
                        .arg(result.rowCount())
                        .arg(result.affectedRows());
            // The result comes as a reference that may be moved from, so the runner must not rely
            // on it after the call.
            Result taken = std::move(result); // the callee may keep the rows
            QVERIFY(taken.isValid());
        });
        // Without an error handler the first failure is thrown out of run().
        QVERIFY_THROWS_EXCEPTION(ScriptError, runner.run(script));
        // The failed statement and those after it hand nothing.
        QCOMPARE(seen, (QStringList{"0@1:CREATE:0:-1", "1@2:COPY:0:2", "2@6:SELECT:2:2",
                                    "3@7:UPDATE:0:2"}));
    }

    void firstErrorStopsWithItsPlace()
    {
        if (!needServer())
            QSKIP("no test server in the environment (run through ./test.sh)");
        const QString script =
            QStringLiteral("CREATE TABLE s2 (a int);\n\nINSERT INTO s2 VALUES (1);\n"
                           "INSERT INTO s2 VALUES ('x');\nINSERT INTO s2 VALUES (3);\n");
        ScriptRunner runner(*m_conn);
        try {
            runner.run(script);
            QFAIL("the script did not stop");
        } catch (const ScriptError &error) {
            QCOMPARE(error.statementIndex(), 2);
            QCOMPARE(error.line(), 4);
            // 22P02 is the SQLSTATE for text that cannot be read as the column's type.
            QCOMPARE(error.sqlState(), QStringLiteral("22P02"));
            QCOMPARE(error.statement(), QStringLiteral("INSERT INTO s2 VALUES ('x')"));
        }
        // The script opens no transaction, so the row inserted before the error stays. The one
        // after it was never sent.
        QCOMPARE(m_conn->exec(QStringLiteral("SELECT count(*) FROM s2")).toInt(0, 0), 1);
    }

    void stopInsideTheScriptsTransactionRollsItBack_data()
    {
        QTest::addColumn<bool>("callerTransaction");
        QTest::newRow("script's own") << false;
        QTest::newRow("caller's") << true;
    }

    void stopInsideTheScriptsTransactionRollsItBack()
    {
        if (!needServer())
            QSKIP("no test server in the environment (run through ./test.sh)");
        QFETCH(bool, callerTransaction);
        // Both cases use the same table name, so neither may find a table from before.
        m_conn->exec(QStringLiteral("DROP TABLE IF EXISTS s4"));
        if (callerTransaction)
            m_conn->exec(QStringLiteral("BEGIN"));
        ScriptRunner runner(*m_conn);
        const QString script =
            callerTransaction
                ? QStringLiteral("CREATE TABLE s4 (a int);\nSELECT 1/0;\n")
                : QStringLiteral("BEGIN;\nCREATE TABLE s4 (a int);\nSELECT 1/0;\nCOMMIT;\n");
        QVERIFY_THROWS_EXCEPTION(ScriptError, runner.run(script));
        // A transaction begun by the script is rolled back by the runner, since the script's
        // COMMIT is not reached. One begun by the caller is left open, in its failed state, for
        // the caller to end.
        QCOMPARE(m_conn->inTransaction(), callerTransaction);
        if (callerTransaction)
            m_conn->exec(QStringLiteral("ROLLBACK"));
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 's4'")), 0);
    }

    void errorHandlerCanGoOn()
    {
        if (!needServer())
            QSKIP("no test server in the environment (run through ./test.sh)");
        const QString script =
            QStringLiteral("CREATE TABLE s3 (a int);\nINSERT INTO s3 VALUES ('x');\n"
                           "COPY s3 (a) FROM stdin;\nbad\n\\.\nINSERT INTO s3 VALUES (3);\n");
        ScriptRunner runner(*m_conn);
        QList<int> failed;
        // Returning true tells the runner to go on with the next statement.
        runner.setErrorHandler([&failed](const ScriptError &e) {
            failed << e.line();
            return true;
        });
        // With a handler that goes on, run() returns the number of failed statements instead of
        // throwing.
        QCOMPARE(runner.run(script), 2);
        QCOMPARE(failed, (QList<int>{2, 3}));
        QCOMPARE(m_conn->exec(QStringLiteral("SELECT sum(a) FROM s3")).toInt(0, 0), 3);
    }

    void missingFileIsAnError()
    {
        // This connection is never opened, so the test runs without a server.
        Connection conn;
        ScriptRunner runner(conn);
        QVERIFY_THROWS_EXCEPTION(DbError, runner.runFile(QStringLiteral("/nonexistent/x.sql")));
    }

    void copyText_data()
    {
        QTest::addColumn<Variant>("value");
        QTest::addColumn<QByteArray>("text");

        QTest::newRow("null") << Variant::null() << QByteArray("\\N");
        // A Variant holding nothing is written like a NULL.
        QTest::newRow("empty") << Variant() << QByteArray("\\N");
        // An empty text gives no characters at all, which is how COPY tells it from NULL.
        QTest::newRow("empty text") << Variant(QString()) << QByteArray("");
        // The backslash is doubled; otherwise the server would read these two characters as NULL.
        QTest::newRow("backslash N text") << Variant(QStringLiteral("\\N")) << QByteArray("\\\\N");
        QTest::newRow("controls") << Variant(QStringLiteral("a\tb\nc\rd\\e"))
                                  << QByteArray("a\\tb\\nc\\rd\\\\e");
        QTest::newRow("utf8") << Variant(QStringLiteral("été")) << QByteArray("été");
        QTest::newRow("utf8 and controls")
            << Variant(QStringLiteral("é\tà\\")) << QByteArray("é\\tà\\\\");
        QTest::newRow("bool") << Variant(true) << QByteArray("t");
        QTest::newRow("currency") << Variant(Currency::fromRaw(5)) << QByteArray("0.0005");
        QTest::newRow("double") << Variant(-1.5e300) << QByteArray("-1.5e+300");
    }

    void copyText()
    {
        QFETCH(Variant, value);
        QFETCH(QByteArray, text);
        QByteArray out;
        // Appends to what is already in the buffer, so a caller can build a line value by value.
        CopyLoader::appendValue(out, value);
        QCOMPARE(out, text);
    }

    void copyLoadsRowsExactly()
    {
        if (!needServer())
            QSKIP("no test server in the environment (run through ./test.sh)");
        // The name has a capital, so the loader, which is given Load without quotes, has to quote
        // it.
        m_conn->exec(QStringLiteral("CREATE TABLE \"Load\" (n int, t text, m numeric(15,4), d "
                                    "timestamp, b boolean, f float8)"));
        // Texts that COPY could misread: a tab, line ends, the NULL mark and a backslash. The last
        // one is a null QString, which must arrive as an empty text and not as NULL.
        const QList<QString> texts{QStringLiteral("plain"),           QStringLiteral("tab\there"),
                                   QStringLiteral("line\nbreak\r\n"), QStringLiteral("\\N"),
                                   QStringLiteral("back\\slash"),     QString()};
        {
            CopyLoader loader(*m_conn, QStringLiteral("Load"), {"n", "t", "m", "d", "b", "f"});
            for (int i = 0; i < 30000; ++i) {
                loader.addRow({Variant(qint32(i)), Variant(texts[i % texts.size()]),
                               Variant(Currency::fromRaw(i * 10001LL)),
                               i % 7 == 0 ? Variant::null() : Variant(DateTime(45000.5 + i)),
                               Variant(i % 2 == 0), Variant(i / 3.0)});
            }
            // finish() ends the COPY and returns the number of rows loaded.
            QCOMPARE(loader.finish(), qint64(30000));
        }
        Result r = m_conn->exec(QStringLiteral("SELECT n, t, m, d, b, f FROM \"Load\" ORDER BY n"));
        QCOMPARE(r.rowCount(), 30000);
        // Samples 31 rows. As 997 is 6 * 166 + 1, each step moves on to the next text; it is also
        // odd, so the boolean alternates.
        for (int i = 0; i < 30000; i += 997) {
            QCOMPARE(r.text(i, 1), texts[i % texts.size()]);
            QVERIFY(!r.isNull(i, 1));
            QCOMPARE(r.toCurrency(i, 2).raw(), i * 10001LL);
            QCOMPARE(r.isNull(i, 3), i % 7 == 0);
            if (i % 7 != 0)
                QCOMPARE(r.toDateTime(i, 3), DateTime(45000.5 + i));
            QCOMPARE(r.toBool(i, 4), i % 2 == 0);
            // QCOMPARE allows doubles a tiny relative difference, so this does not demand the same
            // last bit.
            QCOMPARE(r.toDouble(i, 5), i / 3.0);
        }
    }

    void copyErrorsAreReported()
    {
        if (!needServer())
            QSKIP("no test server in the environment (run through ./test.sh)");
        m_conn->exec(QStringLiteral("CREATE TABLE loadbad (n int NOT NULL)"));
        {
            CopyLoader loader(*m_conn, QStringLiteral("loadbad"), {"n"});
            loader.addRow({Variant(qint32(1))});
            QVERIFY_THROWS_EXCEPTION(DbError, loader.addRow({Variant(1), Variant(2)}));
            loader.addRow({Variant::null()});
            try {
                // The server's complaint about a row shows up here, not in addRow().
                loader.finish();
                QFAIL("a NULL was loaded into a NOT NULL column");
            } catch (const DbError &error) {
                // 23502 is the SQLSTATE for a NULL in a NOT NULL column.
                QCOMPARE(error.sqlState(), QStringLiteral("23502"));
                QVERIFY2(error.serverText().contains(QLatin1String("line 2")),
                         qPrintable(error.serverText()));
            }
        }
        // COPY is started by the constructor, so a missing table fails there, before a row is
        // given.
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 CopyLoader(*m_conn, QStringLiteral("nosuchtable"), {"n"}));
        {
            // Leaves its block without finish(), which must abandon the COPY and leave the
            // connection usable for the query below.
            CopyLoader dropped(*m_conn, QStringLiteral("loadbad"), {"n"});
            dropped.addRow({Variant(qint32(5))});
        }
        // Neither the 1 nor the 5 is there: a COPY that fails or is abandoned loads none of its
        // rows.
        QCOMPARE(m_conn->exec(QStringLiteral("SELECT count(*) FROM loadbad")).toInt(0, 0), 0);
    }
};

QTEST_GUILESS_MAIN(TestScript)
#include "tst_script.moc"
