/*
 * Runs one support's edit sheet over datasets tied to a master row: the key held in m_sup selects
 * the castings, titles, categories, codes, sales and box-set rows. open() must come first; saving
 * then goes through m_sheet, which posts the support by way of postSupport() so that the EAN and
 * its UPC code change together. Drops and title deletion change the link tables, have the castings
 * recalculated where titles changed, and reload what the sheet shows. Saving, drops and casting
 * commands turn exceptions into a message through report(), while postSupport() lets them reach
 * its caller.
 */
#include "catalogue/fichesupportcontroller.h"

#include "catalogue/sheetdrop.h"

#include "platform/db/connection.h"
#include "platform/db/transaction.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <exception>

namespace {

// The resource key is built from the constant's own name: RS(Msg_DragContract, ...) yields
// "@FFicheSupport.Msg_DragContract" with the French text beside it. Renaming a constant therefore
// changes its key too.
#define RS(item, french) const ui::ResourceString item("@FFicheSupport." #item, french)
RS(Msg_DragContract, "Vous devez faire glisser un contrat ici");
RS(Msg_DragTitre, "Vous devez faire glisser un titre ici");
RS(Msg_DragSupport, "Vous devez faire glisser un support ici");
RS(Msg_CheckCoffret, "Vous devez cocher la case \"coffret\" pour lier des supports");
RS(Msg_ContractPresent, "Le contrat est déjà présent sur ce support.");
RS(Msg_TitrePresent, "Le titre %1 est déjà présent sur ce support.");
RS(Ask_Detach, "Voulez-vous détacher ce support du contrat ?");
RS(Ask_Save, "Enregistrer les modifications ?");
RS(Caption_New, "Fiche support");
RS(Caption_Support, "Support %1");
#undef RS

// Joins the support's key to the idsupport field of a detail dataset. m_coffrets cannot use it,
// because there the support's key has to match idcoffret.
const QList<QPair<QString, QString>> SupportLink{{QStringLiteral("idsupport"),
                                                  QStringLiteral("idsupport")}};

} // namespace

