/*
 * Runs the importers' windows and dialogs as Qt tests on a database built from the schema
 * template, and checks labels, grids, recorded messages and the rows left in the tables. init()
 * gives each test three import batches, three supports, three titles and five sales lines, and the
 * counts, sums and ids expected further down derive from that seed. Questions that would block a
 * run are answered in advance: confirmations are queued on the recording notifier, identification
 * questions go to a scripted asker, and file, date and amount prompts are replaced by lambdas. An
 * answer therefore has to be in place before the click or trigger that needs it.
 */
#include "importers/dialogidentificationasker.h"
#include "importers/importersmodule.h"
#include "importers/prefixposition.h"
#include "importers/tfaskidentifiesupport.h"
#include "importers/tfaskidentifietitre.h"
#include "importers/tfimports.h"
#include "importers/tfmatchsales.h"
#include "importers/tfsalesduplicates.h"
#include "tests/importers/importerstestsupport.h"
#include "tests/importers/scriptedidentificationasker.h"

#include "core/mirvoprogram.h"
#include "core/tfmain.h"
#include "core/windowregistry.h"

#include "platform/db/connection.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/gridnavigator.h"
#include "platform/grid/gridview.h"
#include "platform/notifier/recordingnotifier.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using ImportersTest::rows;
using Kind = RecordingNotifier::Kind;
using Answer = IdentificationAsker::Answer;

// The import list, matching and duplicate windows and the title dialog, driven through their
// buttons offscreen; the list and the matching window's "Supports" page are saved as PNGs.
class TestMatchingWindows : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after every test function, and again for each data
    // row, so changes made by one case don't reach the next.
    void init();
    void cleanup();
    void longestPrefix_data();
    void longestPrefix();
    void importList();
    void importListCommands();
    void matchingWindow();
    void closingStopsTheLoop();
    void unusableBatches();
    void duplicatesWindow();
    void titleDialog();
    void dialogAsker_data();
    void dialogAsker();
    void mainWindowCommands();

private:
    // QFAIL returns from this helper only: the test is marked as failed, but its caller goes on
    // with the next statement.
    void exec(const QString &sql);
    QString value(const QString &sql) { return m_db->value(sql); }
    // Finds a child by object name at any depth and returns null when there is none, so the name
    // has to match the one set in the window exactly.
    static QPushButton *button(QWidget *w, const char *name)
    {
        return w->findChild<QPushButton *>(QString::fromLatin1(name));
    }
    // Events are processed between show() and grab() so that the layout is settled in the picture.
    // The fixed size keeps pictures comparable, and the file lands in the current working
    // directory.
    static void save(QWidget &w, const char *name)
    {
        w.resize(1280, 800);
        w.show();
        QCoreApplication::processEvents();
        QVERIFY(w.grab().save(QDir::current().filePath(QString::fromLatin1(name))));
    }

    // Stays null when the schema template is unavailable. Tests that use it start with
    // REQUIRE_SCHEMA_DATABASE, ahead of any access.
    std::unique_ptr<PreparationTestDb> m_db;
    std::unique_ptr<RecordingNotifier> m_notifier;
};

