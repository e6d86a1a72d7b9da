/*
 * Makes an RSA private key and a certificate signing request by running openssl twice. generate()
 * checks the configuration, settles the pass phrase and writes a temporary configuration file;
 * "openssl req" then makes an encrypted .pem key and the .csr, and "openssl rsa" converts the .pem
 * into the final .key. The paths are worked out afresh from the destination and the file name at
 * each use, so neither may change during a run. The calling thread is blocked until openssl ends.
 */
#include "csr_tool/certificaterequest.h"

#include "platform/notifier/notifier.h"
#include "shared/rudid32.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace {

const QString NoPassPhraseWarning = QStringLiteral(
    "Vous n'avez pas indiqué de mot de passe ce qui est une faille de sécurité MAJEURE et "
    "votre certificat ne sera pas compatible RGPD\nSouhaitez-vous continuer malgré tout ?");

// A value as openssl's configuration reader gives it back: a backslash before the characters
// that would start a comment, a variable, a quote or an escape; line breaks and other control
// characters, which would end the line, become blanks.
QString configValue(const QString &text)
{
    QString value;
    value.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 32 || c.unicode() == 127) {
            value += QLatin1Char(' ');
            continue;
        }
        // For example, L'Atelier #2 becomes L\'Atelier \#2; without the backslash openssl would
        // drop everything from the # on as a comment.
        if (c == QLatin1Char('\\') || c == QLatin1Char('#') || c == QLatin1Char('$') ||
            c == QLatin1Char('"') || c == QLatin1Char('\''))
            value += QLatin1Char('\\');
        value += c;
    }
    return value;
}

