/*
 * Enciphers short texts into Base64 and back, with its own layout for the last block. encipher()
 * turns the text into bytes, adds the filler and the count, runs aesEcb() and encodes the result;
 * decipher() goes the opposite way and checks the count and filler before it trusts the text. Both
 * directions share the key made in the constructor and must agree on the layout, or stored texts
 * become unreadable.
 */
#include "core/storedtextcipher.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr int BlockSize = 16;

// Writes the low byte first whatever the machine's byte order, so "A" gives 0x41 0x00. The key
// depends on this order as well as the text.
QByteArray utf16leBytes(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

QString fromUtf16le(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8))));
    return text;
}

struct CipherCtxDeleter
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// Runs AES-128-ECB without padding over whole blocks.
QByteArray aesEcb(const QByteArray &key, const QByteArray &input, bool encrypt)
{
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr,
                                  reinterpret_cast<const unsigned char *>(key.constData()), nullptr,
                                  encrypt ? 1 : 0) != 1)
        throw StoredTextCipherError("cipher initialisation failed");
    // The callers lay out the last block themselves. With OpenSSL's padding left on, enciphering
    // would add a further block and deciphering would reject these texts.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // One block more than the input, the room OpenSSL may ask for; the surplus is cut off below.
    QByteArray output(input.size() + BlockSize, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(output.data()), &written,
                         reinterpret_cast<const unsigned char *>(input.constData()),
                         int(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(output.data()) + written,
                           &last) != 1)
        throw StoredTextCipherError("cipher failure");
    output.truncate(written + last);
    return output;
}

} // namespace

// An MD5 digest has 16 bytes, exactly the key length of AES-128.
StoredTextCipher::StoredTextCipher(const QString &passphrase)
    : m_key(QCryptographicHash::hash(utf16leBytes(passphrase), QCryptographicHash::Md5))
{
}

QString StoredTextCipher::encipher(const QString &text) const
{
    QByteArray plain = utf16leBytes(text);
    // Ten characters make 20 bytes: full is 16 and remaining 4, so 12 zero bytes are added and the
    // last of the 32 bytes becomes 4. Eight characters fill a block exactly, so a whole block with
    // count 0 follows.
    const qsizetype full = plain.size() / BlockSize * BlockSize;
    const int remaining = int(plain.size() - full);
    plain.append(QByteArray(BlockSize - remaining, '\0'));
    // Each character takes two bytes, so at most 14 remain and the count never overwrites text.
    plain[plain.size() - 1] = char(remaining);
    return QString::fromLatin1(aesEcb(m_key, plain, true).toBase64());
}

QString StoredTextCipher::decipher(const QString &stored) const
{
    const auto decoded = QByteArray::fromBase64Encoding(
        stored.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Stray characters make the decoding fail here instead of being skipped.
    if (!decoded || decoded.decoded.size() % BlockSize != 0)
        throw StoredTextCipherError("Invalid file format");
    // An empty stored text (a setting never written) holds no block and stands for no text.
    if (decoded.decoded.isEmpty())
        return QString();
    QByteArray plain = aesEcb(m_key, decoded.decoded, false);
    const qsizetype lastBlock = plain.size() - BlockSize;
    // Read as unsigned, since a plain char could turn values above 127 negative and let them pass
    // the range test.
    const int count = uchar(plain[plain.size() - 1]);
    // The count names the bytes of the last block; the text is UTF-16, so it is even, and the
    // filler before the count byte is zero. Anything else is a wrong passphrase or damage.
    if (count >= BlockSize || count % 2 != 0)
        throw StoredTextCipherError("Invalid file format");
    // With a count of 4, this checks bytes 4 to 14 of the last block; byte 15 is the count itself.
    for (qsizetype i = lastBlock + count; i < plain.size() - 1; ++i) {
        if (plain[i] != '\0')
            throw StoredTextCipherError("Invalid file format");
    }
    plain.truncate(lastBlock + count);
    return fromUtf16le(plain);
}
