/*
 * Runs one title's edit sheet: the title is the master row, and its key selects the contracts,
 * supports, codes and sales. open() comes first and loads the title, contracts and codes;
 * tabChanging() loads supports and sales when their tab is chosen. Saving goes through m_sheet or
 * validerSansFermer(), and both lead to postTitre(), which writes the title and its ISRC code in
 * one transaction. Drops insert links, then refresh the list concerned and emit a signal. Dropping
 * supports or detaching a contract also has the castings recalculated.
 */
#include "catalogue/fichetitrecontroller.h"

#include "catalogue/sheetdrop.h"

#include "platform/db/connection.h"
#include "platform/db/transaction.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <exception>

namespace {

// The prefix differs from the support sheet's, so a name used in both, such as Msg_DragContract,
// has a separate resource key in each.
#define RS(item, french) const ui::ResourceString item("@FFicheTitre." #item, french)
RS(Msg_SaveFirst, "Vous devez d'abord enregistrer la fiche Titre.");
RS(Msg_SaveBeforeContract, "Vous devez enregistrer le titre avant de rattacher un contrat");
RS(Msg_DragContract, "Vous devez faire glisser un contrat ici");
RS(Msg_DragSupport, "Vous devez faire glisser un support ici");
RS(Msg_ContractPresent, "Le contrat %1 est déjà présent sur ce titre.");
RS(Msg_SupportPresent, "Le support %1 est déjà lié à ce titre.");
RS(Ask_SaveTitre, "Enregistrer les données du titre ?");
RS(Ask_SaveContrats, "Enregistrer les données des contrats ?");
RS(Ask_SaveCodes, "Enregistrer les données des codes ?");
RS(Caption_New, "Fiche titre");
RS(Caption_Titre, "Titre %1");
#undef RS

} // namespace

