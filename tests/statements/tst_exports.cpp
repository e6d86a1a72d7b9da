/*
 * Drives the SCPP export through an ExportsController alone and through the TFExports window that
 * owns one, and checks what reaches the user, the event table, the database and the disk. Each
 * test gets a new database, folder and notifier, so it may drop tables or change rows freely. The
 * usual path is controller(), preselect(), setIdsociete() and setIdtag(), startAnalysis(), then
 * exportFile() if canExport() allows it. Rows that feed the lists must be changed before
 * controller() loads them, and rows that the analysis checks before startAnalysis().
 */
#include "statements/exportscontroller.h"
#include "statements/statementsmodule.h"
#include "statements/tfexports.h"
#include "tests/core/preparationtestdb.h"
#include "tests/statements/scppcatalogue.h"

#include "core/windowregistry.h"

#include "platform/grid/datagrid.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/languagemanager.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The exports window against the throw-away server: the choices and their messages, the
// table of events of successive analyses, the export allowed only after a successful analysis,
// and the alerts.
class TestExports : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void englishTexts();
    void preselection_data();
    void preselection();
    void missingChoices_data();
    void missingChoices();
    void eventRows();
    void secondAnalysisListsEventsAgain();
    void exportOnlyAfterSuccess();
    void refusedOverwriteWritesNothing();
    void databaseErrorIsShown();
    void interruptedAnalysis();

    void windowThroughRegistry();
    void windowAfterProblems();
    void tagSearch();
    void windowInEnglish();

private:
    // Each call builds a separate controller on the connection of m_db, so m_db must be valid and
    // outlive it.
    std::unique_ptr<ExportsController> controller();
    TScpp_DeclareTitles::Settings settings() const;

    // Stays null when the schema template is not available, which is why REQUIRE_DB() comes before
    // any use of it.
    std::unique_ptr<PreparationTestDb> m_db;
    std::unique_ptr<QTemporaryDir> m_folder;
    // It is not handed to the controllers, yet it receives what they show, so it has to exist
    // before a test acts.
    std::unique_ptr<RecordingNotifier> m_notifier;
    // Number of clock readings so far, shared by the controllers of one test and set back to 0 by
    // init().
    int m_ticks = 0;
};

namespace {

// The fixed time of each controller built here. It determines the export's file name: 2024-03-05
// 14:07:09 gives 20240305140709_phonos.xml.
const QDateTime Moment(QDate(2024, 3, 5), QTime(14, 7, 9));

// Empty when the variable is not set, in which case the language files are not found under the
// source tree.
QString sourceDir()
{
    return qEnvironmentVariable("MIRVO_SOURCE_DIR");
}

} // namespace

// Must precede the first use of m_db in a test; englishTexts() can do without it.
#define REQUIRE_DB() REQUIRE_SCHEMA_DATABASE(m_db.get())

// Runs before each test function, and for a data-driven test before each row, so a change made by
// one row does not reach the next.
void TestExports::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_notifier = std::make_unique<RecordingNotifier>();
    m_ticks = 0;
    if (PreparationTestDb::schemaTemplateAvailable()) {
        m_db = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema);
        // exec() gives back the error text, so an empty string means that the catalogue was
        // loaded.
        if (m_db->isValid())
            QCOMPARE(m_db->exec(scppCatalogue()), QString());
    }
}

// The controllers and windows are locals of the tests and are gone by now, so nothing still uses
// the connection when the database is dropped.
void TestExports::cleanup()
{
    m_notifier.reset();
    m_db.reset();
    m_folder.reset();
}

// A controller whose event list's clock moves on by 1.5 s at each reading.
TScpp_DeclareTitles::Settings TestExports::settings() const
{
    // The export folder is the temporary one, so the files written disappear with it.
    return {QStringLiteral("8.013d"), m_folder->path(), QStringLiteral("http://www.scpp.fr/DoSRM"),
            QStringLiteral("http://www.scpp.fr/schema.xsd")};
}

std::unique_ptr<ExportsController> TestExports::controller()
{
    // The first function gives the fixed moment, the second the clock of the event list in days,
    // hence the division by the 86400 seconds of a day. Successive readings are 0, 1.5 and 3
    // seconds; the last two are the times shown in eventRows().
    auto result = std::make_unique<ExportsController>(
        m_db->connection(), settings(), [] { return Moment; },
        [this] { return DateTime(1.5 * m_ticks++ / 86400.0); });
    result->loadLists();
    return result;
}

