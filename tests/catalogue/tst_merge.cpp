// Merging titles and supports on the sample catalogue: links kept once, the kept row's empty
// columns filled, codes cleaned (NULL providers included), hand castings, box sets, tags,
// categories and campaigns moved, castings rebuilt, and a failure that leaves every table as
// it was; then the dialogs and the lists that open them.
#include "tests/catalogue/cataloguetestdb.h"

#include "catalogue/cataloguemerge.h"
#include "catalogue/cataloguemodule.h"
#include "catalogue/cataloguesheets.h"
#include "catalogue/fusioncontroller.h"
#include "catalogue/tffusion.h"
#include "catalogue/tflistesupports.h"
#include "catalogue/tflistetitres.h"
#include "catalogue/tfrmsmartlist.h"

#include "core/codetable.h"

#include "platform/db/connection.h"
#include "platform/grid/datagrid.h"
#include "platform/notifier/recordingnotifier.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Rows shared by both merges: a campaign and a tag on the merged rows, codes with a NULL
// provider on both titles, and the same code on two supports.
const char *const SharedRows =
    "INSERT INTO cpubs (idcpub, libelle) VALUES (1, 'Printemps');"
    "INSERT INTO pubstitles (idcpub, idtitre) VALUES (1, 1), (1, 2);"
    "INSERT INTO pubssupp (idcpub, idsupport) VALUES (1, 1), (1, 2);"
    "INSERT INTO tags (idtag, name) VALUES (1, 'radio');"
    "INSERT INTO taglinks (idtag, idtitre) VALUES (1, 1), (1, 2);"
    "INSERT INTO taglinks (idtag, idsupport) VALUES (1, 1), (1, 2);"
    "INSERT INTO codes (idtitre, codetype, code, provider, title, artist) VALUES "
    "  (1, 'ISRC', 'FRM012200001', NULL, NULL, NULL), (2, 'ISRC', 'FRM012200001', NULL, NULL, NULL);"
    "INSERT INTO codes (idsupport, codetype, code, provider, title, artist) VALUES "
    "  (1, 'UPC', '3760001000011', NULL, 'Nuits', 'Lune'), "
    "  (2, 'UPC', '3760001000011', NULL, 'Nuits', 'Lune');";

} // namespace

