/*
 * Drives the import windows as a user would: a file name is set on the window's ImportPanel, the
 * import button is clicked, and the labels, log and database are read back. The import runs inside
 * the click, so results can be checked on the next line. The windows are not handed the
 * RecordingNotifier, yet their messages are read from it, so each test creates one before any
 * window that may report. The settings folder, language and window registry are shared by the
 * whole process; they are set up once or put back by the test that changes them.
 */
#include "importers/importersmodule.h"
#include "importers/importpanel.h"
#include "importers/tfimportbeneficiaires.h"
#include "importers/tfimportprovisions.h"
#include "importers/tfimporttitres.h"
#include "importers/tfimporttitresbelieve.h"
#include "importers/tfimporttitressppf.h"
#include "importers/tftool_importreffromupc.h"
#include "tests/importers/importerstestsupport.h"

#include "core/mirvoprogram.h"
#include "core/tfmain.h"
#include "core/windowregistry.h"

#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/buttonedit.h"
#include "platform/ui/languagemanager.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using ImportersTest::fixture;
using Kind = RecordingNotifier::Kind;

// The importers' windows: registered by the entry point so that the main window's commands
// open them, each running its fixture file through its buttons and showing the counts and the
// log, the import button enabled again after an error, and the English texts.
class TestWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandsOpenTheWindows();
    void catalogueWindow();
    void catalogueWindowAfterAnError();
    void otherWindows();
    void englishTextsComplete();

private:
    std::unique_ptr<PreparationTestDb> m_db;
    // Lives as long as the test object, so the settings and the program's working folder stay
    // available to all tests and are removed at the end.
    QTemporaryDir m_dir;
};

void TestWindows::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Must come before any QSettings object is created, since existing ones keep their path. Where
    // native settings are files, it keeps the tests out of the user's own settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       m_dir.filePath(QStringLiteral("settings")));
    // MIRVO_SOURCE_DIR has to point at the source tree; the switch to English in
    // englishTextsComplete() relies on this folder.
    ui::LanguageManager::instance().setLanguageFolder(
        qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/data/Langs"));
}

void TestWindows::init()
{
    // Leaves m_db null when there is no template. englishTextsComplete() checks for that and still
    // compares the language file.
    if (!PreparationTestDb::schemaTemplateAvailable())
        return;
    m_db = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema);
}

void TestWindows::cleanup()
{
    m_db.reset();
}

void TestWindows::commandsOpenTheWindows()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    RecordingNotifier notifier;
    const QString folder = qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/data");
    // The program opens its own connection from these parameters, to the same database as m_db.
    // This is the one test that goes through the main window; the others build the import windows
    // directly.
    MirvoProgram program(notifier,
                         {"srv=" + TestServer::host(), QString("port=%1").arg(TestServer::port()),
                          "db=" + m_db->name(), "user=" + TestServer::passwordUser(),
                          "owner=" + TestServer::passwordUser(), "pwd=" + TestServer::password(),
                          "root=" + TestServer::rootCert()},
                         folder, m_dir.path());
    QVERIFY2(program.start(), qPrintable(notifier.texts(Kind::Error).join(" | ")));
    TFMain *main = program.mainWindow();
    const QStringList commands = {"aImportTitresBelieve", "aImportTitres", "aImportTitresSPPF",
                                  "aImportBenefTolvane", "aImportProvisions",
                                  "aImportRefFromUPC"};
    // The commands exist in the main window from the start but are disabled. Checking this first
    // shows that it is registerImporters() that enables them.
    for (const QString &name : commands)
        QVERIFY2(!main->action(name)->isEnabled(), qPrintable(name));
    registerImporters(program);
    for (const QString &name : commands)
        QVERIFY2(main->action(name)->isEnabled(), qPrintable(name));

    main->action("aImportTitresBelieve")->trigger();
    // value(0) gives null when no window was opened, and the cast below then fails the test
    // instead of crashing it.
    QWidget *opened = WindowRegistry::instance().host()->childWindows().value(0);
    QVERIFY(qobject_cast<TFImportTitresBelieve *>(opened));
    QCOMPARE(opened->windowTitle(), QStringLiteral("Import des Titres (Believe+IDOL+Universal)"));

    // The modal ones come up as dialogs over the main window.
    for (const auto &[command, caption] :
         {std::pair{"aImportProvisions", "Import de provisions pour retours"},
          std::pair{"aImportRefFromUPC", "Importer des références depuis des UPC"}}) {
        QString shown;
        // trigger() does not return while a modal dialog is open, so the check is queued
        // beforehand and runs inside the dialog's own event loop. It notes the caption and rejects
        // the dialog, which lets trigger() return. Without it the test would hang. If no dialog
        // appears, the caption stays empty and the comparison fails.
        QTimer::singleShot(0, [&shown] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                shown = dialog->windowTitle();
                dialog->reject();
            }
        });
        main->action(command)->trigger();
        QCOMPARE(shown, QString::fromUtf8(caption));
    }
    // The registry is a single instance that outlives the program object, so the classes
    // registered above are taken out again before the next test.
    for (const char *name : {"TFImportTitresBelieve", "TFImportTitres", "TFImportTitresSppf",
                             "TFImportBeneficiaires", "TFImportProvisions",
                             "TFTool_ImportRefFromUPC"})
        WindowRegistry::instance().unregisterWindowClass(QString::fromLatin1(name));
}