FicheTitreController::FicheTitreController(db::Connection &connection, Notifier &notifier,
                                           QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_notifier(notifier)
    , m_codeTable(connection, notifier)
    , m_titres(connection)
    , m_contrats(connection)
    , m_supports(connection)
    , m_codes(connection)
    , m_ventes(connection)
    , m_sheet(notifier)
{
    m_titres.setSql(QStringLiteral("SELECT *\nFROM titres\nWHERE idtitre=:idtitre"));
    m_titres.setUpdateTable(QStringLiteral("titres"), {QStringLiteral("idtitre")});

    // The left joins keep a contract that has no company or no artist; the columns taken from them
    // are then NULL.
    m_contrats.setSql(QStringLiteral(
        "SELECT tc.idtitrecontrat,tc.idtitre,tc.idcontrat,tc.ratio, s.nom as nomsociete, "
        "c.numero as nomcontrat, (a.nom||COALESCE(' '||a.prenom,''))::VARCHAR(200) as nomad, "
        "a.idad, c.isactive\nFROM titrecontrat tc\nJOIN titres t ON t.idtitre=tc.idtitre\n"
        "JOIN contrats c ON c.idcontrat=tc.idcontrat\n"
        "LEFT JOIN societes s ON c.idsociete=s.idsociete\n"
        "LEFT JOIN artists a ON a.idad=c.idad\nWHERE tc.idtitre=:idtitre"));
    m_contrats.setUpdateTable(QStringLiteral("titrecontrat"), {QStringLiteral("idtitrecontrat")});
    // These columns come from the joined tables, not from titrecontrat, so they must stay out of
    // what is written back.
    m_contrats.setReadOnlyFields({QStringLiteral("nomsociete"), QStringLiteral("nomcontrat"),
                                  QStringLiteral("nomad"), QStringLiteral("idad"),
                                  QStringLiteral("isactive")});
    m_contrats.setMaster(&m_titres, {{QStringLiteral("idtitre"), QStringLiteral("idtitre")}});

    m_supports.setSql(QStringLiteral(
        "SELECT s.ref,s.nom,s.interprete,tps.nom AS typesupp,s.idsupport\nFROM titresupport ts\n"
        "JOIN supports s ON s.idsupport=ts.idsupport\n"
        "LEFT JOIN typessupports tps USING(idtypesupport) \nWHERE ts.idtitre=:idtitre"));
    // Has a key but no update table: links to supports are made by dropSupports(), not by editing
    // this list.
    m_supports.setKeyFields({QStringLiteral("idsupport")});
    m_supports.setMaster(&m_titres, {{QStringLiteral("idtitre"), QStringLiteral("idtitre")}});

    m_codes.setSql(QStringLiteral("SELECT *\nFROM codes\nWHERE idtitre=:idtitre"));
    m_codes.setUpdateTable(QStringLiteral("codes"), {QStringLiteral("idcode")});
    m_codes.setMaster(&m_titres, {{QStringLiteral("idtitre"), QStringLiteral("idtitre")}});

    m_ventes.setSql(QStringLiteral(
        "SELECT idvente\n,qte\n,source\n,datevente\n,montant\n,ppd\n,p.pays\n"
        ",di.nom as distributeur\n,v.iddistributeur\n,v.idpays\n,v.idimport\n,v.date_saisie\n"
        ",v.isstream\n,v.issynchro\nFROM Ventes v\nLEFT JOIN pays p ON p.idpays=v.idpays\n"
        "LEFT JOIN distributeurs di ON di.iddistributeur=v.iddistributeur\n"
        "WHERE idtitre=:idtitre"));
    m_ventes.setKeyFields({QStringLiteral("idvente")});
    m_ventes.setMaster(&m_titres, {{QStringLiteral("idtitre"), QStringLiteral("idtitre")}});

    // A pending code edit is saved, cancelled and asked about like the others.
    m_sheet.setPostOrder({&m_titres, &m_supports, &m_contrats, &m_codes});
    m_sheet.setCancelOrder({&m_titres, &m_supports, &m_contrats, &m_codes});
    // Each editable dataset has its own question, where the support sheet asks a single one.
    // m_supports has none, as it has no table to write to.
    m_sheet.setClosingQuestions({{&m_titres, -1, true, Ask_SaveTitre},
                                 {&m_contrats, -1, true, Ask_SaveContrats},
                                 {&m_codes, TabCodes, true, Ask_SaveCodes}});
    // Ties the title to the message that asks for it to be saved first; tabChanging() makes this
    // check through confirmTabChange().
    m_sheet.addTabGuard(&m_titres, Msg_SaveFirst);
    // The title has to be posted by postTitre(), or a changed ISRC would not reach the codes
    // table.
    m_sheet.setPoster(&m_titres, [this] { postTitre(); });
}

// Binds five datasets but opens three, the title first because it is the master of the others.
// Sales wait for tabChanging(), and supports for that or for a drop.
void FicheTitreController::open(int idtitre)
{
    m_titres.bind(QStringLiteral("idtitre"), idtitre);
    for (db::Dataset *dataset : {&m_contrats, &m_supports, &m_codes, &m_ventes})
        dataset->bind(QStringLiteral("idtitre"), idtitre);
    m_titres.open();
    m_contrats.open();
    m_codes.open();
}

// Returns -1 for a closed dataset, for no current row, and for a new title whose key is still
// empty. The drops use this to refuse a title that has not been saved.
int FicheTitreController::idtitre() const
{
    if (!m_titres.isOpen() || m_titres.currentRow() < 0)
        return -1;
    const Variant id = m_titres.value(u"idtitre");
    return id.isNullOrEmpty() ? -1 : id.toInt();
}

QString FicheTitreController::caption() const
{
    if (!m_titres.isOpen() || m_titres.currentRow() < 0)
        return Caption_New;
    return QString(Caption_Titre).arg(SheetDrop::text(m_titres.value(u"nom")));
}

bool FicheTitreController::report(const std::exception &error)
{
    m_notifier.showError(QString::fromUtf8(error.what()));
    return false;
}

bool FicheTitreController::valider()
{
    try {
        m_sheet.postAll();
    } catch (const std::exception &e) {
        return report(e);
    }
    return true;
}

// Saves the title alone, by calling postTitre() and not postAll(). Without a pending title it
// returns at once, and the contracts are not reloaded either.
void FicheTitreController::validerSansFermer()
{
    if (!RecordSheetController::isPending(&m_titres))
        return;
    try {
        postTitre();
        refreshContrats();
    } catch (const std::exception &e) {
        report(e);
    }
}

void FicheTitreController::annuler()
{
    m_sheet.cancelAll();
}

// Captures the pending row, posts it with its code in one transaction, and on a failure after the
// post makes the row pending again. The exception is rethrown, so valider() and
// validerSansFermer() can report it.
void FicheTitreController::postTitre()
{
    const bool inserting = m_titres.state() == db::Dataset::State::Insert;
    const int isrcField = m_titres.fieldIndex(u"isrc");
    // Taken before post() ends the edit. An ISRC changed from A to B gives A here; a first save
    // gives the marker, which differs from the empty text of an existing title without an ISRC.
    const QString before = inserting ? EmptyMarker : SheetDrop::text(m_titres.oldValue(isrcField));
    std::vector<Variant> values;
    for (int field = 0; field < m_titres.fieldCount(); ++field)
        values.push_back(m_titres.value(field));

    bool posted = false;
    try {
        db::Transaction transaction(m_connection);
        m_titres.post();
        posted = true;
        const int id = idtitre();
        SheetDrop::replaceCode(m_connection, QStringLiteral("ISRC"), QStringLiteral("idtitre"), id,
                               before, SheetDrop::text(m_titres.value(isrcField)), !inserting);
        transaction.commit();
        // The parameters date from open(), before the title had a key. m_titres is rebound along
        // with its details, so that a later refresh finds the row just inserted.
        if (inserting) {
            for (db::Dataset *dataset : {&m_titres, &m_contrats, &m_supports, &m_codes, &m_ventes})
                dataset->bind(QStringLiteral("idtitre"), id);
        }
    } catch (...) {
        // Skipped when post() itself threw, because the row was then not posted.
        if (posted)
            SheetDrop::restorePending(m_titres, inserting, values, QStringLiteral("idtitre"));
        throw;
    }
    // replaceCode() works on the connection and not through m_codes, so an open list has to be
    // read again to show the new ISRC code.
    if (m_codes.isOpen())
        m_codes.refresh();
}

// Opens the list if needed and reads it again; the signal follows only once the new rows are in.
// It catches nothing, so errors reach the caller.
void FicheTitreController::refreshContrats()
{
    if (!m_contrats.isOpen())
        m_contrats.open();
    m_contrats.refresh();
    emit contractsRefreshed();
}

// Removes the link in titrecontrat, not the contract. The recalculation belongs to the same
// transaction, so that the link is not dropped without it.
void FicheTitreController::detacherContrat()
{
    if (!m_contrats.isOpen() || m_contrats.currentRow() < 0)
        return;
    try {
        db::Transaction transaction(m_connection);
        m_contrats.remove();
        m_codeTable.RecalculCastings(-1);
        transaction.commit();
    } catch (const std::exception &e) {
        // Reads the list again so that it matches the table; a failure here is ignored so that the
        // first error is the one reported.
        try {
            m_contrats.refresh();
        } catch (const std::exception &) {
        }
        report(e);
    }
}

int FicheTitreController::dropContrats(const grid::RowsPayload &payload)
{
    const int id = idtitre();
    if (id < 0) {
        m_notifier.showMessage(Msg_SaveBeforeContract);
        return 0;
    }
    if (payload.column(u"idcontrat") < 0) {
        m_notifier.showMessage(Msg_DragContract);
        return 0;
    }
    // The ratio is optional. With the column, 0.5 is stored as 0.5 and an empty cell as 0.0;
    // without it, each new link gets 0.0.
    const bool withRatio = payload.column(u"ratio") >= 0;
    int inserted = 0;
    try {
        for (int row : SheetDrop::takenRows(payload)) {
            const int idcontrat = SheetDrop::intValue(payload, row, u"idcontrat");
            if (idcontrat < 0)
                continue;
            db::Query present(QStringLiteral(
                "SELECT c.numero FROM titrecontrat tc JOIN contrats c ON tc.idcontrat=c.idcontrat "
                "WHERE tc.idcontrat=:idcontrat AND tc.idtitre=:idtitre"));
            present.bind(QStringLiteral("idcontrat"), idcontrat).bind(QStringLiteral("idtitre"), id);
            // Run for each row after the earlier inserts, so a contract repeated within the drop
            // is found as well. The message names it by its number.
            const db::Result found = m_connection.exec(present);
            if (found.rowCount() > 0) {
                m_notifier.showError(QString(Msg_ContractPresent).arg(found.text(0, 0)));
                continue;
            }
            const Variant ratio = withRatio ? payload.value(row, u"ratio") : Variant();
            db::Query add(QStringLiteral("INSERT INTO titrecontrat (idcontrat,idtitre,ratio) "
                                         "VALUES (:idcontrat,:idtitre,:ratio)"));
            add.bind(QStringLiteral("idcontrat"), idcontrat)
                .bind(QStringLiteral("idtitre"), id)
                .bind(QStringLiteral("ratio"), ratio.isNullOrEmpty() ? 0.0 : ratio.toDouble());
            m_connection.exec(add);
            ++inserted;
        }
    } catch (const std::exception &e) {
        report(e);
    }
    // Placed after the handler, so that links made before an error stopped the loop are shown too.
    if (inserted > 0)
        refreshContrats();
    return inserted;
}

// A title without a key is refused without a message, whereas dropContrats() says why.
int FicheTitreController::dropSupports(const grid::RowsPayload &payload)
{
    const int id = idtitre();
    if (id < 0)
        return 0;
    if (payload.column(u"idsupport") < 0) {
        m_notifier.showMessage(Msg_DragSupport);
        return 0;
    }
    int inserted = 0;
    try {
        for (int row : SheetDrop::takenRows(payload)) {
            const int idsupport = SheetDrop::intValue(payload, row, u"idsupport");
            if (idsupport < 0)
                continue;
            QString present;
            if (!SheetDrop::linkTitleSupport(m_connection, id, idsupport, false, &present)) {
                m_notifier.showError(QString(Msg_SupportPresent).arg(present));
                continue;
            }
            ++inserted;
        }
        // Runs once for the whole drop. If it throws, the error is shown, but the links already
        // counted still lead to the refresh below.
        if (inserted > 0)
            m_codeTable.RecalculCastings(-1);
    } catch (const std::exception &e) {
        report(e);
    }
    if (inserted > 0) {
        if (!m_supports.isOpen())
            m_supports.open();
        m_supports.refresh();
        emit supportsRefreshed();
    }
    return inserted;
}

// False keeps the user on the current tab. A failed load is shown but does not hold the tab back,
// and a dataset still closed is tried again on the next visit.
bool FicheTitreController::tabChanging(int newTab)
{
    if (!m_sheet.confirmTabChange())
        return false;
    try {
        if (newTab == TabVentes && !m_ventes.isOpen())
            m_ventes.open();
        if (newTab == TabSupports && !m_supports.isOpen())
            m_supports.open();
    } catch (const std::exception &e) {
        report(e);
    }
    return true;
}