// Walks through the registered texts, so a new text of this window without an English entry fails
// here by its key. Needs no database.
void TestExports::englishTexts()
{
    QHash<QString, QString> english;
    QString error;
    QVERIFY2(
        ui::LanguageManager::readLanguageFile(sourceDir() + "/data/Langs/en.lng", &english, &error),
        qPrintable(error));
    for (const ui::ResourceString *string : ui::ResourceString::all()) {
        if (string->key().startsWith(QLatin1String("@FicheExports.")))
            QVERIFY2(english.contains(string->key()), qPrintable(string->key()));
    }
}

void TestExports::preselection_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("idsociete");
    // "SELECT 1" changes nothing and leaves two companies, between which no choice is made: -1.
    // Without company 1, company 2 is the only one left and is chosen.
    QTest::newRow("two companies") << "SELECT 1" << -1;
    QTest::newRow("one company") << "DELETE FROM mirvo.societes WHERE idsociete = 1" << 2;
}

void TestExports::preselection()
{
    QFETCH(QString, change);
    QFETCH(int, idsociete);
    REQUIRE_DB();
    // Must come before controller(), which loads the lists at once.
    QCOMPARE(m_db->exec(change), QString());
    auto exports = controller();
    QCOMPARE(exports->formats(), QStringList{QStringLiteral("SCPP")});
    // Loading the lists chooses nothing; preselect() does.
    QCOMPARE(exports->formatIndex(), -1);
    exports->preselect();
    QCOMPARE(exports->formatIndex(), 0);
    QCOMPARE(exports->idsociete(), idsociete);
    QCOMPARE(exports->tags().size(), 2);
    QCOMPARE(exports->tags().at(0).name, QStringLiteral("Printemps"));

    // The window chooses them when it shows.
    TFExports window(controller());
    // Building the window leaves the format open; showing it makes the choice.
    QCOMPARE(window.cbFormat->currentIndex(), -1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.cbFormat->currentText(), QStringLiteral("SCPP"));
    // Without a current entry the data is an invalid QVariant, whose toInt() is 0, so -1 in the
    // controller corresponds to 0 here.
    QCOMPARE(window.cbSociete->currentData().toInt(), idsociete < 0 ? 0 : idsociete);
    QCOMPARE(window.cbSociete->currentIndex() >= 0, idsociete >= 0);
}

// -1 stands for no choice. The choices are checked in the order format, company, tag, and the
// "format first" row shows that only the first gap is reported.
void TestExports::missingChoices_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("idsociete");
    QTest::addColumn<int>("idtag");
    QTest::addColumn<QString>("message");
    QTest::newRow("format") << -1 << 1 << 7 << "Vous devez choisir un format d'export";
    QTest::newRow("format first") << -1 << -1 << -1 << "Vous devez choisir un format d'export";
    QTest::newRow("company") << 0 << -1 << 7 << "Vous devez choisir une société émettrice";
    QTest::newRow("tag") << 0 << 1 << -1 << "Vous devez choisir un tag à exporter";
}

void TestExports::missingChoices()
{
    QFETCH(int, format);
    QFETCH(int, idsociete);
    QFETCH(int, idtag);
    QFETCH(QString, message);
    REQUIRE_DB();
    auto exports = controller();
    exports->setFormatIndex(format);
    exports->setIdsociete(idsociete);
    exports->setIdtag(idtag);
    exports->startAnalysis();
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Message), QStringList{message});
    // The single message is the only call of any kind, so no closing alert follows it.
    QCOMPARE(m_notifier->calls().size(), 1);
    QCOMPARE(exports->debugEventList().Count(), 0);
    QVERIFY(!exports->canExport());
    // No row means that the refused analysis had not begun to number titles.
    QCOMPARE(m_db->value("SELECT count(*) FROM public.registrationtracking"), QStringLiteral("0"));
}

