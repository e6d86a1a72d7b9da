#pragma once

#include <QString>

// Checks that a client certificate and its private key can be used before libpq is given
// them: the certificate reads as PEM, the key deciphers with the password and belongs to the
// certificate.
class ClientCertificate
{
public:
    enum class Status {
        Loaded,
        // The key does not read with this password (wrong password, or none given for an
        // enciphered key).
        KeyNotDeciphered,
        // The certificate cannot be read, or the key is not the certificate's key.
        Unusable,
    };

    static Status load(const QString &certificateFile, const QString &keyFile,
                       const QString &password, QString *error = nullptr);
};
