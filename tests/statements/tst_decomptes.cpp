// The statements wizard: its page rules and dates without a server, its welcome page, its
// calculation runs with the statement functions on worked example 3, the review pages, the
// record sheets the error list opens and the postponement of sales in error.

#include "statements/actionslogpage.h"
#include "statements/actionspage.h"
#include "statements/decompteswizard.h"
#include "statements/etatsynthese.h"
#include "statements/salespostponement.h"
#include "statements/statementsmodule.h"
#include "statements/tfdecomptes.h"
#include "tests/core/preparationtestdb.h"
#include "tests/statements/statementrun.h"

#include "core/salesnarrowingsheet.h"
#include "core/translations.h"
#include "core/tabbedrecordsheet.h"
#include "core/windowregistry.h"

#include "platform/db/connection.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/gridmodel.h"
#include "platform/grid/gridtreeview.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/report/previewdialog.h"
#include "platform/ui/buttonedit.h"
#include "platform/ui/languagemanager.h"
#include "platform/ui/wizardframe.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using W = DecomptesWizard;

namespace {

// A record sheet that remembers what the error page asked of it.
class TestSheet : public QWidget, public SalesNarrowingSheet, public TabbedRecordSheet
{
public:
    // The key tells which registered factory made the sheet, so a test can check that the right
    // kind of record was opened.
    TestSheet(QString key, int id)
        : key(std::move(key))
        , id(id)
    {
    }
    void narrowSalesToSale(int idvente) override { narrowed = idvente; }
    void showSheetTab(int index) override { tab = index; }

    QString key;
    int id = 0;
    // Stays at -1 when the error page did not ask the sheet to narrow its sales.
    int narrowed = -1;
    // Stays at -1 when no particular tab was asked for.
    int tab = -1;
};

// Stands in for the main window: it keeps the windows it is asked to show without showing them. It
// does not own them, so a test deletes them itself.
class TestHost : public ChildWindowHost
{
public:
    QList<QWidget *> childWindows() const override { return windows; }
    void bringToFront(QWidget *) override {}
    void showChild(QWidget *window) override { windows << window; }
    QList<QWidget *> windows;
};

// The environment variable must name the source folder: the language file, the translations and a
// fixture are read below it. When it is not set the result is empty and those paths start at the
// root, so the files are not found.
QString sourceDir()
{
    return qEnvironmentVariable("MIRVO_SOURCE_DIR");
}

} // namespace

// Rules that need no widgets are tested on a DecomptesWizard alone, and the others through the
// TFDecomptes window that wraps one. Either way the wizard, its run and the tests' own SQL use the
// same throw-away database.
class TestDecomptes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void englishTexts();
    void periods_data();
    void periods();
    void notices_data();
    void notices();

    void nextRuleOnEveryPage();
    void backFromErrorsOrDebug_data();
    void backFromErrorsOrDebug();
    void buttonsByPage();
    void startDateDisabledSinceLastClosure();
    void storedValuesComeBack();
    void allChecksOnlyVisibleRows();

    void barsFollowNotices();
    void paramsAndDates();
    void focusedRowWhenNoneChecked_data();
    void focusedRowWhenNoneChecked();
    void bothModulesSameRows();
    void longErrorCutTo200();
    void interruptLeavesCancelText();
    void closingDuringRunStopsIt();
    void secondRunOfSameRoleRefused();
    void guardAsksAboutOwnRunOnly();
    void preparationFailureStopsRow();

    void twoCompaniesTwoGroupsDecisionsReset();
    void decisionButtons();
    void previewJoinPoint();
    void errorDoubleClicks_data();
    void errorDoubleClicks();
    void summaryDoubleClickOpensBeneficiary();
    void debugFilter();
    void postponement();
    void windowThroughRegistry();
    void actionsOnCheckedRows();
    void screenshots();

private:
    std::unique_ptr<DecomptesWizard> wizard(const QDate &today = QDate(2025, 1, 15),
                                            bool programServices = false,
                                            Translations *translations = nullptr,
                                            const QString &synthesisFolder = QString());
    bool load(const QStringList &fixtures);
    // Runs example 3's two beneficiaries through the wizard's Next and waits for the summary.
    bool runThroughWizard(DecomptesWizard &w);
    // Returns a row of the result, not a position in the grid, or -1 when the run gave nothing for
    // that pair.
    int rowOf(DecomptesWizard &w, int idbeneficiaire, int idsociete);
    // Another session holds the record of paid sales: a run waits on it until interrupted
    // (ROLLBACK on the session lets it go).
    TestServer::PgConnPtr lockPaidSales();

    // Tests that need no server reset this, which makes wizard() fall back on m_closed.
    std::unique_ptr<PreparationTestDb> m_db;
    std::unique_ptr<RecordingNotifier> m_notifier;
    // Never opened; it only gives a wizard without a database something to refer to.
    db::Connection m_closed;
    // Lives as long as the test object, since the settings paths set in initTestCase() point into
    // it.
    QTemporaryDir m_settings;
};

#define REQUIRE_DB() REQUIRE_SCHEMA_DATABASE(m_db.get())
// A macro and not a function, because QVERIFY leaves the function it stands in: a failed load ends
// the test itself.
#define LOAD(...) QVERIFY(load(QStringList{__VA_ARGS__}))

void TestDecomptes::initTestCase()
{
    // The window keeps its values in the user's settings: the tests keep theirs apart.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    // Both formats are redirected, so the user's own values stay untouched whichever one the
    // window opens.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
}

void TestDecomptes::init()
{
    // The settings folder is shared by all tests of the run, so values saved by one window would
    // otherwise fill the next test's window.
    QSettings(QStringLiteral("Qorv"), QStringLiteral("Mirvo")).clear();
    m_notifier = std::make_unique<RecordingNotifier>();
    if (PreparationTestDb::schemaTemplateAvailable())
        m_db = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema);
}

void TestDecomptes::cleanup()
{
    // A failure that reached the notifier makes the test fail even if its own checks passed.
    QVERIFY2(m_notifier->failures().isEmpty(), qPrintable(m_notifier->failures().join('\n')));
    // The tests hold their runs, wizards and windows as locals, so these are gone before the
    // database and the notifier they refer to.
    m_db.reset();
    m_notifier.reset();
}

bool TestDecomptes::load(const QStringList &fixtures)
{
    const QString error = statementrun::load(*m_db, fixtures);
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    return error.isEmpty();
}

// The one place where wizards are built. Today's date and the folders are fixed values, so dates
// and defaults do not depend on the machine or the day.
std::unique_ptr<DecomptesWizard> TestDecomptes::wizard(const QDate &today, bool programServices,
                                                      Translations *translations,
                                                      const QString &synthesisFolder)
{
    DecomptesWizard::Services services;
    services.translations = translations;
    services.synthesisFolder = synthesisFolder;
    if (programServices) {
        // As the program has them (for the pictures only: nothing here runs them).
        services.reloadStatementsCode = [] {};
        services.openPreFlightChecks = [](const QString &) {};
    }
    services.today = [today] { return today; };
    services.documentsFolder = QStringLiteral("/home/user/Documents");
    services.programFolder = QStringLiteral("/opt/mirvo/");
    // Records open through the global registry, which is how a test sees them: it registers its
    // own sheets and host there first.
    services.openRecord = [](const QString &key, const Variant &value) {
        return WindowRegistry::instance().openRecordSheetByKey(key, value);
    };
    // Without a database the run also gets the closed connection, no session preparation and
    // default settings, which is enough for page rules and dates.
    db::Connection &connection = m_db ? m_db->connection() : m_closed;
    std::unique_ptr<CalculationRun> run =
        m_db ? statementrun::make(*m_db, *m_notifier)
             : std::make_unique<CalculationRun>(m_closed, *m_notifier, db::ConnectionParams(),
                                                nullptr, CalculationRun::Settings());
    // The wizard takes over the run; tests reach it afterwards through w.run().
    return std::make_unique<DecomptesWizard>(connection, *m_notifier, services, std::move(run));
}

// Always calculates all the beneficiaries of the list up to 2024-12-31. True only when the run
// succeeded and the wizard has moved to the summary by itself.
bool TestDecomptes::runThroughWizard(DecomptesWizard &w)
{
    // Reads the list again, as the fixtures may have been loaded after the wizard was made.
    w.openPreBenef();
    w.BPreAllClick();
    w.EDateMax = QDate(2024, 12, 31);
    // Set up before the click, so that a run that ends at once is not missed.
    QSignalSpy finished(&w.run(), &CalculationRun::finished);
    w.wizard().click(ui::WizardButton::Next);
    // The first argument of finished tells success. It is read only after wait() has seen the
    // signal, because the list of signals is empty on a timeout.
    if (!finished.wait(60000) || !finished.first().first().toBool()) {
        qWarning("run failed: %s", qPrintable(w.run().calculationError()));
        return false;
    }
    return w.wizard().currentPage() == QLatin1String(W::pgSummary);
}

TestServer::PgConnPtr TestDecomptes::lockPaidSales()
{
    // A second session is needed: a lock held by the run's own session would not stop it.
    TestServer::PgConnPtr blocker = TestServer::connect(TestServer::passwordConnInfo(m_db->name()));
    // ACCESS EXCLUSIVE conflicts even with plain reads, so the run stops at its first use of
    // ventespayees. The transaction is left open on purpose, since the lock lasts only as long as
    // it does; the caller must keep the returned connection for that time.
    PQclear(PQexec(blocker.get(), "SET search_path = mirvo, public; BEGIN; "
                                  "LOCK TABLE ventespayees IN ACCESS EXCLUSIVE MODE"));
    return blocker;
}

// Both keys are needed, because a beneficiary with contracts in two companies has two rows.
int TestDecomptes::rowOf(DecomptesWizard &w, int idbeneficiaire, int idsociete)
{
    const db::Result &r = w.review().benef().result();
    for (int row = 0; row < r.rowCount(); ++row)
        if (r.toInt(row, u"idbeneficiaire") == idbeneficiaire &&
            r.toInt(row, u"idsociete") == idsociete)
            return row;
    return -1;
}

void TestDecomptes::englishTexts()
{
    QHash<QString, QString> english;
    QString error;
    QVERIFY2(
        ui::LanguageManager::readLanguageFile(sourceDir() + "/data/Langs/en.lng", &english, &error),
        qPrintable(error));
    // Checked in one direction: each text of this window known to the program must have an entry
    // in the English file. Entries that no text uses are not reported.
    for (const ui::ResourceString *string : ui::ResourceString::all()) {
        if (string->key().startsWith(QLatin1String("@Decomptes.")))
            QVERIFY2(english.contains(string->key()), qPrintable(string->key()));
    }
}

