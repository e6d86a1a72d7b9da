/*
 * Loads and serves the rows of three review lists: balances per beneficiary and company, sales in
 * error, and the debug trace. Each list is a row source filled by a query and read through a
 * GridView pointer, which starts on the object's own view and moves when another is attached.
 * Checks live in the view, while pay decisions and order numbers live in the summary source;
 * summaryRow and checkedRows bring them together by row number. The queries read tmpbenef,
 * tmplistebenefs, tmperrors and debug, so these tables must exist on the connection when a list is
 * loaded. Double-clicks leave through the record opener given at construction.
 */
#include "statements/statementreview.h"

#include "core/salesnarrowingsheet.h"
#include "core/tabbedrecordsheet.h"

#include "platform/db/connection.h"

#include <QWidget>

namespace {

// Unique per summary row because summarySql joins both ids: beneficiary 12 with company 3 gives
// "12-3".
const QString KeyField = QStringLiteral("cle");

} // namespace

StatementReview::StatementReview(db::Connection &shared, RecordOpener openRecord, QObject *parent)
    : QObject(parent)
    , m_connection(shared)
    , m_openRecord(std::move(openRecord))
{
    // Going through the attach methods gives the object's own views the same key, source and
    // signal setup as a window's view, so the class works before any window exists.
    attachSummaryView(m_ownSummaryView);
    attachErrorsView(m_ownErrorsView);
    attachDebugView(m_ownDebugView);
}

QString StatementReview::summarySql()
{
    // The first step sums the work lines to one row per beneficiary and company; the columns taken
    // from l are per beneficiary and so repeat on each company's row. A line's share is brut *
    // partn / partd: 200 with 1/4 adds 50 to brutbenef. A zero partd becomes null, which SUM skips
    // instead of failing on a division by zero. The name falls back from postal recipient to full
    // name to the beneficiary's own name, an empty recipient counting as missing.
    return QStringLiteral(
        "WITH b AS (SELECT t.idbeneficiaire, t.idsoc AS idsociete, SUM(t.brut) AS brut, "
        "public.arrondis(SUM(t.brut * t.partn / NULLIF(t.partd, 0))) AS brutbenef, "
        "SUM(t.solde) AS solde FROM tmpbenef t "
        "WHERE t.idbeneficiaire IN (SELECT idbeneficiaire FROM tmplistebenefs) "
        "GROUP BY t.idbeneficiaire, t.idsoc) "
        "SELECT b.idbeneficiaire || '-' || b.idsociete AS cle, b.idbeneficiaire, b.idsociete, "
        "COALESCE(NULLIF(a.postalrecipient, ''), a.fullname, bf.nom) AS nom, bf.comment_short, "
        "COALESCE(a.wantsenglish, false) AS enanglais, a.email, "
        "''::text AS numbondecommande, b.brut, b.solde, ''::text AS paiement, "
        "0::smallint AS dowepay, "
        "l.brutp, l.brutn, l.reserves, l.isdone, l.soldectr, b.brutbenef, "
        "s.nom AS nomsociete, bf.numerocomptable, bf.objetdecompte, bf.calcchargessociales, "
        "bf.calctva, ar.nom AS nomartiste, a.address, a.isforeign AS isetranger, "
        "a.intracommunityvatnumber AS numtvaintracomm, a.socialsecuritynumber AS numsecu, "
        "a.iscompany AS issociete, a.withholdingtax AS prelevementsource, "
        "COALESCE(a.disablenotifications, false) AS disablenotifications, s.idrealm, "
        "s.seuilsurbrut, "
        "ARRAY(SELECT la.idannuaire FROM public.liensbenefsannuaire la "
        "WHERE la.idbeneficiaire = b.idbeneficiaire ORDER BY 1) AS idannuaires, "
        "ARRAY(SELECT la.idannuaire FROM public.liensbenefsannuaire la "
        "WHERE la.idbeneficiaire = s.idbenefsolorealm ORDER BY 1) AS idannuaires2, "
        "n.calculercotisations, n.csgi, n.csgni, n.rds, n.prelsoc, n.capssolidarite, "
        "n.capsrsa, n.preluniquesolidarite, n.withholdingtax, n.tva "
        "FROM b JOIN tmplistebenefs l USING (idbeneficiaire) "
        "JOIN beneficiaires bf USING (idbeneficiaire) "
        "LEFT JOIN artists ar ON ar.idad = bf.idad "
        "LEFT JOIN public.annuaire a ON a.idannuaire = bf.idannuaire_main "
        "JOIN societes s ON s.idsociete = b.idsociete "
        "LEFT JOIN calculate_net_mirvo() n ON n.idbeneficiaire = b.idbeneficiaire "
        "AND n.idsoc = b.idsociete "
        "ORDER BY upper(COALESCE(NULLIF(a.postalrecipient, ''), a.fullname, bf.nom)), "
        "b.idsociete");
}

