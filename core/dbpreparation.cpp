/*
 * Brings a connected database to the state the program needs, as six steps run in a fixed order,
 * either by the start-up sequence or directly by run(). The steps communicate through shared
 * state: the session's current role, the StartupState, and the m_failed flag that upgrade() sets
 * and openConfiguration() reads before stamping the version. Script files all pass through
 * runScript, whose OnError argument decides whether a failure is shown on the spot or thrown so
 * that the surrounding transaction is rolled back. Role changes follow the same split, since a
 * failed statement inside a PostgreSQL transaction blocks those after it.
 */
#include "core/dbpreparation.h"

#include "core/coretexts.h"
#include "core/pgconnectparams.h"
#include "core/settingskeys.h"
#include "core/startupsequence.h"
#include "core/startupstate.h"
#include "core/tdm.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "platform/db/scriptrunner.h"
#include "platform/db/sqlfragment.h"
#include "platform/db/transaction.h"
#include "platform/notifier/notifier.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

namespace {

// Picks the richest text an exception offers: the two known types carry a QString message, the
// rest only what(). Reading what() as UTF-8 matches ScriptFailure, which stores its text with
// toStdString(), so accents survive the round trip.
QString errorText(const std::exception &error)
{
    if (const auto *dbError = dynamic_cast<const db::DbError *>(&error))
        return dbError->message();
    if (const auto *blank = dynamic_cast<const BlankDatabaseError *>(&error))
        return blank->message();
    return QString::fromUtf8(error.what());
}

// A script of the preparation transaction that failed; its text says which and why.
class ScriptFailure : public std::runtime_error
{
public:
    explicit ScriptFailure(const QString &text)
        : std::runtime_error(text.toStdString())
    {
    }
};

const QString DefaultStatementsFile = QStringLiteral("decomptes-1.0.sql");
// Loaded after the configured file on each reload; being a constant, it does not go through the
// name check.
const QString NewStatementsFile = QStringLiteral("decomptes-new.sql");

} // namespace

DbPreparation::DbPreparation(db::Connection &connection, Notifier &notifier, TDM &dm,
                             const PgConnectParams &params, StartupState &state)
    : m_connection(connection)
    , m_notifier(notifier)
    , m_dm(dm)
    , m_params(params)
    , m_state(state)
    , m_globalTables(connection, notifier, dm.fCFG())
    , m_codeTable(connection, notifier)
{
    // The reader runs later, when the global tables ask for the folder, so it sees the settings
    // prefix as it stands then. It captures this, which stays valid because the class cannot be
    // copied. A missing setting gives an empty string.
    m_globalTables.setUserFolderReader([this] {
        const QString token = SettingsKeys::userDir(m_state.machineSettingsPrefix);
        return m_dm.SettingExists(token) ? m_dm.GetSetting(token) : QString();
    });
}

void DbPreparation::install(StartupSequence &startup)
{
    // Replaces any receiver set earlier and keeps a reference to the sequence, which must
    // therefore outlive its use here.
    setProgressReceiver([&startup](const QString &line) { startup.progress(line); });
    // The same steps in the same order are listed in run(); a step added to one list has to be
    // added to the other.
    const struct
    {
        const char *name;
        void (DbPreparation::*run)();
    } steps[] = {
        {StepRoleCheck, &DbPreparation::checkRole},
        {StepSession, &DbPreparation::setSession},
        {StepBlankDatabase, &DbPreparation::offerBlankDatabase},
        {StepCommonFunctions, &DbPreparation::loadCommonFunctions},
        {StepUpgrade, &DbPreparation::upgrade},
        {StepConfiguration, &DbPreparation::openConfiguration},
    };
    // Each step is inserted after the one before it: rolecheck after the connection, session after
    // rolecheck, and so on. Inserting them all after the connection step would reverse their
    // order.
    QString after = QString::fromLatin1(StartupSequence::StepConnect);
    for (const auto &step : steps) {
        const QString name = QString::fromLatin1(step.name);
        // The member pointer is copied into the lambda because the steps array is gone when the
        // sequence runs; the DbPreparation object itself must still exist then.
        startup.insertStepAfter(after, name, [this, run = step.run] { (this->*run)(); });
        after = name;
    }
}

