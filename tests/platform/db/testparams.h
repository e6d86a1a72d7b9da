#pragma once

#include "platform/db/connection.h"
#include "platform/db/connectionparams.h"
#include "tests/support/testserver.h"

#include <memory>

// The throw-away server's password role on a database, over verified TLS.
inline db::ConnectionParams testParams(const QString &database)
{
    db::ConnectionParams params;
    params.host = TestServer::host();
    params.port = TestServer::port();
    params.database = database;
    params.user = TestServer::passwordUser();
    params.password = TestServer::password();
    params.sslMode = QStringLiteral("verify-full");
    params.sslRootCert = TestServer::rootCert();
    params.applicationName = QStringLiteral("mirvo_db_tests");
    params.connectTimeout = 10;
    return params;
}

#define REQUIRE_SERVER()                                                                           \
    do {                                                                                           \
        if (!TestServer::isAvailable())                                                            \
            QSKIP("no test server in the environment (run through ./test.sh)");                    \
    } while (false)

// A fresh database and an open connection to it, for tests whose server cases skip when no
// server is in the environment while their other cases still run.
struct OptionalServer
{
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<db::Connection> connection;

    // False when no server is in the environment; throws when the one given does not answer.
    bool start()
    {
        if (!TestServer::isAvailable())
            return false;
        database = std::make_unique<TestDatabase>();
        if (!database->isValid())
            throw std::runtime_error(database->error().toStdString());
        connection = std::make_unique<db::Connection>(testParams(database->name()));
        connection->open();
        return true;
    }
};
