#pragma once

#include "platform/db/connectionparams.h"
#include "tests/support/testserver.h"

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
            QSKIP("no test server in the environment (run through ./test.sh)");                   \
    } while (false)