void TestMatchingWindows::init()
{
    // Created ahead of the early returns so that it exists without a database too. The windows
    // aren't handed this object, yet the tests read their messages and queue their answers here.
    m_notifier = std::make_unique<RecordingNotifier>();
    if (!PreparationTestDb::schemaTemplateAvailable())
        return;
    m_db = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema);
    if (!m_db->isValid())
        return;
    exec("INSERT INTO distributeurs (iddistributeur, nom, signature) VALUES (1, 'Sonora', "
         "'SON'), (2, 'Vinylia', 'VIN')");
    // One open sales batch, one locked sales batch and one catalogue without a sale date. The list
    // shows the highest id first, so view rows 0, 1 and 2 stand for imports 12, 11 and 10
    // throughout the tests.
    exec("INSERT INTO imports (idimport, type, iddistributeur, filename, datevente, lockeddate) "
         "VALUES (10, 'VENTES', 1, 'sonora_2024-03.csv', '2024-03-31', NULL), "
         "(11, 'VENTES', 2, 'vinylia_T1.xlsx', '2024-03-31', '2024-04-10'), "
         "(12, 'CATALOGUE', 2, 'catalogue.xlsx', NULL, NULL)");
    // Supports 2 and 3, like titles 2 and 3 below, have names where one begins the other. The
    // dialog tests rely on this to tell a longest-prefix match from a shorter one.
    exec("INSERT INTO supports (idsupport, nom, interprete) VALUES (1, 'Nuit blanche', 'Ana'), "
         "(2, 'Aube claire', 'Léo'), (3, 'Aube', 'Léo')");
    exec("INSERT INTO titres (idtitre, nom, interprete, isrc) VALUES (1, 'Minuit', 'Ana', "
         "'FRAB12400001'), (2, 'Midi pile', 'Léo', NULL), (3, 'Midi', 'Léo', 'FRAB12400002')");
    // Inserting explicit ids doesn't move a sequence. With both set to 100 the next generated id
    // is 101, clear of the rows numbered 1 to 3.
    exec("SELECT setval('supports_id_seq', 100), setval('titres_idtitre_seq', 100)");
    // Batch 10 has four distinct country texts, the missing one included, and three distinct
    // releases, since the two "Crépuscule" lines share a key. Its amounts add up to 12.5 + 7.25 +
    // 3 + 1 = 23.75. No line is of type 'T', so no title is waiting to be matched.
    exec("INSERT INTO ventes (idimport, tors, country_text, releasetitle, releaseartists, upc, "
         "title, montant, originalamount) VALUES "
         "(10, 'S', 'FR', 'Nuit blanche', 'Ana', '111', 'Nuit blanche', 12.5, 12.5), "
         "(10, 'S', 'France', 'Aube claire', 'Léo', '222', 'Aube claire', 7.25, 7.25), "
         "(10, 'S', 'BEL', 'Crépuscule', 'Ana', NULL, 'Crépuscule', 3, 3), "
         "(10, 'S', NULL, 'Crépuscule', 'Ana', NULL, 'Crépuscule', 1, 1), "
         "(11, 'S', 'DE', 'Pressage', NULL, '999', 'Pressage', 40, 40)");
    // Gives batch 11 a country and a support, which leaves the locked batch with nothing to match.
    exec("UPDATE ventes SET idpays=276, idsupport=1 WHERE idimport=11");
}

void TestMatchingWindows::cleanup()
{
    // Windows made on a test's stack are gone by now, and the tests that allocate one wait for its
    // deletion, so no window outlives the connection it was given.
    m_db.reset();
    m_notifier.reset();
}

void TestMatchingWindows::exec(const QString &sql)
{
    try {
        // The connection reports errors by throwing. The statement is appended to the message
        // because many tests run several of them.
        m_db->connection().exec(sql);
    } catch (const std::exception &e) {
        QFAIL(qPrintable(QString::fromUtf8(e.what()) + QStringLiteral("\n") + sql));
    }
}

void TestMatchingWindows::longestPrefix_data()
{
    // The expected row is an index into the five names listed in longestPrefix(), and -1 means
    // that nothing matches.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<int>("row");
    // Rows 2 and 3 both begin with "Aube claire", and the first of them wins.
    QTest::newRow("longest shared prefix") << "Aube claire" << 39 << 2;
    QTest::newRow("the first row of the longest prefix") << "Aube" << 39 << 1;
    // Only "Aube" is compared here, which row 1 already satisfies. The same name with a limit of
    // 39 gives row 2.
    QTest::newRow("limited to the first characters") << "Aube claire" << 4 << 1;
    QTest::newRow("no first character") << "Zèbre" << 39 << -1;
    QTest::newRow("case does not count") << "nuit" << 9 << 4;
    QTest::newRow("empty name") << "" << 9 << -1;
}

void TestMatchingWindows::longestPrefix()
{
    QFETCH(QString, name);
    QFETCH(int, maxChars);
    QFETCH(int, row);
    const QStringList names{"Alpha", "Aube", "Aube claire", "Aube claire (live)", "Nuit"};
    // Plays the part of a grid search: it starts at the given row, wraps round and returns the
    // first name with that prefix. From row 3 it tries 3, 4, 0, 1, 2. The start must not be
    // negative, since the remainder would be negative too. An empty prefix matches at once, so the
    // -1 expected for an empty name has to come from longestPrefixRow() itself.
    const auto find = [&names](const QString &prefix, int from) {
        for (int i = 0; i < names.size(); ++i) {
            const int r = (from + i) % names.size();
            if (names[r].startsWith(prefix, Qt::CaseInsensitive))
                return r;
        }
        return -1;
    };
    QCOMPARE(longestPrefixRow(name, maxChars, find), row);
}