bool DbPreparation::run()
{
    for (void (DbPreparation::*step)() :
         {&DbPreparation::checkRole, &DbPreparation::setSession, &DbPreparation::offerBlankDatabase,
          &DbPreparation::loadCommonFunctions, &DbPreparation::upgrade,
          &DbPreparation::openConfiguration}) {
        (this->*step)();
        // Tested after each step, so a failed directory upgrade keeps openConfiguration() from
        // running. Other upgrade errors leave the flag alone and the run goes on.
        if (m_state.connectionFailed)
            return false;
    }
    return true;
}

QString DbPreparation::sqlFolder() const
{
    // The default is worked out on each call, so it follows a later change of the program folder;
    // setting an empty folder brings the default back.
    return m_sqlFolder.isEmpty() ? QDir(m_state.programFolder).filePath(QStringLiteral("sql"))
                                 : m_sqlFolder;
}

QString DbPreparation::blankArchive() const
{
    return m_blankArchive.isEmpty()
               ? QDir(m_state.programFolder).filePath(BlankDatabase::archiveName())
               : m_blankArchive;
}

void DbPreparation::setProgressReceiver(std::function<void(const QString &)> receiver)
{
    m_progress = std::move(receiver);
    // Passes on m_progress rather than receiver, which has just been moved from.
    m_globalTables.setProgressReceiver(m_progress);
}

void DbPreparation::progress(const QString &line)
{
    if (m_progress)
        m_progress(line);
}

void DbPreparation::checkRole()
{
    const Variant super =
        m_dm.SelectValue(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname=:username;"),
                         {QStringLiteral("username")}, {Variant(m_params.user)});
    // A null or empty answer counts as not being a superuser.
    m_state.isSuperUser = !super.isNullOrEmpty() && super.toBool();
}

void DbPreparation::setSession()
{
    // set_config is used because it accepts bound values, which a SET statement does not. The
    // false argument makes the settings last for the session instead of ending with the
    // transaction.
    m_dm.OpenRequeteP(QStringLiteral("SELECT set_config('myvars.owner', :owner, false), "
                                     "set_config('myvars.schema', :schema, false), "
                                     "set_config('search_path', :schema, false)"),
                      {QStringLiteral("owner"), QStringLiteral("schema")},
                      {Variant(m_params.owner), Variant(m_params.schema)});
    // The owner role stays in force through the blank database and common functions steps, until
    // upgrade() resets it.
    switchRole(m_params.owner, OnError::Show);
}

void DbPreparation::offerBlankDatabase()
{
    // Either table is enough to treat the schema as filled, and then no question is asked.
    if (m_dm.TableExists(QStringLiteral("castings")) ||
        m_dm.TableExists(QStringLiteral("baseprix")))
        return;
    if (m_notifier.confirm(BlankDatabase::question(), ConfirmButtons::YesNo,
                           ConfirmStyle::Confirmation) != ConfirmResult::Yes)
        return;
    progress(CoreTexts::CreatingBlankDatabase);
    BlankDatabase blank(m_connection, m_notifier);
    blank.setProgress(m_restoreProgress);
    // An exception thrown by the restore is not caught here and leaves the step.
    blank.restore(blankArchive());
}

void DbPreparation::loadCommonFunctions()
{
    // The result is ignored: a missing or failing file is shown to the user and the next steps
    // still run.
    reloadsqlcode(QStringLiteral("qorvCommonFunctions.sql"), CoreTexts::DefiningFunctionsCommon);
}

