/*
 * Runs check lists through QueryBot against a throwaway PostgreSQL database and compares the
 * counts, listed rows and messages with planted faults. A test usually writes or picks an XML
 * list, hands it to a bot directly or through a window, waits in runTests, then reads checks() and
 * fires actions by id. The database and the recording notifier are renewed around each test, so
 * answers to confirmations must be queued before the action that asks, and error counts start from
 * zero. Shipped data and fixtures are found from MIRVO_SOURCE_DIR, which must therefore be set.
 */
#include "queries/queriesmodule.h"
#include "queries/querybot.h"
#include "queries/queryfileerror.h"
#include "queries/tfcheckri.h"
#include "queries/tfpreflightchecks.h"
#include "queries/tfrmquerybot.h"
#include "queries/tqorvrequete.h"
#include "tests/core/preparationtestdb.h"

#include "platform/db/backgroundworker.h"
#include "platform/db/dberror.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/gridview.h"
#include "platform/grid/resultrowsource.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/languagemanager.h"

#include "core/windowregistry.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

// The shipped check lists over a small catalogue with known faults planted, the runner's
// rules (names, fallbacks, actions), and the two windows' lists and double-clicks.
class TestChecks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void preFlightCountsPlantedFaults_data();
    void preFlightCountsPlantedFaults();
    void droppedForeignKeyFoundRepairedAddedBack();
    void failingRepairChangesNothing();
    void listRules_data();
    void listRules();
    void actions();
    void doubleClicks();
    void shippedQueriesRun();
    void constraintWindowAfterTest();
    void shippedQueriesOnSampleCatalogue();

private:
    // Path of a shipped file below the data folder; the file is not checked for existence here.
    QString data(const QString &name) const;
    QString fixture(const QString &name) const;
    QString catalogue() const;
    QString writeList(const QByteArray &contents);
    // Runs "Tester" and waits for its end.
    bool runTests(QueryBot &bot);
    qint64 defects(const QueryBot &bot, const QString &name) const;

    // Stays null when the schema template is unavailable, so a test must pass REQUIRE_DB before
    // touching it.
    std::unique_ptr<PreparationTestDb> m_db;
    std::unique_ptr<RecordingNotifier> m_notifier;
    // Lives as long as the test object, not as long as one test, so files written by earlier tests
    // are still there.
    QTemporaryDir m_dir;
};

#define REQUIRE_DB() REQUIRE_SCHEMA_DATABASE(m_db.get())

QString TestChecks::data(const QString &name) const
{
    return qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/data/") + name;
}

