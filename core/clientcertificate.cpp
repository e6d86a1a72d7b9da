/*
 * Reads a PEM certificate and its private key through OpenSSL and checks that they form a pair,
 * stopping at the first step that fails. Both files pass through readFile into memory BIOs, and
 * the deleters free the OpenSSL objects on whichever path the function returns. Failures of the
 * PEM readers are worded from OpenSSL's error queue, which load empties before it begins so that
 * an older entry is not taken for a new one.
 */
#include "core/clientcertificate.h"

#include "core/coretexts.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

namespace {

struct BioDeleter
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
struct X509Deleter
{
    void operator()(X509 *cert) const { X509_free(cert); }
};
struct KeyDeleter
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};

std::unique_ptr<BIO, BioDeleter> readFile(const QString &fileName, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1 : %2").arg(fileName, file.errorString());
        return nullptr;
    }
    const QByteArray content = file.readAll();
    // The memory BIO holds its own copy of the content, so the byte array may go when the function
    // returns.
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    if (bio)
        BIO_write(bio.get(), content.constData(), int(content.size()));
    return bio;
}

QString openSslError()
{
    char buffer[256] = {};
    // Takes the newest entry of the queue; the rest is dropped below, so a second call for the
    // same failure would find nothing.
    const unsigned long code = ERR_peek_last_error();
    ERR_error_string_n(code, buffer, sizeof buffer);
    ERR_clear_error();
    return QString::fromLatin1(buffer);
}

int passwordCallback(char *buffer, int size, int, void *userData)
{
    const QByteArray &password = *static_cast<const QByteArray *>(userData);
    // OpenSSL takes the returned length as the password's size, so no closing zero is needed, and
    // the copy never exceeds its buffer.
    const int length = std::min(int(password.size()), size);
    std::memcpy(buffer, password.constData(), size_t(length));
    return length;
}

} // namespace

ClientCertificate::Status ClientCertificate::load(const QString &certificateFile,
                                                  const QString &keyFile, const QString &password,
                                                  QString *error)
{
    ERR_clear_error();
    auto certBio = readFile(certificateFile, error);
    if (!certBio)
        return Status::Unusable;
    std::unique_ptr<X509, X509Deleter> certificate(
        PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
    if (!certificate) {
        if (error)
            *error = QStringLiteral("%1 : %2").arg(certificateFile, openSslError());
        return Status::Unusable;
    }
    auto keyBio = readFile(keyFile, error);
    if (!keyBio)
        return Status::Unusable;
    // With a callback given, OpenSSL does not ask for the password at the terminal. This UTF-8
    // copy is wiped right after the key is read, before any return.
    QByteArray passwordBytes = password.toUtf8();
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(
        PEM_read_bio_PrivateKey(keyBio.get(), nullptr, passwordCallback, &passwordBytes));
    passwordBytes.fill('\0');
    if (!key) {
        if (error)
            *error = QStringLiteral("%1 : %2").arg(keyFile, openSslError());
        return Status::KeyNotDeciphered;
    }
    if (X509_check_private_key(certificate.get(), key.get()) != 1) {
        if (error)
            *error = QString(CoreTexts::KeyDoesNotMatch).arg(keyFile, certificateFile);
        ERR_clear_error();
        return Status::Unusable;
    }
    return Status::Loaded;
}
