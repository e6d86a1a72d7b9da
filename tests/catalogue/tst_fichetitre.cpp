// The title sheet on the sample catalogue: its ISRC kept in the code table, contracts and
// supports attached by drops, the tab rule, the closing questions, and the widget driven as
// a user does.
#include "tests/catalogue/cataloguetestdb.h"

#include "catalogue/fichetitrecontroller.h"
#include "catalogue/tffichetitre.h"

#include "core/salesnarrowingsheet.h"

#include "platform/db/connection.h"
#include "platform/grid/datagrid.h"
#include "platform/notifier/recordingnotifier.h"
#include "tests/catalogue/sheettexts.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Rows = QList<QList<Variant>>;

// Builds a drop payload in memory, so the drop methods can be called without a mouse drag. Each
// row must list its values in the order of columns. With single set, the drop takes one row
// however many the payload holds: rows {3} and {4} attach support 3 alone.
grid::RowsPayload payload(const QStringList &columns, const Rows &rows, bool single = false)
{
    grid::RowsPayload p;
    p.columns = columns;
    p.rows = rows;
    p.singleSelection = single;
    return p;
}

// Returns the title's ISRC codes as one sorted, comma-separated string. One comparison then proves
// both the value and the number of rows, since a leftover code would show as
// "FRX000000001,FRX000000002". string_agg gives NULL when no row matches, and COALESCE turns that
// into the empty string.
QString isrcCodes(CatalogueTestDb &db, int idtitre)
{
    return db.value(QStringLiteral("SELECT COALESCE(string_agg(code, ',' ORDER BY code), '') "
                                   "FROM codes WHERE codetype='ISRC' AND idtitre=%1")
                        .arg(idtitre));
}

} // namespace

