/*
 * Runs the sales import from end to end with Qt Test and compares the wizard's state, the
 * notifier's messages and the rows left in PostgreSQL with literal expectations. Before each test
 * or data row, init builds a notifier, a filter list and a seeded database, and cleanup drops them
 * again. Most tests then take a wizard from makeWizard, add fixture files, click Next through
 * runTo until a given state, and read ventes, imports or the temporary table tmpventes as joined
 * text. Others work one layer down on SalesWorkTable, or one layer up on the window, the support
 * dialog and the whole program. The order of set-up calls matters, because choosing a distributor
 * can also change the chosen filter.
 */
#include "importers/salesimportwizard.h"
#include "importers/salesrecordtable.h"
#include "importers/salesworktable.h"
#include "importers/supportidentification.h"
#include "importers/tfaskidentifiesupport.h"
#include "importers/tfimportventes.h"
#include "tests/importers/importerstestsupport.h"

#include "core/filterlist.h"
#include "core/mirvoprogram.h"
#include "core/tfmain.h"
#include "core/windowregistry.h"
#include "importers/importersmodule.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/result.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/gridview.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/wizardframe.h"
#include "platform/value/datetime.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using ImportersTest::fixture;
using ImportersTest::rows;
using Kind = RecordingNotifier::Kind;

// The sales import against the server: the first page's checks, the runs of the shipped
// filters on their reports, the work table of the session, the adjustments and currencies,
// the batches of the commit and what a failing or refused commit leaves.
class TestSales : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void nextChecks_data();
    void nextChecks();
    void digitalReport();
    void physicalWorkbook();
    void batches_data();
    void batches();
    void currencyPage();
    void adjustments_data();
    void adjustments();
    void copyRoundTrip();
    void failedCommitLeavesNothing();
    void sessionsSeeOnlyTheirLines();
    void resetBeforeCommitIsRefused();
    void interruptEndsOnLogPage();
    void maxLines();
    void backAndRestart();
    void folderWalk();
    void distributorDefaultFilter();
    void windowRun();
    void supportIdentification_data();
    void mainWindowCommands();
    void postRules();
    void supportDialog();
    void supportIdentification();

private:
    // A wizard ready to run: distributor "Sonora" (signature SON), the shipped filters.
    std::unique_ptr<SalesImportWizard> makeWizard(const QString &filterFile = {});
    void runTo(SalesImportWizard &w, TImpStates state);
    QString salesRows(const QString &columns);

    // Null when the schema template is not available, which is why each test opens with
    // REQUIRE_SCHEMA_DATABASE before it touches the database.
    std::unique_ptr<PreparationTestDb> m_db;
    // Keeps the messages and errors raised during a run, so that a test can compare their exact
    // texts or print them when a step fails.
    std::unique_ptr<RecordingNotifier> m_notifier;
    // Built on the notifier above and lent by reference to the wizards, so both have to outlive
    // any wizard of a test.
    std::unique_ptr<FilterList> m_filters;
};

// Qt Test calls this before each test function and again for each data row, so rows stored by one
// case are never seen by the next. The filter list is loaded before the database is looked for, so
// it exists even when the early return leaves m_db null.
void TestSales::init()
{
    m_notifier = std::make_unique<RecordingNotifier>();
    m_filters = std::make_unique<FilterList>(*m_notifier);
    // The shipped filters are found through the environment variable; without it the path would
    // shrink to "/data" and the filter rows the tests ask for would not be there.
    m_filters->RefreshFilterList(qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/data"),
                                 QString());
    if (!PreparationTestDb::schemaTemplateAvailable())
        return;
    m_db = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema);
    try {
    // Written as an upsert so that it works whether or not the template already holds type 1. It
    // has to come before the distributors, which refer to that type.
    m_db->connection().exec(QStringLiteral(
                 "INSERT INTO typesdistributeurs (idtypedistributeur, libelle) VALUES (1, 'Numérique') "
                 "ON CONFLICT (idtypedistributeur) DO UPDATE SET libelle = 'Numérique'"));
    // Two distributors with different duties: "Sonora" has a signature and a default filter that
    // is not the one makeWizard falls back on, while "Sans signature" has neither and serves the
    // refusal and no-default cases.
    m_db->connection().exec(QStringLiteral(
                 "INSERT INTO distributeurs (iddistributeur, nom, signature, idtypedistributeur, "
                 "modeleprovenance, tauxagarder, filterfilename) VALUES "
                 "(1, 'Sonora', 'SON', 1, '*', 100, 'physical_workbook.mirvosalesfilter'), "
                 "(2, 'Sans signature', NULL, 1, '*', 100, NULL)"));
    } catch (const std::exception &e) {
        // Turns a failed insert into a test failure that shows the server's message, instead of
        // letting the exception leave the slot.
        QFAIL(e.what());
    }
}

// Releases the filter list before the notifier it was built on. Wizards are local to the tests and
// are gone by the time this runs.
void TestSales::cleanup()
{
    m_db.reset();
    m_filters.reset();
    m_notifier.reset();
}

// Returns a wizard on the welcome page that lacks only its files. An empty filterFile means the
// monthly digital filter; another shipped filter is asked for by its file name.
std::unique_ptr<SalesImportWizard> TestSales::makeWizard(const QString &filterFile)
{
    auto w = std::make_unique<SalesImportWizard>(m_db->connection(), *m_notifier, *m_filters);
    w->BRefreshDealersClick();
    w->setDistributor(0); // "Sans signature" sorts first
    for (int i = 0; i < w->distributors().size(); ++i)
        if (w->distributors()[i].nom == QLatin1String("Sonora"))
            w->setDistributor(i);
    // Has to follow the choice of the distributor: choosing "Sonora" focuses its default workbook
    // filter, which would otherwise replace the one set here.
    w->setFilter(w->filterRowOfFile(filterFile.isEmpty()
                                        ? QStringLiteral("digital_monthly.mirvosalesfilter")
                                        : filterFile));
    // This date turns up in the expectations wherever a line has no usable date of its own, and as
    // the date of the imports row.
    w->saleDate = EncodeDate(2024, 6, 30);
    return w;
}

// Clicks Next until the wizard reaches the given state, passing through the states between, such
// as the currency page. A failed check leaves only this function, not the test that called it, so
// the caller's next comparison still runs.
void TestSales::runTo(SalesImportWizard &w, TImpStates state)
{
    while (w.state() != state) {
        const TImpStates before = w.state();
        w.wizard().click(ui::WizardButton::Next);
        // A click that leaves the state as it was would make the loop endless. It ends here with
        // the errors, messages and log, which tell why the wizard refused to go on.
        QVERIFY2(w.state() != before, qPrintable(m_notifier->texts(Kind::Error).join('|') +
                                                  m_notifier->texts(Kind::Message).join('|') +
                                                  w.mLog()));
    }
}

// Gives the committed sales in the order of their ids, so expectations follow the order of lines
// in the files. The column list is put into the SQL as it stands and may hold expressions such as
// length(title). Fields are joined by "|", rows by " ; ", and NULL shows as "-" while an empty
// text shows as nothing.
QString TestSales::salesRows(const QString &columns)
{
    return rows(*m_db, QStringLiteral("SELECT %1 FROM ventes ORDER BY idvente").arg(columns));
}