// Two gaps in the data, one in the company and one in a title, must give two rows in the window's
// grid, company first.
void TestExports::eventRows()
{
    REQUIRE_DB();
    // The data is spoilt before the analysis, which reads it when it runs.
    QCOMPARE(m_db->exec(QStringLiteral("UPDATE mirvo.titres SET scppgenrecode = NULL "
                                       "WHERE idtitre = 103; UPDATE mirvo.societes "
                                       "SET scpp_partyname = NULL WHERE idsociete = 1")),
             QString());
    TFExports window(controller());
    ExportsController *exports = &window.controller();
    exports->preselect();
    exports->setIdsociete(1);
    exports->setIdtag(7);
    exports->startAnalysis();

    // The run found problems, wrote nothing, and still says it ended.
    QCOMPARE(m_notifier->calls().size(), 1);
    QCOMPARE(m_notifier->calls().at(0).kind, RecordingNotifier::Kind::Alert);
    QCOMPARE(m_notifier->calls().at(0).title, QStringLiteral("Analyse du tag"));
    QCOMPARE(m_notifier->calls().at(0).text, QStringLiteral("Analyse terminée"));
    // No line of the export file is kept when problems were found.
    QCOMPARE(exports->sdt().sl(), QStringList());
    QVERIFY(!exports->canExport());

    // The grid shows one column per field, in the table's order, every one of them.
    const grid::GridView &view = window.GErrors->view();
    QCOMPARE(view.viewCount(), 2);
    QStringList fields;
    for (int column : view.visibleColumns())
        fields.append(view.column(column).fieldName);
    QCOMPARE(fields, QStringList({"id", "timestamp", "severity", "processname", "elementtype",
                                  "idelement", "TimeStampText", "message"}));
    // Joins the shown texts of one row. Positions in the view go through sourceRow(), since
    // displayText() expects the row of the source.
    const auto row = [&view](int r) {
        QStringList cells;
        for (int column : view.visibleColumns())
            cells.append(view.displayText(view.sourceRow(r), column));
        return cells.join(QLatin1Char('|'));
    };
    // The same instant appears twice: the timestamp column shows 1.5 s as 00:00:01, with the
    // fraction cut off, and TimeStampText shows the milliseconds.
    QCOMPARE(row(0), QStringLiteral("0|00:00:01|0|INIT|SCO|1|00:00:01.500|"
                                    "scpp_partyname est vide pour la société 1"));
    QCOMPARE(row(1), QStringLiteral("1|00:00:03|0|INIT|TRACK|103|00:00:03.000|"
                                    "Pas de genre SCPP indiqué pour le titre Été indien (103)"));
}

// A run adds its events to those already listed: the same problem appears twice, with the ids
// running on from 0 to 1.
void TestExports::secondAnalysisListsEventsAgain()
{
    REQUIRE_DB();
    QCOMPARE(m_db->exec(QStringLiteral("UPDATE mirvo.titres SET releasedate = NULL "
                                       "WHERE idtitre = 101")),
             QString());
    auto exports = controller();
    exports->preselect();
    exports->setIdsociete(1);
    exports->setIdtag(7);
    exports->startAnalysis();
    exports->startAnalysis();
    const DebugEventRowSource &table = exports->vtDebug();
    QCOMPARE(table.rowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        QCOMPARE(table.rows().at(r).id, r);
        QCOMPARE(table.rows().at(r).message,
                 QStringLiteral("Pas de date de sortie indiquée pour le titre Café & Croissants "
                                "(101)"));
    }
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Alert),
             QStringList({"Analyse terminée", "Analyse terminée"}));
}

