// The catalogue's tool windows on the sample catalogue, offscreen: the code-mapping windows
// (signature edit, search, delete, workbook export read back with the program's reader), the
// country mappings and the advertising campaigns (copy, drops, a failing copy).
#include "tests/catalogue/cataloguetestdb.h"

#include "catalogue/cataloguemodule.h"
#include "catalogue/tfcampagnespubs.h"
#include "catalogue/tfcorrespondancespays.h"
#include "catalogue/tffusion.h"
#include "catalogue/tfimprimefichebenef.h"
#include "catalogue/tfgestioncorrespondances.h"
#include "catalogue/tfregles.h"

#include "core/windowregistry.h"

#include "platform/db/connection.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/propertygrid.h"
#include "platform/grid/rowspayload.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/languagemanager.h"
#include "platform/workbook/workbook.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The header row and the number of data rows of the first sheet.
QPair<QStringList, int> readBack(const QString &fileName)
{
    // Opens the file afresh from disk, so the checks bear on what was really written and not on
    // what the window still holds in memory.
    wb::Workbook workbook = wb::Workbook::open(fileName);
    const wb::Sheet &sheet = workbook.sheet(0);
    QStringList header;
    int rows = 0;
    for (const int row : sheet.rows()) {
        // The first row that yields cells becomes the header and the later ones are counted. A
        // sheet with a header and two data rows gives rows = 2; a sheet with no rows gives an
        // empty header and 0.
        if (header.isEmpty()) {
            for (const int column : sheet.columns(row))
                header.append(sheet.cellAt(row, column).text());
        } else {
            ++rows;
        }
    }
    return {header, rows};
}

// Providers are chosen to tell two comparisons apart: titles 201 and 202 have "ABC", while support
// 301 has "abc" in lower case. Keep this text plain ASCII, because the tests read it with
// fromLatin1, which would garble an accented letter stored as UTF-8.
const char *const Mappings =
    "INSERT INTO mirvo.codes (idcode, idtitre, codetype, code, provider, title, artist) VALUES "
    "  (201, 1, 'ISRC', 'FRM012200001', 'ABC', 'Les Quais', 'LUNE ROUSSE'),"
    "  (202, 2, 'ISRC', 'FRM012200002', 'ABC', 'Traboules', 'LUNE ROUSSE'),"
    "  (203, 5, 'ISRC', 'FRM012300001', 'XYZ', 'Carnet rouge', 'C. Dubois');"
    "INSERT INTO mirvo.codes (idcode, idsupport, codetype, code, provider, title, artist) VALUES "
    "  (301, 1, 'UPC', '3760001000011', 'abc', 'Nuits', 'Lune'),"
    "  (302, 3, 'UPC', '3760001000035', 'XYZ', 'Carnets', 'Dubois');";

// A grid payload of supports or titles, as a drop hands it.
grid::RowsPayload payload(const QString &column, const QList<int> &ids)
{
    // One column, whose name tells the receiver what kind of rows it gets, and one row for each
    // id. Repeated ids are kept, which the drop test needs for its {3, 3} case.
    grid::RowsPayload rows;
    rows.columns = {column};
    for (int id : ids)
        rows.rows.append({Variant(id)});
    return rows;
}

} // namespace