void TestMatchingWindows::importList()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    TFImports window(m_db->connection(), QDir::tempPath());
    grid::DataGrid *g = window.GImports();
    grid::GridView &view = g->view();
    QCOMPARE(view.viewCount(), 3);
    // Newest first, with the totals and status calculateimports() has just written.
    QCOMPARE(view.value(view.sourceRow(0), view.columnIndex(u"idimport")).toInt(), 12);
    // Territories, supports and titles still to be matched, in that order: batch 10 has four,
    // three and none.
    QCOMPARE(view.displayText(view.sourceRow(2), view.columnIndex(u"saved_status")),
             QStringLiteral("4/3/0"));
    // This is the sum of batch 10 alone; the 40 of locked batch 11 is not in it.
    QCOMPARE(view.footerValue(view.columnIndex(u"saved_amount")).toDouble(), 23.75);
    // The rows' styles: not matched in red, a matched locked batch in grey.
    QCOMPARE(int(view.cellStyle(view.sourceRow(2), 0)), int(grid::CellStyleFlag::BoldRed));
    // Batch 12 has no sales lines, so nothing in it is left to match and the lock alone turns it
    // grey. The update bypasses the window, hence the refresh before the style is read.
    exec("UPDATE imports SET lockeddate=now() WHERE idimport=12");
    window.aRefresh->trigger();
    QCOMPARE(int(view.cellStyle(view.sourceRow(0), 0)), int(grid::CellStyleFlag::GreyItalic));

    // "Désimporter": one unlocked row focused.
    g->setFocusedRow(view.sourceRow(2));
    QVERIFY(window.BUnimport->isEnabled());
    // Two ticked rows disable the command even though the focused row is unlocked, and the tooltip
    // must then hold some text.
    view.setRowSelected(view.sourceRow(1), true);
    view.setRowSelected(view.sourceRow(2), true);
    QVERIFY(!window.BUnimport->isEnabled());
    QVERIFY(!window.BUnimport->toolTip().isEmpty());
    // The ticks have to go first, so that the next check depends on the focused row alone.
    view.clearSelection();
    g->setFocusedRow(view.sourceRow(1)); // locked
    QVERIFY(!window.BUnimport->isEnabled());
    save(window, "importers_import_list.png");

    // Un-import of the sales batch through the button.
    g->setFocusedRow(view.sourceRow(2));
    // The command asks for confirmation while trigger() is running, so the answer must already be
    // queued.
    m_notifier->queueConfirm(ConfirmResult::Yes);
    window.BUnimport->trigger();
    QCOMPARE(value("SELECT count(*) FROM ventes WHERE idimport=10"), QStringLiteral("0"));
    QCOMPARE(view.viewCount(), 2);
}

void TestMatchingWindows::importListCommands()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    TFImports window(m_db->connection(), QDir::tempPath());
    grid::DataGrid *g = window.GImports();
    grid::GridView &view = g->view();
    QList<int> opened;
    // These hooks take the place of the matching window and of the prompts, which would otherwise
    // wait for a user. The lists they fill show how often each one was called and with what.
    window.openMatching = [&opened](int id) { opened.append(id); };
    window.askAmount = [] { return std::optional<double>(46); };
    QStringList asked;
    window.askDate = [&asked](const QString &caption, const QString &) {
        asked.append(caption);
        return std::optional<QDate>(QDate(2024, 6, 30));
    };
    QTemporaryDir dir;
    // The path has no extension on purpose: the export has to add ".xlsx", as the check at the end
    // of the test expects.
    window.askExportFile = [&dir] { return dir.filePath(QStringLiteral("liste")); };

    // Counter-value: two ticked rows are refused, then one.
    view.setRowSelected(view.sourceRow(1), true);
    view.setRowSelected(view.sourceRow(2), true);
    window.aChangeCounterValue->trigger();
    QCOMPARE(m_notifier->texts(Kind::Error).size(), 1);
    // The date and lock commands act on both.
    window.aChangeSaleDate->trigger();
    // A single entry shows that the date is asked once for the whole selection, not once per
    // batch. The lock on batch 11 doesn't keep it from being dated, and batch 12, not ticked,
    // keeps its null date.
    QCOMPARE(asked, QStringList{"Changer la date des ventes"});
    QCOMPARE(rows(*m_db, "SELECT idimport, datevente FROM imports ORDER BY 1"),
             QStringLiteral("10|2024-06-30 ; 11|2024-06-30 ; 12|-"));
    // A refresh reloads the list without its ticks.
    QCOMPARE(view.selectedCount(), 0);
    view.setRowSelected(view.sourceRow(1), true);
    view.setRowSelected(view.sourceRow(2), true);
    // Each batch is inverted on its own rather than both being set to one state: 10 was open and
    // gets a lock date, 11 was locked and loses it.
    window.bToggleLock->trigger();
    QCOMPARE(rows(*m_db, "SELECT idimport, lockeddate IS NULL FROM imports ORDER BY 1"),
             QStringLiteral("10|f ; 11|t ; 12|t"));
    view.clearSelection();
    g->setFocusedRow(view.sourceRow(2));
    window.aChangeCounterValue->trigger();
    // The four lines go from a total of 23.75 to the 46 given by askAmount. Rounding to two
    // decimals keeps tiny floating-point remainders out of the comparison.
    QCOMPARE(value("SELECT round(sum(montant)::numeric, 2) FROM ventes WHERE idimport=10"),
             QStringLiteral("46.00"));
    // Double-click and "Correspondances" open the focused batch.
    window.bDoMatch->trigger();
    emit g->rowDoubleClicked(g->focusedRow());
    QCOMPARE(opened, QList<int>({10, 10}));
    // The context menu holds the three commands.
    QCOMPARE(window.pmImports()->actions().size(), 3);
    window.bExportList->trigger();
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("liste.xlsx"))));
    // The count covers the whole test, so the export gives one alert and none of the commands
    // before it gives any.
    QCOMPARE(m_notifier->texts(Kind::Alert).size(), 1);
}

