/*
 * Drives the SQL console end to end against a throwaway catalogue database, through the bare
 * SqlConsoleController or through the TFRequeteSQL window built around it. A typical test sets the
 * text, starts a run, waits for the controller to be idle, then reads results, log or status
 * panels, because the outcome can only be read after waitIdle(). What the console did is checked
 * from outside with sharedValue(), which asks through the test database's own connection and so
 * sees only committed work. Query files are written into a temporary folder which settings() hands
 * to the console. Tests that need the server begin with REQUIRE_DB() and are skipped when there is
 * none.
 */
#include "queries/columndescriptions.h"
#include "queries/paramsdialog.h"
#include "queries/queriesmodule.h"
#include "queries/queryfileerror.h"
#include "queries/sqlconsolecontroller.h"
#include "queries/sqleditor.h"
#include "queries/tfrequetesql.h"
#include "tests/catalogue/cataloguetestdb.h"
#include "tests/queries/viewshot.h"

#include "platform/grid/datagrid.h"
#include "platform/grid/gridview.h"
#include "platform/grid/resultrowsource.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/languagemanager.h"

#include "core/windowregistry.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

// The SQL console over the sample catalogue: its own connection, single statements with their
// parameters, scripts with their log, interruption, the user's transaction, closing, the
// column descriptions, double-clicks and the tables panel.
class TestConsole : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around each test function and around each row of a data-driven
    // one, so a row starts with a new notifier, folder and database object.
    void init();
    void cleanup();

    void englishTexts();
    void missingSingleQuery();
    void ownConnection();
    void runs_data();
    void runs();
    void parametersDialog();
    void lookupLeftEmptyBindsNull();
    void descriptions();
    void fitting_data();
    void fitting();
    void scriptMiddleFailure();
    void scriptLastRowsAndCount();
    void interruption();
    void transactions_data();
    void transactions();
    void closingWithATransaction_data();
    void closingWithATransaction();
    void doubleClick();
    void tablesPanel();
    void singleQueryThroughRegistry();

private:
    SqlConsoleController::Settings settings(const QString &single = {});
    void writeQuery(const QString &file, const QByteArray &body);
    // Runs on the shared connection, not the console's, so it serves as the other session in the
    // transaction tests: uncommitted console work is not visible to it. It dereferences m_db, so
    // REQUIRE_DB() has to come first.
    QString sharedValue(const QString &sql) { return m_db->value(sql); }

    // Stays null when the server has no schema template; REQUIRE_DB() tests for exactly that.
    std::unique_ptr<CatalogueTestDb> m_db;
    std::unique_ptr<RecordingNotifier> m_notifier;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Has to be a macro: QSKIP returns from the function it is expanded in, so from a helper function
// it would only leave the helper and the test would go on with a null m_db. The do/while makes it
// a single statement that takes a semicolon.
#define REQUIRE_DB()                                                                               \
    do {                                                                                           \
        if (!m_db)                                                                                 \
            QSKIP("no test server with the schema template (run through ./test.sh)");              \
        REQUIRE_CATALOGUE_DATABASE(*m_db);                                                         \
    } while (false)

void TestConsole::init()
{
    m_notifier = std::make_unique<RecordingNotifier>();
    m_dir = std::make_unique<QTemporaryDir>();
    // Without the template the pointer is left null and nothing fails here, so englishTexts(),
    // which needs no server, can still run.
    if (PreparationTestDb::schemaTemplateAvailable())
        m_db = std::make_unique<CatalogueTestDb>();
}

void TestConsole::cleanup()
{
    // Windows and controllers are mostly locals of the test function and are gone by now, so the
    // database goes first and the notifier, which may still be told something, goes last.
    m_db.reset();
    m_dir.reset();
    m_notifier.reset();
}

// An empty single gives the full console; a name gives the console of that one query, and its file
// has to exist in queriesPath or the controller's constructor throws.
SqlConsoleController::Settings TestConsole::settings(const QString &single)
{
    SqlConsoleController::Settings s;
    s.officialPrefix = QStringLiteral("MIRVO_");
    s.singleQueryFileName = single;
    s.queriesPath = m_dir->path();
    return s;
}

// Wraps the body in the root element, so callers write only the query, param and field elements.
// The file is flushed and closed when out goes out of scope, which makes it readable by
// LoadQueryFile() as soon as this returns.
void TestConsole::writeQuery(const QString &file, const QByteArray &body)
{
    QFile out(m_dir->filePath(file));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("<queries version=\"1\">" + body + "</queries>");
}

void TestConsole::englishTexts()
{
    QHash<QString, QString> english;
    QString error;
    QVERIFY2(ui::LanguageManager::readLanguageFile(qEnvironmentVariable("MIRVO_SOURCE_DIR") +
                                                       QStringLiteral("/data/Langs/en.lng"),
                                                   &english, &error),
             qPrintable(error));
    // Counts the strings that were really compared. If the prefix changed or no string were
    // registered, the loop would check nothing and pass; the minimum after it catches that.
    int ours = 0;
    for (const ui::ResourceString *string : ui::ResourceString::all()) {
        if (string->key().startsWith(QLatin1String("@PgSQLquery."))) {
            ++ours;
            QVERIFY2(english.contains(string->key()), qPrintable(string->key()));
        }
    }
    QVERIFY(ours > 30);
}

