/*
 * Reads the test server's settings from environment variables, turns them into libpq connection
 * strings and runs single statements over short-lived connections. TestDatabase uses these to copy
 * a template under a fresh name in its constructor and to drop the copy in its destructor. A
 * failed copy does not throw: the object keeps the error text, and isValid() must be checked
 * before its name is used.
 */
#include "tests/support/testserver.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QThread>

namespace TestServer {
namespace {

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

// Quotes a value for a libpq connection string: a'b becomes 'a\'b'. Backslashes must be doubled
// first, or those added for the quotes would be doubled too.
QString quoteValue(const QString &value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString baseConnInfo(const QString &database, const QString &user)
{
    // verify-full checks the certificate chain and the host name, so MIRVO_TEST_PGHOST has to be a
    // name that the server's certificate carries.
    return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 sslmode=verify-full sslrootcert=%5 "
                          "application_name=mirvo_tests connect_timeout=10")
        .arg(quoteValue(host()))
        .arg(port())
        .arg(quoteValue(database), quoteValue(user), quoteValue(rootCert()));
}

} // namespace

// Only the port decides; the other variables are expected to be set along with it.
bool isAvailable() { return !env("MIRVO_TEST_PGPORT").isEmpty(); }
QString host() { return env("MIRVO_TEST_PGHOST"); }
// Gives 0 when the variable is unset or not a number.
int port() { return env("MIRVO_TEST_PGPORT").toInt(); }
QString passwordUser() { return env("MIRVO_TEST_PGUSER"); }
QString password() { return env("MIRVO_TEST_PGPASSWORD"); }
QString certUser() { return env("MIRVO_TEST_CERT_USER"); }
QString rootCert() { return env("MIRVO_TEST_SSLROOTCERT"); }
QString clientCert() { return env("MIRVO_TEST_SSLCERT"); }
QString clientKey() { return env("MIRVO_TEST_SSLKEY"); }
QString encryptedClientKey() { return env("MIRVO_TEST_SSLKEY_ENCRYPTED"); }
QString clientKeyPassword() { return env("MIRVO_TEST_SSLKEY_PASSWORD"); }
QString certDir() { return env("MIRVO_TEST_CERT_DIR"); }
QString templateName() { return env("MIRVO_TEST_TEMPLATE"); }

QString passwordConnInfo(const QString &database)
{
    // The password is appended after the placeholders are filled, so a percent sign in it is not
    // taken for one.
    return baseConnInfo(database, passwordUser()) + QStringLiteral(" password=")
           + quoteValue(password());
}

QString certConnInfo(const QString &database)
{
    return baseConnInfo(database, certUser())
           + QStringLiteral(" sslcert=%1 sslkey=%2")
                 .arg(quoteValue(clientCert()), quoteValue(clientKey()));
}

PgConnPtr connect(const QString &connInfo)
{
    // libpq hands back a connection object even when connecting fails, so callers must test
    // PQstatus, not just the pointer.
    return PgConnPtr(PQconnectdb(connInfo.toUtf8().constData()));
}

QString exec(const QString &database, const QString &sql)
{
    // The connection lives for this one call, and PgConnPtr closes it on both ways out.
    PgConnPtr conn = connect(passwordConnInfo(database));
    if (PQstatus(conn.get()) != CONNECTION_OK)
        return QString::fromUtf8(PQerrorMessage(conn.get()));
    PGresult *res = PQexec(conn.get(), sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(res);
    QString error;
    // A statement that returns rows also counts as success, but the rows are dropped.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        error = QString::fromUtf8(PQresultErrorMessage(res));
    // The error text belongs to the result, so it is copied before the result is cleared.
    PQclear(res);
    return error;
}

} // namespace TestServer

namespace {

// Database names cannot be bound as parameters, so they are quoted into the SQL: a"b becomes
// "a""b".
QString quoteIdent(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

TestDatabase::TestDatabase(const QString &templateName)
{
    static QAtomicInt counter;
    // The process id keeps parallel test programs apart, the counter keeps databases within one
    // program apart, and the random part covers a process id used again. A name looks like
    // t_4211_0_73518.
    m_name = QStringLiteral("t_%1_%2_%3")
                 .arg(QCoreApplication::applicationPid())
                 .arg(counter.fetchAndAddRelaxed(1))
                 .arg(QRandomGenerator::global()->generate() % 100000);
    if (!TestServer::isAvailable()) {
        m_error = QStringLiteral("no test server in the environment (run through ./test.sh)");
        return;
    }
    // CREATE DATABASE ... TEMPLATE fails while another session is connected to the template,
    // so a few attempts cover the tests that copy it at the same moment.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Run from the "postgres" database, since a session in the template would itself block the
        // copy.
        m_error = TestServer::exec(QStringLiteral("postgres"),
                                   QStringLiteral("CREATE DATABASE %1 TEMPLATE %2")
                                       .arg(quoteIdent(m_name), quoteIdent(templateName)));
        // Only a busy template is worth another try; success or another error ends the loop. The
        // test relies on the English wording of the server's message.
        if (m_error.isEmpty() || !m_error.contains(QLatin1String("being accessed")))
            break;
        // With 20 attempts the pauses add up to about two seconds.
        QThread::msleep(100);
    }
}

TestDatabase::~TestDatabase()
{
    // Without a successful copy there is nothing to drop. FORCE ends sessions a test left open,
    // which would otherwise make the drop fail.
    if (isValid())
        TestServer::exec(QStringLiteral("postgres"),
                         QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                             .arg(quoteIdent(m_name)));
}