void TestMatchingWindows::matchingWindow()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    // The code is stored with a leading zero that the sales line's UPC, 111, lacks; automatic
    // matching has to pair them all the same. The provider is the signature of batch 10's
    // distributor.
    exec("INSERT INTO codes (idsupport, codetype, code, provider, idimport) VALUES "
         "(1, 'UPC', '0111', 'SON', 10)");
    TFMatchSales window(m_db->connection(), 10);
    QCOMPARE(window.findChild<QLabel *>("labiImportName")->text(),
             QStringLiteral("Import 10, sonora_2024-03.csv [Sonora]"));
    QCOMPARE(window.lMatchesLeft()->text(),
             QStringLiteral("Reste : 4 territoire(s), 3 support(s), 0 titre(s)"));
    QTableWidget *t = window.vMatchTerritories();
    QCOMPARE(t->rowCount(), 4);
    // The line without a country sorts first and is followed by BEL, FR and France, which fixes
    // the row numbers used below.
    QCOMPARE(t->item(0, 0)->text(), QStringLiteral("<--Pays non renseigné-->"));
    // Guessing only fills the proposal boxes. The unmatched count drops to zero once the proposals
    // are applied.
    button(&window, "bGuessTerritories")->click();
    QStringList proposals;
    for (int row = 0; row < t->rowCount(); ++row)
        proposals.append(window.proposal(row)->currentText());
    QCOMPARE(proposals, QStringList({"", "Belgique", "France", "France"}));
    save(window, "importers_matching_territories.png");
    // Row 0 got no guess and takes the forced country, while row 2 still shows France after the
    // apply step, so forcing leaves an existing guess alone.
    window.cbForceTerritory()->setCurrentIndex(window.cbForceTerritory()->findText("Allemagne"));
    button(&window, "bForceTerritories")->click();
    QCOMPARE(window.proposal(0)->currentText(), QStringLiteral("Allemagne"));
    button(&window, "bApplyTerritoriesMatch")->click();
    QCOMPARE(window.lTerritoriesMatchLeft()->text(),
             QStringLiteral("0 pays(s) sans correspondance"));
    QCOMPARE(t->item(2, 1)->text(), QStringLiteral("France"));

    // Pages are addressed by index in this test: 1 supports, 2 titles, 3 created supports, 4
    // created titles.
    window.pages()->setCurrentIndex(1);
    // Only "Nuit blanche" is matched, through its code. "Aube claire" equals support 2 in name and
    // artist but has no stored code, so it remains for the manual round along with "Crépuscule".
    button(&window, "bReleasesMatchAuto")->click();
    QCOMPARE(window.lReleasesMatchLeft()->text(),
             QStringLiteral("2 support(s) sans correspondance"));
    // Manual: "Aube claire" picked, "Crépuscule" created.
    ScriptedIdentificationAsker asker(m_db->connection(), *m_notifier);
    // Answers are used in the order queued: the first picks support 2, the second needs no id
    // because the support is created.
    asker.queue(Answer::Ok, 2);
    asker.queue(Answer::Create);
    window.setAsker(&asker);
    button(&window, "BReleasesManualMatch")->click();
    // The first figure counts the keys already handled, so it starts at 0, and the second is the
    // number of keys left when the loop began.
    QCOMPARE(asker.questions(),
             QStringList({"support: 0 / 2 Aube claire", "support: 1 / 2 Crépuscule"}));
    QCOMPARE(window.lReleasesMatchLeft()->text(),
             QStringLiteral("0 support(s) sans correspondance"));
    // The code of the rules' match, the picked support's UPC, the created support's T+A.
    QCOMPARE(window.gPrevReleasesMatch()->view().viewCount(), 3);
    QCOMPARE(window.pbReleases()->value(), 2);
    // The command buttons are disabled while the loop runs, as closingStopsTheLoop() checks, and
    // have to come back afterwards.
    QVERIFY(button(&window, "BReleasesManualMatch")->isEnabled());
    save(window, "importers_matching_supports.png");
    // The created supports' page.
    window.pages()->setCurrentIndex(3);
    QCOMPARE(window.gCreatedReleases()->view().viewCount(), 1);

    // Titles: the rules, then a title created for the key left.
    exec("INSERT INTO ventes (idimport, tors, title, artists, isrc) VALUES (10, 'T', 'Minuit', "
         "'Ana', 'FRAB12400001'), (10, 'T', 'Aurore', 'Léo', 'FRAB12400077')");
    exec("INSERT INTO codes (idtitre, codetype, code, provider) VALUES (1, 'ISRC', "
         "'FR-AB1-24-00001', 'VIN')");
    window.pages()->setCurrentIndex(2);
    button(&window, "bTitlesMatchAuto")->click();
    QCOMPARE(window.lTitlesMatchLeft()->text(), QStringLiteral("1 titre(s) sans correspondance"));
    // Unlike the manual round this asks nothing: "Aurore", whose ISRC belongs to no title, gets a
    // new title straight away.
    button(&window, "BTitlesMatchAndCreate")->click();
    QCOMPARE(window.lTitlesMatchLeft()->text(), QStringLiteral("0 titre(s) sans correspondance"));
    QCOMPARE(m_notifier->texts(Kind::Alert).last(), QStringLiteral("1 titre(s) créé(s)"));
    QCOMPARE(rows(*m_db, "SELECT v.title, t.nom FROM ventes v JOIN titres t ON "
                         "t.idtitre=v.idtitre ORDER BY 1"),
             QStringLiteral("Aurore|Aurore ; Minuit|Minuit"));
    window.pages()->setCurrentIndex(4);
    QCOMPARE(window.gCreatedTitles()->view().viewCount(), 1);

    // Undo through the navigator's Delete button.
    window.pages()->setCurrentIndex(1);
    grid::DataGrid *prev = window.gPrevReleasesMatch();
    prev->setFocusedRow(prev->view().sourceRow(0));
    // Deleting a match asks for confirmation, so the answer is queued before the navigator button
    // is pressed.
    m_notifier->queueConfirm(ConfirmResult::Yes);
    prev->clickNavigator(grid::GridNavigator::Delete);
    QCOMPARE(prev->view().viewCount(), 2);
    // Undoing a match also clears the support on its sales lines, one line here. The filter on 'S'
    // leaves out the two title lines added above, which have no support.
    QCOMPARE(
        value("SELECT count(*) FROM ventes WHERE idimport=10 AND tors='S' AND idsupport IS NULL"),
        QStringLiteral("1"));
}