QString TestChecks::fixture(const QString &name) const
{
    QFile file(qEnvironmentVariable("MIRVO_SOURCE_DIR") +
               QStringLiteral("/tests/fixtures/queries/") + name);
    // A file that cannot be opened gives an empty string instead of a failure. The text is read as
    // UTF-8 because the check names and labels compared here carry accents.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The sample catalogue of the catalogue lists' tests.
QString TestChecks::catalogue() const
{
    QFile file(qEnvironmentVariable("MIRVO_SOURCE_DIR") +
               QStringLiteral("/tests/fixtures/catalogue/sample.sql"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString TestChecks::writeList(const QByteArray &contents)
{
    // The counter outlives the call, giving list1.xml, list2.xml and so on, so that no test reads
    // a list left in the shared folder by another.
    static int count = 0;
    const QString path = m_dir.filePath(QStringLiteral("list%1.xml").arg(++count));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(contents);
    return path;
}

// Qt Test calls this before each test function and again before each data row, so a row that
// plants faults or repairs them does not affect the next one.
void TestChecks::init()
{
    m_notifier = std::make_unique<RecordingNotifier>();
    if (PreparationTestDb::schemaTemplateAvailable()) {
        m_db = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema);
        // The search path comes first because the fixture is run in the same call and its
        // unqualified names resolve through it. exec returns the error text, empty on success, so
        // a failing fixture shows its message in the comparison.
        if (m_db->isValid())
            QCOMPARE(m_db->exec(QStringLiteral("SET search_path TO mirvo, public;\n") +
                                fixture(QStringLiteral("clean.sql"))),
                     QString());
    }
}

void TestChecks::cleanup()
{
    // The bots and windows are locals of the tests, so they are already destroyed when the
    // connection they were given goes away here.
    m_db.reset();
    m_notifier.reset();
}

// Returns false when the bot refuses to start or the run takes over 20 seconds. True means only
// that the run ended: a list whose last check fails to execute still gives true, as listRules
// relies on.
bool TestChecks::runTests(QueryBot &bot)
{
    // The spy must be attached before test(), or the signal for the start could be missed. One
    // signal marks the start and the second the end, hence the wait for two.
    QSignalSpy testing(&bot, &QueryBot::testingChanged);
    if (!bot.test())
        return false;
    return QTest::qWaitFor([&] { return testing.size() >= 2; }, 20000);
}

// Looks a check up by its exact displayed name, since the order changes with the results. A
// missing name gives -1, which matches neither a clean result nor a planted count, so a renamed
// check fails the comparison.
qint64 TestChecks::defects(const QueryBot &bot, const QString &name) const
{
    for (const QueryBot::Check &check : bot.checks()) {
        if (check.queryName == name)
            return check.testResult;
    }
    return -1;
}

// One row per check of the shipped list, with the count expected once faults.sql is loaded. A
// planted sale may count in several checks: 912 is both unidentified and without a retailer type.
// The keys are compared as one joined string, so the order of the query's rows matters.
void TestChecks::preFlightCountsPlantedFaults_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<qint64>("planted");
    QTest::addColumn<QString>("keys"); // the first column of the list, in order
    QTest::addColumn<bool>("repairable");
    QTest::newRow("unidentified") << "Ventes non identifiées" << qint64(2) << "911,912" << false;
    QTest::newRow("title without contract")
        << "Titres vendus sans contrat" << qint64(1) << "903" << false;
    QTest::newRow("ratios") << "Ratios des titres différents de 100" << qint64(1) << "901" << false;
    QTest::newRow("no beneficiary") << "Contrats sans bénéficiaire" << qint64(1) << "903" << false;
    QTest::newRow("shares") << "Parts des bénéficiaires différentes de 100 %" << qint64(1) << "901"
                            << false;
    QTest::newRow("support without titles")
        << "Supports vendus sans titre" << qint64(1) << "902" << false;
    QTest::newRow("currency") << "Devises sans taux" << qint64(1) << "GBP" << false;
    QTest::newRow("country") << "Ventes sans pays" << qint64(1) << "911" << false;
    QTest::newRow("retailer type")
        << "Ventes sans type de distributeur" << qint64(2) << "912,913" << true;
}

// Takes one bot from a clean run to a run over the faults, then through its list action and, where
// there is one, its repair. The same bot is kept throughout, which also shows that a new run
// replaces the old results without another Setup.
void TestChecks::preFlightCountsPlantedFaults()
{
    REQUIRE_DB();
    QFETCH(QString, check);
    QFETCH(qint64, planted);
    QFETCH(QString, keys);
    QFETCH(bool, repairable);
    QStringList listed;
    TFPreFlightChecks window(m_db->connection(), data(QStringLiteral("PreFlightChecks.xml")), {});
    QueryBot &bot = window.frmQueryBot1()->bot();
    // Nine checks for nine data rows: a check added to the shipped list fails here, a reminder to
    // give it a row and a planted fault.
    QCOMPARE(bot.checks().size(), 9);
    QVERIFY(runTests(bot));
    QCOMPARE(defects(bot, check), qint64(0));
    // An icon of 0 marks a check that ran and found nothing, 1 one that found defects, and -1 one
    // that has no result yet.
    for (const QueryBot::Check &c : bot.checks())
        QVERIFY2(c.icon == 0, qPrintable(c.queryName));

    QCOMPARE(m_db->exec(QStringLiteral("SET search_path TO mirvo, public;\n") +
                        fixture(QStringLiteral("faults.sql"))),
             QString());
    QVERIFY(runTests(bot));
    QCOMPARE(defects(bot, check), planted);
    // Points at an element of checks(), and a run may reorder that list. It is therefore read only
    // until the next runTests.
    const QueryBot::Check *found = nullptr;
    for (const QueryBot::Check &c : bot.checks()) {
        if (c.queryName == check)
            found = &c;
    }
    QVERIFY(found && found->icon == 1);
    // "Lister" lists exactly the planted rows.
    const QueryBot::Action list = found->actions.value(0);
    // value(0) gives a default action when there is none, so a check without actions fails on this
    // comparison instead of on an index out of range.
    QCOMPARE(list.param, QStringLiteral("list"));
    // The action goes from the bot to the window, which fills its list before runAction returns;
    // the source can be read at once.
    bot.runAction(list.id);
    auto *rows = qobject_cast<grid::ResultRowSource *>(window.list()->source());
    QVERIFY(rows);
    for (int row = 0; row < rows->rowCount(); ++row)
        listed << rows->text(row, 0);
    QCOMPARE(listed.join(QLatin1Char(',')), keys);
    QCOMPARE(found->actions.size(), repairable ? 2 : 1);
    if (repairable) {
        // The repair asks for confirmation inside runAction, so the answer has to be waiting. For
        // the retailer type check, 2 planted sales give the message "2 ligne(s) affectée(s)" and
        // the next run counts 0.
        m_notifier->queueConfirm(ConfirmResult::Yes);
        bot.runAction(found->actions[1].id);
        QCOMPARE(bot.errorsText(), QStringLiteral("%1 ligne(s) affectée(s)").arg(planted));
        QVERIFY(runTests(bot));
        QCOMPARE(defects(bot, check), qint64(0));
    }
    // The checks with the most defects come first.
    for (int i = 1; i < bot.checks().size(); ++i)
        QVERIFY(bot.checks()[i - 1].testResult >= bot.checks()[i].testResult);
}

void TestChecks::droppedForeignKeyFoundRepairedAddedBack()
{
    REQUIRE_DB();
    TFCheckRI window(m_db->connection(), data(QStringLiteral("CheckRI.xml")), {});
    QueryBot &bot = window.frmQueryBot1()->bot();
    QVERIFY(runTests(bot));
    for (const QueryBot::Check &c : bot.checks())
        QVERIFY2(c.testResult == 0, qPrintable(c.queryName));

    // The key has to be dropped first, otherwise the database would reject sales 950 and 951,
    // whose supports 777 and 778 do not exist.
    QCOMPARE(m_db->exec(QStringLiteral(
                 "ALTER TABLE mirvo.ventes DROP CONSTRAINT ventes_idsupport_fkey;"
                 "INSERT INTO mirvo.ventes (idvente, idsupport, qte) VALUES (950, 777, 1), "
                 "(951, 778, 1)")),
             QString());
    QVERIFY(runTests(bot));
    // A copy, unlike a reference into checks(), so its action ids stay usable across later runs.
    // Taking the first check works because the one with the most defects is moved to the top.
    const QueryBot::Check check = bot.checks().first();
    QCOMPARE(check.queryName, QStringLiteral("Ventes → supports"));
    QCOMPARE(check.testResult, qint64(3)); // two orphans and the missing constraint
    for (int i = 1; i < bot.checks().size(); ++i)
        QCOMPARE(bot.checks()[i].testResult, qint64(0));

    bot.runAction(check.actions[0].id); // list
    auto *rows = qobject_cast<grid::ResultRowSource *>(window.list()->source());
    QVERIFY(rows);
    // The list shows 2 rows although the count is 3: the missing constraint has no row of its own.
    QCOMPARE(rows->rowCount(), 2);
    QCOMPARE(rows->text(0, 0), QStringLiteral("950"));

    // The constraint cannot come back over orphans: nothing changes, the error is shown.
    bot.runAction(check.actions[2].id);
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Error).size(), 1);
    QVERIFY(m_notifier->texts(RecordingNotifier::Kind::Error)
                .first()
                .startsWith(QStringLiteral("Erreur : ")));
    // Asks the PostgreSQL system catalogue directly, so the result does not depend on the check
    // being tested.
    QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM pg_constraint WHERE conname = "
                                        "'ventes_idsupport_fkey'")),
             QStringLiteral("0"));

    // The order matters: the repair deals with the two orphans, and only then can the database
    // accept the same constraint action that failed above.
    m_notifier->queueConfirm(ConfirmResult::Yes);
    bot.runAction(check.actions[1].id); // repair
    QCOMPARE(bot.errorsText(), QStringLiteral("2 ligne(s) affectée(s)"));
    bot.runAction(check.actions[2].id); // constraint added back
    QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM pg_constraint WHERE conname = "
                                        "'ventes_idsupport_fkey'")),
             QStringLiteral("1"));
    // A zero here needs both parts of the count to be gone, the orphans and the missing
    // constraint.
    QVERIFY(runTests(bot));
    for (const QueryBot::Check &c : bot.checks())
        QVERIFY2(c.testResult == 0, qPrintable(c.queryName));
}

