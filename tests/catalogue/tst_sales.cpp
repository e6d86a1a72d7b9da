// The sales list on the sample catalogue, offscreen: the search form's filter against the
// lines it must keep, "Reset search", the form driven through its widgets, the delete, the
// copy without entry date and the mass change of the selected lines.
#include "tests/catalogue/cataloguetestdb.h"

#include "catalogue/masssaleupdate.h"
#include "catalogue/tflisteventes.h"
#include "catalogue/tfmasssalechanges.h"
#include "catalogue/tfrmsmartlist.h"

#include "platform/db/connection.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/gridnavigator.h"
#include "platform/grid/propertygrid.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/languagemanager.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Counts the rows the grid has loaded, which the tests compare with counts taken straight from the
// database.
int rows(TFListeVentes &list)
{
    return list.frmSmartList1()->GList()->view().sourceRowCount();
}

// Makes the selection exactly the loaded lines whose idvente is in keys. The old selection is
// cleared first, so an empty list selects nothing; keys that are not loaded are passed over, and
// the last match in row order ends up focused.
void select(TFListeVentes &list, const QList<int> &keys)
{
    grid::GridView &view = list.frmSmartList1()->GList()->view();
    const int column = view.columnIndex(QStringLiteral("idvente"));
    view.clearSelection();
    for (int row = 0; row < view.sourceRowCount(); ++row) {
        if (keys.contains(view.value(row, column).toInt())) {
            view.setRowSelected(row, true);
            list.frmSmartList1()->GList()->setFocusedRow(row);
        }
    }
}

} // namespace

// Each test opens the sales list on its own sample database. A recording notifier takes the place
// of message boxes: it keeps what was reported and answers confirmations from a queue, so nothing
// waits for a user.
class TestSales : public QObject
{
    Q_OBJECT

private:
    // A member, so the folder lasts as long as the test object and outlives every list opened by
    // the tests.
    QTemporaryDir m_settings;

private slots:
    void initTestCase()
    {
        // Set before the first list is built, so that settings kept under the XDG configuration
        // folder go to the temporary one and not to the user's own.
        qputenv("XDG_CONFIG_HOME", m_settings.path().toUtf8());
        ui::LanguageManager::instance().setLanguageFolder(qEnvironmentVariable("MIRVO_SOURCE_DIR") +
                                                          QStringLiteral("/data/Langs"));
    }

    // Each case fills the search filter and states the same rule as plain SQL. The number of rows
    // in the list must equal the count the database gives for that condition, so the filter is
    // checked against a second, independent wording.
    void searchKeepsTheLinesItShould()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        db::Connection &c = db.connection();
        // A group of French-speaking countries, keyed from the countries' own sequence.
        const int group = c.exec(QStringLiteral("INSERT INTO groupesdepays (nom) VALUES "
                                                "('Francophonie') RETURNING idgroupedepays"))
                              .toInt(0, 0);
        // Both rows use %1, as arg replaces every occurrence of the marker with the group's key.
        c.exec(QStringLiteral("INSERT INTO paysingdp (idpays, idgroupedepays) VALUES (250, %1), "
                              "(56, %1)")
                   .arg(group));
        // Line 1 carries both a support and a title, each tagged.
        c.exec(QStringLiteral("UPDATE ventes SET idtitre = 1 WHERE idvente = 1"));
        const int tag = c.exec(QStringLiteral("INSERT INTO tags (name) VALUES ('été') "
                                              "RETURNING idtag"))
                            .toInt(0, 0);
        c.exec(QStringLiteral("INSERT INTO taglinks (idtag, idtitre) VALUES (%1, 1)").arg(tag));
        c.exec(QStringLiteral("INSERT INTO taglinks (idtag, idsupport) VALUES (%1, 1)").arg(tag));
        // Flagging two lines gives both sync cases something to keep.
        c.exec(QStringLiteral("UPDATE ventes SET issynchro = true WHERE idvente IN (3, 4)"));
        const int physical = db.value("SELECT idtypedistributeur FROM distributeurs "
                                      "WHERE iddistributeur = 1")
                                 .toInt();