void TestConsole::missingSingleQuery()
{
    REQUIRE_DB();
    try {
        // The exception leaves the constructor itself, so no half-built controller remains and the
        // QFAIL below is reached only if construction succeeded.
        SqlConsoleController c(m_db->connection(), settings(QStringLiteral("nope")), {});
        QFAIL("no error");
    } catch (const QueryFileError &error) {
        QCOMPARE(error.message(), QStringLiteral("Erreur: la requête nope.sql n'existe pas"));
    }
}

void TestConsole::ownConnection()
{
    // The console's session is apart from the shared one, under the same login, with the
    // product's search path; its temporary tables stay between runs.
    REQUIRE_DB();
    SqlConsoleController c(m_db->connection(), settings(), {});
    // One row carries the four facts, so they all come from the same session. The backend process
    // number is the one that must differ from the shared connection's; user and search path must
    // be equal to it.
    c.setSqlText(QStringLiteral("SELECT current_setting('application_name'), current_user, "
                                "pg_backend_pid(), current_setting('search_path')"));
    QVERIFY(c.execute());
    QVERIFY(c.waitIdle());
    QVERIFY(c.results());
    QCOMPARE(c.results()->text(0, 0), QStringLiteral("PGSqlQuery"));
    QCOMPARE(c.results()->text(0, 1), sharedValue(QStringLiteral("SELECT current_user")));
    QVERIFY(c.results()->text(0, 2) != sharedValue(QStringLiteral("SELECT pg_backend_pid()")));
    QCOMPARE(c.results()->text(0, 3),
             sharedValue(QStringLiteral("SELECT current_setting('search_path')")));
    // A PostgreSQL temporary table lives as long as its session and is seen by no other. Reading 7
    // back in a later run therefore proves that the runs share one connection.
    c.setSqlText(QStringLiteral("CREATE TEMP TABLE mine AS SELECT 7 AS v"));
    QVERIFY(c.execute());
    QVERIFY(c.waitIdle());
    c.setSqlText(QStringLiteral("SELECT v FROM mine"));
    QVERIFY(c.execute());
    QVERIFY(c.waitIdle());
    QCOMPARE(c.results()->text(0, 0), QStringLiteral("7"));
}

void TestConsole::runs_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("rows");    // panel 0
    // Compared with contains(), so an empty value accepts whatever the panel shows; it also
    // switches off the click check at the end of runs().
    QTest::addColumn<QString>("message"); // in panel 2
    QTest::addColumn<bool>("hasResult");
    QTest::newRow("rows") << "SELECT idtitre, nom FROM titres WHERE idtitre <= 3"
                          << "3 ligne(s)"
                          << "" << true;
    QTest::newRow("no row") << "SELECT 1 WHERE false"
                            << "0 ligne(s)"
                            << "" << true;
    // Assigning a column to itself changes no value but still counts the rows, so the server's
    // command tag is a predictable UPDATE 4.
    QTest::newRow("command") << "UPDATE titres SET version = version WHERE idtitre <= 4"
                             << "UPDATE 4"
                             << "" << false;
    // The kind of outcome is decided by whether rows come back, not by the verb: this UPDATE shows
    // a row count and fills the grid, where the one above shows its command tag.
    QTest::newRow("DML returning rows is a row result")
        << "UPDATE titres SET version = version WHERE idtitre = 1 RETURNING idtitre"
        << "1 ligne(s)"
        << "" << true;
    QTest::newRow("server error") << "SELECT nothing FROM nowhere"
                                  << "*erreur*"
                                  << "nowhere" << false;
    // A single run sends the text as one statement, and the server itself refuses a second one.
    // Several statements have to go through executeScript().
    QTest::newRow("two statements refused by the server")
        << "SELECT 1; SELECT 2"
        << "*erreur*"
        << "cannot insert multiple commands" << false;
}

void TestConsole::runs()
{
    REQUIRE_DB();
    QFETCH(QString, sql);
    QFETCH(QString, rows);
    QFETCH(QString, message);
    QFETCH(bool, hasResult);
    TFRequeteSQL window(m_db->connection(), settings(), {}, {});
    window.msql()->setText(sql);
    window.BExecuterClick();
    QVERIFY(window.controller().waitIdle());
    QCOMPARE(window.panel(0)->text(), rows);
    QVERIFY2(window.panel(2)->text().contains(message), qPrintable(window.panel(2)->text()));
    // The figure in this panel changes from run to run, so only its ending is compared.
    QVERIFY(window.panel(1)->text().endsWith(QLatin1String(" s")));
    QCOMPARE(window.controller().results() != nullptr, hasResult);
    // The status bar's message opens in full on a click.
    if (!message.isEmpty()) {
        // The click goes through the recording notifier instead of opening a real message box, so
        // the test does not block and can read the text back.
        window.SBClick();
        QVERIFY(m_notifier->texts(RecordingNotifier::Kind::Message).last().contains(message));
    }
}

