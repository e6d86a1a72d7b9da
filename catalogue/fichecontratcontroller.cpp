/*
 * Holds a contract and the eight detail datasets that hang from it, and turns the sheet's actions
 * into edits of those datasets or direct SQL. The constructor sets up the queries, open() binds
 * the contract key and reads the general tab, and tabChanging() opens the other tabs' datasets
 * when they are first visited. Saving goes through the sheet controller, which hands the contract
 * itself to postContrat() so that a new one gets its key and default tier together. Drops and bulk
 * actions write by SQL within the shared connection, then refresh the datasets concerned. Details
 * need a contract key, so a contract must be saved before its other tabs or drops are allowed.
 */
#include "catalogue/fichecontratcontroller.h"

#include "catalogue/sheetdrop.h"

#include "core/codetable.h"

#include "platform/db/connection.h"
#include "platform/db/transaction.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <exception>

namespace {

// The item's name serves twice, as the constant and, through stringizing, as the end of its
// resource key: RS(Msg_SaveFirst, ...) gives the key "@FFicheContrat.Msg_SaveFirst". Renaming a
// constant therefore changes the key its text is filed under.
#define RS(item, french) const ui::ResourceString item("@FFicheContrat." #item, french)
RS(Msg_SaveFirst, "Vous devez d'abord enregistrer le contrat");
RS(Msg_CtrlToCopy, "Vous devez appuyer sur Ctrl avant de relacher le bouton de la souris pour "
                   "dupliquer des canaux de vente ainsi");
RS(Msg_TitrePresent, "Le titre %1 est déjà présent sur ce contrat.");
RS(Ask_DeleteCanal, "Supprimer ce canal ?");
RS(Ask_Detach, "Détacher ce support ?");
RS(Ask_DeleteEquivalence, "Supprimer cette équivalence ?");
RS(Ask_SaveContrat, "Voulez-vous enregistrer les modifications apportées à ce contrat ?");
RS(Ask_SaveCanaux, "Voulez-vous enregistrer les modifications apportées aux canaux de vente ?");
RS(Ask_SaveCastings,
   "Voulez-vous enregistrer les modifications apportées aux supports (castings) ?");
RS(Ask_SaveEquivalences, "Voulez-vous enregistrer les modifications apportées aux équivalences ?");
RS(Ask_SaveTitres, "Voulez-vous enregistrer les modifications apportées aux titres ?");
RS(Ask_SaveComplements, "Voulez-vous enregistrer les modifications apportées aux compléments ?");
RS(Ask_SaveProvisions, "Voulez-vous enregistrer les modifications apportées aux provisions ?");
RS(Ask_SaveLienBenef, "Voulez-vous enregistrer ce lien contrat/bénéficiaire ?");
RS(Ask_SavePaliers, "Voulez-vous enregistrer ces paliers ?");
RS(Caption_New, "Nouveau contrat");
RS(Signe_Toutes, "Toutes");
RS(Signe_Retours, "Retours seulemnt");
RS(Signe_Ventes, "Ventes seulement");
RS(Caption_Contrat, "Contrat %1");
#undef RS

// Field pairs for setMaster(); both sides carry the same name, so the eight details share this one
// list.
const QList<QPair<QString, QString>> ContractLink{{QStringLiteral("idcontrat"),
                                                   QStringLiteral("idcontrat")}};

// A sales channel copied under a new key, into a contract, without its tier.
const char *const CopyChannelToContract =
    "INSERT INTO canauxvente SELECT (subalias).* FROM (   SELECT t #= hstore('idcanalvente', "
    "nextval(pg_get_serial_sequence('canauxvente','idcanalvente'))::TEXT)            "
    "#= hstore('idcontrat', :idcontrat::text)            #= hstore('idpalier', NULL)   "
    "AS subalias   FROM canauxvente t   WHERE idcanalvente=:idcanalvente ) sub ";
// An exact copy of a channel in its own contract, tier kept.
const char *const DuplicateChannel =
    "INSERT INTO canauxvente SELECT (subalias).* FROM (   SELECT t #= hstore('idcanalvente', "
    "nextval(pg_get_serial_sequence('canauxvente','idcanalvente'))::TEXT)   AS subalias   "
    "FROM canauxvente t   WHERE idcanalvente=:idcanalvente ) sub ";

} // namespace