void TestWindows::catalogueWindow()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    RecordingNotifier notifier;
    TFImportTitresBelieve window(m_db->connection());
    // The window is on the stack; deleting itself on close would free memory that the function
    // still owns.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.resize(1100, 640);
    // Being shown is required by the isVisible() check further down, as a child of a hidden window
    // never counts as visible.
    window.show();
    ImportPanel *panel = window.panel();
    panel->setFileName(fixture("believe.xlsx"));

    // No format chosen yet.
    QTest::mouseClick(panel->importButton(), Qt::LeftButton);
    QCOMPARE(notifier.texts(Kind::Message),
             QStringList{"Vous devez choisir un format de fichier"});
    // A refused start must leave the button usable, since the same window is used for the real run
    // just below.
    QVERIFY(panel->importButton()->isEnabled());

    window.cbTypeImport()->setCurrentIndex(0);
    // The database is still empty, so ticking the update changes nothing on this first run: 3 new
    // titles and 0 updated.
    window.ckUpdate()->setChecked(true);
    QTest::mouseClick(panel->importButton(), Qt::LeftButton);
    const QString summary = QStringLiteral("Import terminé, titres : 3 nouveau(x), 0 mis à jour\r\n"
                                           "supports : 3 nouveau(x), 0 mis à jour");
    QCOMPARE(notifier.texts(Kind::Alert), QStringList{summary});
    // The summary goes to two places with the same text, the alert and the label that stays in the
    // window.
    QCOMPARE(panel->resultLabel()->text(), summary);
    QCOMPARE(panel->countLabel()->text(), QStringLiteral("Import terminé"));
    QVERIFY(panel->importButton()->isEnabled());
    // After the run the interrupt button is disabled but not hidden.
    QVERIFY(!panel->interruptButton()->isEnabled());
    QVERIFY(panel->interruptButton()->isVisible());
    QCOMPARE(panel->progressBar()->value(), panel->progressBar()->maximum());
    QCOMPARE(m_db->value("SELECT count(*) FROM supports"), QStringLiteral("3"));
    // Lets pending layout and paint events through before the window is grabbed. The picture is
    // saved in the current directory, where it can be looked at after the run.
    QApplication::processEvents();
    const QString png = QDir::current().filePath(QStringLiteral("importers_catalogue_window.png"));
    QVERIFY(window.grab().save(png, "PNG"));

    // A second run on the same file finds everything; with "Mettre à jour" the two titles
    // without version count as updated.
    QTest::mouseClick(panel->importButton(), Qt::LeftButton);
    QCOMPARE(notifier.texts(Kind::Error), QStringList());
    // Only the titles' part is compared: of the three titles found again, two are updated. The
    // supports' counts that follow are left open.
    QVERIFY(panel->resultLabel()->text().startsWith(
        QStringLiteral("Import terminé, titres : 0 nouveau(x), 2 mis à jour")));

    // The file name is kept for the next window.
    TFImportTitresBelieve next(m_db->connection());
    // The first window is still open here, so the name is kept without waiting for it to close.
    QCOMPARE(next.panel()->fileName(), fixture("believe.xlsx"));
}