void TestConsole::parametersDialog()
{
    // Three parameters: a dialog 120 pixels high inside; Cancel runs nothing and the grid
    // keeps its rows. A parameter the SQL does not name ends with "*erreur*".
    REQUIRE_DB();
    // The line breaks just inside the CDATA section are not part of the query: the editor text
    // compared further down has neither of them.
    writeQuery("three.sql", "<query name=\"Trois\"><![CDATA[\nSELECT :a::int + :b::int AS s, "
                            ":c::text AS t\n]]></query>"
                            "<param name=\"a\" type=\"int\" default=\"1\"/>"
                            "<param name=\"b\" type=\"int\" default=\"2\"/>"
                            "<param name=\"c\" type=\"str\" default=\"x\"/>");
    writeQuery("extra.sql", "<query name=\"Extra\"><![CDATA[\nSELECT 1\n]]></query>"
                            "<param name=\"absent\" type=\"int\" default=\"1\"/>");
    TFRequeteSQL window(m_db->connection(), settings(), {}, {});
    SqlConsoleController &c = window.controller();
    c.setSqlText(QStringLiteral("SELECT 5 AS before"));
    QVERIFY(c.execute());
    QVERIFY(c.waitIdle());
    // Kept to compare identity, not content: after a cancelled run the controller must still hold
    // this very object, not an equal copy.
    grid::ResultRowSource *before = c.results();
    c.LoadQueryFile(QStringLiteral("three.sql"));
    QCOMPARE(window.msql()->text(), QStringLiteral("SELECT :a::int + :b::int AS s, :c::text AS t"));
    int height = 0;
    // The prompt stands in for the user. The dialog is built only to measure it and is not
    // executed, so nothing blocks; returning false is the Cancel answer and makes execute() return
    // false.
    c.setParamsPrompt([&](QList<TSQLParam> &params, const TLookupList &lookups, db::Query &) {
        ParamsDialog dialog(params, lookups, c.sharedConnection());
        height = dialog.height();
        return false;
    });
    QVERIFY(!c.execute());
    QCOMPARE(height, 120);
    QCOMPARE(c.results(), before);
    QCOMPARE(window.GSql()->view().columnIndex(u"before"), 0);

    // The accepting prompt has to call bindTo() itself, as that puts the editors' values into the
    // query. With the defaults left alone, a=1 and b=2 give 3 in the first column and c gives x in
    // the second.
    c.setParamsPrompt([&](QList<TSQLParam> &params, const TLookupList &lookups, db::Query &q) {
        ParamsDialog dialog(params, lookups, c.sharedConnection());
        dialog.bindTo(params, q);
        return true;
    });
    QVERIFY(c.execute());
    QVERIFY(c.waitIdle());
    QCOMPARE(c.results()->text(0, 0), QStringLiteral("3"));
    QCOMPARE(c.results()->text(0, 1), QStringLiteral("x"));

    // The prompt set above is still in place and would accept, so the refusal comes from the
    // parameter that has no counterpart in SELECT 1. The failure is told both by the return value
    // and by the status texts.
    c.LoadQueryFile(QStringLiteral("extra.sql"));
    QVERIFY(!c.execute());
    QCOMPARE(c.rowsText(), QStringLiteral("*erreur*"));
    QVERIFY2(c.message().contains(QLatin1String("absent")), qPrintable(c.message()));
}

void TestConsole::lookupLeftEmptyBindsNull()
{
    REQUIRE_DB();
    // The parameter's type, lu_idtitre, is the name the controller passes to the lookup function.
    // The query uses :t twice, once to show whether it is NULL and once to count the matching
    // titles.
    writeQuery("lu.sql", "<query name=\"Lu\"><![CDATA[\nSELECT :t IS NULL AS empty, "
                         "(SELECT count(*) FROM titres WHERE idtitre = :t) AS n\n]]></query>"
                         "<param name=\"t\" type=\"lu_idtitre\"/>");
    QStringList asked;
    // Wraps the real GetLookupQuery() to record which names are asked for, without changing its
    // answer.
    SqlConsoleController c(m_db->connection(), settings(), [&asked](const QString &name) {
        asked << name;
        return GetLookupQuery(name);
    });
    c.LoadQueryFile(QStringLiteral("lu.sql"));
    int choices = 0;
    // Captured by reference by the prompt below, so changing it between two runs changes the
    // user's choice without setting a new prompt.
    int pick = 0;
    c.setParamsPrompt([&](QList<TSQLParam> &params, const TLookupList &lookups, db::Query &q) {
        ParamsDialog dialog(params, lookups, c.sharedConnection());
        auto *combo = qobject_cast<QComboBox *>(dialog.editor(0));
        // Returning false cancels the run, so a parameter that did not get a combo box shows up as
        // a failed execute() instead of a null pointer access.
        if (!combo)
            return false;
        choices = combo->count();
        combo->setCurrentIndex(pick);
        dialog.bindTo(params, q);
        return true;
    });
    QVERIFY(c.execute());
    QVERIFY(c.waitIdle());
    // Checked before the second run, so that it covers the names asked for by the first one alone.
    QCOMPARE(asked, QStringList{QStringLiteral("lu_idtitre")});
    QCOMPARE(choices, 11); // the blank choice and the ten titles
    QCOMPARE(c.results()->text(0, 0), QStringLiteral("t"));
    // Index 0 was the blank choice, bound as NULL, hence t. Index 1 is the first real title: :t is
    // no longer NULL, hence f, and exactly one title has that number.
    pick = 1;
    QVERIFY(c.execute());
    QVERIFY(c.waitIdle());
    QCOMPARE(c.results()->text(0, 0), QStringLiteral("f"));
    QCOMPARE(c.results()->text(0, 1), QStringLiteral("1"));
}

