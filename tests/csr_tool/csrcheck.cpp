/*
 * Inspects requests and keys through libcrypto, asks the openssl program for a second opinion on
 * the signature, and writes the small shell scripts that tests run in its place. The readers open
 * a PEM file through a BIO and hold what they get in unique_ptr with a matching deleter, so early
 * returns free it. Failures come back as null, empty or false values and nothing is thrown on
 * purpose. checkKey reads a key up to twice, first to decrypt it and then to look at how it was
 * encrypted.
 */
#include "csrcheck.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

namespace CsrCheck {

namespace {

// libcrypto objects must go back through their own free function, not delete. unique_ptr calls
// these deleters only for a pointer that is not null.
struct BioFree
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
struct ReqFree
{
    void operator()(X509_REQ *req) const { X509_REQ_free(req); }
};
struct KeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct SigFree
{
    void operator()(X509_SIG *sig) const { X509_SIG_free(sig); }
};

std::unique_ptr<BIO, BioFree> openFile(const QString &file)
{
    // The encoded name is a temporary that lives until the end of the statement, long enough for
    // the call. The result is null when the file cannot be opened.
    return std::unique_ptr<BIO, BioFree>(BIO_new_file(QFile::encodeName(file).constData(), "r"));
}

std::unique_ptr<X509_REQ, ReqFree> readRequest(const QString &csrFile)
{
    auto bio = openFile(csrFile);
    if (!bio)
        return nullptr;
    // The request is a full copy of what was parsed, so the BIO may close on return.
    return std::unique_ptr<X509_REQ, ReqFree>(
        PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr));
}

// Travels through libcrypto as a void pointer: it takes the pass phrase in and brings back whether
// it was asked for.
struct PassContext
{
    QByteArray passPhrase;
    bool asked = false;
};

int passCallback(char *buffer, int size, int, void *user)
{
    auto *context = static_cast<PassContext *>(user);
    // libcrypto calls this only for an encrypted key, so the flag tells encryption even when the
    // phrase turns out wrong.
    context->asked = true;
    // Never writes past the buffer: a longer phrase is cut to its size. No terminator is needed,
    // since libcrypto goes by the length returned.
    const int length = int(std::min<qsizetype>(context->passPhrase.size(), size));
    std::memcpy(buffer, context->passPhrase.constData(), size_t(length));
    return length;
}

} // namespace

QuerlinConfig testConfig()
{
    QuerlinConfig config;
    config.region = QStringLiteral("Île-de-France");
    config.town = QStringLiteral("Paris");
    config.organisation = QStringLiteral("Qorv");
    config.supportEmail = QStringLiteral("support@qorv.example");
    config.fallbackPassPhrase = QStringLiteral("wxyz");
    return config;
}

QMap<QString, QString> requestSubject(const QString &csrFile)
{
    QMap<QString, QString> subject;
    const auto req = readRequest(csrFile);
    if (!req)
        return subject;
    // Borrowed from the request: it must not be freed and is valid only as long as req.
    const X509_NAME *name = X509_REQ_get_subject_name(req.get());
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY *entry = X509_NAME_get_entry(name, i);
        const int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry));
        unsigned char *utf8 = nullptr;
        // Allocates the buffer only on success, so a negative length leaves nothing to free and
        // the entry is skipped.
        const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
        if (length < 0)
            continue;
        // If an attribute occurs twice, the later value replaces the earlier one.
        subject.insert(QString::fromLatin1(OBJ_nid2sn(nid)),
                       QString::fromUtf8(reinterpret_cast<const char *>(utf8), length));
        OPENSSL_free(utf8);
    }
    return subject;
}

bool opensslVerifies(const QString &csrFile, QString *output)
{
    QProcess process;
    // openssl also reports on its error channel; merged, both channels end up in the output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-verify"), QStringLiteral("-noout"),
                   QStringLiteral("-in"), csrFile});
    // Also false when openssl could not be started; the output is then left unchanged.
    if (!process.waitForFinished(60000))
        return false;
    if (output)
        *output = QString::fromUtf8(process.readAll());
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