// What openssl wrote to its error output, without the lines of progress dots of key making.
QString opensslMessage(const QString &log)
{
    // A log that cannot be opened gives an empty text, so the caller's message still appears, just
    // without details.
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QStringList lines;
    const QStringList all = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &raw : all) {
        const QString line = raw.trimmed();
        // Starts as true, so an empty line is dropped like a line such as "....+++". One character
        // outside the four below is enough to keep the line.
        bool progress = true;
        for (const QChar c : line) {
            if (c != QLatin1Char('.') && c != QLatin1Char('+') && c != QLatin1Char('*') &&
                c != QLatin1Char('-')) {
                progress = false;
                break;
            }
        }
        if (!progress)
            lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// The configuration is copied, so later changes to the caller's object have no effect here. The
// program's folder is asked of QCoreApplication, which must exist by then. The destination stays
// empty until formCreate() or setDest().
CertificateRequest::CertificateRequest(const QuerlinConfig &config, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_openssl(defaultOpensslProgram(QCoreApplication::applicationDirPath()))
    , m_workingFolder(defaultWorkingFolder())
{
}

void CertificateRequest::setOpenFolder(std::function<void(const QString &)> openFolder)
{
    m_openFolder = std::move(openFolder);
}

void CertificateRequest::formCreate()
{
    m_dest = defaultDestination();
    m_societe.clear();
    m_fullName.clear();
    m_email.clear();
    m_motDePasse.clear();
    m_fileName.clear();
}

void CertificateRequest::fullNameExit()
{
    // The folded name is stored back and becomes the request's CN with its blanks; only the copy
    // loses them. "Prénom Nom" gives the CN "Prenom Nom" and "PrenomNom" as the text handed to
    // CleanFileName. A file name entered earlier is replaced.
    m_fullName = RemoveAccents(m_fullName);
    QString withoutBlanks = m_fullName;
    withoutBlanks.remove(QLatin1Char(' '));
    m_fileName = CleanFileName(withoutBlanks);
}

QString CertificateRequest::destFolder() const
{
    // openssl starts in another folder: a relative destination is made absolute first.
    QString folder = m_dest.isEmpty() ? QString() : QFileInfo(m_dest).absoluteFilePath();
    // IncludeBackslash reads Windows-style paths: the folder goes through it with "" for "/"
    // and comes back with "/", a backslash that belongs to a name being kept aside meanwhile.
    const QChar keptBackslash(0xE000);
    // The order matters: original backslashes are set aside before the slashes become backslashes,
    // otherwise the two could not be told apart on the way back. "/home/a\b" passes through
    // IncludeBackslash as "\home\a?b", with ? for the kept character, and returns as "/home/a\b/".
    folder.replace(QLatin1Char('\\'), keptBackslash).replace(QLatin1Char('/'), QLatin1Char('\\'));
    folder = IncludeBackslash(folder);
    folder.replace(QLatin1Char('\\'), QLatin1Char('/')).replace(keptBackslash, QLatin1Char('\\'));
    return folder;
}

// A fixed name: writeConfiguration() truncates a file of that name already in the destination, and
// generate() deletes it at the end.
QString CertificateRequest::configFile() const
{
    return destFolder() + QStringLiteral("cfg");
}

QString CertificateRequest::pemFile() const
{
    return destFolder() + m_fileName + QStringLiteral(".pem");
}

QString CertificateRequest::csrFile() const
{
    return destFolder() + m_fileName + QStringLiteral(".csr");
}

QString CertificateRequest::keyFile() const
{
    return destFolder() + m_fileName + QStringLiteral(".key");
}

QString CertificateRequest::logFile(int run) const
{
    return destFolder() + QStringLiteral("querlin%1.log").arg(run);
}

QByteArray CertificateRequest::requestConfiguration() const
{
    // "prompt = no" makes openssl take the name fields from this text instead of asking for them.
    // The last section is empty but has to exist, because "attributes" refers to it. RANDFILE is a
    // relative path and so lands in the working folder. The text is UTF-8, which is why generate()
    // passes -utf8.
    const QStringList lines = {
        QStringLiteral("RANDFILE = Querlin.rnd"),
        QStringLiteral("[ req ]"),
        QStringLiteral("  default_bits           = 2048"),
        QStringLiteral("  distinguished_name     = req_distinguished_name"),
        QStringLiteral("  attributes             = req_attributes"),
        QStringLiteral("  prompt                 = no"),
        QStringLiteral("[ req_distinguished_name ]"),
        QStringLiteral("  C                      = FR"),
        QStringLiteral("  ST                     = ") + configValue(m_config.region),
        QStringLiteral("  L                      = ") + configValue(m_config.town),
        QStringLiteral("  O                      = ") + configValue(m_config.organisation),
        QStringLiteral("  OU                     = ") + configValue(m_societe),
        QStringLiteral("  CN                     = ") + configValue(m_fullName),
        QStringLiteral("  emailAddress           = ") + configValue(m_email),
        QStringLiteral("[ req_attributes ]"),
    };
    QByteArray text;
    for (const QString &line : lines)
        text += line.toUtf8() + "\r\n";
    return text;
}

QString CertificateRequest::defaultDestination()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Qt may name a desktop folder that does not exist, hence the test on the disk.
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return desktop;
    return QDir::homePath();
}

QString CertificateRequest::defaultOpensslProgram(const QString &appDir)
{
    // Given a list of folders, findExecutable searches only those, here appDir. The bare name used
    // otherwise leaves the search to the start of the process.
    const QString beside = QStandardPaths::findExecutable(QStringLiteral("openssl"), {appDir});
    return beside.isEmpty() ? QStringLiteral("openssl") : beside;
}

QString CertificateRequest::defaultWorkingFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString CertificateRequest::passPhraseVariable()
{
    return QStringLiteral("QUERLIN_PASSPHRASE");
}

void CertificateRequest::setGenerating(bool generating)
{
    if (m_generating == generating)
        return;
    // Set before the signal, so that a slot asking isGenerating() sees the new state.
    m_generating = generating;
    emit generatingChanged(generating);
}

bool CertificateRequest::writeConfiguration()
{
    QFile file(configFile());
    // QFile buffers what it writes, so a full disk may show only at flush(). The file is closed on
    // return, before openssl reads it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(requestConfiguration()) < 0 || !file.flush()) {
        Notifier::current().showError(
            QStringLiteral("Cannot create file \"%1\". %2")
                .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
        return false;
    }
    return true;
}

// `log` receives the error output and `output` is the file the run has to leave behind. Both are
// absolute paths, since the process may start in another folder.
QString CertificateRequest::runOpenssl(const QStringList &arguments, const QString &log,
                                       const QString &output, const QString &passPhrase) const
{
    QProcess process;
    process.setProgram(m_openssl);
    process.setArguments(arguments);
    if (!m_workingFolder.isEmpty()) {
        QDir().mkpath(m_workingFolder);
        process.setWorkingDirectory(m_workingFolder);
    }
    // The variable is added to a copy of the environment: this program's own is unchanged, and the
    // pass phrase does not show among the process's arguments.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(passPhraseVariable(), passPhrase);
    process.setProcessEnvironment(environment);
    // Nothing to read from: a run that would prompt for anything fails instead of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(log);

    process.start();
    // -1 means no time limit, as key making can take a while. A false result means that openssl
    // could not be started, for instance because it was not found.
    if (!process.waitForStarted(-1))
        return QStringLiteral("Error starting ") + m_openssl;
    process.waitForFinished(-1);

    // The exit code has a meaning only after a normal exit, so a crash is reported as
    // "interrompu". A "req" run that ends with 1 gives "Échec de openssl req (code 1) :" and then
    // the filtered log.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString status = process.exitStatus() == QProcess::NormalExit
                                   ? QStringLiteral("code %1").arg(process.exitCode())
                                   : QStringLiteral("interrompu");
        return QStringLiteral("Échec de openssl %1 (%2) :\n%3")
            .arg(arguments.value(0), status, opensslMessage(log));
    }
    // An exit code of 0 is not enough: the expected file must also exist.
    if (!QFileInfo::exists(output))
        return QStringLiteral("openssl %1 n'a pas créé le fichier \"%2\" :\n%3")
            .arg(arguments.value(0), QDir::toNativeSeparators(output), opensslMessage(log));
    return QString();
}

