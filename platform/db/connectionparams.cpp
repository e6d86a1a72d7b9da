/*
 * Turns the connection settings into the keyword/value list handed to libpq. Empty texts and
 * numbers of zero or less are skipped, so a port of 0 adds no "port" entry.
 */
#include "platform/db/connectionparams.h"

namespace db {

std::vector<ConnectionParams::Keyword> ConnectionParams::keywords() const
{
    std::vector<Keyword> list;
    auto add = [&list](const char *key, const QString &value) {
        if (!value.isEmpty())
            list.push_back({QByteArray(key), value.toUtf8()});
    };
    add("host", host);
    if (port > 0)
        add("port", QString::number(port));
    add("dbname", database);
    add("user", user);
    add("password", password);
    add("sslmode", sslMode);
    add("sslrootcert", sslRootCert);
    add("sslcert", sslCert);
    add("sslkey", sslKey);
    add("sslpassword", sslPassword);
    add("application_name", applicationName);
    if (connectTimeout > 0)
        add("connect_timeout", QString::number(connectTimeout));
    // The options entry is never empty: the two fixed settings come first and the caller's own
    // text follows after a space.
    QString serverOptions = QStringLiteral("-c DateStyle=ISO,YMD -c IntervalStyle=postgres");
    if (!options.isEmpty())
        serverOptions += QLatin1Char(' ') + options;
    add("options", serverOptions);
    add("client_encoding", QStringLiteral("UTF8"));
    return list;
}

} // namespace db
