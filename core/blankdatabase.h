#pragma once

#include <QString>

#include <functional>
#include <stdexcept>

class Notifier;

namespace db {
class Connection;
}

// A failure of the blank-database restore that is not a statement of the dump: a missing or
// unreadable archive, an archive without its dump.
class BlankDatabaseError : public std::runtime_error
{
public:
    explicit BlankDatabaseError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The restore of a blank database from the archive that ships beside the program: a zip
// holding "backup.sql", a plain SQL script that makes a blank database in the session's
// schema. The dump is extracted to a temporary folder of its own, read as UTF-8, and that
// folder is removed; nothing is written beside the program. Lines that give an object to an
// owner ("ALTER ... OWNER TO ...", any case) are blanked, so that what is restored belongs to
// the restoring role. Statements run one by one outside any transaction; a failing one is shown
// with its error and the statement, and the restore goes on.
class BlankDatabase
{
public:
    // The second progress window: opened with its line, moved from 0 to 100, closed.
    struct Progress
    {
        std::function<void(const QString &line)> open;
        std::function<void(int percent)> move;
        std::function<void()> close;
    };

    BlankDatabase(db::Connection &connection, Notifier &notifier);

    void setProgress(Progress progress) { m_progress = std::move(progress); }

    // Restores the archive; the number of statements that failed. Throws BlankDatabaseError
    // when the archive or its dump cannot be read.
    int restore(const QString &archivePath);

    // The dump text read from the archive (through a temporary folder that is removed again).
    static QString readDump(const QString &archivePath);
    // The dump with the owner-changing lines blanked (the lines themselves stay, empty).
    static QString blankOwnerLines(const QString &dump);

    static QString archiveName() { return QStringLiteral("mirvodemo.zip"); }
    static QString dumpName() { return QStringLiteral("backup.sql"); }
    static QString question();

private:
    db::Connection &m_connection;
    Notifier &m_notifier;
    Progress m_progress;
};