// The slots have a database each but share the process: the default locale, the language manager
// and the window registry carry over from one slot to the next. A slot that changes the language
// therefore has to put it back.
class TestTools : public QObject
{
    Q_OBJECT

private:
    // Holds the configuration folder for the whole run; the exports go to folders of their own,
    // local to their slots.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // The C locale keeps number and date texts the same whatever the regional settings of the
        // machine.
        QLocale::setDefault(QLocale::c());
        // Set before a window is built, so that settings kept under the XDG configuration folder
        // are neither read from nor written to the user's own.
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
    }

    void signatureEditShowsUpperCase()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        TFGestionCorrespondancesTitres window(db.connection(), &notifier);
        QCOMPARE(window.windowTitle(), QStringLiteral("Gestion des correspondances de titres"));
        // The list starts closed and empty.
        QCOMPARE(window.grid()->view().viewCount(), 0);
        // Real key events, because the change to upper case is expected while typing. Setting the
        // text from code might not take the same path.
        QTest::keyClicks(window.signatureEdit(), QStringLiteral("abc"));
        QCOMPARE(window.signatureEdit()->text(), QStringLiteral("ABC"));
        // Three letters are already there and nine more are typed, twelve in all. The edit stops
        // at ten, so "K" and "L" are dropped.
        QTest::keyClicks(window.signatureEdit(), QStringLiteral("defghijkl"));
        QCOMPARE(window.signatureEdit()->text(), QStringLiteral("ABCDEFGHIJ"));
        // Being the default button is what lets Return press it in a dialog.
        QVERIFY(window.searchButton()->isDefault());
    }

    void searchNarrowsToTheSignature_data()
    {
        QTest::addColumn<bool>("titles");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("codes");
        // The expected codes are in display order, highest idcode first, so "202,201" checks the
        // sorting as well as the selection.
        QTest::newRow("titles of one provider") << true << "ABC" << "202,201";
        // An empty signature means no narrowing, so the title of provider XYZ comes along with the
        // two of ABC.
        QTest::newRow("titles of every provider") << true << "" << "203,202,201";
        // Support 301 is stored under "abc", so a search for "ABC" finds nothing. The grid's own
        // column filter, used in the export test, does ignore case.
        QTest::newRow("the signature is compared as typed") << false << "ABC" << "";
        QTest::newRow("supports of one provider") << false << "XYZ" << "302";
    }

    void searchNarrowsToTheSignature()
    {
        QFETCH(bool, titles);
        QFETCH(QString, signature);
        QFETCH(QString, codes);
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // exec() gives back an error text, empty on success. Comparing it with an empty string
        // makes a failed seed print the database's message.
        QCOMPARE(db.database().exec(QString::fromLatin1(Mappings)), QString());
        RecordingNotifier notifier;
        // Both windows derive from TFGestionCorrespondances, so a single test body serves titles
        // and supports.
        std::unique_ptr<TFGestionCorrespondances> window;
        if (titles)
            window = std::make_unique<TFGestionCorrespondancesTitres>(db.connection(), &notifier);
        else
            window = std::make_unique<TFGestionCorrespondancesSupports>(db.connection(), &notifier);
        window->signatureEdit()->setText(signature);
        // The search is started by Return in the signature edit rather than by a call to search(),
        // so the keyboard path is covered too.
        QTest::keyClick(window->signatureEdit(), Qt::Key_Return);
        grid::GridView &view = window->grid()->view();
        QStringList shown;
        // Walks the rows as shown: v is a position in the view, and sourceRow(v) turns it into the
        // row that value() expects.
        for (int v = 0; v < view.viewCount(); ++v)
            shown.append(view.value(view.sourceRow(v), view.columnIndex(u"idcode")).toString());
        QCOMPARE(shown.join(QLatin1Char(',')), codes);
        QVERIFY(notifier.calls().isEmpty());
    }

    void deletedMappingStaysShownUntilTheNextSearch()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        QCOMPARE(db.database().exec(QString::fromLatin1(Mappings)), QString());
        RecordingNotifier notifier;
        TFGestionCorrespondancesTitres window(db.connection(), &notifier);
        // The list starts closed, so without this search there would be no row 202 to focus and
        // nothing to delete.
        window.search();
        QVERIFY(window.grid()->view().focusKey(Variant(202)));
        // Cancel comes first, on the same focused row, and leaves the mapping stored. The second
        // click can then delete it without focusing it again.
        notifier.queueConfirm(ConfirmResult::Cancel);
        QTest::mouseClick(window.deleteButton(), Qt::LeftButton);
        QCOMPARE(db.value("SELECT count(*) FROM codes WHERE idcode = 202"), QStringLiteral("1"));
        notifier.queueConfirm(ConfirmResult::Yes);
        QTest::mouseClick(window.deleteButton(), Qt::LeftButton);
        // Two confirmations have been recorded by now, so last() is the one answered with Yes.
        QCOMPARE(notifier.calls().last().text,
                 QStringLiteral("Supprimer la correspondance sélectionnée ?"));
        QCOMPARE(notifier.calls().last().buttons, ConfirmButtons::YesCancel);
        QCOMPARE(db.value("SELECT count(*) FROM codes WHERE idcode = 202"), QStringLiteral("0"));
        // Three titles were listed and the deleted one is still among them, although the table no
        // longer has it. The count drops to 2 after a new search.
        QCOMPARE(window.grid()->view().viewCount(), 3);
        window.search();
        QCOMPARE(window.grid()->view().viewCount(), 2);
    }

    void exportNamesTheWorkbook_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        // ".xlsx" is added when the typed name has no workbook extension.
        QTest::newRow("no extension") << "report" << "report.xlsx";
        // The extension is recognised whatever its case, and the name is then used exactly as
        // typed.
        QTest::newRow("upper-case XLS kept") << "report.XLS" << "report.XLS";
        // A foreign extension is not replaced: ".xlsx" goes after it, giving "data.csv.xlsx".
        QTest::newRow("another extension") << "data.csv" << "data.csv.xlsx";
    }

    void exportNamesTheWorkbook()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        QTemporaryDir dir;
        RecordingNotifier notifier;
        TFGestionCorrespondancesSupports window(db.connection(), &notifier);
        // A signature that matches no mapping, so that the export is run on an empty list.
        window.signatureEdit()->setText(QStringLiteral("NOBODY"));
        window.search();
        QCOMPARE(window.grid()->view().viewCount(), 0);
        QString asked;
        // Stands in for the file dialog, which would wait for a person. It captures asked, dir and
        // typed by reference, so they have to outlive the click below. It also records the title
        // it was given.
        window.setFileChooser([&](QWidget *, const QString &title) {
            asked = title;
            return dir.filePath(typed);
        });
        QTest::mouseClick(window.exportButton(), Qt::LeftButton);
        QCOMPARE(asked, QStringLiteral("Nom du fichier à créer"));
        QVERIFY(QFileInfo::exists(dir.filePath(written)));
        // Exactly one file: nothing is left under the name as typed when the written name differs
        // from it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
        // An empty list gives the header row only.
        const auto [header, rows] = readBack(dir.filePath(written));
        // Ten columns, the same number as in the header lists of the next test's data.
        QCOMPARE(header.size(), 10);
        QCOMPARE(rows, 0);
        QVERIFY(notifier.calls().isEmpty());
    }

    void exportHasTheColumnListsHeadersAndTheShownRows_data()
    {
        QTest::addColumn<bool>("titles");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<int>("rows");
        // The provider filter "AB" keeps the two ABC titles and drops the XYZ one, hence 2 rows.
        // Besides the last column, the two headers differ in order: Code comes before Artist for
        // titles and after it for supports.
        QTest::newRow("titles")
            << true
            << QStringList{"created", "idCode", "Provider", "Title", "Code", "Artist", "Nom",
                           "Interprète", "Projet", "ISRC"}
            << 2;
        QTest::newRow("supports")
            << false
            << QStringList{"created", "idCode", "Provider", "Title", "Artist", "Code", "Nom",
                           "Interprète", "Projet", "Réf"}
            << 1; // the supports' filter ignores case: "abc" passes
    }

    void exportHasTheColumnListsHeadersAndTheShownRows()
    {
        QFETCH(bool, titles);
        QFETCH(QStringList, header);
        QFETCH(int, rows);
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        QCOMPARE(db.database().exec(QString::fromLatin1(Mappings)), QString());
        QTemporaryDir dir;
        RecordingNotifier notifier;
        std::unique_ptr<TFGestionCorrespondances> window;
        if (titles)
            window = std::make_unique<TFGestionCorrespondancesTitres>(db.connection(), &notifier);
        else
            window = std::make_unique<TFGestionCorrespondancesSupports>(db.connection(), &notifier);
        // No signature is set, so the search brings in the seeded mappings of both providers and
        // the narrowing is left to the grid.
        window->search();
        // A filter on the view, applied after the query has run. The export then has to follow the
        // rows shown and not the rows loaded: 3 titles are loaded and 2 are written.
        window->grid()->view().setColumnFilter(QStringLiteral("provider"),
                                               grid::FilterOperator::Contains,
                                               QStringLiteral("AB"));
        // The chosen name has no extension, which is why the file is read back as "out.xlsx".
        window->setFileChooser([&](QWidget *, const QString &) { return dir.filePath("out"); });
        window->exportExcel();
        const auto [read, count] = readBack(dir.filePath("out.xlsx"));
        QCOMPARE(read, header);
        QCOMPARE(count, rows);
    }

    void countryMappingAsksBeforeDeleting()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // "Atlantide" has no idpays. It stands for a spelling not yet tied to a country, and has
        // to stay visible in the list.
        QCOMPARE(db.database().exec("INSERT INTO mirvo.corresppays (id_corresppays, pays, idpays) "
                                    "VALUES (1, 'FRANCE', 250), (2, 'Allemagne', 276), "
                                    "(3, 'Atlantide', NULL)"),
                 QString());
        RecordingNotifier notifier;
        TFCorrespondancesPays window(db.connection(), &notifier);
        QCOMPARE(window.windowTitle(), QStringLiteral("Correspondances de pays"));
        grid::GridView &view = window.grid()->view();
        QCOMPARE(view.viewCount(), 3);
        // "Atlantide" comes first although it was inserted last, and its country cell is null: a
        // mapping without a country is not lost from the list.
        QCOMPARE(view.value(view.sourceRow(0), view.columnIndex(u"cor_pays")).toString(),
                 QStringLiteral("Atlantide"));
        QVERIFY(view.isNull(view.sourceRow(0), view.columnIndex(u"pays")));
        QCOMPARE(view.column(view.columnIndex(u"pays")).caption, QStringLiteral("Base de pays"));
        // The same focused row serves both attempts: Cancel leaves three rows, Yes then removes
        // row 2.
        QVERIFY(view.focusKey(Variant(2)));
        notifier.queueConfirm(ConfirmResult::Cancel);
        window.grid()->clickNavigator(grid::GridNavigator::Delete);
        QCOMPARE(db.value("SELECT count(*) FROM corresppays"), QStringLiteral("3"));
        QCOMPARE(notifier.calls().size(), 1);
        QCOMPARE(notifier.calls().first().text, QStringLiteral("Supprimer cette correspondance ?"));
        QCOMPARE(notifier.calls().first().style, ConfirmStyle::Warning);
        notifier.queueConfirm(ConfirmResult::Yes);
        window.grid()->clickNavigator(grid::GridNavigator::Delete);
        QCOMPARE(db.value("SELECT string_agg(id_corresppays::text, ',' ORDER BY 1) FROM "
                          "corresppays"),
                 QStringLiteral("1,3"));
        // The grid drops the row at once here, unlike the code-mapping windows, where a deleted
        // row stays until the next search.
        QCOMPARE(view.viewCount(), 2);
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error), QStringList());
    }

    void campaignCopyTakesItsSupportsAndTitles()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // Explicit ids do not advance a PostgreSQL sequence, so setval moves it to 100 and the
        // copy gets 101 instead of clashing with 1 or 2. Campaign 2 has a support of its own, 3,
        // which must not turn up in the copy.
        QCOMPARE(db.database().exec(
                     "SET search_path = mirvo, public;"
                     "INSERT INTO cpubs (idcpub, libelle, prixnet, prixtarif, datedebut, datefin) "
                     "VALUES (1, 'Printemps', 9.9, 14.9, '2024-03-01', '2024-05-31'), "
                     "(2, 'Noël', 7, 10, '2024-12-01', '2024-12-31');"
                     "INSERT INTO pubssupp (idcpub, idsupport) VALUES (1, 1), (1, 2), (1, 5), (2, 3);"
                     "INSERT INTO pubstitles (idcpub, idtitre) VALUES (1, 4), (1, 8);"
                     "SELECT setval(pg_get_serial_sequence('cpubs', 'idcpub'), 100);"),
                 QString());
        RecordingNotifier notifier;
        TFCampagnesPubs window(db.connection(), &notifier);
        QCOMPARE(window.campaigns()->view().viewCount(), 2);
        // Focusing a campaign fills the two detail grids with its rows: supports 1, 2 and 5,
        // titles 4 and 8. It also picks the campaign that the duplicate button copies.
        QVERIFY(window.campaigns()->view().focusKey(Variant(1)));
        QCOMPARE(window.supports()->view().viewCount(), 3);
        QCOMPARE(window.titles()->view().viewCount(), 2);
        window.campaigns()->clickNavigator(window.duplicateButton());
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error), QStringList());
        // The copy has the highest id, since the sequence stands above the seeded ones. If no row
        // had been added the maximum would still be 2, which the next check rules out.
        const QString copy = db.value("SELECT max(idcpub) FROM cpubs");
        QVERIFY(copy != QStringLiteral("2"));
        // In SQL, joining texts with || gives NULL as soon as one part is NULL, so a single column
        // missing from the copy makes this comparison fail.
        QCOMPARE(db.value("SELECT libelle || '|' || prixnet || '|' || prixtarif || '|' || "
                          "datedebut::date || '|' || datefin::date FROM cpubs WHERE idcpub = " +
                          copy),
                 QStringLiteral("Printemps|9.9|14.9|2024-03-01|2024-05-31"));
        QCOMPARE(db.value("SELECT string_agg(idsupport::text, ',' ORDER BY idsupport) FROM "
                          "pubssupp WHERE idcpub = " + copy),
                 QStringLiteral("1,2,5"));
        QCOMPARE(db.value("SELECT string_agg(idtitre::text, ',' ORDER BY idtitre) FROM pubstitles "
                          "WHERE idcpub = " + copy),
                 QStringLiteral("4,8"));
        // The copy shows up in the campaign grid without reopening the window.
        QCOMPARE(window.campaigns()->view().viewCount(), 3);
    }

    void campaignLabelKeepsFortyCharacters()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        QCOMPARE(db.database().exec("INSERT INTO mirvo.cpubs (idcpub, libelle) VALUES (1, 'A')"),
                 QString());
        RecordingNotifier notifier;
        TFCampagnesPubs window(db.connection(), &notifier);
        grid::GridView &view = window.campaigns()->view();
        QVERIFY(view.focusKey(Variant(1)));
        QString error;
        // Goes through the cell's text entry with 45 characters, five over the limit. The entry is
        // accepted and the text shortened to 40, rather than refused.
        QVERIFY2(view.setCellText(view.focusedRow(), view.columnIndex(u"libelle"),
                                  QString(45, QLatin1Char('x')), &error),
                 qPrintable(error));
        // The edit reaches the table when posted. The empty error list shows that the long text
        // did not make the database reject the row.
        window.campaigns()->clickNavigator(grid::GridNavigator::Post);
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error), QStringList());
        QCOMPARE(db.value("SELECT length(libelle) FROM cpubs WHERE idcpub = 1"),
                 QStringLiteral("40"));
    }

    void droppedSupportsAndTitlesAreAddedOnce()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        QCOMPARE(db.database().exec("SET search_path = mirvo, public;"
                                    "INSERT INTO cpubs (idcpub, libelle) VALUES (1, 'Printemps');"
                                    "INSERT INTO pubssupp (idcpub, idsupport) VALUES (1, 2), (1, 4);"),
                 QString());
        RecordingNotifier notifier;
        TFCampagnesPubs window(db.connection(), &notifier);
        // The drops below name no campaign: the rows go to the focused one.
        QVERIFY(window.campaigns()->view().focusKey(Variant(1)));
        // Supports 2 and 4 are already linked, so of the five dropped, 1, 3 and 5 are added. The
        // result is the number of rows added, not the number dropped.
        QCOMPARE(window.controller().dropSupports(payload("idsupport", {1, 2, 3, 4, 5})), 3);
        QCOMPARE(window.supports()->view().viewCount(), 5);
        QCOMPARE(window.controller().dropSupports(payload("idsupport", {5})), 0);
        // The same id twice in one drop counts once, so the check also covers duplicates inside
        // the payload and not just those already stored.
        QCOMPARE(window.controller().dropTitles(payload("idtitre", {3, 3})), 1);
        QCOMPARE(window.titles()->view().viewCount(), 1);
        // Skipping a duplicate is silent. This check has to come before the refused drops, which
        // do leave messages.
        QVERIFY(notifier.calls().isEmpty());
        // Rows of another kind are refused with a word.
        QCOMPARE(window.controller().dropTitles(payload("idsupport", {1})), 0);
        QCOMPARE(window.controller().dropSupports(payload("idtitre", {1})), 0);
        // The messages are in the order of the two drops: first the one on titles, then the one on
        // supports.
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message),
                 (QStringList{QStringLiteral("Vous devez faire glisser un titre ici"),
                              QStringLiteral("Vous devez faire glisser un support ici")}));
    }

    void failingCampaignCopyRollsBack()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // The trigger makes an insertion into pubstitles fail, so the copy breaks on its titles.
        // It is created after the seed rows, otherwise it would refuse the seeded title as well.
        QCOMPARE(db.database().exec(
                     "SET search_path = mirvo, public;"
                     "INSERT INTO cpubs (idcpub, libelle) VALUES (1, 'Printemps');"
                     "INSERT INTO pubssupp (idcpub, idsupport) VALUES (1, 1);"
                     "INSERT INTO pubstitles (idcpub, idtitre) VALUES (1, 4);"
                     "SELECT setval(pg_get_serial_sequence('cpubs', 'idcpub'), 100);"
                     "CREATE FUNCTION mirvo.refuse_copy() RETURNS trigger LANGUAGE plpgsql AS "
                     "$$ BEGIN RAISE EXCEPTION 'copie refusée'; END $$;"
                     "CREATE TRIGGER refuse BEFORE INSERT ON mirvo.pubstitles FOR EACH ROW "
                     "EXECUTE FUNCTION mirvo.refuse_copy();"),
                 QString());
        RecordingNotifier notifier;
        // The controller is used without its window, so that the result of duplicate() can be read
        // directly: -1 for a failed copy.
        CampagnesPubsController controller(db.connection(), notifier);
        controller.open();
        QCOMPARE(controller.duplicate(1), -1);
        // The failed copy must not leave its transaction open. PostgreSQL would refuse further
        // statements in it until a rollback, including the counts below.
        QVERIFY(!db.connection().inTransaction());
        // One campaign and one support link, as seeded: nothing of the half-made copy is left.
        QCOMPARE(db.value("SELECT count(*) FROM cpubs"), QStringLiteral("1"));
        QCOMPARE(db.value("SELECT count(*) FROM pubssupp"), QStringLiteral("1"));
        const QStringList errors = notifier.texts(RecordingNotifier::Kind::Error);
        // One failure gives one message, made of the program's "Erreur : " prefix and the text
        // raised by the trigger, so the user sees the cause.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("Erreur : ")), qPrintable(errors.first()));
        QVERIFY2(errors.first().contains(QStringLiteral("copie refusée")), qPrintable(errors.first()));
    }

    void newRuleTakesTheNextNumber()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // nextval uses up the number it returns, so the new rule gets the one after it. If this
        // gives 7, the rule is expected to be 8.
        const int before = db.value("SELECT nextval('mirvo.rules_idrule_seq')").toInt();
        RecordingNotifier notifier;
        TFRegles window(db.connection(), &notifier);
        QCOMPARE(window.windowTitle(), QStringLiteral("Règles spéciales"));
        window.grid()->clickNavigator(grid::GridNavigator::Insert);
        db::Dataset &rules = window.controller().qRules();
        QCOMPARE(rules.state(), db::Dataset::State::Insert);
        // The number is there while the row is still being inserted, before it is posted.
        QCOMPARE(rules.value(u"idrule").toInt(), before + 1);
        auto *target = qobject_cast<QComboBox *>(window.editor()->editor("targettype"));
        QVERIFY(target);
        const int contract = target->findText(QStringLiteral("Contrat"));
        QVERIFY(contract >= 0);
        target->setCurrentIndex(contract);
        // QComboBox emits activated when a person makes a choice, not on setCurrentIndex. The
        // signal is sent by hand so that the editor takes the new value as it would from a user.
        emit target->activated(contract);
        auto *distributor = qobject_cast<QComboBox *>(window.editor()->editor("iddistributeur"));
        QVERIFY(distributor);
        // The distributor is set through the dataset; of its editor the test asks just that it be
        // a combo box.
        rules.setValue(u"iddistributeur", Variant(2));
        rules.setValue(u"libelle", Variant(QStringLiteral("Clients export")));
        window.grid()->clickNavigator(grid::GridNavigator::Post);
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error), QStringList());
        // The choice shown as "Contrat" is stored as the code "C", and the distributor as its id,
        // 2.
        QCOMPARE(db.value(QStringLiteral("SELECT targettype || '|' || libelle || '|' || "
                                         "iddistributeur FROM rules WHERE idrule = %1")
                              .arg(before + 1)),
                 QStringLiteral("C|Clients export|2"));
        // The distributor's name shows once posted.
        QCOMPARE(rules.value(u"nomdistributeur").toString(), QStringLiteral("StreamFlux"));
    }

    void textsFollowTheInterfaceLanguage()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        // The windows are built before the language changes, so the test shows that windows
        // already open take on the new texts, captions and bands included.
        TFGestionCorrespondancesTitres titles(db.connection(), &notifier);
        TFCampagnesPubs campaigns(db.connection(), &notifier);
        TFCorrespondancesPays countries(db.connection(), &notifier);
        TFRegles rules(db.connection(), &notifier);
        ui::LanguageManager &language = ui::LanguageManager::instance();
        language.setLanguageFolder(qEnvironmentVariable("MIRVO_SOURCE_DIR") +
                                   QStringLiteral("/data/Langs"));
        // Reads the caption as displayed, which follows the language. The field name is the fixed
        // handle used to find the column.
        const auto caption = [](grid::DataGrid *grid, const char *field) {
            return grid->view()
                .column(grid->view().columnIndex(QString::fromLatin1(field)))
                .displayCaption();
        };
        QString error;
        QVERIFY2(language.setLanguage(QStringLiteral("en"), &error), qPrintable(error));
        // The English texts are gathered here and compared later. QCOMPARE leaves the slot on a
        // mismatch, so comparing before French is restored would let English leak into the slots
        // that follow.
        const QStringList english{titles.windowTitle(), titles.searchButton()->text(),
                                  caption(titles.grid(), "nom"),
                                  titles.grid()->view().column(titles.grid()->view().columnIndex(u"nom")).band,
                                  campaigns.windowTitle(), caption(campaigns.campaigns(), "prixtarif"),
                                  countries.windowTitle(), caption(countries.grid(), "pays"),
                                  rules.windowTitle(), caption(rules.grid(), "salesfield")};
        QVERIFY(language.setLanguage(ui::LanguageManager::French, &error));
        QCOMPARE(english, (QStringList{"Title mappings", "Search", "Name",
                                       "Titles of the database", "Advertising campaigns",
                                       "List price", "Country mappings", "Country database",
                                       "Special rules", "Sales field"}));
        // Going back to French has to update the open windows too, not just the switch to English.
        QCOMPARE(titles.windowTitle(), QStringLiteral("Gestion des correspondances de titres"));
        QCOMPARE(caption(campaigns.campaigns(), "prixtarif"), QStringLiteral("Prix tarif"));
    }

    // Pictures of the windows on seeded rows, for a person to look at: only with
    // MIRVO_SCREENSHOT_DIR set.
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("MIRVO_SCREENSHOT_DIR");
        // Skipped rather than passed, so the report shows that no pictures were made.
        if (folder.isEmpty())
            QSKIP("MIRVO_SCREENSHOT_DIR not set");
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        QCOMPARE(db.database().exec(
                     QString::fromLatin1(Mappings) +
                     "SET search_path = mirvo, public;"
                     "INSERT INTO cpubs (idcpub, libelle, prixnet, prixtarif, datedebut, datefin) "
                     "VALUES (1, 'Printemps', 9.9, 14.9, '2024-03-01', '2024-05-31'), "
                     "(2, 'Noël', 7, 10, '2024-12-01', '2024-12-31');"
                     "INSERT INTO pubssupp (idcpub, idsupport) VALUES (1, 1), (1, 2), (1, 5);"
                     "INSERT INTO pubstitles (idcpub, idtitre) VALUES (1, 4), (1, 8);"
                     "INSERT INTO corresppays (pays, idpays) VALUES ('FRANCE', 250), "
                     "('Deutschland', 276), ('Atlantide', NULL);"
                     "INSERT INTO rules (libelle, iddistributeur, targettype, salesfield, valuestr) "
                     "VALUES ('Clients export', 2, 'C', 'CodeClient', 'EXP');"),
                 QString());
        RecordingNotifier notifier;
        // QVERIFY inside a lambda returns from the lambda alone: a picture that fails marks the
        // test as failed, but the remaining windows are still tried. Waiting for exposure lets the
        // window be laid out before it is grabbed.
        const auto save = [&folder](QWidget &window, const char *name) {
            window.resize(1280, 760);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY(window.grab().save(folder + QLatin1Char('/') + QString::fromLatin1(name)));
        };
        TFCampagnesPubs campaigns(db.connection(), &notifier);
        // Without a focused campaign of its own choosing, the picture would not be sure to show
        // the supports and titles seeded for campaign 1.
        campaigns.campaigns()->view().focusKey(Variant(1));
        save(campaigns, "campagnespubs.png");
        TFGestionCorrespondancesTitres titles(db.connection(), &notifier);
        // The code-mapping windows start empty and need a search before the picture; the country
        // window fills itself on opening.
        titles.search();
        save(titles, "correspondances-titres.png");
        TFGestionCorrespondancesSupports supports(db.connection(), &notifier);
        supports.search();
        save(supports, "correspondances-supports.png");
        TFCorrespondancesPays countries(db.connection(), &notifier);
        save(countries, "correspondances-pays.png");
        TFRegles rules(db.connection(), &notifier);
        save(rules, "regles.png");
        TFFusionTitres mergeTitles(db.connection(), &notifier);
        // The merge windows work on a list of ids handed to them, so it is set before the picture
        // is taken.
        mergeTitles.setIdList({1, 2, 4});
        save(mergeTitles, "fusion-titres.png");
        TFFusionSupports mergeSupports(db.connection(), &notifier);
        mergeSupports.setIdList({1, 2});
        save(mergeSupports, "fusion-supports.png");
        TFImprimeFicheBenef summary(db.connection(), 1);
        save(summary, "fiche-benef-preview.png");
    }

    void toolsAreRegisteredWithTheirTexts()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // Has to come before the lookups: it is what puts the windows into the registry under
        // their class names.
        registerCatalogueTools(db.connection());
        for (const char *name : {"TFGestionCorrespondancesTitres",
                                 "TFGestionCorrespondancesSupports", "TFCorrespondancesPays",
                                 "TFCampagnesPubs", "TFRegles", "TFImprimeComptes"}) {
            QVERIFY2(WindowRegistry::instance().isRegistered(QString::fromLatin1(name)), name);
            // create() returns a plain pointer, and the unique_ptr takes it over so that the
            // window is destroyed at the end of each turn. The name passed to QVERIFY2 tells which
            // window failed.
            std::unique_ptr<QWidget> window(WindowRegistry::instance().create(QString::fromLatin1(name)));
            QVERIFY2(window, name);
        }
        QHash<QString, QString> english;
        QString error;
        // The language file is read into a table of its own, so the keys can be checked without
        // changing the language of the interface.
        QVERIFY2(ui::LanguageManager::readLanguageFile(qEnvironmentVariable("MIRVO_SOURCE_DIR") +
                                                           QStringLiteral("/data/Langs/en.lng"),
                                                       &english, &error),
                 qPrintable(error));
        int checked = 0;
        // The list covers the resource strings of the whole test program, so the prefixes below
        // pick out those of the catalogue tools. A new tool with its own prefix has to be added
        // there to be checked.
        for (const ui::ResourceString *string : ui::ResourceString::all()) {
            const QString key = string->key();
            if (!key.startsWith(QLatin1String("@FFusion.")) &&
                !key.startsWith(QLatin1String("@FGestionCorrespondances.")) &&
                !key.startsWith(QLatin1String("@FCorrespondancesPays.")) &&
                !key.startsWith(QLatin1String("@FCampagnesPubs.")) &&
                !key.startsWith(QLatin1String("@FRegles.")) &&
                !key.startsWith(QLatin1String("@CatalogueReports.")))
                continue;
            // Checks that the key is present in the English file, not what its text says. On
            // failure the missing key is printed.
            QVERIFY2(english.contains(key), qPrintable(key));
            ++checked;
        }
        // Keeps the loop from passing with nothing checked, for example after a change of prefix:
        // at least 41 strings have to match.
        QVERIFY(checked > 40);
    }
};

// As the test class is declared in this source file, its moc output is included below, once the
// class is complete.
QTEST_MAIN(TestTools)
#include "tst_tools.moc"
