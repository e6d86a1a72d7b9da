// The sale-line, artist and project sheets on the sample catalogue.
#include "tests/catalogue/cataloguetestdb.h"

#include "catalogue/cataloguemodule.h"
#include "catalogue/cataloguesheets.h"
#include "catalogue/ficheprojetcontroller.h"
#include "catalogue/sheetenvironment.h"
#include "catalogue/fichesalecontroller.h"
#include "catalogue/tffichead.h"
#include "catalogue/tfficheprojet.h"
#include "catalogue/tffichevente.h"

#include "core/configrow.h"
#include "core/globaltables.h"
#include "core/windowregistry.h"

#include "platform/db/connection.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/propertygrid.h"
#include "platform/notifier/recordingnotifier.h"
#include "tests/catalogue/sheettexts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds the payload that stands for dragged supports: one idsupport column and one row per id.
// dropSupports takes it directly, and the window test turns it into MIME data for handleDrop.
grid::RowsPayload supports(const QList<int> &ids)
{
    grid::RowsPayload p;
    p.columns = {QStringLiteral("idsupport")};
    for (int id : ids)
        p.rows.append({Variant(id)});
    return p;
}

// Lets the integer test rows express NULL: 0 becomes a null Variant, while -1 goes through as a
// real value, so both ways of leaving a target unset can be tried.
Variant key(int id)
{
    return id == 0 ? Variant() : Variant(id);
}

// Child windows shown by the tests, kept in a list.
class ListHost : public ChildWindowHost
{
public:
    QList<QWidget *> childWindows() const override { return m_windows; }
    void bringToFront(QWidget *) override {}
    // Keeps a plain pointer and takes no ownership, so the test that opens a sheet through this
    // host deletes the sheet itself.
    void showChild(QWidget *window) override
    {
        m_windows.append(window);
        window->show();
    }
    QList<QWidget *> m_windows;
};

} // namespace

