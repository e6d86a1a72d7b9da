#pragma once

#include <QList>
#include <QString>

class Notifier;

// The sales-import filters found on disk: the files matching "*.mirvosalesfilter*" in the
// folder "Filters" beside the program and in the folder "Filters" of the user's folder. A user
// filter with the file name of one of the program's replaces it in the list; both kinds of user
// filter are flagged as overloaded. Only the attributes of each `filter` element are read
// here; the filter itself is read by the import engine.
class FilterList
{
public:
    struct Filter
    {
        QString Name;          // attribute name
        QString Filename;      // full path of the file
        QString Type;          // attribute type, empty when absent
        QString comment;       // attribute comment, empty when absent
        QString canonicalname; // the file's name without its folder; one row per file name
        bool overloaded = false;
    };

    explicit FilterList(Notifier &notifier);

    // Rebuilds the list from the program's folder and, when not empty, the user's folder
    // (the folder that holds "Filters"). A file that cannot be read is reported by a message
    // and passed over.
    void RefreshFilterList(const QString &programFolder, const QString &userFolder);

    // The rows sorted by name.
    const QList<Filter> &vtFiltres() const { return m_rows; }
    // The row of a file name, or nullptr.
    const Filter *findCanonical(const QString &fileName) const;

    static QString namePattern() { return QStringLiteral("*.mirvosalesfilter*"); }

private:
    void readFolder(const QString &folder, bool overloaded);
    void readFile(const QString &folder, const QString &fileName, bool overloaded);

    Notifier &m_notifier;
    QList<Filter> m_rows;
};