// Each row spoils one condition and keeps the others valid, so the message can come only from the
// check under test. An empty distributor name matches no entry, which leaves the wizard without a
// choice.
void TestSales::nextChecks_data()
{
    QTest::addColumn<bool>("filter");
    QTest::addColumn<QString>("distributor");
    QTest::addColumn<bool>("date");
    QTest::addColumn<bool>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("no filter") << false << "Sonora" << true << true
                               << "Vous devez choisir un filtre";
    QTest::newRow("no distributor") << true << "" << true << true
                                    << "Vous devez choisir un distributeur";
    QTest::newRow("no date") << true << "Sonora" << false << true
                             << "Vous devez choisir une date de vente";
    QTest::newRow("no signature") << true << "Sans signature" << true << true
                                  << "Le distributeur choisi n'a pas de signature associée";
    QTest::newRow("no file") << true << "Sonora" << true << false << "Aucun fichier à traiter";
}

void TestSales::nextChecks()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(bool, filter);
    QFETCH(QString, distributor);
    QFETCH(bool, date);
    QFETCH(bool, file);
    QFETCH(QString, message);
    // Built by hand because makeWizard would fill in the distributor, the filter and the date that
    // these cases need to leave out.
    auto w = std::make_unique<SalesImportWizard>(m_db->connection(), *m_notifier, *m_filters);
    w->BRefreshDealersClick();
    for (int i = 0; i < w->distributors().size(); ++i)
        if (w->distributors()[i].nom == distributor)
            w->setDistributor(i);
    // Comes after the distributor for the same reason as in makeWizard. For "no filter" the -1
    // also clears the default filter that choosing "Sonora" has just focused.
    w->setFilter(filter ? w->filterRowOfFile(QStringLiteral("digital_monthly.mirvosalesfilter"))
                        : -1);
    if (date)
        w->saleDate = EncodeDate(2024, 6, 30);
    if (file)
        w->AddFileOrDir(fixture(QStringLiteral("sales_digital_2024-03.csv")));
    w->wizard().click(ui::WizardButton::Next);
    // Comparing the whole list proves that exactly one message was shown: the first failed check
    // stops the others.
    QCOMPARE(m_notifier->texts(Kind::Message), QStringList{message});
    // A refusal must leave both the state and the page where they were, so the user can correct
    // the entry and click again.
    QCOMPARE(w->state(), isWelcome);
    QCOMPARE(w->wizard().currentPage(), QStringLiteral("pgWelcome"));
}

// Follows one delimited report from the welcome page to the committed rows, checking the figures
// of the synthesis before the commit and the stored lines after it.
void TestSales::digitalReport()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    auto w = makeWizard();
    w->AddFileOrDir(fixture(QStringLiteral("sales_digital_2024-03.csv")));
    w->wizard().click(ui::WizardButton::Next);
    QCOMPARE(w->state(), isPreimported);
    QCOMPARE(w->wizard().currentPage(), QStringLiteral("pgCompteRendu"));
    // The sum of the four sales: 4.2 + 1.09 + 0.41 + 0.28 = 5.98. It would be larger if the totals
    // line of the report were taken as a sale.
    QCOMPARE(w->files().first().Montant, 5.98);
    QCOMPARE(w->synthesisValues().values.value(0).toLongLong(), 4LL); // title lines
    // The quantities of the same four lines: 1200 + 310 + 45 + 80 = 1635.
    QCOMPARE(w->synthesisValues().values.value(7).toLongLong(), 1635LL);
    runTo(*w, isFinished);
    QCOMPARE(w->wizard().currentPage(), QStringLiteral("pgFinished"));
    // The wizard's date replaces one before 1950 and a missing one; the totals line is no sale;
    // a text holding the delimiter stays whole; the title is cut at 100; a missing track
    // takes the release's name; blanks around the currency go.
    QCOMPARE(salesRows(QStringLiteral("datevente, tors, qte, montant, currency, isstream, "
                                      "country_text, iddistributeur, length(title)")),
             QStringLiteral("2024-03-31|T|1200|4.2|EUR|t|FR|1|7 ; "
                            "2024-06-30|T|310|1.09|EUR|t|BE|1|15 ; "
                            "1950-01-01|T|45|0.41|EUR|f|CH|1|100 ; "
                            "2024-06-30|T|80|0.28|EUR|t|FR|1|5"));
    // Section 3 keeps the fourth row only, the line without a track. Its artists stay NULL
    // although its title is filled from the release. The bars after the second "Nuits" belong to
    // tmpzoneid itself, whose first part is the position of the file in the list, counted from 0.
    QCOMPARE(salesRows(QStringLiteral("title, artists, releasetitle, tmpzoneid")).section(" ; ", 3),
             QStringLiteral("Nuits|-|Nuits|0||0|Ventes"));
    // One file gives one batch, and the batch carries the date chosen in the wizard, not the
    // 2024-03-31 found on its first line.
    QCOMPARE(rows(*m_db, QStringLiteral("SELECT type, subtype, filename, datevente, "
                                        "iddistributeur FROM imports")),
             QStringLiteral("VENTES|Numérique mensuel (délimité)|"
                            "sales_digital_2024-03.csv|2024-06-30|1"));
    // to_regclass gives NULL for a table that does not exist, so this shows that a finished import
    // has dropped the session's work table.
    QCOMPARE(m_db->value(QStringLiteral("SELECT to_regclass('pg_temp.tmpventes') IS NULL")),
             QStringLiteral("t"));
}

// Runs a workbook with two sheets, whose lines must all reach ventes in one run and in the order
// of the sheets.
void TestSales::physicalWorkbook()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    auto w = makeWizard(QStringLiteral("physical_workbook.mirvosalesfilter"));
    w->AddFileOrDir(fixture(QStringLiteral("sales_physical_2024.xlsx")));
    w->wizard().click(ui::WizardButton::Next);
    // Checked with QVERIFY2 so that a failure prints the log and the errors, which a plain
    // comparison of states would not show.
    QVERIFY2(w->state() == isPreimported, qPrintable(w->mLog() + m_notifier->texts(Kind::Error).join('|')));
    QCOMPARE(w->tabs().size(), 2);
    QCOMPARE(w->tabs().at(0).name, QStringLiteral("Mars 2024"));
    // The first sheet holds the first three lines below: 170 + 60 + 25.5 = 255.5. The line of 77
    // comes from the second sheet.
    QCOMPARE(w->tabs().at(0).amount, 255.5);
    runTo(*w, isFinished);
    // These are support lines, "S", with no track title, so title stays NULL and the release
    // columns carry the names. The last line has no reference, yet its code type is still REF: the
    // type comes with the column, not with the value.
    QCOMPARE(salesRows(QStringLiteral("tors, upc, rcode1, rcode1type, releasetitle, title, "
                                      "releaseartists, country_text, qte, montant")),
             QStringLiteral("S|3760000000017|HZ001|REF|Horizons|-|Aline Moreau|FR|20|170 ; "
                            "S|3760000000024|HZ002|REF|Nuits|-|Les Galets|FR|5|60 ; "
                            "S|3760000000017|HZ001|REF|Horizons|-|Aline Moreau|BE|3|25.5 ; "
                            "S|3760000000024|-|REF|Nuits|-|Les Galets|CH|7|77"));
}

