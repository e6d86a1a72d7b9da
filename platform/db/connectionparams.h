#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace db {

// What a connection needs to reach its server. Copy it to open a connection of its own
// (a background task); it never travels as one connection string, so no value needs
// quoting and the password is never part of a text that could be logged.
struct ConnectionParams
{
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
    QString sslMode;     // libpq's words: disable, allow, prefer, require, verify-ca, verify-full
    QString sslRootCert; // file of the authority certificate
    QString sslCert;     // client certificate file
    QString sslKey;      // client key file
    QString sslPassword; // password of an encrypted client key
    QString applicationName;
    int connectTimeout = 0; // seconds; 0 waits as long as libpq does
    QString options;        // server options, as libpq's "options" keyword

    struct Keyword
    {
        QByteArray key;
        QByteArray value;
    };
    // The keyword/value pairs for PQconnectdbParams; empty texts are left out, so libpq's
    // own defaults apply to them. The client encoding is always UTF8 and the date style ISO,
    // which the result conversions rely on.
    std::vector<Keyword> keywords() const;

    bool operator==(const ConnectionParams &other) const = default;
};

} // namespace db
