/*
 * Runs small query files through the query editor window and checks what the result views make of
 * them. A test hands the XML of one query to run(), which writes it to q.sql, loads it, executes
 * it and returns the window once the rows have arrived; the test with a parameter takes these
 * steps itself, to answer the prompt. The field descriptions in the XML steer captions, footers,
 * visibility and which columns may be edited. Changes made in the modification mode are checked by
 * asking the server, and refusals through the messages the notifier has recorded.
 */
#include "queries/queryeditorcontroller.h"
#include "queries/sqleditor.h"
#include "queries/tfqorvqueryeditor.h"
#include "tests/catalogue/cataloguetestdb.h"
#include "tests/queries/viewshot.h"

#include "platform/grid/datagrid.h"
#include "platform/grid/gridview.h"
#include "platform/grid/resultrowsource.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/chartpanel.h"
#include "platform/ui/pivotview.h"
#include "platform/value/numbertext.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

// The result views of the query editor over the sample catalogue: the column descriptions,
// the fitting limit, and the modification mode guarded by the key and the base table.
class TestViews : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void descriptionsIgnoreCase();
    void fitting_data();
    void fitting();
    void keyCount_data();
    void keyCount();
    void editWrittenByKey();
    void refusedWithoutBaseKey_data();
    void refusedWithoutBaseKey();
    void exportsFollowTheRowsAndTheTab();
    void pivotAndChartFollowTheRun();

private:
    void writeQuery(const QByteArray &query);
    // The editor with the query file's result (no parameters).
    std::unique_ptr<TFqorvQueryEditor> run(const QByteArray &query);

    std::unique_ptr<CatalogueTestDb> m_db;
    // Created before any window opens; the refusal tests read the texts shown to the user from it.
    std::unique_ptr<RecordingNotifier> m_notifier;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The first test refers to a test server set up from outside; without one the tests are skipped,
// not failed. The macro must stand in the test function itself, since QSKIP returns from where it
// is written.
#define REQUIRE_DB()                                                                               \
    do {                                                                                           \
        if (!m_db)                                                                                 \
            QSKIP("no test server with the schema template (run through ./test.sh)");              \
        REQUIRE_CATALOGUE_DATABASE(*m_db);                                                         \
    } while (false)

// QtTest calls this for each data row too. refusedWithoutBaseKey() counts on it: it creates the
// same view in each row and needs a database that doesn't have it yet.
void TestViews::init()
{
    m_notifier = std::make_unique<RecordingNotifier>();
    m_dir = std::make_unique<QTemporaryDir>();
    if (PreparationTestDb::schemaTemplateAvailable())
        m_db = std::make_unique<CatalogueTestDb>();
}

void TestViews::cleanup()
{
    m_db.reset();
    m_dir.reset();
    m_notifier.reset();
}

// Replaces q.sql on each call. A failing QVERIFY marks the test as failed but returns from this
// helper alone, so the caller carries on.
void TestViews::writeQuery(const QByteArray &query)
{
    QFile out(m_dir->filePath(QStringLiteral("q.sql")));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("<queries version=\"1\">" + query + "</queries>");
}

// Returns null when the query doesn't finish within 30 seconds or leaves no result. QVERIFY
// returns without a value and can't be used in a function with this return type, so callers check
// the pointer themselves.
std::unique_ptr<TFqorvQueryEditor> TestViews::run(const QByteArray &query)
{
    writeQuery(query);
    QueryEditorController::Settings s;
    s.queriesPath = m_dir->path();
    s.userPath = m_dir->path();
    auto window =
        std::make_unique<TFqorvQueryEditor>(m_db->connection(), s, WindowContext::RecordOpener());
    // The window belongs to the unique_ptr and must not delete itself when closed.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->LoadQuery(m_dir->filePath(QStringLiteral("q.sql")));
    window->bExecuteClick();
    QueryEditorController &c = window->controller();
    // Execution ends through the event loop, which qWaitFor() keeps running; a plain blocking wait
    // would hold back the result.
    if (!QTest::qWaitFor([&c] { return !c.isExecuting(); }, 30000) || !c.results())
        return nullptr;
    return window;
}

