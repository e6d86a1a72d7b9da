/*
 * Holds the data behind one project's record sheet and applies the user's actions to the database.
 * The project row is the master: supports, titles and sales are linked to it by idprojet, and are
 * opened only when their tab is first shown. Saving goes through the sheet controller, which calls
 * back into postProjet so that a newly inserted project's key reaches the dependent datasets.
 * Attaching and detaching bypass the datasets: they run UPDATE statements on the connection, then
 * refresh the lists. Database errors caught here are shown through the notifier and turned into a
 * false or a count.
 */
#include "catalogue/ficheprojetcontroller.h"

#include "catalogue/sheetdrop.h"

#include "core/globaltables.h"

#include "platform/db/connection.h"
#include "platform/db/transaction.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <exception>

namespace {

// The # operator turns the constant's name into the end of its resource key, so Caption_New is
// looked up as "@FFicheProjet.Caption_New". Renaming a constant therefore changes its key.
#define RS(item, french) const ui::ResourceString item("@FFicheProjet." #item, french)
RS(Msg_DragSupport, "Vous devez faire glisser un support ici");
RS(Ask_WithTitres,
   "Souhaitez-vous également rattacher les titres liés à ce support à ce projet ?");
RS(Ask_SaveVentes, "Voulez-vous enregistrer les modifications apportées à ces ventes projet ?");
RS(Ask_SaveProjet, "Voulez-vous enregistrer les modifications apportées à ce projet ?");
RS(Ask_DetachSupports, "Voulez-vous détacher de ce projet les %1 supports sélectionnés ?");
RS(Ask_DetachTitres, "Voulez-vous détacher de ce projet les %1 titres sélectionnés ?");
RS(Caption_New, "Fiche projet");
RS(Caption_Projet, "Projet %1");
#undef RS

const QList<QPair<QString, QString>> ProjetLink{{QStringLiteral("idprojet"),
                                                 QStringLiteral("idprojet")}};

} // namespace

