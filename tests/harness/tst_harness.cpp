// The throw-away server is what every database test stands on: it must speak TLS, verify its
// name, admit the certificate role by certificate alone and copy its template per test.
#include "tests/support/testserver.h"

#include <QtTest>

// Each test opens its own connections, and most of them check a refusal; a refusal proves
// something only if the rest of the connection string is right.
class TestHarness : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function, so without a server the tests are skipped one
    // by one instead of failing.
    void init()
    {
        if (!TestServer::isAvailable())
            QSKIP("no test server in the environment (run through ./test.sh)");
    }

    void certificateRoleConnectsOverVerifiedTls()
    {
        auto conn = TestServer::connect(TestServer::certConnInfo(QStringLiteral("postgres")));
        QCOMPARE(PQstatus(conn.get()), CONNECTION_OK);
        QVERIFY(PQsslInUse(conn.get()));

        // The view has a row per server process; filtering on this connection's own process leaves
        // exactly one to read.
        PGresult *res = PQexec(conn.get(),
                               "SELECT ssl, client_dn, current_user FROM pg_stat_ssl "
                               "WHERE pid = pg_backend_pid()");
        QCOMPARE(PQresultStatus(res), PGRES_TUPLES_OK);
        QCOMPARE(PQntuples(res), 1);
        QCOMPARE(QString::fromUtf8(PQgetvalue(res, 0, 0)), QStringLiteral("t"));
        // The certificate's subject must be nothing but a common name, equal to the role that logs
        // in.
        QCOMPARE(QString::fromUtf8(PQgetvalue(res, 0, 1)),
                 QStringLiteral("/CN=") + TestServer::certUser());
        QCOMPARE(QString::fromUtf8(PQgetvalue(res, 0, 2)), TestServer::certUser());
        PQclear(res);
    }

    void certificateRoleWithoutCertificateIsRefused()
    {
        // Naming files that do not exist keeps libpq from picking up a default certificate in the
        // user's home folder, so the role really comes without one.
        const QString info = QStringLiteral("host=%1 port=%2 dbname=postgres user=%3 "
                                            "sslmode=verify-full sslrootcert=%4 sslcert=/nonexistent "
                                            "sslkey=/nonexistent")
                                 .arg(TestServer::host())
                                 .arg(TestServer::port())
                                 .arg(TestServer::certUser(), TestServer::rootCert());
        auto conn = TestServer::connect(info);
        QCOMPARE(PQstatus(conn.get()), CONNECTION_BAD);
    }

    void wrongHostNameIsRefused()
    {
        // Reach the same server by address while claiming another name: verify-full must
        // refuse the certificate, which names localhost only.
        const QString info = QStringLiteral("host=wrong-name.invalid hostaddr=127.0.0.1 port=%1 "
                                            "dbname=postgres user=%2 password=%3 "
                                            "sslmode=verify-full sslrootcert=%4")
                                 .arg(TestServer::port())
                                 .arg(TestServer::passwordUser(), TestServer::password(),
                                      TestServer::rootCert());
        // With hostaddr given, libpq does not look the host name up and uses it for the
        // certificate check, so the name need not resolve.
        auto conn = TestServer::connect(info);
        QCOMPARE(PQstatus(conn.get()), CONNECTION_BAD);
        // The message must quote the claimed name; a refusal for another reason, such as the
        // password, would not count.
        QVERIFY2(QString::fromUtf8(PQerrorMessage(conn.get())).contains(QLatin1String("wrong-name")),
                 PQerrorMessage(conn.get()));
    }

    void plainConnectionIsRefused()
    {
        // Uses the password role's own name and password, which leaves sslmode=disable as the
        // point under test.
        const QString info = QStringLiteral("host=%1 port=%2 dbname=postgres user=%3 password=%4 "
                                            "sslmode=disable")
                                 .arg(TestServer::host())
                                 .arg(TestServer::port())
                                 .arg(TestServer::passwordUser(), TestServer::password());
        auto conn = TestServer::connect(info);
        QCOMPARE(PQstatus(conn.get()), CONNECTION_BAD);
    }

    void passwordRoleUsesScram()
    {
        auto conn = TestServer::connect(TestServer::passwordConnInfo(QStringLiteral("postgres")));
        QCOMPARE(PQstatus(conn.get()), CONNECTION_OK);
        // When a keyword is repeated libpq keeps the last value, so the appended password counts.
        const QString wrong = TestServer::passwordConnInfo(QStringLiteral("postgres"))
                              + QStringLiteral(" password=wrong");
        // Shows that the password is really checked: a server letting everyone in would pass the
        // first connection too.
        auto refused = TestServer::connect(wrong);
        QCOMPARE(PQstatus(refused.get()), CONNECTION_BAD);
    }

    void eachTestGetsAFreshDatabaseWithExtensions()
    {
        // Both databases exist at the same time, so the table made in one can be looked for in the
        // other.
        TestDatabase first;
        TestDatabase second;
        QVERIFY2(first.isValid(), qPrintable(first.error()));
        QVERIFY2(second.isValid(), qPrintable(second.error()));
        QVERIFY(first.name() != second.name());
        // An empty string from exec means success, otherwise it is the error text; the next check
        // relies on an error for the table unknown to the second database.
        QCOMPARE(TestServer::exec(first.name(), QStringLiteral("CREATE TABLE only_here(x int)")),
                 QString());
        QVERIFY(!TestServer::exec(second.name(), QStringLiteral("SELECT * FROM only_here"))
                     .isEmpty());
        // A single statement that fails unless both hstore and unaccent are present in the new
        // database.
        QCOMPARE(TestServer::exec(first.name(),
                                  QStringLiteral("SELECT 'a=>1'::hstore, unaccent('été')")),
                 QString());
    }
};

QTEST_GUILESS_MAIN(TestHarness)
#include "tst_harness.moc"