void TestWindows::catalogueWindowAfterAnError()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    RecordingNotifier notifier;
    TFImportTitresBelieve window(m_db->connection());
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.cbTypeImport()->setCurrentIndex(0);
    window.panel()->setFileName(fixture("believe_toolong.xlsx"));
    QTest::mouseClick(window.panel()->importButton(), Qt::LeftButton);
    QCOMPARE(notifier.texts(Kind::Error).size(), 1);
    // The failed run has to put the buttons back as they were before it, import enabled and
    // interrupt disabled, and must show no summary.
    QVERIFY(window.panel()->importButton()->isEnabled());
    QVERIFY(!window.panel()->interruptButton()->isEnabled());
    QVERIFY(window.panel()->resultLabel()->text().isEmpty());
    // The file chosen again, the import runs.
    window.panel()->setFileChooser(
        [](QWidget *, const QString &) { return fixture("believe.xlsx"); });
    // Emitting the signal stands for a click on the button inside the file field, which calls the
    // chooser and puts its answer in the field.
    emit window.panel()->fileEdit()->buttonClicked(0);
    QCOMPARE(window.panel()->fileName(), fixture("believe.xlsx"));
    QTest::mouseClick(window.panel()->importButton(), Qt::LeftButton);
    // One alert in all: the good run gave it, so the failed run before it gave none.
    QCOMPARE(notifier.texts(Kind::Alert).size(), 1);
}