void TestConsole::descriptions()
{
    // Captions, formats, footer and group totals, hidden and grouped columns; names compared
    // without regard to case; a description that matches nothing changes nothing; a
    // 25-character name matches (nothing is cut).
    REQUIRE_DB();
    // Each field element exercises one thing: an upper-case name for a lower-case column,
    // grouping, a format with literal text, a count, a total on a computed column, a date format,
    // and a name that the query does not return.
    writeQuery("desc.sql",
               "<query name=\"D\"><![CDATA[\nSELECT s.idsupport, s.nom, t.nom AS typesupport, "
               "s.nbtitres, s.idsupport * 1.5 AS montant_en_euros_hors_taxe, s.releasedate "
               "FROM supports s JOIN typessupports t ON t.idtypesupport = s.idtypesupport "
               "ORDER BY s.idsupport\n]]></query>"
               "<field name=\"IDSUPPORT\" type=\"int\" label=\"N°\" isInvisible=\"1\"/>"
               "<field name=\"typesupport\" type=\"str\" label=\"Type\" groupe=\"1\"/>"
               "<field name=\"nbtitres\" type=\"int\" format=\"0 titres\" label=\"Titres\" "
               "total=\"1\"/>"
               "<field name=\"nom\" type=\"str\" label=\"Support\" count=\"1\"/>"
               "<field name=\"montant_en_euros_hors_taxe\" type=\"dbl\" format=\"#,##0.00\" "
               "label=\"Montant\" total=\"1\"/>"
               "<field name=\"releasedate\" type=\"dat\" format=\"dd/mm/yyyy\" label=\"Sortie\"/>"
               "<field name=\"nothing\" type=\"str\" label=\"Rien\"/>");
    TFRequeteSQL window(m_db->connection(), settings(), {}, {});
    SqlConsoleController &c = window.controller();
    c.LoadQueryFile(QStringLiteral("desc.sql"));
    QVERIFY(c.execute());
    QVERIFY(c.waitIdle());
    const grid::GridView &view = window.GSql()->view();
    // Six is the number of columns selected. The hidden and the grouped column remain in the view,
    // and the description named nothing adds none.
    QCOMPARE(view.columnCount(), 6);
    const int id = view.columnIndex(u"idsupport");
    QVERIFY(!view.column(id).visible);
    QCOMPARE(view.column(id).caption, QStringLiteral("N°"));
    QCOMPARE(view.groupFields(), QStringList{QStringLiteral("typesupport")});
    const int titres = view.columnIndex(u"nbtitres");
    QCOMPARE(view.footerTotal(titres), grid::TotalKind::Sum);
    // The field's format, 0 titres, also applies to its footer total: a sum of 120 would read 120
    // titres.
    const QString expectedTitres =
        sharedValue(QStringLiteral("SELECT sum(nbtitres) FROM supports")) +
        QStringLiteral(" titres");
    QCOMPARE(view.footerText(titres), expectedTitres);
    const int nom = view.columnIndex(u"nom");
    QCOMPARE(view.column(nom).caption, QStringLiteral("Support"));
    QCOMPARE(view.footerTotal(nom), grid::TotalKind::Count);
    // The count footer is the plain number of rows. The join on the support type loses none of
    // them, otherwise it would differ from the count of the supports table.
    QCOMPARE(view.footerText(nom), sharedValue(QStringLiteral("SELECT count(*) FROM supports")));
    const int montant = view.columnIndex(u"montant_en_euros_hors_taxe");
    QCOMPARE(view.column(montant).caption, QStringLiteral("Montant"));
    QCOMPARE(view.column(montant).displayFormat, QStringLiteral("#,##0.00"));
    QCOMPARE(view.column(view.columnIndex(u"releasedate")).displayFormat,
             QStringLiteral("dd/mm/yyyy"));
    QVERIFY(view.column(montant).readOnly);
    QCOMPARE(view.column(nom).filterOperator, grid::FilterOperator::Contains);
    // Group totals: one per total or count column, and the groups add up to the footer.
    QCOMPARE(view.groupTotals().size(), 3);
    double sum = 0;
    // Adds the value of each top-level group, so a row left out of its group or counted twice
    // would make the sum differ from the footer.
    for (int g : view.topGroups())
        sum += view.groupValue(g, titres).toDouble();
    QCOMPARE(sum, view.footerValue(titres).toDouble());
    // A column without a description keeps its name.
    QCOMPARE(view.column(view.columnIndex(u"releasedate")).caption, QStringLiteral("Sortie"));
}

void TestConsole::fitting_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("fitted");
    // The two rows sit on either side of the limit: 999 rows still get their columns fitted, 1000
    // do not.
    QTest::newRow("999") << 999 << true;
    QTest::newRow("1000") << 1000 << false;
}

