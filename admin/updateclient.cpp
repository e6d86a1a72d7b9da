/*
 * Finds out which version the update location offers and, if it is newer, fetches its installer
 * and has the desktop open it. The first line of the version file is split into fields, and the
 * installer's name is reduced to a bare file name before it serves for both the local path and the
 * download address. The download goes into a QSaveFile while a digest is computed, so the target
 * name appears only after the transfer and the digest comparison have passed. Progress goes to the
 * log receiver and most failures go to the notifier.
 */
#include "admin/updateclient.h"

#include "core/httpsclient.h"
#include "core/versiontext.h"

#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QSaveFile>
#include <QUrl>

namespace {

const ui::ResourceString Searching("@UpgradeApp.Msg_Searching", "Recherche de nouvelle version...");
const ui::ResourceString Unavailable("@UpgradeApp.Msg_Unavailable",
                                     "Information de nouvelle version indisponible : %1latest");
const ui::ResourceString AlreadyLatest("@UpgradeApp.Msg_AlreadyLatest",
                                       "Vous utilisez déjà la dernière version.");
const ui::ResourceString NotNewer("@UpgradeApp.Msg_NotNewer",
                                  "La version %1 n'est pas plus récente que la version %2 : "
                                  "elle n'est pas installée.");
const ui::ResourceString NoInstaller(
    "@UpgradeApp.Err_NoInstaller",
    "Le fichier latest ne donne pas le nom du programme d'installation de la version %1.");
const ui::ResourceString Downloading("@UpgradeApp.Msg_Downloading",
                                     "Téléchargement de la nouvelle version...");
const ui::ResourceString Received("@UpgradeApp.Msg_Received", "%1 octet(s) reçu(s)");
const ui::ResourceString HttpError("@UpgradeApp.Msg_HttpError", "Erreur : %1 %2");
const ui::ResourceString DigestMismatch(
    "@UpgradeApp.Err_DigestMismatch",
    "Le programme d'installation téléchargé ne correspond pas à son empreinte SHA-256 : il "
    "n'est pas ouvert.");
const ui::ResourceString CannotWrite("@UpgradeApp.Err_CannotWrite", "Impossible d'écrire %1 : %2");
const ui::ResourceString CannotOpen("@UpgradeApp.Err_CannotOpen",
                                    "Le programme d'installation %1 n'a pas pu être ouvert.");

} // namespace

// The base address is joined to file names as it stands, so it must end with a slash: "updates/"
// gives "updates/latest", whereas "updates" would give "updateslatest".
UpdateClient::UpdateClient(const QString &baseUrl, const QList<QSslCertificate> &authorities,
                           Notifier &notifier)
    : m_baseUrl(baseUrl)
    , m_authorities(authorities)
    , m_notifier(notifier)
    , m_downloadFolder(QDir::tempPath())
    , m_opener(
          [](const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); })
{
}

void UpdateClient::log(const QString &text)
{
    // With no receiver set, as before a window opens or after it closes, the line is dropped.
    if (m_log)
        m_log(text);
}

QString UpdateClient::GetLatestVersion()
{
    const QString address = m_baseUrl + QStringLiteral("latest");
    const QUrl url(address);
    // Any scheme other than https is turned down before a request is made, and the caller gets the
    // empty text.
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return QString();
    const HttpsClient::Answer answer =
        HttpsClient::send(HttpsClient::makeRequest(url, m_authorities, m_timeoutMs), "GET");
    if (!answer.succeeded()) {
        m_notifier.showMessage(QStringLiteral("%1: %2 %3 %4")
                                   .arg(answer.errorText)
                                   .arg(answer.status)
                                   .arg(answer.reason, address));
        return QString();
    }
    const QString text = QString::fromUtf8(answer.body);
    // Keeps the first line and removes the carriage return of a file with Windows line ends, which
    // would otherwise stick to the last field.
    return text.section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r'));
}

UpdateClient::Latest UpdateClient::parseLatest(const QString &line)
{
    // value() gives an empty text for a field that is absent, so a short line is accepted: "2.4",
    // a TAB and "setup.exe" give that version and installer with an empty sha256. The digest is
    // lowered to match the lower-case output of toHex() in upgrade().
    const QStringList fields = line.split(QLatin1Char('\t'));
    Latest latest;
    latest.version = fields.value(0).trimmed();
    latest.installer = bareFileName(fields.value(1));
    latest.sha256 = fields.value(2).trimmed().toLower();
    return latest;
}

