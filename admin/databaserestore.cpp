/*
 * Asks for confirmation, then empties and refills the current database by one of two routes picked
 * from the file's name. Failures come back in two ways: the dump route reports its own and returns
 * false, while exceptions from either route travel up to restore(), which shows them once the
 * lookup tables are open again. The script route counts failing statements instead of stopping, so
 * it can end with true and errors. Status, progress and error receivers are optional and are
 * tested before each call.
 */
#include "admin/databaserestore.h"

#include "admin/pgclienttool.h"

#include "core/blankdatabase.h"
#include "core/globaltables.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/scripterror.h"
#include "platform/db/scriptrunner.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"
#include "platform/ui/toast.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {

const ui::ResourceString Warning(
    "@Restore.Ask_Warning",
    "ATTENTION\nVous vous apprêtez à vider votre base actuelle pour la remplacer par le contenu "
    "de la sauvegarde.\nCette action est irréversible !");
const ui::ResourceString NoRestoreProgram(
    "@Restore.Err_NoRestoreProgram",
    "La sauvegarde ne peut pas être restaurée avec les outils disponibles (pg_restore absent)");
const ui::ResourceString RestoringData("@Restore.Msg_RestoringData", "Restauration des données");
const ui::ResourceString Extracting("@Restore.Msg_Extracting", "Extraction de la sauvegarde...");
const ui::ResourceString Restoring("@Restore.Msg_Restoring", "Restauration");
const ui::ResourceString Finished("@Restore.Msg_Finished", "Terminé");
const ui::ResourceString Failed("@Restore.Msg_Failed", "Échec de la restauration");
const ui::ResourceString Done("@Restore.Msg_Done", "Restauration effectuée");
const ui::ResourceString DoneWithErrors("@Restore.Msg_DoneWithErrors",
                                        "Restauration effectuée : %1 instruction(s) en erreur");
// %1 takes the program's exit code, or -1 when the list file could not be written and the
// restoring run was not started; %2 takes the diagnostic.
const ui::ResourceString
    RestoreFailed("@Restore.Err_RestoreFailed",
                  "La restauration a échoué (résultat = %1) ; la base n'a pas été modifiée.\n%2");
const ui::ResourceString ReopenFailed("@Restore.Err_ReopenFailed",
                                      "Les tables de référence n'ont pas pu être rouvertes : %1");

} // namespace

DatabaseRestore::DatabaseRestore(db::Connection &connection, PgClientTool &tool, Notifier &notifier)
    : m_connection(connection)
    , m_tool(tool)
    , m_notifier(notifier)
{
}

QString DatabaseRestore::warning()
{
    return Warning;
}

bool DatabaseRestore::isDumpFile(const QString &path)
{
    // Taking the file name first keeps a dot in a folder name from counting. The text after the
    // last dot decides, with case: "base.backup" is a dump, while "base.BACKUP" and
    // "base.backup.zip" go to the script route.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && name.mid(dot + 1) == QLatin1String("backup");
}

void DatabaseRestore::status(const QString &text)
{
    if (m_status)
        m_status(text);
}

bool DatabaseRestore::restore(const QString &path)
{
    // Any answer but Yes leaves before the tables are closed, with no status and no message.
    if (m_notifier.confirm(warning(), ConfirmButtons::YesCancel, ConfirmStyle::Warning) !=
        ConfirmResult::Yes)
        return false;
    bool done = false;
    // Holds the text of a caught exception until the tables have been reopened. It stays empty
    // when restoreDump() returns false, since that failure has already been shown, so the user
    // does not see it twice.
    QString failure;
    try {
        if (m_tables)
            m_tables->CloseGlobalTables();
        done = isDumpFile(path) ? restoreDump(path) : restoreScript(path);
    } catch (const BlankDatabaseError &e) {
        failure = e.message();
    } catch (const db::DbError &e) {
        failure = e.message();
    }
    // The lookup tables come back whatever happened.
    if (m_tables) {
        // A separate try, so that a failed reopening is shown without hiding the restore's own
        // outcome: the result can still be true after this message.
        try {
            m_tables->OpenGlobalTables();
        } catch (const db::DbError &e) {
            m_notifier.showError(QString(ReopenFailed).arg(e.message()));
        }
    }
    if (!failure.isEmpty()) {
        status(Failed);
        m_notifier.showError(failure);
        return false;
    }
    return done;
}

