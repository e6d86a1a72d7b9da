/*
 * Drives the SQL console window as a user would, through its actions and combo boxes, and compares
 * what each view of a result shows with figures computed by the server or with exact bytes. init()
 * prepares a notifier, a temporary folder and, when the server allows it, a database; console()
 * opens a window on them and run() executes a statement and waits for its rows. Each test owns its
 * window as a local, so it is gone before cleanup() drops the connection it uses. Exports are sent
 * to the folder by replacing the save dialog with a callback, then read back.
 */
#include "queries/sqlconsolecontroller.h"
#include "queries/sqleditor.h"
#include "queries/tfrequetesql.h"
#include "tests/catalogue/cataloguetestdb.h"
#include "tests/queries/viewshot.h"

#include "platform/grid/datagrid.h"
#include "platform/grid/gridview.h"
#include "platform/grid/resultrowsource.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/report/previewdialog.h"
#include "platform/ui/chartpanel.h"
#include "platform/ui/pivotview.h"
#include "platform/workbook/workbook.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// The console's other views of a result over the sample catalogue: the pivot against a
// GROUP BY of the same rows, the chart against the grid, the exports read back, and the
// printed copy.
class TestResultViews : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pivotEqualsGroupBy();
    void pivotRebuiltAfterANewRun();
    void chart();
    void gridWorkbookReadBack();
    void gridTextByteForByte();
    void pivotExportHoldsThePivot_data();
    void pivotExportHoldsThePivot();
    void printedCopy();

private:
    std::unique_ptr<TFRequeteSQL> console();
    bool run(TFRequeteSQL &window, const QString &sql);

    // Stays null when no schema template is available; REQUIRE_DB() turns that into a skipped
    // test.
    std::unique_ptr<CatalogueTestDb> m_db;
    std::unique_ptr<RecordingNotifier> m_notifier;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// A macro and not a function, because QSKIP returns from the function it stands in: from a helper
// it would leave the helper and let the test go on with a null m_db. It has to come before the
// first use of the database.
#define REQUIRE_DB()                                                                               \
    do {                                                                                           \
        if (!m_db)                                                                                 \
            QSKIP("no test server with the schema template (run through ./test.sh)");              \
        REQUIRE_CATALOGUE_DATABASE(*m_db);                                                         \
    } while (false)

namespace {
// Gives four columns: two texts to group by and two numbers to sum or count. The year is made a
// text so that the pivot's paths can be compared with the server's text.
const QString Sales = QStringLiteral(
    "SELECT d.nom AS distributeur, to_char(v.datevente, 'YYYY') AS annee, v.qte, v.montant "
    "FROM ventes v JOIN distributeurs d ON d.iddistributeur = v.iddistributeur");
} // namespace

// Runs before each test and each data row, so no test sees rows, files or messages left by
// another.
void TestResultViews::init()
{
    m_notifier = std::make_unique<RecordingNotifier>();
    m_dir = std::make_unique<QTemporaryDir>();
    if (PreparationTestDb::schemaTemplateAvailable())
        m_db = std::make_unique<CatalogueTestDb>();
}

// The database goes first and the notifier last, the reverse of init(), so the notifier is still
// there while the connection closes.
void TestResultViews::cleanup()
{
    m_db.reset();
    m_dir.reset();
    m_notifier.reset();
}

// The query folder is the temporary one, so the console starts with no query files.
std::unique_ptr<TFRequeteSQL> TestResultViews::console()
{
    SqlConsoleController::Settings s;
    s.queriesPath = m_dir->path();
    auto window = std::make_unique<TFRequeteSQL>(
        m_db->connection(), s, WindowContext::RecordOpener(), WindowContext::LookupQuery());
    // The unique_ptr owns the window; if closing it also deleted it, it would be destroyed twice.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->resize(1200, 800);
    window->show();
    return window;
}

