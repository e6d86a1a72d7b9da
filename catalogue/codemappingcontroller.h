#pragma once

#include <QList>
#include <QString>

class Notifier;

namespace db {
class Connection;
class Result;
} // namespace db

// The state and rules of the two code-mapping windows, without widgets: the rows of `codes`
// that point to a title (or a support), narrowed to one provider's signature, newest first;
// the deletion of one mapping; the columns the windows show and export.
class CodeMappingController
{
public:
    enum class Kind { Titles, Supports };

    struct Column
    {
        QString field;
        QString caption; // empty: the field's name
        QString band;
        bool contains = false; // the filter row looks for the text anywhere
        bool visible = true;
    };

    CodeMappingController(Kind kind, db::Connection &connection, Notifier &notifier);

    Kind kind() const { return m_kind; }
    QString caption() const;
    // The window's name, under which it keeps its placement.
    QString formName() const;
    // The columns in the order of the column list (the export's order).
    QList<Column> columns() const;

    // What the signature edit keeps of a typed text: upper case, at most 10 characters.
    static QString signatureText(const QString &typed);
    static constexpr int SignatureLength = 10;

    // The mappings of that provider (the text as it stands), or of every provider when it is
    // empty; errors reach the caller.
    db::Result search(const QString &signature) const;

    // Asks "Supprimer la correspondance sélectionnée ?"; on Yes deletes the mapping (0 deletes
    // nothing). True when the statement ran.
    bool deleteMapping(int idcode);

private:
    Kind m_kind;
    db::Connection &m_connection;
    Notifier &m_notifier;
};
