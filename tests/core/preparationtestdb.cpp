/*
 * Sets up and tears down a database copied from one of two templates, with an optional owner role
 * beside it. The constructor goes through database, role, grants and connection in that order and
 * stops at the first error, which isValid() then reports. The owner name and the schema path
 * chosen here feed both the session settings of the shared connection and pgParams(), so the two
 * agree.
 */
#include "tests/core/preparationtestdb.h"

#include "platform/db/query.h"
#include "platform/db/sqlfragment.h"

namespace {

// An unset variable gives an empty name, which the constructor turns into an error before it makes
// a database.
QString templateOf(PreparationTestDb::Template source)
{
    return source == PreparationTestDb::Template::Schema
               ? qEnvironmentVariable("MIRVO_TEST_SCHEMA_TEMPLATE")
               : TestServer::templateName();
}

} // namespace

bool PreparationTestDb::schemaTemplateAvailable()
{
    return TestServer::isAvailable() &&
           !qEnvironmentVariable("MIRVO_TEST_SCHEMA_TEMPLATE").isEmpty();
}

PreparationTestDb::PreparationTestDb(Template source, bool withOwner)
{
    if (templateOf(source).isEmpty()) {
        m_error = QStringLiteral("no template database in the environment");
        return;
    }
    m_database = std::make_unique<TestDatabase>(templateOf(source));
    if (!m_database->isValid()) {
        m_error = m_database->error();
        return;
    }
    // With a database named t1 the role is called Owner "t1" x, so roles of different databases do
    // not collide.
    if (withOwner) {
        // Capitals, a blank and a quote: the name reaches SQL only as a quoted identifier.
        m_owner = QStringLiteral("Owner \"%1\" x").arg(m_database->name());
        const QString role = db::quoteIdentifier(m_owner);
        const QString database = db::quoteIdentifier(m_database->name());
        for (const QString &sql :
             {QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(role),
              QStringLiteral("GRANT CREATE, CONNECT ON DATABASE %1 TO %2").arg(database, role)}) {
            // Roles belong to the whole server, so these two run from the postgres database. The
            // grant on schema public concerns only the new database and therefore goes through
            // exec().
            m_error = TestServer::exec(QStringLiteral("postgres"), sql);
            if (!m_error.isEmpty())
                return;
        }
        m_error = exec(QStringLiteral("GRANT CREATE ON SCHEMA public TO %1").arg(role));
        if (!m_error.isEmpty())
            return;
    }
    m_connection = std::make_unique<db::Connection>(params());
    try {
        m_connection->open();
        // The false argument makes each setting last for the session instead of ending with the
        // transaction. The one value bound to :schema fills both myvars.schema and search_path.
        db::Query session("SELECT set_config('myvars.owner', :owner, false), "
                          "set_config('myvars.schema', :schema, false), "
                          "set_config('search_path', :schema, false)");
        session.bind(QStringLiteral("owner"),
                     m_owner.isEmpty() ? TestServer::passwordUser() : m_owner);
        session.bind(QStringLiteral("schema"), schemaPath());
        m_connection->exec(session);
    } catch (const std::exception &e) {
        m_error = QString::fromUtf8(e.what());
    }
}

PreparationTestDb::~PreparationTestDb()
{
    // The order matters: PostgreSQL does not drop a database with open connections, nor a role
    // that still holds privileges in one. IF EXISTS covers a setup that failed after m_owner was
    // set but before the role was created.
    m_connection.reset();
    m_database.reset();
    if (!m_owner.isEmpty())
        TestServer::exec(
            QStringLiteral("postgres"),
            QStringLiteral("DROP ROLE IF EXISTS %1").arg(db::quoteIdentifier(m_owner)));
}

// No search path is set here; the constructor sets it on its own connection only.
db::ConnectionParams PreparationTestDb::params() const
{
    db::ConnectionParams params;
    params.host = TestServer::host();
    params.port = TestServer::port();
    params.database = name();
    params.user = TestServer::passwordUser();
    params.password = TestServer::password();
    params.sslMode = QStringLiteral("verify-full");
    params.sslRootCert = TestServer::rootCert();
    params.applicationName = QStringLiteral("preparation_tests");
    return params;
}

PgConnectParams PreparationTestDb::pgParams() const
{
    PgConnectParams params;
    params.server = TestServer::host();
    params.port = TestServer::port();
    params.database = name();
    params.user = TestServer::passwordUser();
    params.owner = m_owner.isEmpty() ? TestServer::passwordUser() : m_owner;
    params.schema = schemaPath();
    return params;
}

QString PreparationTestDb::exec(const QString &sql) const
{
    return TestServer::exec(name(), sql);
}

QString PreparationTestDb::value(const QString &sql)
{
    const db::Result result = m_connection->exec(sql);
    // The marker texts keep a missing row, a NULL and an empty string apart in a comparison.
    if (result.rowCount() == 0)
        return QStringLiteral("<no row>");
    return result.isNull(0, 0) ? QStringLiteral("<NULL>") : result.text(0, 0);
}