void TestViews::descriptionsIgnoreCase()
{
    REQUIRE_DB();
    // The quoted alias keeps its capitals on the server, so IdTitre has to meet the description
    // idtitre, and minutage the description MINUTAGE. nom has no description, and ghost describes
    // a column the query doesn't return.
    auto window = run("<query name=\"q\"><![CDATA[\nSELECT idtitre AS \"IdTitre\", nom, minutage "
                      "FROM titres ORDER BY idtitre\n]]></query>"
                      "<field name=\"idtitre\" type=\"int\" label=\"N°\" count=\"1\"/>"
                      "<field name=\"MINUTAGE\" type=\"int\" format=\"#,##0 s\" label=\"Durée\" "
                      "total=\"1\"/>"
                      "<field name=\"ghost\" type=\"str\" label=\"Fantôme\"/>");
    QVERIFY(window);
    const grid::GridView &view = window->GSql()->view();
    // Three and not four: a description without a matching column adds nothing to the grid.
    QCOMPARE(view.columnCount(), 3);
    QCOMPARE(view.column(0).caption, QStringLiteral("N°"));
    // The footer is the count of rows asked for by count=1, not a sum of the keys.
    QCOMPARE(view.footerText(0), QStringLiteral("10"));
    // Without a description the caption falls back to the name of the column.
    QCOMPARE(view.column(1).displayCaption(), QStringLiteral("nom"));
    QCOMPARE(view.column(2).caption, QStringLiteral("Durée"));
    // The footer total uses the column's own format, unit included, so the expected text is built
    // from the server's sum with the same pattern.
    QCOMPARE(
        view.footerText(2),
        FormatFloat(QStringLiteral("#,##0 s"),
                    m_db->value(QStringLiteral("SELECT sum(minutage) FROM titres")).toDouble()));
    QVERIFY(!window->GSql()->isEditable());
}

void TestViews::fitting_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("fitted");
    // The limit lies between these two: 999 rows still have their columns fitted, 1000 no longer
    // do.
    QTest::newRow("999") << 999 << true;
    QTest::newRow("1000") << 1000 << false;
}

void TestViews::fitting()
{
    REQUIRE_DB();
    QFETCH(int, rows);
    QFETCH(bool, fitted);
    auto window = run("<query name=\"q\"><![CDATA[\nSELECT g FROM generate_series(1, " +
                      QByteArray::number(rows) + ") g\n]]></query>");
    QVERIFY(window);
    QCOMPARE(window->columnsFitted(), fitted);
}

void TestViews::keyCount_data()
{
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QString>("message");
    // Both refusals happen on the number of declared keys: exactly one is needed before the mode
    // can start.
    QTest::newRow("two keys") << QByteArray("<field name=\"idtitre\" iskey=\"1\"/>"
                                            "<field name=\"nom\" iskey=\"1\"/>")
                              << "Vous avez 2 keys déclarées, une seule autorisée";
    QTest::newRow("none") << QByteArray("<field name=\"nom\" allowModification=\"1\"/>")
                          << "Aucun champ \"key\" déclaré";
}

void TestViews::keyCount()
{
    REQUIRE_DB();
    QFETCH(QByteArray, fields);
    QFETCH(QString, message);
    auto window =
        run("<query name=\"q\"><![CDATA[\nSELECT idtitre, nom FROM titres\n]]></query>" + fields);
    QVERIFY(window);
    // The button is pressed as a user would; the refusal has to show one message and leave both
    // the controller and the grid as they were.
    window->VSqlNavigatorButtonsButtonClick(window->modifyButton());
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Message), QStringList{message});
    QVERIFY(!window->controller().isModifying());
    QVERIFY(!window->GSql()->isEditable());
}

