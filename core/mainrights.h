#pragma once

#include <QString>

class Notifier;
class TDM;

// The login role's rights in the main window, from table `permissions`: a superuser, or
// everyone while the table has no row, has them all; otherwise the role's own row decides and
// a missing row or a NULL flag denies. When the rights cannot be read, every guarded command
// stays hidden.
struct MainRights
{
    bool allRights = false;
    bool canDoSQL = false;
    bool canDoBackups = false;
    bool canEmptyDB = false;
    // True when reading the rights failed (the reason was shown).
    bool failed = false;

    // The SQL console, the SQL editor, and the maintenance commands that rewrite data.
    bool sqlAllowed() const { return !failed && (allRights || canDoSQL); }
    bool backupsAllowed() const { return !failed && (allRights || canDoBackups); }

    static MainRights read(TDM &dm, Notifier &notifier, const QString &loginRole, bool isSuperUser);
};
