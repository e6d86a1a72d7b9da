#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class Notifier;
class PgClientTool;

// One backup of the database: a custom-format dump by pg_dump (compressed at level 9, the
// work tables' definitions without their rows), written under a temporary name beside the
// target and renamed once complete, so that a failed backup leaves no partial file. The dump
// program's verbose output goes to "backup.log" in the log folder.
class DatabaseBackup
{
public:
    DatabaseBackup(PgClientTool &tool, Notifier &notifier);

    // The configuration row's backup prefix, read again from the database at each backup
    // whose name is built.
    void setPrefixReader(std::function<QString()> reader) { m_prefixReader = std::move(reader); }
    void setDatabaseName(const QString &database) { m_database = database; }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setLogFolder(const QString &folder) { m_logFolder = folder; }
    // Receives "Sauvegarde en cours...", the dump program's lines and the final status.
    void setStatusReceiver(std::function<void(const QString &)> receiver)
    {
        m_status = std::move(receiver);
    }

    // The prefix used when the configuration row has none.
    static QString defaultPrefix() { return QStringLiteral("MIRVO"); }
    // A word that is to stand in a file name: separators, ".." and control characters removed.
    static QString cleanNamePart(const QString &text);
    // "<prefix>_<database>_<yyyyMMddhhmmss>", the prefix being the configured one followed by
    // "_", or the default prefix.
    static QString buildName(const QString &prefix, const QString &database, const QDateTime &time);

    QString logPath() const;

    // Makes one backup into `path` + ".backup", or into a built name in the current folder when
    // `path` is empty. The file written, or an empty text once the failure was reported.
    QString DoBackup(const QString &path);

private:
    void status(const QString &text);

    PgClientTool &m_tool;
    Notifier &m_notifier;
    std::function<QString()> m_prefixReader;
    QString m_database;
    std::function<QDateTime()> m_clock;
    QString m_logFolder;
    std::function<void(const QString &)> m_status;
};