// Backslashes become slashes first, so both kinds of path are cut alike: "..\bin\setup.exe"
// becomes "../bin/setup.exe", then "setup.exe". A name ending in a slash gives an empty text, as
// do "." and ".." and a name holding a control character. The result therefore stays inside the
// download folder when joined to it.
QString UpdateClient::bareFileName(const QString &name)
{
    QString bare = name.trimmed();
    bare.replace(QLatin1Char('\\'), QLatin1Char('/'));
    bare = bare.section(QLatin1Char('/'), -1);
    if (bare == QLatin1String(".") || bare == QLatin1String(".."))
        return QString();
    for (const QChar c : std::as_const(bare)) {
        if (c.category() == QChar::Other_Control)
            return QString();
    }
    return bare;
}

QString UpdateClient::downloadUrl(const QString &baseUrl, const QString &fileName)
{
    // A space or a slash in the name is encoded too: "setup 2.exe" becomes "setup%202.exe", so the
    // name cannot add a path level or a query to the address.
    return baseUrl + QString::fromLatin1(QUrl::toPercentEncoding(fileName));
}

bool UpdateClient::upgrade(const QString &currentVersion)
{
    // Reset first, so that installerDownloaded() speaks of this call and not of an earlier one.
    m_downloaded = false;
    log(Searching);
    const QString line = GetLatestVersion();
    if (line.isEmpty()) {
        m_notifier.showMessage(QString(Unavailable).arg(m_baseUrl));
        return false;
    }
    const Latest latest = parseLatest(line);
    // Equality is tested apart from the comparison below only to give the user a different
    // message; both cases stop here without a download.
    if (latest.version == currentVersion) {
        log(AlreadyLatest);
        return false;
    }
    if (!IsNewerVersion(latest.version, currentVersion)) {
        log(QString(NotNewer).arg(latest.version, currentVersion));
        return false;
    }
    if (latest.installer.isEmpty()) {
        m_notifier.showError(QString(NoInstaller).arg(latest.version));
        return false;
    }
    const QString path = QDir(m_downloadFolder).filePath(latest.installer);
    const QUrl url(downloadUrl(m_baseUrl, latest.installer), QUrl::StrictMode);
    log(Downloading);
    // Written under a temporary name beside the target; the installer's name appears only
    // once the whole file is there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_notifier.showError(QString(CannotWrite).arg(path, file.errorString()));
        return false;
    }
    // The digest is fed with the same pieces that are written, so the file need not be read again
    // to be checked.
    QCryptographicHash digest(QCryptographicHash::Sha256);
    qint64 received = 0;
    bool writeFailed = false;
    const HttpsClient::Answer answer =
        HttpsClient::send(HttpsClient::makeRequest(url, m_authorities, m_timeoutMs, 5), "GET",
                          QByteArray(), [&](const QByteArray &piece) {
                              digest.addData(piece);
                              received += piece.size();
                              // A short write counts as a failure as well as an error; the flag
                              // carries it out of the callback, whose own result goes to the HTTP
                              // client.
                              writeFailed = file.write(piece) != piece.size();
                              return !writeFailed;
                          });
    // Tested before the answer, so a full disk is reported as a writing problem whatever the
    // transfer says. Each failure branch cancels the writing, which leaves a file already present
    // under the target name as it was.
    if (writeFailed) {
        file.cancelWriting();
        m_notifier.showError(QString(CannotWrite).arg(path, file.errorString()));
        return false;
    }
    // A refusal by the server goes to the log with its status; the test below then catches the
    // other failures of the transfer, which are shown as errors.
    if (answer.status >= 300) {
        file.cancelWriting();
        log(QString(HttpError).arg(answer.status).arg(answer.reason));
        return false;
    }
    if (!answer.succeeded()) {
        file.cancelWriting();
        m_notifier.showError(answer.errorText);
        return false;
    }
    log(QString(Received).arg(received));
    // Compared before commit(), so an installer that does not match its digest never gets its
    // final name.
    if (!latest.sha256.isEmpty() && QString::fromLatin1(digest.result().toHex()) != latest.sha256) {
        file.cancelWriting();
        m_notifier.showError(DigestMismatch);
        return false;
    }
    if (!file.commit()) {
        m_notifier.showError(QString(CannotWrite).arg(path, file.errorString()));
        return false;
    }
    // Set before the opening is tried: the window uses it to tell a complete download that could
    // not be opened, after which it closes, from a failed download, after which it stays.
    m_downloaded = true;
    if (!m_opener || !m_opener(path)) {
        m_notifier.showError(QString(CannotOpen).arg(path));
        return false;
    }
    return true;
}
