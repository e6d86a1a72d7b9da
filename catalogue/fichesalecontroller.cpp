/*
 * Edits one sale, which must point to either a support or a title, never both or neither. open()
 * loads the sale and the two lists to choose from; valider() checks the target, turns the "none"
 * choice into NULL and posts. Closing with pending changes asks first and goes through the same
 * valider(), so the rule also holds there.
 */
#include "catalogue/fichesalecontroller.h"

#include "core/recordsheetcontroller.h"

#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <exception>

namespace {

#define RS(item, french) const ui::ResourceString item("@FFicheVente." #item, french)
RS(Msg_OneTarget, "Vous devez choisir un support OU un titre");
RS(Ask_Save, "Voulez-vous enregistrer les modifications apportées à cette vente ?");
#undef RS

// Null, empty and -1 all count as no choice.
bool chosen(const Variant &value)
{
    return !value.isNullOrEmpty() && value.toInt() != -1;
}

} // namespace

FicheSaleController::FicheSaleController(db::Connection &connection, Notifier &notifier,
                                         QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_notifier(notifier)
    , m_ven(connection)
    , m_supports(connection)
    , m_titres(connection)
{
    m_ven.setSql(QStringLiteral("SELECT *\nFROM ventes\nWHERE idvente=:idvente"));
    m_ven.setUpdateTable(QStringLiteral("ventes"), {QStringLiteral("idvente")});
    // The LEFT JOIN keeps supports without a project, and COALESCE gives them an empty project
    // name instead of null.
    m_supports.setSql(QStringLiteral(
        "SELECT s.idsupport, s.nom, s.ref, s.IsCoffret, COALESCE(p.nom,'') AS nomprojet, ts.nom AS "
        "TypeSupport\nFROM supports s\nLEFT JOIN projets p ON p.idprojet=s.idprojet\n"
        "LEFT JOIN typessupports ts USING(idtypesupport)\nORDER BY s.nom"));
    m_supports.setKeyFields({QStringLiteral("idsupport")});
    m_titres.setSql(QStringLiteral(
        "SELECT t.idtitre, t.isrc, t.nom, t.interprete, t.version, COALESCE(p.nom,'') AS "
        "nomprojet\nFROM titres t\nLEFT JOIN projets p ON p.idprojet=t.idprojet\n"
        "ORDER BY nom, isrc"));
    m_titres.setKeyFields({QStringLiteral("idtitre")});
}

void FicheSaleController::open(int idvente)
{
    m_ven.bind(QStringLiteral("idvente"), idvente);
    m_ven.open();
    m_supports.open();
    m_titres.open();
}

bool FicheSaleController::hasOneTarget() const
{
    if (!m_ven.isOpen() || m_ven.currentRow() < 0)
        return false;
    // Comparing the two booleans acts as an exclusive or: support 12 with title -1 gives true,
    // while 12 with title 7, or both null, gives false.
    return chosen(m_ven.value(u"idsupport")) != chosen(m_ven.value(u"idtitre"));
}

bool FicheSaleController::valider()
{
    // With no sale loaded there is nothing to check, so the window may close.
    if (!m_ven.isOpen() || m_ven.currentRow() < 0)
        return true;
    if (!hasOneTarget()) {
        m_notifier.showMessage(Msg_OneTarget);
        return false;
    }
    try {
        // The conversion stays inside this test so that an unmodified sale is not written to.
        if (RecordSheetController::isPending(&m_ven)) {
            // -1 stands for "none" in the drop-downs: it is stored as NULL.
            for (const QStringView field : {u"idsupport", u"idtitre"}) {
                const Variant value = m_ven.value(field);
                if (!value.isNullOrEmpty() && value.toInt() == -1)
                    m_ven.setValue(field, Variant());
            }
            m_ven.post();
        }
    } catch (const std::exception &e) {
        m_notifier.showError(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void FicheSaleController::annuler()
{
    if (RecordSheetController::isPending(&m_ven))
        m_ven.cancel();
}

bool FicheSaleController::confirmClose()
{
    if (!RecordSheetController::isPending(&m_ven))
        return true;
    if (bringToFront)
        bringToFront();
    switch (m_notifier.confirm(Ask_Save, ConfirmButtons::YesNoCancel)) {
    case ConfirmResult::Yes:
        // A refused target or a failed post returns false here, which keeps the window open with
        // the user's input.
        return valider();
    case ConfirmResult::No:
        m_ven.cancel();
        return true;
    case ConfirmResult::Cancel:
        break;
    }
    return false;
}
