/*
 * Builds one parameterised UPDATE of ventes out of the values entered for a mass change. The fixed
 * table in columns() ties a row name to its column and parameter; build() walks it, collecting the
 * SET items and the values to bind side by side, then restricts the statement to the given sale
 * keys. Nothing is executed here: the caller gets the query, or nullopt when there is nothing to
 * do.
 */
#include "catalogue/masssaleupdate.h"

#include <QStringList>

const QList<MassSaleUpdate::Column> &MassSaleUpdate::columns()
{
    // The three names may differ: vgSynchro sets issynchro through :issync, and vgPGHT sets ppd
    // through :pght.
    static const QList<Column> list = {
        {"vgDateVente", "datevente", "datevente"},
        {"vgSupport", "idsupport", "idsupport"},
        {"vgTitre", "idtitre", "idtitre"},
        {"vgPays", "idpays", "idpays"},
        {"vgDistributeur", "iddistributeur", "iddistributeur"},
        {"vgQte", "qte", "qte"},
        {"vgStream", "isstream", "isstream"},
        {"vgSynchro", "issynchro", "issync"},
        {"vgIsPub", "ispub", "ispub"},
        {"vgSource", "source", "source"},
        {"vgPGHT", "ppd", "pght"},
        {"vgTypeDistributeur", "idtypedistributeur", "idtypedistributeur"},
        {"vgCodeClient", "codeclient", "codeclient"},
        {"vgTorS", "tors", "tors"},
    };
    return list;
}

std::optional<db::Query> MassSaleUpdate::build(const QHash<QString, Variant> &values,
                                               bool torsNull, const QList<int> &idventes)
{
    if (idventes.isEmpty())
        return std::nullopt;
    QStringList set;
    QHash<QString, Variant> bound;
    for (const Column &c : columns()) {
        const QString column = QString::fromLatin1(c.column);
        // The NULL request wins over a value in vgTorS, and no :tors is bound since the text has
        // no such placeholder. With vgQte at 5 the list reads "qte=:qte, tors=NULL".
        if (column == QLatin1String("tors") && torsNull) {
            set.append(QStringLiteral("tors=NULL"));
            continue;
        }
        const Variant value = values.value(QString::fromLatin1(c.row));
        // An empty row is skipped, so it cannot be used to clear a column.
        if (value.isNullOrEmpty())
            continue;
        const QString param = QString::fromLatin1(c.param);
        set.append(column + QStringLiteral("=:") + param);
        bound.insert(param, value);
    }
    if (set.isEmpty())
        return std::nullopt;
    db::Query query(QStringLiteral("UPDATE ventes SET ") + set.join(QStringLiteral(", ")) +
                    QStringLiteral(" WHERE idvente = ANY(:idventes::int[])"));
    for (auto it = bound.constBegin(); it != bound.constEnd(); ++it)
        query.bind(it.key(), it.value());
    query.bind(QStringLiteral("idventes"), idventes);
    return query;
}