// Describes the queries without opening any. The details name m_contrats as their master, and the
// lookups get key fields but no update table, since the sheet only reads them.
FicheContratController::FicheContratController(db::Connection &connection, Notifier &notifier,
                                               QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_notifier(notifier)
    , m_contrats(connection)
    , m_paliers(connection)
    , m_can(connection)
    , m_eq(connection)
    , m_lcc(connection)
    , m_provisions(connection)
    , m_cast(connection)
    , m_titreContrat(connection)
    , m_lcb(connection)
    , m_beneficiaires(connection)
    , m_titres(connection)
    , m_sup(connection)
    , m_pays(connection)
    , m_basePrix(connection)
    , m_natures(connection)
    , m_parents(connection)
    , m_artists(connection)
    , m_signes(connection)
    , m_sheet(notifier)
{
    m_contrats.setSql(QStringLiteral("SELECT *\nFROM contrats\nWhere idcontrat=:idcontrat"));
    m_contrats.setUpdateTable(QStringLiteral("contrats"), {QStringLiteral("idcontrat")});
    m_contrats.setReadOnlyFields({QStringLiteral("datedernierecloture")});

    // PostgreSQL sorts true before false in descending order, so the default tier comes ahead of
    // the others; a null isdefault would come even earlier. The key then keeps the remaining tiers
    // in a stable order.
    m_paliers.setSql(QStringLiteral("SELECT *\nFROM paliers\nWHERE idcontrat=:idcontrat\n"
                                    "ORDER BY isdefault DESC,idpalier"));
    m_paliers.setUpdateTable(QStringLiteral("paliers"), {QStringLiteral("idpalier")});
    m_paliers.setMaster(&m_contrats, ContractLink);

    // Only this contract's rows are read.
    m_can.setSql(QStringLiteral("SELECT *\nFROM canauxvente\nWHERE idcontrat=:idcontrat\n"
                                "ORDER BY idpays NULLS FIRST, idcanalvente"));
    m_can.setUpdateTable(QStringLiteral("canauxvente"), {QStringLiteral("idcanalvente")});
    m_can.setMaster(&m_contrats, ContractLink);

    m_eq.setSql(QStringLiteral("SELECT *\nFROM equivalences\nWHERE idcontrat=:idcontrat\n"
                               "ORDER BY idequivalence"));
    m_eq.setUpdateTable(QStringLiteral("equivalences"), {QStringLiteral("idequivalence")});
    m_eq.setMaster(&m_contrats, ContractLink);

    m_lcc.setSql(QStringLiteral(
        "SELECT id, idcontrat, idcategoriesupport, idtypedistributeur, abattement\n"
        "FROM LiensContratsCategories\nWHERE idcontrat=:idcontrat"));
    m_lcc.setUpdateTable(QStringLiteral("lienscontratscategories"), {QStringLiteral("id")});
    m_lcc.setMaster(&m_contrats, ContractLink);

    m_provisions.setSql(
        QStringLiteral("SELECT idprov, idcontrat, datecloture, montant, dateliberation\n"
                       "FROM provisions\nWHERE idcontrat=:idcontrat"));
    m_provisions.setUpdateTable(QStringLiteral("provisions"), {QStringLiteral("idprov")});
    m_provisions.setMaster(&m_contrats, ContractLink);

    // The titles are counted per support in the subquery first, so that the join adds no rows to
    // the castings. A support without titles gets a null nbtitresrattaches, not 0. The nbtitres
    // read here is the support's, whereas dropSupports() tests the column of the same name in
    // castings.
    m_cast.setSql(QStringLiteral(
        "WITH cnt AS (\n  SELECT idsupport,COUNT(*) AS nbtitresrattaches\n  FROM titresupport\n"
        "  GROUP BY 1\n)\nSELECT idcasting, idcontrat, idsupport, proratan, proratad, s.nbtitres, "
        "iscompil,nbtitresrattaches, s.ref, s.interprete\nFROM castings ca\n"
        "LEFT JOIN supports s USING(idsupport)\nLEFT JOIN cnt USING(idsupport)\n"
        "WHERE idcontrat=:idcontrat"));
    m_cast.setUpdateTable(QStringLiteral("castings"), {QStringLiteral("idcasting")});
    // These come from the joined tables and the count, not from castings, so they must stay out of
    // what is written to that table.
    m_cast.setReadOnlyFields({QStringLiteral("nbtitres"), QStringLiteral("iscompil"),
                              QStringLiteral("nbtitresrattaches"), QStringLiteral("ref"),
                              QStringLiteral("interprete")});
    m_cast.setMaster(&m_contrats, ContractLink);

    m_titreContrat.setSql(QStringLiteral(
        "SELECT tc.idtitre, idcontrat, ratio, tc.idtitrecontrat, t.version, t.isrc, "
        "t.interprete\nFROM titrecontrat tc\nLEFT JOIN titres t ON t.idtitre=tc.idtitre\n"
        "WHERE idcontrat=:idcontrat"));
    m_titreContrat.setUpdateTable(QStringLiteral("titrecontrat"),
                                  {QStringLiteral("idtitrecontrat")});
    // The title of an existing row is fixed here as well as the joined columns; dropTitres() adds
    // titles with its own INSERT. That leaves ratio as the field to edit in the grid.
    m_titreContrat.setReadOnlyFields({QStringLiteral("idtitre"), QStringLiteral("version"),
                                      QStringLiteral("isrc"), QStringLiteral("interprete")});
    m_titreContrat.setMaster(&m_contrats, ContractLink);

    m_lcb.setSql(QStringLiteral("SELECT idliencontratbenef,idbeneficiaire, proratan, proratad, "
                                "idcontrat\nFROM liencontratbenef\nWHERE idcontrat=:idcontrat"));
    m_lcb.setUpdateTable(QStringLiteral("liencontratbenef"), {QStringLiteral("idliencontratbenef")});
    m_lcb.setMaster(&m_contrats, ContractLink);

    m_beneficiaires.setSql(QStringLiteral(
        "SELECT idbeneficiaire, b.nom, b.comment_short, a.nom AS nomad\nFROM beneficiaires b\n"
        "LEFT JOIN artists a ON a.idad=b.idad\nORDER BY b.nom"));
    m_beneficiaires.setKeyFields({QStringLiteral("idbeneficiaire")});
    m_titres.setSql(QStringLiteral("SELECT idtitre,nom\nFROM titres\nORDER BY nom"));
    m_titres.setKeyFields({QStringLiteral("idtitre")});
    m_sup.setSql(QStringLiteral(
        "SELECT s.idsupport, s.nom, s.ref, s.IsCoffret, COALESCE(p.nom,'') AS nomprojet, ts.nom "
        "AS TypeSupport, s.interprete\nFROM supports s\n"
        "LEFT JOIN projets p ON p.idprojet=s.idprojet\n"
        "LEFT JOIN typessupports ts USING(idtypesupport)\nORDER BY s.nom"));
    m_sup.setKeyFields({QStringLiteral("idsupport")});
    // A channel's idpays may name a country or a group of countries, so both go into one list
    // under the same column. The lookup works by that key alone and needs the ids of the two
    // tables not to overlap. The sort uses the upper-case name without the " (Groupe)" suffix,
    // which mixes groups among the countries.
    m_pays.setSql(QStringLiteral(
        "SELECT idpays, pays::VARCHAR(60), upper(pays) as sortorder\nFROM pays\nUNION\n"
        "SELECT idgroupedepays as idpays, CAST(nom||' (Groupe)' AS VARCHAR(60)) as pays, "
        "upper(nom) as sortorder\nFROM groupesdepays\nORDER BY sortorder"));
    m_pays.setKeyFields({QStringLiteral("idpays")});
    m_basePrix.setSql(
        QStringLiteral("SELECT idbaseprix,libelle\nFROM baseprix\nORDER BY idbaseprix"));
    m_basePrix.setKeyFields({QStringLiteral("idbaseprix")});
    m_natures.setSql(QStringLiteral(
        "SELECT idnaturecontrat,libelle\nFROM naturescontrats\nORDER BY libelle"));
    m_natures.setKeyFields({QStringLiteral("idnaturecontrat")});
    m_parents.setSql(QStringLiteral("SELECT c.idcontrat, c.numero, a.nom\nFROM contrats c\n"
                                    "LEFT JOIN artists a ON a.idad=c.idad\nORDER BY c.numero"));
    m_parents.setKeyFields({QStringLiteral("idcontrat")});
    m_artists.setSql(QStringLiteral(
        "SELECT idad, nom, prenom, (nom||COALESCE(' '||prenom,''))::VARCHAR(200) AS nomcomplet\n"
        "FROM artists\nORDER BY nom"));
    m_artists.setKeyFields({QStringLiteral("idad")});
    // A fixed list of three rows made by the database, so that it can be used as a lookup like the
    // others. The casts to TEXT give the parameters a type, which VALUES could not infer from the
    // bare placeholders.
    m_signes.setSql(QStringLiteral("SELECT v.id, v.libelle::VARCHAR(40) AS libelle FROM (VALUES "
                                   "(0,:toutes::TEXT),(-1,:retours::TEXT),(1,:ventes::TEXT)) "
                                   "v(id,libelle)"));
    m_signes.bind(QStringLiteral("toutes"), QString(Signe_Toutes));
    m_signes.bind(QStringLiteral("retours"), QString(Signe_Retours));
    m_signes.bind(QStringLiteral("ventes"), QString(Signe_Ventes));
    m_signes.setKeyFields({QStringLiteral("id")});

    // The contract comes first because the details refer to its key: on a new sheet they have
    // nothing to point to until it is posted. A detail dataset added later has to go into this
    // list, the closing questions and rebind().
    const QList<db::Dataset *> order{&m_contrats, &m_can,  &m_cast,       &m_eq,     &m_titreContrat,
                                     &m_lcc,      &m_provisions, &m_lcb, &m_paliers};
    m_sheet.setPostOrder(order);
    m_sheet.setCancelOrder(order);
    // One entry for each dataset of the post order, in the same sequence, with the tab where its
    // edits are found. The links and tiers share the general tab with the contract but have
    // questions of their own.
    m_sheet.setClosingQuestions({
        {&m_contrats, TabGeneral, true, Ask_SaveContrat},
        {&m_can, TabCanaux, true, Ask_SaveCanaux},
        {&m_cast, TabSupports, true, Ask_SaveCastings},
        {&m_eq, TabEquivalences, true, Ask_SaveEquivalences},
        {&m_titreContrat, TabTitres, true, Ask_SaveTitres},
        {&m_lcc, TabComplements, true, Ask_SaveComplements},
        {&m_provisions, TabProvisions, true, Ask_SaveProvisions},
        {&m_lcb, TabGeneral, false, Ask_SaveLienBenef},
        {&m_paliers, TabGeneral, false, Ask_SavePaliers},
    });
    // Replaces the plain post of the contract, so that saving from any route through the sheet
    // also makes the default tier.
    m_sheet.setPoster(&m_contrats, [this] { postContrat(); });
    // The links are read again after each post (the list of beneficiaries shows their names).
    connect(&m_lcb, &db::Dataset::posted, this, [this] {
        // The error is caught here because an exception must not travel out of a slot through Qt's
        // signal code. The link is already posted at this point, so a failed refresh is shown
        // without making the post itself fail.
        try {
            m_lcb.refresh();
        } catch (const std::exception &e) {
            report(e);
        }
    });
}

// Sets the key parameter of the contract and its eight details together, so that they cannot read
// different contracts. The lookups have no such parameter. Binding comes before the open or
// refresh that is to use the new key.
void FicheContratController::rebind(int idcontrat)
{
    for (db::Dataset *dataset : {&m_contrats, &m_paliers, &m_can, &m_eq, &m_lcc, &m_provisions,
                                 &m_cast, &m_titreContrat, &m_lcb})
        dataset->bind(QStringLiteral("idcontrat"), idcontrat);
}

// The contract is opened first because the links and tiers follow it as their master. Only what
// the general tab needs is read here. Exceptions are not caught, unlike in most actions below, so
// the caller has to handle a failed open.
void FicheContratController::open(int idcontrat)
{
    rebind(idcontrat);
    for (db::Dataset *dataset :
         {&m_contrats, &m_natures, &m_lcb, &m_beneficiaires, &m_paliers, &m_parents, &m_artists})
        dataset->open();
}

// Gives -1 when the dataset is closed, has no current row, or holds a row whose key is still
// empty, as before a first save. Callers can thus test for a usable key with a single comparison.
int FicheContratController::idcontrat() const
{
    if (!m_contrats.isOpen() || m_contrats.currentRow() < 0)
        return -1;
    const Variant id = m_contrats.value(u"idcontrat");
    return id.isNullOrEmpty() ? -1 : id.toInt();
}

// Depends on the key and not on the number, so a contract being created keeps the "new" caption
// even after its number has been typed.
QString FicheContratController::caption() const
{
    if (idcontrat() < 0)
        return Caption_New;
    return QString(Caption_Contrat).arg(SheetDrop::text(m_contrats.value(u"numero")));
}

// The constant false lets an action show the error and fail in one statement, as in "return
// report(e)".
bool FicheContratController::report(const std::exception &error)
{
    m_notifier.showError(QString::fromUtf8(error.what()));
    return false;
}

// Errors from the whole chain end here, including those that postContrat() throws again after
// restoring the row. A false result tells the caller that edits may still be pending.
bool FicheContratController::save()
{
    try {
        m_sheet.postAll();
    } catch (const std::exception &e) {
        return report(e);
    }
    return true;
}

void FicheContratController::annuler()
{
    m_sheet.cancelAll();
}

// Posts the contract and, for a new one, inserts its default tier in the same transaction, so that
// neither is stored without the other. If the tier or the commit fails, the row is put back into
// its pending state with the user's values.
void FicheContratController::postContrat()
{
    // Has to be read before the post, which ends the insert state that it tests.
    const bool inserting = isCreation();
    // A copy of each field as the user left it, taken by field index before the post. It is what
    // the restore works from if the transaction fails later.
    std::vector<Variant> values;
    for (int field = 0; field < m_contrats.fieldCount(); ++field)
        values.push_back(m_contrats.value(field));
    // Tells two failures apart. If post() itself throws, there is nothing to put back; if a later
    // step throws, the dataset takes the row for saved although the database has not kept it.
    bool posted = false;
    try {
        db::Transaction transaction(m_connection);
        m_contrats.post();
        posted = true;
        if (inserting) {
            // One default tier per contract, made with the contract itself.
            db::Query tier(QStringLiteral(
                "INSERT INTO paliers (idcontrat,isdefault,name) SELECT :idcontrat,TRUE,'Default' "
                "WHERE NOT EXISTS (SELECT 1 FROM paliers WHERE idcontrat=:idcontrat AND "
                "isdefault)"));
            // The row has its key by now, so idcontrat() gives the new contract's and not -1. The
            // NOT EXISTS condition keeps the contract to one default tier if it already has one.
            tier.bind(QStringLiteral("idcontrat"), idcontrat());
            m_connection.exec(tier);
        }
        transaction.commit();
    } catch (...) {
        // The transaction object left its scope before this handler runs, so the restore works on
        // the dataset after the database work has been given up.
        if (posted)
            SheetDrop::restorePending(m_contrats, inserting, values, QStringLiteral("idcontrat"));
        // Thrown again so that the sheet stops posting and save() shows the message; swallowing it
        // would let the details be posted without their contract.
        throw;
    }
    if (inserting) {
        // The datasets were bound to the key the sheet opened with, so after an insert they move
        // to the new one: opened on -1 and stored as 57, the nine queries now read 57. The tiers
        // are reopened to show the default tier, which was inserted by SQL behind the dataset's
        // back. The commit is done, so an error from here on no longer undoes the insert.
        const int id = idcontrat();
        rebind(id);
        m_contrats.refresh();
        m_paliers.close();
        m_paliers.open();
    }
}

// Returns false to refuse the change. Otherwise it opens what the tab needs and emits tabPrepared
// once the datasets are ready for its widgets.
bool FicheContratController::tabChanging(int tab)
{
    // The other tabs hold rows that refer to the contract's key, which does not exist before the
    // first save.
    if (tab != TabGeneral && isCreation()) {
        m_notifier.showMessage(Msg_SaveFirst);
        return false;
    }
    auto openAll = [](std::initializer_list<db::Dataset *> datasets) {
        for (db::Dataset *dataset : datasets) {
            // An open dataset is left alone, so coming back to a tab keeps its current row and
            // pending edits.
            if (!dataset->isOpen())
                dataset->open();
        }
    };
    try {
        switch (tab) {
        case TabCanaux:
            openAll({&m_can, &m_basePrix, &m_pays, &m_signes});
            break;
        case TabSupports:
            openAll({&m_sup, &m_cast});
            break;
        case TabEquivalences:
            openAll({&m_eq});
            break;
        case TabTitres:
            openAll({&m_titres, &m_titreContrat});
            break;
        case TabComplements:
            openAll({&m_lcc});
            break;
        case TabProvisions:
            openAll({&m_provisions});
            break;
        default:
            break;
        }
    } catch (const std::exception &e) {
        // A failed open is shown but does not hold the user back: the signal is still emitted and
        // the tab still changes. The dataset stays closed, so the next visit tries again.
        report(e);
    }
    emit tabPrepared(tab);
    return true;
}

// Recognizes the dragged rows by their columns, and the first match decides. The order matters
// when a payload has several of these keys: rows with both idcanalvente and idtitre count as
// channels, and rows with idsupport count as supports whatever else they carry.
FicheContratController::DropKind FicheContratController::dropKind(
    const grid::RowsPayload &payload)
{
    if (payload.column(u"idsupport") >= 0)
        return DropKind::Supports;
    if (payload.column(u"idbeneficiaire") >= 0)
        return DropKind::Beneficiaires;
    if (payload.column(u"idcanalvente") >= 0)
        return DropKind::Canaux;
    if (payload.column(u"idtitre") >= 0)
        return DropKind::Titres;
    return DropKind::None;
}

// Both tests are needed: a sheet without any row is not being created, yet has no key for the
// dropped rows either.
bool FicheContratController::acceptsDrop(const grid::RowsPayload &payload) const
{
    return !isCreation() && idcontrat() >= 0 && dropKind(payload) != DropKind::None;
}

// Expects a query whose first row and column hold the number, such as SELECT COUNT(*). It runs on
// the shared connection, so within a transaction it also sees rows added earlier by that
// transaction.
int FicheContratController::count(const QString &sql, const QList<QPair<QString, int>> &params)
{
    db::Query query(sql);
    for (const auto &[name, value] : params)
        query.bind(name, value);
    return m_connection.exec(query).toInt(0, 0);
}

// Returns how many rows were added. Each handler commits once at its end, so an exception leaves
// none of its rows and the result is 0. The refresh comes after that commit and is skipped when
// nothing changed.
int FicheContratController::drop(const grid::RowsPayload &payload, bool copy)
{
    if (!acceptsDrop(payload))
        return 0;
    int made = 0;
    try {
        switch (dropKind(payload)) {
        case DropKind::Supports:
            made = dropSupports(payload);
            if (made > 0)
                refreshIfOpen(m_cast);
            break;
        case DropKind::Beneficiaires:
            made = dropBeneficiaires(payload);
            // Refreshed without a test because open() has already opened the links, unlike the
            // datasets of the other tabs.
            if (made > 0)
                m_lcb.refresh();
            break;
        case DropKind::Canaux:
            made = dropCanaux(payload, copy);
            if (made > 0)
                refreshIfOpen(m_can);
            break;
        case DropKind::Titres:
            made = dropTitres(payload);
            if (made > 0) {
                refreshIfOpen(m_titreContrat);
                // Adding titles also recalculates the castings, so the supports tab would
                // otherwise show old rows.
                refreshIfOpen(m_cast);
            }
            break;
        case DropKind::None:
            break;
        }
    } catch (const std::exception &e) {
        report(e);
        return 0;
    }
    return made;
}

// A closed dataset needs no refresh: it reads the current rows when its tab is first opened.
void FicheContratController::refreshIfOpen(db::Dataset &dataset)
{
    if (dataset.isOpen())
        dataset.refresh();
}

int FicheContratController::dropSupports(const grid::RowsPayload &payload)
{
    const int id = idcontrat();
    int made = 0;
    db::Transaction transaction(m_connection);
    for (int row : SheetDrop::takenRows(payload)) {
        const int idsupport = SheetDrop::intValue(payload, row, u"idsupport");
        // A negative value stands for a row without a usable key; it is passed over and the rest
        // of the drop continues.
        if (idsupport < 0)
            continue;
        // A casting made by hand (nbtitres NULL or 0) is there already: nothing to add. A
        // computed one gets a hand casting beside it.
        if (count(QStringLiteral("SELECT COUNT(*) cnt FROM castings c WHERE idsupport=:idsupport "
                                 "AND idcontrat=:idcontrat AND COALESCE(nbtitres,0)=0"),
                  {{QStringLiteral("idsupport"), idsupport}, {QStringLiteral("idcontrat"), id}}) >
            0)
            continue;
        // The share starts at 100/100, the whole, and can then be edited in the grid.
        db::Query add(QStringLiteral("INSERT INTO castings (idcontrat,idsupport,proratan,proratad) "
                                     "VALUES (:idcontrat,:idsupport,100,100)"));
        add.bind(QStringLiteral("idcontrat"), id).bind(QStringLiteral("idsupport"), idsupport);
        m_connection.exec(add);
        ++made;
    }
    transaction.commit();
    return made;
}

int FicheContratController::dropBeneficiaires(const grid::RowsPayload &payload)
{
    const int id = idcontrat();
    int made = 0;
    db::Transaction transaction(m_connection);
    for (int row : SheetDrop::takenRows(payload)) {
        const int idbeneficiaire = SheetDrop::intValue(payload, row, u"idbeneficiaire");
        if (idbeneficiaire < 0)
            continue;
        // The count also sees links added earlier in this drop, so a beneficiary who appears twice
        // among the dragged rows is linked once and counted once.
        if (count(QStringLiteral("SELECT COUNT(*) cnt FROM liencontratbenef WHERE "
                                 "idbeneficiaire=:idbeneficiaire AND idcontrat=:idcontrat"),
                  {{QStringLiteral("idbeneficiaire"), idbeneficiaire},
                   {QStringLiteral("idcontrat"), id}}) > 0)
            continue;
        // No share is given here. Unless the table supplies defaults, shareIncomplete() holds for
        // the new link until the share is typed or equalShares() fills it.
        db::Query add(QStringLiteral("INSERT INTO liencontratbenef (idcontrat,idbeneficiaire) "
                                     "VALUES (:idcontrat,:idbeneficiaire)"));
        add.bind(QStringLiteral("idcontrat"), id)
            .bind(QStringLiteral("idbeneficiaire"), idbeneficiaire);
        m_connection.exec(add);
        ++made;
    }
    transaction.commit();
    return made;
}

int FicheContratController::dropCanaux(const grid::RowsPayload &payload, bool copy)
{
    const int id = idcontrat();
    const QList<int> rows = SheetDrop::takenRows(payload);
    if (rows.isEmpty())
        return 0;
    // The first row answers for the whole drop, which supposes that the dragged channels come from
    // one contract. Within the same contract a drop duplicates only with Ctrl held; from another
    // contract the channels are copied either way and the source keeps its own.
    const bool sameContract = SheetDrop::intValue(payload, rows.first(), u"idcontrat") == id;
    if (sameContract && !copy) {
        m_notifier.showMessage(Msg_CtrlToCopy);
        return 0;
    }
    int made = 0;
    db::Transaction transaction(m_connection);
    for (int row : rows) {
        const int idcanalvente = SheetDrop::intValue(payload, row, u"idcanalvente");
        if (idcanalvente < 0)
            continue;
        // The statement copies the whole record and replaces just the named fields, so columns
        // added to canauxvente follow without a change here. The new key comes from the table's
        // sequence, and idpalier is emptied because a tier belongs to one contract.
        db::Query add(QString::fromUtf8(CopyChannelToContract));
        add.bind(QStringLiteral("idcontrat"), id).bind(QStringLiteral("idcanalvente"), idcanalvente);
        // Counts the rows really inserted: a channel deleted since the drag began selects nothing
        // and adds 0.
        made += m_connection.exec(add).affectedRows();
    }
    transaction.commit();
    return made;
}

int FicheContratController::dropTitres(const grid::RowsPayload &payload)
{
    const int id = idcontrat();
    const bool hasRatio = payload.column(u"ratio") >= 0;
    int made = 0;
    db::Transaction transaction(m_connection);
    for (int row : SheetDrop::takenRows(payload)) {
        const int idtitre = SheetDrop::intValue(payload, row, u"idtitre");
        if (idtitre < 0)
            continue;
        // 0 stands for "no ratio" and is stored as NULL below. A dragged 50 stays 50, while a
        // missing column, an empty cell or 0 gives NULL, which attribuer100() can later turn into
        // 100.
        double ratio = 0;
        if (hasRatio) {
            const Variant value = payload.value(row, u"ratio");
            if (!value.isNullOrEmpty())
                ratio = value.toDouble();
        }
        // Reads the title's name instead of a count, because the message quotes it. A title
        // already on the contract is reported and left as it is, and the remaining ones are still
        // added.
        db::Query present(QStringLiteral("SELECT nom FROM titrecontrat tc JOIN titres t ON "
                                         "t.idtitre=tc.idtitre WHERE tc.idcontrat=:idcontrat AND "
                                         "tc.idtitre=:idtitre"));
        present.bind(QStringLiteral("idcontrat"), id).bind(QStringLiteral("idtitre"), idtitre);
        const db::Result found = m_connection.exec(present);
        if (found.rowCount() > 0) {
            m_notifier.showError(QString(Msg_TitrePresent).arg(found.text(0, 0)));
            continue;
        }
        db::Query add(QStringLiteral("INSERT INTO titrecontrat (idcontrat,idtitre,ratio) VALUES "
                                     "(:idcontrat,:idtitre,:ratio)"));
        add.bind(QStringLiteral("idcontrat"), id)
            .bind(QStringLiteral("idtitre"), idtitre)
            .bind(QStringLiteral("ratio"), ratio == 0 ? db::Param::null() : db::Param(ratio));
        m_connection.exec(add);
        ++made;
    }
    // Run once after the loop and before the commit, so that the recalculation sees the new titles
    // and is stored or undone along with them.
    if (made > 0)
        CodeTable(m_connection, m_notifier).RecalculCastings(-1);
    transaction.commit();
    return made;
}

// The channel stays pending in the dataset until it is posted, so cancelling leaves nothing in the
// database. The dataset is opened first because this can be called before its tab has been
// visited.
void FicheContratController::newChannel()
{
    try {
        if (!m_can.isOpen())
            m_can.open();
        m_can.insert();
        m_can.setValue(u"gerersupports", Variant(true));
        m_can.setValue(u"gerertitres", Variant(true));
    } catch (const std::exception &e) {
        report(e);
    }
}

bool FicheContratController::deleteChannel()
{
    if (!m_can.isOpen() || m_can.currentRow() < 0)
        return false;
    if (m_notifier.confirm(Ask_DeleteCanal, ConfirmButtons::YesNo) != ConfirmResult::Yes)
        return false;
    try {
        // A row still being inserted does not exist in the database, so cancelling the insert is
        // enough; a stored row has to be removed.
        if (m_can.state() == db::Dataset::State::Insert) {
            m_can.cancel();
            return true;
        }
        m_can.remove();
    } catch (const std::exception &e) {
        return report(e);
    }
    return true;
}

void FicheContratController::duplicateChannel()
{
    if (!m_can.isOpen() || m_can.currentRow() < 0)
        return;
    try {
        // The copy is made by SQL from the stored row. Without this post it would miss the edits
        // on screen, and a new channel would have no key to copy from.
        if (RecordSheetController::isPending(&m_can))
            m_can.post();
        db::Query copy(QString::fromUtf8(DuplicateChannel));
        copy.bind(QStringLiteral("idcanalvente"), m_can.value(u"idcanalvente").toInt());
        m_connection.exec(copy);
        m_can.refresh();
    } catch (const std::exception &e) {
        report(e);
    }
}

// No tier, or a tier where the field is empty, counts as false.
bool FicheContratController::tierOnAmounts() const
{
    if (!m_paliers.isOpen() || m_paliers.currentRow() < 0)
        return false;
    const Variant value = m_paliers.value(u"assessonamounts");
    return !value.isNullOrEmpty() && value.toBool();
}

void FicheContratController::newTier()
{
    try {
        m_paliers.insert();
        m_paliers.setValue(u"idcontrat", Variant(idcontrat()));
        // The default tier is the one made by postContrat(); tiers added by hand must not become a
        // second one.
        m_paliers.setValue(u"isdefault", Variant(false));
    } catch (const std::exception &e) {
        report(e);
    }
}

// Asks no question, unlike the other deletions with a confirmation. The default tier is refused
// without a message, so that the contract keeps it.
bool FicheContratController::deleteTier()
{
    if (!m_paliers.isOpen() || m_paliers.currentRow() < 0)
        return false;
    const Variant isDefault = m_paliers.value(u"isdefault");
    if (!isDefault.isNullOrEmpty() && isDefault.toBool())
        return false;
    try {
        if (m_paliers.state() == db::Dataset::State::Insert)
            m_paliers.cancel();
        else
            m_paliers.remove();
    } catch (const std::exception &e) {
        return report(e);
    }
    return true;
}

// Gives each linked beneficiary the share 1/nb: with three links each gets 1/3, which adds up
// exactly where rounded percentages would not. Shares already typed are overwritten.
void FicheContratController::equalShares()
{
    const int id = idcontrat();
    if (id < 0)
        return;
    try {
        // A link still being edited must be stored first, or it would be left out of both the
        // count and the update: two stored links and one pending would give 1/2 instead of 1/3.
        if (RecordSheetController::isPending(&m_lcb))
            m_lcb.post();
        const int nb = count(QStringLiteral("SELECT COUNT(*) cnt FROM liencontratbenef WHERE "
                                            "idcontrat=:idcontrat"),
                             {{QStringLiteral("idcontrat"), id}});
        if (nb > 0) {
            db::Query update(QStringLiteral("UPDATE liencontratbenef SET proratan=1,proratad=:nb "
                                            "WHERE idcontrat=:idcontrat"));
            update.bind(QStringLiteral("nb"), nb).bind(QStringLiteral("idcontrat"), id);
            m_connection.exec(update);
        }
        m_lcb.refresh();
    } catch (const std::exception &e) {
        report(e);
    }
}

void FicheContratController::refreshBeneficiaires()
{
    try {
        m_lcb.refresh();
        m_beneficiaires.refresh();
    } catch (const std::exception &e) {
        report(e);
    }
}

// A share needs both its numerator and its denominator, so one empty part is enough. A row outside
// the list gives false, so callers need not check the range.
bool FicheContratController::shareIncomplete(int row) const
{
    if (!m_lcb.isOpen() || row < 0 || row >= m_lcb.rowCount())
        return false;
    return m_lcb.value(row, m_lcb.fieldIndex(u"proratan")).isNullOrEmpty() ||
           m_lcb.value(row, m_lcb.fieldIndex(u"proratad")).isNullOrEmpty();
}

void FicheContratController::newBeneficiaire()
{
    try {
        m_lcb.insert();
        m_lcb.setValue(u"idcontrat", Variant(idcontrat()));
    } catch (const std::exception &e) {
        report(e);
    }
}

// Fills only the empty ratios of this contract; a ratio already given, even 0, is kept. A pending
// row is posted first so that the SQL reaches it too.
void FicheContratController::attribuer100()
{
    const int id = idcontrat();
    if (id < 0)
        return;
    try {
        if (RecordSheetController::isPending(&m_titreContrat))
            m_titreContrat.post();
        db::Query update(QStringLiteral(
            "UPDATE titrecontrat SET ratio=100 WHERE ratio IS NULL AND idcontrat=:idcontrat"));
        update.bind(QStringLiteral("idcontrat"), id);
        m_connection.exec(update);
        refreshIfOpen(m_titreContrat);
    } catch (const std::exception &e) {
        report(e);
    }
}

void FicheContratController::refreshTitres()
{
    try {
        if (!m_titreContrat.isOpen())
            m_titreContrat.open();
        m_titreContrat.refresh();
    } catch (const std::exception &e) {
        report(e);
    }
}

// Starts a casting with just the contract filled in; the support and its share remain to be
// entered before the post.
void FicheContratController::rattacher()
{
    try {
        if (!m_cast.isOpen())
            m_cast.open();
        m_cast.insert();
        m_cast.setValue(u"idcontrat", Variant(idcontrat()));
    } catch (const std::exception &e) {
        report(e);
    }
}

// Removes the casting, the link between support and contract. The support itself stays, since
// castings is the only table this dataset updates.
bool FicheContratController::detacher()
{
    if (!m_cast.isOpen() || m_cast.currentRow() < 0)
        return false;
    if (m_notifier.confirm(Ask_Detach, ConfirmButtons::YesNo) != ConfirmResult::Yes)
        return false;
    try {
        if (m_cast.state() == db::Dataset::State::Insert)
            m_cast.cancel();
        else
            m_cast.remove();
    } catch (const std::exception &e) {
        return report(e);
    }
    return true;
}

void FicheContratController::ajouterEquivalence()
{
    try {
        if (!m_eq.isOpen())
            m_eq.open();
        m_eq.insert();
        m_eq.setValue(u"idcontrat", Variant(idcontrat()));
    } catch (const std::exception &e) {
        report(e);
    }
}

bool FicheContratController::supprimerEquivalence()
{
    if (!m_eq.isOpen() || m_eq.currentRow() < 0)
        return false;
    if (m_notifier.confirm(Ask_DeleteEquivalence, ConfirmButtons::YesNo) != ConfirmResult::Yes)
        return false;
    try {
        // As with channels, an equivalence not yet posted is dropped from the dataset alone,
        // without touching the database.
        if (m_eq.state() == db::Dataset::State::Insert)
            m_eq.cancel();
        else
            m_eq.remove();
    } catch (const std::exception &e) {
        return report(e);
    }
    return true;
}

void FicheContratController::newCategorie()
{
    try {
        if (!m_lcc.isOpen())
            m_lcc.open();
        m_lcc.insert();
        m_lcc.setValue(u"idcontrat", Variant(idcontrat()));
    } catch (const std::exception &e) {
        report(e);
    }
}

// Like the other additions, this leaves a pending row which save() stores and annuler() drops; an
// error while opening or inserting is shown and ends the action.
void FicheContratController::newProvision()
{
    try {
        if (!m_provisions.isOpen())
            m_provisions.open();
        m_provisions.insert();
        m_provisions.setValue(u"idcontrat", Variant(idcontrat()));
    } catch (const std::exception &e) {
        report(e);
    }
}