// --- Without a server

void TestDecomptes::periods_data()
{
    // Both buttons give the last period that is entirely over before today's quarter or semester;
    // the rows stand at the edges, where a wrong comparison would show.
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("quarterFrom");
    QTest::addColumn<QDate>("quarterTo");
    QTest::addColumn<QDate>("semesterFrom");
    QTest::addColumn<QDate>("semesterTo");
    QTest::newRow("January") << QDate(2025, 1, 15) << QDate(2024, 10, 1) << QDate(2024, 12, 31)
                             << QDate(2024, 7, 1) << QDate(2024, 12, 31);
    // The last day of a quarter still belongs to it, so on March 31 the last quarter is the fourth
    // of 2024.
    QTest::newRow("March 31") << QDate(2025, 3, 31) << QDate(2024, 10, 1) << QDate(2024, 12, 31)
                              << QDate(2024, 7, 1) << QDate(2024, 12, 31);
    // One day later the quarter moves to January-March 2025, while the semester stays the second
    // of 2024 because the current one has only reached its middle.
    QTest::newRow("April 1") << QDate(2025, 4, 1) << QDate(2025, 1, 1) << QDate(2025, 3, 31)
                             << QDate(2024, 7, 1) << QDate(2024, 12, 31);
    // On June 30 neither the second quarter nor the first semester is over.
    QTest::newRow("June") << QDate(2025, 6, 30) << QDate(2025, 1, 1) << QDate(2025, 3, 31)
                          << QDate(2024, 7, 1) << QDate(2024, 12, 31);
    // July 1 is a border of both: the quarter becomes April-June and the semester January-June.
    QTest::newRow("July") << QDate(2025, 7, 1) << QDate(2025, 4, 1) << QDate(2025, 6, 30)
                          << QDate(2025, 1, 1) << QDate(2025, 6, 30);
    QTest::newRow("December") << QDate(2025, 12, 31) << QDate(2025, 7, 1) << QDate(2025, 9, 30)
                              << QDate(2025, 1, 1) << QDate(2025, 6, 30);
}

void TestDecomptes::periods()
{
    QFETCH(QDate, today);
    QFETCH(QDate, quarterFrom);
    QFETCH(QDate, quarterTo);
    QFETCH(QDate, semesterFrom);
    QFETCH(QDate, semesterTo);
    // Drops the database made by init(), so the test also passes through the closed connection of
    // wizard().
    m_db.reset();
    auto w = wizard(today);
    w->BLastQuarterClick();
    QCOMPARE(w->EDateMin, quarterFrom);
    QCOMPARE(w->EDateMax, quarterTo);
    // The semester writes over the two dates the quarter has just set, so each button must set
    // both.
    w->BLastSemesterClick();
    QCOMPARE(w->EDateMin, semesterFrom);
    QCOMPARE(w->EDateMax, semesterTo);
}

void TestDecomptes::notices_data()
{
    // The notices are applied in the order of the list, as they would come from the server during
    // a run.
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<QString>("expected"); // LAd|LCtr|lSubStatus|ProgBar|pbCtr|pbPrj|pbVentes|gauge
    // A bar is written as position/maximum followed by its own text, so "12/40 12 / 40" is
    // position 12, maximum 40, text "12 / 40". The maximum alone gives no text yet.
    QTest::newRow("progress of contracts")
        << QStringList{"maxctr: 40", "progressctr: 12"} << "|||0/0 |12/40 12 / 40|0/0 |0/0 |0/0";
    // Beneficiaries are the one count that also drives the gauge, hence 3/5 both in ProgBar and at
    // the end.
    QTest::newRow("beneficiaries move the gauge")
        << QStringList{"maxbenef: 5", "progressbenef: 3", "benef: 2 bénéficiaires"}
        << "2 bénéficiaires|||3/5 3 / 5|0/0 |0/0 |0/0 |3/5";
    // Text in place of a number does not stop the run's display; the bars stay at 0/0 and without
    // text.
    QTest::newRow("a maximum that is no number is 0")
        << QStringList{"maxbenef: douze"} << "|||0/0 |0/0 |0/0 |0/0 |0/0";
    // The position 7 of 10 must not survive into the new scale: after "maxventes: 20" the bar is
    // back at 0 and its text is gone.
    QTest::newRow("a new maximum starts the bar again")
        << QStringList{"maxventes: 10", "progressvente: 7", "maxventes: 20"}
        << "|||0/0 |0/0 |0/0 |0/20 |0/0";
    // "Bonjour", "progress: 3" and "projets: 4" look like notices but match none, and leave no
    // trace in the expected text.
    QTest::newRow("labels and unknown notices")
        << QStringList{"ctr: K1", "status: Paliers et taux", "Bonjour", "progress: 3",
                       "projets: 4", "maxprj: 8", "progressprj: 8"}
        << "|K1|Paliers et taux|0/0 |0/0 |8/8 8 / 8|0/0 |0/0";
}

void TestDecomptes::notices()
{
    QFETCH(QStringList, notices);
    QFETCH(QString, expected);
    // One Progress for all the notices, since each one changes what the earlier ones left.
    CalculationRun::Progress p;
    for (const QString &notice : notices)
        CalculationRun::applyNotice(p, notice);
    auto bar = [](const CalculationRun::Bar &b) {
        return QStringLiteral("%1/%2 %3").arg(b.position).arg(b.maximum).arg(b.text);
    };
    const QString actual = QStringList{p.LAd, p.LCtr, p.lSubStatus, bar(p.ProgBar), bar(p.pbCtr),
                                       bar(p.pbPrj), bar(p.pbVentes),
                                       QStringLiteral("%1/%2").arg(p.gaugeValue).arg(p.gaugeMaximum)}
                               .join(QLatin1Char('|'));
    QCOMPARE(actual, expected);
    // The gauge has one tick for each step, whatever maximum the notices gave.
    QCOMPARE(p.gaugeTicks, p.gaugeMaximum);
}

// --- Pages

void TestDecomptes::nextRuleOnEveryPage()
{
    REQUIRE_DB();
    auto w = wizard();
    ui::WizardModel &m = w->wizard();
    // No beneficiary with an active contract: Next stays disabled.
    w->openPreBenef();
    // The wizard was opened on a database without data, so the list is empty and there is not even
    // a focused row to calculate.
    QCOMPARE(m.currentPage(), QStringLiteral("pgWelcome"));
    QVERIFY(!m.isButtonEnabled(ui::WizardButton::Next));
    LOAD(QStringLiteral("example3.sql"));
    // The list does not follow the database by itself; it has to be read again before Next can
    // change.
    w->openPreBenef();
    QVERIFY(m.isButtonEnabled(ui::WizardButton::Next));

    QVERIFY(runThroughWizard(*w));
    // The progress page is part of the run only: once the summary is reached it is hidden.
    QVERIFY(!m.isPageVisible(QStringLiteral("pgProgress")));
    QVERIFY(!m.isButtonEnabled(ui::WizardButton::Next)); // nothing checked
    w->review().BAllClick();
    QVERIFY(m.isButtonEnabled(ui::WizardButton::Next));
    w->review().BNoneClick();
    QVERIFY(!m.isButtonEnabled(ui::WizardButton::Next));
    // One row is enough, and checking it directly in the grid updates the button like "Tous" does.
    w->review().summaryView().setRowSelected(0, true);
    QVERIFY(m.isButtonEnabled(ui::WizardButton::Next));

    // The summary leads to the actions, where an action must be chosen.
    m.click(ui::WizardButton::Next);
    QCOMPARE(m.currentPage(), QStringLiteral("pgActions"));
    QVERIFY(!m.isButtonEnabled(ui::WizardButton::Next));
    bool chosen = true;
    // Takes the place of the actions page's answer to whether something is chosen. Changing the
    // variable signals nothing, so MajBoutonSuivant() must be called after each change.
    w->actionsChosen = [&chosen] { return chosen; };
    w->MajBoutonSuivant();
    QVERIFY(m.isButtonEnabled(ui::WizardButton::Next));
    chosen = false;
    w->MajBoutonSuivant();
    QVERIFY(!m.isButtonEnabled(ui::WizardButton::Next));

    // The log page leads to the last page, after which nothing follows.
    QVERIFY(m.setCurrentPage(QStringLiteral("pgProgress2")));
    QVERIFY(m.isButtonEnabled(ui::WizardButton::Next));
    QVERIFY(m.setCurrentPage(QStringLiteral("pgAllDone")));
    QVERIFY(!m.isButtonEnabled(ui::WizardButton::Next));
    // On the progress page only the run itself may move on, so Next is disabled there.
    QVERIFY(m.setCurrentPage(QStringLiteral("pgProgress")));
    QVERIFY(!m.isButtonEnabled(ui::WizardButton::Next));
}

void TestDecomptes::backFromErrorsOrDebug_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("page");
    QTest::newRow("errors") << QString::fromLatin1(W::bVoirErreurs) << "pgErrors";
    QTest::newRow("debug") << QString::fromLatin1(W::bDebug) << "pgDebug";
}

void TestDecomptes::backFromErrorsOrDebug()
{
    QFETCH(QString, button);
    QFETCH(QString, page);
    REQUIRE_DB();
    LOAD(QStringLiteral("example10.sql"));
    auto w = wizard();
    w->openPreBenef();
    // Nothing is checked, so the focused beneficiary 100 is the one calculated.
    w->preBenefView().focusKey(Variant(100));
    w->EDateMax = QDate(2024, 12, 31);
    QSignalSpy finished(&w->run(), &CalculationRun::finished);
    w->wizard().click(ui::WizardButton::Next);
    QVERIFY(finished.wait(60000));
    QCOMPARE(w->wizard().currentPage(), QStringLiteral("pgSummary"));
    // Both extra pages once open, then Back from the one under test.
    w->wizard().clickCustomButton(QString::fromLatin1(W::bDebug));
    // Returns to the summary, from where the button of the other page can be clicked.
    w->wizard().click(ui::WizardButton::Back);
    w->wizard().clickCustomButton(QString::fromLatin1(W::bVoirErreurs));
    QCOMPARE(w->wizard().currentPage(), QStringLiteral("pgErrors"));
    QVERIFY(w->review().errorsOpen());
    // The late sale's row is a notice; the others are errors.
    int notices = 0;
    // The rows are told apart by isNotice(), so the test does not depend on where the late sale
    // stands in the list.
    for (int row = 0; row < w->review().errors().rowCount(); ++row)
        notices += w->review().isNotice(row) ? 1 : 0;
    QCOMPARE(notices, 1);
    // The summary is where the buttons are, so Back comes before the click on the page under test.
    w->wizard().click(ui::WizardButton::Back);
    w->wizard().clickCustomButton(button);
    QCOMPARE(w->wizard().currentPage(), page);
    QVERIFY(w->wizard().isPageVisible(page));
    // Back goes to the summary from either page and not to the neighbour in the page order, and it
    // hides both extra pages, including the one opened earlier.
    w->wizard().click(ui::WizardButton::Back);
    QCOMPARE(w->wizard().currentPage(), QStringLiteral("pgSummary"));
    QVERIFY(!w->wizard().isPageVisible(QStringLiteral("pgErrors")));
    QVERIFY(!w->wizard().isPageVisible(QStringLiteral("pgDebug")));
}

