/*
 * Coordinates a beneficiary's record with its movements, balances, contract links and directory
 * links, each an editable dataset filtered on the same key. open() loads the record and directory
 * links; tabChanged() opens the heavier lists when their tab is first shown. Saving runs through
 * the record-sheet controller in a fixed order, with the beneficiary first because its key is what
 * the others hang on. Operations spanning several tables go to the server directly, and the
 * datasets concerned are refreshed afterwards. Database errors end as a message and a false, empty
 * or void result.
 */
#include "catalogue/fichebeneficiairecontroller.h"

#include "catalogue/clonecontrat.h"
#include "catalogue/ficheannuairecontroller.h"
#include "catalogue/sheetdrop.h"

#include "platform/db/connection.h"
#include "platform/db/transaction.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <exception>

namespace {

// The constant's name is part of its resource key.
#define RS(item, french) const ui::ResourceString item("@FFicheBeneficiaire." #item, french)
RS(Ask_DeleteMvt, "Supprimer ce mouvement financier ?");
RS(Ask_DeleteSolde, "Supprimer ce solde ?");
RS(Ask_SaveMvt, "Voulez-vous enregistrer ce mouvement financier ?");
RS(Ask_SaveSolde, "Voulez-vous enregistrer ce solde ?");
RS(Ask_SaveBenef, "Voulez-vous enregistrer ce bénéficiaire ?");
RS(Ask_SaveLien, "Voulez-vous enregistrer ce lien contrat/bénéficiaire ?");
RS(Msg_NameFirst, "Vous devez saisir un nom avant de créer une fiche annuaire");
RS(Caption_New, "Nouveau bénéficiaire");
RS(Caption_Benef, "Bénéficiaire %1");
#undef RS

// Links each detail dataset to the beneficiary by the field of the same name on both sides.
const QList<QPair<QString, QString>> BenefLink{{QStringLiteral("idbeneficiaire"),
                                                QStringLiteral("idbeneficiaire")}};

} // namespace