// The three reports give 4, 2 and 2 lines. Unmerged, each file has its own batch; merged, a single
// batch holds all 8 and is named after the first file plus the number of the others, hence "+ 2".
void TestSales::batches_data()
{
    QTest::addColumn<bool>("merge");
    QTest::addColumn<QString>("counterValue");
    QTest::addColumn<QString>("expected");
    QTest::newRow("per file") << false << ""
                              << "sales_digital_2024-03.csv|4 ; sales_digital_2024-04.csv|2 ; "
                                 "sales_digital_2024-05.csv|2";
    QTest::newRow("merged") << true << "" << "sales_digital_2024-03.csv + 2|8";
    QTest::newRow("merged, counter-value") << true << "1000"
                                           << "sales_digital_2024-03.csv + 2|8";
}

void TestSales::batches()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(bool, merge);
    QFETCH(QString, counterValue);
    QFETCH(QString, expected);
    auto w = makeWizard();
    for (const char *name : {"sales_digital_2024-03.csv", "sales_digital_2024-04.csv",
                             "sales_digital_2024-05.csv"})
        w->AddFileOrDir(fixture(QString::fromLatin1(name)));
    w->setCurrentFile(0);
    // Stops on the validation page, because merging and the overall counter-value are set after
    // the files have been read and before the click that commits.
    runTo(*w, isBeforeValidate);
    w->setMerge(merge);
    if (!counterValue.isEmpty())
        w->EContreValeurGlobale = counterValue.toDouble();
    runTo(*w, isFinished);
    // The left join keeps a batch that received no line, which would show with a count of 0
    // instead of vanishing from the comparison.
    QCOMPARE(rows(*m_db, QStringLiteral("SELECT i.filename, count(v.*) FROM imports i LEFT JOIN "
                                        "ventes v USING (idimport) GROUP BY i.idimport "
                                        "ORDER BY i.idimport")),
             expected);
    // Each line sits in the batch of its own file.
    QCOMPARE(m_db->value(QStringLiteral(
                 "SELECT count(*) FROM ventes v JOIN imports i USING (idimport) WHERE NOT "
                 "i.filename LIKE '% + %' AND v.tmpzoneid NOT LIKE "
                 "(SELECT (array_position(ARRAY['sales_digital_2024-03.csv',"
                 "'sales_digital_2024-04.csv','sales_digital_2024-05.csv'], i.filename) - 1)"
                 "::text || '|%')")),
             QStringLiteral("0"));
    // The counter-value is shared out over the lines of all the files, so only their total is
    // known beforehand. It is rounded because a sum of scaled floating-point amounts need not be
    // exactly 1000.
    if (!counterValue.isEmpty())
        QCOMPARE(m_db->value(QStringLiteral("SELECT round(sum(montant)::numeric, 6) FROM ventes")),
                 QStringLiteral("1000.000000"));
}

// Checks when the currency page is shown, how a rate typed there acts on the amounts, and that the
// rates are stored on leaving it.
void TestSales::currencyPage()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    {
        // Lines without any currency: straight to the validation page.
        auto w = makeWizard();
        w->AddFileOrDir(fixture(QStringLiteral("sales_digital_2024-05.csv")));
        runTo(*w, isPreimported);
        w->wizard().click(ui::WizardButton::Next);
        QCOMPARE(w->state(), isBeforeValidate);
        QCOMPARE(w->wizard().currentPage(), QStringLiteral("pgValidate"));
    }
    // The first wizard is gone at the end of the block above, so this one starts afresh on the
    // same connection.
    auto w = makeWizard();
    w->AddFileOrDir(fixture(QStringLiteral("sales_digital_2024-04.csv")));
    w->AddFileOrDir(fixture(QStringLiteral("sales_digital_2024-05.csv")));
    runTo(*w, isPreimported);
    // A single click rather than runTo, which would walk on past the page under test.
    w->wizard().click(ui::WizardButton::Next);
    QCOMPARE(w->state(), isAskCurrencies);
    QCOMPARE(w->vtCurrencies().size(), 2);
    // The lines without a currency come first, as an entry with an empty name. They are listed
    // here because the April file brings a real currency along.
    QCOMPARE(w->vtCurrencies().at(0).Currency, QString());
    QCOMPARE(w->vtCurrencies().at(1).Currency, QStringLiteral("USD"));
    QCOMPARE(w->vtCurrencies().at(1).AmountInCurrency, 4.0);
    // Index 1 is the USD entry. Its 4.0 at a rate of 0.5 becomes 2.0 at once, without leaving the
    // page.
    w->setCurrencyRate(1, 0.5);
    QCOMPARE(w->vtCurrencies().at(1).Amount, 2.0);
    w->wizard().click(ui::WizardButton::Next);
    QCOMPARE(w->state(), isBeforeValidate);
    // Both entries are stored, the empty currency at the rate of 1 that was left untouched.
    QCOMPARE(rows(*m_db, QStringLiteral("SELECT currency, rate, description FROM currencyrates "
                                        "ORDER BY currency")),
             QStringLiteral("|1|- ; USD|0.5|-"));
    // Back from the validation page to the synthesis.
    w->wizard().click(ui::WizardButton::Back);
    // Back skips the currency page: it returns to the synthesis even though the way forward went
    // through the rates.
    QCOMPARE(w->state(), isPreimported);
}

// Each expected line reads source, amount, unit price, currency. With the USD rate of 0.5, the
// second line's 30 becomes 15 in every row before any share or counter-value, and its unit price
// of 2 is not converted.
void TestSales::adjustments_data()
{
    QTest::addColumn<QString>("sourceTemplate");
    QTest::addColumn<double>("share");
    QTest::addColumn<double>("counterValue");
    QTest::addColumn<QString>("expected");
    // Lines: source FR, amount 10 EUR, price 1; source NULL, amount 30 " USD ", price 2.
    QTest::newRow("star") << "*" << 100.0 << 0.0 << "FR|10|1|EUR ; -|15|2|USD";
    // The "*" is replaced by the source as read. A NULL source stays NULL, so it does not become a
    // bare "ABC-".
    QTest::newRow("prefix") << "ABC-*" << 100.0 << 0.0 << "ABC-FR|10|1|EUR ; -|15|2|USD";
    // A template without "*" replaces the source of every line, including the one that had none.
    QTest::newRow("fixed") << "ABC" << 100.0 << 0.0 << "ABC|10|1|EUR ; ABC|15|2|USD";
    // An empty template is a fixed text as well: it writes an empty source, which differs from the
    // NULL kept by "*".
    QTest::newRow("empty") << "" << 100.0 << 0.0 << "|10|1|EUR ; |15|2|USD";
    // 70 characters are cut to 60 rather than making the update fail.
    QTest::newRow("cut at 60") << QString(70, 'x') << 100.0 << 0.0
                               << QString(60, 'x') + "|10|1|EUR ; " + QString(60, 'x') +
                                      "|15|2|USD";
    // The share acts on the amounts only: 10 becomes 7 and 15 becomes 10.5, while the unit prices
    // stay at 1 and 2.
    QTest::newRow("share 70") << "*" << 70.0 << 0.0 << "FR|7|1|EUR ; -|10.5|2|USD";
    // The converted total is 10 + 15 = 25, so the factor is 1000 / 25 = 40. Amounts take the
    // factor and the share: 10 x 40 x 0.5 = 200 and 15 x 40 x 0.5 = 300. Unit prices take the
    // factor alone: 40 and 80.
    QTest::newRow("counter-value, share 50")
        << "*" << 50.0 << 1000.0 << "FR|200|40|EUR ; -|300|80|USD";
}