void TestDecomptes::buttonsByPage()
{
    REQUIRE_DB();
    LOAD(QStringLiteral("example3.sql"));
    auto w = wizard();
    ui::WizardModel &m = w->wizard();
    // Reads the flag of the wizard model, so no window has to be shown.
    auto visible = [&m](const char *name) { return m.customButton(QLatin1String(name)).visible; };
    QVERIFY(visible(W::bPreFlight));
    QVERIFY(!visible(W::bDebug) && !visible(W::bEtatsSynthese) && !visible(W::bVoirErreurs));
    // Either way of making Help unreachable is accepted: disabled or hidden.
    QVERIFY(!m.isButtonEnabled(ui::WizardButton::Help) || !m.button(ui::WizardButton::Help).visible);
    QVERIFY(runThroughWizard(*w));
    QVERIFY(!visible(W::bPreFlight));
    QVERIFY(visible(W::bDebug) && visible(W::bEtatsSynthese));
    QVERIFY(m.isCustomButtonEnabled(QLatin1String(W::bEtatsSynthese)));
    // States the condition for the next two checks: without rows in tmperrors there is neither a
    // button nor a panel.
    QCOMPARE(statementrun::rows(*m_db, "SELECT count(*) FROM tmperrors"), QStringList{"0"});
    QVERIFY(!visible(W::bVoirErreurs));
    QVERIFY(!m.isInfoPanelVisible());

    // With an error row the summary shows the button and the info panel, whose link opens
    // the error page.
    QVERIFY(statementrun::rows(*m_db, "INSERT INTO tmperrors (typ, msg) VALUES ('MVT', 'x')")
                .isEmpty());
    // The error row was inserted behind the wizard's back. Leaving the summary and coming back
    // makes it look at tmperrors again.
    QVERIFY(m.setCurrentPage(QStringLiteral("pgAllDone")));
    QVERIFY(m.setCurrentPage(QStringLiteral("pgSummary")));
    QVERIFY(visible(W::bVoirErreurs));
    QVERIFY(m.isInfoPanelVisible());
    QCOMPARE(m.infoPanelText(), QStringLiteral("Des erreurs ont été détectées !"));
    m.clickInfoPanel();
    QCOMPARE(m.currentPage(), QStringLiteral("pgErrors"));
    // The link opens the page with the list already read.
    QCOMPARE(w->review().errors().rowCount(), 1);
}

// The start date counts only when recalculating; when printing since the last closure each
// contract has its own start, so the field must be disabled.
void TestDecomptes::startDateDisabledSinceLastClosure()
{
    REQUIRE_DB();
    // The window takes over the wizard, and its widgets and the wizard's values have to agree
    // after every click.
    TFDecomptes window(wizard());
    QVERIFY(window.rbPrintFromLastClosure->isChecked());
    QVERIFY(!window.EDateMin->isEnabled());
    window.rbRecalculate->click();
    QVERIFY(!window.wizard().printFromLastClosure());
    QVERIFY(window.EDateMin->isEnabled());
    window.rbPrintFromLastClosure->click();
    QVERIFY(!window.EDateMin->isEnabled());
    // The choice handed to the run must follow the radio buttons, not only the state of the date
    // field.
    QVERIFY(window.wizard().choice().recalculate == false);
}

void TestDecomptes::storedValuesComeBack()
{
    m_db.reset();
    // An ini file in a folder of its own, so the test reads back only what it has written.
    QTemporaryDir folder;
    QSettings settings(folder.filePath("mirvo.ini"), QSettings::IniFormat);
    {
        auto w = wizard();
        // Defaults of a first opening.
        w->loadForm(settings);
        QCOMPARE(w->EPdfPath, QStringLiteral("/home/user/Documents"));
        QCOMPARE(w->EDateDecompte, QDate(2025, 1, 15));
        // True by default, so the false stored below is a value that really differs.
        QVERIFY(w->ckShowSummary);
        w->EPdfPath = QStringLiteral("/tmp/pdf");
        w->EDateMin = QDate(2024, 1, 1);
        w->EDateMax = QDate(2024, 6, 30);
        w->ckShowSummary = false;
        w->ckMasquerLignesARemunerationNulle = true;
        w->ESousTitre = QStringLiteral("Premier semestre");
        w->ESousTitreEn = QStringLiteral("First half");
        w->ckViewPeriods = true;
        // Set to the opposite of its default so that the last check can tell "not stored" from
        // "stored".
        w->ckMasquerLignesATauxZero = false; // not kept
        w->saveForm(settings);
    }
    // A new wizard that shares nothing with the first but the ini file, so its values can come
    // only from there.
    auto w = wizard();
    w->loadForm(settings);
    QCOMPARE(w->EPdfPath, QStringLiteral("/tmp/pdf"));
    QCOMPARE(w->EDateMin, QDate(2024, 1, 1));
    QCOMPARE(w->EDateMax, QDate(2024, 6, 30));
    QCOMPARE(w->ckShowSummary, false);
    QCOMPARE(w->ckMasquerLignesARemunerationNulle, true);
    QCOMPARE(w->ESousTitre, QStringLiteral("Premier semestre"));
    QCOMPARE(w->ESousTitreEn, QStringLiteral("First half"));
    QCOMPARE(w->ckViewPeriods, true);
    // Back at true, its default, although the first wizard had it at false when saving.
    QCOMPARE(w->ckMasquerLignesATauxZero, true);
}

void TestDecomptes::allChecksOnlyVisibleRows()
{
    REQUIRE_DB();
    LOAD(QStringLiteral("example3.sql"));
    TFDecomptes window(wizard());
    grid::GridView &view = window.GPreBenef->view();
    QCOMPARE(view.viewCount(), 4); // Ann, Bob, Cy, Di
    // The letter "o" is found in Bob but not in Ann, Cy or Di.
    view.setColumnFilter(QStringLiteral("nom"), grid::FilterOperator::Contains, QStringLiteral("o"));
    QCOMPARE(view.viewCount(), 1); // Bob
    // With the filter on, "Tous" reaches Bob only; the three hidden rows must stay unchecked, or
    // they would be calculated without the user having seen them.
    window.BPreAll->click();
    QCOMPARE(window.wizard().chosenBeneficiaries(), QList<int>{32});
    view.clearFilter();
    // "Sélection" checks the focused row beside the others, "Aucun" clears them all.
    window.GPreBenef->setFocusedRow(0);
    window.BPreSelected->click();
    // Bob's check has outlived the filter. He comes first because he was checked first: the list
    // follows the order of checking, not that of the grid.
    QCOMPARE(window.wizard().chosenBeneficiaries(), QList<int>({32, 31}));
    window.BPreNone->click();
    QCOMPARE(window.wizard().chosenBeneficiaries(), QList<int>{31}); // the focused one
}

// --- Calculation runs

void TestDecomptes::barsFollowNotices()
{
    REQUIRE_DB();
    LOAD(QStringLiteral("example3.sql"));
    // The run is used without a wizard, as its progress depends on the server's notices alone.
    auto run = statementrun::make(*m_db, *m_notifier);
    QStringList contracts;
    QStringList statuses;
    // The signal comes more often than a given text changes, so only a value that differs from the
    // last one is kept. This leaves the sequence of texts the user would see.
    connect(run.get(), &CalculationRun::progressChanged, this, [&] {
        const QString text = run->progress().pbCtr.text;
        if (!text.isEmpty() && (contracts.isEmpty() || contracts.last() != text))
            contracts << text;
        const QString status = run->progress().lSubStatus;
        if (!status.isEmpty() && (statuses.isEmpty() || statuses.last() != status))
            statuses << status;
    });
    QVERIFY(statementrun::calculate(*run, statementrun::choice({31, 32}, QDate(2024, 12, 31))));
    const QStringList count = statementrun::rows(*m_db, "SELECT count(*) FROM tmpctr");
    QVERIFY(!contracts.isEmpty());
    // The same number goes to both places: with two contracts the last text is "2 / 2", which
    // means the bar has reached its end.
    QCOMPARE(contracts.last(), QStringLiteral("%1 / %1").arg(count.first()));
    // Two beneficiaries were asked for, and the gauge counts the same two.
    QCOMPARE(run->progress().ProgBar.text, QStringLiteral("2 / 2"));
    QCOMPARE(run->progress().gaugeMaximum, 2);
    QCOMPARE(statuses.first(), QStringLiteral("Préparation"));
    QCOMPARE(statuses.last(), QStringLiteral("Terminé"));
    QVERIFY(run->progress().LAd.contains(QLatin1String("2")));
}

void TestDecomptes::paramsAndDates()
{
    REQUIRE_DB();
    LOAD(QStringLiteral("example3.sql"));
    auto w = wizard();
    w->openPreBenef();
    // Checked one at a time by key, so that Cy and Di stay out of the run.
    for (int key : {31, 32}) {
        QVERIFY(w->preBenefView().focusKey(Variant(key)));
        w->BPreSelectedClick();
    }
    // Since the last closure: the start date shown does not count.
    w->EDateMin = QDate(2024, 10, 1);
    w->EDateMax = QDate(2024, 12, 31);
    QCOMPARE(w->choice().recalculate, false);
    // 1900-01-01 is sent in place of the date on the screen, so a start date left over in the
    // field cannot cut sales off.
    QCOMPARE(CalculationRun::effectiveDateMin(w->choice()), QDate(1900, 1, 1));
    // An empty list still gives a valid PostgreSQL array.
    QCOMPARE(CalculationRun::arrayLiteral({}), QStringLiteral("{}"));
    QCOMPARE(CalculationRun::arrayLiteral({31, 32}), QStringLiteral("{31,32}"));
    QSignalSpy finished(&w->run(), &CalculationRun::finished);
    w->wizard().click(ui::WizardButton::Next);
    QVERIFY(finished.wait(60000));
    const int id = w->run().idCalculation();
    // The key exists from the start of the run and finds its row in the table of calculations.
    QVERIFY(id > 0);
    // The row records the start date as it stood on the screen together with "Force StartDate =
    // False", which says that it was not applied. A run that went well has "Ok" as reason and an
    // end time.
    QCOMPARE(statementrun::rows(*m_db, QStringLiteral(
                                           "SELECT username = session_user, params, reason, "
                                           "stopped IS NOT NULL FROM calculations "
                                           "WHERE idcalculation = %1")
                                           .arg(id)),
             QStringList{"t|Force StartDate = False, StartDate = 2024-10-01, EndDate = "
                         "2024-12-31|Ok|t"});
    // Every contract of the beneficiaries ("{}" limits nothing), from its own last closure,
    // with the run's key.
    QCOMPARE(statementrun::rows(*m_db, QStringLiteral("SELECT idcontrat, datedebutdecompte, "
                                                      "datefindecompte, idcalculation = %1 "
                                                      "FROM tmpctr ORDER BY idcontrat")
                                           .arg(id)),
             QStringList({"31|2024-07-01|2024-12-31|t", "32|2024-07-01|2024-12-31|t"}));
    // These are the balances the closure tests start from: Ann 0.00 and 40.00, Bob -130.00 and
    // 0.00.
    QCOMPARE(statementrun::rows(*m_db, "SELECT idbeneficiaire, idcontrat, nsolde FROM tmpbenef "
                                       "ORDER BY 1, 2"),
             QStringList({"31|31|0.00", "31|32|40.00", "32|31|-130.00", "32|32|0.00"}));
    // The summary, the closure and the run have to hold the same key, because the closure refuses
    // work tables filled by another calculation.
    QCOMPARE(w->shownCalculation(), id);
    QCOMPARE(w->closure().calculation(), id);
    QVERIFY(!w->lTime2.isEmpty());
}