void DbPreparation::upgrade()
{
    // Cleared first so that a second run is not judged by an earlier failure.
    m_failed = false;
    bool directoryFailed = false;
    try {
        db::Transaction transaction(m_connection);
        runScript(QStringLiteral("sql-functions.sql"), CoreTexts::DefiningFunctions1,
                  OnError::Raise);
        runScript(QStringLiteral("upgradedb-mirvo.sql"), CoreTexts::LoadingDBUpgradeCode,
                  OnError::Raise);
        // Runs inside the transaction, after its script has been loaded and before the directory
        // script, so an error here undoes the shared functions as well.
        m_connection.exec(QStringLiteral("SELECT upgradedb()"));
        runScript(QStringLiteral("upgradedb-annuaire.sql"),
                  CoreTexts::LoadingDBUpgradeCodeForDirectory, OnError::Raise);
        progress(CoreTexts::UpgradingDB);
        try {
            m_connection.exec(QStringLiteral("SELECT upgradedb_annuaire()"));
        } catch (const db::DbError &) {
            // Only an error of this call marks the start as failed; an error while loading the
            // directory script does not. The rethrow lets the outer handler do the reporting.
            directoryFailed = true;
            throw;
        }
        runScript(QStringLiteral("sql-functions2.sql"), CoreTexts::DefiningFunctions2,
                  OnError::Raise);
        runScript(QStringLiteral("qorvaudittrail.sql"), CoreTexts::AuditTrail, OnError::Raise);
        m_connection.exec(QStringLiteral("SELECT addaudittrailsupport()"));
        // Comes after addaudittrailsupport(), and depends on a setting: without it the audit
        // support is installed but no table is added here.
        if (m_dm.GetSettingBool(SettingsKeys::auditActive()))
            auditTables();
        // Leaves the owner role for the login's own. If reloadStatementsCode cannot take the owner
        // role again, its scripts run under this one.
        m_connection.exec(QStringLiteral("SET ROLE ") + db::quoteIdentifier(m_params.user));
        reloadStatementsCode(OnError::Raise);
        transaction.commit();
    } catch (const std::exception &e) {
        // The guard has rolled the transaction back: none of its work is kept.
        m_failed = true;
        m_notifier.showError(QString(CoreTexts::Exception).arg(errorText(e)));
        if (directoryFailed) {
            m_state.connectionFailed = true;
            m_state.failedStep = QString::fromLatin1(StepUpgrade);
        }
    }
    // Needed on both paths. SET ROLE is transactional, so after a rollback the session is back to
    // the owner role that setSession() took before the transaction began.
    resetRole();
}

void DbPreparation::auditTables()
{
    // The product's schema as the server names it (the first entry of the search path).
    const db::Result tables = m_connection.exec(
        QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname=public.productschema() "
                       "EXCEPT SELECT auditedtable FROM audit.tableslist ORDER BY 1"));
    // EXCEPT has already removed the tables listed as audited, so a repeated start only handles
    // new ones. An error leaves the loop and makes upgrade() roll back everything.
    for (int row = 0; row < tables.rowCount(); ++row) {
        const QString table = tables.text(row, 0);
        if (isExcludedFromAudit(table))
            continue;
        db::Query audit("SELECT audit.audit_table(:tablename)");
        audit.bind(QStringLiteral("tablename"), table);
        m_connection.exec(audit);
    }
}

bool DbPreparation::isExcludedFromAudit(const QString &table)
{
    static const QStringList excluded = {QStringLiteral("debug"), QStringLiteral("pays"),
                                         QStringLiteral("dynconditions"),
                                         QStringLiteral("dyncondfields"), QStringLiteral("sprd")};
    // Only the beginning of the name counts: "tmp_codes" is excluded, "codes_tmp" is not.
    return excluded.contains(table) || table.startsWith(QLatin1String("tmp"));
}

void DbPreparation::openConfiguration()
{
    m_globalTables.setProgramFolder(m_state.programFolder);
    try {
        m_dm.fCFG().open();
        // The version is stamped only if the upgrade kept its work and a configuration row exists,
        // so a failed upgrade leaves the previous version in place.
        if (!m_failed && m_dm.fCFG().hasRow()) {
            db::Query stamp("UPDATE config SET lastversiondbupdate=:version");
            stamp.bind(QStringLiteral("version"), m_state.programVersion);
            m_connection.exec(stamp);
        }
        m_globalTables.OpenGlobalTables();
        m_codeTable.UnsyncCodesForTitles();
        m_codeTable.UnsyncCodesForReleases();
    } catch (const std::exception &e) {
        // An error at any point above skips what follows it in the block, is shown, and does not
        // set connectionFailed.
        m_notifier.showError(QString(CoreTexts::ConfigurationError).arg(errorText(e)));
    }
}

bool DbPreparation::reloadsqlcode(const QString &fileName, const QString &progressLine)
{
    return runScript(fileName, progressLine, OnError::Show);
}

bool DbPreparation::runScript(const QString &fileName, const QString &progressLine, OnError onError)
{
    progress(progressLine);
    const QString path = QDir(sqlFolder()).filePath(fileName);
    // A missing file is reported and gives false in both modes; only an error while the script
    // runs can be thrown. A folder with that name counts as missing.
    if (!QFileInfo(path).isFile()) {
        m_notifier.showError(QString(CoreTexts::FileNotFound).arg(path));
        return false;
    }
    try {
        db::ScriptRunner(m_connection).runFile(path);
        return true;
    } catch (const std::exception &e) {
        const QString text = QString(CoreTexts::ErrorReadingFile).arg(path, errorText(e));
        // Throwing hands the full text, with path and cause, to the handler in upgrade(), which
        // shows it once the transaction is rolled back.
        if (onError == OnError::Raise)
            throw ScriptFailure(text);
        m_notifier.showError(text);
        return false;
    }
}