void TestConsole::fitting()
{
    REQUIRE_DB();
    QFETCH(int, rows);
    QFETCH(bool, fitted);
    grid::DataGrid grid;
    // A text of 40 characters does not fit the default width, so fitting must change it. With a
    // short text the width comparison could not tell a fitted column from an untouched one.
    grid::ResultRowSource source(m_db->connection().exec(
        QStringLiteral("SELECT repeat('x', 40) AS wide FROM generate_series(1, %1)").arg(rows)));
    QCOMPARE(ColumnDescriptions::apply(grid, &source, {}), fitted);
    // A freshly built GridColumn gives the default width, so the test does not depend on its
    // value. The width must differ from it exactly when apply() reports that it fitted.
    QCOMPARE(grid.view().column(0).width != grid::GridColumn().width, fitted);
}

void TestConsole::scriptMiddleFailure()
{
    // Each statement's outcome in the log; the failed one stops the script, the status says so
    // and the statement after it is not run.
    REQUIRE_DB();
    TFRequeteSQL window(m_db->connection(), settings(), {}, {});
    // One statement per line, so the line number in the log is also the rank of the statement: the
    // failure is logged as Ligne 3 and nothing is logged for the fourth.
    window.msql()->setText(QStringLiteral("CREATE TEMP TABLE s1 (a int);\n"
                                          "INSERT INTO s1 VALUES (1), (2);\n"
                                          "INSERT INTO nowhere VALUES (1);\n"
                                          "CREATE TEMP TABLE s2 (a int);\n"));
    window.BExecuteScriptClick();
    QVERIFY(window.controller().waitIdle());
    const QStringList log = window.controller().log();
    QCOMPARE(log.size(), 3);
    QCOMPARE(log[0], QStringLiteral("Ligne 1 : CREATE TABLE"));
    QCOMPARE(log[1], QStringLiteral("Ligne 2 : INSERT 0 2"));
    QVERIFY2(log[2].startsWith(QLatin1String("Ligne 3 : erreur : ")) &&
                 log[2].contains(QLatin1String("nowhere")),
             qPrintable(log[2]));
    QCOMPARE(window.resultLog()->toPlainText(), log.join(QLatin1Char('\n')));
    window.resize(1200, 800);
    window.show();
    viewShot(window, "console-script");
    QVERIFY(!window.resultLog()->isHidden());
    QCOMPARE(window.panel(0)->text(), QStringLiteral("*erreur*"));
    QCOMPARE(window.panel(2)->text(), log[2]);
    // The two rows of s1 are still there, so the failure did not undo the statements that ran
    // before it.
    window.msql()->setText(QStringLiteral("SELECT count(*) FROM s1"));
    window.BExecuterClick();
    QVERIFY(window.controller().waitIdle());
    QCOMPARE(window.controller().results()->text(0, 0), QStringLiteral("2"));
    // An error on s2 proves that the fourth statement was not run; the log alone would only show
    // that it was not reported.
    window.msql()->setText(QStringLiteral("SELECT * FROM s2"));
    window.BExecuterClick();
    QVERIFY(window.controller().waitIdle());
    QCOMPARE(window.panel(0)->text(), QStringLiteral("*erreur*"));
}

void TestConsole::scriptLastRowsAndCount()
{
    REQUIRE_DB();
    SqlConsoleController c(m_db->connection(), settings(), {});
    // The statement that returns rows and the last statement are different on purpose: the UPDATE
    // returns none, so the grid must keep the rows of the second SELECT, two rows with nom as the
    // second column.
    c.setSqlText(QStringLiteral("SELECT idtitre FROM titres;\n"
                                "SELECT idsupport, nom FROM supports WHERE idsupport <= 2;\n"
                                "UPDATE titres SET version = version WHERE idtitre = 1;"));
    QVERIFY(c.executeScript());
    QVERIFY(c.waitIdle());
    QCOMPARE(c.rowsText(), QStringLiteral("3 instruction(s)"));
    QCOMPARE(c.log(), (QStringList{"Ligne 1 : SELECT 10 (10 ligne(s))",
                                   "Ligne 2 : SELECT 2 (2 ligne(s))", "Ligne 3 : UPDATE 1"}));
    QVERIFY(c.results());
    QCOMPARE(c.results()->rowCount(), 2);
    QCOMPARE(c.results()->fieldName(1), QStringLiteral("nom"));
}

void TestConsole::interruption()
{
    REQUIRE_DB();
    SqlConsoleController c(m_db->connection(), settings(), {});
    // The same interruption is tried on a single statement, then on a script, with one controller,
    // so the second pass also needs a connection that survived the first.
    for (const bool script : {false, true}) {
        c.setSqlText(QStringLiteral("SELECT 1;\nSELECT pg_sleep(60);\nSELECT 2;"));
        if (!script)
            c.setSqlText(QStringLiteral("SELECT pg_sleep(60)"));
        QVERIFY(script ? c.executeScript() : c.execute());
        // Lets the event loop run long enough for the script to get past SELECT 1 and reach
        // pg_sleep(). Interrupting sooner could stop it on the first statement and change the size
        // of the log.
        QTest::qWait(300);
        QVERIFY(c.isBusy());
        QElapsedTimer clock;
        clock.start();
        c.interrupt();
        // The wait is far shorter than the 60 seconds of sleep, so becoming idle in time can only
        // come from the interruption and not from the query ending by itself.
        QVERIFY(c.waitIdle(20000));
        QVERIFY(clock.elapsed() < 20000);
        QCOMPARE(c.rowsText(), QStringLiteral("*interrompu*"));
        if (script)
            QCOMPARE(c.log().size(), 2);
    }
    // The connection serves again after an interruption.
    c.setSqlText(QStringLiteral("SELECT 3"));
    QVERIFY(c.execute());
    QVERIFY(c.waitIdle());
    QCOMPARE(c.results()->text(0, 0), QStringLiteral("3"));
}