// Only describes the queries; no dataset is opened here. Those given an update table can be
// written back, while those given key fields alone (contracts, sales, linked box sets, lookups)
// serve for display and choice.
FicheSupportController::FicheSupportController(db::Connection &connection, Notifier &notifier,
                                               QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_notifier(notifier)
    , m_codeTable(connection, notifier)
    , m_sup(connection)
    , m_cast(connection)
    , m_ctr(connection)
    , m_titres(connection)
    , m_lsc(connection)
    , m_codes(connection)
    , m_ventes(connection)
    , m_coffrets(connection)
    , m_coffretsLies(connection)
    , m_luSup(connection)
    , m_categPrix(connection)
    , m_sheet(notifier)
{
    m_sup.setSql(QStringLiteral("SELECT *\nFROM supports\nWHERE idsupport=:idsupport"));
    m_sup.setUpdateTable(QStringLiteral("supports"), {QStringLiteral("idsupport")});

    // The inner join leaves out a casting without a contract, whereas the left join keeps one
    // whose contract has no artist, with artiste NULL. When prenom is NULL, ' '||prenom is NULL as
    // well and COALESCE turns it into '', so nom remains alone.
    m_cast.setSql(QStringLiteral(
        "SELECT k.idcasting, k.idcontrat, k.idsupport, k.proratan, k.proratad, k.nbtitres, "
        "c.isactive, c.numero, (a.nom||COALESCE(' '||a.prenom,''))::VARCHAR(100) AS artiste\n"
        "FROM castings k\nJOIN contrats c USING(idcontrat)\nLEFT JOIN artists a ON a.idad=c.idad\n"
        "WHERE k.idsupport=:idsupport"));
    m_cast.setUpdateTable(QStringLiteral("castings"), {QStringLiteral("idcasting")});
    // The contract's number and artist are shown beside its key.
    m_cast.setReadOnlyFields(
        {QStringLiteral("isactive"), QStringLiteral("numero"), QStringLiteral("artiste")});
    m_cast.setMaster(&m_sup, SupportLink);

    // An artist without a first name keeps their name.
    m_ctr.setSql(QStringLiteral(
        "SELECT c.idcontrat, c.numero, (a.nom||COALESCE(' '||a.prenom,''))::VARCHAR(100) AS "
        "artiste\nFROM contrats c\nLEFT JOIN artists a USING(idad)\nORDER BY artiste, c.numero"));
    m_ctr.setKeyFields({QStringLiteral("idcontrat")});

    // Contracts are counted per title before the join, so a title with three contracts still gives
    // one row, with nbcontrats 3. A title without a contract stays in the list with nbcontrats
    // NULL, not 0.
    m_titres.setSql(QStringLiteral(
        "WITH countcontracts AS (\n  SELECT idtitre,COUNT(idcontrat) AS nbcontrats\n"
        "  FROM titrecontrat \n  GROUP BY idtitre\n)\n"
        "SELECT ts.idtitresupport,t.nom, ts.dealamont, ts.idtitre, ts.idsupport, t.version, "
        "t.isrc, t.interprete, cc.nbcontrats, t.upc\nFROM titresupport ts\n"
        "JOIN titres t USING(idtitre)\nLEFT JOIN countcontracts cc USING(idtitre)\n"
        "WHERE ts.idsupport=:idsupport\nORDER BY nom"));
    // Keyed on the link, so removing a row deletes the titresupport row and leaves the title
    // itself in place.
    m_titres.setUpdateTable(QStringLiteral("titresupport"), {QStringLiteral("idtitresupport")});
    // Apart from the key, dealamont is the one column left editable: the others belong to joined
    // tables or define the link.
    m_titres.setReadOnlyFields({QStringLiteral("nom"), QStringLiteral("idtitre"),
                                QStringLiteral("idsupport"), QStringLiteral("version"),
                                QStringLiteral("isrc"), QStringLiteral("interprete"),
                                QStringLiteral("nbcontrats"), QStringLiteral("upc")});
    m_titres.setMaster(&m_sup, SupportLink);

    m_lsc.setSql(QStringLiteral(
        "SELECT l.idliencategoriesupport, l.idsupport, l.idcategoriesupport\n"
        "FROM lienssupportscategories L\nWHERE idsupport=:idsupport"));
    m_lsc.setUpdateTable(QStringLiteral("lienssupportscategories"),
                         {QStringLiteral("idliencategoriesupport")});
    m_lsc.setMaster(&m_sup, SupportLink);

    m_codes.setSql(QStringLiteral("SELECT idcode,codetype,code,provider,title,artist,idsupport, "
                                  "idimport\nFROM codes\nWHERE idsupport=:idsupport"));
    m_codes.setUpdateTable(QStringLiteral("codes"), {QStringLiteral("idcode")});
    m_codes.setMaster(&m_sup, SupportLink);

    m_ventes.setSql(QStringLiteral(
        "SELECT idvente\n, qte, source, datevente, montant, ppd\n,p.pays\n"
        ",di.nom as distributeur\n,v.idsupport\n,v.idimport\n,v.date_saisie\n,v.issynchro\n"
        ",v.isstream\n,td.libelle AS typedistributeur\n,v.idcode\n,v.upc\n,v.title\n,v.artists\n"
        "FROM Ventes v\nLEFT JOIN pays p ON p.idpays=v.idpays\n"
        "LEFT JOIN distributeurs di ON di.iddistributeur=v.iddistributeur\n"
        "LEFT JOIN typesdistributeurs td ON (v.idtypedistributeur=td.idtypedistributeur)\n"
        "WHERE v.idsupport=:idsupport"));
    m_ventes.setKeyFields({QStringLiteral("idvente")});
    m_ventes.setMaster(&m_sup, SupportLink);

    // A new row of the box set takes this support as its box set.
    m_coffrets.setSql(QStringLiteral("SELECT * FROM coffrets\nWHERE idcoffret = :idcoffret"));
    m_coffrets.setUpdateTable(QStringLiteral("coffrets"), {QStringLiteral("idcoffretserial")});
    m_coffrets.setMaster(&m_sup, {{QStringLiteral("idsupport"), QStringLiteral("idcoffret")}});

    // The reverse of m_coffrets: here the support is the contained one, and the name shown is that
    // of the box set. A support 7 packed in box sets 20 and 31 lists 20 and 31.
    m_coffretsLies.setSql(QStringLiteral("SELECT c.idcoffret, s.nom \nFROM coffrets c\n"
                                         "JOIN supports s ON s.idsupport=c.idcoffret\n"
                                         "WHERE c.idsupport = :idsupport "));
    m_coffretsLies.setKeyFields({QStringLiteral("idcoffret")});
    m_coffretsLies.setMaster(&m_sup, SupportLink);

    // Box sets are left out of this list. A NULL iscoffret counts as false, as it does in
    // isCoffret(), so such a support stays in.
    m_luSup.setSql(QStringLiteral(
        "SELECT s.idsupport,ref,s.nom,interprete,ts.nom AS TypeDeSupport\nFROM supports s\n"
        "LEFT JOIN typessupports ts USING(idTypeSupport)\nWHERE NOT COALESCE(iscoffret,FALSE)\n"
        "ORDER BY s.nom"));
    m_luSup.setKeyFields({QStringLiteral("idsupport")});
    m_categPrix.setSql(QStringLiteral("SELECT idcatprix, nom\nFROM CategoriesPrix\nORDER BY nom"));
    m_categPrix.setKeyFields({QStringLiteral("idcatprix")});

    // The support goes first: a new one has no key before its post, and the detail rows need that
    // key in idsupport.
    m_sheet.setPostOrder({&m_sup, &m_cast, &m_titres, &m_lsc, &m_codes});
    m_sheet.setCancelOrder({&m_sup, &m_cast, &m_titres, &m_lsc, &m_codes});
    // A bare post of m_sup would leave the UPC code out of step with the EAN, so the sheet has to
    // go through postSupport().
    m_sheet.setPoster(&m_sup, [this] { postSupport(); });
}

// Binds every dataset that has a parameter before opening the first, then opens the master ahead
// of its details. Titles, codes, sales and linked box sets are only bound here; tabChanged() opens
// them when needed, and dropTitres() may open the titles earlier.
void FicheSupportController::open(int idsupport)
{
    m_sup.bind(QStringLiteral("idsupport"), idsupport);
    for (db::Dataset *dataset : {&m_cast, &m_titres, &m_lsc, &m_codes, &m_ventes, &m_coffretsLies})
        dataset->bind(QStringLiteral("idsupport"), idsupport);
    m_coffrets.bind(QStringLiteral("idcoffret"), idsupport);
    m_sup.open();
    for (db::Dataset *dataset : {&m_luSup, &m_cast, &m_ctr, &m_coffrets, &m_lsc, &m_categPrix})
        dataset->open();
}

// Gives -1 when the dataset is closed, has no current row, or holds a row whose key is still
// empty, as in an insert before its post. The casting commands and the drops ask for at least 1.
int FicheSupportController::idsupport() const
{
    if (!m_sup.isOpen() || m_sup.currentRow() < 0)
        return -1;
    const Variant id = m_sup.value(u"idsupport");
    return id.isNullOrEmpty() ? -1 : id.toInt();
}

QString FicheSupportController::caption() const
{
    if (!m_sup.isOpen() || m_sup.currentRow() < 0)
        return Caption_New;
    return QString(Caption_Support).arg(SheetDrop::text(m_sup.value(u"nom")));
}

bool FicheSupportController::isCoffret() const
{
    if (!m_sup.isOpen() || m_sup.currentRow() < 0)
        return false;
    const Variant value = m_sup.value(u"iscoffret");
    return !value.isNullOrEmpty() && value.toBool();
}

// Returns false in every case, so a caller can show the error and signal failure in one statement,
// as save() does.
bool FicheSupportController::report(const std::exception &error)
{
    m_notifier.showError(QString::fromUtf8(error.what()));
    return false;
}

bool FicheSupportController::save()
{
    try {
        m_sheet.postAll();
    } catch (const std::exception &e) {
        return report(e);
    }
    return true;
}

void FicheSupportController::annuler()
{
    m_sheet.cancelAll();
}

// Captures the pending row, posts it with its code in one transaction, then reloads the details.
// If the code step fails after the post, the row is made pending again and the exception goes on,
// so the user can correct it and save once more.
void FicheSupportController::postSupport()
{
    // Read before post(), which ends the pending edit; the rebinding below and the code
    // replacement both depend on it.
    const bool inserting = m_sup.state() == db::Dataset::State::Insert;
    const int eanField = m_sup.fieldIndex(u"codeean");
    // The marker keeps a new row apart from an existing one whose EAN was empty. Changing the EAN
    // from A to B passes A, B and true to replaceCode(); a first save passes the marker, the new
    // EAN and false.
    const QString before = inserting ? EmptyMarker : SheetDrop::text(m_sup.oldValue(eanField));
    // A copy of each field, in field order, from which restorePending() can rebuild the edit.
    std::vector<Variant> values;
    for (int field = 0; field < m_sup.fieldCount(); ++field)
        values.push_back(m_sup.value(field));
    // Tells the handler whether post() got through. If post() itself threw, the row was not posted
    // and there is nothing to restore.
    bool posted = false;
    try {
        db::Transaction transaction(m_connection);
        m_sup.post();
        posted = true;
        // Read after the post, because a new support has no key until then.
        const int id = idsupport();
        SheetDrop::replaceCode(m_connection, QStringLiteral("UPC"), QStringLiteral("idsupport"),
                               id, before, SheetDrop::text(m_sup.value(eanField)), !inserting);
        transaction.commit();
        // The parameters still hold what open() was given, before the record existed. They change
        // only after the commit, and before afterScroll() runs the detail queries again.
        if (inserting) {
            m_sup.bind(QStringLiteral("idsupport"), id);
            for (db::Dataset *dataset :
                 {&m_cast, &m_titres, &m_lsc, &m_codes, &m_ventes, &m_coffretsLies})
                dataset->bind(QStringLiteral("idsupport"), id);
            m_coffrets.bind(QStringLiteral("idcoffret"), id);
        }
    } catch (...) {
        // The Transaction object is destroyed before this handler is entered, so the restore takes
        // place outside it.
        if (posted)
            SheetDrop::restorePending(m_sup, inserting, values, QStringLiteral("idsupport"));
        throw;
    }
    // Kept outside the try: the support is committed by now, so a failed reload must not turn the
    // row back into a pending edit.
    afterScroll();
}

// Reloads the details after a save. The codes are refreshed only if they are already open, because
// replaceCode() works on the connection and not through m_codes.
void FicheSupportController::afterScroll()
{
    reopenCastings();
    // A category row still being edited is written first, so that the reopened query finds it.
    if (RecordSheetController::isPending(&m_lsc))
        m_lsc.post();
    m_lsc.close();
    m_lsc.open();
    if (m_codes.isOpen())
        m_codes.refresh();
}

void FicheSupportController::reopenCastings()
{
    m_cast.close();
    m_cast.open();
    // Emitted last, so that listeners find the dataset open with its new rows.
    emit castingsReopened();
}

// Only starts a row: it stays pending until the sheet posts or cancels m_cast. The support must
// already have a key, since that key goes into the row.
void FicheSupportController::rattacher()
{
    if (!castingCommandsEnabled())
        return;
    try {
        m_cast.insert();
        m_cast.setValue(u"idsupport", Variant(idsupport()));
    } catch (const std::exception &e) {
        report(e);
    }
}

// False covers a support without a key, no focused casting, a declined question and a failed
// deletion; only the last shows an error.
bool FicheSupportController::detacher()
{
    if (!castingCommandsEnabled() || m_cast.currentRow() < 0)
        return false;
    if (m_notifier.confirm(Ask_Detach, ConfirmButtons::YesNo) != ConfirmResult::Yes)
        return false;
    try {
        m_cast.remove();
    } catch (const std::exception &e) {
        return report(e);
    }
    return true;
}

void FicheSupportController::recalculCastings()
{
    if (!castingCommandsEnabled())
        return;
    try {
        // The edit has to reach the table before the recalculation runs and before
        // reopenCastings() closes the dataset.
        if (RecordSheetController::isPending(&m_cast))
            m_cast.post();
        m_codeTable.RecalculCastings(idsupport());
        reopenCastings();
    } catch (const std::exception &e) {
        report(e);
    }
}

// Removing the link and recalculating the castings share one transaction, so that neither is kept
// without the other. The castings are reopened after the commit.
void FicheSupportController::deleteTitre()
{
    if (!m_titres.isOpen() || m_titres.currentRow() < 0)
        return;
    try {
        db::Transaction transaction(m_connection);
        m_titres.remove();
        m_codeTable.RecalculCastings(idsupport());
        transaction.commit();
        reopenCastings();
    } catch (const std::exception &e) {
        // Reads the list again so that it matches the table. A failure of this second read is
        // ignored, since the first error is the one to show.
        try {
            m_titres.refresh();
        } catch (const std::exception &) {
        }
        report(e);
    }
}

// Inserts the links one by one in SQL. The loop opens no transaction, so an error stops it there,
// while the rows inserted earlier are still counted and shown by the refresh.
int FicheSupportController::dropContrats(const grid::RowsPayload &payload)
{
    const int id = idsupport();
    if (id < 1)
        return 0;
    if (payload.column(u"idcontrat") < 0) {
        m_notifier.showMessage(Msg_DragContract);
        return 0;
    }
    int inserted = 0;
    try {
        for (int row : SheetDrop::takenRows(payload)) {
            const int idcontrat = SheetDrop::intValue(payload, row, u"idcontrat");
            if (idcontrat < 0)
                continue;
            // Looked up for each row after the earlier inserts, so a contract repeated in the drop
            // is caught too: dropping 4, 4 and 9 on a support without castings inserts 4 and 9,
            // shows one message and returns 2.
            db::Query present(QStringLiteral("SELECT idcasting FROM castings c WHERE "
                                             "c.idcontrat=:idcontrat AND c.idsupport=:idsupport"));
            present.bind(QStringLiteral("idcontrat"), idcontrat)
                .bind(QStringLiteral("idsupport"), id);
            if (m_connection.exec(present).rowCount() > 0) {
                m_notifier.showError(Msg_ContractPresent);
                continue;
            }
            db::Query add(QStringLiteral("INSERT INTO castings(idcontrat,idsupport) VALUES "
                                         "(:idcontrat,:idsupport)"));
            add.bind(QStringLiteral("idcontrat"), idcontrat).bind(QStringLiteral("idsupport"), id);
            m_connection.exec(add);
            ++inserted;
        }
    } catch (const std::exception &e) {
        report(e);
    }
    if (inserted > 0) {
        try {
            m_cast.refresh();
        } catch (const std::exception &e) {
            report(e);
        }
    }
    return inserted;
}

int FicheSupportController::dropTitres(const grid::RowsPayload &payload)
{
    const int id = idsupport();
    if (id < 1)
        return 0;
    if (payload.column(u"idtitre") < 0) {
        m_notifier.showMessage(Msg_DragTitre);
        return 0;
    }
    int inserted = 0;
    try {
        for (int row : SheetDrop::takenRows(payload)) {
            const int idtitre = SheetDrop::intValue(payload, row, u"idtitre");
            if (idtitre < 0)
                continue;
            QString present;
            // False means that the title is already linked; `present` then carries the text for
            // the message.
            if (!SheetDrop::linkTitleSupport(m_connection, idtitre, id, true, &present)) {
                m_notifier.showError(QString(Msg_TitrePresent).arg(present));
                continue;
            }
            ++inserted;
        }
        // One recalculation after the loop serves the whole drop, and is skipped when no link was
        // made.
        if (inserted > 0) {
            m_codeTable.RecalculCastings(id);
            reopenCastings();
            if (!m_titres.isOpen())
                m_titres.open();
            m_titres.refresh();
        }
    } catch (const std::exception &e) {
        report(e);
    }
    return inserted;
}

// The box-set test comes before the key test, so an unticked support gets the message even before
// its first save, while a ticked one without a key is refused silently.
int FicheSupportController::dropCoffret(const grid::RowsPayload &payload)
{
    const int id = idsupport();
    if (!isCoffret()) {
        m_notifier.showMessage(Msg_CheckCoffret);
        return 0;
    }
    if (id < 1)
        return 0;
    if (payload.column(u"idsupport") < 0) {
        m_notifier.showMessage(Msg_DragSupport);
        return 0;
    }
    QList<int> supports;
    for (int row : SheetDrop::takenRows(payload)) {
        const int idsupport = SheetDrop::intValue(payload, row, u"idsupport");
        if (idsupport >= 0)
            supports.append(idsupport);
    }
    if (supports.isEmpty())
        return 0;
    int inserted = 0;
    try {
        // Pairs already in the box, and the box itself, are left out: each would count the
        // contained support's sales once more.
        db::Query add(QStringLiteral(
            "INSERT INTO coffrets (idcoffret,idsupport) SELECT DISTINCT :idcoffret, s.id "
            "FROM UNNEST(:idsupports::INT[]) AS s(id) WHERE s.id <> :idcoffret AND NOT EXISTS "
            "(SELECT 1 FROM coffrets c WHERE c.idcoffret=:idcoffret AND c.idsupport=s.id)"));
        // DISTINCT folds repeats within the drop. For box set 12 already holding 18, dropping 12,
        // 15, 15 and 18 inserts the single pair 12 and 15, and the method returns 1.
        add.bind(QStringLiteral("idcoffret"), id).bind(QStringLiteral("idsupports"), supports);
        inserted = m_connection.exec(add).affectedRows();
        m_coffrets.refresh();
    } catch (const std::exception &e) {
        report(e);
    }
    return inserted;
}

// Titles are read again on each visit, while codes, sales and linked box sets are opened once and
// kept. The remaining tabs use datasets that open() has already opened.
void FicheSupportController::tabChanged(int tab)
{
    try {
        switch (tab) {
        case TabTitres:
            if (!m_titres.isOpen())
                m_titres.open();
            m_titres.refresh();
            break;
        case TabCodes:
            if (!m_codes.isOpen())
                m_codes.open();
            break;
        case TabVentes:
            if (!m_ventes.isOpen())
                m_ventes.open();
            break;
        case TabCoffretsLies:
            if (!m_coffretsLies.isOpen())
                m_coffretsLies.open();
            break;
        default:
            break;
        }
    } catch (const std::exception &e) {
        report(e);
    }
}

// Yes allows closing only if save() succeeds, so a failed post leaves the window open. No cancels
// the pending edits before allowing it, and Cancel falls through to false.
bool FicheSupportController::confirmClose()
{
    if (!m_sheet.anyPending())
        return true;
    // The hook may be unset. When set, it runs before the question, so the user sees which window
    // is being asked about.
    if (m_sheet.bringToFront)
        m_sheet.bringToFront();
    switch (m_notifier.confirm(Ask_Save, ConfirmButtons::YesNoCancel, ConfirmStyle::Warning)) {
    case ConfirmResult::Yes:
        return save();
    case ConfirmResult::No:
        annuler();
        return true;
    case ConfirmResult::Cancel:
        break;
    }
    return false;
}
