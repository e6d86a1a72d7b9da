// The beneficiary and directory sheets on the sample catalogue: the main directory entry, a
// new entry made with its link (or not at all), duplicated movements and contracts, the
// balances of one beneficiary, the closing questions, the directory's groups and IBAN, and
// both windows driven as a user does.
#include "tests/catalogue/cataloguetestdb.h"

#include "catalogue/cataloguemodule.h"
#include "catalogue/cataloguesheets.h"
#include "catalogue/ficheannuairecontroller.h"
#include "catalogue/fichebeneficiairecontroller.h"
#include "catalogue/sheetenvironment.h"
#include "catalogue/sheetgriddelegate.h"
#include "catalogue/tfficheannuaire.h"
#include "catalogue/tffichebeneficiaire.h"

#include "core/windowregistry.h"

#include "platform/db/connection.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/gridmodel.h"
#include "platform/grid/gridtreeview.h"
#include "platform/grid/propertygrid.h"
#include "platform/notifier/recordingnotifier.h"
#include "tests/catalogue/sheettexts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Reads all links of beneficiary 1 as one string, such as "1:true,2:false,3:false". The ORDER BY
// keeps the comparison independent of row order. Joining the boolean to text spells it "true" or
// "false", while a boolean column read directly comes back as "t" or "f", as other checks here
// expect.
const QString LinksOfBenef1 = QStringLiteral(
    "SELECT string_agg(idannuaire||':'||ismain, ',' ORDER BY idannuaire) FROM "
    "liensbenefsannuaire WHERE idbeneficiaire=1");

// Stands in for the main window: it notes every window it is asked to show, in order, so a test
// takes the newest with last(). Closing a window does not remove its entry, so the size counts the
// windows shown so far. Read an entry while its window still exists.
class SheetHost : public ChildWindowHost
{
public:
    QList<QWidget *> childWindows() const override { return m_windows; }
    void bringToFront(QWidget *) override {}
    void showChild(QWidget *window) override
    {
        m_windows.append(window);
        // Sized before it is shown, so that the first exposure and the pictures have fixed
        // dimensions.
        window->resize(1200, 760);
        window->show();
    }
    QList<QWidget *> m_windows;
};

// Keeps the order of the tabs, so that a comparison checks their sequence as well as their labels.
QStringList tabTexts(const QTabWidget *tabs)
{
    QStringList texts;
    for (int tab = 0; tab < tabs->count(); ++tab)
        texts.append(tabs->tabText(tab));
    return texts;
}

// Does nothing unless MIRVO_SHOT_DIR is set. The result of save() is ignored, so a missing
// directory loses the picture without failing the test.
void shoot(QWidget *window, const QString &name)
{
    if (!qEnvironmentVariable("MIRVO_SHOT_DIR").isEmpty())
        window->grab().save(qEnvironmentVariable("MIRVO_SHOT_DIR") + QLatin1Char('/') + name);
}

} // namespace

