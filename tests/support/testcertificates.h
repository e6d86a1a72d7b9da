#pragma once

#include <QString>

// The certificates of the tests' TLS servers, made with the openssl command line in `folder`:
// an authority "ca.crt" (key "ca.key"), a second, unrelated authority "otherca.crt", and a
// server certificate "server.crt" (key "server.key", EC P-256) for localhost and 127.0.0.1
// signed by the first. Returns an error text, empty on success.
QString makeTestCertificates(const QString &folder);