// False when the wait for the controller fails or when the statement leaves no result, so callers
// wrap it in QVERIFY.
bool TestResultViews::run(TFRequeteSQL &window, const QString &sql)
{
    window.msql()->setText(sql);
    window.BExecuterClick();
    return window.controller().waitIdle() && window.controller().results();
}

void TestResultViews::pivotEqualsGroupBy()
{
    REQUIRE_DB();
    auto window = console();
    QVERIFY(run(*window, Sales));
    window->action(QStringLiteral("BTogglePivot"))->setChecked(true);
    QVERIFY(!window->GPivot()->isHidden());
    // isVisibleTo() tells whether the widget would show along with its window, so the answer
    // doesn't depend on the window itself being on screen.
    QVERIFY(!window->levels()->isVisibleTo(window.get()));
    ui::PivotModel &model = window->GPivot()->model();
    QCOMPARE(model.fields().size(), 4);
    // The order of the two moves into the data area matters: qte becomes data index 0 and montant
    // index 1, which the comparison below relies on.
    model.moveField(QStringLiteral("distributeur"), ui::PivotModel::Area::Row);
    model.moveField(QStringLiteral("annee"), ui::PivotModel::Area::Column);
    model.moveField(QStringLiteral("qte"), ui::PivotModel::Area::Data);
    model.moveField(QStringLiteral("montant"), ui::PivotModel::Area::Data);
    model.setSummary(QStringLiteral("montant"), ui::PivotModel::Summary::Count);
    // Moving fields changes the model; the layout read below is taken after this refresh.
    window->GPivot()->refresh();
    const ui::PivotModel::Layout &layout = window->GPivot()->currentLayout();
    // ROLLUP adds to the detail rows one subtotal per distributor and one grand total. A
    // distributor with sales in two years, alone in the table, gives four rows: two years, its
    // subtotal and the grand total.
    const db::Result expected = m_db->connection().exec(
        QStringLiteral("SELECT d.nom, to_char(v.datevente, 'YYYY'), sum(v.qte), count(v.montant) "
                       "FROM ventes v JOIN distributeurs d ON d.iddistributeur = v.iddistributeur "
                       "GROUP BY ROLLUP (1, 2) ORDER BY 1, 2"));
    // More than three rows means that there is more than a single group to compare.
    QVERIFY(expected.rowCount() > 3);
    int checked = 0;
    for (int e = 0; e < expected.rowCount(); ++e) {
        // NULL from ROLLUP marks a total, and the pivot gives its total lines an empty path. So
        // (NULL, NULL) is looked up at the crossing of both grand totals, and (distributor, NULL)
        // in the grand total column of that distributor's row.
        const QStringList rowPath =
            expected.isNull(e, 0) ? QStringList() : QStringList{expected.text(e, 0)};
        const QStringList columnPath =
            expected.isNull(e, 1) ? QStringList() : QStringList{expected.text(e, 1)};
        int row = -1;
        for (int r = 0; r < layout.rows.size(); ++r)
            if (layout.rows[r].path == rowPath)
                row = r;
        QVERIFY2(row >= 0, qPrintable(rowPath.join(',')));
        for (int c = 0; c < layout.columns.size(); ++c) {
            if (layout.columns[c].path != columnPath)
                continue;
            // Data index 1 is the count of montant, in the server's column 3; index 0 is the sum
            // of qte, in column 2.
            const bool count = layout.columnData[c] == 1;
            QCOMPARE(layout.values[size_t(row)][size_t(c)], expected.toDouble(e, count ? 3 : 2));
            ++checked;
        }
    }
    // The grand total of every row field's value and year: each counted twice (sum, count).
    QCOMPARE(checked, expected.rowCount() * 2);
    viewShot(*window, "console-pivot");
    // Subtotals and grand totals switch in pairs through the options.
    window->GPivot()->Voirletotalgnral1Click();
    QVERIFY(!window->GPivot()->currentLayout().rows.last().isGrandTotal);
    QVERIFY(!window->GPivot()->currentLayout().columns.last().isGrandTotal);
    // Hiding the pivot shows the grid again.
    window->action(QStringLiteral("BTogglePivot"))->setChecked(false);
    QVERIFY(window->GPivot()->isHidden());
    QVERIFY(window->levels()->isVisibleTo(window.get()));
}

