/*
 * Holds the start-up values of the connection, the choice of the main schema and the libpq
 * spelling of the TLS modes.
 */
#include "core/pgconnectparams.h"

void PgConnectParams::copyStartupDefaults(const QString &defaultPassword)
{
    server = QStringLiteral("localhost");
    database = QStringLiteral("mirvo");
    user = QStringLiteral("postgres");
    owner = QStringLiteral("postgres");
    password = defaultPassword;
    schema = QStringLiteral("mirvo,public");
}

QString PgConnectParams::firstSchema() const
{
    // "mirvo,public" gives "mirvo"; a path without a comma comes back whole, and spaces are not
    // trimmed.
    return schema.section(QLatin1Char(','), 0, 0);
}

QString pgSslModeName(PgSslMode mode)
{
    switch (mode) {
    case PgSslMode::Require:
        return QStringLiteral("require");
    case PgSslMode::Prefer:
        return QStringLiteral("prefer");
    case PgSslMode::Allow:
        return QStringLiteral("allow");
    case PgSslMode::VerifyCa:
        return QStringLiteral("verify-ca");
    case PgSslMode::VerifyFull:
        return QStringLiteral("verify-full");
    }
    // Reached only by a number cast from outside the enumeration.
    return QStringLiteral("require");
}