void TestDecomptes::focusedRowWhenNoneChecked_data()
{
    // The choice of the focused row belongs to the wizard, so it must come out the same whichever
    // module calculates.
    QTest::addColumn<bool>("newModule");
    QTest::newRow("new module") << true;
    QTest::newRow("old module") << false;
}

void TestDecomptes::focusedRowWhenNoneChecked()
{
    QFETCH(bool, newModule);
    REQUIRE_DB();
    LOAD(QStringLiteral("example3.sql"));
    auto w = wizard();
    w->openPreBenef();
    QVERIFY(w->preBenefView().focusKey(Variant(32)));
    w->ckUseNewCalculator = newModule;
    // With nothing checked, the focused row stands for the choice.
    QCOMPARE(w->chosenBeneficiaries(), QList<int>{32});
    w->EDateMax = QDate(2024, 12, 31);
    // Started through the helper with the wizard's own run and choice, so no page change is
    // involved.
    QVERIFY(statementrun::calculate(w->run(), w->choice()));
    // One row only: had the empty selection been taken as "everybody", the other beneficiaries
    // would be listed too.
    QCOMPARE(statementrun::rows(*m_db, "SELECT idbeneficiaire, soldectr FROM tmplistebenefs"),
             QStringList{"32|-130.00"});
}

// Runs the same choice through both modules and compares whole rows, so that a column that differs
// anywhere makes the test fail.
void TestDecomptes::bothModulesSameRows()
{
    REQUIRE_DB();
    LOAD(QStringLiteral("example3.sql"));
    // Whole rows as JSON, less the generated keys and the run's key, which differ between two runs
    // that agree. The letter in front says which table a row comes from.
    const QString all = QStringLiteral(
        "SELECT 'L', to_jsonb(t)::text FROM tmplistebenefs t UNION ALL "
        "SELECT 'C', (to_jsonb(t) - 'idtmpctr' - 'idcalculation')::text FROM tmpctr t UNION ALL "
        "SELECT 'V', (to_jsonb(t) - 'idtmpven')::text FROM tmpven t UNION ALL "
        "SELECT 'B', (to_jsonb(t) - 'idtmpbenef')::text FROM tmpbenef t UNION ALL "
        "SELECT 'E', (to_jsonb(t) - 'ser')::text FROM tmperrors t ORDER BY 1, 2");
    auto run = statementrun::make(*m_db, *m_notifier);
    CalculationRun::Choice c = statementrun::choice({31, 32}, QDate(2024, 12, 31));
    QVERIFY(statementrun::calculate(*run, c));
    const QStringList fromNew = statementrun::rows(*m_db, all);
    QCOMPARE(fromNew.size(), 10); // 2 beneficiaries, 2 contracts, 2 pieces, 4 shares
    // The only change to the choice: beneficiaries and dates stay the same, so any difference
    // comes from the module.
    c.newModule = false;
    QVERIFY(statementrun::calculate(*run, c));
    QCOMPARE(statementrun::rows(*m_db, all), fromNew);
    // A failed run of the old module leaves the previous results whole.
    c.beneficiaries = {999};
    // Beneficiary 999 does not exist in the example, so the run has nobody to calculate and fails.
    QVERIFY(!statementrun::calculate(*run, c));
    QCOMPARE(run->progress().LStatus, QStringLiteral("Aucun bénéficiaire à calculer."));
    // The results of the run before are still there, so the failed one has not emptied the work
    // tables.
    QCOMPARE(statementrun::rows(*m_db, all), fromNew);
}

void TestDecomptes::longErrorCutTo200()
{
    REQUIRE_DB();
    LOAD(QStringLiteral("example3.sql"));
    // A statement function that fails with a long text.
    QCOMPARE(m_db->exec(QStringLiteral(
                 "SET search_path = mirvo, public; CREATE OR REPLACE FUNCTION "
                 "processdecomptesnew(idbeneficiaires integer[], idcontrats integer[], "
                 "forcedatedebut boolean, datemin date, datemax date) RETURNS integer "
                 "LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION '%', repeat('abcdefghij', 30); "
                 "END $$")),
             QString());
    auto run = statementrun::make(*m_db, *m_notifier);
    QVERIFY(!statementrun::calculate(*run, statementrun::choice({31}, QDate(2024, 12, 31))));
    // The same 300 characters as the function raises: ten letters, thirty times.
    const QString text = QString(QStringLiteral("abcdefghij")).repeated(30);
    // The user sees the full text; only the copy in the table of calculations is cut to its first
    // 200 characters.
    QCOMPARE(run->progress().LStatus, text);
    QCOMPARE(run->finalResult(), int(CalculationRun::Failed));
    QCOMPARE(statementrun::rows(*m_db, QStringLiteral("SELECT reason, stopped IS NOT NULL FROM "
                                                      "calculations WHERE idcalculation = %1")
                                           .arg(run->idCalculation())),
             QStringList{text.left(200) + QStringLiteral("|t")});
}

void TestDecomptes::interruptLeavesCancelText()
{
    REQUIRE_DB();
    LOAD(QStringLiteral("example3.sql"));
    // Taken before the run starts, so that the run is certain to be held and the test does not
    // depend on its speed.
    TestServer::PgConnPtr blocker = lockPaidSales();
    auto w = wizard();
    w->openPreBenef();
    w->BPreAllClick();
    w->EDateMax = QDate(2024, 12, 31);
    QSignalSpy finished(&w->run(), &CalculationRun::finished);
    w->wizard().click(ui::WizardButton::Next);
    QCOMPARE(w->wizard().currentPage(), QStringLiteral("pgProgress"));
    // Waits until a notice shows that the server is at work; an interruption sent earlier would
    // test something else.
    QTRY_COMPARE(w->run().progress().lSubStatus, QStringLiteral("Préparation"));
    QVERIFY(w->run().isRunning());
    // Going back while the run is under way is not allowed.
    QVERIFY(!w->wizard().isButtonEnabled(ui::WizardButton::Back));
    w->run().interrupt();
    // The lock is still held here, so the run can have ended only through the interruption.
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toBool(), false);
    // The lock must go before the tables are looked at, or the test could wait on its own second
    // session.
    PQclear(PQexec(blocker.get(), "ROLLBACK"));
    // A run that was interrupted does not lead to the summary: the page stays so that the user can
    // read the text.
    QCOMPARE(w->wizard().currentPage(), QStringLiteral("pgProgress"));
    // PostgreSQL's own message for a cancelled statement, shown as it came and kept as the reason
    // in the table.
    QCOMPARE(w->run().progress().LStatus,
             QStringLiteral("canceling statement due to user request"));
    QCOMPARE(statementrun::rows(*m_db, QStringLiteral("SELECT reason, stopped IS NOT NULL FROM "
                                                      "calculations WHERE idcalculation = %1")
                                           .arg(w->run().idCalculation())),
             QStringList{"canceling statement due to user request|t"});
    // Nothing of the interrupted run stays: the tables are as before it.
    QCOMPARE(statementrun::rows(*m_db, "SELECT count(*) FROM tmpctr"), QStringList{"0"});
}

void TestDecomptes::closingDuringRunStopsIt()
{
    REQUIRE_DB();
    LOAD(QStringLiteral("example3.sql"));
    TestServer::PgConnPtr blocker = lockPaidSales();
    // Made with new because the window deletes itself when closed; the QPointer turns null at that
    // moment, which the last line waits for.
    QPointer<TFDecomptes> window = new TFDecomptes(wizard());
    window->show();
    window->BPreAll->click();
    window->EDateMax->setDate(QDate(2024, 12, 31));
    window->frame()->buttonWidget(ui::WizardButton::Next)->click();
    QTRY_COMPARE(window->wizard().run().progress().lSubStatus, QStringLiteral("Préparation"));
    // Read before closing, since the window and its run may be gone afterwards.
    const int id = window->wizard().run().idCalculation();
    // The window accepts the closing in the middle of a run instead of refusing it, so it has to
    // stop the run itself.
    QVERIFY(window->close());
    PQclear(PQexec(blocker.get(), "ROLLBACK"));
    // The row must have its end time although the window is closed; otherwise the next start would
    // warn of a run that no longer exists.
    QCOMPARE(statementrun::rows(*m_db, QStringLiteral("SELECT reason, stopped IS NOT NULL FROM "
                                                      "calculations WHERE idcalculation = %1")
                                           .arg(id)),
             QStringList{"canceling statement due to user request|t"});
    // Qt deletes such a window from the event loop, so the check has to let events run.
    QTRY_VERIFY(window.isNull());
}

