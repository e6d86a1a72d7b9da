#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <functional>

class GlobalTables;
class Notifier;
class PgClientTool;

namespace db {
class Connection;
}

// Replaces the content of the current database with a backup: a ".backup" file (a custom
// dump) through pg_restore in one transaction, so that a restore that fails changes nothing;
// any other file as the zip archive of an earlier installation holding the plain script
// "backup.sql", run on the shared connection as the blank database's archive is (ownership
// lines removed, each failing statement reported and passed over). The shared lookup tables
// are closed meanwhile and reopened whatever happened.
class DatabaseRestore
{
public:
    DatabaseRestore(db::Connection &connection, PgClientTool &tool, Notifier &notifier);

    // The lookup tables to close and reopen around the restore (none in tests without them).
    void setGlobalTables(GlobalTables *tables) { m_tables = tables; }
    void setStatusReceiver(std::function<void(const QString &)> receiver)
    {
        m_status = std::move(receiver);
    }
    // A percentage, or -1 while the restore program runs (it tells no progress).
    void setProgressReceiver(std::function<void(int percent)> receiver)
    {
        m_progress = std::move(receiver);
    }
    // Each failing statement of a zip script, or the restore program's diagnostic.
    void setErrorReceiver(std::function<void(const QString &)> receiver)
    {
        m_error = std::move(receiver);
    }

    static QString warning();

    // True for a file restored by pg_restore: its extension is exactly "backup".
    static bool isDumpFile(const QString &path);
    // A dump's table of contents (pg_restore --list) with the entries of the schemas named
    // left out.
    static QByteArray keepOnlyNewSchemas(const QByteArray &list, const QSet<QString> &schemas);

    // Asks the warning, then restores. True when the restore ran to its end and was
    // announced; false when cancelled or failed (the failure reported).
    bool restore(const QString &path);

private:
    bool restoreDump(const QString &given);
    bool restoreScript(const QString &path);
    void status(const QString &text);

    db::Connection &m_connection;
    PgClientTool &m_tool;
    Notifier &m_notifier;
    GlobalTables *m_tables = nullptr;
    std::function<void(const QString &)> m_status;
    std::function<void(int)> m_progress;
    std::function<void(const QString &)> m_error;
};