// Each test seeds its own CatalogueTestDb, runs a merge through CatalogueMerge, FusionController
// or the widgets, then reads the tables back with SQL, so no test depends on rows left by another.
// Expected values mix rows inserted by the test with rows of the sample catalogue, so a change to
// the sample data can alter totals and filled columns here. The private helpers cover ordered
// lists, seeding and whole-table digests.
class TestMerge : public QObject
{
    Q_OBJECT

private:
    // Joins the values of an expression into one string without removing duplicates, so a link
    // left twice reads "1 1" and fails against "1". Callers pass text, so the order is textual:
    // "10" would come before "2". No rows gives an empty string instead of NULL. The two-argument
    // form of arg() fills both uses of %1 in one pass.
    static QString agg(CatalogueTestDb &db, const QString &expression, const QString &from)
    {
        return db.value(QStringLiteral("SELECT coalesce(string_agg(%1, ' ' ORDER BY %1), '') %2")
                            .arg(expression, from));
    }
    // Runs several statements in one call; exec returns the error text, empty on success. The
    // search path lets the SQL name tables without their schema. A failed QCOMPARE returns from
    // this helper only: the test is marked as failed, but its caller goes on to the next line.
    static void seed(CatalogueTestDb &db, const QString &sql)
    {
        QCOMPARE(db.database().exec(QStringLiteral("SET search_path = mirvo, public;") + sql),
                 QString());
    }
    // A digest of every table a merge touches.
    static QString snapshot(CatalogueTestDb &db)
    {
        // One digest per table, in a fixed order. Casting the whole row to text covers each column
        // without naming it, and sorting the rows makes the digest independent of their physical
        // order, which an update can change. An empty table digests the empty string, because
        // string_agg over no rows is NULL and would make md5 NULL too.
        QStringList digests;
        for (const char *table : {"titres", "supports", "codes", "titresupport", "titrecontrat",
                                  "pubstitles", "pubssupp", "lienssupportscategories", "taglinks",
                                  "castings", "coffrets", "ventes"})
            digests.append(db.value(
                QStringLiteral("SELECT md5(coalesce(string_agg(t::text, '|' ORDER BY t::text), "
                               "'')) FROM %1 t")
                    .arg(QString::fromLatin1(table))));
        return digests.join(QLatin1Char(','));
    }

private slots:
    // Numbers formatted through the default locale then look the same on every machine.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void titlesLeaveOneLinkEach()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // Titles 1 and 2 share campaign 1 and tag 1, so simply repointing title 2's links would
        // leave title 1 with each of them twice. Their ISRC rows are equal except that NULL = NULL
        // is not true in SQL, so a plain equality test on provider would not pair them.
        seed(db, QString::fromLatin1(SharedRows));
        RecordingNotifier notifier;
        CodeTable codes(db.connection(), notifier);
        // The first argument is the whole selection, kept title included; the second names the one
        // that stays.
        CatalogueMerge(db.connection(), codes).mergeTitles({1, 2}, 1);
        // The merge must have closed its own transaction before it returns.
        QVERIFY(!db.connection().inTransaction());
        QCOMPARE(db.value("SELECT count(*) FROM titres WHERE idtitre = 2"), QStringLiteral("0"));
        QCOMPARE(agg(db, "idsupport::text", "FROM titresupport WHERE idtitre = 1"),
                 QStringLiteral("1 2"));
        QCOMPARE(agg(db, "idcontrat::text", "FROM titrecontrat WHERE idtitre = 1"),
                 QStringLiteral("1"));
        QCOMPARE(agg(db, "idcpub::text", "FROM pubstitles WHERE idtitre = 1"), QStringLiteral("1"));
        QCOMPARE(agg(db, "idtag::text", "FROM taglinks WHERE idtitre = 1"), QStringLiteral("1"));
        // The sales of the merged title follow it.
        QCOMPARE(db.value("SELECT count(*) FROM ventes WHERE idtitre = 1"), QStringLiteral("8"));
        // Equal codes end as one row, the NULL provider included.
        QCOMPARE(db.value("SELECT count(*) FROM codes WHERE idtitre = 1 AND code = 'FRM012200001'"),
                 QStringLiteral("1"));
        // The castings are rebuilt: support 1 now carries three titles of contract 1.
        QCOMPARE(db.value("SELECT nbtitres FROM castings WHERE idcontrat = 1 AND idsupport = 1"),
                 QStringLiteral("3"));
    }

    // The kept title is 3 in each row, while ids gives the selection in the order the merge
    // receives it. The last two rows expect a version from another title without clearing title
    // 3's first, so they count on the sample leaving that column empty.
    void titlesFill_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QList<int>>("ids");
        // Title 4 offers 205 for minutage, yet the kept title's NULL stays and shows as <>: that
        // column is not filled. The version is, and title 4's blank isrc does not replace the kept
        // one.
        QTest::addColumn<QString>("expected");
        // expected: isrc|version|notes|minutage|idprojet of the kept title 3
        QTest::newRow("kept ISRC stays, empty version taken, float untouched")
            << "UPDATE titres SET version = NULL, minutage = NULL WHERE idtitre = 3;"
               "UPDATE titres SET isrc = '', version = 'Radio edit', minutage = 205 "
               "WHERE idtitre = 4;"
            << QList<int>{3, 4} << "FRM012200003|Radio edit|<>|<>|1";
        QTest::newRow("an empty text counts as missing")
            << "UPDATE titres SET notes = '' WHERE idtitre = 3;"
               "UPDATE titres SET notes = 'live' WHERE idtitre = 4;"
            << QList<int>{3, 4} << "FRM012200003|Radio edit|live|241|1";
        // Titles 5 and 8 both offer a project and a version. Title 5 comes first in {3, 5, 8}, so
        // project 2 and version b are taken, and title 8's 3 and c are ignored.
        QTest::newRow("integers and the first other's value win")
            << "UPDATE titres SET idprojet = NULL WHERE idtitre = 3;"
               "UPDATE titres SET idprojet = 2, version = 'b' WHERE idtitre = 5;"
               "UPDATE titres SET idprojet = 3, version = 'c' WHERE idtitre = 8;"
            << QList<int>{3, 5, 8} << "FRM012200003|b|<>|241|2";
        // Same values for titles 5 and 8, but 8 now leads the list, so c wins. The kept title sits
        // in the middle, which shows that its position plays no part.
        QTest::newRow("the order of the selection decides")
            << "UPDATE titres SET version = 'b' WHERE idtitre = 5;"
               "UPDATE titres SET version = 'c' WHERE idtitre = 8;"
            << QList<int>{8, 3, 5} << "FRM012200003|c|<>|241|1";
    }

    void titlesFill()
    {
        QFETCH(QString, setup);
        QFETCH(QList<int>, ids);
        QFETCH(QString, expected);
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        seed(db, setup);
        RecordingNotifier notifier;
        CodeTable codes(db.connection(), notifier);
        CatalogueMerge(db.connection(), codes).mergeTitles(ids, 3);
        // concat_ws skips NULL arguments, which would shift the later parts to the left, so the
        // columns that may be NULL are replaced by <>. For notes, nullif makes an empty text and a
        // NULL read alike.
        QCOMPARE(db.value("SELECT concat_ws('|', isrc, coalesce(version, '<>'), "
                          "coalesce(nullif(notes, ''), '<>'), coalesce(minutage::text, '<>'), "
                          "idprojet) FROM titres WHERE idtitre = 3"),
                 expected);
        // Each selected title except the kept one must be gone, also when more than two are
        // merged.
        for (int id : ids)
            QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM titres WHERE idtitre = %1")
                                  .arg(id)),
                     id == 3 ? QStringLiteral("1") : QStringLiteral("0"));
    }

    void supportsMoveEverythingOnce()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // The pairs are chosen to collide once 2 becomes 1. Castings: contract 3 exists on support
        // 2 only, contract 4 on both. Box sets: (3,2) and (3,1) become the same pair, (2,4)
        // becomes (1,4), while (1,2) and (2,1) both become (1,1), a box inside itself. What
        // remains is 1>4 and 3>1.
        seed(db,
             QString::fromLatin1(SharedRows) +
                 "INSERT INTO castings (idcontrat, idsupport, proratan, proratad, nbtitres) VALUES "
                 "  (3, 2, 1, 2, NULL), (4, 2, 1, 3, 0), (4, 1, 1, 4, NULL);"
                 "INSERT INTO coffrets (idcoffret, idsupport) VALUES "
                 "  (3, 2), (3, 1), (2, 4), (1, 2), (2, 1);"
                 "INSERT INTO lienssupportscategories (idsupport, idcategoriesupport) VALUES (2, 1);");
        RecordingNotifier notifier;
        CodeTable codes(db.connection(), notifier);
        // The kept support is last in the list here: the second argument decides which one stays,
        // not the position.
        CatalogueMerge(db.connection(), codes).mergeSupports({2, 1}, 1);
        QVERIFY(!db.connection().inTransaction());
        QCOMPARE(db.value("SELECT count(*) FROM supports WHERE idsupport = 2"), QStringLiteral("0"));
        QCOMPARE(agg(db, "idtitre::text", "FROM titresupport WHERE idsupport = 1"),
                 QStringLiteral("1 2 3 4"));
        QCOMPARE(agg(db, "idcpub::text", "FROM pubssupp WHERE idsupport = 1"), QStringLiteral("1"));
        QCOMPARE(agg(db, "idtag::text", "FROM taglinks WHERE idsupport = 1"), QStringLiteral("1"));
        QCOMPARE(agg(db, "idcategoriesupport::text",
                     "FROM lienssupportscategories WHERE idsupport = 1"),
                 QStringLiteral("1 2"));
        // Hand castings move, the kept support's own stays, the computed one is rebuilt.
        QCOMPARE(agg(db, "idcontrat || ':' || proratan || '/' || proratad || ':' || "
                         "coalesce(nbtitres::text, '-')",
                     "FROM castings WHERE idsupport = 1"),
                 QStringLiteral("1:100/100:4 3:1/2:- 4:1/4:-"));
        // Box sets on both sides, without the box in itself or repeats.
        QCOMPARE(agg(db, "idcoffret || '>' || idsupport", "FROM coffrets"),
                 QStringLiteral("1>4 3>1"));
        QCOMPARE(db.value("SELECT count(*) FROM ventes WHERE idsupport = 1"), QStringLiteral("12"));
        // This counts over the whole codes table, so a row left behind without a merge to support
        // 1 would also be noticed.
        QCOMPARE(db.value("SELECT count(*) FROM codes WHERE code = '3760001000011'"),
                 QStringLiteral("1"));
    }

    // Only missing values are filled. The kept false in iscompil is a value, not a gap, so support
    // 2's true does not replace it. licencepctverse stays NULL although support 2 has 50, like
    // minutage for titles.
    void supportsFillFromTheOthers()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        seed(db, "UPDATE supports SET codeean = NULL, releasedate = NULL, nbtitres = NULL, "
                 "iscompil = false, licencepctverse = NULL WHERE idsupport = 1;"
                 "UPDATE supports SET iscompil = true, licencepctverse = 50 WHERE idsupport = 2;");
        RecordingNotifier notifier;
        CodeTable codes(db.connection(), notifier);
        CatalogueMerge(db.connection(), codes).mergeSupports({1, 2}, 1);
        // concat_ws writes a boolean as f or t, hence the f for iscompil. licencepctverse needs
        // the <> marker because a NULL would vanish from the result.
        QCOMPARE(db.value("SELECT concat_ws('|', ref, codeean, releasedate, nbtitres, iscompil, "
                          "coalesce(licencepctverse::text, '<>')) FROM supports WHERE idsupport = 1"),
                 QStringLiteral("MIR001CD|3760001000028|2022-04-08|4|f|<>"));
    }

    void failureLeavesEverythingAsBefore_data()
    {
        QTest::addColumn<bool>("titles");
        QTest::newRow("titles") << true;
        QTest::newRow("supports") << false;
    }

    // Both kinds of merge move the sales, so a trigger that refuses updates on ventes stops either
    // of them partway, with real database errors instead of a simulated one.
    void failureLeavesEverythingAsBefore()
    {
        QFETCH(bool, titles);
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        seed(db, QString::fromLatin1(SharedRows) +
                     "CREATE FUNCTION mirvo.refuse_sale_move() RETURNS trigger LANGUAGE plpgsql "
                     "AS $$ BEGIN RAISE EXCEPTION 'ventes verrouillées'; END $$;"
                     "CREATE TRIGGER refuse BEFORE UPDATE ON mirvo.ventes FOR EACH ROW "
                     "EXECUTE FUNCTION mirvo.refuse_sale_move();");
        // Taken after seeding, so the added rows and links are part of the state that must come
        // back.
        const QString before = snapshot(db);
        RecordingNotifier notifier;
        FusionController controller(titles ? FusionController::Kind::Titles
                                           : FusionController::Kind::Supports,
                                    db.connection(), notifier);
        controller.setIds({1, 2});
        // The failure is reported through the return value and the notifier, not as an exception
        // reaching the caller, and idKept stays at -1.
        QVERIFY(!controller.merge(1));
        QCOMPARE(controller.idKept(), -1);
        // Checked before the second snapshot: PostgreSQL refuses queries in an aborted transaction
        // until it is rolled back.
        QVERIFY(!db.connection().inTransaction());
        QCOMPARE(snapshot(db), before);
        const QStringList errors = notifier.texts(RecordingNotifier::Kind::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("Erreur pendant la fusion : ")),
                 qPrintable(errors.first()));
        // The text raised by the trigger must reach the user after the fixed prefix.
        QVERIFY(errors.first().contains(QStringLiteral("ventes verrouillées")));
        QVERIFY(notifier.texts(RecordingNotifier::Kind::Message).isEmpty());
    }

    void idsAreBoundNotSpliced()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FusionController controller(FusionController::Kind::Supports, db.connection(), notifier);
        // The repeated 5 gives one row, so two candidates come back. Support 1 comes first
        // although 5 was given first: row 1 carries MJZ001CD, whereas support 1's ref is MIR001CD.
        controller.setIds({5, 1, 5});
        const db::Result rows = controller.candidates();
        QCOMPARE(rows.rowCount(), 2);
        QCOMPARE(rows.text(0, rows.column(u"typesupp")), QStringLiteral("CD album"));
        QCOMPARE(rows.text(1, rows.column(u"ref")), QStringLiteral("MJZ001CD"));
    }

    void dialogMergesTheFocusedRow()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        TFFusionTitres dialog(db.connection(), &notifier);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Fusionner des titres"));
        dialog.setIdList({5, 7});
        QCOMPARE(dialog.grid()->view().viewCount(), 2);
        // The focused row is the one that is kept, so focusing 7 makes 5 the title that
        // disappears.
        dialog.grid()->view().focusKey(Variant(7));
        // The dialog is never shown or executed; the click goes straight to the button, and
        // result() then tells whether the merge accepted the dialog.
        QTest::mouseClick(dialog.mergeButton(), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.idKept(), 7);
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message),
                 QStringList{QStringLiteral("Fusion effectuée.")});
        QCOMPARE(db.value("SELECT string_agg(idtitre::text, ',') FROM titres WHERE idtitre IN (5,7)"),
                 QStringLiteral("7"));
    }

    void listsAskForTwoRowsThenOpenTheKeptSheet_data()
    {
        QTest::addColumn<bool>("titles");
        QTest::addColumn<QString>("message");
        QTest::newRow("titles") << true
                                << "Vous devez sélectionner au moins 2 titres (avec Ctrl + clic)";
        QTest::newRow("supports")
            << false << "Vous devez sélectionner au moins 2 supports (avec Ctrl + clic)";
    }

    // Drives the aMerge action of a real list twice: with one row selected it must only show the
    // message, with two it must open the dialog, merge and open the sheet of the kept row.
    void listsAskForTwoRowsThenOpenTheKeptSheet()
    {
        QFETCH(bool, titles);
        QFETCH(QString, message);
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        const QString key = titles ? QStringLiteral("idtitre") : QStringLiteral("idsupport");
        const QString table = titles ? QStringLiteral("titres") : QStringLiteral("supports");
        QList<int> opened;
        // This stands in for the real sheet: it notes the id asked for and returns no widget, so
        // no window opens. It captures opened by reference, so the registration must not outlive
        // this function.
        CatalogueSheets::registerSheet(key,
                                       [&opened](const CatalogueSheetRequest &request) -> QWidget * {
                                           opened.append(request.id);
                                           return nullptr;
                                       });
        std::unique_ptr<TFCatalogueList> list;
        if (titles)
            list = std::make_unique<TFListeTitres>(db.connection(), &notifier);
        else
            list = std::make_unique<TFListeSupports>(db.connection(), &notifier);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        grid::DataGrid *grid = list->frmSmartList1()->GList();
        grid::GridView &view = grid->view();
        QVERIFY(view.viewCount() >= 5);
        QAction *merge = list->action(QStringLiteral("aMerge"));
        QVERIFY(merge && merge->isEnabled());
        // Selection works on source rows, while the loops below count view rows; sourceRow
        // converts between them.
        view.setRowSelected(view.sourceRow(0), true);
        merge->trigger();
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message), QStringList{message});
        notifier.clear();

        // Reads the grid anew at each call, so it shows the rows present after the list has been
        // refreshed.
        const auto keys = [&view, &key] {
            QList<int> shown;
            for (int v = 0; v < view.viewCount(); ++v)
                shown.append(view.value(view.sourceRow(v), view.columnIndex(key)).toInt());
            return shown;
        };
        // Drops the row selected for the message check, which could otherwise be a third title or
        // support in the merge.
        view.clearSelection();
        for (int v = 0; v < view.viewCount(); ++v) {
            const int row = view.sourceRow(v);
            const int id = view.value(row, view.columnIndex(key)).toInt();
            if (id == 1 || id == 2)
                view.setRowSelected(row, true);
        }
        QCOMPARE(view.selectedCount(), 2);
        bool clicked = false;
        // The timer has to be set before the trigger, because the modal dialog holds trigger() in
        // its own event loop and the callback runs inside that loop. With no dialog, clicked stays
        // false and the check after the trigger fails.
        QTimer::singleShot(0, [&clicked] {
            auto *dialog = qobject_cast<TFFusion *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->grid()->view().focusKey(Variant(2));
            dialog->merge();
            clicked = true;
        });
        merge->trigger();
        QVERIFY(clicked);
        // One sheet, opened once, for the focused row 2 and not for the first row of the
        // selection.
        QCOMPARE(opened, QList<int>{2});
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 IN (1, 2)")
                              .arg(table, key)),
                 QStringLiteral("1"));
        // The list was read again: the merged row is gone from it.
        QVERIFY(!keys().contains(1));
        QVERIFY(keys().contains(2));
        CatalogueSheets::unregisterSheet(key);
    }
};

// The dialogs and lists are widgets, so this main creates a QApplication. The .moc include is
// needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestMerge)
#include "tst_merge.moc"