// An asker that closes the window at its first question, as a user closing the window while
// the loop runs would.
class ClosingAsker : public IdentificationAsker
{
public:
    // Not owned, and to be set before the loop starts, because askSupport() uses it without a
    // check.
    QWidget *window = nullptr;
    // Names of the buttons other than bClose that are still enabled while a question is open. The
    // test expects none.
    QStringList commandsEnabled;
    int asked = 0;
    Reply askSupport(const SupportQuestion &) override
    {
        ++asked;
        for (QPushButton *b : window->findChildren<QPushButton *>())
            if (b->isEnabled() && b->objectName() != QLatin1String("bClose"))
                commandsEnabled.append(b->objectName());
        // The loop is still on the call stack here, so close() must not destroy the window at
        // once. Deletion has to wait until the loop has returned.
        window->close();
        // The answer given after closing still counts: the test expects the support to be created.
        return {Answer::Create, -1};
    }
    Reply askTitle(const TitleQuestion &) override { return {Answer::Skip, -1}; }
};

void TestMatchingWindows::closingStopsTheLoop()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    // Allocated on the heap because the window deletes itself once closed; the QPointer turns null
    // at that moment and makes the deletion visible.
    QPointer<TFMatchSales> window = new TFMatchSales(m_db->connection(), 10);
    ClosingAsker asker;
    asker.window = window;
    window->setAsker(&asker);
    window->show();
    // click() returns only when the loop has ended, so the counts below are final.
    button(window, "BReleasesManualMatch")->click();
    // The key being asked is finished, the next ones are not asked, and the window goes.
    QCOMPARE(asker.asked, 1);
    QCOMPARE(asker.commandsEnabled, QStringList());
    // Three releases of batch 10 are unmatched at the start, yet only the first one leads to a new
    // support.
    QCOMPARE(value("SELECT count(*) FROM supports WHERE idimport=10"), QStringLiteral("1"));
    // Deletion happens later through the event loop, which QTRY_VERIFY keeps running while it
    // waits.
    QTRY_VERIFY(window.isNull());
}