void TestChecks::failingRepairChangesNothing()
{
    REQUIRE_DB();
    // The first statement would succeed alone and the second fails with a division by zero. Title
    // 901 still being there afterwards proves that the two ran as one unit and the deletion was
    // undone.
    const QString path = writeList(
        "<queries><query><search name=\"T\">SELECT count(*) AS cnt FROM mirvo.titres</search>"
        "<action caption=\"Casser\" type=\"exec\">DELETE FROM mirvo.titres WHERE idtitre = 901;"
        "SELECT 1/0</action></query></queries>");
    QueryBot bot;
    bot.Setup(m_db->connection(), path, QString(), -1, {});
    m_notifier->queueConfirm(ConfirmResult::Yes);
    bot.runAction(bot.checks()[0].actions[0].id);
    QVERIFY(m_notifier->texts(RecordingNotifier::Kind::Error).value(0).startsWith("Erreur : "));
    QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM mirvo.titres WHERE idtitre = 901")),
             QStringLiteral("1"));
    // A transaction left open after the error would make PostgreSQL refuse the later statements on
    // this connection.
    QVERIFY(!m_db->connection().inTransaction());
    // Cancel runs nothing and leaves the message line alone.
    m_notifier->clear();
    m_notifier->queueConfirm(ConfirmResult::Cancel);
    const QString before = bot.errorsText();
    bot.runAction(bot.checks()[0].actions[0].id);
    QCOMPARE(bot.errorsText(), before);
    QVERIFY(m_notifier->texts(RecordingNotifier::Kind::Error).isEmpty());
}