// Tests that touch data create their own CatalogueTestDb and RecordingNotifier as locals. Answers
// to confirmations are queued before the call that asks, because the question is put and answered
// inside that call.
class TestSmallSheets : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // The path must be set before the first QSettings object is made, since existing objects
        // keep the location they were built with. The folder lives as long as the test object.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           m_dir.filePath(QStringLiteral("settings")));
    }

    // A sale line must name a support or a title, but not both. NULL and -1 both count as not
    // chosen, which is why support 1 with title -1 is accepted and -1 with -1 is refused.
    void saleLineTargets_data()
    {
        // 0 stands for NULL.
        QTest::addColumn<int>("idsupport");
        QTest::addColumn<int>("idtitre");
        QTest::addColumn<bool>("valid");
        QTest::newRow("title only") << 0 << 2 << true;
        QTest::newRow("support only, title -1") << 1 << -1 << true;
        QTest::newRow("both") << 1 << 2 << false;
        QTest::newRow("neither") << 0 << 0 << false;
        QTest::newRow("both -1") << -1 << -1 << false;
        QTest::newRow("null and -1") << 0 << -1 << false;
    }

    // Edits sale 4 with each pair of targets and runs valider. A refusal must leave the record
    // pending, show one message and keep the database row as it was.
    void saleLineTargets()
    {
        QFETCH(int, idsupport);
        QFETCH(int, idtitre);
        QFETCH(bool, valid);
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FicheSaleController sheet(db.connection(), notifier);
        sheet.open(4);
        sheet.qVEN().edit();
        sheet.qVEN().setValue(u"idsupport", key(idsupport));
        sheet.qVEN().setValue(u"idtitre", key(idtitre));
        QCOMPARE(sheet.valider(), valid);
        QCOMPARE(RecordSheetController::isPending(&sheet.qVEN()), !valid);
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message),
                 valid ? QStringList()
                       : QStringList{QStringLiteral("Vous devez choisir un support OU un titre")});
        // COALESCE shows a NULL title as 0. Title 2 alone gives "2"; support 1 with title -1 gives
        // "0", so -1 never reaches the table; a refused pair gives "1", the title sale 4 already
        // had.
        QCOMPARE(db.value("SELECT COALESCE(idtitre, 0) FROM ventes WHERE idvente=4"),
                 QString::number(valid ? (idtitre > 0 ? idtitre : 0) : 1));
    }

    // Answering Yes on close runs the same check as the button, so an invalid line must veto the
    // close and keep what was typed.
    void saleLineStaysOpenWhenYesIsRefused()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        SheetEnvironment environment{&db.connection(), &notifier, nullptr};
        // Nothing here deletes the window: closing it has to. The QPointer turns null at that
        // moment, which lets the test tell a refused close from a completed one.
        auto *window = new TFFicheVente(environment, 4);
        QPointer<TFFicheVente> guard(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowTitle(), QStringLiteral("Fiche vente"));
        auto *titre = qobject_cast<QComboBox *>(window->properties()->editor(QStringLiteral("idtitre")));
        QVERIFY(titre);
        QCOMPARE(titre->currentText(), QStringLiteral("Les quais"));
        window->qVEN().edit();
        window->qVEN().setValue(u"idsupport", Variant(1));
        // Sale 4 already has a title, so adding support 1 sets both targets. The save behind this
        // Yes is refused and close() returns false.
        notifier.queueConfirm(ConfirmResult::Yes);
        QVERIFY(!window->close());
        QVERIFY(guard);
        QVERIFY(RecordSheetController::isPending(&window->qVEN()));
        QCOMPARE(window->qVEN().value(u"idsupport").toInt(), 1);

        // Choosing the support alone then saves and closes.
        window->qVEN().setValue(u"idtitre", Variant());
        // The picture is taken only when MIRVO_SHOT_DIR names a folder; the result of the test
        // does not depend on it.
        if (!qEnvironmentVariable("MIRVO_SHOT_DIR").isEmpty())
            window->grab().save(qEnvironmentVariable("MIRVO_SHOT_DIR") +
                                QStringLiteral("/fichevente.png"));
        QTest::mouseClick(window->valButton(), Qt::LeftButton);
        // The window may be destroyed only after the click has returned, so the check is retried
        // while events are processed.
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(db.value("SELECT idsupport FROM ventes WHERE idvente=4"), QStringLiteral("1"));
    }

    // Tries two answers on one pending change: Cancel keeps the window and the edit, then Yes
    // saves the new first name and lets the window go.
    void artistSheet()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        SheetEnvironment environment{&db.connection(), &notifier, nullptr};
        auto *window = new TFFicheAD(environment, 1);
        QPointer<TFFicheAD> guard(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->qAd().edit();
        window->qAd().setValue(u"prenom", Variant(QStringLiteral("Léa")));
        notifier.queueConfirm(ConfirmResult::Cancel);
        QVERIFY(!window->close());
        // Comparing the whole list checks the wording and also that one close asks exactly one
        // question.
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Confirm),
                 QStringList{QStringLiteral("Voulez-vous enregistrer les modifications apportées "
                                            "à cette fiche artiste ?")});
        if (!qEnvironmentVariable("MIRVO_SHOT_DIR").isEmpty())
            window->grab().save(qEnvironmentVariable("MIRVO_SHOT_DIR") +
                                QStringLiteral("/fichead.png"));
        notifier.queueConfirm(ConfirmResult::Yes);
        QVERIFY(window->close());
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(db.value("SELECT prenom FROM artists WHERE idad=1"), QStringLiteral("Léa"));
    }

    // Runs the controller without a window. The steps build on each other: supports 4, then 3 and
    // 5, join project 3, are detached together, and are then used for the failing drop.
    void projectSupportDrops()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FicheProjetController sheet(db.connection(), notifier, nullptr);
        sheet.open(3);
        // Yes: the support and the titles it carries.
        notifier.queueConfirm(ConfirmResult::Yes);
        // The return value is the number of supports moved, and 0 means that the drop failed.
        QCOMPARE(sheet.dropSupports(supports({4})), 1);
        QCOMPARE(db.value("SELECT idprojet FROM supports WHERE idsupport=4"), QStringLiteral("3"));
        QCOMPARE(db.value("SELECT idprojet FROM titres WHERE idtitre=6"), QStringLiteral("3"));
        // The controller's own title list must have been reloaded after the drop, so its row count
        // is compared with a fresh count from the database.
        QCOMPARE(QString::number(sheet.qTitres().rowCount()),
                 db.value("SELECT count(*) FROM titres WHERE idprojet=3"));
        // No: the support alone.
        notifier.queueConfirm(ConfirmResult::No);
        QCOMPARE(sheet.dropSupports(supports({3, 5})), 2);
        // Titles 5 and 7 still belong to project 2 although supports 3 and 5 have just moved; the
        // ordered aggregate puts both projects in one string.
        QCOMPARE(db.value("SELECT string_agg(idprojet::text, ',' ORDER BY idtitre) FROM titres "
                          "WHERE idtitre IN (5, 7)"),
                 QStringLiteral("2,2"));
        QCOMPARE(sheet.qSUP().rowCount(), 3);

        // Three supports detached in one confirmation; the supports stay.
        notifier.clear();
        notifier.queueConfirm(ConfirmResult::Yes);
        QCOMPARE(sheet.detachSupports({3, 4, 5}), 3);
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Confirm).size(), 1);
        QCOMPARE(db.value("SELECT count(*) FROM supports WHERE idsupport IN (3,4,5) AND "
                          "idprojet IS NULL"),
                 QStringLiteral("3"));
        QCOMPARE(sheet.qSUP().rowCount(), 0);

        // A failing update leaves every support of the drop where it was.
        db.connection().exec(QStringLiteral(
            "ALTER TABLE supports ADD CONSTRAINT no_five CHECK (idsupport <> 5 OR idprojet IS NULL)"));
        // The constraint could be added only because support 5 was detached just before:
        // PostgreSQL checks existing rows too. Support 3 alone would pass, so finding it still
        // without a project proves that the drop is undone as a whole.
        notifier.queueConfirm(ConfirmResult::No);
        QCOMPARE(sheet.dropSupports(supports({3, 5})), 0);
        QCOMPARE(db.value("SELECT idprojet IS NULL FROM supports WHERE idsupport=3"),
                 QStringLiteral("t"));
        // A transaction left open after the error would make PostgreSQL refuse the statements that
        // follow on this connection.
        QVERIFY(!db.connection().inTransaction());
    }

    // Uses a real GlobalTables, so that saving a project can be seen in the shared lookup, then
    // goes on to drops and to closing with two pending records.
    void projectPostRefreshesTheLookup()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        ConfigRow config(db.connection());
        GlobalTables tables(db.connection(), notifier, config);
        // Opened before the rename, so the lookup holds the old name and finding the new one later
        // proves that saving refreshed it.
        tables.qProjets().open();
        SheetEnvironment environment{&db.connection(), &notifier, &tables};
        auto *window = new TFFicheProjet(environment, 3);
        QPointer<TFFicheProjet> guard(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowTitle(), QStringLiteral("Projet Bleu nuit"));
        QTest::keyClicks(window->nomEdit(), QStringLiteral(" 2"));
        QTest::mouseClick(window->saveButton(), Qt::LeftButton);
        QVERIFY(tables.qProjets().locate({QStringLiteral("idprojet")}, {Variant(3)}));
        QCOMPARE(tables.qProjets().value(u"nom").toString(), QStringLiteral("Bleu nuit 2"));

        // A support dropped over the window's tab.
        window->lgTab()->setCurrentIndex(FicheProjetController::TabSupports);
        notifier.queueConfirm(ConfirmResult::No);
        const grid::RowsPayload dropped = supports({5});
        // The test keeps ownership of the MIME data; handleDrop only gets a plain pointer for the
        // length of the call.
        std::unique_ptr<QMimeData> mime(dropped.toMimeData());
        window->handleDrop(mime.get(), nullptr);
        QCOMPARE(window->controller().qSUP().rowCount(), 1);
        if (!qEnvironmentVariable("MIRVO_SHOT_DIR").isEmpty())
            window->grab().save(qEnvironmentVariable("MIRVO_SHOT_DIR") +
                                QStringLiteral("/ficheprojet.png"));

        // Closing with pending sales and project: a Cancel to the first keeps it open.
        window->lgTab()->setCurrentIndex(FicheProjetController::TabCumulVentes);
        window->controller().qVentesProjets().insert();
        window->controller().qVentesProjets().setValue(u"qte", Variant(10));
        window->qProjets().edit();
        window->qProjets().setValue(u"ref", Variant(QStringLiteral("MJZ001B")));
        notifier.clear();
        // Answers are used in the order they were queued. The sales question gets Cancel and the
        // project question gets Yes, so the project is saved even though the window stays open.
        notifier.queueConfirm(ConfirmResult::Cancel);
        notifier.queueConfirm(ConfirmResult::Yes);
        QVERIFY(!window->close());
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Confirm).size(), 2);
        QCOMPARE(db.value("SELECT ref FROM projets WHERE idprojet=3"), QStringLiteral("MJZ001B"));
        // The project is no longer pending, so a single No, which gives up the new sales row, is
        // enough to close.
        notifier.queueConfirm(ConfirmResult::No);
        QVERIFY(window->close());
        QTRY_VERIFY(guard.isNull());
    }

    void projectSheetThroughTheCataloguesRoutine()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        ListHost host;
        // The registry and RecordSheetEnvironment are global and now point at locals of this test.
        // Both are reset at the end, before those locals go out of scope.
        WindowRegistry::instance().setHost(&host);
        RecordSheetEnvironment = {&db.connection(), &notifier, nullptr};
        registerCatalogueSheets();
        QVERIFY(CatalogueSheets::hasSheet(QStringLiteral("idprojet")));
        // The field is given in capitals although the sheet is registered as idprojet, so the
        // lookup must ignore case.
        QWidget *sheet = CatalogueSheets::open({QStringLiteral("IDPROJET"), 2});
        QVERIFY(qobject_cast<TFFicheProjet *>(sheet));
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Projet Carnets"));
        QCOMPARE(host.m_windows.size(), 1);
        // The sheet uses the connection and notifier of this test, so it has to go before they do.
        delete sheet;
        // Undoes registerCatalogueSheets for later tests: four sheets leave the window registry
        // here, and the project sheet leaves CatalogueSheets below.
        for (const char *key : {"idtitre", "idsupport", "idad", "idvente"})
            WindowRegistry::instance().unregisterRecordSheet(QString::fromLatin1(key));
        CatalogueSheets::unregisterSheet(QStringLiteral("idprojet"));
        WindowRegistry::instance().setHost(nullptr);
        RecordSheetEnvironment = {};
    }

    void englishTextsComplete()
    {
        int linked = 0;
        QCOMPARE(missingSheetTexts(&linked), QStringList());
        // An empty list of missing texts would also result if nothing had been examined, so at
        // least one linked text is required.
        QVERIFY(linked > 0);
    }
};

QTEST_MAIN(TestSmallSheets)
#include "tst_smallsheets.moc"