void TestMatchingWindows::unusableBatches()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    {
        // Not found: the window stays, with nothing to run.
        TFMatchSales window(m_db->connection(), 99);
        QCOMPARE(window.findChild<QLabel *>("labiImportName")->text(), QStringLiteral("???"));
        QVERIFY(!button(&window, "BReleasesMatchAndCreate")->isEnabled());
        QVERIFY(!button(&window, "bApplyTerritoriesMatch")->isEnabled());
        // Comparing the whole list also shows that opening the window gives this one error and no
        // other.
        QCOMPARE(m_notifier->texts(Kind::Error), QStringList{"Import 99 introuvable ?"});
    }
    // Without distributor: the message, then the window closes.
    exec("UPDATE imports SET iddistributeur=NULL WHERE idimport=10");
    QPointer<TFMatchSales> window = new TFMatchSales(m_db->connection(), 10);
    window->show();
    // A null distributor shows up in the message as -1.
    QCOMPARE(m_notifier->texts(Kind::Error).last(),
             QStringLiteral("Distributeur -1 introuvable, impossible d'établir des "
                            "correspondances"));
    QTRY_VERIFY(window.isNull());
}

void TestMatchingWindows::duplicatesWindow()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    exec("INSERT INTO ventes (idvente, idimport, tors, idsupport, qte, idpays, iddistributeur, "
         "montant, originalamount, datevente) VALUES "
         "(901, 10, 'S', 1, 10, 250, 1, 5, 5, '2024-03-02'), "
         "(902, 10, 'S', 1, 10, 250, 1, 3, 3, '2024-03-09'), "
         "(903, 10, 'S', 2, 4, 250, 1, 2, 2, '2024-03-09'), "
         "(904, 10, 'S', 2, 4, 250, 1, 1, 1, '2024-03-09')");
    TFSalesDuplicates window(m_db->connection());
    QCOMPARE(window.EIdImport()->count(), 3); // the empty choice and the two sales batches
    window.EIdImport()->setCurrentIndex(window.EIdImport()->findData(10));
    window.EDateMin()->setText(QStringLiteral("01/03/2024"));
    button(&window, "BSearch")->click(); // one date alone filters nothing
    grid::GridView &view = window.vDuplicates()->view();
    QCOMPARE(view.viewCount(), 4);
    QCOMPARE(int(view.topGroups().size()), 2);
    // 31 February doesn't exist, so the search stops with a warning and leaves the four rows of
    // the previous search in place for the next step.
    window.EDateMax()->setText(QStringLiteral("31/02/2024"));
    button(&window, "BSearch")->click();
    QCOMPARE(m_notifier->texts(Kind::Warning).size(), 1);
    window.EDateMax()->clear();
    // Lines of two groups are refused; a ticked group is merged.
    view.setRowSelected(view.sourceRow(0), true);
    // With two groups of two lines, view rows 0 and 3 are in different groups. The warning count
    // goes from one to two.
    view.setRowSelected(view.sourceRow(3), true);
    window.miMergeLinesClick();
    QCOMPARE(m_notifier->texts(Kind::Warning).size(), 2);
    view.clearSelection();
    view.setGroupSelected(view.topGroups()[0], true);
    window.miMergeLinesClick();
    // Merging replaces the pair by one line, so four become three. That line has no twin any more
    // and leaves the list, which keeps the two lines of the other group.
    QCOMPARE(value("SELECT count(*) FROM ventes WHERE idvente BETWEEN 901 AND 904"),
             QStringLiteral("3"));
    QCOMPARE(view.viewCount(), 2);
    save(window, "importers_sales_duplicates.png");
    // The next window takes the stored layout and still groups by digest.
    {
        // The inner block destroys this window before the next one is built, so a layout stored by
        // the first is there for the second to read.
        TFSalesDuplicates closed(m_db->connection());
        closed.findChild<QPushButton *>("BSearch")->click();
    }
    TFSalesDuplicates next(m_db->connection());
    button(&next, "BSearch")->click();
    QCOMPARE(next.vDuplicates()->view().groupFields(), QStringList{"digest"});
    QCOMPARE(int(next.vDuplicates()->view().topGroups().size()), 1);
}