void TestViews::editWrittenByKey()
{
    // The key stays read-only even when allowed; a joined and a computed column stay
    // read-only; a column of the key's table is written back by the key and read again.
    REQUIRE_DB();
    // The declared columns cover the cases of the test: the key itself, a column of its table, one
    // from the joined table and one computed. version has no description at all.
    writeQuery(
        "<query name=\"q\"><![CDATA[\nSELECT t.idtitre, t.nom, t.version, p.nom AS projet, "
        "t.minutage * 2 AS deux FROM titres t LEFT JOIN projets p ON p.idprojet = t.idprojet "
        "WHERE t.idtitre <= :n ORDER BY t.idtitre\n]]></query>"
        "<param name=\"n\" type=\"int\" default=\"3\"/>"
        "<field name=\"idtitre\" iskey=\"1\" allowModification=\"1\"/>"
        "<field name=\"nom\" allowModification=\"1\"/>"
        "<field name=\"projet\" allowModification=\"1\"/>"
        "<field name=\"deux\" allowModification=\"1\"/>");
    QueryEditorController::Settings s;
    s.queriesPath = m_dir->path();
    s.userPath = m_dir->path();
    TFqorvQueryEditor editor(m_db->connection(), s, {});
    editor.setAttribute(Qt::WA_DeleteOnClose, false);
    QueryEditorController &c = editor.controller();
    // Takes the place of the parameter dialog: it binds n itself and returns true to let the run
    // go on. The WHERE clause then keeps the titles 1 to 3.
    c.setParamsPrompt([](QList<TSQLParam> &, const TLookupList &, db::Query &query) {
        query.bind(QStringLiteral("n"), 3);
        return true;
    });
    editor.LoadQuery(m_dir->filePath(QStringLiteral("q.sql")));
    editor.bExecuteClick();
    QVERIFY(QTest::qWaitFor([&c] { return !c.isExecuting(); }, 30000));
    QVERIFY(c.results());
    QCOMPARE(c.results()->rowCount(), 3);
    editor.VSqlNavigatorButtonsButtonClick(editor.modifyButton());
    // A refusal would be explained in a message, so the recorded texts are printed if the mode
    // doesn't start.
    QVERIFY2(
        c.isModifying(),
        qPrintable(m_notifier->texts(RecordingNotifier::Kind::Message).join(QLatin1Char('|'))));
    // version is editable although no field describes it, since it comes from the table of the
    // key. idtitre, projet and deux are left out in spite of allowModification.
    QCOMPARE(c.editableFields(), (QStringList{"nom", "version"}));
    QCOMPARE(c.updateTable(), QStringLiteral("mirvo.titres"));
    editor.resize(1200, 800);
    editor.show();
    viewShot(editor, "editor-modification");
    grid::DataGrid *grid = editor.GSql();
    QVERIFY(grid->isEditable());
    grid::GridView &view = grid->view();
    QCOMPARE(view.viewCount(), 3);
    // Asking canEdit() isn't enough: the write itself must be refused as well.
    for (const char *readOnly : {"idtitre", "projet", "deux"}) {
        const int column = view.columnIndex(QString::fromLatin1(readOnly));
        QVERIFY2(!view.canEdit(column), readOnly);
        QString error;
        QVERIFY(!view.setCellText(view.sourceRow(1), column, QStringLiteral("9"), &error));
    }
    QString error;
    // The rows are ordered by idtitre and the grid isn't sorted, so position 1 is the title with
    // key 2.
    const int row = view.sourceRow(1);
    QVERIFY2(
        view.setCellText(row, view.columnIndex(u"nom"), QStringLiteral("Traboules (live)"), &error),
        qPrintable(error));
    // Until post() the new text is pending in the grid; the server is asked after it.
    QVERIFY2(view.source()->post(&error), qPrintable(error));
    QCOMPARE(m_db->value(QStringLiteral("SELECT nom FROM titres WHERE idtitre = 2")),
             QStringLiteral("Traboules (live)"));
    // A single match shows that the update was limited to the row of the key.
    QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM titres WHERE nom LIKE '%live%'")),
             QStringLiteral("1"));
    // The row is still found at the same place after being read again.
    QCOMPARE(view.value(row, view.columnIndex(u"nom")).toString(),
             QStringLiteral("Traboules (live)"));
    // Leaving the mode writes a pending edit first.
    QVERIFY(view.setCellText(view.sourceRow(0), view.columnIndex(u"version"),
                             QStringLiteral("Live"), &error));
    editor.VSqlNavigatorButtonsButtonClick(editor.modifyButton());
    QCOMPARE(m_db->value(QStringLiteral("SELECT version FROM titres WHERE idtitre = 1")),
             QStringLiteral("Live"));
    // The previous press left the mode, so this one enters it again and the next one leaves it.
    editor.VSqlNavigatorButtonsButtonClick(editor.modifyButton());
    QVERIFY(c.isModifying());
    // The button switches the mode off, then on again.
    editor.VSqlNavigatorButtonsButtonClick(editor.modifyButton());
    QVERIFY(!c.isModifying());
    QVERIFY(!grid->isEditable());
    editor.VSqlNavigatorButtonsButtonClick(editor.modifyButton());
    QVERIFY(c.isModifying());
    // A new run leaves the mode.
    editor.bExecuteClick();
    QVERIFY(QTest::qWaitFor([&c] { return !c.isExecuting(); }, 30000));
    QVERIFY(!c.isModifying());
    QVERIFY(!grid->isEditable());
}

