// The support sheet on the sample catalogue: its EAN kept as a UPC code, titles, contracts and
// box-set contents attached by drops, the castings commands, the closing question, and the
// widget driven as a user does.
#include "tests/catalogue/cataloguetestdb.h"

#include "catalogue/fichesupportcontroller.h"
#include "catalogue/tffichesupport.h"

#include "core/salesnarrowingsheet.h"

#include "platform/db/connection.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/gridtreeview.h"
#include "platform/notifier/recordingnotifier.h"
#include "tests/catalogue/sheettexts.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Makes a one-column drag, one row for each key and in the same order. single marks it as coming
// from a grid where one row at a time can be selected.
grid::RowsPayload payload(const QString &column, const QList<int> &ids, bool single = false)
{
    grid::RowsPayload p;
    p.columns = {column};
    for (int id : ids)
        p.rows.append({Variant(id)});
    p.singleSelection = single;
    return p;
}

} // namespace

// Each test has its own database and notifier, so its counts start from the sample. The controller
// is tested alone first, then the window by clicks, keys and drops.
class TestFicheSupport : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // Set before any sheet is made, because QSettings objects that exist already keep their
        // path.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           m_dir.filePath(QStringLiteral("settings")));
    }

    // The EAN lives in two places, the support's field and a UPC row in codes, and the save has to
    // keep them alike when it is set, changed, left alone and emptied.
    void eanLifecycle()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FicheSupportController sheet(db.connection(), notifier);
        sheet.open(1);
        // All the UPC codes come back as one string, so a second code left beside the new one
        // would show as 'a,b' and fail the comparison. COALESCE is there because string_agg gives
        // null when there is no row.
        const QString upc = QStringLiteral("SELECT COALESCE(string_agg(code, ','), '') FROM codes "
                                           "WHERE codetype='UPC' AND idsupport=1");
        for (const QString &ean : {QStringLiteral("3760001000998"), QStringLiteral("3760001000999")}) {
            sheet.qSUP().edit();
            sheet.qSUP().setValue(u"codeean", Variant(ean));
            QVERIFY(sheet.save());
            QCOMPARE(db.value(upc), ean);
        }
        // Saving another field must not add the code a second time or remove it.
        sheet.qSUP().edit();
        sheet.qSUP().setValue(u"interprete", Variant(QStringLiteral("Lune Rousse & co")));
        QVERIFY(sheet.save());
        QCOMPARE(db.value(upc), QStringLiteral("3760001000999"));
        sheet.qSUP().edit();
        // A null EAN deletes the UPC row instead of leaving an empty code behind.
        sheet.qSUP().setValue(u"codeean", Variant());
        QVERIFY(sheet.save());
        QCOMPARE(db.value(upc), QString());
        QVERIFY(notifier.calls().isEmpty());
    }

    // Titles give computed castings, which are rebuilt when titles come or go; a dropped contract
    // gives one made by hand, which the rebuild must leave alone.
    void titleAndContractDrops()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FicheSupportController sheet(db.connection(), notifier);
        sheet.open(4);
        // Connected before the drop, since a spy counts only the signals sent after it was made.
        QSignalSpy rebuilt(&sheet, &FicheSupportController::castingsReopened);
        QCOMPARE(sheet.dropTitres(payload(QStringLiteral("idtitre"), {5, 7, 6})), 2);
        // Two titles were added but the castings were rebuilt once, for the drop as a whole.
        QCOMPARE(rebuilt.size(), 1);
        // The title's name is read from the database and put in place of the one in the literal,
        // so the check follows the sample.
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error),
                 QStringList{QStringLiteral("Le titre Carnet de route est déjà présent sur ce "
                                            "support.")
                                 .replace(QStringLiteral("Carnet de route"),
                                          db.value("SELECT nom FROM titres WHERE idtitre=6"))});
        QVERIFY(sheet.qCAST().locate({QStringLiteral("idcontrat")}, {Variant(2)}));
        QCOMPARE(sheet.qCAST().value(u"nbtitres").toInt(), 3);

        // A dropped contract is a hand casting: it survives the rebuild.
        notifier.clear();
        // Contract 2 has only a computed casting here, and that is enough to refuse it. On the
        // contract sheet, a support in the same position gets a hand casting beside the computed
        // one.
        QCOMPARE(sheet.dropContrats(payload(QStringLiteral("idcontrat"), {3, 2})), 1);
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error),
                 QStringList{QStringLiteral("Le contrat est déjà présent sur ce support.")});
        sheet.recalculCastings();
        // The null number of titles is what marks the casting as made by hand, so the rebuild must
        // not fill it in.
        QCOMPARE(db.value("SELECT COALESCE(nbtitres::text, 'null') FROM castings "
                          "WHERE idsupport=4 AND idcontrat=3"),
                 QStringLiteral("null"));
        QCOMPARE(sheet.qCAST().rowCount(), 2);

        // Deleting a title rebuilds the castings too.
        QVERIFY(sheet.qTitresSupports().locate({QStringLiteral("idtitre")}, {Variant(5)}));
        // Title 5 counted towards contract 2, so its number of titles falls from 3 to 2.
        sheet.deleteTitre();
        QCOMPARE(db.value("SELECT nbtitres FROM castings WHERE idsupport=4 AND idcontrat=2"),
                 QStringLiteral("2"));
    }

    // The contents can be linked only once the support is saved as a box set. After that, rows
    // that cannot be linked are skipped without stopping the others.
    void boxSetDrops()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FicheSupportController sheet(db.connection(), notifier);
        sheet.open(2);
        QCOMPARE(sheet.dropCoffret(payload(QStringLiteral("idsupport"), {1})), 0);
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message),
                 QStringList{QStringLiteral(
                     "Vous devez cocher la case \"coffret\" pour lier des supports")});
        sheet.qSUP().edit();
        sheet.qSUP().setValue(u"iscoffret", Variant(true));
        QVERIFY(sheet.save());
        // Support 2 is the box itself and cannot be in its own contents, so two of the three are
        // linked.
        QCOMPARE(sheet.dropCoffret(payload(QStringLiteral("idsupport"), {1, 3, 2})), 2);
        // Support 1 is linked already, so only 4 is new.
        QCOMPARE(sheet.dropCoffret(payload(QStringLiteral("idsupport"), {1, 4})), 1);
        // With a single selection only the first row counts: 5 is linked and 6 is not, as the list
        // below shows.
        QCOMPARE(sheet.dropCoffret(payload(QStringLiteral("idsupport"), {5, 6}, true)), 1);
        QCOMPARE(db.value("SELECT string_agg(idsupport::text, ',' ORDER BY idsupport) FROM "
                          "coffrets WHERE idcoffret=2"),
                 QStringLiteral("1,3,4,5"));
        QCOMPARE(sheet.qCoffrets().rowCount(), 4);
    }

    // A code being inserted is enough to make the sheet ask, even with the support itself
    // unchanged.
    void closingQuestionCoversTheCodes()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FicheSupportController sheet(db.connection(), notifier);
        sheet.open(3);
        sheet.tabChanged(FicheSupportController::TabCodes);
        sheet.qCodes().insert();
        sheet.qCodes().setValue(u"codetype", Variant(QStringLiteral("REF")));
        sheet.qCodes().setValue(u"code", Variant(QStringLiteral("MIR002DIG")));
        // Cancel keeps the new code waiting, so the second close asks the same question again and
        // its Yes saves the code.
        notifier.queueConfirm(ConfirmResult::Cancel);
        QVERIFY(!sheet.confirmClose());
        notifier.queueConfirm(ConfirmResult::Yes);
        QVERIFY(sheet.confirmClose());
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Confirm),
                 (QStringList{QStringLiteral("Enregistrer les modifications ?"),
                              QStringLiteral("Enregistrer les modifications ?")}));
        // The test did not set idsupport: the sheet gave the new code its own support.
        QCOMPARE(db.value("SELECT idsupport FROM codes WHERE code='MIR002DIG'"),
                 QStringLiteral("3"));
    }

    void widgetDrivenAsAUser()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        SheetEnvironment environment{&db.connection(), &notifier, nullptr};
        // The window deletes itself when it closes, so it is not deleted here, and the QPointer
        // tells when it has gone.
        auto *window = new TFFicheSupport(environment, 1);
        QPointer<TFFicheSupport> guard(window);
        window->resize(1200, 760);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowTitle(), QStringLiteral("Support Nuits de Saône"));
        QVERIFY(!window->vCoffrets()->isEnabled());

        // The Delete key in the castings grid asks; No keeps the row.
        QCOMPARE(window->controller().qCAST().rowCount(), 1);
        // The Delete key works on the focused row, so one has to be focused before the key is sent
        // to the grid's inner view.
        window->vCastings()->setFocusedRow(0);
        notifier.queueConfirm(ConfirmResult::No);
        QTest::keyClick(window->vCastings()->treeView(), Qt::Key_Delete);
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Confirm),
                 QStringList{QStringLiteral("Voulez-vous détacher ce support du contrat ?")});
        QCOMPARE(window->controller().qCAST().rowCount(), 1);

        // A title dropped over the window goes to the titles.
        const grid::RowsPayload dropped = payload(QStringLiteral("idtitre"), {5});
        std::unique_ptr<QMimeData> mime(dropped.toMimeData());
        QVERIFY(window->acceptsDrop(mime.get(), nullptr));
        window->handleDrop(mime.get(), nullptr);
        QCOMPARE(db.value("SELECT count(*) FROM titresupport WHERE idsupport=1"),
                 QStringLiteral("5"));
        // Title 5 brought a second casting with it: the drop rebuilt them and the grid was read
        // again.
        QCOMPARE(window->controller().qCAST().rowCount(), 2);

        // Checking "coffret" posts at once and enables the box-set grid.
        window->lcOnglets()->setCurrentIndex(FicheSupportController::TabCoffret);
        // Clicked 8 pixels from the left, on the box itself: a check box may be wider than its
        // text, and a click at its centre could then miss.
        QTest::mouseClick(window->coffretCheck(), Qt::LeftButton, {},
                          QPoint(8, window->coffretCheck()->height() / 2));
        // Prints the error texts on failure, as the checks below would only show that nothing was
        // saved.
        QVERIFY2(notifier.texts(RecordingNotifier::Kind::Error).isEmpty(),
                 qPrintable(notifier.texts(RecordingNotifier::Kind::Error).join(", ")));
        QVERIFY(window->coffretCheck()->isVisible());
        // A boolean selected as it is comes back as 't' from PostgreSQL.
        QCOMPARE(db.value("SELECT iscoffret FROM supports WHERE idsupport=1"), QStringLiteral("t"));
        QVERIFY(window->vCoffrets()->isEnabled());

        auto *narrowing = dynamic_cast<SalesNarrowingSheet *>(static_cast<QWidget *>(window));
        QVERIFY(narrowing);
        // Asked for before the sales tab is opened, so the request has to be remembered and
        // applied when the tab reads its sales.
        narrowing->narrowSalesToSale(1);
        window->lcOnglets()->setCurrentIndex(FicheSupportController::TabVentes);
        QCOMPARE(window->vVentes()->view().viewCount(), 1);
        QCOMPARE(window->vVentes()->view().codeFilterText(), QStringLiteral("Vente en erreur"));
        window->lcOnglets()->setCurrentIndex(0);
        if (!qEnvironmentVariable("MIRVO_SHOT_DIR").isEmpty())
            window->grab().save(qEnvironmentVariable("MIRVO_SHOT_DIR") +
                                QStringLiteral("/fichesupport.png"));
        QTest::mouseClick(window->valButton(), Qt::LeftButton);
        // The window goes when events are processed, after the click has returned, so the check
        // waits for it.
        QTRY_VERIFY(guard.isNull());
    }

    void englishTextsComplete()
    {
        int linked = 0;
        QCOMPARE(missingSheetTexts(&linked), QStringList());
        // Shows that some texts were really looked at, as an empty list of missing ones proves
        // nothing by itself.
        QVERIFY(linked > 0);
    }
};

// Gives the test a QApplication for its window; the moc include after it is needed because the
// class is declared in this .cpp file.
QTEST_MAIN(TestFicheSupport)
#include "tst_fichesupport.moc"