// Of the six entries, three are kept. Those with no name, no search element or a name made only of
// spaces are dropped without an error. A missing translation falls back to the plain attribute: in
// English "Un" becomes "One" but "Deux" stays, and a missing hint gives an empty text.
void TestChecks::listRules_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("hints");
    QTest::addColumn<QString>("error"); // part of the message when the list is refused
    const QByteArray list =
        "<queries><query><search name=\"Un\" name_en=\"One\" hint=\"h1\" hint_en=\"eh1\">"
        "SELECT 0 AS cnt</search></query>"
        "<query><search name=\"Deux\" hint=\"h2\">SELECT 1 AS cnt</search></query>"
        "<query><search hint=\"x\">SELECT 1 AS cnt</search></query>"
        "<query><action caption=\"a\" type=\"cte\">SELECT 1</action></query>"
        "<query><search name=\"   \">SELECT 1 AS cnt</search></query>"
        "<query><search name=\"Trois\">SELECT 1</search></query></queries>";
    QTest::newRow("French") << list << "fr" << QStringList{"Un", "Deux", "Trois"}
                            << QStringList{"h1", "h2", ""} << QString();
    QTest::newRow("English") << list << "en" << QStringList{"One", "Deux", "Trois"}
                             << QStringList{"eh1", "h2", ""} << QString();
    QTest::newRow("no type") << QByteArray("<queries>\n<query><search name=\"a\">SELECT 1</search>"
                                           "\n<action caption=\"x\">SELECT 1</action></query>"
                                           "</queries>")
                             << "fr" << QStringList() << QStringList() << "ligne 3";
    QTest::newRow("malformed") << QByteArray("<queries><query>") << "fr" << QStringList()
                               << QStringList() << "ligne 1";
}

