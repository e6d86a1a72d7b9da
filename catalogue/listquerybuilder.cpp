/*
 * Builds the SQL text of a list and keeps the parameters that go with it. Build() empties its
 * working lists, lets the filter callback and the search rows add conditions, then lets the field
 * callback rewrite each column, and only then assembles the text, because the callbacks add joins
 * and table expressions through the same Add methods. query() afterwards binds the collected
 * parameters to the last text built. The search rows are separate state: they are made once and
 * keep their values from one build to the next.
 */
#include "catalogue/listquerybuilder.h"

#include "catalogue/captiontext.h"
#include "catalogue/tsltable.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/ui/languagemanager.h"

#include <QRegularExpression>

namespace {

const ui::ResourceString rsNoTemplateFields("@frameSmartList.rsNoTemplateFields",
                                            "Aucun champ associé à ce modèle de liste");

const QString CRLF = QStringLiteral("\r\n");
// A name offered to the field callback in Build(); it reaches the statement only if the callback
// replaces it.
const QString HighlightColumn = QStringLiteral("List_Highlight1");
// Keeps the parameters of the search rows apart from those that a filter callback names itself.
const QString SearchParamPrefix = QStringLiteral("sl_internal_");

// The words PostgreSQL reserves, which a bare identifier may not be.
const QSet<QString> &reservedWords()
{
    // Filled once, on the first call, and shared by later calls. The words are in lower case
    // because QuoteIdentifier() looks a name up only after it has passed a lower-case pattern.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char *word : {"all",
                                 "analyse",
                                 "analyze",
                                 "and",
                                 "any",
                                 "array",
                                 "as",
                                 "asc",
                                 "asymmetric",
                                 "authorization",
                                 "binary",
                                 "both",
                                 "case",
                                 "cast",
                                 "check",
                                 "collate",
                                 "collation",
                                 "column",
                                 "concurrently",
                                 "constraint",
                                 "create",
                                 "cross",
                                 "current_catalog",
                                 "current_date",
                                 "current_role",
                                 "current_schema",
                                 "current_time",
                                 "current_timestamp",
                                 "current_user",
                                 "default",
                                 "deferrable",
                                 "desc",
                                 "distinct",
                                 "do",
                                 "else",
                                 "end",
                                 "except",
                                 "false",
                                 "fetch",
                                 "for",
                                 "foreign",
                                 "freeze",
                                 "from",
                                 "full",
                                 "grant",
                                 "group",
                                 "having",
                                 "ilike",
                                 "in",
                                 "initially",
                                 "inner",
                                 "intersect",
                                 "into",
                                 "is",
                                 "isnull",
                                 "join",
                                 "lateral",
                                 "leading",
                                 "left",
                                 "like",
                                 "limit",
                                 "localtime",
                                 "localtimestamp",
                                 "natural",
                                 "not",
                                 "notnull",
                                 "null",
                                 "offset",
                                 "on",
                                 "only",
                                 "or",
                                 "order",
                                 "outer",
                                 "overlaps",
                                 "placing",
                                 "primary",
                                 "references",
                                 "returning",
                                 "right",
                                 "select",
                                 "session_user",
                                 "similar",
                                 "some",
                                 "symmetric",
                                 "system_user",
                                 "table",
                                 "tablesample",
                                 "then",
                                 "to",
                                 "trailing",
                                 "true",
                                 "union",
                                 "unique",
                                 "user",
                                 "using",
                                 "variadic",
                                 "verbose",
                                 "when",
                                 "where",
                                 "window",
                                 "with"})
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

} // namespace

// Conditions are joined by AND without added parentheses, so one that contains OR must bring its
// own. Each is written twice, in `myselect` and in the outer statement, so the names it uses must
// be known in both.
void ListQueryBuilder::AddWhere(const QString &s)
{
    m_where.append(s);
}

// Takes a whole "name AS (...)" item, without a comma. Unlike AddJoin() it does not look for
// duplicates, and PostgreSQL refuses two items of the same name; a callback that may run twice can
// guard itself with a mark.
void ListQueryBuilder::AddWith(const QString &s)
{
    m_with.append(s);
}

void ListQueryBuilder::AddJoin(const QString &s, bool AddToWith)
{
    // The two lists are checked apart, by exact text: a join first added for the outer statement
    // alone can still be added to `myselect` by a later call. A join that a condition relies on
    // needs AddToWith, since the condition also stands in `myselect`.
    if (!m_join.contains(s))
        m_join.append(s);
    if (AddToWith && !m_withJoin.contains(s))
        m_withJoin.append(s);
}

void ListQueryBuilder::AddParam(const QString &s, const Variant &value)
{
    // A second value under the same name replaces the first.
    m_params.insert(s, value);
}

QString ListQueryBuilder::NoFieldsMessage()
{
    return rsNoTemplateFields;
}