void TestResultViews::pivotRebuiltAfterANewRun()
{
    REQUIRE_DB();
    auto window = console();
    QVERIFY(run(*window, Sales));
    window->action(QStringLiteral("BTogglePivot"))->setChecked(true);
    // This placement must not survive: the pivot is hidden during the next run, and the fields of
    // that result start unplaced.
    window->GPivot()->model().moveField(QStringLiteral("annee"), ui::PivotModel::Area::Row);
    window->action(QStringLiteral("BTogglePivot"))->setChecked(false);
    QVERIFY(run(*window, QStringLiteral("SELECT nom, minutage FROM titres")));
    window->action(QStringLiteral("BTogglePivot"))->setChecked(true);
    QStringList names;
    for (const ui::PivotModel::Field &f : window->GPivot()->model().fields())
        names << f.name + QLatin1Char('@') + QString::number(int(f.area));
    // Each entry is the field's name and the number of its area: 0 for a field not placed yet, 1
    // for the row area, as the second comparison shows.
    QCOMPARE(names, (QStringList{"nom@0", "minutage@0"}));
    // While shown, a new run keeps the fields still there and adds the new ones.
    window->GPivot()->model().moveField(QStringLiteral("nom"), ui::PivotModel::Area::Row);
    // Here the pivot stays visible during the run. nom keeps its place in the rows, minutage
    // disappears with its column, and isrc comes in unplaced.
    QVERIFY(run(*window, QStringLiteral("SELECT nom, isrc FROM titres")));
    names.clear();
    for (const ui::PivotModel::Field &f : window->GPivot()->model().fields())
        names << f.name + QLatin1Char('@') + QString::number(int(f.area));
    QCOMPARE(names, (QStringList{"nom@1", "isrc@0"}));
}

void TestResultViews::chart()
{
    REQUIRE_DB();
    auto window = console();
    QVERIFY(run(*window, QStringLiteral("SELECT nom, minutage, idtitre * 1.5 AS x FROM titres "
                                        "ORDER BY idtitre")));
    QCOMPARE(window->cbCategories()->count(), 4); // none, and the three fields
    // nom is a text and so isn't offered as a series.
    QCOMPARE(window->CBSerie1()->count(), 3);     // none, minutage and x
    // "Graphique" without a category changes nothing.
    window->CBSerie1()->setCurrentIndex(1);
    window->action(QStringLiteral("BViewGraph"))->trigger();
    QVERIFY(window->chartview()->isEmpty());
    QVERIFY(window->levels()->tabBar()->isHidden());
    QCOMPARE(window->levels()->currentIndex(), 0);
    // With a category and two series: the grid's values, in its order and filter.
    window->cbCategories()->setCurrentText(QStringLiteral("nom"));
    window->CBSerie2()->setCurrentText(QStringLiteral("x"));
    // The filter drops rows and the sort reorders them, so the chart can't pass by copying the
    // result in the server's order.
    window->GSql()->view().setColumnFilter(QStringLiteral("nom"), grid::FilterOperator::Contains,
                                           QStringLiteral("e"));
    window->GSql()->view().setSort({{QStringLiteral("minutage"), Qt::DescendingOrder}});
    window->action(QStringLiteral("BViewGraph"))->trigger();
    const ui::ChartPanel *chart = window->chartview();
    QCOMPARE(chart->series().size(), 2);
    const grid::GridView &view = window->GSql()->view();
    QCOMPARE(chart->categories().size(), view.viewCount());
    for (int v = 0; v < view.viewCount(); ++v) {
        // The chart follows the positions of the view, while values are read by the row of the
        // source; sourceRow() goes from one to the other. Using v directly would compare different
        // titles once the grid is sorted.
        const int row = view.sourceRow(v);
        QCOMPARE(chart->categories()[v], view.displayText(row, view.columnIndex(u"nom")));
        QCOMPARE(chart->series()[0].values[v],
                 view.value(row, view.columnIndex(u"minutage")).toDouble());
        QCOMPARE(chart->series()[1].values[v], view.value(row, view.columnIndex(u"x")).toDouble());
    }
    QVERIFY(!window->levels()->tabBar()->isHidden());
    QCOMPARE(window->levels()->currentIndex(), 1);
    QCOMPARE(chart->kind(), ui::ChartPanel::Kind::Columns);
    viewShot(*window, "console-chart");
    window->chartview()->setKind(ui::ChartPanel::Kind::Pie);
    viewShot(*window, "console-pie");
    window->levels()->setCurrentIndex(0);
    viewShot(*window, "console-grid");
    // The share is given as a fraction: 0.125 is shown as 12.50%.
    QCOMPARE(ui::ChartPanel::pieLabel(QStringLiteral("Azur"), 286, 0.125),
             QStringLiteral("Azur : 286 : (12.50%)"));
    // A single number offered as series is chosen at once.
    QVERIFY(run(*window, QStringLiteral("SELECT nom, minutage FROM titres")));
    QCOMPARE(window->CBSerie1()->currentText(), QStringLiteral("minutage"));
    // A new run empties the chart even though a series has been preselected; it is drawn again on
    // request.
    QVERIFY(window->chartview()->isEmpty());
}

