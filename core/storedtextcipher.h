#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

// Raised when a stored text cannot be deciphered (bad Base64, wrong length, bad padding).
class StoredTextCipherError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The cipher of texts kept in `settings` (the platform password): AES-128 in ECB mode over the
// UTF-16LE bytes of the text, keyed by the MD5 digest of the passphrase's UTF-16LE bytes, with
// one last block that always holds the 0 to 15 remaining bytes, zero-filled, and their count in
// its last byte; written as standard Base64. Texts stored by earlier installations decipher
// with the same passphrase.
class StoredTextCipher
{
public:
    explicit StoredTextCipher(const QString &passphrase);

    QString encipher(const QString &text) const;
    // Raises StoredTextCipherError on input that is not Base64, not a whole number of blocks,
    // or whose last block does not carry a valid count and zero filler.
    QString decipher(const QString &stored) const;

private:
    QByteArray m_key;
};