QString StatementReview::errorsSql()
{
    // Left joins keep an error row whose contract, title, support or other key is null or unknown;
    // inner joins would hide it and the list would no longer agree with errorCount.
    return QStringLiteral(
        "SELECT e.ser, e.idvente, c.numero AS contrat, e.typ, d.nom AS distributeur, "
        "td.libelle AS typedistributeur, p.pays, e.qte, e.montant, t.nom AS titre, "
        "s.nom AS support, e.msg, e.idcontrat, e.idtitre, e.idsupport "
        "FROM tmperrors e "
        "LEFT JOIN contrats c ON c.idcontrat = e.idcontrat "
        "LEFT JOIN distributeurs d ON d.iddistributeur = e.iddistributeur "
        "LEFT JOIN typesdistributeurs td ON td.idtypedistributeur = e.idtypedistributeur "
        "LEFT JOIN pays p ON p.idpays = e.idpays "
        "LEFT JOIN titres t ON t.idtitre = e.idtitre "
        "LEFT JOIN supports s ON s.idsupport = e.idsupport "
        "ORDER BY e.ser");
}

// --- Summary

void StatementReview::setupSummaryView(grid::GridView &view)
{
    view.setKeyField(KeyField);
    view.setGroupFields({QStringLiteral("nomsociete")});
    view.setSort({{QStringLiteral("nom"), Qt::AscendingOrder}});
}

void StatementReview::attachSummaryView(grid::GridView &view)
{
    // Without this the replaced view would go on raising summaryChanged for checks that
    // checkedRows no longer reads. On the first call the pointer already names the object's own
    // view, and there is simply nothing to disconnect.
    if (m_summaryView)
        disconnect(m_summaryView, nullptr, this, nullptr);
    // Checks are not carried over: from here on checkedRows and checkedCount read the new view's
    // selection.
    m_summaryView = &view;
    setupSummaryView(view);
    view.setSource(&m_benef);
    connect(&view, &grid::GridView::selectionChanged, this, &StatementReview::summaryChanged);
}

void StatementReview::loadSummary()
{
    // The checks belong to the old rows, so they go before the source is refilled.
    m_summaryView->clearSelection();
    m_benef.load(m_connection.exec(summarySql()));
    // A view of its own has no columns yet: the grouping needs the company's.
    if (m_summaryView->columnIndex(u"nomsociete") < 0) {
        m_summaryView->createColumnsFromSource();
        m_summaryView->rebuild();
    }
    m_summaryView->clearSelection();
    // Sent explicitly because the rows and decisions are new even when no check changed.
    emit summaryChanged();
}

void StatementReview::setDecision(int row, int decision)
{
    m_benef.setDecision(row, decision);
    emit summaryChanged();
}

void StatementReview::payButtonClicked(int row, int button)
{
    // Shifts the button index to the stored decision: 0 "Non" gives -1, 1 "Seuil" gives 0 and 2
    // "Payer" gives 1.
    setDecision(row, button - 1);
}

void StatementReview::BAllClick()
{
    m_summaryView->selectAll(true);
}

void StatementReview::BNoneClick()
{
    m_summaryView->clearSelection();
}

void StatementReview::BSelectedClick()
{
    // A negative focused row means that no row has the focus, and nothing is checked.
    if (m_summaryView->focusedRow() >= 0)
        m_summaryView->setRowSelected(m_summaryView->focusedRow(), true);
}

int StatementReview::checkedCount() const
{
    return m_summaryView->selectedCount();
}

StatementReview::Row StatementReview::summaryRow(int row) const
{
    // There is no range check here: callers must pass a valid row of the summary source, the same
    // index serving the query result, the decision and the order number.
    const db::Result &result = m_benef.result();
    Row r;
    r.idbeneficiaire = result.toInt(row, u"idbeneficiaire");
    r.idsociete = result.toInt(row, u"idsociete");
    r.decision = m_benef.decision(row);
    r.orderNumber = m_benef.orderNumber(row);
    return r;
}

QList<StatementReview::Row> StatementReview::checkedRows() const
{
    QList<Row> rows;
    for (int row : m_summaryView->selectedRows())
        rows << summaryRow(row);
    return rows;
}

void StatementReview::previewButtonClicked(int row, int button)
{
    if (!previewStatement || row < 0 || row >= m_benef.rowCount())
        return;
    // Button 0 asks for 'A'; any other index asks for 'M'.
    previewStatement(summaryRow(row), button == 0 ? QLatin1Char('A') : QLatin1Char('M'));
}

void StatementReview::summaryDoubleClick(int row)
{
    if (row < 0 || row >= m_benef.rowCount() || !m_openRecord)
        return;
    m_openRecord(QStringLiteral("idbeneficiaire"),
                 m_benef.result().value(row, u"idbeneficiaire"));
}

// --- Errors

void StatementReview::attachErrorsView(grid::GridView &view)
{
    // Unlike the summary view, no signal is connected here, so the view being replaced needs no
    // disconnecting.
    m_errorsView = &view;
    view.setKeyField(QStringLiteral("ser"));
    view.setSource(&m_errors);
}