// Only configures the datasets; no query runs until open() or tabChanged().
FicheProjetController::FicheProjetController(db::Connection &connection, Notifier &notifier,
                                             GlobalTables *tables, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_notifier(notifier)
    , m_tables(tables)
    , m_projets(connection)
    , m_sup(connection)
    , m_titres(connection)
    , m_ventes(connection)
    , m_ctr(connection)
    , m_genres(connection)
    , m_sheet(notifier)
{
    m_projets.setSql(QStringLiteral("SELECT *\nFROM projets\nWHERE idprojet = :idprojet"));
    m_projets.setUpdateTable(QStringLiteral("projets"), {QStringLiteral("idprojet")});
    // The LEFT JOIN keeps supports that have no type; their typesupport is then null.
    m_sup.setSql(QStringLiteral("SELECT s.idsupport,s.ref,s.nom, ts.nom as typesupport\n"
                                "FROM supports s\nLEFT JOIN typessupports ts USING(idtypesupport)\n"
                                "WHERE s.idprojet=:idprojet"));
    m_sup.setKeyFields({QStringLiteral("idsupport")});
    m_sup.setMaster(&m_projets, ProjetLink);
    m_titres.setSql(QStringLiteral("SELECT t.idtitre, t.nom, t.interprete\nFROM titres t\n"
                                   "WHERE t.idprojet=:idprojet"));
    m_titres.setKeyFields({QStringLiteral("idtitre")});
    m_titres.setMaster(&m_projets, ProjetLink);
    m_ventes.setSql(QStringLiteral("SELECT *\nFROM ventesprojets\nWHERE idprojet=:idprojet"));
    m_ventes.setUpdateTable(QStringLiteral("ventesprojets"), {QStringLiteral("idvp")});
    m_ventes.setMaster(&m_projets, ProjetLink);
    // Inner joins: a contract without a beneficiary does not appear in this list. It has no
    // master, so it offers contracts whatever the project.
    m_ctr.setSql(QStringLiteral("SELECT c.idcontrat, c.numero, b.nom\nFROM contrats c\n"
                                "JOIN liencontratbenef lcb USING(idcontrat)\n"
                                "JOIN beneficiaires b USING(idbeneficiaire)\n"
                                "ORDER BY b.nom,c.numero"));
    m_ctr.setKeyFields({QStringLiteral("idcontrat")});
    m_genres.setSql(QStringLiteral("SELECT idgenremusical, libelle FROM GenresMusicaux"));
    m_genres.setKeyFields({QStringLiteral("idgenremusical")});

    m_sheet.setPostOrder({&m_projets});
    m_sheet.setCancelOrder({&m_projets});
    m_sheet.setClosingQuestions({{&m_ventes, -1, true, Ask_SaveVentes},
                                 {&m_projets, -1, false, Ask_SaveProjet}});
    // The project must be posted through postProjet rather than directly, or a new project's key
    // would not be passed to the other datasets and the shared lookup would keep its old rows.
    m_sheet.setPoster(&m_projets, [this] { postProjet(); });
}

void FicheProjetController::open(int idprojet)
{
    // All four are bound now although only the project is opened, so that tabChanged can later
    // open the others without knowing the id.
    for (db::Dataset *dataset : {&m_projets, &m_sup, &m_titres, &m_ventes})
        dataset->bind(QStringLiteral("idprojet"), idprojet);
    m_projets.open();
    m_genres.open();
}

// Gives -1 when the dataset is closed, has no current row, or the row has no key yet, as may be
// the case during an insert. Callers test for a negative value.
int FicheProjetController::idprojet() const
{
    if (!m_projets.isOpen() || m_projets.currentRow() < 0)
        return -1;
    const Variant id = m_projets.value(u"idprojet");
    return id.isNullOrEmpty() ? -1 : id.toInt();
}

QString FicheProjetController::caption() const
{
    if (!m_projets.isOpen() || m_projets.currentRow() < 0)
        return Caption_New;
    return QString(Caption_Projet).arg(SheetDrop::text(m_projets.value(u"nom")));
}

void FicheProjetController::postProjet()
{
    // Must be read before post(), since the state it tests is the one that posting ends.
    const bool inserting = m_projets.state() == db::Dataset::State::Insert;
    m_projets.post();
    if (inserting) {
        // The datasets were bound to the id given to open(), which is -1 for a new project.
        // Without this they would go on filtering on that id instead of the one just stored.
        for (db::Dataset *dataset : {&m_projets, &m_sup, &m_titres, &m_ventes})
            dataset->bind(QStringLiteral("idprojet"), idprojet());
    }
    // The title and support sheets' project drop-downs show the new name at once.
    if (m_tables && m_tables->qProjets().isOpen())
        m_tables->qProjets().refresh();
}

bool FicheProjetController::save()
{
    try {
        m_sheet.postAll();
    } catch (const std::exception &e) {
        m_notifier.showError(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void FicheProjetController::annuler()
{
    m_sheet.cancelAll();
}

// Each dataset is opened at most once per tab need: later visits find it open and keep the rows
// already loaded. The general tab needs nothing here, as open() has loaded its data.
void FicheProjetController::tabChanged(int tab)
{
    try {
        if (tab == TabTitres && !m_titres.isOpen())
            m_titres.open();
        if (tab == TabSupports && !m_sup.isOpen())
            m_sup.open();
        if (tab == TabCumulVentes) {
            if (!m_ctr.isOpen())
                m_ctr.open();
            if (!m_ventes.isOpen())
                m_ventes.open();
        }
    } catch (const std::exception &e) {
        m_notifier.showError(QString::fromUtf8(e.what()));
    }
}

// Returns 0 without asking anything when the project has no key yet, because there would be no id
// to write in the supports.
int FicheProjetController::dropSupports(const grid::RowsPayload &payload)
{
    const int id = idprojet();
    if (id < 0)
        return 0;
    if (payload.column(u"idsupport") < 0) {
        m_notifier.showMessage(Msg_DragSupport);
        return 0;
    }
    // Asked before the transaction starts, so that no transaction stays open while the user
    // thinks. One answer holds for the whole drop.
    const bool withTitres = m_notifier.confirm(Ask_WithTitres, ConfirmButtons::YesNo) ==
                            ConfirmResult::Yes;
    int attached = 0;
    try {
        // Opened here because the tab may never have been shown, and the refreshes after the
        // commit need open datasets.
        if (!m_sup.isOpen())
            m_sup.open();
        if (withTitres && !m_titres.isOpen())
            m_titres.open();
        // The whole drop in one transaction: a failure leaves every support where it was.
        db::Transaction transaction(m_connection);
        for (int row : SheetDrop::takenRows(payload)) {
            // A row without a usable id is skipped and not counted: ids 12, -1 and 15 give two
            // supports updated and a result of 2.
            const int idsupport = SheetDrop::intValue(payload, row, u"idsupport");
            if (idsupport < 0)
                continue;
            db::Query support(
                QStringLiteral("UPDATE supports SET idprojet=:idprojet WHERE idsupport=:idsupport"));
            support.bind(QStringLiteral("idprojet"), id).bind(QStringLiteral("idsupport"), idsupport);
            m_connection.exec(support);
            if (withTitres) {
                // Reaches the titles through the titresupport link table. There is no condition on
                // the title's current project, so a title already attached to another one moves to
                // this one.
                db::Query titres(QStringLiteral(
                    "UPDATE titres t SET idprojet=:idprojet FROM titresupport ts WHERE "
                    "ts.idsupport=:idsupport AND ts.idtitre=t.idtitre "));
                titres.bind(QStringLiteral("idprojet"), id)
                    .bind(QStringLiteral("idsupport"), idsupport);
                m_connection.exec(titres);
            }
            ++attached;
        }
        transaction.commit();
    } catch (const std::exception &e) {
        m_notifier.showError(QString::fromUtf8(e.what()));
        return 0;
    }
    // Reached only after the commit, so the lists show what was really stored.
    if (attached > 0) {
        m_sup.refresh();
        if (withTitres)
            m_titres.refresh();
    }
    return attached;
}

int FicheProjetController::detachSupports(const QList<int> &idsupports)
{
    return detach(QStringLiteral("supports"), QStringLiteral("idsupport"), idsupports, m_sup);
}

int FicheProjetController::detachTitres(const QList<int> &idtitres)
{
    return detach(QStringLiteral("titres"), QStringLiteral("idtitre"), idtitres, m_titres);
}

// Shared by supports and titles. The table and key names are inserted as text because SQL
// identifiers cannot be bound; they must stay fixed literals from the callers, never user input.
// The ids are bound as one array.
int FicheProjetController::detach(const QString &table, const QString &key, const QList<int> &ids,
                                  db::Dataset &dataset)
{
    if (ids.isEmpty())
        return 0;
    const QString question = table == QLatin1String("supports") ? Ask_DetachSupports
                                                                 : Ask_DetachTitres;
    if (m_notifier.confirm(question.arg(ids.size()), ConfirmButtons::YesNo) != ConfirmResult::Yes)
        return 0;
    int detached = 0;
    try {
        // The test on idprojet leaves alone rows that have since moved to another project. With
        // five ids of which two have moved, three rows are cleared and 3 is returned, although the
        // question said five.
        db::Query update(QStringLiteral("UPDATE %1 SET idprojet=NULL WHERE %2 = ANY(:ids) AND "
                                        "idprojet=:idprojet")
                             .arg(table, key));
        update.bind(QStringLiteral("ids"), ids).bind(QStringLiteral("idprojet"), idprojet());
        detached = int(m_connection.exec(update).affectedRows());
        dataset.refresh();
    } catch (const std::exception &e) {
        m_notifier.showError(QString::fromUtf8(e.what()));
    }
    return detached;
}