void TestDecomptes::secondRunOfSameRoleRefused()
{
    REQUIRE_DB();
    LOAD(QStringLiteral("example3.sql"));
    TestServer::PgConnPtr blocker = lockPaidSales();
    auto first = statementrun::make(*m_db, *m_notifier);
    const CalculationRun::Choice c = statementrun::choice({31}, QDate(2024, 12, 31));
    // Listens to the first run from the start, because its end is awaited only after the second
    // one has been refused.
    QSignalSpy firstEnded(first.get(), &CalculationRun::finished);
    QVERIFY(first->start(c));
    // The first run must really be busy in the server before the second one is tried.
    QTRY_COMPARE(first->progress().lSubStatus, QStringLiteral("Préparation"));
    // The same role in another window: warned of the running calculation, then refused by
    // the server, whose text it shows.
    auto second = statementrun::make(*m_db, *m_notifier);
    // The recorder gives back queued answers in place of a dialog, so the answer has to be queued
    // before the question comes.
    m_notifier->queueConfirm(ConfirmResult::Yes);
    QVERIFY(second->confirmStart());
    // Answering Yes only passes the warning; the server still refuses a second run for the same
    // role.
    QVERIFY(!statementrun::calculate(*second, c));
    QCOMPARE(second->progress().LStatus,
             QStringLiteral("Un calcul de décomptes est déjà en cours pour l'utilisateur %1.")
                 .arg(TestServer::passwordUser()));
    first->interrupt();
    QVERIFY(firstEnded.wait(30000));
    PQclear(PQexec(blocker.get(), "ROLLBACK"));
    // Neither the refused run nor the interrupted one may leave a row without an end time.
    QCOMPARE(statementrun::rows(*m_db, "SELECT count(*) FROM calculations WHERE stopped IS NULL"),
             QStringList{"0"});
}

// The guard looks for calculations without an end time, which the test inserts by hand instead of
// starting real ones.
void TestDecomptes::guardAsksAboutOwnRunOnly()
{
    REQUIRE_DB();
    LOAD(QStringLiteral("example3.sql"));
    auto run = statementrun::make(*m_db, *m_notifier);
    // Another role's unfinished run shares no table with this one.
    QVERIFY(statementrun::rows(*m_db, "INSERT INTO calculations (username, params) "
                                      "VALUES ('autre', 'x')")
                .isEmpty());
    QVERIFY(run->confirmStart());
    // No call at all, not even a message: the run of another role is passed over in silence.
    QVERIFY(m_notifier->calls().isEmpty());
    // This role's own unfinished run: the question, Cancel keeps it, Yes records who went on.
    const QString own = statementrun::rows(*m_db, "INSERT INTO calculations (username, params, "
                                                  "started) VALUES (session_user, 'x', "
                                                  "'2024-05-06 07:08:09') RETURNING idcalculation")
                            .first();
    m_notifier->queueConfirm(ConfirmResult::Cancel);
    // Cancel means that the new run does not start.
    QVERIFY(!run->confirmStart());
    const QString question = m_notifier->texts(RecordingNotifier::Kind::Confirm).first();
    // Only the beginning is compared: the name of the role and the start time, which was given a
    // fixed value in the insert so that the text is known.
    QVERIFY2(question.startsWith(QStringLiteral("Un calcul a été lancé par %1 le 2024-05-06 "
                                                "07:08:09.\r\n")
                                     .arg(TestServer::passwordUser())),
             qPrintable(question));
    m_notifier->queueConfirm(ConfirmResult::Yes);
    QVERIFY(run->confirmStart());
    // Yes writes the name of the user who went on into the old calculation's row.
    QCOMPARE(statementrun::rows(*m_db, "SELECT interrupt_username = session_user FROM "
                                       "calculations WHERE idcalculation = " + own),
             QStringList{"t"});
    // A wizard whose user declines stays on the welcome page.
    auto w = wizard();
    w->openPreBenef();
    // The old row still has no end time, so the wizard asks again and gets this Cancel.
    m_notifier->queueConfirm(ConfirmResult::Cancel);
    w->wizard().click(ui::WizardButton::Next);
    QCOMPARE(w->wizard().currentPage(), QStringLiteral("pgWelcome"));
    QVERIFY(!w->run().isRunning());
}

// Covers a failure in a step that comes before the statement function, which has to be reported
// and recorded like one inside it.
void TestDecomptes::preparationFailureStopsRow()
{
    REQUIRE_DB();
    LOAD(QStringLiteral("example3.sql"));
    // The run is built by hand here to give it its own settings, so it also needs a session
    // function that sets the search path.
    auto session = [](db::Connection &connection) {
        connection.exec(QStringLiteral("SELECT set_config('search_path', 'mirvo,public', false)"));
    };
    CalculationRun::Settings settings;
    // A division by zero gives an error of the server itself, in a step that normally prepares the
    // castings.
    settings.recalculCastings = [this] { m_db->connection().exec(QStringLiteral("SELECT 1/0")); };
    CalculationRun run(m_db->connection(), *m_notifier, m_db->params(), session, settings);
    // The failure comes back from start() directly; there is no finished signal to wait for.
    QVERIFY(!run.start(statementrun::choice({31}, QDate(2024, 12, 31))));
    QVERIFY(!run.isRunning());
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Error),
             QStringList{"division by zero"});
    QCOMPARE(run.progress().LStatus, QStringLiteral("division by zero"));
    // The row already existed when the step failed, so it must be given the reason and an end
    // time.
    QCOMPARE(statementrun::rows(*m_db, "SELECT reason, stopped IS NOT NULL FROM calculations"),
             QStringList{"division by zero|t"});
}

// --- Review pages

void TestDecomptes::twoCompaniesTwoGroupsDecisionsReset()
{
    REQUIRE_DB();
    LOAD(QStringLiteral("example3.sql"));
    // Ann also holds contract 36 of company 1.
    QCOMPARE(m_db->exec(QStringLiteral(
                 "SET search_path = mirvo, public; "
                 "INSERT INTO contrats (idcontrat, numero, nomexterne, idsociete, lettrage, idad, "
                 "datedernierecloture) VALUES (36, 'C36', 'K6', 1, 'E', 1, '2024-06-30'); "
                 "INSERT INTO paliers (idpalier, idcontrat, isdefault, name, qpp1) "
                 "VALUES (360, 36, true, 'Défaut', 10); "
                 "INSERT INTO canauxvente (idcanalvente, idcontrat, idbaseprix) VALUES (361, 36, 2); "
                 "INSERT INTO castings (idcontrat, idsupport, proratan, proratad) "
                 "VALUES (36, 71, 100, 100); "
                 "INSERT INTO liencontratbenef (idliencontratbenef, idcontrat, idbeneficiaire, "
                 "proratan, proratad) VALUES (361, 36, 31, 1, 1)")),
             QString());
    auto w = wizard();
    QVERIFY(runThroughWizard(*w));
    StatementReview &review = w->review();
    grid::GridView &view = review.summaryView();
    QCOMPARE(view.groupLevelCount(), 1);
    // The two groups match the two companies, 1 and 3, for which there are results.
    QCOMPARE(int(view.topGroups().size()), 2);
    // Ann appears once for each company, so a row has to be found by both keys.
    const int annLabel = rowOf(*w, 31, 1);
    const int ann3 = rowOf(*w, 31, 3);
    QVERIFY(annLabel >= 0 && ann3 >= 0);
    QCOMPARE(review.benef().result().text(annLabel, u"nomsociete"), QStringLiteral("Label"));
    QCOMPARE(review.benef().result().text(ann3, u"nomsociete"), QStringLiteral("Société 3"));
    // Each row has its own decision and check.
    review.payButtonClicked(annLabel, 2);
    // The decision is the number of the button less one: button 2 gave 1 for the first row, and
    // button 0 gives -1 here.
    review.payButtonClicked(ann3, 0);
    view.setRowSelected(ann3, true);
    // Only the checked row is handed on, with its own company and decision, though both rows were
    // given a decision.
    QCOMPARE(review.checkedRows().size(), 1);
    QCOMPARE(review.checkedRows().first().idsociete, 3);
    QCOMPARE(review.checkedRows().first().decision, -1);
    QCOMPARE(review.benef().decision(annLabel), 1);
    // The results read again: every row "Selon seuil", nothing checked.
    w->ChargerResultatsClick();
    // Reading the results again does not start a run: the page and the key of the calculation stay
    // the same.
    QCOMPARE(w->wizard().currentPage(), QStringLiteral("pgSummary"));
    QCOMPARE(w->shownCalculation(), w->run().idCalculation());
    // The decision is kept as a number and shown as a text, and both have to be reset.
    const int paiement = review.benef().fieldIndex(u"paiement");
    for (int row = 0; row < review.benef().rowCount(); ++row) {
        QCOMPARE(review.benef().decision(row), 0);
        QCOMPARE(review.benef().text(row, paiement), QStringLiteral("Selon seuil"));
    }
    QCOMPARE(review.checkedCount(), 0);
}

void TestDecomptes::decisionButtons()
{
    REQUIRE_DB();
    LOAD(QStringLiteral("example3.sql"));
    TFDecomptes window(wizard());
    window.resize(1280, 800);
    window.show();
    QVERIFY(runThroughWizard(window.wizard()));
    grid::DataGrid *grid = window.Gresume;
    const int paiement = window.wizard().review().benef().fieldIndex(u"paiement");
    // The order of the clicks ends on button 1, so "Selon seuil" is also seen to come back after
    // another decision, not just as the initial text.
    const QList<QPair<int, QString>> clicks = {
        {0, "Ne pas payer"}, {2, "Payer"}, {1, "Selon seuil"}};
    for (const auto &[button, label] : clicks) {
        // The signal is sent directly, which spares the test from having to find the button's
        // place on the screen.
        emit grid->rowButtonClicked(0, button);
        QCOMPARE(window.wizard().review().benef().text(0, paiement), label);
    }
    QPushButton *next = window.frame()->buttonWidget(ui::WizardButton::Next);
    QVERIFY(!next->isEnabled());
    window.BAll->click();
    QVERIFY(next->isEnabled());
    window.BNone->click();
    QVERIFY(!next->isEnabled());
    // A decision alone did not enable Next; a checked row does, whichever way it gets checked.
    grid->view().toggleRowSelected(1);
    QVERIFY(next->isEnabled());

    // An empty error list says so (the page is reached here without its hidden button).
    window.wizard().wizard().setPageVisible(QStringLiteral("pgErrors"), true);
    window.wizard().wizard().setCurrentPage(QStringLiteral("pgErrors"));
    QCOMPARE(window.wizard().wizard().currentPage(), QStringLiteral("pgErrors"));
    QVERIFY(window.lNoErrors->isVisible());
    QVERIFY(statementrun::rows(*m_db, "INSERT INTO tmperrors (typ, msg) VALUES ('MVT', 'x')")
                .isEmpty());
    // The list on the page was read before the row was inserted, so the page is left and opened
    // again through its button.
    window.frame()->buttonWidget(ui::WizardButton::Back)->click();
    window.frame()->customButtonWidget(QLatin1String(W::bVoirErreurs))->click();
    QCOMPARE(window.wizard().wizard().currentPage(), QStringLiteral("pgErrors"));
    // The label and the list must not contradict each other once there is a row.
    QVERIFY(!window.lNoErrors->isVisible());
    QCOMPARE(window.gErrors->view().viewCount(), 1);
}

