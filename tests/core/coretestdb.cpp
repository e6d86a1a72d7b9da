/*
 * Builds a throwaway database for the core tests and reads back what a recording notifier
 * collected. The constructor creates the tables through exec and then opens one connection with
 * params(). The first failure is kept in m_error and ends the setup, possibly before m_connection
 * exists, so isValid() has to hold before connection() is used. The free functions queue password
 * answers ahead of a call and list the shown texts and prompts after it.
 */
#include "tests/core/coretestdb.h"

CoreTestDb::CoreTestDb()
{
    if (!m_database.isValid()) {
        m_error = m_database.error();
        return;
    }
    // The table grant comes last because GRANT ALL ON ALL TABLES reaches only tables that exist
    // when it runs. The audit statements use IF NOT EXISTS, so a template that already has them
    // does not stop the setup.
    m_error = exec({
        QStringLiteral("CREATE SCHEMA coretest"),
        QStringLiteral("CREATE TABLE coretest.settings (token text PRIMARY KEY, value text)"),
        QStringLiteral("CREATE UNIQUE INDEX ON coretest.settings (lower(token))"),
        QStringLiteral("CREATE TABLE coretest.config (idconfig integer PRIMARY KEY DEFAULT 1, "
                       "checkautoupdate boolean, lastversiondbupdate varchar(15), "
                       "listmultiinstances boolean, statementsversion varchar(100), "
                       "statementfilenametemplate varchar(200), prefixbackup varchar(20), "
                       "tauxtva double precision)"),
        QStringLiteral("CREATE TABLE coretest.castings (id integer PRIMARY KEY, label text)"),
        QStringLiteral("CREATE SCHEMA IF NOT EXISTS audit"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS audit.tableslist (auditedtable text)"),
        QStringLiteral("GRANT ALL ON SCHEMA coretest TO PUBLIC"),
        QStringLiteral("GRANT ALL ON ALL TABLES IN SCHEMA coretest TO PUBLIC"),
    });
    if (!m_error.isEmpty())
        return;
    m_connection = std::make_unique<db::Connection>(params());
    try {
        m_connection->open();
    } catch (const std::exception &e) {
        m_error = QString::fromUtf8(e.what());
    }
}

db::ConnectionParams CoreTestDb::params() const
{
    db::ConnectionParams params;
    params.host = TestServer::host();
    params.port = TestServer::port();
    params.database = m_database.name();
    params.user = TestServer::passwordUser();
    params.password = TestServer::password();
    params.sslMode = QStringLiteral("verify-full");
    params.sslRootCert = TestServer::rootCert();
    params.applicationName = QStringLiteral("core_tests");
    // Unqualified names resolve in coretest first, so settings means coretest.settings even if
    // public has a table of that name.
    params.options = QStringLiteral("-c search_path=coretest,public");
    return params;
}

QString CoreTestDb::exec(const QStringList &statements)
{
    for (const QString &sql : statements) {
        // Statements after the first failing one are not run.
        const QString error = TestServer::exec(m_database.name(), sql);
        if (!error.isEmpty())
            return error;
    }
    return QString();
}

QStringList shownTexts(const RecordingNotifier &notifier)
{
    QStringList texts;
    for (const RecordingNotifier::Call &call : notifier.calls()) {
        if (call.kind == RecordingNotifier::Kind::Message ||
            call.kind == RecordingNotifier::Kind::Warning ||
            call.kind == RecordingNotifier::Kind::Error)
            texts.append(call.text);
    }
    return texts;
}

int passwordPrompts(const RecordingNotifier &notifier)
{
    return int(notifier.texts(RecordingNotifier::Kind::Password).size());
}

void queuePasswords(RecordingNotifier &notifier, const QStringList &answers)
{
    for (const QString &answer : answers) {
        // A cancelled prompt is queued as nullopt, which stays distinct from an empty string, a
        // real answer.
        if (answer == QLatin1String("$CANCEL"))
            notifier.queuePassword(std::nullopt);
        else
            notifier.queuePassword(answer);
    }
}