void TestResultViews::gridWorkbookReadBack()
{
    REQUIRE_DB();
    auto window = console();
    QVERIFY(run(*window,
                QStringLiteral("SELECT idtitre, nom, minutage / 60.0 AS minutes, "
                               "idtitre % 2 = 0 AS pair, date_saisie::date AS saisie FROM titres "
                               "ORDER BY idtitre")));
    const QString file = m_dir->filePath(QStringLiteral("grid"));
    QString title;
    // The callback stands in for the save dialog and records the title and extension it is asked
    // with. It returns a name without extension, and the export adds .xlsx, as the name opened
    // below shows.
    window->setSaveChooser([&](const QString &t, const QString &extension) {
        title = t + QLatin1Char('|') + extension;
        return file;
    });
    window->action(QStringLiteral("BExportExcel"))->trigger();
    QCOMPARE(title, QStringLiteral("Exporter les données au format Excel|xlsx"));
    wb::Workbook book = wb::Workbook::open(file + QStringLiteral(".xlsx"));
    const wb::Sheet &sheet = book.sheet(0);
    QCOMPARE(sheet.cellAt(0, 1).text(), QStringLiteral("nom"));
    // Rows count from 0 and row 0 holds the headings, so ten titles end at row 10.
    QCOMPARE(sheet.lastRow(), 10);
    // A workbook stores a date as a count of days from 1899-12-30. Subtracting that date on the
    // server gives the same number: 2024-01-01 becomes 45292.
    const db::Result rows = m_db->connection().exec(
        QStringLiteral("SELECT idtitre, nom, minutage / 60.0, idtitre % 2 = 0, "
                       "date_saisie::date - DATE '1899-12-30' FROM titres ORDER BY idtitre"));
    for (int r = 0; r < rows.rowCount(); ++r) {
        QCOMPARE(sheet.cellAt(r + 1, 0).kind(), wb::CellKind::Number);
        QCOMPARE(sheet.cellAt(r + 1, 0).number(), rows.toDouble(r, 0));
        QCOMPARE(sheet.cellAt(r + 1, 1).kind(), wb::CellKind::Text);
        QCOMPARE(sheet.cellAt(r + 1, 1).text(), rows.text(r, 1));
        // The server sends the quotient as decimal text while the cell holds a double, so the two
        // may differ in the last digits.
        QVERIFY(std::abs(sheet.cellAt(r + 1, 2).number() - rows.toDouble(r, 2)) < 1e-9);
        QCOMPARE(sheet.cellAt(r + 1, 3).kind(), wb::CellKind::Boolean);
        QCOMPARE(sheet.cellAt(r + 1, 3).boolean(), rows.toBool(r, 3));
        QCOMPARE(sheet.cellAt(r + 1, 4).number(), rows.toDouble(r, 4));
    }
}