// Follows the export permission through its life: refused at first, granted by an analysis without
// problems, withdrawn when a choice changes.
void TestExports::exportOnlyAfterSuccess()
{
    REQUIRE_DB();
    auto exports = controller();
    QSignalSpy changes(exports.get(), &ExportsController::stateChanged);
    exports->preselect();
    exports->setIdsociete(1);
    exports->setIdtag(7);
    QVERIFY(!exports->canExport());
    QVERIFY(!exports->exportUnavailableReason().isEmpty());
    // Asked anyway, the export says why and writes nothing.
    QVERIFY(!exports->exportFile());
    // The refusal shown must be the very text that explains why the export is unavailable.
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Message),
             QStringList{exports->exportUnavailableReason()});
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList());

    // Clears the earlier refusal so that the count of 2 below covers just the alert of the
    // analysis and that of the export.
    m_notifier->clear();
    exports->startAnalysis();
    QVERIFY(exports->canExport());
    QCOMPARE(exports->exportUnavailableReason(), QString());
    QCOMPARE(exports->vtDebug().rowCount(), 0);
    QVERIFY(exports->exportFile());
    const QString path = m_folder->filePath(QStringLiteral("20240305140709_phonos.xml"));
    QVERIFY(QFile::exists(path));
    QCOMPARE(m_notifier->calls().size(), 2);
    QCOMPARE(m_notifier->calls().at(1).kind, RecordingNotifier::Kind::Alert);
    QCOMPARE(m_notifier->calls().at(1).title, QStringLiteral("Export SCPP du tag"));
    QCOMPARE(m_notifier->calls().at(1).text,
             QStringLiteral("Export terminé, fichier ") + QDir::toNativeSeparators(path));

    // Another choice: the file prepared is no longer the one the window shows.
    const int before = changes.size();
    exports->setIdtag(8);
    QVERIFY(!exports->canExport());
    QVERIFY(changes.size() > before);
}

// A file of the same name already exists and the overwrite is refused: there is nothing to export
// and the old content stays.
void TestExports::refusedOverwriteWritesNothing()
{
    REQUIRE_DB();
    // The controller's moment is fixed, so the export is bound to want this name.
    const QString path = m_folder->filePath(QStringLiteral("20240305140709_phonos.xml"));
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("kept");
    // Puts the bytes on disk and lets the same object be opened again for reading below.
    earlier.close();
    auto exports = controller();
    exports->preselect();
    exports->setIdsociete(1);
    exports->setIdtag(7);
    // Queued before the analysis because the refusal takes effect there: canExport() is already
    // false before exportFile() is tried.
    m_notifier->queueConfirm(ConfirmResult::Cancel);
    exports->startAnalysis();
    QVERIFY(!exports->canExport());
    QVERIFY(!exports->exportFile());
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("kept"));
}

void TestExports::databaseErrorIsShown()
{
    REQUIRE_DB();
    auto exports = controller();
    exports->preselect();
    exports->setIdsociete(1);
    exports->setIdtag(7);
    // Dropped after the controller has loaded its lists, so that the error arises in the analysis
    // itself.
    QCOMPARE(m_db->exec(QStringLiteral("DROP TABLE public.registrationtracking")), QString());
    exports->startAnalysis();
    // The error is the only call, so the alert that an analysis has ended does not appear.
    QCOMPARE(m_notifier->calls().size(), 1);
    QCOMPARE(m_notifier->calls().at(0).kind, RecordingNotifier::Kind::Error);
    QVERIFY2(m_notifier->calls().at(0).text.contains(QStringLiteral("registrationtracking")),
             qPrintable(m_notifier->calls().at(0).text));
    QVERIFY(!exports->canExport());
    QCOMPARE(exports->sdt().sl(), QStringList());
    // The failed run must have closed its transaction, or later work on this connection would
    // still be inside it.
    QVERIFY(!m_db->connection().inTransaction());
}

void TestExports::interruptedAnalysis()
{
    REQUIRE_DB();
    auto exports = controller();
    exports->preselect();
    exports->setIdsociete(1);
    exports->setIdtag(7);
    QList<int> told;
    // The callback is told how many titles are done out of how many, and returning false stops the
    // run.
    exports->setProgress([&told](int done, int total) {
        // Packs both numbers into one: 0 of 3 gives 3, and 1 of 3 gives 13. The second call
        // returns false, so there is no third.
        told.append(done * 10 + total);
        return done < 1;
    });
    exports->startAnalysis();
    QCOMPARE(told, QList<int>({3, 13}));
    // An interrupted run ends with a message in place of the usual alert.
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Message),
             QStringList{QStringLiteral("Analyse interrompue : aucun fichier à exporter")});
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Alert), QStringList());
    QVERIFY(!exports->canExport());
    QCOMPARE(exports->sdt().sl(), QStringList());
    QCOMPARE(exports->sdt().Filename(), QString());
    // The number the first title got stays.
    QCOMPARE(m_db->value("SELECT count(*) FROM public.registrationtracking"), QStringLiteral("1"));
}