// Works on the table directly, without wizard or files: two records are loaded, adjusted, and read
// back from tmpventes.
void TestSales::adjustments()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(QString, sourceTemplate);
    QFETCH(double, share);
    QFETCH(double, counterValue);
    QFETCH(QString, expected);
    // The rates have to be stored before the adjustments, which turn the original amounts into
    // converted ones.
    m_db->connection().exec(QStringLiteral(
        "INSERT INTO currencyrates (currency, rate) VALUES ('EUR', 1), ('USD', 0.5)"));
    SalesWorkTable work(m_db->connection());
    work.PrepareTmpDb();
    SalesRecordTable records;
    // Fills the columns that hold the values as read; the adjusted source, amount and price are
    // computed from them later. Ids count up from 1, so ordering by idvente gives the lines back
    // in the order they were added.
    auto add = [&](const Variant &source, double amount, const QString &currency, double ppd) {
        SalesRecordTable::Record &r = records.append(records.count() + 1);
        r.setValue(SalesRecordTable::originalsource, source);
        r.setValue(SalesRecordTable::originalamount, amount);
        r.setValue(SalesRecordTable::originalppd, ppd);
        r.setValue(SalesRecordTable::currency, Variant(currency));
    };
    add(Variant(QStringLiteral("FR")), 10, QStringLiteral("EUR"), 1);
    // The blanks around the currency are deliberate: the line must still find the USD rate and be
    // stored as "USD".
    add(Variant::null(), 30, QStringLiteral(" USD "), 2);
    work.transfer(records, {});
    // Twice: every figure is computed again from the amounts as read.
    for (int pass = 0; pass < 2; ++pass)
        work.ApplyUserAdjustments({sourceTemplate, false, share, counterValue});
    // A second pass that started from its own results would show here: with a share of 70, the
    // first amount would fall to 4.9 instead of staying at 7. Rounding hides the noise of
    // floating-point scaling.
    QCOMPARE(rows(*m_db, QStringLiteral("SELECT source, round(montant::numeric, 6)::float8, "
                                        "round(ppd::numeric, 6)::float8, currency "
                                        "FROM tmpventes ORDER BY idvente")),
             expected);
    // Back to no counter-value: the unit prices are the prices as read again.
    work.ApplyUserAdjustments({sourceTemplate, false, share, 0});
    // In the counter-value row the prices had been raised to 40 and 80, so getting 1 and 2 back
    // proves that the prices as read are kept beside the adjusted ones.
    QCOMPARE(rows(*m_db, QStringLiteral("SELECT ppd FROM tmpventes ORDER BY idvente")),
             QStringLiteral("1 ; 2"));
}

// Loads texts that could be damaged on the way to the server and checks that they come back
// unchanged.
void TestSales::copyRoundTrip()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    SalesWorkTable work(m_db->connection());
    work.PrepareTmpDb();
    SalesRecordTable records;
    // Tab, line break, backslash and "\N" all have a meaning in the text format of PostgreSQL's
    // COPY: field end, row end, escape and NULL. The empty fifth entry only makes room for a
    // record whose title is never set.
    const QStringList texts = {QStringLiteral("a\tb"), QStringLiteral("a\nb"),
                               QStringLiteral("a\\b"), QStringLiteral("\\N"), QString()};
    for (int i = 0; i < texts.size(); ++i) {
        SalesRecordTable::Record &r = records.append(i + 1);
        if (i < 4)
            r.setValue(SalesRecordTable::title, Variant(texts[i]));
        // One value far longer than its column: cut, never a failed load.
        r.setValue(SalesRecordTable::codeclient, Variant(QString(80, QLatin1Char('c'))));
    }
    // The transfer returns the number of lines it loaded, so a text with a line break that split
    // its record in two would already show here.
    QCOMPARE(work.transfer(records, {}), qint64(5));
    const db::Result r = m_db->connection().exec(
        QStringLiteral("SELECT title, length(codeclient) FROM tmpventes ORDER BY idvente"));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(r.text(i, 0), texts[i]);
    // The title that was never set must be NULL, whereas the fourth record's literal "\N" must
    // have stayed text.
    QVERIFY(r.isNull(4, 0));
    // The 80 characters were cut to the 50 that the column holds.
    QCOMPARE(r.toInt(0, 1), 50);
}

// Makes the commit fail part of the way through and checks that it is undone as a whole, then that
// the same wizard can commit once the obstacle is removed.
void TestSales::failedCommitLeavesNothing()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    // The files are not merged, so each has its own batch. March is accepted and April refused,
    // which means a batch has to be taken back, not merely left unwritten.
    m_db->connection().exec(QStringLiteral(
        "ALTER TABLE imports ADD CONSTRAINT refuse_april "
        "CHECK (filename <> 'sales_digital_2024-04.csv')"));
    auto w = makeWizard();
    w->AddFileOrDir(fixture(QStringLiteral("sales_digital_2024-03.csv")));
    w->AddFileOrDir(fixture(QStringLiteral("sales_digital_2024-04.csv")));
    runTo(*w, isBeforeValidate);
    w->wizard().click(ui::WizardButton::Next);
    // The wizard stays on the validation step, from which Next can be tried again.
    QCOMPARE(w->state(), isBeforeValidate);
    QCOMPARE(m_notifier->texts(Kind::Error).size(), 1);
    QVERIFY(m_notifier->texts(Kind::Error).first().startsWith(QStringLiteral("Erreur: ")));
    QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM imports")), QStringLiteral("0"));
    QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM ventes")), QStringLiteral("0"));
    // The 4 lines of March and 2 of April are still in the work table, so another try needs no new
    // reading of the files.
    QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM tmpventes")), QStringLiteral("6"));
    // An open transaction that has failed would refuse every later statement, including those of
    // the next attempt.
    QVERIFY(!m_db->connection().inTransaction());
    // Once the cause is gone, Next commits.
    m_db->connection().exec(QStringLiteral("ALTER TABLE imports DROP CONSTRAINT refuse_april"));
    w->wizard().click(ui::WizardButton::Next);
    QCOMPARE(w->state(), isFinished);
    QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM ventes")), QStringLiteral("6"));
}