void TestChecks::listRules()
{
    REQUIRE_DB();
    QFETCH(QByteArray, contents);
    QFETCH(QString, language);
    QFETCH(QStringList, names);
    QFETCH(QStringList, hints);
    QFETCH(QString, error);
    const QString path = writeList(contents);
    ui::LanguageManager &languages = ui::LanguageManager::instance();
    // The folder has to be known before a language is chosen from it.
    languages.setLanguageFolder(data(QStringLiteral("Langs")));
    QVERIFY(languages.setLanguage(language));
    // The language manager is shared by the whole process, so French is put back for the tests
    // that follow. The guard also acts when a comparison fails and leaves the function early.
    const auto french = qScopeGuard([&languages] { languages.setLanguage(QStringLiteral("fr")); });
    QueryBot bot;
    try {
        bot.Setup(m_db->connection(), path, QString(), -1, {});
        QVERIFY2(error.isEmpty(), "the list should have been refused");
    } catch (const QueryFileError &e) {
        // A refused list must say both what is wrong and in which file. The test ends here, as
        // there are no checks to compare.
        QVERIFY2(!error.isEmpty() && e.message().contains(error) && e.message().contains(path),
                 qPrintable(e.message()));
        return;
    }
    QCOMPARE(bot.errorsText(), language == QLatin1String("en")
                                   ? QStringLiteral("Press \"Test\"")
                                   : QStringLiteral("Appuyez sur \"Tester\""));
    QStringList gotNames, gotHints;
    for (const QueryBot::Check &check : bot.checks()) {
        gotNames << check.queryName;
        gotHints << check.hint;
        QCOMPARE(check.icon, -1);
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotHints, hints);
    // "Trois" has no cnt column: the test stops there, the checks before keep their results.
    QVERIFY(runTests(bot));
    // "Deux" has no English name, so this lookup holds for both languages, which "Un" would not.
    QCOMPARE(defects(bot, QStringLiteral("Deux")), qint64(1));
    QCOMPARE(bot.checks().last().icon, -1);
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Error).size(), 1);
}

