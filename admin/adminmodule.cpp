/*
 * Connects the administration windows to the running program. registerAdmin() hands the window
 * registry one factory per window and gives the main window and the update check the callbacks
 * they run later. The factories and callbacks read the connection, the installation settings and
 * the current notifier when they are called, not when they are registered. They hold references to
 * the program and its start-up sequence, so both must outlive them. The functions of the admin
 * namespace do the parts that need no window: collecting mail overrides, reading certificate
 * authorities and building the tracker address and message.
 */
#include "admin/adminmodule.h"

#include "admin/configurationeditor.h"
#include "admin/pgclienttool.h"
#include "admin/tfbackup.h"
#include "admin/tfconfiguration.h"
#include "admin/tfmantis.h"
#include "admin/tfrestore.h"
#include "admin/tftaskmanager.h"
#include "admin/tfupgradeapp.h"
#include "admin/updateclient.h"

#include "core/dbpreparation.h"
#include "core/globaltables.h"
#include "core/httpsclient.h"
#include "core/installationconfig.h"
#include "core/mirvoprogram.h"
#include "core/startupsequence.h"
#include "core/storedsecret.h"
#include "core/storedtextcipher.h"
#include "core/tdm.h"
#include "core/tfmain.h"
#include "core/tfqorvshowmessage.h"
#include "core/updatecheck.h"
#include "core/userconfig.h"
#include "core/windowregistry.h"

#include "platform/db/dberror.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QDir>

namespace {

const ui::ResourceString MissingToken(
    "@Main.Err_YouMustConfigureAMantisToken",
    "Vous devez configurer un jeton d'API pour Mantis. [URL=%1]Cet article pourrait vous "
    "intéresser[/URL]");
const ui::ResourceString BadToken("@Main.Err_MantisTokenUnreadable",
                                  "Le jeton d'API Mantis enregistré ne peut pas être déchiffré : "
                                  "enregistrez-le à nouveau dans la configuration.");
const ui::ResourceString BadPassword(
    "@Main.Err_SmtpPasswordUnreadable",
    "Le mot de passe SMTP enregistré ne peut pas être déchiffré : il n'est pas transmis.");
const ui::ResourceString NoTracker("@Main.Err_NoTracker",
                                   "L'adresse du gestionnaire de tickets n'est pas configurée "
                                   "(tracker/baseurl dans %1).");

const QString ProjectName = QStringLiteral("Mirvo 8");

// Built anew for each window or backup run, so the tool gets the connection parameters in force at
// that moment.
PgClientTool toolFor(StartupSequence &startup)
{
    return PgClientTool(startup.installationConfig().pgToolsFolder(),
                        startup.connection().params());
}

// Returns a reader rather than the prefix itself: each call opens the configuration row again, so
// a prefix changed while the backup window is open is seen by the next backup.
std::function<QString()> prefixReader(StartupSequence &startup)
{
    return [&startup] {
        ConfigRow &config = startup.dm().fCFG();
        config.open(); // the prefix as it stands now
        return config.prefixBackup();
    };
}

// Wraps admin::authorities() for callers that have no error string of their own. The list is
// returned even after an error was shown, so the caller goes on with whatever was read.
QList<QSslCertificate> authoritiesOrReport(const QString &caFile)
{
    QString error;
    const QList<QSslCertificate> list = admin::authorities(caFile, &error);
    if (!error.isEmpty())
        Notifier::current().showError(error);
    return list;
}

} // namespace