FicheBeneficiaireController::FicheBeneficiaireController(db::Connection &connection,
                                                         Notifier &notifier, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_notifier(notifier)
    , m_benef(connection)
    , m_lcb(connection)
    , m_soldes(connection)
    , m_mvts(connection)
    , m_liensAnnuaire(connection)
    , m_lcontrats(connection)
    , m_contrats(connection)
    , m_artists(connection)
    , m_luAnnuaire(connection)
    , m_sheet(notifier)
{
    m_benef.setSql(
        QStringLiteral("SELECT *\nFROM beneficiaires\nWHERE idbeneficiaire = :idbeneficiaire"));
    m_benef.setUpdateTable(QStringLiteral("beneficiaires"), {QStringLiteral("idbeneficiaire")});

    m_lcb.setSql(QStringLiteral("SELECT lcb.*, c.isactive\nFROM liencontratbenef lcb\n"
                                "JOIN contrats c USING(idcontrat)\n"
                                "WHERE idbeneficiaire=:idbeneficiaire"));
    m_lcb.setUpdateTable(QStringLiteral("liencontratbenef"), {QStringLiteral("idliencontratbenef")});
    // isactive belongs to contrats and is joined in for display; it must not be written to
    // liencontratbenef.
    m_lcb.setReadOnlyFields({QStringLiteral("isactive")});
    m_lcb.setMaster(&m_benef, BenefLink);

    // Only this beneficiary's balances are read.
    m_soldes.setSql(QStringLiteral("SELECT *\nFROM benefcontrats\n"
                                   "WHERE idbeneficiaire=:idbeneficiaire\n"
                                   "ORDER BY datecloture, idsoldebenef"));
    m_soldes.setUpdateTable(QStringLiteral("benefcontrats"), {QStringLiteral("idsoldebenef")});
    m_soldes.setMaster(&m_benef, BenefLink);

    m_mvts.setSql(
        QStringLiteral("SELECT * FROM mvtsfin\nWHERE idbeneficiaire = :idbeneficiaire "));
    m_mvts.setUpdateTable(QStringLiteral("mvtsfin"), {QStringLiteral("idmvtfin")});
    m_mvts.setMaster(&m_benef, BenefLink);

    m_liensAnnuaire.setSql(QStringLiteral("SELECT *\nFROM public.LiensBenefsAnnuaire lba\n"
                                          "WHERE lba.idbeneficiaire=:idbeneficiaire"));
    m_liensAnnuaire.setUpdateTable(QStringLiteral("liensbenefsannuaire"),
                                   {QStringLiteral("idlienbenefannuaire")},
                                   QStringLiteral("public"));
    // Kept out of ordinary posts: the main link changes only through definirPrincipale(), which
    // moves the mark on all the links in one statement.
    m_liensAnnuaire.setReadOnlyFields({QStringLiteral("ismain")});
    m_liensAnnuaire.setMaster(&m_benef, BenefLink);

    // The contracts of this beneficiary alone, unlike m_contrats below, which lists them all. It
    // has no master link, so rebind() and reopenContractsList() keep it current.
    m_lcontrats.setSql(QStringLiteral("SELECT idcontrat,numero \nFROM contrats c\n"
                                      "JOIN liencontratbenef lcb USING(idcontrat) \n"
                                      "WHERE idbeneficiaire=:idbeneficiaire"));
    m_lcontrats.setKeyFields({QStringLiteral("idcontrat")});
    m_contrats.setSql(QStringLiteral(
        "SELECT idcontrat, numero, lettrage, isactive\nFROM contrats\nORDER BY numero"));
    m_contrats.setKeyFields({QStringLiteral("idcontrat")});
    // Joining a null to a text gives null in SQL. COALESCE turns a missing prenom into an empty
    // text, so nomcomplet is then just nom instead of nothing.
    m_artists.setSql(QStringLiteral(
        "SELECT idad, nom, prenom, (nom||COALESCE(' '||prenom,''))::VARCHAR(200) AS nomcomplet\n"
        "FROM artists\nORDER BY nom"));
    m_artists.setKeyFields({QStringLiteral("idad")});
    m_luAnnuaire.setSql(
        QStringLiteral("SELECT idannuaire,fullname\nFROM public.annuaire\nORDER BY fullname"));
    m_luAnnuaire.setKeyFields({QStringLiteral("idannuaire")});

    // The directory links go last: a pending link is kept like the others.
    const QList<db::Dataset *> order{&m_benef, &m_mvts, &m_soldes, &m_lcb, &m_liensAnnuaire};
    m_sheet.setPostOrder(order);
    m_sheet.setCancelOrder(order);
    // Each question names the tab that holds its dataset. The order differs from the posting
    // order: movements and balances come before the beneficiary.
    m_sheet.setClosingQuestions({{&m_mvts, TabMvts, true, Ask_SaveMvt},
                                 {&m_soldes, TabSoldes, true, Ask_SaveSolde},
                                 {&m_benef, TabCoordonnees, true, Ask_SaveBenef},
                                 {&m_lcb, TabContrats, true, Ask_SaveLien}});
    // The beneficiary needs more than a plain post: after an insert its new key has to reach the
    // other datasets before they are posted.
    m_sheet.setPoster(&m_benef, [this] { postBenef(); });
}

void FicheBeneficiaireController::rebind(int idbeneficiaire)
{
    // Covers the datasets whose query has the :idbeneficiaire parameter; the lookups on all
    // contracts, artists and directory entries have none. Binding does not reread: callers open or
    // refresh what they need.
    for (db::Dataset *dataset :
         {&m_benef, &m_lcb, &m_soldes, &m_mvts, &m_liensAnnuaire, &m_lcontrats})
        dataset->bind(QStringLiteral("idbeneficiaire"), idbeneficiaire);
}

void FicheBeneficiaireController::open(int idbeneficiaire)
{
    rebind(idbeneficiaire);
    // Movements, balances and contracts wait for tabChanged(), so opening the sheet does not read
    // them.
    for (db::Dataset *dataset : {&m_benef, &m_artists, &m_liensAnnuaire, &m_luAnnuaire})
        dataset->open();
}

int FicheBeneficiaireController::idbeneficiaire() const
{
    // Gives -1 when the dataset is closed, has no current row or has a null key. The methods that
    // add dependent rows use it to refuse a beneficiary without a key.
    if (!m_benef.isOpen() || m_benef.currentRow() < 0)
        return -1;
    const Variant id = m_benef.value(u"idbeneficiaire");
    return id.isNullOrEmpty() ? -1 : id.toInt();
}

QString FicheBeneficiaireController::caption() const
{
    // A record without a key keeps the generic title even when its name is already typed.
    if (idbeneficiaire() < 0)
        return Caption_New;
    return QString(Caption_Benef).arg(SheetDrop::text(m_benef.value(u"nom")));
}

// The false lets handlers show the error and fail in a single statement.
bool FicheBeneficiaireController::report(const std::exception &error)
{
    m_notifier.showError(QString::fromUtf8(error.what()));
    return false;
}

bool FicheBeneficiaireController::ensureRecord()
{
    try {
        if (!m_benef.isOpen())
            m_benef.open();
        // Three cases: no row starts an insert, a row at rest goes into edit, and a row already
        // being edited or inserted is left as it is, so typed values survive repeated calls.
        if (m_benef.currentRow() < 0)
            m_benef.insert();
        else if (m_benef.state() == db::Dataset::State::Browse)
            m_benef.edit();
    } catch (const std::exception &e) {
        return report(e);
    }
    return true;
}

bool FicheBeneficiaireController::save()
{
    try {
        // The datasets are posted in the order set in the constructor. An exception stops the run
        // at the dataset that failed.
        m_sheet.postAll();
    } catch (const std::exception &e) {
        return report(e);
    }
    return true;
}

void FicheBeneficiaireController::annuler()
{
    m_sheet.cancelAll();
}

void FicheBeneficiaireController::postBenef()
{
    // Must be read before the post, which ends the insert state.
    const bool inserting = m_benef.state() == db::Dataset::State::Insert;
    m_benef.post();
    if (inserting) {
        // Rebinding comes before the refresh: the query still holds the key given to open() and
        // would not find the new row. The refresh then shows the values the server filled in.
        rebind(idbeneficiaire());
        m_benef.refresh();
    }
}

// Closes and reopens the list instead of opening it once, so that a contract linked on another tab
// since the last visit appears among the choices.
void FicheBeneficiaireController::reopenContractsList()
{
    m_lcontrats.close();
    m_lcontrats.open();
}

void FicheBeneficiaireController::tabChanged(int tab)
{
    try {
        switch (tab) {
        case TabMvts:
            // Opened on the first visit only; coming back to the tab keeps the rows and any edit
            // in progress.
            if (!m_mvts.isOpen())
                m_mvts.open();
            reopenContractsList();
            break;
        case TabContrats:
            if (!m_contrats.isOpen())
                m_contrats.open();
            // The links and the list of all contracts are opened together, each only if not
            // already open.
            if (!m_lcb.isOpen())
                m_lcb.open();
            break;
        case TabSoldes:
            if (!m_soldes.isOpen())
                m_soldes.open();
            reopenContractsList();
            break;
        default:
            break;
        }
    } catch (const std::exception &e) {
        // A failed read is shown but does not prevent the change of tab; a dataset left closed is
        // tried again on the next visit.
        report(e);
    }
}

void FicheBeneficiaireController::ajouterMouvement()
{
    // Without a key the movement would have no owner, so nothing is added until the beneficiary
    // has one.
    if (idbeneficiaire() < 0)
        return;
    try {
        // The method can be called before the movements tab was ever shown.
        if (!m_mvts.isOpen())
            m_mvts.open();
        m_mvts.insert();
        // The owner is set at once because the query filters on it: a row without it would not
        // come back on the next read.
        m_mvts.setValue(u"idbeneficiaire", Variant(idbeneficiaire()));
    } catch (const std::exception &e) {
        report(e);
    }
}

bool FicheBeneficiaireController::supprimerMouvement()
{
    if (!m_mvts.isOpen() || m_mvts.currentRow() < 0)
        return false;
    if (m_notifier.confirm(Ask_DeleteMvt, ConfirmButtons::YesNo, ConfirmStyle::Warning) !=
        ConfirmResult::Yes)
        return false;
    try {
        // A row still being inserted does not exist on the server, so cancelling it is enough; a
        // stored one is deleted there.
        if (m_mvts.state() == db::Dataset::State::Insert)
            m_mvts.cancel();
        else
            m_mvts.remove();
    } catch (const std::exception &e) {
        return report(e);
    }
    return true;
}

bool FicheBeneficiaireController::dupliquerMouvement()
{
    if (!m_mvts.isOpen() || m_mvts.currentRow() < 0)
        return false;
    try {
        // The copy is made from the stored row. Posting first makes it include what is on screen,
        // and gives a freshly inserted movement the key the statement needs.
        if (RecordSheetController::isPending(&m_mvts))
            m_mvts.post();
        // idmvtfin is left out of the column list so that the copy does not take the source's key.
        db::Query copy(QStringLiteral(
            "INSERT INTO mvtsfin (idbeneficiaire,dateope,dateetat,libelle,montant,tva,isnet,"
            "idcontrat) SELECT idbeneficiaire,dateope,dateetat,libelle,montant,tva,isnet,"
            "idcontrat FROM mvtsfin WHERE idmvtfin=:idmvtfin"));
        copy.bind(QStringLiteral("idmvtfin"), m_mvts.value(u"idmvtfin").toInt());
        m_connection.exec(copy);
        // The row was inserted by a direct statement, which the dataset learns of only by
        // rereading.
        m_mvts.refresh();
    } catch (const std::exception &e) {
        return report(e);
    }
    return true;
}

void FicheBeneficiaireController::ajouterSolde()
{
    // Same rule as for movements: no balance without a saved owner.
    if (idbeneficiaire() < 0)
        return;
    try {
        if (!m_soldes.isOpen())
            m_soldes.open();
        m_soldes.insert();
        // Set here because the balances are read by this column.
        m_soldes.setValue(u"idbeneficiaire", Variant(idbeneficiaire()));
    } catch (const std::exception &e) {
        report(e);
    }
}

bool FicheBeneficiaireController::supprimerSolde()
{
    if (!m_soldes.isOpen() || m_soldes.currentRow() < 0)
        return false;
    if (m_notifier.confirm(Ask_DeleteSolde, ConfirmButtons::YesNo) != ConfirmResult::Yes)
        return false;
    try {
        // As for a movement, an unsaved balance is dropped locally and a stored one is deleted on
        // the server.
        if (m_soldes.state() == db::Dataset::State::Insert)
            m_soldes.cancel();
        else
            m_soldes.remove();
    } catch (const std::exception &e) {
        return report(e);
    }
    return true;
}

void FicheBeneficiaireController::newLienContrat()
{
    if (idbeneficiaire() < 0)
        return;
    try {
        if (!m_lcb.isOpen())
            m_lcb.open();
        m_lcb.insert();
        // Only the owner is filled in; the contract is left for the user to choose before the link
        // is posted.
        m_lcb.setValue(u"idbeneficiaire", Variant(idbeneficiaire()));
    } catch (const std::exception &e) {
        report(e);
    }
}

void FicheBeneficiaireController::refreshContrats()
{
    try {
        // Works whether or not the contracts tab has been visited: each dataset is reread if open
        // and opened otherwise.
        if (m_contrats.isOpen())
            m_contrats.refresh();
        else
            m_contrats.open();
        if (m_lcb.isOpen())
            m_lcb.refresh();
        else
            m_lcb.open();
    } catch (const std::exception &e) {
        report(e);
    }
}

std::optional<int> FicheBeneficiaireController::dupliquerContrat()
{
    if (!m_lcb.isOpen() || m_lcb.currentRow() < 0)
        return std::nullopt;
    const Variant idcontrat = m_lcb.value(u"idcontrat");
    // A link just added may not have its contract yet; there is then nothing to copy.
    if (idcontrat.isNullOrEmpty())
        return std::nullopt;
    // The copy includes the contract's beneficiary links, so the new contract belongs to this
    // beneficiary at once. CloneContrat() shows its own errors, hence no message here on failure.
    const std::optional<int> copy = CloneContrat(m_connection, idcontrat.toInt(), m_notifier);
    if (copy)
        refreshContrats();
    return copy;
}

void FicheBeneficiaireController::newLienAnnuaire()
{
    if (idbeneficiaire() < 0)
        return;
    try {
        // Counts on open() having opened the links; unlike the other additions, this one does not
        // open its dataset.
        m_liensAnnuaire.insert();
        m_liensAnnuaire.setValue(u"idbeneficiaire", Variant(idbeneficiaire()));
    } catch (const std::exception &e) {
        report(e);
    }
}

void FicheBeneficiaireController::refreshLiensAnnuaire()
{
    try {
        m_liensAnnuaire.refresh();
        // The names shown for the links come from this lookup, so both are reread after an entry
        // was created or renamed.
        m_luAnnuaire.refresh();
    } catch (const std::exception &e) {
        report(e);
    }
}

bool FicheBeneficiaireController::definirPrincipale()
{
    if (!m_liensAnnuaire.isOpen() || m_liensAnnuaire.currentRow() < 0)
        return false;
    try {
        // Both updates work on stored rows, so a new or changed link must reach the server first.
        // This post precedes the transaction and is kept even if the updates fail.
        if (RecordSheetController::isPending(&m_liensAnnuaire))
            m_liensAnnuaire.post();
        const Variant idmain = m_liensAnnuaire.value(u"idannuaire");
        // A link that names no entry cannot be the main one; it is refused without a message.
        if (idmain.isNullOrEmpty())
            return false;
        // The lists and the statements read the beneficiary's column; both change together.
        db::Transaction transaction(m_connection);
        // Sets the mark and clears the old one together: with links to entries 5, 8 and 9 and
        // idmain 8, the comparison gives false, true and false.
        db::Query links(QStringLiteral("UPDATE liensbenefsannuaire SET    ismain = "
                                       "idannuaire=:idmain WHERE idbeneficiaire=:idbeneficiaire"));
        links.bind(QStringLiteral("idmain"), idmain)
            .bind(QStringLiteral("idbeneficiaire"), idbeneficiaire());
        m_connection.exec(links);
        db::Query main(QStringLiteral("UPDATE beneficiaires SET idannuaire_main=:idmain WHERE "
                                      "idbeneficiaire=:idbeneficiaire"));
        main.bind(QStringLiteral("idmain"), idmain)
            .bind(QStringLiteral("idbeneficiaire"), idbeneficiaire());
        m_connection.exec(main);
        transaction.commit();
        m_liensAnnuaire.refresh();
        // A beneficiary being edited is not reread, as that would put the typed values at risk.
        if (m_benef.state() == db::Dataset::State::Browse)
            m_benef.refresh();
    } catch (const std::exception &e) {
        return report(e);
    }
    return true;
}

bool FicheBeneficiaireController::canCreateFicheAnnuaire()
{
    const bool named = m_benef.isOpen() && m_benef.currentRow() >= 0 &&
                       !SheetDrop::text(m_benef.value(u"nom")).trimmed().isEmpty();
    if (!named)
        m_notifier.showMessage(Msg_NameFirst);
    // Two conditions: a name that is not blank, for the entry's fullname, and a key, for the link.
    // The message concerns the name alone.
    return named && idbeneficiaire() >= 0;
}

std::optional<int> FicheBeneficiaireController::creerFicheAnnuaire(
    FicheAnnuaireController &directory)
{
    if (!canCreateFicheAnnuaire())
        return std::nullopt;
    const QString nom = SheetDrop::text(m_benef.value(u"nom"));
    // The directory sheet opened from here works on the shared connection, so that the entry
    // and its link go in one transaction.
    db::Dataset &entry = directory.qAnnuaire();
    // Tells the handler whether the entry's dataset believes its row is stored, which a rollback
    // would make untrue.
    bool entryPosted = false;
    try {
        // Posted ahead of the transaction, so an earlier pending link is not undone if the
        // creation fails.
        if (RecordSheetController::isPending(&m_liensAnnuaire))
            m_liensAnnuaire.post();
        db::Transaction transaction(m_connection);
        if (!entry.isOpen())
            entry.open();
        // This insert falls under the transaction only because the directory sheet uses the same
        // connection; with another one, the entry could outlive a failed link.
        entry.insert();
        entry.setValue(u"fullname", Variant(nom));
        entry.post();
        entryPosted = true;
        // The key is known only after the post, and the link below needs it.
        const Variant idannuaire = entry.value(u"idannuaire");
        m_liensAnnuaire.insert();
        m_liensAnnuaire.setValue(u"idbeneficiaire", Variant(idbeneficiaire()));
        m_liensAnnuaire.setValue(u"idannuaire", idannuaire);
        m_liensAnnuaire.post();
        transaction.commit();
        // Done after the commit: the directory sheet is bound to the new entry and opens the links
        // its flags show.
        directory.open(idannuaire.toInt());
        // Makes the new name available to the link just added.
        m_luAnnuaire.refresh();
        return idannuaire.toInt();
    } catch (const std::exception &e) {
        // Nothing was kept: the directory sheet waits on the entry to insert again.
        try {
            // The transaction object is already destroyed here, so the rereads below see the state
            // after the rollback.
            if (RecordSheetController::isPending(&m_liensAnnuaire))
                m_liensAnnuaire.cancel();
            m_liensAnnuaire.refresh();
            // The rolled-back row is dropped by the refresh, then a fresh insert with the same
            // name puts the sheet back where the user can try again.
            if (entryPosted) {
                entry.refresh();
                entry.insert();
                entry.setValue(u"fullname", Variant(nom));
            }
        } catch (const std::exception &) {
        }
        // Reached even if the restoring steps throw, since their error is swallowed: the user sees
        // the first cause and not its consequence.
        report(e);
        return std::nullopt;
    }
}
