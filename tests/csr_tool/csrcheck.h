#pragma once

#include "csr_tool/querlinconfig.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Checks of what Querlin made, through libcrypto and the openssl command line.
namespace CsrCheck {

// The deployment values of the tests: the maker in Île-de-France, Paris, "Qorv", support at
// support@qorv.example, fallback pass phrase "wxyz".
QuerlinConfig testConfig();

// The subject of a signing request by short name ("C", "ST", "L", "O", "OU", "CN",
// "emailAddress"); empty when the file is not a PEM request.
QMap<QString, QString> requestSubject(const QString &csrFile);

// Runs `openssl req -verify` on the request; true when openssl accepts its signature.
bool opensslVerifies(const QString &csrFile, QString *output = nullptr);

struct KeyCheck
{
    bool opened = false;    // the key was read with the pass phrase given
    bool encrypted = false; // reading it asked for a pass phrase
    bool aes256 = false;    // encrypted as PKCS#8 under PBES2 with AES-256-CBC
    bool matches = false;   // its public half is the request's
};
KeyCheck checkKey(const QString &keyFile, const QByteArray &passPhrase, const QString &csrFile);

// The files below `folder` whose bytes contain `needle`.
QStringList filesContaining(const QString &folder, const QByteArray &needle);

// Writes an executable script that stands in for openssl: for the subcommand `failOn` it
// writes `message` to its error output and exits with `exitCode`; with `makeNothing` it exits
// 0 without running anything; otherwise it runs the real openssl.
QString writeOpensslStandIn(const QString &folder, const QString &failOn, int exitCode,
                            const QString &message, bool makeNothing = false);

// A script that records in `marker` that it was started.
QString writeMarkerProgram(const QString &folder, const QString &marker);

} // namespace CsrCheck