void TestConsole::transactions_data()
{
    // Steps: "begin", "commit", "rollback", "run:<sql>", "script:<sql>"; after each the state
    // (N none, O open, F failed) and, at the end, what another connection sees.
    QTest::addColumn<QStringList>("steps");
    // One character per step. A check: step does not touch the console and gives a dash, so begin,
    // insert, check:0, commit reads OO-N.
    QTest::addColumn<QString>("states");
    QTest::addColumn<QString>("seen"); // count of rows named 'console' seen by the shared one
    const QString insert = QStringLiteral("run:INSERT INTO tags (name) VALUES ('console')");
    QTest::newRow("commit") << QStringList{"begin", insert, "check:0", "commit"} << "OO-N"
                            << "1";
    QTest::newRow("rollback") << QStringList{"begin", insert, "rollback"} << "OON"
                              << "0";
    // After the division by zero PostgreSQL refuses further statements until the transaction ends,
    // so SELECT 1 fails too and the state stays F until the rollback.
    QTest::newRow("failed statement")
        << QStringList{"begin", insert, "run:SELECT 1 / 0", "run:SELECT 1", "rollback"} << "OOFFN"
        << "0";
    // On a failed transaction the server answers COMMIT with a rollback. The state returns to N as
    // after a real commit, and only the count of 0 shows that the row was lost.
    QTest::newRow("commit of a failed transaction rolls back")
        << QStringList{"begin", insert, "run:SELECT 1 / 0", "commit"} << "OOFN"
        << "0";
    // The state must follow the session and not the buttons: BEGIN and COMMIT typed as plain text
    // move it exactly as the commands do.
    QTest::newRow("begun by the user's own text")
        << QStringList{"run:BEGIN", insert, "check:0", "run:COMMIT"} << "OO-N"
        << "1";
    QTest::newRow("COMMIT in a script ends it")
        << QStringList{"begin", "script:INSERT INTO tags (name) VALUES ('console');\nCOMMIT;"}
        << "ON"
        << "1";
    // A script that leaves its transaction open passes it on to the console: the row is still
    // unseen from outside, and the Rollback command can undo it.
    QTest::newRow("BEGIN in a script opens it")
        << QStringList{"script:BEGIN;\nINSERT INTO tags (name) VALUES ('console');", "check:0",
                       "rollback"}
        << "O-N"
        << "0";
}

void TestConsole::transactions()
{
    REQUIRE_DB();
    QFETCH(QStringList, steps);
    QFETCH(QString, states);
    QFETCH(QString, seen);
    TFRequeteSQL window(m_db->connection(), settings(), {}, {});
    SqlConsoleController &c = window.controller();
    const QString count = QStringLiteral("SELECT count(*) FROM tags WHERE name = 'console'");
    QString got;
    for (const QString &step : steps) {
        // The steps are told apart by their prefix, and mid() drops it: 6 characters for check:, 4
        // for run:, 7 for script:, which is the final else.
        if (step.startsWith(QLatin1String("check:"))) {
            // Another connection sees nothing of the open transaction.
            QCOMPARE(sharedValue(count), step.mid(6));
            got += QLatin1Char('-');
            continue;
        }
        // Triggering an action returns nothing, so for the three commands being busy right
        // afterwards is the sign that work was started; execute() and executeScript() tell it
        // themselves.
        bool started = false;
        if (step == QLatin1String("begin")) {
            QVERIFY(window.action(QStringLiteral("BBeginTransaction"))->isEnabled());
            window.action(QStringLiteral("BBeginTransaction"))->trigger();
            started = c.isBusy();
        } else if (step == QLatin1String("commit")) {
            QVERIFY(window.action(QStringLiteral("BCommit"))->isEnabled());
            window.action(QStringLiteral("BCommit"))->trigger();
            started = c.isBusy();
        } else if (step == QLatin1String("rollback")) {
            window.action(QStringLiteral("BRollback"))->trigger();
            started = c.isBusy();
        } else if (step.startsWith(QLatin1String("run:"))) {
            c.setSqlText(step.mid(4));
            started = c.execute();
        } else {
            c.setSqlText(step.mid(7));
            started = c.executeScript();
        }
        QVERIFY2(started, qPrintable(step));
        // The state is read only once the step has finished, since it is the server's answer that
        // moves it.
        QVERIFY(c.waitIdle());
        using State = SqlConsoleController::TransactionState;
        got += c.transactionState() == State::None   ? QLatin1Char('N')
               : c.transactionState() == State::Open ? QLatin1Char('O')
                                                     : QLatin1Char('F');
        // The commands follow the state.
        QCOMPARE(window.action(QStringLiteral("BBeginTransaction"))->isEnabled(),
                 c.transactionState() == State::None);
        // Commit is enabled for an open and for a failed transaction alike, since both have to be
        // ended; Begin is enabled only when there is none.
        QCOMPARE(window.action(QStringLiteral("BCommit"))->isEnabled(),
                 c.transactionState() != State::None);
    }
    QCOMPARE(got, states);
    QCOMPARE(sharedValue(count), seen);
}