void StatementReview::openErrors()
{
    m_errors.setResult(m_connection.exec(errorsSql()));
    // Set only once the result is in place, because the row methods below rely on this flag before
    // reading it.
    m_errorsOpen = true;
}

void StatementReview::closeErrors()
{
    // Selected rows are dropped while the result they point into still exists.
    m_errorsView->clearSelection();
    m_errors.setResult(db::Result());
    m_errorsOpen = false;
}

int StatementReview::errorCount() const
{
    // Counts in the database, so the number is available without opening the list.
    return m_connection.exec(QStringLiteral("SELECT COUNT(*) FROM tmperrors")).toInt(0, 0);
}

void StatementReview::errorDoubleClick(int row, const QString &field)
{
    if (!m_errorsOpen || row < 0 || row >= m_errors.rowCount() || !m_openRecord)
        return;
    const db::Result &r = m_errors.result();
    // Lower case makes the comparisons below independent of how the column's field is spelled.
    const QString name = field.toLower();
    auto key = [&](const char *column) { return r.value(row, QString::fromLatin1(column)); };
    // Narrows only when a sheet was opened, the error row names a sale and the sheet implements
    // SalesNarrowingSheet; otherwise the sheet stays as it opened.
    auto narrow = [&](QWidget *sheet) {
        if (!sheet || r.isNull(row, u"idvente"))
            return;
        if (auto *sales = dynamic_cast<SalesNarrowingSheet *>(sheet))
            sales->narrowSalesToSale(r.toInt(row, u"idvente"));
    };
    // The visible columns show names or numbers, but the sheet is opened by the id from the same
    // row. A field with no branch here, such as msg or pays, does nothing.
    if (name == QLatin1String("idvente")) {
        if (!key("idvente").isNull())
            m_openRecord(QStringLiteral("idvente"), key("idvente"));
    } else if (name == QLatin1String("contrat") || name == QLatin1String("idcontrat")) {
        if (!key("idcontrat").isNull())
            m_openRecord(QStringLiteral("idcontrat"), key("idcontrat"));
    } else if (name == QLatin1String("typedistributeur")) {
        if (key("idcontrat").isNull())
            return;
        QWidget *sheet = m_openRecord(QStringLiteral("idcontrat"), key("idcontrat"));
        // The cast gives null for a missing sheet as well as for one without tabs, so no separate
        // check is needed. Tabs count from 0.
        if (auto *tabs = dynamic_cast<TabbedRecordSheet *>(sheet))
            tabs->showSheetTab(1);
    } else if (name == QLatin1String("titre") || name == QLatin1String("idtitre")) {
        if (!key("idtitre").isNull())
            narrow(m_openRecord(QStringLiteral("idtitre"), key("idtitre")));
    } else if (name == QLatin1String("support") || name == QLatin1String("idsupport")) {
        if (key("idsupport").isNull())
            return;
        QWidget *sheet = m_openRecord(QStringLiteral("idsupport"), key("idsupport"));
        if (processEvents)
            processEvents();
        // Has to come after the pending events, or the sheet could fill its views after the
        // narrowing.
        narrow(sheet);
    }
}

bool StatementReview::isNotice(int row) const
{
    if (!m_errorsOpen || row < 0 || row >= m_errors.rowCount())
        return false;
    return m_errors.result().text(row, u"typ") == QLatin1String("TARDIVE");
}

QList<int> StatementReview::selectedErrorSales() const
{
    QList<int> sales;
    if (!m_errorsOpen)
        return sales;
    const db::Result &r = m_errors.result();
    for (int row : m_errorsView->selectedRows()) {
        // Rows without a sale are skipped, so the list can be shorter than the selection; a sale
        // named by two selected rows appears twice.
        if (!r.isNull(row, u"idvente"))
            sales << r.toInt(row, u"idvente");
    }
    return sales;
}

// --- Trace

void StatementReview::attachDebugView(grid::GridView &view)
{
    m_debugView = &view;
    view.setKeyField(QStringLiteral("ser"));
    view.setSource(&m_debug);
}

void StatementReview::openDebug()
{
    // The columns follow the table, but two are relied on: ser as the view's key and t for the
    // filter.
    m_debug.setResult(m_connection.exec(QStringLiteral("SELECT * FROM debug ORDER BY ser")));
}

void StatementReview::setDebugFilter(const QString &text)
{
    if (text.isEmpty()) {
        // Empty conditions and an empty caption remove the filter.
        m_debugView->setCodeFilter({}, {});
        return;
    }
    // The condition does the filtering on column t, and the second argument words it as text:
    // "abc" gives [T] LIKE '%abc%', the outer percent signs staying literal around the replaced
    // %1.
    m_debugView->setCodeFilter({{QStringLiteral("t"), grid::FilterOperator::Contains, text}},
                               QStringLiteral("[T] LIKE '%%1%'").arg(text));
}