CertificateRequest::Outcome CertificateRequest::generate()
{
    // Stored back trimmed, so a pass phrase made of blanks counts as none in the tests below.
    m_motDePasse = m_motDePasse.trimmed();

    const QStringList missing = m_config.missingRequestKeys();
    if (!missing.isEmpty()) {
        Notifier::current().showError(
            QStringLiteral("Configuration incomplète : %1 ne donne pas %2")
                .arg(QuerlinConfig::fileName(), missing.join(QStringLiteral(", "))));
        return Outcome::Failed;
    }

    // Kept apart from m_motDePasse, which stays empty when the fallback is used; the second run
    // depends on that difference.
    QString passPhrase = m_motDePasse;
    if (passPhrase.isEmpty()) {
        if (Notifier::current().confirm(NoPassPhraseWarning, ConfirmButtons::YesCancel,
                                        ConfirmStyle::Warning) != ConfirmResult::Yes)
            return Outcome::Cancelled;
        // A pass phrase is needed even when the user gives none, because the first run encrypts
        // the intermediate key with it.
        if (m_config.fallbackPassPhrase.isEmpty()) {
            Notifier::current().showError(
                QStringLiteral("Configuration incomplète : %1 ne donne pas %2")
                    .arg(QuerlinConfig::fileName(), QStringLiteral("FallbackPassPhrase")));
            return Outcome::Failed;
        }
        passPhrase = m_config.fallbackPassPhrase;
    }

    // Comes after the checks and the question, so a cancelled or incomplete request leaves no file
    // behind.
    if (!writeConfiguration())
        return Outcome::Failed;

    setGenerating(true);
    const QString env = QStringLiteral("env:") + passPhraseVariable();
    // -new with -keyout makes a fresh key along with the request; -passout names the variable that
    // holds its pass phrase, and -text adds a readable form to the .csr.
    QString failure = runOpenssl(
        {QStringLiteral("req"), QStringLiteral("-utf8"), QStringLiteral("-passout"), env,
         QStringLiteral("-keyout"), pemFile(), QStringLiteral("-new"), QStringLiteral("-config"),
         configFile(), QStringLiteral("-text"), QStringLiteral("-out"), csrFile()},
        logFile(1), csrFile(), passPhrase);
    if (failure.isEmpty()) {
        QStringList conversion = {QStringLiteral("rsa"), QStringLiteral("-passin"), env};
        // With a user's pass phrase, -aes256 and -passout encrypt the final key under it. Without
        // one both are left out and "openssl rsa" writes the .key unencrypted, having opened the
        // .pem with the fallback.
        if (!m_motDePasse.isEmpty())
            conversion << QStringLiteral("-passout") << env;
        conversion << QStringLiteral("-in") << pemFile();
        if (!m_motDePasse.isEmpty())
            conversion << QStringLiteral("-aes256");
        conversion << QStringLiteral("-out") << keyFile();
        failure = runOpenssl(conversion, logFile(2), keyFile(), passPhrase);
    }

    // Done after success and failure alike. The logs can go because `failure` already holds their
    // text, and removing a second log that was not made does nothing.
    QFile::remove(configFile());
    QFile::remove(logFile(1));
    QFile::remove(logFile(2));
    if (failure.isEmpty()) {
        // The key is the user's secret whatever the umask says; the intermediate key goes
        // only once the converted one exists.
        QFile::setPermissions(keyFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(pemFile());
    }
    // No return lies between this and setGenerating(true), so the state is reset after a failure
    // as well, and before a message is shown.
    setGenerating(false);

    if (!failure.isEmpty()) {
        Notifier::current().showError(failure);
        return Outcome::Failed;
    }

    // Calling an empty std::function would throw, so the folder is opened only if a callback was
    // set.
    if (m_openFolder)
        m_openFolder(destFolder());
    Notifier::current().showMessage(
        QStringLiteral("Votre demande de certificat est prête\n"
                       "Elle se trouve dane le fichier \"%1\"\n"
                       "Merci de nous envoyer ce fichier (et seulement celui-là) à\n%2")
            .arg(QDir::toNativeSeparators(csrFile()), m_config.supportEmail));
    return Outcome::Done;
}