// For example idtitre stays as it is, order becomes "order" because it is reserved, and a"b
// becomes "a""b". The case is kept inside the quotes, where PostgreSQL no longer folds it, so
// callers lower the name beforehand.
QString ListQueryBuilder::QuoteIdentifier(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    if (plain.match(name).hasMatch() && !reservedWords().contains(name))
        return name;
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void ListQueryBuilder::SetupSearchRows(const TSLTable *table,
                                       const QString &fieldNameResourcePrefix)
{
    // Existing rows are kept, and with them what the user has typed.
    if (!m_searchRows.isEmpty() || !table)
        return;
    for (int i = 0; i < table->Count(); ++i) {
        const TSLField *field = table->GetField(i);
        if (field->ishidden)
            continue;
        SearchRow row;
        row.fieldname = field->fieldname;
        // Works on a copy, so the field keeps its own name: x.nom gives the row name x_nom.
        row.name = QString(field->fieldname).replace(QLatin1Char('.'), QLatin1Char('_'));
        row.caption = CaptionText(QLatin1Char('@') + fieldNameResourcePrefix + QLatin1Char('.') +
                                  field->descr_long);
        // An empty caption means that the entity's own resources have no such text; the shared
        // ones are tried next, and the bare field name comes last, so that a row is not left
        // without a label.
        if (row.caption.isEmpty())
            row.caption =
                CaptionText(QStringLiteral("@GlobalResourceStrings.") + field->descr_long);
        if (row.caption.isEmpty())
            row.caption = field->fieldname;
        row.checkBox = field->fieldtype == TSlFieldType::slftBoolean;
        row.value = Variant::null();
        m_searchRows.append(row);
    }
}

// Empties the values but keeps the rows, so SetupSearchRows() need not run again.
void ListQueryBuilder::ResetSearch()
{
    for (SearchRow &row : m_searchRows) {
        if (!row.value.isNullOrEmpty())
            row.value = Variant::null();
    }
}

// Takes the name by value, so that the callback can rewrite it without touching the field. A dot
// in the result marks a finished expression, which is kept as it is; without one the name counts
// as a column of the main table. With alias t, Nom becomes t.nom. An expression given by a
// callback must therefore contain a dot.
QString ListQueryBuilder::qualified(QString name, const Input &input)
{
    if (input.fieldCallback)
        input.fieldCallback(*this, name);
    if (!name.contains(QLatin1Char('.')))
        name = input.alias + QLatin1Char('.') + QuoteIdentifier(name.toLower());
    return name;
}

// With main table titres, alias t, key idtitre and one more field nom, and no conditions, the text
// reads: WITH myselect AS (SELECT t.idtitre FROM titres t) SELECT t.nom, t.idtitre FROM titres t
// JOIN myselect ON myselect.idtitre=t.idtitre.
QString ListQueryBuilder::Build(const Input &input)
{
    // Emptied before any callback runs, otherwise conditions, joins and marks of the last build
    // would leak into this one. The search rows are left alone, as they hold the user's input.
    m_where.clear();
    m_with.clear();
    m_join.clear();
    m_withJoin.clear();
    m_params.clear();
    m_marks.clear();

    // Runs before the search rows, so the window's own conditions come first in the WHERE clause.
    if (input.filterCallback)
        input.filterCallback(*this);

    // Search rows: a typed text on a text field keeps the rows starting with it.
    if (input.table) {
        for (const SearchRow &row : m_searchRows) {
            if (row.value.isNullOrEmpty())
                continue;
            // Stays null unless the row's name belongs to a text field; rows of other types add no
            // condition here.
            const TSLField *field = nullptr;
            for (int i = 0; i < input.table->Count(); ++i) {
                const TSLField *candidate = input.table->GetField(i);
                if (candidate->fieldname == row.name &&
                    candidate->fieldtype == TSlFieldType::slftString) {
                    field = candidate;
                    break;
                }
            }
            // A value made only of spaces is no search.
            if (!field || row.value.toString().trimmed().isEmpty())
                continue;
            // Typing "ab" for the field nom gives "nom ILIKE :sl_internal_nom" with the value
            // "ab%". The typed text travels as a parameter and is not written into the statement.
            AddWhere(QStringLiteral("%1 ILIKE :%2")
                         .arg(field->fieldname, SearchParamPrefix + field->fieldname));
            AddParam(SearchParamPrefix + field->fieldname,
                     Variant(row.value.toString() + QLatin1Char('%')));
        }
    }

    QStringList select;
    QSet<QString> seen;
    // A field once, then its style columns (not compared with the seen names).
    auto appendField = [&](const TSLField *field) {
        // Compared in lower case, so a field named by the template and met again as a key or
        // always included field is selected once, at its first place.
        const QString canonical = field->fieldname.toLower();
        if (seen.contains(canonical))
            return;
        seen.insert(canonical);
        // Goes through the callback, which may add joins and table expressions; the columns must
        // therefore be collected before the text below is put together.
        select.append(qualified(field->fieldname, input));
        for (const QString &style : field->styleFieldNames()) {
            if (!style.isEmpty())
                select.append(qualified(style, input));
        }
    };
    // The template's order decides the order of the columns; the fields added afterwards follow
    // them.
    for (const QString &templateField : input.templateFields) {
        // A name that is not a field of this entity never reaches the statement.
        if (const TSLField *field = input.table ? input.table->FindField(templateField) : nullptr)
            appendField(field);
    }
    // The key and the fields always included; the key's style columns come along, so that a
    // template without the key still styles its rows.
    if (input.table) {
        for (int i = 0; i < input.table->Count(); ++i) {
            const TSLField *field = input.table->GetField(i);
            if (field->alwaysincluded || field->primarykey)
                appendField(field);
        }
    }
    // The callback receives a name that stands for the highlight. If it comes back unchanged, the
    // entity has none and no column is added. A replacement is appended as it is, without passing
    // through qualified(), so it must be a complete expression.
    QString highlight = HighlightColumn;
    if (input.fieldCallback)
        input.fieldCallback(*this, highlight);
    if (highlight != HighlightColumn)
        select.append(highlight);

    // Used in both SELECTs: in `myselect` it stops joins from repeating a key, which would
    // multiply the rows of the outer join.
    const QString distinct = input.distinct ? QStringLiteral("DISTINCT ") : QString();
    // Lowered because PostgreSQL folds unquoted names to lower case, while a quoted one must match
    // exactly.
    const QString key = QuoteIdentifier(input.keyField.toLower());
    QString sql;
    sql += QStringLiteral("WITH myselect AS (") + CRLF + QStringLiteral("  SELECT ") + distinct +
           input.alias + QLatin1Char('.') + key + CRLF;
    sql += QStringLiteral("  FROM ") + input.mainTable + QLatin1Char(' ') + input.alias + CRLF;
    // Only the joins that were asked for with AddToWith; the others serve the outer columns alone.
    if (!m_withJoin.isEmpty())
        sql += m_withJoin.join(CRLF) + CRLF;
    if (!m_where.isEmpty())
        sql += QStringLiteral("  WHERE ") + m_where.join(CRLF + QStringLiteral("  AND ")) + CRLF;
    sql += QStringLiteral(") ") + CRLF;
    // These items come after `myselect`, so they may read from it and limit their work to the keys
    // found.
    if (!m_with.isEmpty())
        sql += QStringLiteral(", ") + m_with.join(QStringLiteral(", ")) + CRLF;
    sql += QStringLiteral("SELECT ") + distinct + select.join(QStringLiteral(", ")) + CRLF;
    sql += QStringLiteral("FROM ") + input.mainTable + QLatin1Char(' ') + input.alias + CRLF;
    sql += QStringLiteral("JOIN myselect ON myselect.") + key + QLatin1Char('=') + input.alias +
           QLatin1Char('.') + key + CRLF;
    if (!m_join.isEmpty())
        sql += m_join.join(CRLF) + CRLF;
    // The conditions are repeated because an outer join can give one key several rows; without
    // them, rows that do not match would come back along with those that do.
    if (!m_where.isEmpty())
        sql += QStringLiteral("WHERE ") + m_where.join(CRLF + QStringLiteral("  AND ")) + CRLF;
    // With DISTINCT, PostgreSQL accepts this order only if the detail column is also in the select
    // list.
    if (input.orderByDetail)
        sql += QStringLiteral("ORDER BY ") + input.alias + QLatin1Char('.') +
               QuoteIdentifier(input.detailField.toLower()) + CRLF;
    // Kept for query(), which pairs it with the parameters gathered in this same build.
    m_sql = sql;
    return sql;
}

// To be called after Build(), as it uses the text and parameters left by the last one. Every
// parameter added is bound, so a callback should add only those that its conditions or expressions
// mention.
db::Query ListQueryBuilder::query() const
{
    db::Query query(m_sql);
    for (auto it = m_params.constBegin(); it != m_params.constEnd(); ++it)
        query.bind(it.key(), it.value());
    return query;
}

// The statement has no ORDER BY, so the order is whatever the server returns. An empty list means
// that the template has no fields; the caller then shows NoFieldsMessage() instead of calling
// Build().
QStringList ListQueryBuilder::ReadTemplateFields(db::Connection &connection, int idListTemplate)
{
    db::Query query(QStringLiteral("SELECT fieldname FROM LTfields WHERE idlisttemplate=:id"));
    query.bind(QStringLiteral("id"), idListTemplate);
    const db::Result result = connection.exec(query);
    QStringList fields;
    for (int row = 0; row < result.rowCount(); ++row)
        fields.append(result.text(row, 0));
    return fields;
}
