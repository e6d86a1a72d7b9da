#pragma once

#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QString>

class InstallationConfig;
class MirvoProgram;
class Notifier;
class TDM;

// The administration windows: backup, restore, task queue, issue report and update. Registers
// the window classes in the window registry and installs the backup runner of the command line,
// the update check and the update command in the main window.
void registerAdmin(MirvoProgram &program);

namespace admin {

// The mail-server overrides of the task window: for each of the five settings that is set, its
// short key ("smtphost", ...) with its value, the password opened (sealed, or in the clear
// as an earlier version left it).
QMap<QString, QString> taskOverrides(TDM &dm, const QString &passphrase, Notifier &notifier);
// The authorities of an HTTPS client: those of `caFile`, or the system's roots when it is
// empty. `error` tells why a named file gave none.
QList<QSslCertificate> authorities(const QString &caFile, QString *error);
// The tracker's issues end point under its base address.
QString issuesEndPoint(const QString &trackerBaseUrl);
// The message shown instead of the issue window when no API token is configured.
QString missingTokenMarkup(const QString &articleUrl);

} // namespace admin
