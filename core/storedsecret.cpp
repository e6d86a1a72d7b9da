/*
 * Puts the marker in front of enciphered secrets and uses it on reading to choose between
 * deciphering and returning the text unchanged.
 */
#include "core/storedsecret.h"

StoredSecret::StoredSecret(const QString &passphrase) : m_cipher(passphrase) {}

QString StoredSecret::seal(const QString &secret) const
{
    if (secret.isEmpty())
        return QString();
    return marker() + m_cipher.encipher(secret);
}

QString StoredSecret::open(const QString &stored) const
{
    if (!isSealed(stored))
        return stored;
    return m_cipher.decipher(stored.mid(marker().size()));
}