namespace admin {

QMap<QString, QString> taskOverrides(TDM &dm, const QString &passphrase, Notifier &notifier)
{
    QMap<QString, QString> overrides;
    // Only settings that hold a value enter the map; an absent key means "no override". With just
    // smtphost and smtpfrom set, the result has two entries and the other three keys are missing.
    for (const char *name : {"smtphost", "smtplogin", "smtppassword", "smtpreplyto", "smtpfrom"}) {
        const QString key = QString::fromLatin1(name);
        const QString value = dm.GetSetting(QStringLiteral("taskscheduler.overloads.") + key);
        if (value.isEmpty())
            continue;
        // The password is the one value kept enciphered. If it can't be opened, the error is shown
        // and the key is left out, while the remaining overrides are still collected.
        if (key == QLatin1String("smtppassword")) {
            try {
                overrides.insert(key, StoredSecret(passphrase).open(value));
            } catch (const StoredTextCipherError &) {
                notifier.showError(BadPassword);
            }
            continue;
        }
        overrides.insert(key, value);
    }
    return overrides;
}

QList<QSslCertificate> authorities(const QString &caFile, QString *error)
{
    // Cleared first because callers tell success from failure by whether this string is empty; a
    // text left from an earlier call would be reported again.
    error->clear();
    if (caFile.isEmpty())
        return {};
    QList<QSslCertificate> list = HttpsClient::readAuthorities(caFile, error);
    return list;
}

QString issuesEndPoint(const QString &trackerBaseUrl)
{
    QString base = trackerBaseUrl;
    // Strips every trailing slash so that the joined path has exactly one: a base ending in
    // "tracker//" gives "tracker/api/rest/issues", the same as one ending in "tracker".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/api/rest/issues");
}

QString missingTokenMarkup(const QString &articleUrl)
{
    return QString(MissingToken).arg(articleUrl);
}

} // namespace admin