void TestResultViews::gridTextByteForByte()
{
    // Values holding a tab, a line break or a quote are quoted; the others stay bare.
    REQUIRE_DB();
    auto window = console();
    // Row 1 has one value for each quoting case and a NULL; row 2 holds plain values, which must
    // stay without quotes.
    QVERIFY(run(*window, QStringLiteral("SELECT 1 AS n, E'a\\tb' AS t, E'x\\ny' AS u, "
                                        "'plain' AS p, 'say \"hi\"' AS q, NULL::int AS z "
                                        "UNION ALL SELECT 2, 'c', 'd', 'e', 'f', 3 ORDER BY 1")));
    const QString file = m_dir->filePath(QStringLiteral("grid.csv"));
    QString title;
    window->setSaveChooser([&](const QString &t, const QString &extension) {
        title = t + QLatin1Char('|') + extension;
        return file;
    });
    window->action(QStringLiteral("BExportCSVMemo"))->trigger();
    QCOMPARE(title, QStringLiteral("Exporter les données au format CSV|csv"));
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    // Fields are separated by tabs in spite of the extension. The quote inside a value is doubled,
    // the NULL leaves nothing after the last tab, and the line break inside a value stays a bare
    // LF while records end with CRLF. A hex escape takes in each hex digit that follows it, so a
    // first heading starting with a to f would need the literal split after the mark.
    QCOMPARE(in.readAll(), QByteArray("\xEF\xBB\xBFn\tt\tu\tp\tq\tz\r\n"
                                      "1\t\"a\tb\"\t\"x\ny\"\tplain\t\"say \"\"hi\"\"\"\t\r\n"
                                      "2\tc\td\te\tf\t3\r\n"));
}

void TestResultViews::pivotExportHoldsThePivot_data()
{
    QTest::addColumn<bool>("workbook");
    QTest::newRow("text") << false;
    QTest::newRow("workbook") << true;
}

