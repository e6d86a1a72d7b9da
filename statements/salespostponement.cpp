/*
 * Redates a set of sales with one SQL statement that sorts them into locked and movable, updates
 * the movable ones and returns both counts.
 */
#include "statements/salespostponement.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/value/datetime.h"

SalesPostponement::SalesPostponement(db::Connection &shared)
    : m_connection(shared)
{
}

SalesPostponement::Outcome SalesPostponement::postpone(const QList<int> &idventes,
                                                       const QDate &date)
{
    Outcome outcome;
    // With nothing selected or an invalid date both counts stay 0 and the database is not asked.
    if (idventes.isEmpty() || !date.isValid())
        return outcome;
    // The LEFT JOIN keeps sales without an import: their lockeddate is null, so they count as not
    // locked and move. For ids {5, 5, 8} with 8 locked, the result is 1 moved and 1 locked.
    db::Query update(
        "WITH sel AS (SELECT v.idvente, i.lockeddate IS NOT NULL AS locked FROM ventes v "
        "LEFT JOIN imports i ON i.idimport = v.idimport WHERE v.idvente = ANY(:idventes)), "
        "moved AS (UPDATE ventes v SET datevente=:date FROM sel "
        "WHERE v.idvente = sel.idvente AND NOT sel.locked RETURNING v.idvente) "
        "SELECT (SELECT count(*) FROM moved), (SELECT count(*) FROM sel WHERE locked)");
    update.bind(QStringLiteral("idventes"), db::Param(idventes));
    update.bind(QStringLiteral("date"), db::Param::date(DateTime::fromDate(date)));
    const db::Result result = m_connection.exec(update);
    outcome.moved = result.toInt(0, 0);
    outcome.locked = result.toInt(0, 1);
    return outcome;
}