void TestDecomptes::previewJoinPoint()
{
    REQUIRE_DB();
    LOAD(QStringLiteral("example3.sql"));
    {
        // Without the printed statement the window shows no preview buttons.
        TFDecomptes window(wizard());
        QVERIFY(!window.Gresume->view().column(window.Gresume->view().columnIndex(u"apercu"))
                     .visible);
    }
    auto w = wizard();
    QStringList asked;
    // Set before the window is made from the wizard, since the window shows or hides the column
    // according to it.
    w->review().previewStatement = [&asked](const StatementReview::Row &row, QChar letter) {
        asked << QStringLiteral("%1/%2/%3/%4").arg(row.idbeneficiaire).arg(row.idsociete)
                     .arg(row.decision).arg(letter);
    };
    // The wizard now belongs to the window and w is null; from here on it is reached through
    // window.wizard().
    TFDecomptes window(std::move(w));
    window.resize(1280, 800);
    window.show();
    QVERIFY(runThroughWizard(window.wizard()));
    grid::DataGrid *grid = window.Gresume;
    const int apercu = grid->view().columnIndex(u"apercu");
    QVERIFY(grid->view().column(apercu).visible);
    const int row = rowOf(window.wizard(), 32, 3);
    // Button 2 gives the decision 1, which the preview has to receive: it is the third number of
    // the expected texts.
    window.wizard().review().payButtonClicked(row, 2);
    // Turns the result row and the field into a cell of the tree, whose column numbers differ from
    // those of the grid.
    const QModelIndex cell = grid->model()->indexOfRow(row).siblingAtColumn(
        grid->model()->modelColumn(apercu));
    // The signal carries a row and a button but no column. The current cell makes the two clicks
    // below count as preview buttons and not as decisions.
    grid->treeView()->setCurrentIndex(cell);
    emit grid->rowButtonClicked(row, 0);
    emit grid->rowButtonClicked(row, 1);
    // Button 0 stands for the letter A and button 1 for M; the rest is Bob, company 3, decision 1.
    QCOMPARE(asked, QStringList({"32/3/1/A", "32/3/1/M"}));
}

void TestDecomptes::errorDoubleClicks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("opened"); // key:id narrowed-sale tab, or empty
    // Row 0 has every key filled and row 1 only a contract. A -1 means that the opened sheet was
    // not asked for that step.
    QTest::newRow("sale") << "idvente" << 0 << "idvente:21 -1 -1";
    QTest::newRow("contract") << "contrat" << 0 << "idcontrat:31 -1 -1";
    QTest::newRow("contract key") << "idcontrat" << 0 << "idcontrat:31 -1 -1";
    // A distributor type has no sheet of its own here: the contract opens, on the tab with index
    // 1.
    QTest::newRow("distributor type") << "typedistributeur" << 0 << "idcontrat:31 -1 1";
    // The title's sheet is also narrowed to sale 21, so the user sees the sale in error and not
    // all the sales of the title.
    QTest::newRow("title") << "titre" << 0 << "idtitre:7100 21 -1";
    QTest::newRow("support") << "support" << 0 << "idsupport:71 21 -1";
    // A field without a record behind it opens nothing.
    QTest::newRow("message") << "msg" << 0 << "";
    // Row 1 has no title and no sale, and a null key must not open an empty sheet.
    QTest::newRow("no title") << "titre" << 1 << "";
    QTest::newRow("no sale") << "idvente" << 1 << "";
}

void TestDecomptes::errorDoubleClicks()
{
    QFETCH(QString, field);
    QFETCH(int, row);
    QFETCH(QString, opened);
    REQUIRE_DB();
    LOAD(QStringLiteral("example3.sql"));
    TestHost host;
    WindowRegistry &registry = WindowRegistry::instance();
    // The host must be there before the double click, because the registry hands it the sheets to
    // show.
    registry.setHost(&host);
    for (const char *key : {"idvente", "idcontrat", "idtitre", "idsupport"})
        registry.registerRecordSheet(QString::fromLatin1(key), [key](int id) {
            return new TestSheet(QString::fromLatin1(key), id);
        });
    QCOMPARE(m_db->exec(QStringLiteral(
                 "SET search_path = mirvo, public; "
                 "INSERT INTO titres (idtitre, nom) VALUES (7100, 'Titre 7100'); "
                 "INSERT INTO tmperrors (idvente, idcontrat, iddistributeur, idtypedistributeur, "
                 "idpays, idtitre, idsupport, qte, montant, typ, msg) VALUES "
                 "(21, 31, 1, 1, 250, 7100, 71, 100, 2000, 'CANAL', 'Aucun canal'), "
                 "(NULL, 32, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'PART', 'Parts')")),
             QString());
    auto w = wizard();
    // The error list reads tmperrors directly, so rows inserted by hand are enough and no run is
    // needed.
    w->review().openErrors();
    QCOMPARE(w->review().errors().rowCount(), 2);
    int processed = 0;
    // Counts the calls in place of letting events run, which keeps the test in step.
    w->review().processEvents = [&processed] { ++processed; };
    w->review().errorDoubleClick(row, field);
    QString actual;
    if (!host.windows.isEmpty()) {
        QCOMPARE(host.windows.size(), 1);
        // The cast holds because the factories registered above make nothing but TestSheet.
        auto *sheet = static_cast<TestSheet *>(host.windows.first());
        actual = QStringLiteral("%1:%2 %3 %4")
                     .arg(sheet->key)
                     .arg(sheet->id)
                     .arg(sheet->narrowed)
                     .arg(sheet->tab);
    }
    QCOMPARE(actual, opened);
    // Only the support lets pending events run, exactly once; the other fields must not.
    QCOMPARE(processed, field == QLatin1String("support") ? 1 : 0);
    // The test owns the sheets, since the host only collects them.
    qDeleteAll(host.windows);
    for (const char *key : {"idvente", "idcontrat", "idtitre", "idsupport"})
        registry.unregisterRecordSheet(QString::fromLatin1(key));
    // The registry outlives the test and the host does not, so the pointer has to be taken back.
    registry.setHost(nullptr);
}

void TestDecomptes::summaryDoubleClickOpensBeneficiary()
{
    REQUIRE_DB();
    LOAD(QStringLiteral("example3.sql"));
    TestHost host;
    WindowRegistry &registry = WindowRegistry::instance();
    registry.setHost(&host);
    registry.registerRecordSheet(QStringLiteral("idbeneficiaire"), [](int id) {
        return new TestSheet(QStringLiteral("idbeneficiaire"), id);
    });
    auto w = wizard();
    QVERIFY(runThroughWizard(*w));
    // Looked up by beneficiary and company, because the order of the summary is not that of the
    // keys.
    w->review().summaryDoubleClick(rowOf(*w, 32, 3));
    QCOMPARE(host.windows.size(), 1);
    // The key of the double-clicked row has to reach the sheet.
    QCOMPARE(static_cast<TestSheet *>(host.windows.first())->id, 32);
    qDeleteAll(host.windows);
    registry.unregisterRecordSheet(QStringLiteral("idbeneficiaire"));
    registry.setHost(nullptr);
}

void TestDecomptes::debugFilter()
{
    REQUIRE_DB();
    LOAD(QStringLiteral("example3.sql"));
    // The three texts are chosen for the filters below, and the debug page reads them without any
    // run.
    QCOMPARE(m_db->exec(QStringLiteral("SET search_path = mirvo, public; INSERT INTO debug (t) "
                                       "VALUES ('Phase Paliers'), ('paliers : 3'), ('Fin')")),
             QString());
    auto w = wizard();
    StatementReview &review = w->review();
    review.openDebug();
    grid::GridView &view = review.debugView();
    QCOMPARE(view.viewCount(), 3);
    // Found inside "Paliers" and "paliers", so the filter looks anywhere in the text and not only
    // at its beginning.
    review.setDebugFilter(QStringLiteral("alier"));
    QCOMPARE(view.viewCount(), 2);
    review.setDebugFilter(QStringLiteral("Fi"));
    QCOMPARE(view.viewCount(), 1);
    // The filter leaves the result as it is and changes only the view, so the row shown first has
    // to be translated back to its place in the result.
    QCOMPARE(review.debug().text(view.sourceRow(0), review.debug().fieldIndex(u"t")),
             QStringLiteral("Fin"));
    review.setDebugFilter(QString());
    QCOMPARE(view.viewCount(), 3);
}

void TestDecomptes::postponement()
{
    REQUIRE_DB();
    LOAD(QStringLiteral("example3.sql"));
    // Sale 22 belongs to a locked batch.
    QCOMPARE(m_db->exec(QStringLiteral(
                 "SET search_path = mirvo, public; "
                 "INSERT INTO imports (idimport, lockeddate) VALUES (900, now()), (901, NULL); "
                 "UPDATE ventes SET idimport = 900 WHERE idvente = 22; "
                 "UPDATE ventes SET idimport = 901 WHERE idvente = 21; "
                 "INSERT INTO tmperrors (idvente, typ, msg) VALUES (21, 'CANAL', 'a'), "
                 "(21, 'PRIX', 'b'), (22, 'CANAL', 'c'), (NULL, 'MVT', 'd')")),
             QString());
    // Run before and after each step to see which of the two sales has moved.
    const QString dates =
        QStringLiteral("SELECT idvente, datevente FROM ventes WHERE idvente IN (21, 22) ORDER BY 1");
    const QStringList before = statementrun::rows(*m_db, dates);
    auto w = wizard();
    StatementReview &review = w->review();
    review.openErrors();
    int asked = 0;
    // Makes the question about the date. An empty optional stands for a cancelled dialog, an
    // invalid QDate for a dialog confirmed without a date; each call is counted.
    auto answer = [&asked](std::optional<QDate> date) {
        return [&asked, date] {
            ++asked;
            return date;
        };
    };
    // Nothing selected.
    w->aPostponeSalesExecute(answer(QDate(2025, 3, 1)));
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Message),
             QStringList{"Vous devez sélectionner au moins une ligne"});
    // The user is not asked for a date when there is nothing to move.
    QCOMPARE(asked, 0);
    // A movement row alone names no sale either.
    review.errorsView().setRowSelected(3, true);
    w->aPostponeSalesExecute(answer(QDate(2025, 3, 1)));
    QCOMPARE(asked, 0);
    // Cancelled, or no date: nothing changes.
    review.errorsView().setRowSelected(0, true);
    // Rows 0 and 1 are two errors of the same sale 21, so the sale is now selected twice.
    review.errorsView().setRowSelected(1, true);
    w->aPostponeSalesExecute(answer(std::nullopt));
    w->aPostponeSalesExecute(answer(QDate()));
    // Both questions were really asked, so it is the answer that kept the dates as they were.
    QCOMPARE(asked, 2);
    QCOMPARE(statementrun::rows(*m_db, dates), before);
    // Sale 21 twice: moved once; the locked sale 22 stays, and the user is told.
    QCOMPARE(review.selectedErrorSales(), QList<int>({21, 21}));
    SalesPostponement postpone(m_db->connection());
    // Called directly to see the counts: the same key twice counts as one sale moved. This already
    // sets sale 21 to March 1.
    const SalesPostponement::Outcome once = postpone.postpone({21, 21}, QDate(2025, 3, 1));
    QCOMPARE(once.moved, 1);
    QCOMPARE(once.locked, 0);
    // Adds the sale of the locked batch to the selection, which still holds sale 21 twice and the
    // movement row.
    review.errorsView().setRowSelected(2, true);
    // Removes the message of the first step, so that the comparison sees only the new one.
    m_notifier->clear();
    w->aPostponeSalesExecute(answer(QDate(2025, 4, 2)));
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Message),
             QStringList{"1 vente(s) d'imports verrouillés n'ont pas été reportées ; 1 vente(s) "
                         "reportée(s)."});
    // Sale 21 has moved on from March 1 to April 2; sale 22 still has the date it had before the
    // test touched anything.
    QCOMPARE(statementrun::rows(*m_db, dates),
             QStringList({"21|2025-04-02", before.at(1)}));
}