// The order matters at the end: the version reader must be installed before the main window is
// asked to check for an update.
void registerAdmin(MirvoProgram &program)
{
    StartupSequence &startup = program.startup();
    WindowRegistry &registry = WindowRegistry::instance();

    registry.registerWindowClass(QStringLiteral("TFBackup"), &TFBackup::staticMetaObject,
                                 [&startup](const WindowContext &) -> QWidget * {
                                     return new TFBackup(toolFor(startup), prefixReader(startup),
                                                         startup.connection().params().database,
                                                         Notifier::current());
                                 });
    // Runs a backup without showing the window and returns true on success, which here means that
    // DoBackup() gave back a non-empty text.
    TFMain::setBackupRunner([&startup](const QString &fileName) {
        // Unattended: nobody is there to close a dialog, so what the backup tells goes to the
        // log (the error output) instead, and the exit status says how it went.
        struct LogOnly
        {
            // The initializer swaps the notifier and keeps the previous one, which the destructor
            // puts back on every way out, an exception included.
            Notifier *shown = Notifier::setCurrent(nullptr);
            ~LogOnly() { Notifier::setCurrent(shown); }
        } logOnly;
        // Declared after logOnly, so it is destroyed before the notifier is restored, and
        // Notifier::current() in its arguments already names the replacement.
        TFBackup window(toolFor(startup), prefixReader(startup),
                        startup.connection().params().database, Notifier::current());
        return !window.DoBackup(fileName).isEmpty();
    });

    // Captured as a pointer by value: the restore and configuration factories reach the shared
    // tables through it when they run, so the preparation object must still exist then.
    DbPreparation *preparation = &program.preparation();
    registry.registerWindowClass(QStringLiteral("TFRestore"), &TFRestore::staticMetaObject,
                                 [&startup, preparation](const WindowContext &) -> QWidget * {
                                     return new TFRestore(startup.connection(), toolFor(startup),
                                                          &preparation->globalTables(),
                                                          QDir::currentPath(), Notifier::current());
                                 });

    registry.registerWindowClass(
        QStringLiteral("TFConfiguration"), &TFConfiguration::staticMetaObject,
        [&startup, &program, preparation](const WindowContext &) -> QWidget * {
            // Collects what the editor needs from several owners. The globals and the realms are
            // passed as pointers and stay owned by the program; the editor itself is moved into
            // the window, which takes ownership.
            ConfigurationEditor::Environment environment;
            environment.loginRole = startup.pgConnect().params().user;
            environment.ownerRole = startup.pgConnect().params().owner;
            environment.machinePrefix = startup.state().machineSettingsPrefix;
            environment.sqlFolder = preparation->sqlFolder();
            environment.passphrase = startup.installationConfig().encipherPassphrase();
            environment.globals = &preparation->globalTables();
            environment.realms = program.tesmaro();
            auto editor = std::make_unique<ConfigurationEditor>(startup.dm(), Notifier::current(),
                                                                environment);
            return new TFConfiguration(std::move(editor), startup.state().startFolder);
        });

    registry.registerWindowClass(
        QStringLiteral("TFTaskManager"), &TFTaskManager::staticMetaObject,
        [&startup](const WindowContext &context) -> QWidget * {
            QMap<QString, QString> overrides;
            // A caller that passes "overrides" replaces the stored settings altogether: even an
            // empty map counts as given, and the stored values are then not read.
            if (context.values.contains(QStringLiteral("overrides"))) {
                const QVariantMap given = context.value(QStringLiteral("overrides")).toMap();
                for (auto it = given.begin(); it != given.end(); ++it)
                    overrides.insert(it.key(), it.value().toString());
            } else {
                overrides = admin::taskOverrides(startup.dm(),
                                                 startup.installationConfig().encipherPassphrase(),
                                                 Notifier::current());
            }
            return new TFTaskManager(startup.connection(), overrides, Notifier::current());
        });

    registry.registerWindowClass(
        QStringLiteral("TFMantis"), &TFMantis::staticMetaObject,
        [&startup, &program](const WindowContext &context) -> QWidget * {
            const InstallationConfig &installation = startup.installationConfig();
            // The token given in the context wins over the one in the user's settings. The checks
            // that follow return a null window after telling the user why, so whoever opens this
            // window must expect null.
            QString token = context.value(QStringLiteral("token")).toString();
            if (token.isEmpty()) {
                const QString stored = ReadUserConfigString(QStringLiteral("MantisToken"));
                if (!stored.isEmpty()) {
                    try {
                        token = StoredSecret(installation.encipherPassphrase()).open(stored);
                    } catch (const StoredTextCipherError &) {
                        Notifier::current().showError(BadToken);
                        return nullptr;
                    }
                }
            }
            // Reached with an empty token both when nothing is stored and when the stored value
            // opens to an empty text. An undecipherable one has already returned above with its
            // own message.
            if (token.isEmpty()) {
                ShowRichMessage(admin::missingTokenMarkup(installation.trackerTokenArticleUrl()));
                return nullptr;
            }
            // Checked before the window is built, since the end point is derived from this
            // address. The message names the settings file so that the user knows where to add it.
            if (installation.trackerBaseUrl().isEmpty()) {
                Notifier::current().showError(QString(NoTracker).arg(installation.filePath()));
                return nullptr;
            }
            return new TFMantis(admin::issuesEndPoint(installation.trackerBaseUrl()), token,
                                ProjectName, authoritiesOrReport(installation.trackerCaFile()),
                                Notifier::current(), program.mainWindow());
        });

    // The client lives only for the length of the call, so the authority file is read again, and a
    // problem with it shown again, at each check.
    UpdateCheck::setLatestVersionReader([&startup](const QString &base, int timeoutMs) {
        UpdateClient client(base, authoritiesOrReport(startup.installationConfig().updateCaFile()),
                            Notifier::current());
        client.setTimeoutMs(timeoutMs);
        return client.GetLatestVersion();
    });
    TFMain::setUpgradeRunner([&startup, &program](const QString &version, const QString &base) {
        UpdateClient client(base, authoritiesOrReport(startup.installationConfig().updateCaFile()),
                            Notifier::current());
        return UpgradeApp(version, client, program.mainWindow());
    });
    // There may be no main window, in which case no check is started from here.
    if (TFMain *main = program.mainWindow())
        main->checkForUpdate();
}
