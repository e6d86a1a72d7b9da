/*
 * Merges several titles, or several supports, into one kept row. Within one transaction, the rows
 * that refer to the others are pointed at the kept key, after would-be repeats are deleted from
 * the link tables; then the kept row's gaps are filled from the others, and last the others are
 * deleted and the codes and castings refreshed. The order matters, because fill still reads the
 * rows that finish deletes. Errors are not caught here: an exception leaves before the commit and
 * reaches the caller.
 */
#include "catalogue/cataloguemerge.h"

#include "core/codetable.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/db/valuecodec.h"

#include <QHash>
#include <QSet>

using namespace db::ValueCodec;

namespace {

// Adds the quotes and nothing more, so a name must not contain a double quote itself. PostgreSQL
// takes quoted names case-sensitively, so they must be spelled as in the database.
QString quoted(const QString &identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

// The others, in the caller's order, without the kept row and without repeats.
QList<int> othersOf(const QList<int> &ids, int kept)
{
    // For ids 7, 5, 9, 7 with 5 kept, the result is 7, 9. The order counts later: fill takes a
    // missing value from the first other that has one.
    QList<int> others;
    for (int id : ids) {
        if (id != kept && !others.contains(id))
            others.append(id);
    }
    return others;
}

enum class FillKind { Text, Whole, Moment, None };

// Sorts a column type by how fill treats it. Text counts as empty when NULL or "", while whole
// numbers and dates count as empty only when NULL, so a stored 0 is a value and is not replaced. A
// type not listed here is left alone, even if its column is among the fill fields.
FillKind fillKind(unsigned int oid)
{
    switch (oid) {
    case TextOid:
    case VarcharOid:
    case BpcharOid:
    case NameOid:
        return FillKind::Text;
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
        return FillKind::Whole;
    case DateOid:
    case TimestampOid:
    case TimestampTzOid:
        return FillKind::Moment;
    default:
        return FillKind::None; // Booleans and floats are not filled
    }
}

} // namespace

CatalogueMerge::CatalogueMerge(db::Connection &connection, CodeTable &codes)
    : m_connection(connection)
    , m_codes(codes)
{
}

// The columns fill may complete on a kept title. Each must exist in titres, or the read fails and
// the merge with it. The key is harmless in the list: it is not NULL on the kept row, so it is not
// overwritten.
const QStringList &CatalogueMerge::titleFillFields()
{
    static const QStringList fields = {
        "idtitre", "nom",     "notes",   "isrc",  "interprete", "minutage",
        "projet",  "date_saisie", "idprojet", "version", "label",  "upc"};
    return fields;
}

// The same for supports. Columns whose type gives FillKind::None are read but not taken over.
const QStringList &CatalogueMerge::supportFillFields()
{
    static const QStringList fields = {"ref",
                                       "iscoffret",
                                       "iscompil",
                                       "nbtitres",
                                       "licencepctverse",
                                       "codeean",
                                       "editeurcompil",
                                       "categoriesupport",
                                       "nom",
                                       "forcenbtitrescontrolled",
                                       "label",
                                       "interprete",
                                       "declarsppf",
                                       "idcatprix",
                                       "uniquesppfid",
                                       "idprojet",
                                       "idtypesupport",
                                       "releasedate",
                                       "declarsdrm",
                                       "forcer_listetitres_decomptes",
                                       "idsupport"};
    return fields;
}

// Link tables go through moveLinks, where the second column names the partner that must not be
// repeated: a support, a contract, a campaign or a tag. Codes and sales use moveColumn alone, so
// every one of their rows is kept, even when two look alike. A new table that refers to titles
// needs a line here, before finish deletes the others.
void CatalogueMerge::mergeTitles(const QList<int> &ids, int kept)
{
    const QList<int> others = othersOf(ids, kept);
    db::Transaction transaction(m_connection);
    moveColumn(QStringLiteral("codes"), QStringLiteral("idtitre"), kept, others);
    moveLinks(QStringLiteral("titresupport"), QStringLiteral("idtitresupport"),
              QStringLiteral("idtitre"), QStringLiteral("idsupport"), kept, others);
    moveLinks(QStringLiteral("titrecontrat"), QStringLiteral("idtitrecontrat"),
              QStringLiteral("idtitre"), QStringLiteral("idcontrat"), kept, others);
    moveLinks(QStringLiteral("pubstitles"), QStringLiteral("idpubstitles"),
              QStringLiteral("idtitre"), QStringLiteral("idcpub"), kept, others);
    moveLinks(QStringLiteral("taglinks"), QStringLiteral("idtaglink"), QStringLiteral("idtitre"),
              QStringLiteral("idtag"), kept, others);
    moveColumn(QStringLiteral("ventes"), QStringLiteral("idtitre"), kept, others);
    fill(QStringLiteral("titres"), QStringLiteral("idtitre"), titleFillFields(), kept, others);
    finish(QStringLiteral("titres"), QStringLiteral("idtitre"), kept, others);
    transaction.commit();
}

// Follows the steps of mergeTitles with the supports' own tables. Castings and box sets need
// methods of their own, because moveLinks knows neither computed rows nor a table that holds
// supports in two columns.
void CatalogueMerge::mergeSupports(const QList<int> &ids, int kept)
{
    const QList<int> others = othersOf(ids, kept);
    db::Transaction transaction(m_connection);
    moveColumn(QStringLiteral("codes"), QStringLiteral("idsupport"), kept, others);
    moveLinks(QStringLiteral("titresupport"), QStringLiteral("idtitresupport"),
              QStringLiteral("idsupport"), QStringLiteral("idtitre"), kept, others);
    moveLinks(QStringLiteral("pubssupp"), QStringLiteral("idpubssupp"),
              QStringLiteral("idsupport"), QStringLiteral("idcpub"), kept, others);
    moveLinks(QStringLiteral("lienssupportscategories"), QStringLiteral("idliencategoriesupport"),
              QStringLiteral("idsupport"), QStringLiteral("idcategoriesupport"), kept, others);
    moveLinks(QStringLiteral("taglinks"), QStringLiteral("idtaglink"),
              QStringLiteral("idsupport"), QStringLiteral("idtag"), kept, others);
    moveHandCastings(kept, others);
    moveBoxSets(kept, others);
    moveColumn(QStringLiteral("ventes"), QStringLiteral("idsupport"), kept, others);
    fill(QStringLiteral("supports"), QStringLiteral("idsupport"), supportFillFields(), kept,
         others);
    finish(QStringLiteral("supports"), QStringLiteral("idsupport"), kept, others);
    transaction.commit();
}

// Deletes the others' links that would repeat a partner, then moves the rest. With 5 kept and 7
// and 9 merged, suppose link 10 joins 7 to partner 3 and link 12 joins 9 to partner 3: link 12
// goes because 10 has the lower primary key, and 10 moves to 5. Had 5 already been linked to 3,
// both would go. The delete must come first; after the move the kept row's own links could not be
// told from the moved ones.
void CatalogueMerge::moveLinks(const QString &table, const QString &primaryKey, const QString &key,
                               const QString &other, int kept, const QList<int> &others)
{
    // Table and column names are the program's own.
    db::Query drop(QStringLiteral("DELETE FROM %1 x WHERE x.%3 = ANY(:others::int[]) AND EXISTS ("
                                  "SELECT 1 FROM %1 y WHERE y.%4 = x.%4 AND (y.%3 = :kept OR "
                                  "(y.%3 = ANY(:others::int[]) AND y.%2 < x.%2)))")
                       .arg(quoted(table), quoted(primaryKey), quoted(key), quoted(other)));
    drop.bind(QStringLiteral("others"), others);
    drop.bind(QStringLiteral("kept"), kept);
    m_connection.exec(drop);
    moveColumn(table, key, kept, others);
}

// Repoints the rows without looking for repeats, so a caller that must avoid them deletes them
// beforehand.
void CatalogueMerge::moveColumn(const QString &table, const QString &key, int kept,
                                const QList<int> &others)
{
    db::Query move(QStringLiteral("UPDATE %1 SET %2 = :kept WHERE %2 = ANY(:others::int[])")
                       .arg(quoted(table), quoted(key)));
    move.bind(QStringLiteral("kept"), kept);
    move.bind(QStringLiteral("others"), others);
    m_connection.exec(move);
}

void CatalogueMerge::moveHandCastings(int kept, const QList<int> &others)
{
    // Computed castings go with the rebuild; a hand casting moves unless the kept support
    // already has a casting of its contract, or an earlier other brings one.
    db::Query drop(
        "DELETE FROM castings x WHERE x.idsupport = ANY(:others::int[]) AND ("
        "coalesce(x.nbtitres,0) > 0 OR EXISTS (SELECT 1 FROM castings y WHERE "
        "y.idcontrat = x.idcontrat AND (y.idsupport = :kept OR (y.idsupport = ANY(:others::int[]) "
        "AND coalesce(y.nbtitres,0) = 0 AND y.idcasting < x.idcasting))))");
    // A casting counts as computed when nbtitres is above 0, and as made by hand when it is 0 or
    // NULL. On the kept support a casting of either sort blocks the move, whereas among the others
    // only an earlier hand casting does, since their computed ones are deleted by this same
    // statement.
    drop.bind(QStringLiteral("others"), others);
    drop.bind(QStringLiteral("kept"), kept);
    m_connection.exec(drop);
    moveColumn(QStringLiteral("castings"), QStringLiteral("idsupport"), kept, others);
}

void CatalogueMerge::moveBoxSets(int kept, const QList<int> &others)
{
    // A row touched by the merge goes when it would put the kept support in itself, or repeat
    // a row that stays as it is (or an earlier touched row) once both sides are mapped.
    const QString map = QStringLiteral(
        "(CASE WHEN %1 = ANY(:others::int[]) THEN :kept ELSE %1 END)");
    // Gives the SQL for the value a column will have after the merge: with 5 kept and 7 merged, 7
    // reads as 5 and 20 stays 20. Rows can so be compared in their final form before they are
    // changed.
    const auto mapped = [&map](const QString &column) { return map.arg(column); };
    const QString touched = QStringLiteral(
        "(%1.idcoffret = ANY(:others::int[]) OR %1.idsupport = ANY(:others::int[]))");
    // With 5 kept and 7 merged, row (7, 5) maps to (5, 5) and is deleted. Row (7, 20) maps to (5,
    // 20) and goes if an untouched (5, 20) has the same distributor type; IS NOT DISTINCT FROM
    // lets two NULL types count as the same. Between two touched rows the lower serial stays, so
    // one of them survives.
    db::Query drop(
        QStringLiteral("DELETE FROM coffrets x WHERE %1 AND (%2 = %3 OR EXISTS (SELECT 1 FROM "
                       "coffrets y WHERE y.idcoffretserial <> x.idcoffretserial AND %4 = %2 AND "
                       "%5 = %3 AND y.idtypedistributeur IS NOT DISTINCT FROM "
                       "x.idtypedistributeur AND (NOT %6 OR y.idcoffretserial < "
                       "x.idcoffretserial)))")
            .arg(touched.arg(QStringLiteral("x")), mapped(QStringLiteral("x.idcoffret")),
                 mapped(QStringLiteral("x.idsupport")), mapped(QStringLiteral("y.idcoffret")),
                 mapped(QStringLiteral("y.idsupport")), touched.arg(QStringLiteral("y"))));
    drop.bind(QStringLiteral("others"), others);
    drop.bind(QStringLiteral("kept"), kept);
    m_connection.exec(drop);
    moveColumn(QStringLiteral("coffrets"), QStringLiteral("idcoffret"), kept, others);
    moveColumn(QStringLiteral("coffrets"), QStringLiteral("idsupport"), kept, others);
}

// Completes the empty columns of the kept row from the others, in their order. All rows are read
// once at the start, and the choice of columns is made on that copy.
void CatalogueMerge::fill(const QString &table, const QString &key, const QStringList &fields,
                          int kept, const QList<int> &others)
{
    QStringList columns;
    for (const QString &field : fields)
        columns.append(quoted(field));
    db::Query read(QStringLiteral("SELECT %1 AS merge_key, %2 FROM %3 WHERE %1 = :kept OR "
                                  "%1 = ANY(:others::int[])")
                       .arg(quoted(key), columns.join(QLatin1Char(',')), quoted(table)));
    read.bind(QStringLiteral("kept"), kept);
    read.bind(QStringLiteral("others"), others);
    const db::Result rows = m_connection.exec(read);
    QHash<int, int> rowOf;
    for (int r = 0; r < rows.rowCount(); ++r)
        rowOf.insert(rows.toInt(r, 0), r);
    // Throwing here stops the merge before finish could delete the others with no row left to
    // stand for them.
    if (!rowOf.contains(kept))
        throw db::DbError(db::DbError::Kind::Usage,
                          QStringLiteral("%1 %2 does not exist").arg(table).arg(kept));
    const int keptRow = rowOf.value(kept);
    const auto empty = [&rows](int row, int column, FillKind kind) {
        if (rows.isNull(row, column))
            return true;
        return kind == FillKind::Text && rows.text(row, column).isEmpty();
    };
    // The kept row in memory does not change after an update, so this set records the columns
    // already supplied and keeps a later other from overwriting them.
    QSet<int> filled;
    for (int other : others) {
        // A key without a row is passed over; the merge goes on with the rest.
        if (!rowOf.contains(other))
            continue;
        const int otherRow = rowOf.value(other);
        QStringList taken;
        // Column 0 is merge_key, an alias that is not a column of the table. If the kept label is
        // NULL, that of 7 is "" and that of 9 is "Nord", then 7 is skipped as empty and the label
        // comes from 9.
        for (int c = 1; c < rows.columnCount(); ++c) {
            const FillKind kind = fillKind(rows.columnOid(c));
            if (kind == FillKind::None || filled.contains(c) || !empty(keptRow, c, kind) ||
                empty(otherRow, c, kind))
                continue;
            filled.insert(c);
            taken.append(QStringLiteral("%1 = o.%1").arg(quoted(rows.columnName(c))));
        }
        if (taken.isEmpty())
            continue;
        // The values are copied from row to row inside the database, so they need no conversion to
        // text and back. Only the columns chosen for this other are set.
        db::Query update(QStringLiteral("UPDATE %1 k SET %2 FROM %1 o WHERE k.%3 = :kept AND "
                                        "o.%3 = :other")
                             .arg(quoted(table), taken.join(QLatin1Char(',')), quoted(key)));
        update.bind(QStringLiteral("kept"), kept);
        update.bind(QStringLiteral("other"), other);
        m_connection.exec(update);
    }
}

// Must come last, once nothing needed hangs on the others. The test against :kept protects the
// kept row even if its key were in the list. The code cleanup and the recalculation follow the
// delete and precede the caller's commit.
void CatalogueMerge::finish(const QString &table, const QString &key, int kept,
                            const QList<int> &others)
{
    db::Query drop(QStringLiteral("DELETE FROM %1 WHERE %2 = ANY(:others::int[]) AND %2 <> :kept")
                       .arg(quoted(table), quoted(key)));
    drop.bind(QStringLiteral("others"), others);
    drop.bind(QStringLiteral("kept"), kept);
    m_connection.exec(drop);
    m_codes.CleanDuplicateCodes();
    m_codes.RecalculCastings(kept);
}