void TestViews::refusedWithoutBaseKey_data()
{
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<QString>("message");
    // The column has the right name but comes from an expression, so there is no table column to
    // write by.
    QTest::newRow("computed key") << QByteArray("SELECT idtitre + 0 AS idtitre, nom FROM titres")
                                  << "Le champ clé idtitre ne vient pas directement d'une table";
    // The value comes straight from supports, but from a column of another name than the declared
    // key; it is refused like a computed one.
    QTest::newRow("renamed key") << QByteArray("SELECT idsupport AS idtitre, nom FROM supports")
                                 << "Le champ clé idtitre ne vient pas directement d'une table";
    // The view is created by the test below. Its idtitre counts as a column of the view, not of
    // the table behind it.
    QTest::newRow("key of a view") << QByteArray("SELECT idtitre, nom FROM vtitresmirvo")
                                   << "Le champ clé idtitre ne vient pas directement d'une table";
    // The key is accepted here, as it comes from titres; the refusal is due to nom, which belongs
    // to projets.
    QTest::newRow("nothing editable from the key's table")
        << QByteArray("SELECT t.idtitre, p.nom FROM titres t JOIN projets p USING (idprojet)")
        << "Aucune colonne modifiable ne vient de la table mirvo.titres";
}

void TestViews::refusedWithoutBaseKey()
{
    REQUIRE_DB();
    // exec() returns an error text, so an empty string means that the view exists. It must be
    // there before run() executes the query that reads it.
    QCOMPARE(m_db->database().exec(QStringLiteral(
                 "CREATE VIEW mirvo.vtitresmirvo AS SELECT idtitre, nom FROM mirvo.titres")),
             QString());
    QFETCH(QByteArray, sql);
    QFETCH(QString, message);
    auto window = run("<query name=\"q\"><![CDATA[\n" + sql +
                      "\n]]></query><field name=\"idtitre\" iskey=\"1\"/>"
                      "<field name=\"nom\" allowModification=\"1\"/>");
    QVERIFY(window);
    window->VSqlNavigatorButtonsButtonClick(window->modifyButton());
    QVERIFY(!window->controller().isModifying());
    const QStringList shown = m_notifier->texts(RecordingNotifier::Kind::Message);
    QCOMPARE(shown.size(), 1);
    // The recorded message may go on after the expected part, so the start is compared and not the
    // whole text.
    QVERIFY2(shown[0].startsWith(message), qPrintable(shown[0]));
}