void TestDecomptes::windowThroughRegistry()
{
    REQUIRE_DB();
    LOAD(QStringLiteral("example3.sql"));
    // Only the settings that every window needs; what is missing, such as the translations, must
    // switch off the matching buttons.
    DecomptesWindowSetup setup;
    setup.owner = TestServer::passwordUser();
    setup.schema = PreparationTestDb::schemaPath();
    setup.programFolder = QStringLiteral("/opt/mirvo/");
    setup.documentsFolder = QStringLiteral("/home/user/Documents");
    registerDecomptesWindow(m_db->connection(), setup);
    WindowRegistry &registry = WindowRegistry::instance();
    QVERIFY(registry.isRegistered(QStringLiteral("TFDecomptes")));
    std::unique_ptr<QWidget> made(registry.create(QStringLiteral("TFDecomptes")));
    auto *window = qobject_cast<TFDecomptes *>(made.get());
    QVERIFY(window);
    // The unique_ptr owns the window, so closing it must not delete it as well.
    made->setAttribute(Qt::WA_DeleteOnClose, false);
    QCOMPARE(window->windowTitle(), QStringLiteral("Décomptes de royalties"));
    QCOMPARE(window->GPreBenef->view().viewCount(), 4);
    QCOMPARE(window->wizard().EPdfPath, QStringLiteral("/home/user/Documents"));
    // "Reload code" stays disabled without the program's preparation; the run goes through
    // the window's own connection.
    QVERIFY(!window->frame()->customButtonWidget(QLatin1String(W::bReloadCode))->isEnabled());
    QVERIFY(runThroughWizard(window->wizard()));
    QCOMPARE(window->wizard().review().benef().rowCount(), 4);
    // Without the translations there is no preview.
    QVERIFY(!window->Gresume->view().column(window->Gresume->view().columnIndex(u"apercu"))
                 .visible);
    // The first window goes before the class is registered again with another setup.
    made.reset();

    // With them, the second preview button writes the statement's PDF into the PDF folder.
    Translations translations(m_db->connection(), *m_notifier);
    // The translations are opened before the texts of the CSV files are loaded into them.
    translations.open();
    translations.LoadTranslationsCsv(sourceDir() + QStringLiteral("/data"));
    setup.translations = &translations;
    setup.programVersion = QStringLiteral("1.2.3");
    // Registered again under the same name: the next window created has to use the new setup,
    // which shows in its preview column.
    registerDecomptesWindow(m_db->connection(), setup);
    made.reset(registry.create(QStringLiteral("TFDecomptes")));
    made->setAttribute(Qt::WA_DeleteOnClose, false);
    window = qobject_cast<TFDecomptes *>(made.get());
    QTemporaryDir pdfs;
    // Set before the button is used, so the file goes to a temporary folder and not to the default
    // one.
    window->wizard().EPdfPath = pdfs.path();
    QVERIFY(runThroughWizard(window->wizard()));
    QVERIFY(window->Gresume->view().column(window->Gresume->view().columnIndex(u"apercu"))
                .visible);
    const ImprimerDecompte::Options options = statementOptions(window->wizard());
    // No start date is passed on, because the statement is printed since the last closure.
    QCOMPARE(options.dateMin, QDate());
    QCOMPARE(options.dateMax, QDate(2024, 12, 31));
    QCOMPARE(options.pdfFolder, pdfs.path());
    // Button 1 writes the file directly, with no dialog to close.
    window->wizard().review().previewButtonClicked(rowOf(window->wizard(), 31, 3), 1);
    const QStringList written = QDir(pdfs.path()).entryList({QStringLiteral("*.pdf")});
    QCOMPARE(written.size(), 1);
    QVERIFY2(written.first().contains(QLatin1String("Ann [31]")), qPrintable(written.first()));
    // The window is destroyed here by hand because made was declared before the translations and
    // would outlive them at the end of the function.
    made.reset();
    // The registered setup points to the local translations, so it must not stay in the registry.
    registry.unregisterWindowClass(QStringLiteral("TFDecomptes"));
}