// Two connections prepare and fill a work table of the same name. Temporary tables belong to one
// session, so neither may see or replace the other's lines.
void TestSales::sessionsSeeOnlyTheirLines()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    db::Connection other(m_db->params());
    other.open();
    // search_path is a setting of the session, so a new connection has to be pointed at the test
    // schema itself.
    other.exec(QStringLiteral("SET search_path TO ") + PreparationTestDb::schemaPath());
    SalesWorkTable a(m_db->connection());
    SalesWorkTable b(other);
    a.PrepareTmpDb();
    b.PrepareTmpDb();
    SalesRecordTable ra;
    ra.append(1).setValue(SalesRecordTable::title, Variant(QStringLiteral("A")));
    SalesRecordTable rb;
    rb.append(1).setValue(SalesRecordTable::title, Variant(QStringLiteral("B")));
    rb.append(2).setValue(SalesRecordTable::title, Variant(QStringLiteral("B")));
    // Both tables are prepared before either is filled. A shared table would hold three lines, and
    // both counts below would be wrong.
    a.transfer(ra, {});
    b.transfer(rb, {});
    QCOMPARE(rows(*m_db, QStringLiteral("SELECT title FROM tmpventes")), QStringLiteral("A"));
    QCOMPARE(other.exec(QStringLiteral("SELECT count(*) FROM tmpventes")).toInt(0, 0), 2);
}

// Losing the connection loses the temporary table and with it the lines read. The commit must then
// refuse instead of storing an empty import.
void TestSales::resetBeforeCommitIsRefused()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    auto w = makeWizard();
    w->AddFileOrDir(fixture(QStringLiteral("sales_digital_2024-05.csv")));
    runTo(*w, isBeforeValidate);
    m_db->connection().close();
    m_db->connection().open();
    // Reopening also resets search_path. It is set again so that the refusal comes from the
    // missing work table and not from imports or ventes being out of reach.
    m_db->connection().exec(QStringLiteral("SET search_path TO ") +
                            PreparationTestDb::schemaPath());
    w->wizard().click(ui::WizardButton::Next);
    QCOMPARE(w->state(), isBeforeValidate);
    QCOMPARE(m_notifier->texts(Kind::Error).size(), 1);
    // Only a part of the message is compared: the word that tells the user to run the import
    // again.
    QVERIFY(m_notifier->texts(Kind::Error).first().contains(QStringLiteral("relancez")));
    QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM imports")), QStringLiteral("0"));
}

// Interrupts the reading of the files from inside the run and checks where the wizard ends and
// what it keeps.
void TestSales::interruptEndsOnLogPage()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    auto w = makeWizard();
    w->AddFileOrDir(fixture(QStringLiteral("sales_digital_2024-03.csv")));
    w->AddFileOrDir(fixture(QStringLiteral("sales_digital_2024-04.csv")));
    // The click on Next returns only when the run is over, so the interruption has to come from a
    // progress signal. The condition waits until a file is being read; an earlier signal would
    // interrupt a run that had not begun.
    connect(w.get(), &SalesImportWizard::progressChanged, w.get(), [&] {
        if (w->state() == isPreimporting && !w->lFile.isEmpty())
            w->BInterruptClick();
    });
    w->wizard().click(ui::WizardButton::Next);
    // The state falls back to the start while the page shown is the log, so page and state differ
    // here until Back is clicked.
    QCOMPARE(w->state(), isWelcome);
    QCOMPARE(w->wizard().currentPage(), QStringLiteral("pgLogs"));
    QVERIFY2(w->mLog().contains(QStringLiteral("Interruption utilisateur")), qPrintable(w->mLog()));
    QVERIFY(!w->wizard().isButtonEnabled(ui::WizardButton::Next));
    w->wizard().click(ui::WizardButton::Back);
    QCOMPARE(w->wizard().currentPage(), QStringLiteral("pgWelcome"));
    // The list of files survives the interruption, so the user can start again without choosing
    // them anew.
    QCOMPARE(w->files().size(), 2);
    // The table still exists but is empty: lines read before the interruption must not mix with
    // those of the next run.
    QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM tmpventes")), QStringLiteral("0"));
}

// Checks the limit on lines read, using a report written on the spot with one header line and 30
// sales.
void TestSales::maxLines()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("long.csv")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("ISRC;UPC;Track;Artist;Release;Label;Platform;Offer;Country code;Units;Currency;"
            "Net amount;Unit price;Stream\n");
    for (int i = 0; i < 30; ++i)
        f.write("FRX202400001;1;T;A;R;L;P;O;FR;1;;1;1;Y\n");
    // Closing writes out what is still buffered, so the wizard reads the complete file.
    f.close();
    auto w = makeWizard();
    w->AddFileOrDir(f.fileName());
    w->EDebugMaxLines = QStringLiteral("10");
    w->wizard().click(ui::WizardButton::Next);
    QCOMPARE(w->state(), isPreimported);
    // The limit counts lines of the file, header included: 10 lines read give 9 sales.
    QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM tmpventes")), QStringLiteral("9"));
}

// Walks backwards from the log and the preview, then finishes and starts over, checking what a
// restart clears and what it keeps.
void TestSales::backAndRestart()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    auto w = makeWizard();
    w->AddFileOrDir(fixture(QStringLiteral("sales_digital_2024-05.csv")));
    w->ckForceSalesDates = true;
    // Both indexes are noted now, to be compared with those found after the restart.
    const int filter = w->filterIndex();
    const int distributor = w->distributorIndex();
    runTo(*w, isPreimported);
    // "Journal", then Back: the page of the state, not the state before.
    QVERIFY(w->wizard().customButton(QStringLiteral("Journal")).visible);
    w->wizard().clickCustomButton(QStringLiteral("Journal"));
    QCOMPARE(w->wizard().currentPage(), QStringLiteral("pgLogs"));
    w->wizard().click(ui::WizardButton::Back);
    QCOMPARE(w->state(), isPreimported);
    QCOMPARE(w->wizard().currentPage(), QStringLiteral("pgCompteRendu"));
    // The preview of a file, and Back from it.
    w->vCompteRenduDblClick(0);
    QCOMPARE(w->state(), isPreview);
    QVERIFY(w->wizard().isPageVisible(QStringLiteral("pgPreview")));
    // The preview is a side branch: Back is the way out of it, and it hides the page again.
    QVERIFY(!w->wizard().isButtonEnabled(ui::WizardButton::Next));
    w->wizard().click(ui::WizardButton::Back);
    QCOMPARE(w->state(), isPreimported);
    QVERIFY(!w->wizard().isPageVisible(QStringLiteral("pgPreview")));
    // Values that a restart has to clear; left in place, they would act on the next import
    // unnoticed.
    w->EContreValeur = 12;
    w->setMerge(true);
    w->EContreValeurGlobale = 5;
    runTo(*w, isFinished);
    QVERIFY(w->wizard().customButton(QStringLiteral("Recommencer")).visible);
    QVERIFY(w->wizard().isButtonEnabled(ui::WizardButton::Finish));
    // After the commit there is nothing left to cancel, so the button disappears and Finish takes
    // over.
    QVERIFY(!w->wizard().button(ui::WizardButton::Cancel).visible);
    w->wizard().clickCustomButton(QStringLiteral("Recommencer"));
    QCOMPARE(w->state(), isWelcome);
    QCOMPARE(w->wizard().currentPage(), QStringLiteral("pgWelcome"));
    QVERIFY(w->files().isEmpty());
    QCOMPARE(w->EContreValeur, 0.0);
    QVERIFY(!w->EContreValeurGlobale);
    // The filter, the distributor and the forced-date option are kept, so that another report of
    // the same kind needs only its files.
    QCOMPARE(w->filterIndex(), filter);
    QCOMPARE(w->distributorIndex(), distributor);
    QVERIFY(w->ckForceSalesDates);
    // With the dates forced, every stored line carries the wizard's date. It also shows that the
    // restart left the committed sales in place.
    QCOMPARE(rows(*m_db, QStringLiteral("SELECT DISTINCT datevente FROM ventes")),
             QStringLiteral("2024-06-30"));
}

