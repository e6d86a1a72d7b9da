/*
 * Serves two windows from one class: the kind given at construction picks the captions, the
 * window's name, the column list and the query. A search joins the codes to their titles or
 * supports and returns the rows to the caller without keeping them, so after a deletion the caller
 * has to search again to see the change. Nothing here catches database errors.
 */
#include "catalogue/codemappingcontroller.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

namespace {

// The macro turns the constant's name into its resource key: Ask_Delete becomes
// "@FGestionCorrespondances.Ask_Delete". Renaming a constant therefore changes the key under which
// its text is looked up.
#define RS(item, french) const ui::ResourceString item("@FGestionCorrespondances." #item, french)
RS(Caption_Titles, "Gestion des correspondances de titres");
RS(Caption_Supports, "Gestion des correspondances de supports");
RS(Ask_Delete, "Supprimer la correspondance sélectionnée ?");
RS(Band_Mappings, "Correspondances");
RS(Band_Statements, "Indications des décomptes");
RS(Band_Catalogue, "Titres de la base");
RS(Col_Nom, "Nom");
RS(Col_Interprete, "Interprète");
RS(Col_Projet, "Projet");
RS(Col_Ref, "Réf");
#undef RS

} // namespace

CodeMappingController::CodeMappingController(Kind kind, db::Connection &connection,
                                             Notifier &notifier)
    : m_kind(kind)
    , m_connection(connection)
    , m_notifier(notifier)
{
}

QString CodeMappingController::caption() const
{
    return m_kind == Kind::Titles ? Caption_Titles.text() : Caption_Supports.text();
}

QString CodeMappingController::formName() const
{
    return m_kind == Kind::Titles ? QStringLiteral("FGestionCorrespondancesTitres")
                                  : QStringLiteral("FGestionCorrespondancesSupports");
}

QList<CodeMappingController::Column> CodeMappingController::columns() const
{
    const QString mappings = Band_Mappings;
    const QString statements = Band_Statements;
    const QString catalogue = Band_Catalogue;
    // The last two values of each column are `contains`, then `visible`. Field names must match
    // the names the query in search() gives its columns.
    QList<Column> list = {
        {QStringLiteral("created"), QString(), mappings, false, true},
        {QStringLiteral("idcode"), QStringLiteral("idCode"), mappings, false, true},
        {QStringLiteral("provider"), QStringLiteral("Provider"), mappings, true, true},
    };
    // The two kinds differ in order as well as in content: titles show the code before the artist,
    // supports after it. The export follows this order.
    if (m_kind == Kind::Titles) {
        list.append({QStringLiteral("title"), QStringLiteral("Title"), statements, true, true});
        list.append({QStringLiteral("code"), QStringLiteral("Code"), statements, true, true});
        list.append({QStringLiteral("artist"), QStringLiteral("Artist"), statements, true, true});
    } else {
        list.append({QStringLiteral("title"), QStringLiteral("Title"), statements, true, true});
        list.append({QStringLiteral("artist"), QStringLiteral("Artist"), statements, true, true});
        list.append({QStringLiteral("code"), QStringLiteral("Code"), statements, true, true});
    }
    list.append({QStringLiteral("nom"), Col_Nom, catalogue, true, true});
    list.append({QStringLiteral("interprete"), Col_Interprete, catalogue, true, true});
    list.append({QStringLiteral("nomprojet"), Col_Projet, catalogue, true, true});
    if (m_kind == Kind::Titles) {
        list.append({QStringLiteral("isrc"), QStringLiteral("ISRC"), catalogue, false, true});
        // Hidden columns carry the key of the catalogue record with the row; they have no caption
        // and no band.
        list.append({QStringLiteral("idtitre"), QString(), QString(), false, false});
    } else {
        list.append({QStringLiteral("ref"), Col_Ref, catalogue, true, true});
        list.append({QStringLiteral("codetype"), QString(), QString(), false, false});
        list.append({QStringLiteral("idsupport"), QString(), QString(), false, false});
    }
    return list;
}

QString CodeMappingController::signatureText(const QString &typed)
{
    // The cut comes after the change of case because upper case can lengthen a text: "ß" becomes
    // "SS". Cutting first could leave more than SignatureLength characters. "abcdefghijkl" gives
    // "ABCDEFGHIJ".
    return typed.toUpper().left(SignatureLength);
}

db::Result CodeMappingController::search(const QString &signature) const
{
    // The inner join leaves out codes that point to no record of this kind, while the left join
    // keeps records without a project, with an empty nomprojet. Descending keys put the latest
    // mapping first.
    db::Query query(m_kind == Kind::Titles
                        ? "select c.created, c.idcode, c.title, c.provider, c.artist, c.code, "
                          "t.nom, t.interprete, p.nom AS nomprojet, t.idtitre, t.isrc "
                          "from Codes c join titres t ON t.idtitre=c.idtitre "
                          "LEFT JOIN projets p ON t.idprojet=p.idprojet &where "
                          "ORDER BY idcode DESC"
                        : "select c.created, c.idcode, c.title, c.provider, c.artist, c.code, "
                          "c.codetype, s.nom, s.interprete, p.nom AS nomprojet, s.idsupport, "
                          "s.ref from Codes c join supports s ON s.idsupport=c.idsupport "
                          "LEFT JOIN projets p ON p.idprojet=s.idprojet &where "
                          "ORDER BY idcode DESC");
    // The macro is set in both cases, since &where stands in the text either way. The parameter is
    // bound only when the clause that names it is present.
    if (signature.isEmpty()) {
        query.setMacro(QStringLiteral("where"), db::SqlFragment());
    } else {
        // Compared exactly, so a caller passing typed text should run it through signatureText()
        // first if the providers are stored in that form.
        query.setMacro(QStringLiteral("where"), db::SqlFragment("WHERE provider=:provider"));
        query.bind(QStringLiteral("provider"), signature);
    }
    return m_connection.exec(query);
}

bool CodeMappingController::deleteMapping(int idcode)
{
    // Any answer but Yes leaves the table untouched and gives false.
    if (m_notifier.confirm(Ask_Delete, ConfirmButtons::YesCancel) != ConfirmResult::Yes)
        return false;
    db::Query query("DELETE FROM codes WHERE idcode=:id");
    query.bind(QStringLiteral("id"), idcode);
    m_connection.exec(query);
    return true;
}