// Takes the whole path of a user, from creation by class name to the file written, with real
// clicks.
void TestExports::windowThroughRegistry()
{
    REQUIRE_DB();
    registerExportsWindow(m_db->connection(), settings());
    WindowContext context;
    // The tag comes with the context and is already chosen before the window shows.
    context.values.insert(QStringLiteral("idtag"), 7);
    std::unique_ptr<QWidget> widget(WindowRegistry::instance().create("TFExports", context));
    // Done before the first check, because a failing check leaves the test and the registration
    // would then outlive this database.
    WindowRegistry::instance().unregisterWindowClass(QStringLiteral("TFExports"));
    auto *window = qobject_cast<TFExports *>(widget.get());
    QVERIFY(window);
    QVERIFY(window->isModal());
    QCOMPARE(window->windowTitle(), QStringLiteral("Exports"));
    QCOMPARE(window->ETag->currentText(), QStringLiteral("Printemps"));
    QCOMPARE(window->controller().idtag(), 7);
    QCOMPARE(window->cbFormat->placeholderText(),
             QStringLiteral("Veuillez sélectionner un format"));
    QCOMPARE(window->cbFormat->currentIndex(), -1);

    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->cbFormat->currentText(), QStringLiteral("SCPP"));
    // Two companies are offered, so none is preselected, and the first click on BStart asks for
    // one.
    QCOMPARE(window->cbSociete->currentIndex(), -1);
    QCOMPARE(window->cbSociete->count(), 2);
    QVERIFY(!window->cxButton1->isEnabled());
    QVERIFY(!window->cxButton1->toolTip().isEmpty());

    QTest::mouseClick(window->BStart, Qt::LeftButton);
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Message),
             QStringList{QStringLiteral("Vous devez choisir une société émettrice")});
    // Setting the combo box must carry the company over to the controller, as the next line
    // checks.
    window->cbSociete->setCurrentIndex(window->cbSociete->findText(QStringLiteral("Tramontane")));
    QCOMPARE(window->controller().idsociete(), 1);
    QTest::mouseClick(window->BStart, Qt::LeftButton);
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Alert),
             QStringList{QStringLiteral("Analyse terminée")});
    QCOMPARE(window->GErrors->view().viewCount(), 0);
    QVERIFY(window->cxButton1->isEnabled());
    QCOMPARE(window->cxButton1->toolTip(), QString());

    QTest::mouseClick(window->cxButton1, Qt::LeftButton);
    // This window was built by the registry and not by controller(), so its clock is not the fixed
    // moment and the path has to be asked for.
    const QString path = window->controller().sdt().Filename();
    QVERIFY(path.startsWith(m_folder->path()));
    QVERIFY(QFile::exists(path));
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Alert).last(),
             QStringLiteral("Export terminé, fichier ") + QDir::toNativeSeparators(path));
}

void TestExports::windowAfterProblems()
{
    REQUIRE_DB();
    // Spoils three titles' worth of data in four places: two columns of title 103, one of title
    // 101 and the label identifier behind title 102.
    QCOMPARE(m_db->exec(QStringLiteral(
                 "UPDATE mirvo.titres SET scppgenrecode = NULL WHERE idtitre = 101;"
                 "UPDATE mirvo.titres SET minutage = NULL, releasedate = NULL WHERE idtitre = 103;"
                 "UPDATE public.labels SET scpp_labelid = 'L-89' WHERE idlabel = 2")),
             QString());
    TFExports window(controller());
    window.setTag(7);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Looks the company up by its id, stored as the data of the entry, and not by its name.
    window.cbSociete->setCurrentIndex(window.cbSociete->findData(1));
    QTest::mouseClick(window.BStart, Qt::LeftButton);
    QTest::mouseClick(window.BStart, Qt::LeftButton);

    const grid::GridView &grid = window.GErrors->view();
    // Finds the column by field name, so these checks hold even if the columns change places.
    const auto cell = [&grid](int viewRow, const char *field) {
        return grid.displayText(grid.sourceRow(viewRow),
                                grid.columnIndex(QString::fromLatin1(field)));
    };
    // Four problems per run: 101's genre, 103's duration and date, 102's label identifier.
    QCOMPARE(grid.viewCount(), 8);
    QCOMPARE(cell(0, "elementtype"), QStringLiteral("TRACK"));
    QCOMPARE(cell(0, "idelement"), QStringLiteral("101"));
    // Rows 0 to 3 belong to the first run and 4 to 7 to the second, so row 4 repeats the message
    // of row 0 under a new id.
    QCOMPARE(cell(4, "id"), QStringLiteral("4"));
    QCOMPARE(cell(4, "message"), cell(0, "message"));
    // The rows added by the second run leave the focus on the first row.
    QCOMPARE(window.GErrors->focusedRow(), 0);
    QVERIFY(!window.cxButton1->isEnabled());
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Alert),
             QStringList({"Analyse terminée", "Analyse terminée"}));

    const QString shot = qEnvironmentVariable("MIRVO_SCREENSHOT_DIR");
    // A picture is saved only if the variable names a folder; the short wait lets the window
    // repaint at its new size.
    if (!shot.isEmpty()) {
        window.resize(1280, 800);
        QTest::qWait(50);
        QVERIFY(window.grab().save(QDir(shot).filePath(QStringLiteral("exports.png"))));
    }
}