// Qt Test runs the private slots as tests. Those that touch data build their own CatalogueTestDb
// and RecordingNotifier, so the expected counts start from the sample rows and from an empty list
// of calls, not from what an earlier test did.
class TestFicheBeneficiaire : public QObject
{
    Q_OBJECT

private:
    // A member and not a local, because the settings directory must last through all the tests. It
    // is deleted along with the test object.
    QTemporaryDir m_dir;

private slots:
    // Qt Test calls this once before the first test. The path has to be set before a window
    // creates a QSettings object, since an object already made keeps the path it started with.
    void initTestCase()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           m_dir.filePath(QStringLiteral("settings")));
    }

    void mainEntryOnTheSecondOfThree()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        // Declared after the database and the notifier it is given, so it is destroyed before
        // them. The other tests keep the same order.
        FicheBeneficiaireController sheet(db.connection(), notifier);
        sheet.open(1);
        // Each link is saved before the next one is started. Neither sets ismain, and both must
        // come out false because entry 1 is already the main one.
        for (int idannuaire : {2, 3}) {
            sheet.newLienAnnuaire();
            sheet.qLiensBenefsAnnuaire().setValue(u"idannuaire", Variant(idannuaire));
            QVERIFY(sheet.save());
        }
        QCOMPARE(db.value(LinksOfBenef1), QStringLiteral("1:true,2:false,3:false"));
        // definirPrincipale() takes the current link and no argument, so the cursor has to be put
        // on entry 2 first.
        QVERIFY(sheet.qLiensBenefsAnnuaire().locate({QStringLiteral("idannuaire")}, {Variant(2)}));
        QVERIFY(sheet.definirPrincipale());
        QCOMPARE(db.value(LinksOfBenef1), QStringLiteral("1:false,2:true,3:false"));
        // The main entry is recorded twice: as ismain on the links and as idannuaire_main on the
        // beneficiary. Both must change together, and the open dataset must show the new value
        // without the sheet being opened again.
        QCOMPARE(db.value("SELECT idannuaire_main FROM beneficiaires WHERE idbeneficiaire=1"),
                 QStringLiteral("2"));
        QCOMPARE(sheet.qBenef().value(u"idannuaire_main").toInt(), 2);
        // Another beneficiary's link stays as it was.
        QCOMPARE(db.value("SELECT ismain FROM liensbenefsannuaire WHERE idbeneficiaire=2"),
                 QStringLiteral("t"));
        // No message, question or error: changing the main entry succeeds silently.
        QVERIFY(notifier.calls().isEmpty());
    }

    // An empty message column means that no message is expected. The failing link also has an
    // empty one, because a database failure is reported as an error, which the test counts
    // separately.
    void newDirectoryEntry_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<bool>("failingLink");
        QTest::addColumn<bool>("made");
        QTest::addColumn<QString>("message");
        QTest::newRow("no name") << QString() << false << false
                                 << QStringLiteral("Vous devez saisir un nom avant de créer une "
                                                   "fiche annuaire");
        QTest::newRow("named") << QStringLiteral("Martin") << false << true << QString();
        QTest::newRow("the link fails") << QStringLiteral("Martin") << true << false << QString();
    }

    void newDirectoryEntry()
    {
        QFETCH(QString, nom);
        QFETCH(bool, failingLink);
        QFETCH(bool, made);
        QFETCH(QString, message);
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // Done before the sheet is opened, so that the sheet reads the missing name. The other
        // rows leave beneficiary 4 with its sample name, which must match the "Martin" they give.
        if (nom.isEmpty())
            db.connection().exec(
                QStringLiteral("UPDATE beneficiaires SET nom=NULL WHERE idbeneficiaire=4"));
        // The sample's entries have ids under 100 and new ones get ids above it. The constraint
        // can therefore be added over the existing links, yet it refuses the link of the new
        // entry, which makes the second of the two inserts fail.
        if (failingLink)
            db.connection().exec(QStringLiteral("ALTER TABLE public.liensbenefsannuaire ADD "
                                                "CONSTRAINT old_entries CHECK (idannuaire < 100)"));
        RecordingNotifier notifier;
        FicheBeneficiaireController sheet(db.connection(), notifier);
        sheet.open(4);
        // Opening on -1 prepares a new entry. The second flag asks for the beneficiaries' links
        // and the first for the actors' links, as the two directory tests further down check.
        FicheAnnuaireController directory(db.connection(), notifier, false, true, false);
        directory.open(-1);
        const std::optional<int> entry = sheet.creerFicheAnnuaire(directory);
        QCOMPARE(entry.has_value(), made);
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message),
                 message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error).size(), failingLink ? 1 : 0);
        // The entry and its link stand or fall together: when the link is refused, the entry
        // inserted before it must be gone too.
        QCOMPARE(db.value("SELECT count(*) FROM public.annuaire WHERE idannuaire > 100"),
                 made ? QStringLiteral("1") : QStringLiteral("0"));
        // Holds for all three rows, the refusals included. A transaction left open would catch up
        // whatever the user saves next.
        QVERIFY(!db.connection().inTransaction());
        if (made) {
            QCOMPARE(db.value(QStringLiteral("SELECT fullname FROM public.annuaire WHERE "
                                             "idannuaire=%1")
                                  .arg(*entry)),
                     nom);
            QCOMPARE(db.value(QStringLiteral("SELECT idbeneficiaire FROM liensbenefsannuaire "
                                             "WHERE idannuaire=%1")
                                  .arg(*entry)),
                     QStringLiteral("4"));
            // The directory sheet shows the new entry, its link among the beneficiaries.
            QCOMPARE(directory.idannuaire(), *entry);
            QCOMPARE(directory.qLiensBeneficiairesAnnuaire().rowCount(), 1);
            // Beneficiary 4 starts with one link, so success gives two and either refusal leaves
            // one. The lookup list must also contain the new entry, or the new link would have no
            // name to show.
            QCOMPARE(sheet.qLiensBenefsAnnuaire().rowCount(), 2);
            QVERIFY(sheet.qluAnnuaire().locate({QStringLiteral("idannuaire")}, {Variant(*entry)}));
        } else {
            QCOMPARE(sheet.qLiensBenefsAnnuaire().rowCount(), 1);
        }
        if (failingLink) {
            // The directory sheet waits with the entry still to be inserted.
            QCOMPARE(directory.qAnnuaire().state(), db::Dataset::State::Insert);
            QCOMPARE(directory.qAnnuaire().value(u"fullname").toString(), nom);
        }
    }

    void duplicatedMovementKeepsAllButMasquer()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // Every column to be copied gets a value, so that a column left out of the copy shows up.
        // hidectrnameonstatement is true here because the copy is expected to reset it to false.
        db.connection().exec(QStringLiteral(
            "INSERT INTO mvtsfin (idmvtfin, idbeneficiaire, dateope, dateetat, libelle, montant, "
            "tva, isnet, idcontrat, hidectrnameonstatement) VALUES (500, 2, '2024-03-15', "
            "'2024-06-30', 'Avance', -1500.5, true, true, 2, true)"));
        RecordingNotifier notifier;
        FicheBeneficiaireController sheet(db.connection(), notifier);
        sheet.open(2);
        // Before the movements tab has been shown there is nothing to duplicate, and the call
        // answers false. tabChanged() is what makes the movements available.
        QVERIFY(!sheet.dupliquerMouvement());
        sheet.tabChanged(FicheBeneficiaireController::TabMvts);
        QCOMPARE(sheet.ql_contrats().rowCount(), 1);
        // On failure the recorded errors are printed, since a bare false would not say why the
        // copy was refused.
        QVERIFY2(sheet.dupliquerMouvement(),
                 qPrintable(notifier.texts(RecordingNotifier::Kind::Error).join(", ")));
        QCOMPARE(sheet.qMVTS().rowCount(), 2);
        // The copy gets its id from the database, so it is found as the row that is not 500.
        // concat_ws skips NULLs, so a column lost in the copy shortens the string and breaks the
        // match. The two results differ in their last field alone: "f" for the copy, "t" for the
        // original.
        const QString row = QStringLiteral(
            "SELECT concat_ws('|', idbeneficiaire, dateope, dateetat, libelle, montant, tva, isnet, "
            "idcontrat, hidectrnameonstatement) FROM mvtsfin WHERE idmvtfin %1");
        QCOMPARE(db.value(row.arg(QStringLiteral("<> 500"))),
                 QStringLiteral("2|2024-03-15|2024-06-30|Avance|-1500.5|t|t|2|f"));
        QCOMPARE(db.value(row.arg(QStringLiteral("= 500"))),
                 QStringLiteral("2|2024-03-15|2024-06-30|Avance|-1500.5|t|t|2|t"));

        // Deleting asks; No keeps it.
        notifier.queueConfirm(ConfirmResult::No);
        QVERIFY(!sheet.supprimerMouvement());
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Confirm),
                 QStringList{QStringLiteral("Supprimer ce mouvement financier ?")});
        QCOMPARE(sheet.qMVTS().rowCount(), 2);
    }

    void duplicatedContractAppears()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FicheBeneficiaireController sheet(db.connection(), notifier);
        sheet.open(1);
        sheet.tabChanged(FicheBeneficiaireController::TabContrats);
        QCOMPARE(sheet.qLienContratBenef().rowCount(), 1);
        // Returns the id of the new contract. The copy must also be linked to the beneficiary,
        // hence the second row in the links, and its number is the original with a suffix:
        // C2021-001 becomes C2021-001-DUP.
        const std::optional<int> copy = sheet.dupliquerContrat();
        QVERIFY(copy);
        QCOMPARE(sheet.qLienContratBenef().rowCount(), 2);
        // Moves the cursor to the copy, so that the number read next is the copy's and not the
        // original's.
        QVERIFY(sheet.qContrats().locate({QStringLiteral("idcontrat")}, {Variant(*copy)}));
        QCOMPARE(sheet.qContrats().value(u"numero").toString(), QStringLiteral("C2021-001-DUP"));
        QVERIFY(notifier.calls().isEmpty());
    }

    void failedContractCopyIsShown()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // The sample's numbers do not end in -DUP, so the constraint is accepted, and it then
        // refuses exactly the number a copy would get.
        db.connection().exec(QStringLiteral(
            "ALTER TABLE contrats ADD CONSTRAINT no_copy CHECK (numero NOT LIKE '%-DUP')"));
        RecordingNotifier notifier;
        FicheBeneficiaireController sheet(db.connection(), notifier);
        sheet.open(1);
        sheet.tabChanged(FicheBeneficiaireController::TabContrats);
        QVERIFY(!sheet.dupliquerContrat());
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error).size(), 1);
        // Just the prefix is compared, as the rest of the text is left to the failure itself.
        QVERIFY(notifier.texts(RecordingNotifier::Kind::Error).first().startsWith(
            QStringLiteral("CloneContrat: ")));
        QCOMPARE(sheet.qLienContratBenef().rowCount(), 1);
        // Five is the sample's own number of contracts, so no part of the copy has stayed behind.
        QCOMPARE(db.value("SELECT count(*) FROM contrats"), QStringLiteral("5"));
    }

    void balancesOfThisBeneficiaryAndClosingQuestions()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // Two balances belong to beneficiary 1 and one to beneficiary 2, so a sheet that did not
        // filter would show three rows and not two.
        db.connection().exec(QStringLiteral(
            "INSERT INTO benefcontrats (idbeneficiaire, idcontrat, solde, datecloture) VALUES "
            "(1, 1, 120.5, '2024-06-30'), (2, 2, 80, '2024-06-30'), (1, 1, -20, '2024-12-31')"));
        RecordingNotifier notifier;
        FicheBeneficiaireController sheet(db.connection(), notifier);
        sheet.open(1);
        sheet.tabChanged(FicheBeneficiaireController::TabSoldes);
        QCOMPARE(sheet.TBenefContrats().rowCount(), 2);

        // Pending in every dataset: each is asked about, in order; Cancel keeps the window.
        sheet.tabChanged(FicheBeneficiaireController::TabMvts);
        sheet.tabChanged(FicheBeneficiaireController::TabContrats);
        // From here four datasets are left with unsaved changes: a new movement, a new balance, an
        // edited beneficiary and an edited contract link.
        sheet.ajouterMouvement();
        sheet.qMVTS().setValue(u"libelle", Variant(QStringLiteral("Paiement")));
        sheet.ajouterSolde();
        sheet.TBenefContrats().setValue(u"idcontrat", Variant(1));
        sheet.TBenefContrats().setValue(u"solde", Variant(5.0));
        sheet.qBenef().edit();
        sheet.qBenef().setValue(u"pseudo", Variant(QStringLiteral("Lune")));
        sheet.qLienContratBenef().edit();
        sheet.qLienContratBenef().setValue(u"sortorder", Variant(QStringLiteral("2")));
        QList<int> tabs;
        // Set after the tabs have been visited by hand, so the list holds just the tabs that
        // confirmClose() brings forward, one for each question.
        sheet.sheet().showTab = [&tabs](int tab) { tabs.append(tab); };
        // One answer per question, in the order asked. Cancel on the beneficiary does not stop the
        // round: the contract link is still asked about and its Yes is still saved. A single
        // Cancel is enough for confirmClose() to answer false.
        for (ConfirmResult answer :
             {ConfirmResult::Yes, ConfirmResult::No, ConfirmResult::Cancel, ConfirmResult::Yes})
            notifier.queueConfirm(answer);
        QVERIFY(!sheet.confirmClose());
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Confirm),
                 (QStringList{QStringLiteral("Voulez-vous enregistrer ce mouvement financier ?"),
                              QStringLiteral("Voulez-vous enregistrer ce solde ?"),
                              QStringLiteral("Voulez-vous enregistrer ce bénéficiaire ?"),
                              QStringLiteral("Voulez-vous enregistrer ce lien contrat/"
                                             "bénéficiaire ?")}));
        QCOMPARE(tabs, (QList<int>{FicheBeneficiaireController::TabMvts,
                                   FicheBeneficiaireController::TabSoldes,
                                   FicheBeneficiaireController::TabCoordonnees,
                                   FicheBeneficiaireController::TabContrats}));
        QCOMPARE(db.value("SELECT count(*) FROM mvtsfin WHERE libelle='Paiement' AND "
                          "idbeneficiaire=1"),
                 QStringLiteral("1"));
        // Two rows as before, not three: No dropped the new balance of 5.
        QCOMPARE(db.value("SELECT count(*) FROM benefcontrats WHERE idbeneficiaire=1"),
                 QStringLiteral("2"));
        QCOMPARE(db.value("SELECT sortorder FROM liencontratbenef WHERE idbeneficiaire=1"),
                 QStringLiteral("2"));
        // The cancelled edit to "Lune" has not been written, so the stored value is still the
        // sample's.
        QCOMPARE(db.value("SELECT pseudo FROM beneficiaires WHERE idbeneficiaire=1"),
                 QStringLiteral("Lune Rousse"));
    }

    void newBeneficiaryOnTheFirstEdit()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FicheBeneficiaireController sheet(db.connection(), notifier);
        // -1 opens an empty sheet without a record, and the id stays -1 until a save.
        // ensureRecord() starts the insertion, which is why it comes before the first setValue().
        sheet.open(-1);
        QCOMPARE(sheet.idbeneficiaire(), -1);
        QVERIFY(sheet.ensureRecord());
        sheet.qBenef().setValue(u"nom", Variant(QStringLiteral("Nouveau")));
        QVERIFY(sheet.save());
        const int id = sheet.idbeneficiaire();
        // Ids given to new rows lie above 100, clear of the sample's.
        QVERIFY(id > 100);
        // The details follow the new beneficiary.
        sheet.ajouterMouvement();
        // The test never sets idbeneficiaire on the movement. The sheet has to fill it in from the
        // id just obtained, which the count below checks.
        sheet.qMVTS().setValue(u"montant", Variant(10.0));
        QVERIFY(sheet.save());
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM mvtsfin WHERE idbeneficiaire=%1")
                              .arg(id)),
                 QStringLiteral("1"));
    }

    void directoryGroupsFollowTheFlags()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FicheAnnuaireController entry(db.connection(), notifier, false, true, false);
        entry.open(1);
        QVERIFY(entry.showsBeneficiaires());
        QVERIFY(!entry.showsActeurs());
        // A group the flags leave out is not just hidden: its dataset is never opened.
        QVERIFY(!entry.qLiensActeursAnnuaire().isOpen());
        QCOMPARE(entry.qLiensBeneficiairesAnnuaire().rowCount(), 1);
        QCOMPARE(entry.qLiensBeneficiairesAnnuaire().value(u"nom").toString(),
                 QStringLiteral("Lenoir"));
        QVERIFY(entry.naturalPersonVisible());
        QVERIFY(!entry.companyFieldsVisible());
        QVERIFY(!entry.withholdingTaxVisible());

        // The two flags are posted at once.
        QVERIFY(entry.setFlag(QStringLiteral("iscompany"), true));
        QVERIFY(!entry.validationVisible());
        QCOMPARE(db.value("SELECT iscompany FROM public.annuaire WHERE idannuaire=1"),
                 QStringLiteral("t"));
        QVERIFY(!entry.naturalPersonVisible());
        QVERIFY(entry.companyFieldsVisible());
        QVERIFY(entry.setFlag(QStringLiteral("isforeign"), true));
        QVERIFY(entry.withholdingTaxVisible());

        // A pending edit: the validation buttons show, and closing asks.
        entry.setIban(QStringLiteral("fr76 3000 1007 9412 3456 7890 999"));
        QVERIFY(entry.validationVisible());
        // Cancel leaves the edit pending, so the second confirmClose() asks the same question
        // again, and the Yes then saves it. The lower-case "fr76 3000 ..." is stored in capitals
        // and without blanks, 27 characters in all.
        notifier.queueConfirm(ConfirmResult::Cancel);
        QVERIFY(!entry.confirmClose());
        notifier.queueConfirm(ConfirmResult::Yes);
        QVERIFY(entry.confirmClose());
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Confirm),
                 (QStringList{QStringLiteral("Voulez-vous enregistrer cette fiche annuaire ?"),
                              QStringLiteral("Voulez-vous enregistrer cette fiche annuaire ?")}));
        QCOMPARE(db.value("SELECT iban FROM public.annuaire WHERE idannuaire=1"),
                 QStringLiteral("FR7630001007941234567890999"));
    }

    void actorLinksOfTheOtherProgram()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // Links to actors, as the program that keeps them makes them.
        db.connection().exec(QStringLiteral(
            "INSERT INTO public.liensacteursannuaire (idannuaire, idacteur, ismain) VALUES "
            "(1, 1, true), (1, 2, false), (2, 2, true)"));
        RecordingNotifier notifier;
        FicheAnnuaireController entry(db.connection(), notifier, true, false, false);
        entry.open(1);
        QVERIFY(entry.showsActeurs());
        QVERIFY(!entry.showsBeneficiaires());
        QVERIFY(!entry.qLiensBeneficiairesAnnuaire().isOpen());
        QCOMPARE(entry.qLiensActeursAnnuaire().rowCount(), 2);
        // deleteActeur() detaches the current row. Dubois is actor 2, so after the Yes "1:2" has
        // gone, while "1:1" and "2:2" remain.
        QVERIFY(entry.qLiensActeursAnnuaire().locate({QStringLiteral("nom")},
                                                     {Variant(QStringLiteral("Dubois"))}));
        notifier.queueConfirm(ConfirmResult::Cancel);
        QVERIFY(!entry.deleteActeur());
        notifier.queueConfirm(ConfirmResult::Yes);
        QVERIFY(entry.deleteActeur());
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Confirm).last(),
                 QStringLiteral("Détacher l'acteur sélectionné de cette fiche annuaire ?"));
        QCOMPARE(db.value("SELECT string_agg(idannuaire||':'||idacteur, ',' ORDER BY idannuaire, "
                          "idacteur) FROM public.liensacteursannuaire"),
                 QStringLiteral("1:1,2:2"));
        QCOMPARE(entry.qLiensActeursAnnuaire().rowCount(), 1);
    }

    void beneficiarySheetDrivenAsAUser()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // Two movements on contract 1 and one without a contract, so grouping by contract gives
        // two groups over three rows.
        db.connection().exec(QStringLiteral(
            "INSERT INTO mvtsfin (idbeneficiaire, dateope, dateetat, libelle, montant, idcontrat) "
            "VALUES (1, '2024-02-01', '2024-06-30', 'Avance', -2000, 1), "
            "(1, '2024-05-01', '2024-06-30', 'Paiement', 350.25, 1), "
            "(1, '2024-05-02', '2024-06-30', 'Frais', -40, NULL)"));
        RecordingNotifier notifier;
        SheetHost host;
        // The host, the current notifier and the sheet environment are global, and they must be
        // set before a sheet is opened by key. They point at locals of this test, so they are
        // reset at the end, before those locals are destroyed.
        WindowRegistry::instance().setHost(&host);
        Notifier *before = Notifier::setCurrent(&notifier);
        RecordSheetEnvironment = {&db.connection(), &notifier, nullptr};
        registerCatalogueSheets();
        OpenRecordSheetByKey(QStringLiteral("idbeneficiaire"), Variant(1));
        QCOMPARE(host.m_windows.size(), 1);
        auto *window = qobject_cast<TFFicheBeneficiaire *>(host.m_windows.first());
        QVERIFY(window);
        // Turns null when the window is deleted, which shows that closing really destroyed it. The
        // deletion waits for the event loop, hence QTRY_VERIFY where the pointer is checked.
        QPointer<TFFicheBeneficiaire> guard(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowTitle(), QStringLiteral("Bénéficiaire Lenoir"));
        QCOMPARE(window->pc()->currentIndex(), 0);
        shoot(window, QStringLiteral("fichebeneficiaire.png"));

        // A new directory entry, named like the beneficiary, opens beside the sheet.
        window->vAnnuaire()->clickNavigator(grid::GridNavigator::StandardCount +
                                            window->newEntryButton());
        QCOMPARE(host.m_windows.size(), 2);
        auto *entry = qobject_cast<TFFicheAnnuaire *>(host.m_windows.last());
        QVERIFY(entry);
        QPointer<TFFicheAnnuaire> entryGuard(entry);
        QCOMPARE(entry->qAnnuaire().value(u"fullname").toString(), QStringLiteral("Lenoir"));
        QCOMPARE(tabTexts(entry->lgPageControl()),
                 (QStringList{QStringLiteral("Généralités"),
                              QStringLiteral("Informations bancaires"),
                              QStringLiteral("Bénéficiaires liés")}));
        QCOMPARE(window->controller().qLiensBenefsAnnuaire().rowCount(), 2);
        entry->close();
        QTRY_VERIFY(entryGuard.isNull());

        // A linked entry's button opens it with this program's flags.
        db::Dataset &links = window->controller().qLiensBenefsAnnuaire();
        QVERIFY(links.locate({QStringLiteral("idannuaire")}, {Variant(1)}));
        // The signal is emitted with the row and button 0, as a click on the first button in that
        // row would do. The window count then reads 3, though the second window is already closed.
        emit window->vAnnuaire()->rowButtonClicked(links.currentRow(), 0);
        QCOMPARE(host.m_windows.size(), 3);
        auto *linked = qobject_cast<TFFicheAnnuaire *>(host.m_windows.last());
        QVERIFY(linked);
        QCOMPARE(linked->windowTitle(), QStringLiteral("Fiche annuaire Sarah Lenoir"));
        QCOMPARE(linked->lgPageControl()->count(), 3);
        QVERIFY(linked->liActeursLies()->isHidden());
        linked->close();

        // The movements: grouped by contract, every group open, totals per group.
        window->pc()->setCurrentIndex(FicheBeneficiaireController::TabMvts);
        grid::DataGrid *mvts = window->vMvts();
        QCOMPARE(mvts->view().viewCount(), 3);
        QCOMPARE(int(mvts->view().topGroups().size()), 2);
        const QModelIndex group = mvts->model()->indexOfGroup(mvts->view().topGroups().back());
        mvts->treeView()->setCurrentIndex(group);
        // Left normally collapses an expanded group in a tree view. Here the group must stay open.
        QTest::keyClick(mvts->treeView(), Qt::Key_Left);
        QVERIFY(mvts->treeView()->isExpanded(group));
        db::Dataset &dataset = window->controller().qMVTS();
        QVERIFY(dataset.locate({QStringLiteral("libelle")}, {Variant(QStringLiteral("Avance"))}));
        // The dataset holds contract id 1, and the cell must show that contract's number in its
        // place.
        QCOMPARE(window->mvtsCells()->cellText(dataset.currentRow(), QStringLiteral("idcontrat")),
                 QStringLiteral("C2021-001"));
        // The button duplicates the movement focused in the grid, so the focus is set on "Avance"
        // first. The sum of -4000 is twice -2000, which shows that the amount was copied with its
        // sign.
        mvts->setFocusedRow(dataset.currentRow());
        QTest::mouseClick(window->duplicateMvtButton(), Qt::LeftButton);
        QCOMPARE(dataset.rowCount(), 4);
        QCOMPARE(db.value("SELECT sum(montant) FROM mvtsfin WHERE idbeneficiaire=1 AND "
                          "libelle='Avance'"),
                 QStringLiteral("-4000"));
        shoot(window, QStringLiteral("fichebeneficiaire-mouvements.png"));
        window->pc()->setCurrentIndex(FicheBeneficiaireController::TabContrats);
        QCOMPARE(window->vContrats()->view().viewCount(), 1);
        shoot(window, QStringLiteral("fichebeneficiaire-contrats.png"));

        QTest::mouseClick(window->valButton(), Qt::LeftButton);
        QTRY_VERIFY(guard.isNull());
        QVERIFY2(notifier.texts(RecordingNotifier::Kind::Error).isEmpty(),
                 qPrintable(notifier.texts(RecordingNotifier::Kind::Error).join(", ")));
        WindowRegistry::instance().setHost(nullptr);
        RecordSheetEnvironment = {};
        Notifier::setCurrent(before);
    }

    void newBeneficiaryTypedInTheWindow()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        // The environment is passed straight to the window, so this test needs neither the
        // registry nor the global environment, and it shows the window itself.
        SheetEnvironment environment{&db.connection(), &notifier, nullptr};
        auto *window = new TFFicheBeneficiaire(environment, -1);
        QPointer<TFFicheBeneficiaire> guard(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowTitle(), QStringLiteral("Nouveau bénéficiaire"));
        // Movements need a saved beneficiary to belong to, so their tab is disabled on a new
        // sheet.
        QVERIFY(!window->pc()->isTabEnabled(FicheBeneficiaireController::TabMvts));
        // Focus arrives through the event loop, so it is waited for. Keys typed earlier could miss
        // the field.
        QTRY_VERIFY(window->ENom()->hasFocus());
        QTest::keyClicks(window->ENom(), QStringLiteral("Garnier"));
        // Typing in the field is enough to start the insertion, with no call to ensureRecord() in
        // the test.
        QCOMPARE(window->qBenef().state(), db::Dataset::State::Insert);
        QTest::mouseClick(window->valButton(), Qt::LeftButton);
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(db.value("SELECT count(*) FROM beneficiaires WHERE nom='Garnier'"),
                 QStringLiteral("1"));
        QVERIFY(notifier.calls().isEmpty());
    }

    void directorySheetDrivenAsAUser()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        auto *window = new TFFicheAnnuaire(nullptr, 4, false, true, false, db.connection(),
                                           &notifier);
        QPointer<TFFicheAnnuaire> guard(window);
        window->resize(1100, 760);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowTitle(), QStringLiteral("Fiche annuaire Hugo Martin"));
        QVERIFY(!window->lgValidationButtons()->isVisible());
        QVERIFY(window->lgPersonnePhysique()->isVisible());
        QVERIFY(!window->liIntraCommunityVATNumber()->isVisible());
        QVERIFY(!window->liDescriptionLegale()->isVisible());
        QVERIFY(!window->lgWithholdingTax()->isVisible());

        // "Est une société" is posted at once and switches the groups.
        auto *company = qobject_cast<QCheckBox *>(window->calculs()->editor(QStringLiteral("iscompany")));
        QVERIFY(company);
        company->click();
        QCOMPARE(db.value("SELECT iscompany FROM public.annuaire WHERE idannuaire=4"),
                 QStringLiteral("t"));
        QVERIFY(!window->lgPersonnePhysique()->isVisible());
        QVERIFY(window->liIntraCommunityVATNumber()->isVisible());
        QVERIFY(window->liDescriptionLegale()->isVisible());
        // The click has already been posted, so nothing is pending and the validation buttons stay
        // hidden. They appear further down, once the IBAN is typed.
        QVERIFY(!window->lgValidationButtons()->isVisible());
        auto *foreign = qobject_cast<QCheckBox *>(window->calculs()->editor(QStringLiteral("isforeign")));
        foreign->click();
        QVERIFY(window->lgWithholdingTax()->isVisible());
        QVERIFY(window->siWithholdingTax()->isVisible());
        shoot(window, QStringLiteral("ficheannuaire.png"));

        // The IBAN typed through its mask: capitals, stored without the blanks.
        window->lgPageControl()->setCurrentIndex(FicheAnnuaireController::TabBancaire);
        QLineEdit *iban = window->ibanEdit();
        iban->setFocus();
        // In a masked field typing starts at the cursor, so the cursor is moved to the first
        // position. The mask adds the blanks, giving six groups of four and a last one of three,
        // and trimmed() drops any blanks left after them.
        iban->setCursorPosition(0);
        QTest::keyClicks(iban, QStringLiteral("fr7630004000031234567890143"));
        QCOMPARE(iban->text().trimmed(), QStringLiteral("FR76 3000 4000 0312 3456 7890 143"));
        QVERIFY(window->lgValidationButtons()->isVisible());
        shoot(window, QStringLiteral("ficheannuaire-banque.png"));
        QTest::mouseClick(window->enregistrerButton(), Qt::LeftButton);
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(db.value("SELECT iban FROM public.annuaire WHERE idannuaire=4"),
                 QStringLiteral("FR7630004000031234567890143"));
        QVERIFY(notifier.calls().isEmpty());
    }

    void directoryThroughTheCataloguesRoutine()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        SheetHost host;
        WindowRegistry::instance().setHost(&host);
        Notifier *before = Notifier::setCurrent(&notifier);
        RecordSheetEnvironment = {&db.connection(), &notifier, nullptr};
        registerCatalogueSheets();
        // The directory list's own flags and connection; a new entry waits to be filled in.
        QWidget *sheet = CatalogueSheets::open(
            {QStringLiteral("idannuaire"), -1, false, true, false, &db.connection()});
        auto *entry = qobject_cast<TFFicheAnnuaire *>(sheet);
        QVERIFY(entry);
        QCOMPARE(entry->qAnnuaire().state(), db::Dataset::State::Insert);
        // A new entry shows its validation buttons at once, whereas an existing one shows them
        // after an edit.
        QVERIFY(entry->lgValidationButtons()->isVisible());
        QPointer<TFFicheAnnuaire> guard(entry);
        // "Nom complet" is required: saving on close fails, is shown, and the window stays.
        notifier.queueConfirm(ConfirmResult::Yes);
        // close() answers false when the window refuses to close. The dataset is still inserting,
        // so the user can fill in the name or give up.
        QVERIFY(!entry->close());
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error).size(), 1);
        QCOMPARE(entry->qAnnuaire().state(), db::Dataset::State::Insert);
        // No drops the insertion, so the window closes and the directory still holds the sample's
        // five entries.
        notifier.queueConfirm(ConfirmResult::No);
        QVERIFY(entry->close());
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(db.value("SELECT count(*) FROM public.annuaire"), QStringLiteral("5"));
        // Reset before the host, notifier and database go out of scope, as the globals point at
        // them.
        WindowRegistry::instance().setHost(nullptr);
        RecordSheetEnvironment = {};
        Notifier::setCurrent(before);
    }

    void englishTextsComplete()
    {
        int linked = 0;
        QCOMPARE(missingSheetTexts(&linked), QStringList());
        // Guards against an empty list of missing texts that comes from having looked at none.
        QVERIFY(linked > 0);
    }
};

// Creates the application object that the windows need and runs the slots. The .moc file is
// included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestFicheBeneficiaire)
#include "tst_fichebeneficiaire.moc"