// Action ids follow the order in the file, starting at 1: here 1 is the "cte" action and 2 the one
// with an unknown type, while 99 belongs to none.
void TestChecks::actions()
{
    REQUIRE_DB();
    const QString path =
        writeList("<queries><query><search name=\"A\">SELECT 0 AS cnt</search>"
                  "<action caption=\"c\" type=\"cte\" param=\"p\">SELECT 42</action>"
                  "<action caption=\"u\" type=\"other\">SELECT 1</action></query></queries>");
    QStringList seen;
    QueryBot bot;
    bot.Setup(m_db->connection(), path, QString(), -1,
              [&seen](const QString &param, const QString &sql) { seen << param << sql; });
    bot.runAction(1);
    // A "cte" action is not executed by the bot: its param and its SQL text are handed to the
    // callback as they stand in the list.
    QCOMPARE(seen, (QStringList{"p", "SELECT 42"}));
    bot.runAction(2);
    bot.runAction(99);
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Error),
             (QStringList{"Unknown action type other", "vt2/action introuvable ?!?"}));
    // With no callback given, the same action reports an error instead of calling an empty
    // function.
    QueryBot without;
    without.Setup(m_db->connection(), path, QString(), -1, {});
    without.runAction(1);
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Error).last(),
             QStringLiteral("OnQueryBotCte not assigned !"));

    // A "list" action does nothing in the constraint window, an empty param nothing in the
    // pre-flight window.
    TFCheckRI ri(m_db->connection(), path, {});
    // Called directly, without a bot action, to test only what each window does with the param.
    // The two windows expect opposite values: empty here, "list" in the pre-flight window.
    ri.QueryBotCte(QStringLiteral("list"), QStringLiteral("SELECT 1"));
    QVERIFY(!ri.list()->source());
    TFPreFlightChecks pre(m_db->connection(), path, {});
    pre.QueryBotCte(QString(), QStringLiteral("SELECT 1"));
    QVERIFY(!pre.list()->source());
}

void TestChecks::doubleClicks()
{
    REQUIRE_DB();
    // The windows need a readable list file, but no check is used here, so an empty root element
    // is enough.
    const QString path = writeList("<queries/>");
    QStringList opened;
    const auto recorder = [&opened](const QString &key, const Variant &value) {
        opened << key + QLatin1Char('=') +
                      (value.isNull() ? QStringLiteral("Null") : value.toString());
    };
    // PostgreSQL folds the unquoted IdTitre to idtitre and keeps the case of the quoted
    // "IdSupport". With the null in the first column, one row covers both differences between the
    // windows.
    const QString sql =
        QStringLiteral("SELECT NULL::int AS IdTitre, 901 AS \"IdSupport\", 'x' AS nom");
    TFCheckRI ri(m_db->connection(), path, recorder);
    ri.QueryBotCte(QString(), sql);
    ri.openRow(0);
    // The constraint window lowers the column names and skips null values, so only two of the
    // three columns are passed on.
    QCOMPARE(opened, (QStringList{"idsupport=901", "nom=x"}));
    opened.clear();
    TFPreFlightChecks pre(m_db->connection(), path, recorder);
    pre.QueryBotCte(QStringLiteral("list"), sql);
    pre.openRow(0);
    // The pre-flight window keeps the names as the query returned them and passes the null on too.
    QCOMPARE(opened, (QStringList{"idtitre=Null", "IdSupport=901", "nom=x"}));
}

// The faults are loaded first so that the two queries compared at the end have known rows to
// return; the others only have to execute without a database error.
void TestChecks::shippedQueriesRun()
{
    REQUIRE_DB();
    QCOMPARE(m_db->exec(QStringLiteral("SET search_path TO mirvo, public;\n") +
                        fixture(QStringLiteral("faults.sql"))),
             QString());
    const QDir dir(data(QStringLiteral("Requetes")));
    QHash<QString, QStringList> rowsOf;
    for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files)) {
        TqorvRequete q;
        q.LoadFromFile(dir.filePath(name));
        db::Query query(q.FQuery);
        for (const TSQLParam &param : q.FParams) {
            // Each parameter gets a value of its declared type: a null date, the file's default or
            // 10 for an integer, and 901 for the rest, which is a key used by the fixtures.
            if (param.typ == QLatin1String("dat"))
                query.bind(param.name, db::Param::null(db::Param::Type::Date));
            else if (param.typ == QLatin1String("int"))
                query.bind(param.name,
                           param.defaultValue.isEmpty() ? 10 : param.defaultValue.toInt());
            else
                query.bind(param.name, 901);
        }
        try {
            const db::Result result = m_db->connection().exec(query);
            QStringList rows;
            for (int row = 0; row < result.rowCount(); ++row) {
                QStringList cells;
                for (int c = 0; c < result.columnCount(); ++c)
                    cells << result.text(row, c);
                rows << cells.join(QLatin1Char('|'));
            }
            rowsOf.insert(name, rows);
        } catch (const db::DbError &error) {
            // The file name is put in front because the loop covers the whole folder and the
            // database message alone would not tell which query failed.
            QFAIL(qPrintable(name + QStringLiteral(": ") + error.message()));
        }
    }
    // Title 901 is returned because its ratio adds up to 90 instead of 100. A file missing from
    // the folder would give an empty list here and fail too.
    QCOMPARE(rowsOf.value(QStringLiteral("MIRVO_check_titleratios.sql")),
             (QStringList{"901|Aube|FRX001|1|90"}));
    // One row per retailer and month: 901 sold in two months and so appears twice.
    QCOMPARE(rowsOf.value(QStringLiteral("MIRVO_TotalVentesParDistributeur.sql")),
             (QStringList{"901|Disques Martin|2024-03|12|102", "901|Disques Martin|2024-04|2|2",
                          "902|Numérique SA|2024-03|6|5.5"}));
}