void TestExports::tagSearch()
{
    REQUIRE_DB();
    // Inserted before the controller loads its lists, so that the search has more names to rule
    // out.
    QCOMPARE(m_db->exec(QStringLiteral("INSERT INTO mirvo.tags (idtag, name) "
                                       "VALUES (9, 'Été 2024'), (10, 'Automne')")),
             QString());
    TFExports window(controller());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.ETag->currentIndex(), -1);
    // Typed text matches anywhere in a name.
    window.ETag->lineEdit()->setFocus();
    // Typed key by key as a user would, because the completer reacts to edited text and not to
    // text set by code.
    QTest::keyClicks(window.ETag->lineEdit(), QStringLiteral("temps"));
    QCompleter *completer = window.ETag->completer();
    QCOMPARE(completer->completionCount(), 1);
    QCOMPARE(completer->currentCompletion(), QStringLiteral("Printemps"));
    const QString shot = qEnvironmentVariable("MIRVO_SCREENSHOT_DIR");
    if (!shot.isEmpty()) {
        QTest::qWait(50);
        QVERIFY(completer->popup()->grab().save(QDir(shot).filePath("exports-tags.png")));
    }
    // The keys go to the popup, which holds the keyboard while it is open: Down reaches the only
    // match and Return accepts it.
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    QCOMPARE(window.controller().idtag(), 7);
    // A text that names no tag gives back the chosen one.
    window.ETag->lineEdit()->selectAll();
    QTest::keyClicks(window.ETag->lineEdit(), QStringLiteral("zzz"));
    // Tab leaves the field, which ends the edit and puts the name of the chosen tag back in place
    // of "zzz".
    QTest::keyClick(window.ETag->lineEdit(), Qt::Key_Tab);
    QCOMPARE(window.ETag->currentText(), QStringLiteral("Printemps"));
    QCOMPARE(window.controller().idtag(), 7);
}

void TestExports::windowInEnglish()
{
    REQUIRE_DB();
    ui::LanguageManager &languages = ui::LanguageManager::instance();
    languages.setLanguageFolder(sourceDir() + QStringLiteral("/data/Langs"));
    // The manager is one shared instance, so the language set here would apply to later tests as
    // well.
    QVERIFY(languages.setLanguage(QStringLiteral("en")));
    TFExports window(controller());
    // Copies the texts while English is active, so that they can be compared once the language is
    // back.
    const QStringList english{window.windowTitle(),
                              window.gbParameters->title(),
                              window.cbFormat->placeholderText(),
                              window.BStart->text(),
                              window.gbErrors->title(),
                              window.cxButton1->text(),
                              window.cxButton1->toolTip(),
                              window.GErrors->view().column(1).caption};
    // French is restored before the comparison, because a failing QCOMPARE returns at once and
    // would leave English behind.
    QVERIFY(languages.setLanguage(ui::LanguageManager::French));
    QCOMPARE(english, QStringList({"Exports", "Export parameters", "Please select a format",
                                   "Start the analysis", "Problems found", "Export!",
                                   "The export first needs an analysis without errors of the "
                                   "choices shown",
                                   "Time stamp"}));
    // The window that is already open must follow the change of language.
    QCOMPARE(window.BStart->text(), QStringLiteral("Démarrer l'analyse"));
}

// Widgets are shown and clicked here, so the full application with its event loop is needed.
QTEST_MAIN(TestExports)
#include "tst_exports.moc"