// The tests declare the database first, then the notifier, then the controller. Locals are
// destroyed in reverse order, so the sheet goes while the connection and notifier it was given
// still exist. Keep that order in new tests.
class TestFicheTitre : public QObject
{
    Q_OBJECT

private:
    // A member rather than a local of initTestCase, because QTemporaryDir removes its folder when
    // destroyed and the settings must last for the whole run.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // setPath has no effect on QSettings objects that already exist, so it has to run before a
        // test creates a sheet. Qt Test calls initTestCase ahead of the test functions.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           m_dir.filePath(QStringLiteral("settings")));
    }

    void isrcLifecycle()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FicheTitreController sheet(db.connection(), notifier);
        sheet.open(-1);
        sheet.qTitres().insert();
        sheet.qTitres().setValue(u"nom", Variant(QStringLiteral("Neuf")));
        sheet.qTitres().setValue(u"isrc", Variant(QStringLiteral("FRX000000001")));
        QVERIFY(sheet.valider());
        // Read after the save: the sheet was opened on -1, and a positive key shows that the
        // insert reached the database and came back to the controller.
        const int id = sheet.idtitre();
        QVERIFY(id > 0);
        QCOMPARE(isrcCodes(db, id), QStringLiteral("FRX000000001"));

        // A post that leaves the ISRC alone adds nothing.
        sheet.qTitres().edit();
        sheet.qTitres().setValue(u"version", Variant(QStringLiteral("Live")));
        QVERIFY(sheet.valider());
        QCOMPARE(isrcCodes(db, id), QStringLiteral("FRX000000001"));

        sheet.qTitres().edit();
        sheet.qTitres().setValue(u"isrc", Variant(QStringLiteral("FRX000000002")));
        // Saves without closing. Changing the ISRC must replace the code row, not add a second
        // one, which the sorted list would reveal.
        sheet.validerSansFermer();
        QCOMPARE(isrcCodes(db, id), QStringLiteral("FRX000000002"));

        sheet.qTitres().edit();
        // A null value clears the ISRC, and the code row has to disappear with it.
        sheet.qTitres().setValue(u"isrc", Variant());
        QVERIFY(sheet.valider());
        QCOMPARE(isrcCodes(db, id), QString());
        // isrcCodes would also return an empty string for a row whose code is empty, so the rows
        // themselves are counted, whatever their type.
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM codes WHERE idtitre=%1").arg(id)),
                 QStringLiteral("0"));
        // Covers the whole sequence of insert, unrelated edit, change and clearing: none of them
        // asked or reported anything, and no transaction was left open.
        QVERIFY(notifier.calls().isEmpty());
        QVERIFY(!db.connection().inTransaction());
    }

    void failedCodeRowUndoesTheTitle()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // The code row cannot be written: the title's change goes back with it and stays
        // pending in the sheet.
        db.connection().exec(QStringLiteral(
            "ALTER TABLE codes ADD CONSTRAINT no_zz CHECK (code NOT LIKE 'ZZ%')"));
        RecordingNotifier notifier;
        FicheTitreController sheet(db.connection(), notifier);
        sheet.open(1);
        sheet.qTitres().edit();
        // The value starts with ZZ, so the constraint on codes rejects it while titres has no such
        // rule. The failure therefore comes from the code row, not from the title's own update.
        sheet.qTitres().setValue(u"isrc", Variant(QStringLiteral("ZZ0000000001")));
        QVERIFY(!sheet.valider());
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error).size(), 1);
        // Read from the table rather than the sheet: the stored ISRC is still the old one, so the
        // title's update did not survive alone.
        QCOMPARE(db.value(QStringLiteral("SELECT isrc FROM titres WHERE idtitre=1")),
                 QStringLiteral("FRM012200001"));
        // The edit is still pending and holds the typed value, so the user can correct it and save
        // again without retyping.
        QVERIFY(RecordSheetController::isPending(&sheet.qTitres()));
        QCOMPARE(sheet.qTitres().value(u"isrc").toString(), QStringLiteral("ZZ0000000001"));
        QVERIFY(!db.connection().inTransaction());
    }

    void contractDrops_data()
    {
        // withRatio chooses the payload's shape. stored is the expected list of ratios for the
        // newly attached contracts, in order of idcontrat.
        QTest::addColumn<bool>("withRatio");
        QTest::addColumn<QString>("stored");
        // Contracts 2 and 3 bring 0.25 and 0.75. The 0.5 dropped with contract 1 must not appear,
        // as that contract is already attached.
        QTest::newRow("from a sheet with ratios") << true << QStringLiteral("0.25,0.75");
        QTest::newRow("from a list without ratio") << false << QStringLiteral("0,0");
    }

    void contractDrops()
    {
        QFETCH(bool, withRatio);
        QFETCH(QString, stored);
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FicheTitreController sheet(db.connection(), notifier);
        sheet.open(1);
        // The spy has to be connected before the drop, or the signal would be missed.
        QSignalSpy refreshed(&sheet, &FicheTitreController::contractsRefreshed);
        // The contract already on the title sits in the middle on purpose. Contract 2 is attached,
        // contract 1 refused, and contract 3 must still be attached, which shows that a duplicate
        // skips its own row without stopping the loop.
        const grid::RowsPayload dropped =
            withRatio ? payload({QStringLiteral("idcontrat"), QStringLiteral("ratio")},
                                {{Variant(2), Variant(0.25)},
                                 {Variant(1), Variant(0.5)},
                                 {Variant(3), Variant(0.75)}})
                      : payload({QStringLiteral("idcontrat")}, {{Variant(2)}, {Variant(1)}, {Variant(3)}});
        QCOMPARE(sheet.dropContrats(dropped), 2);
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error),
                 QStringList{QStringLiteral("Le contrat C2021-001 est déjà présent sur ce titre.")});
        // One refresh for the whole drop, not one for each attached row.
        QCOMPARE(refreshed.size(), 1);
        // One contract was there before and two were added, so the grid's query holds three rows.
        QCOMPARE(sheet.qTitreContrats().rowCount(), 3);
        QCOMPARE(db.value(QStringLiteral("SELECT string_agg(ratio::text, ',' ORDER BY idcontrat) "
                                         "FROM titrecontrat WHERE idtitre=1 AND idcontrat<>1")),
                 stored);
    }

    // Each refusal returns 0 and is reported as a message, whereas a duplicate is reported as an
    // error. The notifier keeps its texts across calls, so the final list also checks their order.
    void dropRefusals()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FicheTitreController sheet(db.connection(), notifier);
        sheet.open(-1);
        // The payload has the right column, so the unsaved title is the only ground for refusal
        // here.
        QCOMPARE(sheet.dropContrats(payload({QStringLiteral("idcontrat")}, {{Variant(2)}})), 0);
        sheet.open(1);
        // The title now exists, and the column name alone decides: a contract drop needs idcontrat
        // and a support drop needs idsupport.
        QCOMPARE(sheet.dropContrats(payload({QStringLiteral("idsupport")}, {{Variant(2)}})), 0);
        QCOMPARE(sheet.dropSupports(payload({QStringLiteral("idcontrat")}, {{Variant(2)}})), 0);
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message),
                 (QStringList{
                     QStringLiteral("Vous devez enregistrer le titre avant de rattacher un contrat"),
                     QStringLiteral("Vous devez faire glisser un contrat ici"),
                     QStringLiteral("Vous devez faire glisser un support ici")}));
    }

    void supportDropRebuildsCastingsAndDetachToo()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FicheTitreController sheet(db.connection(), notifier);
        sheet.open(1);
        // Support 1 carries title 1 already; support 3 does not. Single selection: the
        // focused row alone.
        QCOMPARE(sheet.dropSupports(payload({QStringLiteral("idsupport")},
                                            {{Variant(3)}, {Variant(4)}}, true)),
                 1);
        // Two rows were offered and one link exists. The casting query that follows tells which:
        // support 3, the first row.
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM titresupport WHERE idtitre=1 AND "
                                         "idsupport IN (3,4)")),
                 QStringLiteral("1"));
        // Nobody wrote this casting by hand. The drop computes it from the title's contract 1 and
        // the support just linked.
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM castings WHERE idsupport=3 AND "
                                         "idcontrat=1 AND nbtitres>0")),
                 QStringLiteral("1"));
        QCOMPARE(sheet.dropSupports(payload({QStringLiteral("idsupport")}, {{Variant(1)}})), 0);
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error),
                 QStringList{QStringLiteral("Le support Nuits de Saône est déjà lié à ce titre.")});

        // Detaching the title's only contract takes its computed casting on support 3 away.
        QVERIFY(sheet.qTitreContrats().locate({QStringLiteral("idcontrat")}, {Variant(1)}));
        // Takes no key and works on the current contract row, which is why the locate before it
        // must succeed.
        sheet.detacherContrat();
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM titrecontrat WHERE idtitre=1")),
                 QStringLiteral("0"));
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM castings WHERE idsupport=3 AND "
                                         "idcontrat=1")),
                 QStringLiteral("0"));
    }

    void tabsAndClosingQuestions()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FicheTitreController sheet(db.connection(), notifier);
        sheet.open(1);
        // Nothing is pending yet, so the change is allowed, and entering the sales tab opens its
        // query.
        QVERIFY(sheet.tabChanging(FicheTitreController::TabVentes));
        QVERIFY(sheet.qVentes().isOpen());
        sheet.qTitres().edit();
        sheet.qTitres().setValue(u"version", Variant(QStringLiteral("Demo")));
        QVERIFY(!sheet.tabChanging(FicheTitreController::TabSupports));
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message),
                 QStringList{QStringLiteral("Vous devez d'abord enregistrer la fiche Titre.")});

        // Cancel to the title, No to the contracts: the window stays open, the title in editing.
        QVERIFY(sheet.qTitreContrats().first());
        sheet.qTitreContrats().edit();
        sheet.qTitreContrats().setValue(u"ratio", Variant(0.5));
        // Answers are consumed in the order the questions come: the title first, then the
        // contracts.
        notifier.queueConfirm(ConfirmResult::Cancel);
        notifier.queueConfirm(ConfirmResult::No);
        QVERIFY(!sheet.confirmClose());
        QVERIFY(RecordSheetController::isPending(&sheet.qTitres()));
        // No discards the contract edit even though Cancel on the title keeps the window open.
        QVERIFY(!RecordSheetController::isPending(&sheet.qTitreContrats()));
        // Both answers were used, so Cancel to the first question does not skip the second.
        QVERIFY(notifier.answersUsed());

        // A pending code edit is asked about, and Yes keeps it.
        sheet.qTitres().cancel();
        sheet.qCodes().insert();
        sheet.qCodes().setValue(u"codetype", Variant(QStringLiteral("REF")));
        sheet.qCodes().setValue(u"code", Variant(QStringLiteral("R-1")));
        // Drops the texts of the earlier questions. The list below can then show that the codes
        // question is the only one asked, the title's edit having been cancelled.
        notifier.clear();
        notifier.queueConfirm(ConfirmResult::Yes);
        QVERIFY(sheet.confirmClose());
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Confirm),
                 QStringList{QStringLiteral("Enregistrer les données des codes ?")});
        // The test set only the type and the code, so the title's key was filled in by the sheet.
        QCOMPARE(db.value(QStringLiteral("SELECT idtitre FROM codes WHERE code='R-1'")),
                 QStringLiteral("1"));
    }

    void widgetDrivenAsAUser()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        SheetEnvironment environment{&db.connection(), &notifier, nullptr};
        auto *window = new TFFicheTitre(environment, 1);
        // The test never deletes the window, which goes away by itself after the closing button.
        // The guarded pointer turns null at that moment and makes it observable.
        QPointer<TFFicheTitre> guard(window);
        window->resize(1200, 760);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowTitle(), QStringLiteral("Titre Les quais"));
        QCOMPARE(window->lgOnglets()->currentIndex(), 0);

        // A contract row dropped over the window goes to the contracts grid.
        const grid::RowsPayload dropped = payload({QStringLiteral("idcontrat")}, {{Variant(2)}});
        // No QDrag takes over the mime data here, so the test owns it and must free it.
        std::unique_ptr<QMimeData> mime(dropped.toMimeData());
        QVERIFY(window->acceptsDrop(mime.get(), nullptr));
        window->handleDrop(mime.get(), nullptr);
        QCOMPARE(window->controller().qTitreContrats().rowCount(), 2);

        // Typing the name edits the title; another tab is then refused.
        QTest::keyClicks(window->cxDBTextEdit1(), QStringLiteral(" 2"));
        // The caption follows the field while typing, before anything is saved.
        QCOMPARE(window->windowTitle(), QStringLiteral("Titre Les quais 2"));
        window->lgOnglets()->setCurrentIndex(FicheTitreController::TabVentes);
        QCOMPARE(window->lgOnglets()->currentIndex(), 0);
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message).size(), 1);

        // Saves and leaves the window open. The steps below need both: a saved title lets the tab
        // change, which was refused a moment ago.
        QTest::mouseClick(window->valNoCloseButton(), Qt::LeftButton);
        QCOMPARE(db.value(QStringLiteral("SELECT nom FROM titres WHERE idtitre=1")),
                 QStringLiteral("Les quais 2"));

        // The statements window's narrowing of the sales view, through the core interface.
        auto *narrowing = dynamic_cast<SalesNarrowingSheet *>(static_cast<QWidget *>(window));
        // The cast starts from QWidget, as for a caller that knows nothing of TFFicheTitre. It
        // gives null if the window does not implement the interface.
        QVERIFY(narrowing);
        const int sale = db.value(QStringLiteral("SELECT min(idvente) FROM ventes WHERE idtitre=1"))
                             .toInt();
        // Called before the sales tab is shown: the narrowing has to survive the opening of the
        // tab and leave one visible row.
        narrowing->narrowSalesToSale(sale);
        window->lgOnglets()->setCurrentIndex(FicheTitreController::TabVentes);
        QCOMPARE(window->lgOnglets()->currentIndex(), 1);
        QCOMPARE(window->vVentes()->view().viewCount(), 1);
        QCOMPARE(window->vVentes()->view().codeFilterText(), QStringLiteral("Vente en erreur"));

        // Saves a picture only when the variable is set. No check depends on it.
        if (!qEnvironmentVariable("MIRVO_SHOT_DIR").isEmpty())
            window->grab().save(qEnvironmentVariable("MIRVO_SHOT_DIR") +
                                QStringLiteral("/fichetitre.png"));
        QTest::mouseClick(window->valButton(), Qt::LeftButton);
        // The window is not gone as soon as the click returns, so the macro runs the event loop
        // until the pointer is null or the wait times out.
        QTRY_VERIFY(guard.isNull());
    }

    void englishTextsComplete()
    {
        int linked = 0;
        QCOMPARE(missingSheetTexts(&linked), QStringList());
        // An empty list of missing texts would also result from finding nothing to check, so the
        // count of linked texts must be above zero.
        QVERIFY(linked > 0);
    }
};

// The Q_OBJECT class is defined in this .cpp, so its generated meta-object code has to be included
// after the definition.
QTEST_MAIN(TestFicheTitre)
#include "tst_fichetitre.moc"