void TestConsole::closingWithATransaction_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("seen");
    QTest::newRow("Yes commits") << int(ConfirmResult::Yes) << true << "1";
    QTest::newRow("No rolls back") << int(ConfirmResult::No) << true << "0";
    // The count is 0 as for No, but for another reason: the window stays and its transaction is
    // still open, so the row is not yet visible from outside.
    QTest::newRow("Cancel stays") << int(ConfirmResult::Cancel) << false << "0";
}

void TestConsole::closingWithATransaction()
{
    REQUIRE_DB();
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(QString, seen);
    // On the heap because the window deletes itself once closed; the guard turns null at that
    // moment. The reference c belongs to the window, so it is used after close() only where the
    // window stayed.
    auto *window = new TFRequeteSQL(m_db->connection(), settings(), {}, {});
    QPointer<TFRequeteSQL> guard(window);
    window->show();
    SqlConsoleController &c = window->controller();
    QVERIFY(c.beginTransaction());
    QVERIFY(c.waitIdle());
    c.setSqlText(QStringLiteral("INSERT INTO tags (name) VALUES ('console')"));
    QVERIFY(c.execute());
    QVERIFY(c.waitIdle());
    // Queued before close(), which asks its question while it runs and takes the answer from the
    // notifier.
    m_notifier->queueConfirm(ConfirmResult(answer));
    QCOMPARE(window->close(), closed);
    QVERIFY(m_notifier->answersUsed());
    QCOMPARE(m_notifier->calls().last().title, QStringLiteral("Transaction ouverte"));
    // Read straight after close() with no wait, so the commit or rollback must be finished by the
    // time close() returns.
    QCOMPARE(sharedValue(QStringLiteral("SELECT count(*) FROM tags WHERE name = 'console'")), seen);
    if (!closed) {
        QCOMPARE(c.transactionState(), SqlConsoleController::TransactionState::Open);
        // Without a transaction the window closes without a question.
        QVERIFY(c.rollback());
        QVERIFY(c.waitIdle());
        const int asked = int(m_notifier->calls().size());
        QVERIFY(window->close());
        QCOMPARE(int(m_notifier->calls().size()), asked);
    }
    // The deletion goes through the event loop, so the guard may still be set right after close();
    // QTRY_VERIFY keeps processing events until it is null.
    QTRY_VERIFY(guard.isNull()); // deleted on close
}

void TestConsole::doubleClick()
{
    REQUIRE_DB();
    QList<QPair<QString, QString>> opened;
    TFRequeteSQL window(m_db->connection(), settings(),
                        [&opened](const QString &key, const Variant &value) {
                            opened.append({key, value.toString()});
                        },
                        {});
    window.msql()->setText(QStringLiteral(
        "SELECT ts.idtitre, ts.idsupport FROM titresupport ts ORDER BY ts.idsupport, ts.idtitre "
        "LIMIT 1"));
    window.BExecuterClick();
    QVERIFY(window.controller().waitIdle());
    window.VSqlDblClick(0);
    // Ordering by both identifiers decides which row LIMIT 1 keeps, so these queries and the one
    // in the console pick the same values.
    const QString titre = sharedValue(
        QStringLiteral("SELECT idtitre FROM titresupport ORDER BY idsupport, idtitre LIMIT 1"));
    const QString support = sharedValue(
        QStringLiteral("SELECT idsupport FROM titresupport ORDER BY idsupport, idtitre LIMIT 1"));
    // The order counts as well: the calls follow the columns of the query, idtitre before
    // idsupport.
    QCOMPARE(opened, (QList<QPair<QString, QString>>{{"idtitre", titre}, {"idsupport", support}}));
}