// Runs pg_restore twice: first to list the dump's contents, then to restore the entries left in
// the edited list. Both runs store their result in the same variable, so a failure of either
// reaches the one report near the end.
bool DatabaseRestore::restoreDump(const QString &given)
{
    // Never read as an option, whatever its name.
    const QString path = QFileInfo(given).absoluteFilePath();
    // Tested here to give a message about the missing restore program, before anything is
    // announced as started.
    if (!m_tool.exists(QStringLiteral("pg_restore"))) {
        status(Failed);
        m_notifier.showError(NoRestoreProgram);
        return false;
    }
    status(RestoringData);
    if (m_progress)
        m_progress(-1); // the restore program tells no progress
    // The dump's table of contents, without the schemas the database has already: "--clean"
    // would drop such a schema, which fails as soon as it holds anything the dump does not
    // (a work table made since). Their objects are still dropped and made again one by one.
    PgClientTool::Outcome outcome =
        m_tool.run(QStringLiteral("pg_restore"), {QStringLiteral("--list"), path});
    // Declared outside the block below because the second run reads the list from this folder,
    // which is deleted when the method returns.
    QTemporaryDir folder;
    const QString listPath = folder.filePath(QStringLiteral("restore.list"));
    if (outcome.succeeded()) {
        QSet<QString> schemas;
        // The schemas are read from the live database at each restore. A DbError raised here
        // passes through to restore(), before anything has been dropped.
        const db::Result existing =
            m_connection.exec(QStringLiteral("SELECT nspname FROM pg_namespace"));
        for (int row = 0; row < existing.rowCount(); ++row)
            schemas.insert(existing.text(row, 0));
        QFile list(listPath);
        // The flush brings a write error out now, while the database is still untouched, rather
        // than letting pg_restore read a shortened list.
        if (!folder.isValid() || !list.open(QIODevice::WriteOnly) ||
            list.write(keepOnlyNewSchemas(outcome.standardOutput, schemas)) < 0 || !list.flush()) {
            status(Failed);
            m_notifier.showError(QString(RestoreFailed).arg(-1).arg(list.errorString()));
            return false;
        }
        list.close();
        // In a single transaction one error undoes everything, so "--if-exists" is needed:
        // dropping an object that this database lacks would otherwise be such an error.
        // "--no-owner" leaves the objects to the connecting user, so the roles named in the dump
        // need not exist here.
        QStringList arguments = {
            QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--no-owner"),
            QStringLiteral("--single-transaction"), QStringLiteral("--use-list=") + listPath};
        // These include "--dbname", without which pg_restore would write SQL to its output instead
        // of restoring. The listing run above needs no connection.
        arguments += m_tool.connectionArguments();
        arguments << path;
        outcome = m_tool.run(QStringLiteral("pg_restore"), arguments);
    }
    if (!outcome.succeeded()) {
        status(Failed);
        // The error text is set when the program could not be started or crashed. After an
        // ordinary non-zero exit it is empty, and the program's own error output explains the
        // failure.
        const QString diagnostic =
            outcome.error.isEmpty() ? outcome.output.trimmed() : outcome.error;
        if (m_error && !diagnostic.isEmpty())
            m_error(diagnostic);
        m_notifier.showError(QString(RestoreFailed).arg(outcome.exitCode).arg(diagnostic));
        return false;
    }
    status(Finished);
    m_notifier.alert(Restoring, Done, ui::Toast::LongDurationMs);
    return true;
}

// With "public" among the schemas, "5; 2615 2200 SCHEMA - public postgres" becomes ";5; 2615 2200
// SCHEMA - public postgres". Entries for tables and other objects in that schema do not match the
// pattern and stay active.
QByteArray DatabaseRestore::keepOnlyNewSchemas(const QByteArray &list, const QSet<QString> &schemas)
{
    // An entry reads "<id>; <oid> <oid> SCHEMA - <name> <owner>"; a leading ";" leaves it out.
    static const QRegularExpression schemaEntry(
        QStringLiteral("^\\d+; \\d+ \\d+ SCHEMA - (\\S+) "));
    QByteArray kept;
    for (const QByteArray &line : list.split('\n')) {
        // The decoded text serves for matching alone; the original bytes are what is copied to the
        // result.
        const QRegularExpressionMatch match = schemaEntry.match(QString::fromUtf8(line));
        if (match.hasMatch() && schemas.contains(match.captured(1)))
            kept += ';';
        kept += line + '\n';
    }
    return kept;
}

bool DatabaseRestore::restoreScript(const QString &path)
{
    status(Extracting);
    // The whole script is in memory before its first statement runs, so a BlankDatabaseError
    // thrown while reading the archive leaves the database as it was.
    const QString script = BlankDatabase::blankOwnerLines(BlankDatabase::readDump(path));
    status(Restoring);
    db::ScriptRunner runner(m_connection);
    runner.setProgress([this](const db::ScriptRunner::Progress &progress) {
        // A total of zero would divide by zero, so it gives no progress. With 50 bytes done of 200
        // the receiver gets 25.
        if (m_progress && progress.bytesTotal > 0)
            m_progress(int(progress.bytesDone * 100 / progress.bytesTotal));
    });
    // Returning true tells the runner to go on with the next statement; the failure still counts
    // in the number that run() returns.
    runner.setErrorHandler([this](const db::ScriptError &error) {
        if (m_error)
            m_error(error.message() + QLatin1Char('\n') + error.statement());
        return true;
    });
    const int failed = runner.run(script);
    status(Finished);
    m_notifier.alert(Restoring, failed == 0 ? QString(Done) : QString(DoneWithErrors).arg(failed),
                     ui::Toast::LongDurationMs);
    // True even when statements failed: the announcement carries their number, and there is no
    // transaction here to undo the others.
    return true;
}