// Adds a folder and checks which files are listed, in which order and with which numbers.
void TestSales::folderWalk()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QTemporaryDir dir;
    QDir root(dir.path());
    QVERIFY(root.mkpath(QStringLiteral("sub/deeper")));
    for (const char *name : {"a.csv", "b.ZIP", "c.Pdf", "sub/d.txt", "sub/deeper/e.xlsx",
                             "sub/f.zip"}) {
        // Empty files are enough, since no import is started: the walk decides by name.
        QFile f(root.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // A link back to the top folder must not be followed round and round.
    QVERIFY(QFile::link(root.path(), root.filePath(QStringLiteral("sub/loop"))));
    auto w = makeWizard();
    w->AddFileOrDir(root.path());
    w->AddFileOrDir(root.filePath(QStringLiteral("a.csv")));  // listed already
    w->AddFileOrDir(root.filePath(QStringLiteral("A.csv")));  // another letter case
    QStringList names;
    for (const auto &f : w->files())
        names.append(root.relativeFilePath(f.Filename));
    // Archives and PDF files are left out whatever the case of their extension, and a folder's own
    // files come before those of its subfolders. The second "a.csv" adds nothing, while "A.csv"
    // counts as another file because paths are compared with their letter case.
    QCOMPARE(names, (QStringList{"a.csv", "sub/d.txt", "sub/deeper/e.xlsx", "A.csv"}));
    // Numbers start at 1 and are given only to listed files, so the skipped and repeated ones
    // leave no gap.
    QCOMPARE(w->files().last().idfile, 4);
}

// Checks the link between distributor and filter that obliges makeWizard to set the filter last.
void TestSales::distributorDefaultFilter()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    auto w = makeWizard();
    const int digital = w->filterIndex();
    QVERIFY(digital >= 0);
    // "Sans signature" has no default filter: the focus stays.
    for (int i = 0; i < w->distributors().size(); ++i)
        if (w->distributors()[i].nom == QLatin1String("Sans signature"))
            w->setDistributor(i);
    QCOMPARE(w->filterIndex(), digital);
    for (int i = 0; i < w->distributors().size(); ++i)
        if (w->distributors()[i].nom == QLatin1String("Sonora"))
            w->setDistributor(i);
    // Choosing "Sonora" again replaces the digital filter set by makeWizard with its own default.
    // The list holds whole paths, so only the last part is compared.
    QCOMPARE(w->filterFilename(w->filterIndex()).section('/', -1),
             QStringLiteral("physical_workbook.mirvosalesfilter"));
    // The template is not listed.
    QCOMPARE(w->filterRowOfFile(QStringLiteral("template.mirvosalesfilter")), -1);
}

// Repeats a whole import through the real window with mouse events and a drop, to check that the
// widgets and the wizard behind them stay in step. It saves pictures of three pages in the current
// folder on its way.
void TestSales::windowRun()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    struct Window : TFImportVentes
    {
        using TFImportVentes::TFImportVentes;
        using TFImportVentes::dropEvent;
    } window(m_db->connection(), *m_filters, [] {});
    window.resize(1280, 800);
    window.show();
    QCOMPARE(window.frame()->model().currentPage(), QStringLiteral("pgWelcome"));
    // The distributor's default filter is focused once it is chosen.
    window.EDistributeur->setCurrentIndex(window.EDistributeur->findText(QStringLiteral("Sonora")));
    // The rows of the list and those of the wizard are the same numbers, so the focused row can be
    // compared directly.
    QCOMPARE(window.vFiltres->currentRow(),
             window.wizard().filterRowOfFile(QStringLiteral("physical_workbook.mirvosalesfilter")));
    window.ESaleDate->setDate(QDate(2024, 6, 30));
    // Files dropped from the desktop.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(fixture(QStringLiteral("sales_physical_2024.xlsx")))});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    window.dropEvent(&drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(window.vFiles->count(), 1);
    // Lets pending layout and paint events run, so the picture shows the new content.
    QApplication::processEvents();
    QVERIFY(window.grab().save(QDir::current().filePath(QStringLiteral("importers_sales_welcome.png")),
                               "PNG"));
    QTest::mouseClick(window.frame()->buttonWidget(ui::WizardButton::Next), Qt::LeftButton);
    QCOMPARE(window.frame()->model().currentPage(), QStringLiteral("pgCompteRendu"));
    QCOMPARE(window.vCompteRendu->rowCount(), 1);
    QCOMPARE(window.vgSynthese->item(1, 1)->text(), QStringLiteral("4")); // support lines
    QApplication::processEvents();
    QVERIFY(window.grab().save(QDir::current().filePath(QStringLiteral("importers_sales_synthesis.png")),
                               "PNG"));
    // A double click on the file shows its lines, with their totals under them.
    const QRect fileRow = window.vCompteRendu->visualItemRect(window.vCompteRendu->item(0, 1));
    // The click comes first because an item view treats a double click on an item that was not
    // pressed before as a mere press.
    QTest::mouseClick(window.vCompteRendu->viewport(), Qt::LeftButton, {}, fileRow.center());
    QTest::mouseDClick(window.vCompteRendu->viewport(), Qt::LeftButton, {}, fileRow.center());
    QCOMPARE(window.frame()->model().currentPage(), QStringLiteral("pgPreview"));
    const grid::GridView &lines = window.vVentes->view();
    QCOMPARE(lines.viewCount(), 4);
    // Compares the footer with the server's own sum over the work table, which exists only until
    // the import is committed.
    QCOMPARE(lines.footerValue(lines.columnIndex(u"qte")).toInt64(),
             m_db->value(QStringLiteral("SELECT sum(qte) FROM pg_temp.tmpventes")).toLongLong());
    QCOMPARE(lines.footerValue(lines.columnIndex(u"idvente")).toInt64(), 4);
    QApplication::processEvents();
    QVERIFY(window.grab().save(QDir::current().filePath(QStringLiteral("importers_sales_preview.png")),
                               "PNG"));
    QTest::mouseClick(window.frame()->buttonWidget(ui::WizardButton::Back), Qt::LeftButton);
    QCOMPARE(window.frame()->model().currentPage(), QStringLiteral("pgCompteRendu"));
    QTest::mouseClick(window.frame()->buttonWidget(ui::WizardButton::Next), Qt::LeftButton);
    // Next leads straight from the synthesis to the validation page here, with no currency page
    // between.
    QCOMPARE(window.frame()->model().currentPage(), QStringLiteral("pgValidate"));
    QTest::mouseClick(window.frame()->buttonWidget(ui::WizardButton::Next), Qt::LeftButton);
    QCOMPARE(window.frame()->model().currentPage(), QStringLiteral("pgFinished"));
    QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM ventes")), QStringLiteral("4"));
    QVERIFY(window.frame()->customButtonWidget(QStringLiteral("Recommencer"))->isVisible());
}

