/*
 * Turns connection options and certificate files into libpq parameters, opens the bound connection
 * with them and prepares each new session. The order is init() to bind the connection,
 * parseCommandLine() to fill the options, loadCertificates() to resolve and check the files, then
 * connect(). The certificate members filled by loadCertificates() feed both the SSL mode and the
 * parameters. After a failed connect(), m_lastFailure holds the kind of failure.
 */
#include "core/pgconnect.h"

#include "core/clientcertificate.h"
#include "core/commandlineoptions.h"
#include "core/coretexts.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/notifier/notifier.h"

#include <QDir>
#include <QFileInfo>

#include <libpq-fe.h>

PgConnect::PgConnect(Notifier &notifier)
    : m_notifier(notifier)
    , m_certFolder(defaultCertFolder(QDir::currentPath(), QString()))
{
}

// The result ends with "/" so that inCertFolder() can simply put a file name after it: "/home/u"
// becomes "/home/u/".
QString PgConnect::defaultCertFolder(const QString &startFolder, const QString &programFolder)
{
    QString folder = startFolder.isEmpty() ? programFolder : startFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void PgConnect::setCertFolder(const QString &folder)
{
    m_certFolder = defaultCertFolder(folder, QString());
}

void PgConnect::init(db::Connection &connection, const QString &applicationName)
{
    m_connection = &connection;
    m_applicationName = applicationName;
    // The callback captures this object, which must therefore outlive the connection's use of it.
    connection.setAfterConnect([this](db::Connection &conn) { afterConnect(conn); });
}

void PgConnect::parseCommandLine(const QStringList &arguments)
{
    const QStringList messages = CommandLineOptions::parseConnectionOptions(arguments, m_params);
    for (const QString &message : messages)
        m_notifier.showMessage(message);
}

QString PgConnect::keyPasswordTitle()
{
    return CoreTexts::TitleUnlockPrivateKey;
}

QString PgConnect::keyPasswordPrompt()
{
    return CoreTexts::AskKeyPassword;
}

// A name with a slash is taken as a path and kept; a bare "root.crt" goes into the certificate
// folder. Since the result contains a slash, resolving it a second time changes nothing.
QString PgConnect::inCertFolder(const QString &file) const
{
    return file.contains(QLatin1Char('/')) ? file : m_certFolder + file;
}

bool PgConnect::loadCertificates(QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    // Results of an earlier call are dropped first, so a failure below leaves no old certificate
    // or password for connectionParams() to pick up.
    m_rootCertFile.clear();
    m_clientCertFile.clear();
    m_clientKeyFile.clear();
    m_keyPassword.clear();

    m_params.rootCA = inCertFolder(m_params.rootCA);
    const QString caMissing = CoreTexts::CACertificateNotFound;
    if (!m_params.sslPrefix.isEmpty()) {
        m_params.sslPrefix = inCertFolder(m_params.sslPrefix);
        const QString prefix = m_params.sslPrefix;
        if (!QFileInfo::exists(m_params.rootCA)) {
            // With the prefix cleared, a later call takes the path without a client certificate,
            // and tryLoadKey() answers false.
            m_params.sslPrefix.clear();
            return fail(caMissing.arg(m_params.rootCA));
        }
        if (!QFileInfo::exists(prefix + QLatin1String(".crt"))) {
            m_params.sslPrefix.clear();
            return fail(QString(CoreTexts::PersonalCertificateNotFound)
                            .arg(prefix + QLatin1String(".crt")));
        }
        if (!QFileInfo::exists(prefix + QLatin1String(".key"))) {
            m_params.sslPrefix.clear();
            return fail(QString(CoreTexts::PrivateKeyNotFound).arg(prefix + QLatin1String(".key")));
        }
        QString reason;
        // The first try uses an empty password, so a key that is not encrypted loads without a
        // question to the user.
        ClientCertificate::Status status = ClientCertificate::load(
            prefix + QLatin1String(".crt"), prefix + QLatin1String(".key"), QString(), &reason);
        QString password;
        while (status == ClientCertificate::Status::KeyNotDeciphered) {
            // A password that did not decipher the key is said to be wrong before asking again.
            if (!password.isEmpty())
                m_notifier.showError(
                    QString(CoreTexts::WrongKeyPassword).arg(prefix + QLatin1String(".key")));
            // An empty answer gives up, as cancelling does.
            password =
                m_notifier.askPassword(keyPasswordPrompt(), keyPasswordTitle()).value_or(QString());
            if (password.isEmpty())
                return fail(QString(CoreTexts::PrivateKeyNotDeciphered)
                                .arg(prefix + QLatin1String(".key")));
            status = ClientCertificate::load(prefix + QLatin1String(".crt"),
                                             prefix + QLatin1String(".key"), password, &reason);
        }
        if (status != ClientCertificate::Status::Loaded)
            return fail(QString(CoreTexts::CertificateError).arg(reason));
        // The members are set together, only after the pair has loaded, so the parameters never
        // carry a certificate without its key.
        m_rootCertFile = m_params.rootCA;
        m_clientCertFile = prefix + QLatin1String(".crt");
        m_clientKeyFile = prefix + QLatin1String(".key");
        m_keyPassword = password;
        return true;
    }
    // Without a client certificate, a missing authority file does not stop the connection. Require
    // encrypts without needing that file, so the warning is left out for that mode.
    if (QFileInfo::exists(m_params.rootCA)) {
        m_rootCertFile = m_params.rootCA;
    } else if (m_params.sslMode != PgSslMode::Require) {
        m_notifier.showWarning(caMissing.arg(m_params.rootCA));
    }
    return true;
}

// Only tests a password and stores nothing. It uses the prefix as it stands, so loadCertificates()
// must have resolved it to a full path first.
bool PgConnect::tryLoadKey(const QString &password)
{
    if (m_params.sslPrefix.isEmpty())
        return false;
    return ClientCertificate::load(m_params.sslPrefix + QLatin1String(".crt"),
                                   m_params.sslPrefix + QLatin1String(".key"),
                                   password) == ClientCertificate::Status::Loaded;
}

PgSslMode PgConnect::effectiveSslMode() const
{
    // A mode that was given wins even when an authority file was found: Require stays Require and
    // is not raised to VerifyFull.
    if (m_params.sslModeGiven)
        return m_params.sslMode;
    // A known authority certificate is always used to check the server and its name.
    if (!m_rootCertFile.isEmpty())
        return PgSslMode::VerifyFull;
    return m_params.sslMode;
}

db::ConnectionParams PgConnect::connectionParams() const
{
    db::ConnectionParams params;
    params.host = m_params.server;
    params.port = m_params.port;
    params.database = m_params.database;
    params.user = m_params.user;
    params.password = m_params.password;
    params.sslMode = pgSslModeName(effectiveSslMode());
    params.sslRootCert = m_rootCertFile;
    params.sslCert = m_clientCertFile;
    params.sslKey = m_clientKeyFile;
    params.sslPassword = m_keyPassword;
    params.applicationName = m_applicationName;
    return params;
}

bool PgConnect::connect(QString &error)
{
    if (!m_connection) {
        error = QStringLiteral("no connection bound");
        return false;
    }
    // Tells afterConnect() that this is a requested connection and not a reconnection. The flag
    // stays true after a failure and is reset only once open() succeeds.
    m_params.connecting = true;
    m_lastFailure = Failure::None;
    const db::ConnectionParams params = connectionParams();
    try {
        m_connection->close();
        m_connection->setParams(params);
        m_connection->open();
    } catch (const db::DbError &e) {
        error = e.message();
        m_lastFailure = classifyFailure(params);
        return false;
    }
    m_params.connecting = false;
    return true;
}

PgConnect::Failure PgConnect::classifyFailure(const db::ConnectionParams &params)
{
    // A ping reaches the server without logging in: it tells a server that is down from one
    // that refused the login.
    const std::vector<db::ConnectionParams::Keyword> pairs = params.keywords();
    std::vector<const char *> keys;
    std::vector<const char *> values;
    for (const auto &pair : pairs) {
        keys.push_back(pair.key.constData());
        values.push_back(pair.value.constData());
    }
    // libpq finds the end of both arrays by a null keyword.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    switch (PQpingParams(keys.data(), values.data(), 0)) {
    case PQPING_NO_RESPONSE:
        return Failure::Unreachable;
    // The server accepts connections, so it is up although open() failed. With no client
    // certificate this counts as a refused login.
    case PQPING_OK:
        // A login by client certificate has no password to ask again.
        return params.sslCert.isEmpty() ? Failure::LoginRefused : Failure::Other;
    // Includes a server that answers but rejects connections, for example while it is starting up.
    default:
        return Failure::Other;
    }
}

void PgConnect::afterConnect(db::Connection &connection)
{
    if (!m_params.connecting)
        m_notifier.showMessage(CoreTexts::Reconnected);
    // The third argument, false, makes the settings last for the whole session and not just the
    // transaction. A new session starts without them, so they are set here after each connection,
    // reconnections included.
    db::Query query("SELECT set_config('myvars.owner', :owner, false), "
                    "set_config('myvars.schema', :schema, false), "
                    "set_config('search_path', :schema, false)");
    query.bind(QStringLiteral("owner"), m_params.owner);
    query.bind(QStringLiteral("schema"), m_params.schema);
    connection.exec(query);
}
