/*
 * Merges several titles, or several supports, into one of them. The kind given at construction
 * picks the texts, the candidates' statement and the merge routine. The ids must be set first;
 * candidates() then lists those rows for the user's choice, and merge() hands the same ids and the
 * chosen one to CatalogueMerge and tells the outcome through the notifier.
 */
#include "catalogue/fusioncontroller.h"

#include "catalogue/cataloguemerge.h"

#include "core/codetable.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <exception>

namespace {

// RS(Caption_Titles, ...) declares a constant of that name under the resource key
// "@FFusion.Caption_Titles", so renaming a constant also changes its key.
#define RS(item, french) const ui::ResourceString item("@FFusion." #item, french)
RS(Caption_Titles, "Fusionner des titres");
RS(Caption_Supports, "Fusionner des supports");
RS(Explain_Titles,
   "Vous allez fusionner des titres. Celui qui sera conservé récupérera les codes, les ventes "
   "et les liens avec les contrats et supports de ceux qui seront supprimés. Vous aurez "
   "peut-être à dédoublonner certaines informations.\n\nVeuillez sélectionner le titre à "
   "conserver et cliquez sur \"Fusionner\"");
RS(Explain_Supports,
   "Vous allez fusionner des supports. L'un sera conservé et récupérera les codes, les ventes "
   "et les liens avec les titres de ceux qui seront supprimés. Vous aurez peut-être à "
   "dédoublonner certaines informations.\n\nVeuillez sélectionner le support à conserver et "
   "cliquez sur \"Fusionner\"");
RS(Msg_TooFewTitles, "Vous devez sélectionner au moins 2 titres (avec Ctrl + clic)");
RS(Msg_TooFewSupports, "Vous devez sélectionner au moins 2 supports (avec Ctrl + clic)");
RS(Msg_Done, "Fusion effectuée.");
RS(Msg_Failed, "Erreur pendant la fusion : %s");
#undef RS

} // namespace

FusionController::FusionController(Kind kind, db::Connection &connection, Notifier &notifier)
    : m_kind(kind)
    , m_connection(connection)
    , m_notifier(notifier)
{
}

QString FusionController::caption() const
{
    return m_kind == Kind::Titles ? Caption_Titles.text() : Caption_Supports.text();
}

QString FusionController::explanation() const
{
    return m_kind == Kind::Titles ? Explain_Titles.text() : Explain_Supports.text();
}

QString FusionController::tooFewMessage(Kind kind)
{
    return kind == Kind::Titles ? Msg_TooFewTitles.text() : Msg_TooFewSupports.text();
}

// The ids travel as one array parameter, and sorting by key keeps the order stable. The LEFT JOIN
// still lists a support that has no type. A database error is not caught here and reaches the
// caller, unlike in merge().
db::Result FusionController::candidates() const
{
    db::Query query(m_kind == Kind::Titles
                        ? "SELECT idtitre,nom,isrc,interprete,version,label FROM titres "
                          "WHERE idtitre = ANY(:ids::int[]) ORDER BY idtitre"
                        : "SELECT s.idsupport,s.nom,ts.nom AS typesupp,s.codeean,s.interprete,"
                          "label,ref FROM supports s LEFT JOIN typessupports ts "
                          "USING(idtypesupport) WHERE s.idsupport = ANY(:ids::int[]) "
                          "ORDER BY s.idsupport");
    query.bind(QStringLiteral("ids"), m_ids);
    return m_connection.exec(query);
}

bool FusionController::merge(int kept)
{
    CodeTable codes(m_connection, m_notifier);
    CatalogueMerge merger(m_connection, codes);
    try {
        if (m_kind == Kind::Titles)
            merger.mergeTitles(m_ids, kept);
        else
            merger.mergeSupports(m_ids, kept);
    } catch (const db::DbError &error) {
        // The server's text is preferred; the error's own message replaces it when the server gave
        // none.
        m_notifier.showError(Msg_Failed.text().replace(
            QStringLiteral("%s"), error.serverText().isEmpty() ? error.message()
                                                               : error.serverText()));
        return false;
    } catch (const std::exception &error) {
        m_notifier.showError(
            Msg_Failed.text().replace(QStringLiteral("%s"), QString::fromUtf8(error.what())));
        return false;
    }
    // Reached only when nothing was thrown, so a failed merge leaves the id of the last successful
    // one in place.
    m_idKept = kept;
    m_notifier.showMessage(Msg_Done);
    return true;
}
