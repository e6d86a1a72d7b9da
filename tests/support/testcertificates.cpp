/*
 * Builds a small certificate set by running openssl step by step in one folder, where each command
 * reads files written by earlier ones. The steps share one error text: the first failure fills it,
 * the remaining steps are skipped, and the text goes back to the caller.
 */
#include "tests/support/testcertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// Returns an empty text on success. A program that cannot be started also ends up in the error
// branch, since waitForFinished then returns false; nothing follows "failed:" in that case, as
// there is no error output.
QString runOpenssl(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("openssl %1 failed: %2")
            .arg(arguments.join(QLatin1Char(' ')),
                 QString::fromLocal8Bit(process.readAllStandardError()));
    return QString();
}

QString makeCa(const QString &folder, const QString &name)
{
    // The key must exist before the self-signed certificate, which is made from it. Both last two
    // days, so a set is meant to be made for each run and not kept.
    QString error = runOpenssl(
        folder, {"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", name + ".key"});
    if (error.isEmpty())
        error = runOpenssl(folder, {"req", "-new", "-x509", "-key", name + ".key", "-sha256",
                                    "-days", "2", "-subj", "/CN=" + name, "-out", name + ".crt"});
    return error;
}

} // namespace

QString makeTestCertificates(const QString &folder)
{
    QString error = makeCa(folder, QStringLiteral("ca"));
    if (error.isEmpty())
        error = makeCa(folder, QStringLiteral("otherca"));
    if (error.isEmpty())
        error = runOpenssl(
            folder, {"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", "server.key"});
    if (error.isEmpty())
        error = runOpenssl(folder, {"req", "-new", "-key", "server.key", "-subj", "/CN=localhost",
                                    "-out", "server.csr"});
    if (error.isEmpty()) {
        QFile ext(QDir(folder).filePath(QStringLiteral("server.ext")));
        if (!ext.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write server.ext");
        ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n");
        // Closing flushes the text to disk before openssl, a separate process, reads it.
        ext.close();
        error = runOpenssl(folder, {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey",
                                    "ca.key", "-CAcreateserial", "-days", "2", "-sha256",
                                    "-extfile", "server.ext", "-out", "server.crt"});
    }
    return error;
}