void TestWindows::otherWindows()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    // Contracts 1 and 2 are for the provisions file, and the support with its UPC for the
    // references file. Their ids are given by hand, which does not move the sequence; setting it
    // to 100 makes the next contract created by the beneficiaries import 101 instead of colliding
    // with 1.
    QCOMPARE(m_db->exec("INSERT INTO mirvo.contrats (idcontrat, numero) VALUES (1, 'A'), (2, 'B');"
                        "SELECT setval('mirvo.contrats_id_seq', 100);"
                        "INSERT INTO mirvo.supports (idsupport, nom) VALUES (1, 'S');"
                        "INSERT INTO mirvo.codes (idsupport, codetype, code) VALUES "
                        "(1, 'UPC', '3700000000011')"),
             QString());
    RecordingNotifier notifier;
    const auto run = [](ImportPanel *panel, const QString &file) {
        panel->setFileName(fixture(file));
        QTest::mouseClick(panel->importButton(), Qt::LeftButton);
        // Inside the lambda a failed QVERIFY returns from the lambda only: the test is marked as
        // failed but goes on with the next window.
        QVERIFY(panel->importButton()->isEnabled());
    };

    TFImportTitres titles(m_db->connection());
    run(titles.panel(), "titles.xlsx");
    QCOMPARE(titles.panel()->resultLabel()->text(),
             QStringLiteral("Titres créés : 3, ISRC déjà connus : 1, doublons ignorés : 0"));
    // The log names just the repeated ISRC. The row whose title is a number is skipped without a
    // line.
    QCOMPARE(titles.panel()->log()->toPlainText(),
             QStringLiteral("Ligne 3 : ISRC FRTT12400001 déjà connu, ignoré"));

    TFImportTitresSppf sppf(m_db->connection());
    // The titles imported before have other ISRCs, so the update finds nothing to change and both
    // SPPF rows are new.
    sppf.ckUpdate2()->setChecked(true);
    run(sppf.panel(), "sppf_row4.xlsx");
    QCOMPARE(sppf.panel()->resultLabel()->text(), QStringLiteral("Titres créés : 2, mis à jour : 0"));

    TFImportBeneficiaires beneficiaries(m_db->connection());
    // With separate contracts asked for, the three artists get three contracts, one for each
    // beneficiary.
    beneficiaries.ckSeparerContrats()->setChecked(true);
    run(beneficiaries.panel(), "benef_same.xlsx");
    QCOMPARE(beneficiaries.panel()->resultLabel()->text(),
             QStringLiteral("Artistes créés : 3, contrats : 3, bénéficiaires : 3, doublons "
                            "ignorés : 0"));

    TFImportProvisions provisions(m_db->connection());
    run(provisions.panel(), "provisions.xlsx");
    // The ignored row is for contract 1, which exists; it is left out because it has no date, and
    // the log says so with its row number.
    QCOMPARE(provisions.panel()->resultLabel()->text(),
             QStringLiteral("Provisions enregistrées : 2, lignes ignorées : 1"));
    QCOMPARE(provisions.panel()->log()->toPlainText(),
             QStringLiteral("Ligne 5 : contrat 1 sans date de constitution, ignorée"));

    TFTool_ImportRefFromUPC references(m_db->connection());
    QCOMPARE(references.panel()->importButton()->text(), QStringLiteral("Associer"));
    run(references.panel(), "refs.xlsx");
    // The log goes from UPC to reference to support, each level indented further. Only the first
    // UPC's lines are compared, the one inserted above.
    QVERIFY(references.panel()->log()->toPlainText().startsWith(
        QStringLiteral("UPC 3700000000011\n  Réf REF-A inconnue, ajout\n    mise à jour du support")));
    QCOMPARE(references.panel()->resultLabel()->text(),
             QStringLiteral("Références ajoutées : 1, déjà connues : 1, UPC inconnus : 4, "
                            "supports mis à jour : 1"));
    // One notifier served all five windows, so this single check covers every import above.
    QCOMPARE(notifier.texts(Kind::Error), QStringList());
    // The windows are shown only now, after their imports, so the pictures include the results and
    // the log.
    for (const auto &[window, name] :
         {std::pair<QWidget *, const char *>{&beneficiaries, "beneficiaries"},
          {&references, "references"}, {&provisions, "provisions"}}) {
        window->resize(900, 520);
        window->show();
        QApplication::processEvents();
        QVERIFY(window->grab().save(
            QDir::current().filePath(QStringLiteral("importers_%1_window.png").arg(name)), "PNG"));
    }
}

void TestWindows::englishTextsComplete()
{
    QHash<QString, QString> english;
    QString error;
    QVERIFY2(ui::LanguageManager::readLanguageFile(qEnvironmentVariable("MIRVO_SOURCE_DIR") +
                                                       "/data/Langs/en.lng",
                                                   &english, &error),
             qPrintable(error));
    // Goes through the texts registered in the program, so a new one without an entry in en.lng
    // fails here and its key is printed.
    for (const ui::ResourceString *string : ui::ResourceString::all())
        QVERIFY2(english.contains(string->key()), qPrintable(string->key()));
    // The windows' own captions, in English once the language changes.
    QVERIFY(ui::LanguageManager::instance().setLanguage(QStringLiteral("en")));
    // Building a window needs a connection, so without a database this part is left out while the
    // file check above still counts. The null test must come first.
    if (m_db && m_db->isValid()) {
        TFImportTitresBelieve catalogue(m_db->connection());
        QCOMPARE(catalogue.windowTitle(), QStringLiteral("Title import (Believe+IDOL+Universal)"));
        QCOMPARE(catalogue.panel()->importButton()->text(), QStringLiteral("Import"));
        TFTool_ImportRefFromUPC references(m_db->connection());
        QCOMPARE(references.panel()->importButton()->text(), QStringLiteral("Attach"));
    }
    // The language belongs to the whole process, and the other tests compare French texts.
    ui::LanguageManager::instance().setLanguage(ui::LanguageManager::French);
}

// Widgets need a full QApplication, so this program requires a display or an offscreen platform
// plugin.
QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