// Example 3's run in the window with the printed statement: a preview, the synthesis
// workbook, then the actions on the two checked rows of company 3: "Export Excel" without a
// description stays on its page, "Interrompre" after the first row stops the run on the log
// page, and the PDF with the closure ends on the last page with files and closed contracts.
void TestDecomptes::actionsOnCheckedRows()
{
    REQUIRE_DB();
    LOAD(QStringLiteral("example3.sql"));
    Translations translations(m_db->connection(), *m_notifier);
    translations.open();
    translations.LoadTranslationsCsv(sourceDir() + QStringLiteral("/data"));
    QTemporaryDir output;
    QTemporaryDir synthesis;
    TFDecomptes window(wizard(QDate(2025, 1, 15), false, &translations, synthesis.path()));
    // The window is a local object; if it deleted itself on closing, it would be destroyed twice.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.resize(1280, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    DecomptesWizard &w = window.wizard();
    QVERIFY(runThroughWizard(w));
    const int ann = rowOf(w, 31, 3);
    const int bob = rowOf(w, 32, 3);
    QVERIFY(ann >= 0 && bob >= 0);

    // The preview of a row, from its "Aperçu" button.
    grid::DataGrid *grid = window.Gresume;
    const int apercu = grid->view().columnIndex(u"apercu");
    QVERIFY(grid->view().column(apercu).visible);
    // As the signal gives no column, the current cell has to be in the preview column for button 0
    // to mean a preview.
    grid->treeView()->setCurrentIndex(grid->model()->indexOfRow(bob).siblingAtColumn(
        grid->model()->modelColumn(apercu)));
    emit grid->rowButtonClicked(bob, 0);
    // A QPointer, since the dialog may delete itself once it is closed.
    QPointer<report::PreviewDialog> preview = w.printer()->lastPreview();
    QVERIFY(preview);
    QVERIFY(preview->isVisible());
    QVERIFY2(w.printer()->pdfPath().contains(QStringLiteral("[32]")), qPrintable(w.printer()->pdfPath()));
    preview->close();

    // "États de synthèse" writes its workbook into the given folder.
    QPushButton *synthese = window.frame()->customButtonWidget(QLatin1String(W::bEtatsSynthese));
    QVERIFY(synthese->isVisible() && synthese->isEnabled());
    synthese->click();
    const QStringList workbooks = QDir(synthesis.path()).entryList({"*.xlsx"}, QDir::Files);
    QCOMPARE(workbooks.size(), 1);
    QFile workbook(QDir(synthesis.path()).filePath(workbooks.first()));
    QVERIFY(workbook.open(QIODevice::ReadOnly));
    // An .xlsx workbook is a ZIP archive, and these are its first two bytes.
    QCOMPARE(workbook.read(2), QByteArray("PK"));

    w.review().payButtonClicked(bob, 2);
    // Bob is checked before Ann, against the order of the grid, so that the order of the actions
    // can be seen to follow the grid.
    for (int row : {bob, ann})
        w.review().summaryView().setRowSelected(row, true);
    const QString pictures = qEnvironmentVariable("MIRVO_SCREENSHOT_DIR");
    if (!pictures.isEmpty()) {
        QTest::qWait(100);
        QVERIFY(window.grab().save(pictures + QStringLiteral("/decomptes-summary-apercu.png")));
    }
    QPushButton *next = window.frame()->buttonWidget(ui::WizardButton::Next);
    QPushButton *back = window.frame()->buttonWidget(ui::WizardButton::Back);
    next->click();
    QCOMPARE(w.wizard().currentPage(), QStringLiteral("pgActions"));
    ActionsPage *page = window.actionsPage;
    QVERIFY(page->isEnabled());
    // Rows are checked, but no action is chosen yet.
    QVERIFY(!next->isEnabled());
    QVERIFY(page->ckCloturer->isEnabled());
    QVERIFY(page->ckCloturer->toolTip().isEmpty());
    // Typing in the page must change the wizard's own value, because that is what the actions
    // read.
    page->EPdfPath->setText(output.path());
    QCOMPARE(w.EPdfPath, output.path());
    // One choice of the real addresses, on either page.
    page->ckSendEmailToRealAddress->setChecked(true);
    // The box exists on both pages for one setting, so a change on either side has to show on the
    // other.
    QVERIFY(window.ckSendEmailToRealAddress->isChecked());
    window.ckSendEmailToRealAddress->setChecked(false);
    QVERIFY(!page->ckSendEmailToRealAddress->isChecked());

    // "Export Excel" needs a description: the message, and the page stays.
    page->ckExportExcel->setChecked(true);
    // Next looks only at whether an action is chosen; the missing description is found when it is
    // clicked.
    QVERIFY(next->isEnabled());
    next->click();
    QCOMPARE(w.wizard().currentPage(), QStringLiteral("pgActions"));
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Message).last(),
             QStringLiteral("Vous devez choisir un format d'export"));
    // Taken off again, or the message would stop the runs below as well.
    page->ckExportExcel->setChecked(false);
    page->ckExportPDF->setChecked(true);
    if (!pictures.isEmpty()) {
        QTest::qWait(100);
        QVERIFY(window.grab().save(pictures + QStringLiteral("/decomptes-actions.png")));
    }

    // The rows run in grid order (by name), not in the order they were checked.
    QVERIFY(w.review().summaryView().viewRowOf(ann) < w.review().summaryView().viewRowOf(bob));

    // "Interrompre" once the first row is done: the second row gets nothing.
    ActionsLogPage *log = window.actionsLog;
    bool runningSeen = false;
    // The bar reaches 1 when the first row is done, which makes it the moment to interrupt between
    // two rows.
    const QMetaObject::Connection interrupt =
        connect(log->pb2, &QProgressBar::valueChanged, this, [&](int value) {
            if (value != 1)
                return;
            // The state of the buttons is noted here, while the run is under way, and checked
            // after it has ended.
            runningSeen = log->BInterruptExports->isEnabled() && !next->isEnabled() &&
                          !back->isEnabled();
            log->BInterruptExports->click();
        });
    // The click returns only when the actions have ended, so the interruption has to come from
    // inside, through the connection above.
    next->click();
    // The next run must go through both rows, so the interruption may not stay connected.
    disconnect(interrupt);
    QVERIFY(runningSeen);
    QCOMPARE(w.wizard().currentPage(), QStringLiteral("pgProgress2"));
    QVERIFY(!log->BInterruptExports->isEnabled());
    QString text = log->mLog2->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("Interrompu par l'utilisateur")), qPrintable(text));
    // The row that was done when the button was clicked stays done, with its log line and its
    // file.
    QVERIFY2(text.contains(QStringLiteral("(31) soc=3 : P")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("(32) soc=3")), qPrintable(text));
    QCOMPARE(QDir(output.path()).entryList({"*.pdf"}, QDir::Files).size(), 1);
    // With the run over, the user can go back and choose again.
    QVERIFY(back->isEnabled());
    back->click();
    QCOMPARE(w.wizard().currentPage(), QStringLiteral("pgActions"));

    // PDF and closure for both rows, in grid order: the last page, the files, the closure.
    page->ckCloturer->setChecked(true);
    // The PDF box is still checked from before, so each row now gets its file and its closure.
    next->click();
    text = log->mLog2->toPlainText();
    QCOMPARE(w.wizard().currentPage(), QStringLiteral("pgAllDone"));
    // Both positions are searched for in the text: Ann's has to exist and come before Bob's.
    QVERIFY2(text.indexOf(QStringLiteral("(31) soc=3 : P")) >= 0 &&
                 text.indexOf(QStringLiteral("(31) soc=3 : P")) <
                     text.indexOf(QStringLiteral("(32) soc=3 : P")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Clôture du bénéficiaire Bob (32) pour la société")),
             qPrintable(text));
    const QStringList pdfs = QDir(output.path()).entryList({"*.pdf"}, QDir::Files);
    // Two and not three, although Ann's file from the interrupted run was already there: hers was
    // written again under the same name.
    QCOMPARE(pdfs.size(), 2);
    for (const QString &pdf : pdfs) {
        QFile file(QDir(output.path()).filePath(pdf));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Every PDF file starts with these bytes, so empty files or files of another kind would be
        // noticed.
        QCOMPARE(file.read(5), QByteArray("%PDF-"));
    }
    QCOMPARE(statementrun::rows(*m_db, "SELECT idcontrat, datedernierecloture FROM contrats "
                                       "WHERE idcontrat IN (31, 32) ORDER BY 1"),
             QStringList({"31|2024-12-31", "32|2024-12-31"}));
    // Both beneficiaries have balances at the closing date, so the closure ran for the second row
    // too.
    QCOMPARE(statementrun::rows(*m_db, "SELECT idbeneficiaire, count(*) > 0 FROM benefcontrats "
                                       "WHERE datecloture = '2024-12-31' GROUP BY 1 ORDER BY 1"),
             QStringList({"31|t", "32|t"}));
    QCOMPARE(statementrun::rows(*m_db, "SELECT count(*) > 0 FROM ventespayees WHERE "
                                       "datecloture = '2024-12-31'"),
             QStringList{"t"});
    QVERIFY(m_notifier->texts(RecordingNotifier::Kind::Error).isEmpty());
    if (!pictures.isEmpty()) {
        QVERIFY(w.wizard().setCurrentPage(QStringLiteral("pgProgress2")));
        QTest::qWait(100);
        QVERIFY(window.grab().save(pictures + QStringLiteral("/decomptes-actions-log.png")));
    }

    // Closing the window while the actions run stops them after the row under way; the
    // window closes when the run has ended.
    QVERIFY(w.wizard().setCurrentPage(QStringLiteral("pgActions")));
    // Only the PDF remains chosen, so this run writes files and closes nothing.
    page->ckCloturer->setChecked(false);
    // Emptied so that the count at the end covers this run alone.
    QVERIFY(QDir(output.path()).removeRecursively() && QDir().mkpath(output.path()));
    const QMetaObject::Connection closing =
        connect(log->pb2, &QProgressBar::valueChanged, this, [&](int value) {
            if (value == 1)
                window.close();
            // After close() has been called the window must still be there: it waits for the row
            // under way and hides only when the run has ended.
            QVERIFY(value > 1 || window.isVisible());
        });
    next->click();
    disconnect(closing);
    QVERIFY(!window.isVisible());
    QVERIFY(!w.actionsRunning());
    // The same text as with the button, so both ways of stopping end alike.
    QVERIFY(log->mLog2->toPlainText().contains(QStringLiteral("Interrompu par l'utilisateur")));
    // One file, for the row under way when the window was closed; the second row was not started.
    QCOMPARE(QDir(output.path()).entryList({"*.pdf"}, QDir::Files).size(), 1);

    // The synthesis workbook refuses work tables another run filled.
    QVERIFY(statementrun::rows(*m_db, "UPDATE tmpctr SET idcalculation = idcalculation + 1")
                .isEmpty());
    // Any workbook found afterwards would come from the call below and not from the earlier click.
    QVERIFY(QDir(synthesis.path()).removeRecursively() && QDir().mkpath(synthesis.path()));
    // No file name comes back, and the folder stays empty: the keys are compared before anything
    // is written.
    QCOMPARE(w.EtatsSyntheseClick(), QString());
    QVERIFY(QDir(synthesis.path()).entryList(QDir::Files).isEmpty());
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Error).size(), 1);
    QVERIFY(m_notifier->texts(RecordingNotifier::Kind::Error).first().startsWith(
        QStringLiteral("Les tables de calcul ne sont pas celles")));
}

// The welcome page and the summary after example 3's run, saved for the developer to look
// at when MIRVO_SCREENSHOT_DIR names a folder.
void TestDecomptes::screenshots()
{
    const QString folder = qEnvironmentVariable("MIRVO_SCREENSHOT_DIR");
    // Skipped and not failed, so a normal run of the tests does not need the variable.
    if (folder.isEmpty())
        QSKIP("MIRVO_SCREENSHOT_DIR names no folder");
    REQUIRE_DB();
    LOAD(QStringLiteral("example3.sql"));
    // The program's own services are switched on here so that their buttons look as they do in the
    // program.
    TFDecomptes window(wizard(QDate(2025, 1, 15), true));
    window.show();
    window.resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(100);
    QVERIFY(window.grab().save(folder + QStringLiteral("/decomptes-welcome.png")));
    // Recalculating enables the start date, which is set below.
    window.rbRecalculate->click();
    window.wizard().openPreBenef();
    for (int key : {31, 32}) {
        QVERIFY(window.wizard().preBenefView().focusKey(Variant(key)));
        window.wizard().BPreSelectedClick();
    }
    window.EDateMin->setDate(QDate(2024, 7, 1));
    window.EDateMax->setDate(QDate(2024, 12, 31));
    // The same spy serves the two runs that complete: each wait() returns at the next signal.
    QSignalSpy finished(&window.wizard().run(), &CalculationRun::finished);
    window.frame()->buttonWidget(ui::WizardButton::Next)->click();
    QVERIFY(finished.wait(60000));
    window.wizard().review().payButtonClicked(0, 2);
    window.wizard().review().summaryView().setRowSelected(0, true);
    QTest::qWait(100);
    QVERIFY(window.grab().save(folder + QStringLiteral("/decomptes-summary.png")));

    // The error page of example 10, and the progress page of a run that waits.
    QFile example10(sourceDir() + QStringLiteral("/tests/fixtures/statements/example10.sql"));
    QVERIFY(example10.open(QIODevice::ReadOnly));
    // Loaded on top of example 3 in the same database, so the list then holds the beneficiaries of
    // both.
    QCOMPARE(m_db->exec(QStringLiteral("SET search_path = mirvo, public; ") +
                        QString::fromUtf8(example10.readAll())),
             QString());
    window.wizard().wizard().setCurrentPage(QStringLiteral("pgWelcome"));
    window.wizard().openPreBenef();
    QVERIFY(window.wizard().preBenefView().focusKey(Variant(100)));
    // The two checks of the first run are removed before beneficiary 100 is checked, or they would
    // be calculated again.
    window.wizard().BPreNoneClick();
    window.wizard().BPreSelectedClick();
    window.rbPrintFromLastClosure->click();
    window.frame()->buttonWidget(ui::WizardButton::Next)->click();
    QVERIFY(finished.wait(60000));
    QTest::qWait(100);
    QVERIFY(window.grab().save(folder + QStringLiteral("/decomptes-summary-errors.png")));
    window.frame()->customButtonWidget(QLatin1String(W::bVoirErreurs))->click();
    QTest::qWait(100);
    QVERIFY(window.grab().save(folder + QStringLiteral("/decomptes-errors.png")));
    window.frame()->buttonWidget(ui::WizardButton::Back)->click();
    window.wizard().wizard().setCurrentPage(QStringLiteral("pgWelcome"));
    // Locked only now, since the first two runs had to reach the summary.
    TestServer::PgConnPtr blocker = lockPaidSales();
    window.frame()->buttonWidget(ui::WizardButton::Next)->click();
    QTRY_COMPARE(window.wizard().run().progress().lSubStatus, QStringLiteral("Préparation"));
    // Leaves the run waiting for more than a second, so that the picture shows a run in progress
    // and not its first instant.
    QTest::qWait(1200);
    QVERIFY(window.grab().save(folder + QStringLiteral("/decomptes-progress.png")));
    window.BInterrupt->click();
    // The lock is still held, so the run ends because of the button; the session lets go of it
    // just after.
    QTRY_VERIFY(!window.wizard().run().isRunning());
    PQclear(PQexec(blocker.get(), "ROLLBACK"));
    QTest::qWait(100);
    QVERIFY(window.grab().save(folder + QStringLiteral("/decomptes-interrupted.png")));
}

QTEST_MAIN(TestDecomptes)
#include "tst_decomptes.moc"
