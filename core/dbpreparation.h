#pragma once

#include "core/blankdatabase.h"
#include "core/codetable.h"
#include "core/globaltables.h"

#include <QString>

#include <functional>

class Notifier;
class StartupSequence;
class TDM;
struct PgConnectParams;
struct StartupState;

namespace db {
class Connection;
}

// The database preparation at every start, once connected: the login role's superuser flag,
// the session settings and the owner role, the offer of a blank database when the schema is
// empty, the script files of the program's sql folder (common functions outside any
// transaction; shared functions, the two schema upgrades, the audit trail and the royalty
// statement functions in one transaction), the version stamp in the configuration row and the
// shared lookup tables.
//
// The transaction either keeps all of its work or none: the first statement or script that
// fails in it rolls it back, the user is told why ("Exception : ..."), the version stamp is not
// written, and the session goes back to the login role. When the directory upgrade fails the
// start fails. After the preparation the session always runs as the login role.
class DbPreparation
{
public:
    // Names of the steps, in their order after the connection.
    static constexpr const char *StepRoleCheck = "rolecheck";
    static constexpr const char *StepSession = "session";
    static constexpr const char *StepBlankDatabase = "blankdatabase";
    static constexpr const char *StepCommonFunctions = "commonfunctions";
    static constexpr const char *StepUpgrade = "upgrade";
    static constexpr const char *StepConfiguration = "configuration";

    DbPreparation(db::Connection &connection, Notifier &notifier, TDM &dm,
                  const PgConnectParams &params, StartupState &state);
    DbPreparation(const DbPreparation &) = delete;
    DbPreparation &operator=(const DbPreparation &) = delete;

    // Puts the steps after the connection step of the start-up sequence, with its progress
    // lines.
    void install(StartupSequence &startup);
    // Runs every step here and now (the connection being open); false when the start failed.
    bool run();

    // The folder of the script files and the blank-database archive (by default "sql/" and
    // "mirvodemo.zip" in the program's folder).
    void setSqlFolder(const QString &folder) { m_sqlFolder = folder; }
    QString sqlFolder() const;
    void setBlankArchive(const QString &path) { m_blankArchive = path; }
    QString blankArchive() const;
    void setProgressReceiver(std::function<void(const QString &)> receiver);
    void setRestoreProgress(BlankDatabase::Progress progress) { m_restoreProgress = progress; }

    // The steps.
    void checkRole();
    void setSession();
    void offerBlankDatabase();
    void loadCommonFunctions();
    void upgrade();
    void openConfiguration();

    // Runs one script file of the sql folder: "Fichier non trouvé : %s" when it is missing,
    // "Erreur à la lecture de " with the file and the error when it fails; true when it ran.
    bool reloadsqlcode(const QString &fileName, const QString &progressLine);
    // (Re)installs the royalty statement functions as the owner role, then goes back to the
    // login role: the file named by the configuration row (a bare ".sql" name of the sql
    // folder; "decomptes-1.0.sql" when empty) and "decomptes-new.sql".
    void ReloadStatementsCode();
    // Resets the sequence of every base table of the product's schema; errors reach the caller.
    void fixsequences();

    // True when the transaction of the preparation did not keep its work.
    bool upgradeFailed() const { return m_failed; }

    GlobalTables &globalTables() { return m_globalTables; }
    CodeTable &codeTable() { return m_codeTable; }

    // The statements file to load for the configured text (blanks trimmed; the default when
    // empty).
    static QString statementsFileName(const QString &configured);
    // True for a bare file name ending in ".sql": no folder, no "..", no hidden file.
    static bool isAcceptedScriptName(const QString &name);
    // The tables that never get an audit trail: debug, pays, dynconditions, dyncondfields,
    // sprd, and every name that begins with "tmp" (exact case).
    static bool isExcludedFromAudit(const QString &table);

private:
    enum class OnError { Show, Raise };
    bool runScript(const QString &fileName, const QString &progressLine, OnError onError);
    void reloadStatementsCode(OnError onError);
    void switchRole(const QString &role, OnError onError);
    void resetRole();
    void auditTables();
    void progress(const QString &line);

    db::Connection &m_connection;
    Notifier &m_notifier;
    TDM &m_dm;
    const PgConnectParams &m_params;
    StartupState &m_state;
    GlobalTables m_globalTables;
    CodeTable m_codeTable;
    QString m_sqlFolder;
    QString m_blankArchive;
    BlankDatabase::Progress m_restoreProgress;
    std::function<void(const QString &)> m_progress;
    bool m_failed = false;
};