// The constraint window through the registry, "Tester" clicked over a dropped key and a
// planted orphan: buttons disabled while it runs, the faulty check first.
void TestChecks::constraintWindowAfterTest()
{
    REQUIRE_DB();
    // Title 901 is tied to contract 999, which does not exist. The insertion is possible only once
    // the key is gone.
    QCOMPARE(
        m_db->exec(QStringLiteral(
            "ALTER TABLE mirvo.titrecontrat DROP CONSTRAINT titrecontrat_idcontrat_fkey;"
            "INSERT INTO mirvo.titrecontrat (idtitre, idcontrat, ratio) VALUES (901, 999, 10)")),
        QString());
    // The trailing slash is needed, as file names are appended to this text directly. Only the
    // list of the window created below is copied.
    const QString folder = m_dir.filePath(QStringLiteral("program/"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(
        QFile::copy(data(QStringLiteral("CheckRI.xml")), folder + QStringLiteral("CheckRI.xml")));
    registerQueryWindows(m_db->connection(), folder);
    // The registry hands over a bare widget, so the pointer takes ownership and deletes it at the
    // end of the test.
    std::unique_ptr<QWidget> widget(WindowRegistry::instance().create(QStringLiteral("TFCheckRI")));
    auto *window = qobject_cast<TFCheckRI *>(widget.get());
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("Test de l'intégrité référentielle"));
    window->resize(1280, 800);
    window->show();
    TfrmQueryBot *frame = window->frmQueryBot1();
    QCOMPARE(frame->lErrors()->text(), QStringLiteral("Appuyez sur \"Tester\""));
    // Attached before the click, because the click itself starts the run.
    QSignalSpy testing(&frame->bot(), &QueryBot::testingChanged);
    QTest::mouseClick(frame->bTester(), Qt::LeftButton);
    // Read straight after the click, before the wait below lets further events through.
    QVERIFY(!frame->bTester()->isEnabled());
    QVERIFY(!frame->bReload()->isEnabled());
    QVERIFY(QTest::qWaitFor([&] { return testing.size() >= 2; }, 20000));
    QVERIFY(frame->bTester()->isEnabled());
    // The columns are the name, the icon number held in the user role, the count and the action
    // buttons. The count of 2 is one orphan plus the missing constraint.
    QCOMPARE(frame->table()->item(0, 0)->text(), QStringLiteral("Titres des contrats → contrats"));
    QCOMPARE(frame->table()->item(0, 2)->text(), QStringLiteral("2"));
    QCOMPARE(frame->table()->item(0, 1)->data(Qt::UserRole).toInt(), 1);
    QCOMPARE(frame->table()->item(1, 1)->data(Qt::UserRole).toInt(), 0);
    // "Lister" of the first row fills the list.
    const auto buttons = frame->table()->cellWidget(0, 3)->findChildren<QPushButton *>();
    // The buttons follow the order of the actions in the list file: list, repair, add the
    // constraint back.
    QCOMPARE(buttons.size(), 3);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QVERIFY(window->list()->source());
    // One row against a count of 2, since only the orphan can be listed.
    QCOMPARE(window->list()->source()->rowCount(), 1);
    // A picture is saved only when the variable names a folder; otherwise the step is passed over.
    const QString shot = qEnvironmentVariable("MIRVO_SCREENSHOT_DIR");
    if (!shot.isEmpty())
        QVERIFY(window->grab().save(QDir(shot).filePath(QStringLiteral("checkri.png"))));
    // The registry is shared by the process and these windows were registered with this test's
    // connection, so the three names are removed before the database goes away.
    WindowRegistry::instance().unregisterWindowClass(QStringLiteral("TFCheckRI"));
    WindowRegistry::instance().unregisterWindowClass(QStringLiteral("TFPreFlightChecks"));
    WindowRegistry::instance().unregisterWindowClass(QStringLiteral("TFqorvQueryEditor"));
}

// Every shipped query and check runs on the catalogue lists' sample catalogue too.
void TestChecks::shippedQueriesOnSampleCatalogue()
{
    if (!PreparationTestDb::schemaTemplateAvailable())
        QSKIP("no test server with the schema template (run through ./test.sh)");
    const QString sample = catalogue();
    if (sample.isEmpty())
        QSKIP("no sample catalogue");
    // A separate database instead of m_db, which already holds the rows of clean.sql and would mix
    // them with the sample.
    PreparationTestDb db(PreparationTestDb::Template::Schema);
    QVERIFY2(db.isValid(), qPrintable(db.error()));
    QCOMPARE(db.exec(sample), QString());
    const QDir dir(data(QStringLiteral("Requetes")));
    for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files)) {
        TqorvRequete q;
        q.LoadFromFile(dir.filePath(name));
        db::Query query(q.FQuery);
        for (const TSQLParam &param : q.FParams) {
            // Here the values only have to fit the types; the defaults written in the files are
            // not used.
            if (param.typ == QLatin1String("dat"))
                query.bind(param.name, db::Param::null(db::Param::Type::Date));
            else
                query.bind(param.name, param.typ == QLatin1String("int") ? 10 : 1);
        }
        try {
            const db::Result result = db.connection().exec(query);
            // The expected number is computed from the sample itself, so the test survives changes
            // to it. The join leaves out sales without a known retailer, and the count is turned
            // into text because value() returns text.
            if (name == QLatin1String("MIRVO_TotalVentesParDistributeur.sql"))
                QCOMPARE(QString::number(result.rowCount()),
                         db.value(QStringLiteral("SELECT count(DISTINCT (v.iddistributeur, "
                                                 "to_char(v.datevente, 'YYYY-MM'))) FROM ventes v "
                                                 "JOIN distributeurs d USING (iddistributeur)")));
        } catch (const db::DbError &error) {
            QFAIL(qPrintable(name + QStringLiteral(": ") + error.message()));
        }
    }
    for (const char *list : {"PreFlightChecks.xml", "CheckRI.xml"}) {
        QueryBot bot;
        bot.Setup(db.connection(), data(QLatin1String(list)), QString(), -1, {});
        QVERIFY(runTests(bot));
        QVERIFY2(m_notifier->texts(RecordingNotifier::Kind::Error).isEmpty(), list);
        // The sample may contain real defects, so any count is accepted. An icon of -1 would mean
        // that the run stopped before reaching the check.
        for (const QueryBot::Check &check : bot.checks())
            QVERIFY2(check.icon >= 0, qPrintable(check.queryName));
    }
}

// The macro supplies main with the application object that the widgets need. The moc file is
// included after it because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(TestChecks)
#include "tst_checks.moc"