        using F = SalesFilter;
        // The name identifies the case in a failure message. std::function is needed because some
        // setters capture keys that are known only at run time.
        const struct
        {
            const char *name;
            std::function<void(F &)> set;
            QString expected; // the lines kept, as a condition on ventes v
        } cases[] = {
            {"nothing filled", [](F &) {}, "true"},
            {"title start, any case", [](F &f) { f.titre = " AR "; }, "v.idtitre = 10"},
            {"title pattern", [](F &f) { f.titre = "*ar"; }, "v.idtitre IN (5, 10)"},
            {"support start", [](F &f) { f.support = "bleu"; }, "v.idsupport = 5"},
            {"one country", [](F &f) { f.idpays = 56; }, "v.idpays = 56"},
            {"a country group",
             [group](F &f) {
                 // The same field holds a country's key or a group's key, and paysIsGroup tells
                 // which. The group must widen to its two members, 250 and 56.
                 f.idpays = group;
                 f.paysIsGroup = true;
             },
             "v.idpays IN (250, 56)"},
            {"import", [](F &f) { f.idimport = 2; }, "v.idimport = 2"},
            {"dates",
             [](F &f) {
                 // Both bounds are included, as BETWEEN does: a line dated 1 February or 31 March
                 // 2024 is kept.
                 f.dateMin = Variant(DateTime::fromDate(QDate(2024, 2, 1)));
                 f.dateMax = Variant(DateTime::fromDate(QDate(2024, 3, 31)));
             },
             "v.datevente BETWEEN '2024-02-01' AND '2024-03-31'"},
            {"distributor", [](F &f) { f.iddistributeur = 3; }, "v.iddistributeur = 3"},
            {"distributor type", [physical](F &f) { f.idtypedistributeur = physical; },
             QStringLiteral("v.idtypedistributeur = %1").arg(physical)},
            {"project",
             [](F &f) { f.idprojet = 1; },
             "v.idsupport IN (1, 2) OR v.idtitre IN (1, 2, 3, 4)"},
            {"performer", [](F &f) { f.interprete = "rousse"; },
             "v.idsupport IN (1, 2) OR v.idtitre IN (1, 2, 3, 4)"},
            {"tag on title and support, once", [tag](F &f) { f.idtag = tag; },
             "v.idtitre = 1 OR v.idsupport = 1"},
            {"supports only", [](F &f) { f.kinds = F::Kinds::SupportsOnly; },
             "v.idsupport IS NOT NULL"},
            {"titles only", [](F &f) { f.kinds = F::Kinds::TitlesOnly; },
             "v.idtitre IS NOT NULL"},
            {"stream only", [](F &f) { f.stream = F::Flag::Only; }, "v.isstream"},
            {"not stream", [](F &f) { f.stream = F::Flag::Not; }, "NOT v.isstream"},
            {"sync only", [](F &f) { f.sync = F::Flag::Only; }, "v.idvente IN (3, 4)"},
            {"not sync", [](F &f) { f.sync = F::Flag::Not; }, "v.idvente NOT IN (3, 4)"},
        };
        RecordingNotifier notifier;
        TFListeVentes list(c, &notifier);
        for (const auto &test : cases) {
            // The whole filter is replaced, so no field of the previous case lingers while one
            // list serves all of them.
            list.search() = SalesFilter();
            test.set(list.search());
            list.aRefresh();
            // The condition is the entire WHERE clause, so a case may contain OR without brackets.
            const int expected =
                db.value(QStringLiteral("SELECT count(*) FROM ventes v WHERE ") + test.expected)
                    .toInt();
            // A case that matches no line would also pass with an empty grid, so each one has to
            // keep at least one.
            QVERIFY2(expected > 0, test.name);
            // Checked before the row count, so that a failing search shows its error text and not
            // just a wrong number.
            QVERIFY2(notifier.calls().isEmpty(),
                     qPrintable(notifier.texts(RecordingNotifier::Kind::Error).join(" | ")));
            QVERIFY2(rows(list) == expected,
                     qPrintable(QStringLiteral("%1: %2 rows, %3 expected")
                                    .arg(QString::fromLatin1(test.name))
                                    .arg(rows(list))
                                    .arg(expected)));
        }
        QVERIFY(notifier.calls().isEmpty());
    }

    void resetShowsUndatedLinesAndTheFormSearches()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // An undated line fails any date bound, so it can appear in the result only if the reset
        // really removes the dates.
        db.connection().exec(QStringLiteral("UPDATE ventes SET datevente = NULL WHERE idvente = 50"));
        RecordingNotifier notifier;
        TFListeVentes list(db.connection(), &notifier);
        list.resize(1280, 800);
        list.show();
        // The result tab is hidden until a search has been run.
        QVERIFY(!list.lgRoot()->isTabVisible(1));
        // Three fields are filled directly so that the reset has something to clear; the first two
        // are read back after it.
        list.search().dateMin = Variant(DateTime::fromDate(QDate(2024, 1, 1)));
        list.search().iddistributeur = 3;
        list.search().titre = QStringLiteral("ar");
        list.bResetSearchClick();
        QVERIFY(list.search().dateMin.isNullOrEmpty());
        QCOMPARE(list.search().iddistributeur, 0);
        // From here the form is driven as a user would: the text goes into the edit and the button
        // has to carry it into the filter.
        QTest::keyClicks(list.ETitre(), QStringLiteral("ar"));
        QTest::mouseClick(list.bSearch(), Qt::LeftButton);
        QVERIFY(list.lgRoot()->isTabVisible(1));
        QCOMPARE(list.lgRoot()->currentIndex(), 1);
        // Archet's four lines, the undated one among them.
        QCOMPARE(rows(list), 4);
        // The pictures go to MIRVO_SCREENSHOT_DIR, or to the temporary folder when it is not set.
        // The grid is taken now, while its tab is the current one.
        list.frmSmartList1()->GList()->grab().save(
            QDir(qEnvironmentVariable("MIRVO_SCREENSHOT_DIR", QDir::tempPath()))
                .filePath(QStringLiteral("sales_list.png")));
        list.lgRoot()->setCurrentIndex(0);
        list.grab().save(QDir(qEnvironmentVariable("MIRVO_SCREENSHOT_DIR", QDir::tempPath()))
                             .filePath(QStringLiteral("sales_search.png")));
    }

    void deleteAndCopy()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        TFListeVentes list(db.connection(), &notifier);
        list.aRefresh();
        const auto copy = list.controller().duplicateSale(4);
        QVERIFY(copy);
        QCOMPARE(db.value(QStringLiteral("SELECT date_saisie FROM ventes WHERE idvente = %1")
                              .arg(*copy)),
                 "<NULL>");
        QCOMPARE(db.value(QStringLiteral("SELECT qte FROM ventes WHERE idvente = %1").arg(*copy)),
                 "35619");
        select(list, {1, 2});
        // The answer must be queued before the click, because the delete asks for confirmation
        // while navigatorClicked is running.
        notifier.queueConfirm(ConfirmResult::Yes);
        bool done = false;
        list.navigatorClicked(grid::GridNavigator::Delete, done);
        QCOMPARE(db.value("SELECT count(*) FROM ventes WHERE idvente IN (1, 2)"), "0");
        // Fifty sample lines, plus the copy, less the two deleted, make 49. The grid must show the
        // same number without another aRefresh() here, so the copy is in it too.
        QCOMPARE(db.value("SELECT count(*) FROM ventes"), "49");
        QCOMPARE(rows(list), 49);
    }

    void massChange()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        TFListeVentes list(db.connection(), &notifier);
        list.aRefresh();
        // The remaining lines as one text, ordered by key so that two snapshots can be compared.
        // An equal text afterwards proves that the change stayed within the selection.
        const QString before = db.value("SELECT string_agg(v::text, '|' ORDER BY idvente) "
                                        "FROM ventes v WHERE idvente NOT IN (4, 5)");
        select(list, {4, 5});
        QString label;
        // The runner stands in for showing the dialog: it receives the prepared dialog, fills it
        // in and returns the result code a user's choice would give.
        list.setDialogRunner([&label](TFMassSaleChanges &dialog) {
            label = dialog.Label1()->text();
            dialog.grab().save(QDir(qEnvironmentVariable("MIRVO_SCREENSHOT_DIR", QDir::tempPath()))
                                   .filePath(QStringLiteral("mass_sale_changes.png")));
            // Rows and check boxes left alone stay NULL.
            const auto values = dialog.values();
            // If an untouched field already had a value, the runner rejects, nothing is written
            // and the comparison of quantities below fails.
            for (auto it = values.constBegin(); it != values.constEnd(); ++it)
                if (!it.value().isNullOrEmpty())
                    return int(QDialog::Rejected);
            dialog.vg()->setValue(QStringLiteral("vgQte"), Variant(7));
            return int(QDialog::Accepted);
        });
        list.aMassModify();
        QCOMPARE(label, QStringLiteral("ATTENTION vous allez modifier 2 ligne(s) de vente"));
        QCOMPARE(db.value("SELECT string_agg(qte::text, ',' ORDER BY idvente) FROM ventes "
                          "WHERE idvente IN (4, 5)"),
                 "7,7");
        // The tors value was not given in the dialog, so both lines keep their T while the
        // quantity changes to 7.
        QCOMPARE(db.value("SELECT string_agg(tors, ',' ORDER BY idvente) FROM ventes "
                          "WHERE idvente IN (4, 5)"),
                 "T,T");
        QCOMPARE(db.value("SELECT string_agg(v::text, '|' ORDER BY idvente) "
                          "FROM ventes v WHERE idvente NOT IN (4, 5)"),
                 before);

        // The "NULL" box sets tors to NULL.
        list.setDialogRunner([](TFMassSaleChanges &dialog) {
            dialog.torsNull()->setChecked(true);
            return int(QDialog::Accepted);
        });
        list.aMassModify();
        QCOMPARE(db.value("SELECT count(*) FROM ventes WHERE idvente IN (4, 5) AND tors IS NULL"),
                 "2");

        // Nothing given, or nothing selected: a message, no statement.
        notifier.clear();
        // Accepts the dialog without filling anything in; the second call then meets an empty
        // selection. Each gives one message, hence the two counted below.
        list.setDialogRunner([](TFMassSaleChanges &) { return int(QDialog::Accepted); });
        list.aMassModify();
        select(list, {});
        list.aMassModify();
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message).size(), 2);
        QVERIFY(!MassSaleUpdate::build({}, false, {4}));
        QVERIFY(!MassSaleUpdate::build({{QStringLiteral("vgQte"), Variant(1)}}, false, {}));
    }
};

// The list and its dialog are widgets, so the macro has to set up a QApplication before the tests
// run.
QTEST_MAIN(TestSales)
#include "tst_sales.moc"