void TestMatchingWindows::titleDialog()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    TFAskIdentifieTitre dialog(m_db->connection());
    IdentificationAsker::TitleQuestion q;
    q.progress = QStringLiteral("1 / 3");
    q.title = QStringLiteral("Midi pile (radio edit)");
    q.artists = QStringLiteral("Léo");
    q.isrc = QStringLiteral("FRAB12400002");
    dialog.setQuestion(q);
    // The title sharing the longest prefix (up to 9 characters) is focused.
    QCOMPARE(dialog.focusedTitle(), 2);
    QVERIFY(dialog.findChild<QLabel *>() != nullptr);
    // Searches by the ISRC of the question instead of its name, and so finds title 3 rather than
    // the focused title 2.
    dialog.findChild<QPushButton *>("BISRC")->click();
    QCOMPARE(dialog.vTitres()->view().viewCount(), 1);
    QCOMPARE(dialog.vTitres()
                 ->view()
                 .value(dialog.vTitres()->view().sourceRow(0),
                        dialog.vTitres()->view().columnIndex(u"idtitre"))
                 .toInt(),
             3);
    save(dialog, "importers_title_dialog.png");
    // The code field's button is there for Soundcloud numbers only.
    QVERIFY(!dialog.isSoundcloudShown());
    QList<QUrl> opened;
    // Collects the address instead of starting a browser.
    dialog.openUrl = [&opened](const QUrl &url) { opened.append(url); };
    q.codeType = QStringLiteral("SCLOUDID");
    q.code = QStringLiteral("123456");
    // The same dialog takes a second question, so setQuestion() has to update what depends on the
    // code type, here the visibility of the button.
    dialog.setQuestion(q);
    QVERIFY(dialog.isSoundcloudShown());
    dialog.EcodeButtonClick();
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened.first().toString().endsWith(QStringLiteral("/tracks/123456")));
    QCOMPARE(opened.first().host(), QStringLiteral("w.soundcloud.com"));
    // Text that is not a plain number, or no text, gives an empty URL, so a code can't alter the
    // path of the address.
    QVERIFY(TFAskIdentifieTitre::soundcloudUrl(QStringLiteral("12/../x")).isEmpty());
    QVERIFY(TFAskIdentifieTitre::soundcloudUrl(QString()).isEmpty());
}

void TestMatchingWindows::dialogAsker_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("answer");
    // Id 3 is "Midi" among the titles and "Aube" among the supports. The title rows expect it
    // whatever the button, because the reply carries the focused title even on skip or cancel. The
    // -1 of the last two support rows is not compared.
    QTest::addColumn<int>("id");
    QTest::newRow("title: Ok") << "TFAskIdentifieTitre"
                               << "BOk" << int(Answer::Ok) << 3;
    QTest::newRow("title: Créer") << "TFAskIdentifieTitre"
                                  << "BCreerTitre" << int(Answer::Create) << 3;
    QTest::newRow("title: Passer") << "TFAskIdentifieTitre"
                                   << "BSkip" << int(Answer::Skip) << 3;
    QTest::newRow("title: Annuler") << "TFAskIdentifieTitre"
                                    << "cxButton2" << int(Answer::Abort) << 3;
    QTest::newRow("support: Ok") << "TFAskIdentifieSupport"
                                 << "BOk" << int(Answer::Ok) << 3;
    QTest::newRow("support: Créer") << "TFAskIdentifieSupport"
                                    << "BCreerSupport" << int(Answer::Create) << -1;
    QTest::newRow("support: Annuler") << "TFAskIdentifieSupport"
                                      << "cxButton2" << int(Answer::Abort) << -1;
}

