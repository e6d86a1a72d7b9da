#pragma once

#include <QString>

class Notifier;
class TDM;

namespace db {
class Connection;
}

// The database maintenance commands of the main window and the writer of the translations
// file. The statements run on the shared connection; an SQL error is shown by the data
// module's helper and no success notice follows it.
class MaintenanceCommands
{
public:
    MaintenanceCommands(TDM &dm, Notifier &notifier);

    // Keeps, of the links of one title to one support, the one with the smallest key, after
    // the user confirms. True when the statement ran.
    bool dedoublonneTitreSupport();
    // Adds the missing 'UPC' codes of the supports' EAN and the missing 'REF' codes of their
    // references; the notice follows a statement that succeeded. True when it ran.
    bool addMissingEANUPC();
    bool addMissingRefs();

    // Writes the table `translations` as "translations.csv" into `folder` (UTF-8 with a
    // byte-order mark, CR LF, one TAB between fields; a field holding a TAB, a double quote
    // or a line break is quoted with its quotes doubled, its line breaks kept inside the
    // quotes, as the reader takes them back). The file's path, or an empty text after an error
    // (shown).
    QString createTranslations(const QString &folder);

    // The user's writable folder the translations file goes to.
    static QString translationsFolder();

    static QString dedoublonneStatement();
    static QString missingEanStatement();
    static QString missingRefsStatement();

private:
    bool run(const QString &sql);

    TDM &m_dm;
    Notifier &m_notifier;
};
