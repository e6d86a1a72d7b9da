/*
 * Records what the user confirmed when linking a described release to a support. BOkClick() turns
 * the description into a code list with codeList(), stores it through the CodeTable, and on
 * request reads the support back to complete its blank columns. The update statement is assembled
 * from the columns that really need a value, so it may not run at all.
 */
#include "importers/supportidentification.h"

#include "core/codetable.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/result.h"

#include <QStringList>

SupportIdentification::SupportIdentification(db::Connection &connection, Notifier &notifier)
    : m_connection(connection)
    , m_notifier(notifier)
{
}

// A code without its type, or a type without its code, is left out: EAN "123" with type "REF" and
// no code gives "UPC:123".
QString SupportIdentification::codeList(const IdentificationAsker::SupportQuestion &q)
{
    QStringList items;
    if (!q.ean.isEmpty())
        items.append(QStringLiteral("UPC:") + q.ean);
    if (!q.codeType.isEmpty() && !q.code.isEmpty())
        items.append(q.codeType + QLatin1Char(':') + q.code);
    return items.join(QLatin1Char(','));
}

int SupportIdentification::BOkClick(const IdentificationAsker::SupportQuestion &q,
                                    int idsupport, bool document)
{
    CodeTable codes(m_connection, m_notifier);
    codes.AddCodesForSupport(idsupport, q.idimport, q.signature, q.title, q.artists,
                             codeList(q));
    if (!document)
        return idsupport;
    const db::Result r = m_connection.exec(
        db::Query("SELECT idsupport, ref, codeean, nom, interprete FROM supports "
                  "WHERE idsupport=:id")
            .bind(QStringLiteral("id"), idsupport));
    if (r.rowCount() == 0)
        return idsupport;
    // NULL and the empty text both count as blank. The column numbers used below follow the
    // SELECT's order.
    auto empty = [&](int column) { return r.isNull(0, column) || r.text(0, column).isEmpty(); };
    QStringList sets;
    db::Query update;
    // Each value cut to its column's width.
    auto fill = [&](int column, const char *name, const QString &text, int width) {
        const QString value = text.left(width);
        if (value.isEmpty() || !empty(column))
            return;
        // The column name also serves as the parameter name, which keeps the SET list and the
        // bound values in step.
        const QString n = QString::fromLatin1(name);
        sets.append(n + QStringLiteral("=:") + n);
        update.bind(n, value);
    };
    // For another code type an empty text is passed, which fill() ignores.
    fill(1, "ref", q.codeType == QLatin1String("REF") ? q.code : QString(), 40);
    fill(2, "codeean", q.ean, 20);
    fill(3, "nom", q.title, 200);
    fill(4, "interprete", q.artists, 40);
    // An empty SET list would not be valid SQL.
    if (sets.isEmpty())
        return idsupport;
    // Only columns still empty: a value set meanwhile by someone else is kept.
    QString sql = QStringLiteral("UPDATE supports SET ") + sets.join(QLatin1Char(',')) +
                  QStringLiteral(" WHERE idsupport=:id");
    update.setSql(sql);
    update.bind(QStringLiteral("id"), idsupport);
    m_connection.exec(update);
    return idsupport;
}
