#pragma once

#include "statements/summaryrowsource.h"

#include "platform/grid/gridview.h"
#include "platform/grid/resultrowsource.h"
#include "platform/value/variant.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace db {
class Connection;
}

// The review pages of the statements wizard without their widgets: the summary of balances
// per beneficiary and company (qBenef) with its check column and pay decisions, the sales the
// calculation could not take (qErrors) with the record sheets they lead to, and the trace of
// the server functions (qDebug) with its filter. Each page's grid rules live in a GridView:
// its own until the window attaches the view of the grid that shows it.
class StatementReview : public QObject
{
    Q_OBJECT

public:
    // Opens the record sheet of a key column's value and gives the window (nullptr for none).
    using RecordOpener = std::function<QWidget *(const QString &key, const Variant &value)>;

    StatementReview(db::Connection &shared, RecordOpener openRecord, QObject *parent = nullptr);

    // --- Summary
    SummaryRowSource &benef() { return m_benef; }
    grid::GridView &summaryView() { return *m_summaryView; }
    void attachSummaryView(grid::GridView &view);
    // Reads the summary again: every decision "Selon seuil", nothing checked.
    void loadSummary();
    void setDecision(int row, int decision);
    // "Pay ?" buttons of a row: 0 "Non", 1 "Seuil", 2 "Payer".
    void payButtonClicked(int row, int button);
    void BAllClick();
    void BNoneClick();
    // Checks the focused row (the grid's selected row; the multi-selection is the check column).
    void BSelectedClick();
    int checkedCount() const;
    struct Row
    {
        int idbeneficiaire = 0;
        int idsociete = 0;
        int decision = 0;
        QString orderNumber;
    };
    // The checked rows in the order they were checked.
    QList<Row> checkedRows() const;
    // The beneficiary key of a summary row (its sheet on a double-click).
    void summaryDoubleClick(int row);
    // The statement of one summary row, prepared and shown ('A') or exported as the PDF of
    // an e-mail without sending it ('M'): the printed statement joins here. Unset: the
    // window shows no preview buttons.
    std::function<void(const Row &row, QChar letter)> previewStatement;
    // "Aperçu" buttons of a row: 0 the statement, 1 the e-mail PDF.
    void previewButtonClicked(int row, int button);
    Row summaryRow(int row) const;

    // --- Errors
    grid::ResultRowSource &errors() { return m_errors; }
    grid::GridView &errorsView() { return *m_errorsView; }
    void attachErrorsView(grid::GridView &view);
    void openErrors();
    void closeErrors();
    bool errorsOpen() const { return m_errorsOpen; }
    // SELECT COUNT(*) FROM tmperrors.
    int errorCount() const;
    // A double-click on a cell of the error list, by the column's field: the sale, the
    // contract (on its second tab from the distributor type), the title or the support with
    // its sales narrowed to the sale. Nothing when the key is null.
    void errorDoubleClick(int row, const QString &field);
    // Runs pending events before narrowing a support sheet's sales (the sheet fills its
    // views when shown).
    std::function<void()> processEvents;
    // A TARDIVE row is a notice, not an error: its sale was taken and is paid by this run.
    bool isNotice(int row) const;
    // The sales of the selected error rows (the check column), in selection order.
    QList<int> selectedErrorSales() const;

    // --- Trace
    grid::ResultRowSource &debug() { return m_debug; }
    grid::GridView &debugView() { return *m_debugView; }
    void attachDebugView(grid::GridView &view);
    void openDebug();
    // Keeps the lines whose text contains `text` anywhere; empty shows every line.
    void setDebugFilter(const QString &text);

    static QString summarySql();
    static QString errorsSql();

signals:
    // The summary's check column or decisions changed (the Next rule reads them).
    void summaryChanged();

private:
    void setupSummaryView(grid::GridView &view);

    db::Connection &m_connection;
    RecordOpener m_openRecord;
    SummaryRowSource m_benef;
    grid::ResultRowSource m_errors;
    grid::ResultRowSource m_debug;
    grid::GridView m_ownSummaryView;
    grid::GridView m_ownErrorsView;
    grid::GridView m_ownDebugView;
    grid::GridView *m_summaryView = &m_ownSummaryView;
    grid::GridView *m_errorsView = &m_ownErrorsView;
    grid::GridView *m_debugView = &m_ownDebugView;
    bool m_errorsOpen = false;
};
