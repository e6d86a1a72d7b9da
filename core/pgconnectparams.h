#pragma once

#include <QString>

// TLS modes of the `sslmode=` option, numbered as the command line has always numbered them.
enum class PgSslMode {
    Require = 1,
    Prefer = 2,
    Allow = 3,
    VerifyCa = 4,
    VerifyFull = 5,
};

// The parameters of the shared connection. The member initialisers are the values at program
// start; copyStartupDefaults() puts the start-up values over them before the command line is
// read.
struct PgConnectParams
{
    QString server = QStringLiteral("localhost");
    QString database = QStringLiteral("tarnod");
    QString user = QStringLiteral("postgres");
    QString owner = QStringLiteral("postgres");
    QString password;
    QString schema = QStringLiteral("public");
    int port = 5432;
    QString sslPrefix;
    QString rootCA = QStringLiteral("rootca.crt");
    PgSslMode sslMode = PgSslMode::Require;
    // True when the command line named the TLS mode; otherwise a known root certificate makes
    // the connection verify the server fully.
    bool sslModeGiven = false;
    bool noCrl = false;
    // True while the explicit first connect runs; any other connection is a reconnection.
    bool connecting = false;

    // The six start-up defaults; the password is the installation's configured default.
    void copyStartupDefaults(const QString &defaultPassword);
    // The first entry of the search path: the schema of the program's own tables.
    QString firstSchema() const;
};

// The libpq name of a mode ("require", "verify-full", ...).
QString pgSslModeName(PgSslMode mode);
