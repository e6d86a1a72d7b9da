#pragma once

#include <QString>

#include <libpq-fe.h>

#include <memory>

// The throw-away server that tools/with-server starts, as the tests see it through the
// environment, and fresh databases copied from its template.
namespace TestServer {

// True when the environment names a server; tests that need one QSKIP otherwise.
bool isAvailable();

QString host();
int port();
QString passwordUser();
QString password();
QString certUser();
QString rootCert();
QString clientCert();
QString clientKey();
QString encryptedClientKey();
QString clientKeyPassword();
QString certDir();
QString templateName();

// A libpq connection string for the password role (sslmode verify-full against the CA).
QString passwordConnInfo(const QString &database);
// A libpq connection string for the certificate role (no password; client certificate).
QString certConnInfo(const QString &database);

struct PgConnDeleter {
    void operator()(PGconn *conn) const { PQfinish(conn); }
};
using PgConnPtr = std::unique_ptr<PGconn, PgConnDeleter>;

PgConnPtr connect(const QString &connInfo);

// Runs one statement as the password role on `database`; returns the server's error text,
// empty on success.
QString exec(const QString &database, const QString &sql);

} // namespace TestServer

// A database of its own for one test, copied from the template, dropped when it goes away.
class TestDatabase
{
public:
    explicit TestDatabase(const QString &templateName = TestServer::templateName());
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString name() const { return m_name; }

private:
    QString m_name;
    QString m_error;
};
