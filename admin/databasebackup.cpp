/*
 * Runs pg_dump through the client tool into a temporary file beside the target, and gives it the
 * target's name once the run has succeeded. The target is the caller's path or a name built from
 * prefix, database and time. Progress goes to the optional status callback and outcomes to the
 * notifier, while the returned path, empty on failure, tells the caller the result.
 */
#include "admin/databasebackup.h"

#include "admin/pgclienttool.h"

#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"
#include "platform/ui/toast.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const ui::ResourceString InProgress("@Backup.Msg_InProgress", "Sauvegarde en cours...");
const ui::ResourceString Done("@Backup.Msg_Done", "Sauvegarde effectuée");
const ui::ResourceString Impossible("@Backup.Msg_Impossible", "Sauvegarde impossible");
const ui::ResourceString Interrupted("@Backup.Msg_Interrupted", "Sauvegarde interrompue");
const ui::ResourceString InterruptedText("@Backup.Msg_InterruptedText",
                                         "Sauvegarde interrompue : aucun fichier n'a été écrit.");
const ui::ResourceString NoDumpProgram(
    "@Backup.Err_NoDumpProgram",
    "La sauvegarde ne peut pas être faite avec les outils disponibles (pg_dump absent : %1)");
// %1 takes the exit code and %2 the log path; a translation has to keep both.
const ui::ResourceString DumpFailed(
    "@Backup.Err_DumpFailed",
    "Il semble qu'une erreur se soit produite pendant la sauvegarde : résultat = %1\r\nLe "
    "fichier \"%2\" contient un diagnostic");
const ui::ResourceString CannotReplace("@Backup.Err_CannotReplace", "Impossible de remplacer %1");
const ui::ResourceString CannotWrite("@Backup.Err_CannotWrite", "Impossible d'écrire %1");

} // namespace

DatabaseBackup::DatabaseBackup(PgClientTool &tool, Notifier &notifier)
    : m_tool(tool)
    , m_notifier(notifier)
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_logFolder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
{
}

// Makes text usable inside a file name: separators, colons and control characters are dropped, so
// "a/../b" becomes "a..b" and then "a.b". The result may be empty.
QString DatabaseBackup::cleanNamePart(const QString &text)
{
    QString clean;
    for (const QChar c : text) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.category() == QChar::Other_Control)
            continue;
        clean.append(c);
    }
    // One pass is not enough: "..." becomes ".." first, and "." on the next turn.
    while (clean.contains(QLatin1String("..")))
        clean.replace(QLatin1String(".."), QLatin1String("."));
    clean = clean.trimmed();
    while (clean.startsWith(QLatin1Char('.')))
        clean.remove(0, 1); // no hidden file
    return clean;
}

// A prefix left empty by the cleaning falls back to the default one. Prefix "Nuit" and database
// "base" on 5 March 2024 at 14:07:09 give "Nuit__base_20240305140709", with two underscores after
// a given prefix.
QString DatabaseBackup::buildName(const QString &prefix, const QString &database,
                                  const QDateTime &time)
{
    const QString cleanPrefix = cleanNamePart(prefix);
    const QString first = cleanPrefix.isEmpty() ? defaultPrefix() : cleanPrefix + QLatin1Char('_');
    return first + QLatin1Char('_') + cleanNamePart(database) + QLatin1Char('_') +
           time.toString(QStringLiteral("yyyyMMddhhmmss"));
}

QString DatabaseBackup::logPath() const
{
    return QDir(m_logFolder).filePath(QStringLiteral("backup.log"));
}

void DatabaseBackup::status(const QString &text)
{
    if (m_status)
        m_status(text);
}

// Expects a path without extension, since ".backup" is appended in every case. Returns the
// absolute path of the finished dump, or an empty string after telling the user why there is none.
QString DatabaseBackup::DoBackup(const QString &path)
{
    QString target = path;
    if (target.isEmpty()) {
        const QString prefix = m_prefixReader ? m_prefixReader() : QString();
        target = QDir::current().filePath(buildName(prefix, m_database, m_clock()));
    }
    target = QFileInfo(target + QStringLiteral(".backup")).absoluteFilePath();
    status(InProgress);
    if (!m_tool.exists(QStringLiteral("pg_dump"))) {
        status(Impossible);
        m_notifier.showError(
            QString(NoDumpProgram).arg(m_tool.programPath(QStringLiteral("pg_dump"))));
        return QString();
    }
    const QString partial = target + QStringLiteral(".part");
    // Clears what an interrupted earlier run may have left under this name.
    QFile::remove(partial);
    // Custom format, read back by pg_restore, at compression level 9. The two exclusions drop only
    // the rows of matching tables in any schema; their definitions stay in the dump.
    QStringList arguments = {QStringLiteral("-v"),
                             QStringLiteral("-F"),
                             QStringLiteral("c"),
                             QStringLiteral("-Z"),
                             QStringLiteral("9"),
                             QStringLiteral("-f"),
                             partial,
                             QStringLiteral("--exclude-table-data=*.tmp*"),
                             QStringLiteral("--exclude-table-data=*.debug")};
    arguments += m_tool.connectionArguments();
    m_tool.setLineReceiver([this](const QString &line) { status(line); });
    const PgClientTool::Outcome outcome =
        m_tool.run(QStringLiteral("pg_dump"), arguments, logPath());
    // The receiver captures this object, so it is detached as soon as the run ends.
    m_tool.setLineReceiver({});
    if (!outcome.succeeded()) {
        QFile::remove(partial);
        // Cancellation is tested first so that a user's own stop gives a warning, not an error.
        if (outcome.cancelled) {
            status(Interrupted);
            m_notifier.showWarning(InterruptedText);
        } else if (!outcome.error.isEmpty()) {
            status(Impossible);
            m_notifier.showError(outcome.error);
        } else {
            status(Impossible);
            // The path is substituted last, so a "%1" inside it is not taken for a placeholder.
            m_notifier.showError(
                QString(DumpFailed).arg(outcome.exitCode).arg(QDir::toNativeSeparators(logPath())));
        }
        return QString();
    }
    // The complete dump takes the target's name, replacing an earlier file of that name.
    if (QFile::exists(target) && !QFile::remove(target)) {
        QFile::remove(partial);
        m_notifier.showError(QString(CannotReplace).arg(target));
        return QString();
    }
    // QFile::rename refuses an existing destination, which is why the earlier file is removed
    // first.
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        m_notifier.showError(QString(CannotWrite).arg(target));
        return QString();
    }
    status(Done);
    m_notifier.alert(Done, target, ui::Toast::LongDurationMs);
    return target;
}
