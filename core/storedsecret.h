#pragma once

#include "core/storedtextcipher.h"

#include <QString>

// A secret kept in a table column or the user configuration (a company's SMTP password, the
// task scheduler's SMTP override, the issue tracker's token): enciphered with the stored-text
// cipher and written behind the marker "enc:", which Base64 never holds. A value without the
// marker is a clear text left by an earlier version: it reads as it stands and is sealed at its
// next save.
class StoredSecret
{
public:
    explicit StoredSecret(const QString &passphrase);

    static QString marker() { return QStringLiteral("enc:"); }
    static bool isSealed(const QString &stored) { return stored.startsWith(marker()); }

    // The stored form of a secret; an empty secret stays empty.
    QString seal(const QString &secret) const;
    // The secret of a stored value; raises StoredTextCipherError when a sealed value does not
    // decipher with this passphrase.
    QString open(const QString &stored) const;

private:
    StoredTextCipher m_cipher;
};