// The "support" and "after" texts hold the same four columns before and after, so comparing the
// two shows what the identification wrote.
void TestSales::supportIdentification_data()
{
    QTest::addColumn<QString>("support"); // nom, interprete, ref, codeean; "-" for NULL
    QTest::addColumn<QString>("ean");
    QTest::addColumn<QString>("codeType");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("document");
    QTest::addColumn<QString>("codes");
    QTest::addColumn<QString>("after");
    // Without EAN or code, a code of type "T+A" with an empty value is recorded. The document flag
    // is off, so the missing reference and EAN stay NULL.
    QTest::newRow("no code: T+A") << "Horizons|Aline|-|-" << "" << "" << "" << false
                                  << "T+A|" << "Horizons|Aline|-|-";
    // With the flag on, each NULL column takes the matching value of the question, and both codes
    // are recorded.
    QTest::newRow("document fills the empty columns")
        << "-|-|-|-" << "3760000000017" << "REF" << "HZ001" << true
        << "REF|HZ001 ; UPC|3760000000017" << "Nuits|Les Galets|HZ001|3760000000017";
    // The codes are recorded just the same, but columns that already hold a value keep it, even
    // where the question disagrees.
    QTest::newRow("document never overwrites")
        << "Horizons|Aline|HZ9|3700000000000" << "3760000000017" << "REF" << "HZ001" << true
        << "REF|HZ001 ; UPC|3760000000017" << "Horizons|Aline|HZ9|3700000000000";
    // The type is compared with its letter case: "ref" is stored as a code as it stands but is not
    // recognised as the reference, so that column stays NULL while the names are filled.
    QTest::newRow("ref in lower case fills nothing")
        << "-|-|-|-" << "" << "ref" << "HZ001" << true << "ref|HZ001"
        << "Nuits|Les Galets|-|-";
}

// Inserts one support, answers a fixed question about it, and compares its codes and columns with
// the data row.
void TestSales::supportIdentification()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(QString, support);
    QFETCH(QString, ean);
    QFETCH(QString, codeType);
    QFETCH(QString, code);
    QFETCH(bool, document);
    QFETCH(QString, codes);
    QFETCH(QString, after);
    const QStringList v = support.split('|');
    // An unset parameter is sent as NULL. That matters because only empty columns may be filled by
    // the identification.
    auto param = [](const QString &s) { return s == "-" ? db::Param() : db::Param(s); };
    const int id = m_db->connection()
                       .exec(db::Query("INSERT INTO supports (nom, interprete, ref, codeean) "
                                       "VALUES (:n, :i, :r, :c) RETURNING idsupport")
                                 .bind("n", param(v[0]))
                                 .bind("i", param(v[1]))
                                 .bind("r", param(v[2]))
                                 .bind("c", param(v[3])))
                       .toInt(0, 0);
    IdentificationAsker::SupportQuestion q;
    // Title and artists are the same for all rows, which is why "Nuits" and "Les Galets" appear
    // wherever the names were filled in.
    q.title = QStringLiteral("Nuits");
    q.artists = QStringLiteral("Les Galets");
    q.ean = ean;
    q.codeType = codeType;
    q.code = code;
    q.signature = QStringLiteral("SON");
    SupportIdentification identification(m_db->connection(), *m_notifier);
    // The call hands back the id of the support it was given, which tells the caller which one was
    // settled on.
    QCOMPARE(identification.BOkClick(q, id, document), id);
    QCOMPARE(rows(*m_db, QStringLiteral("SELECT codetype, code FROM codes WHERE idsupport=%1 "
                                        "ORDER BY 1, 2").arg(id)),
             codes);
    QCOMPARE(rows(*m_db, QStringLiteral("SELECT nom, interprete, ref, codeean FROM supports "
                                        "WHERE idsupport=%1").arg(id)),
             after);
}

// Starts the whole program on the test database and checks that its menu commands come alive only
// once the importers are registered.
void TestSales::mainWindowCommands()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    const QString sample = fixture(QStringLiteral("sales_physical_2024.xlsx"));
    // Gives the program a user folder of its own, removed at the end, so the run does not touch
    // the settings of the account.
    QTemporaryDir userDir;
    RecordingNotifier notifier;
    const QString folder = qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/data");
    MirvoProgram program(notifier,
                         {"srv=" + TestServer::host(), QString("port=%1").arg(TestServer::port()),
                          "db=" + m_db->name(), "user=" + TestServer::passwordUser(),
                          "owner=" + TestServer::passwordUser(), "pwd=" + TestServer::password(),
                          "root=" + TestServer::rootCert()},
                         folder, userDir.path());
    QVERIFY2(program.start(), qPrintable(notifier.texts(Kind::Error).join(" | ")));
    TFMain *main = program.mainWindow();
    // Checked before registration as well; otherwise commands that were enabled from the start
    // would pass the second check without proving anything.
    for (const char *name : {"aImportVentes", "aTest"})
        QVERIFY2(!main->action(name)->isEnabled(), name);
    registerImporters(program);
    for (const char *name : {"aImportVentes", "aTest"})
        QVERIFY2(main->action(name)->isEnabled(), name);
    main->action("aImportVentes")->trigger();
    auto *opened =
        qobject_cast<TFImportVentes *>(WindowRegistry::instance().host()->childWindows().value(0));
    // The lookup gives null when no window was opened or when it is of another class, so this has
    // to stop the test before the pointer is used.
    QVERIFY(opened);
    QVERIFY(opened->wizard().files().isEmpty());
    // The developer test's context names the sample workbook.
    WindowContext context;
    context.values.insert(QStringLiteral("files"), QStringList{sample});
    // Created through the registry without the main window's host, so the test owns this window
    // and deletes it.
    std::unique_ptr<QWidget> made(WindowRegistry::instance().create("TFImportVentes", context));
    opened = qobject_cast<TFImportVentes *>(made.get());
    QVERIFY(opened);
    QCOMPARE(opened->windowTitle(), QStringLiteral("Import de ventes"));
    QCOMPARE(opened->wizard().files().size(), 1);
    QCOMPARE(opened->wizard().files().first().Filename, sample);
    // The registry is one instance for the whole process, while the program lives only in this
    // test. The entry is removed so that it does not outlast it.
    WindowRegistry::instance().unregisterWindowClass(QStringLiteral("TFImportVentes"));
}