void TestResultViews::pivotExportHoldsThePivot()
{
    REQUIRE_DB();
    QFETCH(bool, workbook);
    auto window = console();
    QVERIFY(run(*window, Sales));
    window->action(QStringLiteral("BTogglePivot"))->setChecked(true);
    ui::PivotModel &model = window->GPivot()->model();
    model.moveField(QStringLiteral("distributeur"), ui::PivotModel::Area::Row);
    model.moveField(QStringLiteral("annee"), ui::PivotModel::Area::Row);
    model.moveField(QStringLiteral("qte"), ui::PivotModel::Area::Data);
    // Closing the groups is what separates the two formats: the workbook keeps them closed, the
    // text export opens them.
    model.collapseAll();
    window->GPivot()->refresh();
    const QString file =
        m_dir->filePath(workbook ? QStringLiteral("p.xlsx") : QStringLiteral("p.csv"));
    window->setSaveChooser([&](const QString &, const QString &) { return file; });
    window->action(workbook ? QStringLiteral("BExportExcel") : QStringLiteral("BExportCSVMemo"))
        ->trigger();
    // The export must leave the field areas of the pivot on screen.
    QVERIFY(window->GPivot()->fieldAreasVisible());
    const QString total = m_db->value(QStringLiteral("SELECT sum(qte) FROM ventes"));
    // Counted in ventes because the query joins from there: a distributor without sales has no
    // line in the pivot.
    const int distributors =
        m_db->value(QStringLiteral("SELECT count(DISTINCT iddistributeur) FROM ventes")).toInt();
    QStringList lines;
    if (workbook) {
        wb::Workbook book = wb::Workbook::open(file);
        const wb::Sheet &sheet = book.sheet(0);
        // Rebuilds tab-separated lines from the cells, so the checks on the first and last line
        // serve both formats. QString::number() keeps six significant digits for a double, so a
        // total of a million or more would no longer match the server's text.
        for (int r = sheet.firstRow(); r <= sheet.lastRow(); ++r) {
            QStringList cells;
            for (int c = 0; c <= sheet.lastColumn(); ++c) {
                const wb::Cell cell = sheet.cellAt(r, c);
                cells << (cell.kind() == wb::CellKind::Number ? QString::number(cell.number())
                                                              : cell.text());
            }
            lines << cells.join(QLatin1Char('\t'));
        }
    } else {
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        // Skips the three bytes of the byte order mark. The empty piece after the last CRLF is
        // dropped, so last() is the total line.
        lines = QString::fromUtf8(in.readAll().mid(3))
                    .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    QVERIFY2(lines.first().startsWith(QLatin1String("distributeur\tannee\t")),
             qPrintable(lines.first()));
    // Two tabs follow the label because there are two row fields, and the year cell of the grand
    // total is empty.
    QVERIFY2(lines.last().startsWith(QStringLiteral("Total général\t\t") + total),
             qPrintable(lines.last()));
    // The workbook as shown (groups closed), the text with every group opened.
    if (workbook)
        QCOMPARE(lines.size(), 1 + distributors + 1);
    else
        QVERIFY(lines.size() > 1 + 3 * distributors);
}

void TestResultViews::printedCopy()
{
    // The preview's copy of the grid, printed to PDF and read back: headings on every page,
    // every row, the pages numbered.
    REQUIRE_DB();
    auto window = console();
    // Each wide column holds 72 characters, which makes the grid need shrinking, and 300 rows make
    // it run over several pages.
    QVERIFY(run(*window, QStringLiteral("SELECT g AS numero, 'ligne ' || g AS libelle, "
                                        "repeat('large ', 12) AS large1, "
                                        "repeat('large ', 12) AS large2 "
                                        "FROM generate_series(1, 300) g ORDER BY g")));
    const report::Document doc = window->printDocument();
    QCOMPARE(doc.pageSize, QSizeF(210, 297));
    QVERIFY(doc.pageCount() >= 2);
    // Shrunk to the page width: nothing drawn beyond the right margin.
    for (const QList<report::Op> &page : doc.pages)
        for (const report::Op &op : page)
            QVERIFY(op.rect.right() <= 210 - 12.7 + 0.01);
    const QString pdf = m_dir->filePath(QStringLiteral("grid.pdf"));
    QString error;
    QVERIFY2(doc.writePdf(pdf, &error), qPrintable(error));
    QProcess text;
    // pdftotext has to be installed on the machine: if it can't be started, the wait below returns
    // false and the test fails.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    // pdftotext ends each page with a form feed, so the empty piece after the last one is skipped.
    const QStringList pages = out.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), doc.pageCount());
    for (int p = 0; p < pages.size(); ++p) {
        QVERIFY(pages[p].contains(QLatin1String("libelle")));
        // pdftotext may close up the small footer's spaces.
        QVERIFY2(QString(pages[p])
                     .remove(QLatin1Char(' '))
                     .contains(QStringLiteral("%1/%2").arg(p + 1).arg(pages.size())),
                 qPrintable(pages[p].right(300)));
    }
    // The first, a middle and the last row, to show that the page breaks don't cut the list short.
    for (int g : {1, 150, 300})
        QVERIFY2(out.contains(QStringLiteral("ligne %1").arg(g)), qPrintable(QString::number(g)));
    report::PreviewDialog preview(doc);
    QCOMPARE(preview.windowTitle(), QStringLiteral("Aperçu"));
}

// The windows are real widgets, so a full QApplication is needed here.
QTEST_MAIN(TestResultViews)
#include "tst_resultviews.moc"