void TestMatchingWindows::dialogAsker()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(QString, dialog);
    // This local hides the class's button() helper, which is why the lambda below calls
    // findChild() directly.
    QFETCH(QString, button);
    QFETCH(int, answer);
    QFETCH(int, id);
    QWidget parent;
    DialogIdentificationAsker asker(m_db->connection(), &parent);
    QString shown;
    // The ask call blocks in the dialog's own event loop, so the click has to be scheduled
    // beforehand and runs inside that loop. Without a modal window nothing is clicked and the name
    // stays empty.
    QTimer::singleShot(0, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        shown = modal->objectName();
        modal->findChild<QPushButton *>(button)->click();
    });
    IdentificationAsker::Reply reply;
    if (dialog == QLatin1String("TFAskIdentifieTitre")) {
        IdentificationAsker::TitleQuestion q;
        q.title = QStringLiteral("Midi");
        reply = asker.askTitle(q);
    } else {
        IdentificationAsker::SupportQuestion q;
        q.title = QStringLiteral("Aube");
        q.ean = QStringLiteral("555");
        q.signature = QStringLiteral("SON");
        q.idimport = 10;
        reply = asker.askSupport(q);
    }
    QCOMPARE(shown, dialog);
    QCOMPARE(int(reply.answer), answer);
    if (answer == int(Answer::Ok) || dialog == QLatin1String("TFAskIdentifieTitre"))
        QCOMPARE(reply.id, id);
    // Accepting a support also stores the question's EAN as a UPC code on it, so that the code is
    // linked to support 3.
    if (dialog == QLatin1String("TFAskIdentifieSupport") && answer == int(Answer::Ok))
        QCOMPARE(rows(*m_db, "SELECT idsupport, codetype, code FROM codes"),
                 QStringLiteral("3|UPC|555"));
}

void TestMatchingWindows::mainWindowCommands()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QTemporaryDir userDir;
    RecordingNotifier notifier;
    // Depends on the MIRVO_SOURCE_DIR environment variable, which has to point at the directory
    // that contains the data folder.
    const QString folder = qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/data");
    // The program opens a connection of its own to this test's database, found by name, and so
    // sees the seeded batches.
    MirvoProgram program(notifier,
                         {"srv=" + TestServer::host(), QString("port=%1").arg(TestServer::port()),
                          "db=" + m_db->name(), "user=" + TestServer::passwordUser(),
                          "owner=" + TestServer::passwordUser(), "pwd=" + TestServer::password(),
                          "root=" + TestServer::rootCert()},
                         folder, userDir.path());
    QVERIFY2(program.start(), qPrintable(notifier.texts(Kind::Error).join(" | ")));
    TFMain *main = program.mainWindow();
    // The actions exist before the module is registered but stay disabled; registerImporters() is
    // what enables them.
    for (const char *name : {"aListeImports", "aRechercheDoublonsVentes"})
        QVERIFY2(!main->action(name)->isEnabled(), name);
    registerImporters(program);
    for (const char *name : {"aListeImports", "aRechercheDoublonsVentes"})
        QVERIFY2(main->action(name)->isEnabled(), name);
    main->action("aListeImports")->trigger();
    // Child windows are listed in the order they were opened: list, matching, duplicates. value()
    // gives null past the end, so a window that didn't open fails the check instead of crashing.
    auto *list =
        qobject_cast<TFImports *>(WindowRegistry::instance().host()->childWindows().value(0));
    QVERIFY(list);
    QCOMPARE(list->windowTitle(), QStringLiteral("Liste des imports"));
    // The matching window opens from the list as a child window, on the focused batch.
    list->GImports()->setFocusedRow(list->GImports()->view().sourceRow(2));
    list->bDoMatch->trigger();
    auto *matching =
        qobject_cast<TFMatchSales *>(WindowRegistry::instance().host()->childWindows().value(1));
    QVERIFY(matching);
    QCOMPARE(matching->matching().batch().idImport, 10);
    main->action("aRechercheDoublonsVentes")->trigger();
    QVERIFY(qobject_cast<TFSalesDuplicates *>(
        WindowRegistry::instance().host()->childWindows().value(2)));
    // The registry is one shared instance that outlives the program object, so the classes
    // registered here are taken out again.
    for (const char *name : {"TFImports", "TFSalesDuplicates"})
        WindowRegistry::instance().unregisterWindowClass(QString::fromLatin1(name));
}

// The windows need a full QApplication, which this macro creates.
QTEST_MAIN(TestMatchingWindows)
#include "tst_matchingwindows.moc"