// Checks the rules applied after reading, by which missing names are completed and values that
// mean nothing become NULL. The filter and the report are written here so that each rule has a
// line of its own.
void TestSales::postRules()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    // A filter of our own: the line kind, the names and the distributor type as read; a
    // code type declared on an empty code.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Filters")));
    QFile filter(dir.filePath(QStringLiteral("Filters/rules.mirvosalesfilter")));
    QVERIFY(filter.open(QIODevice::WriteOnly));
    // Every line of the report makes a record, and columns are found by their header text. The
    // code type is declared on the field, so it applies even where the code column is empty.
    filter.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<mirvofilter>
  <filter name="Règles" type="csv" delim=";" engine="fileread.utf8"/>
  <zones>
    <zone name="V" level="sales" col="1">
      <field name="tors" col="auto" ghregex="^Kind$"/>
      <field name="title" col="auto" ghregex="^Title$"/>
      <field name="artists" col="auto" ghregex="^Artist$"/>
      <field name="releasetitle" col="auto" ghregex="^Release$"/>
      <field name="releaseartists" col="auto" ghregex="^RArtist$"/>
      <field name="iddealertype" col="auto" ghregex="^Type$"/>
      <field name="tcode1" col="auto" ghregex="^Code$" codetype="ISRC" keytype="unique"/>
      <field name="amount" col="auto" ghregex="^Amount$"/>
      <newrec><condition type="always"/></newrec>
    </zone>
  </zones>
</mirvofilter>
)");
    filter.close();
    QFile report(dir.filePath(QStringLiteral("rules.csv")));
    QVERIFY(report.open(QIODevice::WriteOnly));
    // The first line lacks the release names, the second the track names, and the third lacks
    // neither. Their types are 0, 1 and empty, and only the second has a code.
    report.write("Kind;Title;Artist;Release;RArtist;Type;Code;Amount\n"
                 "S;T1;A1;;;0;;1\n"
                 "T;;;R2;RA2;1;FRX1;2\n"
                 "S;T3;A3;R3;RA3;;;3\n");
    report.close();
    // Declared before the wizard that refers to it, so it is destroyed after it. makeWizard cannot
    // be used, as it works on the shipped filters.
    FilterList filters(*m_notifier);
    filters.RefreshFilterList(dir.path(), QString());
    SalesImportWizard w(m_db->connection(), *m_notifier, filters);
    w.BRefreshDealersClick();
    for (int i = 0; i < w.distributors().size(); ++i)
        if (w.distributors()[i].nom == QLatin1String("Sonora"))
            w.setDistributor(i);
    // The folder holds a single filter, so it is row 0.
    w.setFilter(0);
    w.saleDate = EncodeDate(2024, 6, 30);
    w.AddFileOrDir(report.fileName());
    // Stops before the commit, because the next query reads the work table.
    runTo(w, isPreimported);
    // The first line's release takes T1 and A1 from the track, the second line's track takes R2
    // and RA2 from the release, and the third is untouched. Types 0 and empty both become NULL. An
    // empty code is NULL too, but its ISRC type remains.
    QCOMPARE(rows(*m_db, QStringLiteral("SELECT tors, title, artists, releasetitle, "
                                        "releaseartists, idtypedistributeur, tcode1, tcode1type "
                                        "FROM tmpventes ORDER BY idvente")),
             QStringLiteral("S|T1|A1|T1|A1|-|-|ISRC ; T|R2|RA2|R2|RA2|1|FRX1|ISRC ; "
                            "S|T3|A3|R3|RA3|-|-|ISRC"));
}

// Drives the dialog that asks which support a sale belongs to: filtering the list, choosing a row
// with its data filled in, and giving up.
void TestSales::supportDialog()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    m_db->connection().exec(QStringLiteral(
        "INSERT INTO supports (nom, interprete, ref, codeean) VALUES "
        "('Horizons', 'Aline Moreau', 'HZ001', '3760000000017'), "
        "('Nuits', 'Les Galets', NULL, NULL), ('Horizons (réédition)', 'Aline Moreau', NULL, "
        "'3760000000099')"));
    TFAskIdentifieSupport dialog(m_db->connection(), 0);
    IdentificationAsker::SupportQuestion q;
    q.progress = QStringLiteral("3/12");
    q.title = QStringLiteral("Nuits");
    q.artists = QStringLiteral("Les Galets");
    q.ean = QStringLiteral("3760000000024");
    q.codeType = QStringLiteral("REF");
    q.code = QStringLiteral("HZ002");
    q.signature = QStringLiteral("SON");
    dialog.setQuestion(q);
    dialog.resize(1000, 600);
    dialog.show();
    grid::GridView &view = dialog.vSupports()->view();
    QCOMPARE(view.viewCount(), 3);
    // "*" stands for any text, whatever the letter case.
    view.setColumnFilter(QStringLiteral("nom"), grid::FilterOperator::Contains,
                         QStringLiteral("hor*ré"));
    // Only "Horizons (réédition)" has "ré" after "hor"; the plain "Horizons" does not match.
    QCOMPARE(view.viewCount(), 1);
    // "UPC" replaces the filter by the release's UPC.
    q.ean = QStringLiteral("3760000000017");
    // The question is handed over again so that the dialog works with the new EAN, one that a
    // support in the list has.
    dialog.setQuestion(q);
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("cxButton1")), Qt::LeftButton);
    // One row proves that the filter on the name was replaced and not added to: the support with
    // this EAN is the plain "Horizons", which "hor*ré" would have hidden.
    QCOMPARE(view.viewCount(), 1);
    QApplication::processEvents();
    QVERIFY(dialog.grab().save(QDir::current().filePath(QStringLiteral("importers_sales_support_dialog.png")),
                               "PNG"));
    // The focus is set by row of the unfiltered data, so the first visible row has to be
    // translated back.
    dialog.vSupports()->setFocusedRow(view.sourceRow(0));
    // Read before the click, to be compared with the result once the dialog has closed.
    const int chosen = dialog.focusedSupport();
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("bFillData")), Qt::LeftButton);
    QCOMPARE(dialog.answer(), IdentificationAsker::Answer::Ok);
    QCOMPARE(dialog.Resultat(), chosen);
    // Accepting the choice records both codes of the question, including the reference HZ002,
    // although the support already has another one.
    QCOMPARE(rows(*m_db, QStringLiteral("SELECT codetype, code FROM codes WHERE idsupport=%1 "
                                        "ORDER BY 1").arg(chosen)),
             QStringLiteral("REF|HZ002 ; UPC|3760000000017"));
    // Its reference was set already: kept.
    QCOMPARE(m_db->value(QStringLiteral("SELECT ref FROM supports WHERE idsupport=%1").arg(chosen)),
             QStringLiteral("HZ001"));
    // "Annuler" stops.
    TFAskIdentifieSupport other(m_db->connection(), 0);
    other.show();
    // Escape has to count as an explicit stop, which the caller can tell from an accepted answer.
    QTest::keyClick(&other, Qt::Key_Escape);
    QCOMPARE(other.answer(), IdentificationAsker::Answer::Abort);
}

// Supplies main with a QApplication, which the tests that show widgets need. The moc output is
// included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(TestSales)
#include "tst_sales.moc"
