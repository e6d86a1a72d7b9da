/*
 * Turns the values of the sales search into conditions, joins and parameters on a query builder.
 * apply() tests the criteria one after the other and adds something only for those that are set,
 * asking the list helper for the joins a condition relies on. Placeholders carry the values, while
 * the enum choices become fixed SQL. The filter itself is not changed by apply(), so it can be
 * applied again to another builder.
 */
#include "catalogue/salesfilter.h"

#include "catalogue/listquerybuilder.h"
#include "catalogue/tsmartlisthelper_ventes.h"

namespace {

// A name pattern: "*" and a regular expression, or the start of the name.
void addNamePattern(ListQueryBuilder &builder, const QString &column, const QString &param,
                    const QString &typed)
{
    // Trimming comes first so that a leading space does not hide the star. " *^ab" becomes the
    // pattern "^ab" with ~*, and "ab" becomes "ab%" with ILIKE; both ignore case.
    QString text = typed.trimmed();
    if (text.startsWith(QLatin1Char('*'))) {
        builder.AddWhere(column + QStringLiteral(" ~* :") + param);
        text.remove(0, 1);
    } else {
        builder.AddWhere(column + QStringLiteral(" ILIKE :") + param);
        text.append(QLatin1Char('%'));
    }
    builder.AddParam(param, Variant(text));
}

} // namespace

void SalesFilter::reset()
{
    // Both dates empty, so that undated lines are found again.
    dateMin = Variant();
    dateMax = Variant();
    iddistributeur = 0;
    idtypedistributeur = 0;
    idprojet = 0;
    idimport = 0;
    idpays = 0;
    paysIsGroup = false;
    interprete.clear();
}

void SalesFilter::apply(ListQueryBuilder &builder) const
{
    // Both bounds are inclusive. A sale without a date fails either comparison, so setting one
    // bound is enough to leave undated sales out.
    if (!dateMin.isNullOrEmpty()) {
        builder.AddWhere(QStringLiteral("(v.datevente >= :datemin)"));
        builder.AddParam(QStringLiteral("datemin"), dateMin);
    }
    if (!dateMax.isNullOrEmpty()) {
        builder.AddWhere(QStringLiteral("(v.datevente <= :datemax)"));
        builder.AddParam(QStringLiteral("datemax"), dateMax);
    }
    if (idimport > 0) {
        builder.AddWhere(QStringLiteral("(v.idimport = :idimport)"));
        builder.AddParam(QStringLiteral("idimport"), Variant(idimport));
    }
    if (idprojet > 0) {
        // The condition below names pr1 and pr2, so the project joins have to be requested with
        // it. A match on either one is enough.
        TSmartListHelper_Ventes::AddProjets(builder, true);
        builder.AddWhere(QStringLiteral("(pr1.idprojet=:idprojet OR pr2.idprojet=:idprojet)"));
        builder.AddParam(QStringLiteral("idprojet"), Variant(idprojet));
    }
    if (idtypedistributeur > 0) {
        builder.AddWhere(QStringLiteral("(v.idtypedistributeur=:idtypedistributeur)"));
        builder.AddParam(QStringLiteral("idtypedistributeur"), Variant(idtypedistributeur));
    }
    if (iddistributeur > 0) {
        builder.AddWhere(QStringLiteral("v.iddistributeur=:iddistributeur"));
        builder.AddParam(QStringLiteral("iddistributeur"), Variant(iddistributeur));
    }
    // The same number is a key of a country or of a country group, and paysIsGroup decides which.
    // For a group the sale's country is looked for among the group's members.
    if (idpays > 0 && !paysIsGroup) {
        builder.AddWhere(QStringLiteral("v.idpays=:idpays"));
        builder.AddParam(QStringLiteral("idpays"), Variant(idpays));
    } else if (idpays > 0) {
        builder.AddWhere(QStringLiteral("EXISTS (SELECT 1 FROM paysingdp pig WHERE "
                                        "pig.idpays=v.idpays AND pig.idgroupedepays=:idgdp)"));
        builder.AddParam(QStringLiteral("idgdp"), Variant(idpays));
    }
    if (!interprete.trimmed().isEmpty()) {
        TSmartListHelper_Ventes::AddSupports(builder, true);
        TSmartListHelper_Ventes::AddTitres(builder, true);
        // The performer of the support comes first; the title's counts only where the support's is
        // NULL. The typed text is used as a regular expression directly, with no star needed,
        // unlike title and support.
        builder.AddWhere(QStringLiteral("COALESCE(s.interprete,t.interprete) ~* :interprete"));
        builder.AddParam(QStringLiteral("interprete"), Variant(interprete.trimmed()));
    }
    if (!titre.trimmed().isEmpty()) {
        TSmartListHelper_Ventes::AddTitres(builder, true);
        addNamePattern(builder, QStringLiteral("t.nom"), QStringLiteral("titre"), titre);
    }
    if (!support.trimmed().isEmpty()) {
        TSmartListHelper_Ventes::AddSupports(builder, true);
        addNamePattern(builder, QStringLiteral("s.nom"), QStringLiteral("support"), support);
    }
    if (idtag > 0) {
        // Once per sale, even when both its title and its support carry the tag.
        builder.AddWhere(QStringLiteral("EXISTS (SELECT 1 FROM taglinks tl WHERE "
                                        "(tl.idsupport=v.idsupport OR tl.idtitre=v.idtitre) "
                                        "AND tl.idtag=:idtag)"));
        builder.AddParam(QStringLiteral("idtag"), Variant(idtag));
    }
    // TitlesAndSupports adds no condition.
    if (kinds == Kinds::SupportsOnly)
        builder.AddWhere(QStringLiteral("v.idsupport IS NOT NULL"));
    else if (kinds == Kinds::TitlesOnly)
        builder.AddWhere(QStringLiteral("v.idtitre IS NOT NULL"));
    // A NULL flag counts as false: Only leaves such a sale out, and the COALESCE lets Not keep it.
    // Without it, NOT NULL would be NULL and the row would be lost. The same holds for issynchro
    // below.
    if (stream == Flag::Only)
        builder.AddWhere(QStringLiteral("v.isstream"));
    else if (stream == Flag::Not)
        builder.AddWhere(QStringLiteral("NOT COALESCE(v.isstream,FALSE)"));
    if (sync == Flag::Only)
        builder.AddWhere(QStringLiteral("v.issynchro"));
    else if (sync == Flag::Not)
        builder.AddWhere(QStringLiteral("NOT COALESCE(v.issynchro,FALSE)"));
}