KeyCheck checkKey(const QString &keyFile, const QByteArray &passPhrase, const QString &csrFile)
{
    KeyCheck check;
    PassContext context{passPhrase};
    {
        auto bio = openFile(keyFile);
        if (!bio)
            return check;
        std::unique_ptr<EVP_PKEY, KeyFree> key(
            PEM_read_bio_PrivateKey(bio.get(), nullptr, passCallback, &context));
        check.opened = key != nullptr;
        check.encrypted = context.asked;
        // EVP_PKEY_eq gives 1 for equal keys but negative values for keys it cannot compare, so
        // only 1 counts.
        if (const auto req = readRequest(csrFile); key && req)
            check.matches = EVP_PKEY_eq(X509_REQ_get0_pubkey(req.get()), key.get()) == 1;
    }
    if (check.encrypted) {
        // The first BIO has been read to its key, so the file is opened anew. This pass reads only
        // the encrypted wrapper and needs no pass phrase.
        auto bio = openFile(keyFile);
        std::unique_ptr<X509_SIG, SigFree> sig(
            PEM_read_bio_PKCS8(bio.get(), nullptr, nullptr, nullptr));
        // Null for a key encrypted in the older PEM style, which has no PKCS#8 wrapper; aes256
        // then stays false.
        if (sig) {
            const X509_ALGOR *algorithm = nullptr;
            X509_SIG_get0(sig.get(), &algorithm, nullptr);
            const ASN1_OBJECT *object = nullptr;
            const void *parameter = nullptr;
            int parameterType = 0;
            X509_ALGOR_get0(&object, &parameterType, &parameter, algorithm);
            // The parameter may be read as an ASN1_STRING only when its type says so; under PBES2
            // it is a sequence that names the cipher.
            if (OBJ_obj2nid(object) == NID_pbes2 && parameterType == V_ASN1_SEQUENCE) {
                auto *pbe2 = static_cast<PBE2PARAM *>(ASN1_item_unpack(
                    static_cast<const ASN1_STRING *>(parameter), ASN1_ITEM_rptr(PBE2PARAM)));
                if (pbe2) {
                    check.aes256 = OBJ_obj2nid(pbe2->encryption->algorithm) == NID_aes_256_cbc;
                    PBE2PARAM_free(pbe2);
                }
            }
        }
    }
    return check;
}

QStringList filesContaining(const QString &folder, const QByteArray &needle)
{
    QStringList found;
    // Hidden files are searched too, so a secret left in a dot file is found.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle))
            found << file;
    }
    return found;
}

namespace {
QString writeScript(const QString &file, const QByteArray &text)
{
    QFile script(file);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate) || script.write(text) < 0)
        return QString();
    // Closing writes the text out, and Linux refuses to execute a file that is still open for
    // writing.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return file;
}

QByteArray shellQuoted(const QString &text)
{
    QByteArray quoted = text.toUtf8();
    // Inside single quotes a shell treats only the quote itself as special, so each one closes the
    // text, adds an escaped quote and opens it again: O'Neil becomes 'O'\''Neil'.
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}
} // namespace

QString writeOpensslStandIn(const QString &folder, const QString &failOn, int exitCode,
                            const QString &message, bool makeNothing)
{
    // The full path goes into the script, so exec reaches the program found here.
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    QByteArray text = "#!/bin/sh\n";
    // Placed first, so the script ends before it reaches the lines added below.
    if (makeNothing)
        text += "exit 0\n";
    // With "rsa" and 3, `rsa ...` prints the message and exits with 3, while `req ...` goes on to
    // openssl. exec hands over the process, so openssl's own exit code reaches the caller, and
    // "$@" keeps arguments with blanks whole.
    text += "if [ \"$1\" = " + shellQuoted(failOn) + " ]; then\n  echo " + shellQuoted(message) +
            " >&2\n  exit " + QByteArray::number(exitCode) + "\nfi\nexec " + shellQuoted(openssl) +
            " \"$@\"\n";
    return writeScript(folder + QStringLiteral("/openssl-standin"), text);
}

QString writeMarkerProgram(const QString &folder, const QString &marker)
{
    return writeScript(folder + QStringLiteral("/marker-program"),
                       "#!/bin/sh\necho started > " + shellQuoted(marker) + "\n");
}

} // namespace CsrCheck
