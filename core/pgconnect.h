#pragma once

#include "core/pgconnectparams.h"

#include "platform/db/connectionparams.h"

#include <QStringList>

class Notifier;

namespace db {
class Connection;
}

// The shared connection's parameters and its set-up: the connection options of the command
// line, the TLS certificates, the connect itself and the session settings after every
// connection.
class PgConnect
{
public:
    explicit PgConnect(Notifier &notifier);

    PgConnectParams &params() { return m_params; }
    const PgConnectParams &params() const { return m_params; }

    // The folder of certificate file names given without a folder: the start folder, or the
    // program folder when the start folder is empty. Ends with "/".
    static QString defaultCertFolder(const QString &startFolder, const QString &programFolder);
    void setCertFolder(const QString &folder);
    QString certFolder() const { return m_certFolder; }

    // Binds the connection, installs afterConnect() as its after-connect hook, and remembers
    // the application name the server is to see.
    void init(db::Connection &connection, const QString &applicationName);

    // Reads the connection options and shows the usage text when asked for.
    void parseCommandLine(const QStringList &arguments);

    // Prepares TLS: the authority certificate, and the client certificate and its key when
    // `ssl=` names them, asking for the key's password as long as it does not decipher it.
    // Returns false, with the reason in `error`, when the client certificate that was asked
    // for cannot be used (missing file, unreadable key, password prompt given up): the
    // connection must then not be attempted. Smaller problems are shown and the start goes on.
    bool loadCertificates(QString *error);
    // True when the client certificate and its key load with this password.
    bool tryLoadKey(const QString &password);

    // Why the last connect() failed.
    enum class Failure {
        None,
        Unreachable,  // no server answered at that address
        LoginRefused, // a server answered and refused the login's password
        Other,        // refused otherwise (certificate, database, rules of the server)
    };

    // Connects the bound connection; false with the server's or libpq's text in `error`.
    bool connect(QString &error);
    Failure lastFailure() const { return m_lastFailure; }

    // The parameters handed to the database layer (the bound connection, or a background
    // task's connection of its own).
    db::ConnectionParams connectionParams() const;

    // Runs after every connection of the shared connection: tells the user about a
    // reconnection, then sets myvars.owner, myvars.schema and the search path for the session.
    void afterConnect(db::Connection &connection);

    // The TLS files in use (empty when none).
    QString rootCertFile() const { return m_rootCertFile; }
    QString clientCertFile() const { return m_clientCertFile; }
    QString clientKeyFile() const { return m_clientKeyFile; }

    static QString keyPasswordTitle();
    static QString keyPasswordPrompt();

private:
    QString inCertFolder(const QString &file) const;
    PgSslMode effectiveSslMode() const;
    static Failure classifyFailure(const db::ConnectionParams &params);

    Notifier &m_notifier;
    PgConnectParams m_params;
    QString m_certFolder;
    db::Connection *m_connection = nullptr;
    QString m_applicationName;
    QString m_rootCertFile;
    QString m_clientCertFile;
    QString m_clientKeyFile;
    QString m_keyPassword;
    Failure m_lastFailure = Failure::None;
};