void TestViews::exportsFollowTheRowsAndTheTab()
{
    REQUIRE_DB();
    // Returns the column but no rows: the result is there, so run() gives a window, yet there is
    // nothing to export.
    auto none = run("<query name=\"q\"><![CDATA[\nSELECT nom FROM titres WHERE false\n]]></query>");
    QVERIFY(none);
    QVERIFY(!none->bExports()->isEnabled());
    auto window = run("<query name=\"q\"><![CDATA[\nSELECT nom, minutage FROM titres\n]]></query>");
    QVERIFY(window);
    QVERIFY(window->bExports()->isEnabled());
    const QString file = m_dir->filePath(QStringLiteral("out.csv"));
    QString asked;
    window->setSaveChooser([&](const QString &title, const QString &extension) {
        asked = title + QLatin1Char('|') + extension;
        return file;
    });
    window->ExporterauformatCSV1Click();
    QCOMPARE(asked, QStringLiteral("Exporter les données au format CSV|csv"));
    QFile grid(file);
    QVERIFY(grid.open(QIODevice::ReadOnly));
    // Same start as the console's text export: byte order mark, then the headings separated by
    // tabs. The n after the hex escape isn't a hex digit, so it isn't taken into the escape.
    QVERIFY(grid.readAll().startsWith("\xEF\xBB\xBFnom\tminutage\r\n"));
    // Closed before the next export writes to the same path, and so that this QFile can be opened
    // again.
    grid.close();
    // From the "Pivot" tab the pivot is written.
    window->lgTab()->setCurrentIndex(window->pivotTab());
    // With one data field and no row field, the pivot comes down to its grand total, which must
    // equal the server's sum.
    window->GPivot()->model().moveField(QStringLiteral("minutage"), ui::PivotModel::Area::Data);
    window->ExporterauformatCSV1Click();
    QVERIFY(grid.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(grid.readAll());
    QVERIFY2(text.contains(QStringLiteral("Total général\t") +
                           m_db->value(QStringLiteral("SELECT sum(minutage) FROM titres"))),
             qPrintable(text));
    QVERIFY(window->GPivot()->fieldAreasVisible());
}

void TestViews::pivotAndChartFollowTheRun()
{
    REQUIRE_DB();
    auto window = run("<query name=\"q\"><![CDATA[\nSELECT idtitre, nom, minutage FROM titres "
                      "ORDER BY idtitre\n]]></query>"
                      "<field name=\"idtitre\" isInvisible=\"1\"/>");
    QVERIFY(window);
    // The reference is kept across the second run below, so the pivot has to refill the same model
    // and not replace it.
    const ui::PivotModel &pivot = window->GPivot()->model();
    QCOMPARE(pivot.fields().size(), 3);
    // An invisible column stays among the pivot's fields, marked as not visible, so the count is
    // still 3.
    QVERIFY(!pivot.fields()[pivot.fieldIndex(QStringLiteral("idtitre"))].visible);
    QVERIFY(pivot.fields()[pivot.fieldIndex(QStringLiteral("nom"))].visible);
    window->cbCategories()->setCurrentText(QStringLiteral("nom"));
    window->CBSerie1()->setCurrentText(QStringLiteral("minutage"));
    window->BViewGraphClick();
    QCOMPARE(window->chartview()->series().size(), 1);
    // One category per title, the hidden key column making no difference.
    QCOMPARE(window->chartview()->categories().size(), 10);
    window->resize(1200, 800);
    window->show();
    window->lgTab()->setCurrentIndex(window->chartTab());
    viewShot(*window, "editor-chart");
    window->lgTab()->setCurrentIndex(window->pivotTab());
    window->GPivot()->model().moveField(QStringLiteral("nom"), ui::PivotModel::Area::Row);
    window->GPivot()->model().moveField(QStringLiteral("minutage"), ui::PivotModel::Area::Data);
    window->GPivot()->refresh();
    viewShot(*window, "editor-pivot");
    // A new run: the chart keeps nothing, the pivot follows the new fields.
    window->EQuery()->setText(QStringLiteral("SELECT nom, isrc FROM titres"));
    window->bExecuteClick();
    QueryEditorController &c = window->controller();
    QVERIFY(QTest::qWaitFor([&c] { return !c.isExecuting(); }, 30000));
    // The chosen category nom is still in the new result, yet the chart is empty.
    QVERIFY(window->chartview()->isEmpty());
    QStringList names;
    for (const ui::PivotModel::Field &f : pivot.fields())
        names << f.name;
    // idtitre and minutage leave with their columns, and isrc joins in the order of the new
    // result.
    QCOMPARE(names, (QStringList{"nom", "isrc"}));
}

QTEST_MAIN(TestViews)
#include "tst_views.moc"
