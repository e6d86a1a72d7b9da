/*
 * Makes the database from the template first and only then connects to it. A failure of either
 * step is kept as text in m_error, so callers check isValid() before they use connection().
 */
#include "tests/admin/admintestdb.h"

AdminTestDb::AdminTestDb(const QString &templateName)
    : m_database(templateName)
{
    if (!m_database.isValid()) {
        m_error = m_database.error();
        return;
    }
    try {
        m_connection = openAnother();
    } catch (const std::exception &e) {
        // openAnother() throws when it can't connect. The object then still exists with
        // m_connection null, which is why connection() may be called only when isValid() holds.
        m_error = QString::fromUtf8(e.what());
    }
}

db::ConnectionParams AdminTestDb::params() const
{
    db::ConnectionParams params;
    params.host = TestServer::host();
    params.port = TestServer::port();
    params.database = m_database.name();
    params.user = TestServer::passwordUser();
    params.password = TestServer::password();
    params.sslMode = QStringLiteral("verify-full");
    params.sslRootCert = TestServer::rootCert();
    params.applicationName = QStringLiteral("admin_tests");
    params.options = QStringLiteral("-c search_path=mirvo,public");
    return params;
}

std::unique_ptr<db::Connection> AdminTestDb::openAnother() const
{
    auto connection = std::make_unique<db::Connection>(params());
    connection->open();
    return connection;
}