void TestConsole::tablesPanel()
{
    // Every table with its exact count (quoted names included) and its columns with the
    // data-access layer's type names; the user's result stays.
    REQUIRE_DB();
    // The name holds a capital and a space, so it works only if the panel quotes it when counting.
    // The columns cover the type names: those with a length show it, numeric reads Float and text
    // reads Memo. An empty string from exec() means that it succeeded.
    QCOMPARE(m_db->database().exec(QStringLiteral(
                 "CREATE TABLE mirvo.\"Ma table\" (code varchar(50), n int, t text, c char(3), "
                 "d date, x numeric(10,2), b boolean);"
                 "INSERT INTO mirvo.\"Ma table\" (n) SELECT generate_series(1, 3)")),
             QString());
    TFRequeteSQL window(m_db->connection(), settings(), {}, {});
    SqlConsoleController &c = window.controller();
    c.setSqlText(QStringLiteral("SELECT 42 AS mine"));
    QVERIFY(c.execute());
    QVERIFY(c.waitIdle());
    // Kept to check at the end that reading the tables did not replace the user's result object.
    grid::ResultRowSource *mine = c.results();
    // Checking the action starts reading the tables over the console's connection, hence the wait
    // before the tree is looked at.
    window.action(QStringLiteral("BViewTables"))->setChecked(true);
    QVERIFY(c.waitIdle());
    // The window has not been shown yet, so isVisible() would be false in any case; isHidden()
    // tells whether the panel itself was hidden.
    QVERIFY(!window.GTables()->isHidden());
    const auto find = [&window](const QString &name) -> QTreeWidgetItem * {
        for (int i = 0; i < window.GTables()->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = window.GTables()->topLevelItem(i);
            // The opening parenthesis is part of the comparison: without it, looking for titres
            // could return titresupport.
            if (item->text(0).startsWith(name + QStringLiteral(" (")))
                return item;
        }
        return nullptr;
    };
    QTreeWidgetItem *table = find(QStringLiteral("Ma table"));
    QVERIFY(table);
    QCOMPARE(table->text(0), QStringLiteral("Ma table (3)"));
    QStringList columns;
    for (int i = 0; i < table->childCount(); ++i)
        columns << table->child(i)->text(0) + QLatin1Char('=') + table->child(i)->text(1);
    QCOMPARE(columns, (QStringList{"code=String(50)", "n=Integer", "t=Memo", "c=FixedChar(3)",
                                   "d=Date", "x=Float", "b=Boolean"}));
    QTreeWidgetItem *titres = find(QStringLiteral("titres"));
    QVERIFY(titres);
    QCOMPARE(titres->text(0), QStringLiteral("titres (%1)")
                                  .arg(sharedValue(QStringLiteral("SELECT count(*) FROM titres"))));
    // Clicking a table opens it alone.
    QVERIFY(!table->isExpanded());
    // Another table is opened first so that the second click has something to close: it must
    // expand its own table and collapse titres.
    window.GTablesClick(titres);
    window.GTablesClick(table);
    QVERIFY(table->isExpanded());
    QVERIFY(!titres->isExpanded());
    window.resize(1200, 800);
    window.show();
    viewShot(window, "console-tables");
    // The result stays, and the status tells it still.
    QCOMPARE(window.panel(0)->text(), QStringLiteral("1 ligne(s)"));
    QCOMPARE(c.results(), mine);
    QCOMPARE(c.results()->text(0, 0), QStringLiteral("42"));
}

void TestConsole::singleQueryThroughRegistry()
{
    // The two single-query classes show their query's title, hide the editor and run at once.
    REQUIRE_DB();
    registerQueryWindows(m_db->connection(),
                         qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/data/"));
    WindowRegistry &registry = WindowRegistry::instance();
    QVERIFY(registry.isRegistered(QStringLiteral("TFRequeteSQL")));
    // The part after the colon names the query to run. The factory returns a bare widget that the
    // caller owns, hence the unique_ptr and the cast.
    std::unique_ptr<QWidget> widget(
        registry.create(QStringLiteral("TFRequeteSQL:MIRVO_check_titleratios")));
    auto *window = qobject_cast<TFRequeteSQL *>(widget.get());
    QVERIFY(window);
    // The unique_ptr already owns the window; if it also deleted itself on close, it would be
    // destroyed twice.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    QCOMPARE(window->LTitle()->text(), QStringLiteral("Vérifier les ratios des titres"));
    QVERIFY(window->msql()->isHidden());
    QVERIFY(window->barMain()->isHidden());
    QVERIFY(window->barGraph()->isHidden());
    QVERIFY(!window->action(QStringLiteral("BViewTables"))->isVisible());
    // Nobody starts the query here: the window runs it by itself and the rows arrive later, so the
    // panel is polled. Only the ending is compared, as the number of rows does not matter.
    QTRY_VERIFY(window->panel(0)->text().endsWith(QLatin1String("ligne(s)")));
    QVERIFY(window->controller().results());

    WindowContext context;
    // The query can also be chosen through the context, under the plain class name. The file does
    // not exist, so the error raised while the window is built must come through create() to the
    // caller.
    context.values.insert(QStringLiteral("singleQuery"), QStringLiteral("MIRVO_nothing"));
    try {
        std::unique_ptr<QWidget> none(registry.create(QStringLiteral("TFRequeteSQL"), context));
        QFAIL("no error");
    } catch (const QueryFileError &error) {
        QCOMPARE(error.message(),
                 QStringLiteral("Erreur: la requête MIRVO_nothing.sql n'existe pas"));
    }
    // The full console lists the shipped queries, official ones marked.
    std::unique_ptr<QWidget> full(registry.create(QStringLiteral("TFRequeteSQL")));
    auto *console = qobject_cast<TFRequeteSQL *>(full.get());
    QVERIFY(console);
    console->setAttribute(Qt::WA_DeleteOnClose, false);
    QVERIFY(console->cbQuery()->count() >= 10);
    // Counts the flag in the controller's list rather than looking at the texts of the combo box,
    // so it does not depend on how official queries are displayed.
    int official = 0;
    for (const QueryListRow &row : console->controller().queryList())
        official += row.isOfficial ? 1 : 0;
    QCOMPARE(official, 2);
}

// Supplies main() and the application object that the widgets need. The moc file is included after
// it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestConsole)
#include "tst_console.moc"