QString DbPreparation::statementsFileName(const QString &configured)
{
    const QString name = configured.trimmed();
    // " my.sql " gives "my.sql", while a text of blanks only gives the default file.
    return name.isEmpty() ? DefaultStatementsFile : name;
}

bool DbPreparation::isAcceptedScriptName(const QString &name)
{
    static const QRegularExpression bare(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]*\\.sql$"));
    // "decomptes-1.0.sql" passes. "a/b.sql" fails on the slash, ".x.sql" on its first character
    // and "X.SQL" on the capital extension. "a..sql" fits the pattern, which is why ".." is tested
    // separately.
    return bare.match(name).hasMatch() && !name.contains(QLatin1String(".."));
}

void DbPreparation::ReloadStatementsCode()
{
    reloadStatementsCode(OnError::Show);
}

void DbPreparation::reloadStatementsCode(OnError onError)
{
    switchRole(m_params.owner, onError);
    try {
        const QString sql = QStringLiteral("SELECT statementsversion FROM config LIMIT 1");
        QString configured;
        // Inside the transaction the query goes straight to the connection, so that an error is
        // thrown and ends the upgrade; otherwise it goes through the data module. Both ways turn a
        // null or empty value into an empty name.
        if (onError == OnError::Raise) {
            const db::Result row = m_connection.exec(sql);
            configured = TDM::firstValue(row).isNullOrEmpty() ? QString() : row.text(0, 0);
        } else {
            const Variant value = m_dm.SelectValue(sql, {}, {});
            configured = value.isNullOrEmpty() ? QString() : value.toString();
        }
        const QString name = statementsFileName(configured);
        // The name comes from the database and the file runs as the owner role: only a script
        // of the program's own sql folder is taken.
        if (isAcceptedScriptName(name))
            runScript(name, CoreTexts::InstallingStatementsCode, onError);
        else
            m_notifier.showError(QString(CoreTexts::StatementsFileRefused).arg(name));
        runScript(NewStatementsFile, CoreTexts::InstallingStatementsCodeNew, onError);
    } catch (...) {
        // In Raise mode the role is not reset here: after an SQL error the transaction would
        // refuse the statement, and upgrade() resets the role once it has been rolled back.
        if (onError == OnError::Show)
            resetRole();
        throw;
    }
    if (onError == OnError::Raise)
        m_connection.exec(QStringLiteral("RESET ROLE"));
    else
        resetRole();
}

void DbPreparation::switchRole(const QString &role, OnError onError)
{
    // A role name is an identifier and cannot be a bound value, so it is quoted into the
    // statement.
    const QString sql = QStringLiteral("SET ROLE ") + db::quoteIdentifier(role);
    if (onError == OnError::Show) {
        m_dm.ExecRequete(sql);
        return;
    }
    // Inside the transaction: a role the login may not take is reported, and the work goes
    // on as the current role without failing the transaction.
    m_connection.exec(QStringLiteral("SAVEPOINT mirvo_switchrole"));
    try {
        m_connection.exec(sql);
    } catch (const db::DbError &e) {
        // Lifts the error state of the transaction and restores the role that was current at the
        // savepoint.
        m_connection.exec(QStringLiteral("ROLLBACK TO SAVEPOINT mirvo_switchrole"));
        m_notifier.showError(TDM::sqlErrorMessage(sql, e.message()));
    }
    // Reached on both paths: rolling back to a savepoint keeps it defined, so it still has to be
    // released.
    m_connection.exec(QStringLiteral("RELEASE SAVEPOINT mirvo_switchrole"));
}

void DbPreparation::resetRole()
{
    m_dm.ExecRequete(QStringLiteral("RESET ROLE"));
}

void DbPreparation::fixsequences()
{
    const db::Result tables = m_connection.exec(
        QStringLiteral("SELECT table_name FROM information_schema.tables "
                       "WHERE table_schema=public.productschema() AND table_type='BASE TABLE' "
                       "ORDER BY table_name"));
    // Views are left out by the 'BASE TABLE' condition. The loop stops at the first error, and no
    // transaction is opened here to group the calls.
    for (int row = 0; row < tables.rowCount(); ++row) {
        db::Query fix("SELECT fixsequence(:tablename)");
        fix.bind(QStringLiteral("tablename"), tables.text(row, 0));
        m_connection.exec(fix);
    }
}
