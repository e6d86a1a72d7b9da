#pragma once

#include "platform/value/variant.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class TSLTable;

namespace db {
class Connection;
class Query;
} // namespace db

class ListQueryBuilder;

// Turns a template field name into its select-list expression, and may add joins and common
// table expressions to the statement being built.
using TAddFieldCallback = std::function<void(ListQueryBuilder &Sender, QString &fieldname)>;
// Adds the conditions and parameters of a list window's own filter controls.
using TAddFilterCallback = std::function<void(ListQueryBuilder &Sender)>;

// The statement of a list: the keys of the matching rows in the common table expression
// `myselect`, then the template's columns joined to them. It is built from the template's
// field names, the entity's fields and callback, the window's filter callback and the search
// rows. Building is pure: reading the template's fields and opening are apart.
//
// Field names come from the shared database: only names of the entity's fields (compared
// without regard to case) are selected, under the field's own spelling; a name the field
// callback leaves as it is stands as the alias and a quoted lower-case identifier.
class ListQueryBuilder
{
public:
    // One row of the search grid: one field of the entity that is not hidden.
    struct SearchRow
    {
        QString name; // the field name, every "." replaced by "_"
        QString fieldname;
        QString caption;
        bool checkBox = false;
        Variant value; // Null until something is typed
    };

    struct Input
    {
        QStringList templateFields; // in the order the server returned them
        const TSLTable *table = nullptr;
        QString mainTable;
        QString alias;
        QString keyField;
        bool distinct = false;
        bool orderByDetail = false;
        QString detailField;
        TAddFilterCallback filterCallback;
        TAddFieldCallback fieldCallback;
    };

    void AddWhere(const QString &s);
    void AddWith(const QString &s);
    // Appends the join unless already there; with AddToWith, to the joins of `myselect` too.
    void AddJoin(const QString &s, bool AddToWith = false);
    void AddParam(const QString &s, const Variant &value);

    const QStringList &whereList() const { return m_where; }
    const QStringList &withList() const { return m_with; }
    const QStringList &joinList() const { return m_join; }
    const QStringList &withJoinList() const { return m_withJoin; }
    const QMap<QString, Variant> &params() const { return m_params; }

    // A mark that an entity's callback sets once per build (a join already added); every
    // build starts with none.
    bool hasMark(const QString &mark) const { return m_marks.contains(mark); }
    void setMark(const QString &mark) { m_marks.insert(mark); }
    void clearMark(const QString &mark) { m_marks.remove(mark); }

    // Makes the search rows once (nothing when rows exist or there is no table); captions
    // from "@" + prefix + "." + descr_long, else "@GlobalResourceStrings." + descr_long, else
    // the field name.
    void SetupSearchRows(const TSLTable *table, const QString &fieldNameResourcePrefix);
    QList<SearchRow> &searchRows() { return m_searchRows; }
    const QList<SearchRow> &searchRows() const { return m_searchRows; }
    // Every search row holding a value back to empty (Null).
    void ResetSearch();

    // The statement's text, CR LF line ends. Empties the lists and parameters first, then
    // runs the filter callback, the search conditions and the field callback. The template
    // fields must not be empty (see NoFieldsMessage).
    QString Build(const Input &input);
    // The built text with its parameters bound.
    db::Query query() const;
    const QString &sql() const { return m_sql; }

    // "SELECT fieldname FROM LTfields WHERE idlisttemplate=:id", in the server's order.
    static QStringList ReadTemplateFields(db::Connection &connection, int idListTemplate);
    static QString NoFieldsMessage();
    // A name as PostgreSQL reads it unchanged: as it stands when it is a plain lower-case
    // identifier that is no reserved word, otherwise in double quotes (its own doubled).
    static QString QuoteIdentifier(const QString &name);

private:
    QString qualified(QString name, const Input &input);

    QStringList m_where;
    QStringList m_with;
    QStringList m_join;
    QStringList m_withJoin;
    QMap<QString, Variant> m_params;
    QSet<QString> m_marks;
    QList<SearchRow> m_searchRows;
    QString m_sql;
};
