// The closure of statements on the throw-away server, after real runs of the statement
// functions on the worked examples: the balance rules, replacement when closing again,
// provisions, running totals of projects, the record of paid sales, refusals and the one
// transaction.

#include "statements/closure.h"
#include "tests/core/preparationtestdb.h"
#include "tests/statements/statementrun.h"

#include "platform/notifier/recordingnotifier.h"

#include <QTest>

namespace {

// The checks further down spell this date out in their SQL as '2024-12-31', so changing it here
// means changing those texts and the expected rows too.
const QDate End2024(2024, 12, 31);

// Every row the closure writes, whatever the date.
const char *const ClosureTables =
    "SELECT 'B', idbeneficiaire, idcontrat, solde::text, datecloture::text FROM benefcontrats "
    "UNION ALL SELECT 'C', idcontrat, NULL, NULL, datedernierecloture::text FROM contrats "
    "UNION ALL SELECT 'P', idprov, idcontrat, montant::text, "
    "datecloture || '/' || COALESCE(dateliberation::text, '-') FROM provisions "
    "UNION ALL SELECT 'V', idprojet, idcontrat, qte || '/' || ca, datecloture::text "
    "FROM ventesprojets "
    "UNION ALL SELECT 'S', idvente, idcontrat, tardive::text, datecloture::text FROM ventespayees "
    "ORDER BY 1, 2, 3, 4, 5";

} // namespace

// Each test gets its own database from init(), loads a worked example, calculates, closes, and
// then reads the tables with plain SQL. The order calculate() then close() matters: the closure
// works on what the last run left in the work tables.
class TestClosure : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void balanceRules_data();
    void balanceRules();
    void closingTwiceReplacesRows();
    void twoCompaniesOneProvisionPerContract();
    void releasesEveryProvision();
    void projectTotals_data();
    void projectTotals();
    void failureLeavesEverything();
    void refusals();
    void balancesCarriedIntoNextPeriod();
    void lateSalePaidOnce();

private:
    // The optional setup is SQL that runs after the fixtures, so it can change rows they have
    // inserted. Returns false on the first error, which is printed as a warning.
    bool load(const QStringList &fixtures, const QString &setup = {});
    // A run as the wizard makes it; its calculations key, 0 when it failed.
    int calculate(const QList<int> &beneficiaries, const QDate &end, bool forced = false,
                  const QDate &start = {});
    // The decision is 0 to let the threshold decide, 1 to pay and -1 not to pay. The result tells
    // whether the closure went through; its log lines are added to m_log either way.
    bool close(int id, int idbenef, int idsoc, int decision, const QDate &end);
    QStringList rows(const QString &sql) { return statementrun::rows(*m_db, sql); }

    // Null when no schema template is available, so a test has to pass REQUIRE_DB() before it
    // touches the database.
    std::unique_ptr<PreparationTestDb> m_db;
    std::unique_ptr<RecordingNotifier> m_notifier;
    // Made from the database and the notifier, so it has to go before both of them.
    std::unique_ptr<CalculationRun> m_run;
    // Grows over all the closures of one test; a test that wants the lines of a single closure
    // must clear it first.
    QStringList m_log;
};

#define REQUIRE_DB() REQUIRE_SCHEMA_DATABASE(m_db.get())

// The notifier comes first because the run is built on it. With no template, or with an invalid
// database, m_run stays null and the tests must stop at REQUIRE_DB().
void TestClosure::init()
{
    m_notifier = std::make_unique<RecordingNotifier>();
    m_log.clear();
    if (PreparationTestDb::schemaTemplateAvailable()) {
        m_db = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema);
        if (m_db->isValid())
            m_run = statementrun::make(*m_db, *m_notifier);
    }
}

void TestClosure::cleanup()
{
    // The run was given the database and the notifier, so it is released ahead of them.
    m_run.reset();
    m_db.reset();
    m_notifier.reset();
}

bool TestClosure::load(const QStringList &fixtures, const QString &setup)
{
    QString error = statementrun::load(*m_db, fixtures);
    // The setup is skipped when a fixture failed, so the warning shows the first cause and not an
    // error that follows from it. The search path is set because the setup texts name their tables
    // without a schema.
    if (error.isEmpty() && !setup.isEmpty())
        error = m_db->exec(QStringLiteral("SET search_path = mirvo, public; ") + setup);
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    return error.isEmpty();
}

int TestClosure::calculate(const QList<int> &beneficiaries, const QDate &end, bool forced,
                           const QDate &start)
{
    // The key returned here is what close() needs to prove that the work tables belong to this
    // run. On failure the server's text goes to the test output and 0 comes back, which the
    // callers test with "id > 0".
    if (!statementrun::calculate(*m_run, statementrun::choice(beneficiaries, end, forced, start))) {
        qWarning("run failed: %s", qPrintable(m_run->calculationError()));
        return 0;
    }
    return m_run->idCalculation();
}

bool TestClosure::close(int id, int idbenef, int idsoc, int decision, const QDate &end)
{
    // A new Closure for every call, on the connection the tests share, so no state passes from one
    // closing to the next except through the database and m_log.
    Closure closure(m_db->connection(), [this](const QString &line) { m_log << line; });
    // The closure compares this key with the one stored in the work tables; refusals() passes a
    // wrong one on purpose.
    closure.setCalculation(id);
    return closure.CloturerBeneficiaire(idbenef, idsoc, decision, end);
}

// Each row changes the thresholds or the decision and lists, per contract, the balance carried
// forward and the rule named in the log. A balance of 0 written for a group that had money to pay
// means that it was paid.
void TestClosure::balanceRules_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("benef");
    QTest::addColumn<int>("decision");
    QTest::addColumn<QStringList>("balances"); // idcontrat|solde written at the closing
    QTest::addColumn<QStringList>("rules");    // the log line of each contract

    // Makes Ann a foreign beneficiary. The text ends with a semicolon and a space because the rows
    // below append another UPDATE to it.
    const QString foreign = QStringLiteral(
        "INSERT INTO annuaire (idannuaire, fullname, isforeign) VALUES (9031, 'Ann', true); "
        "UPDATE beneficiaires SET idannuaire_main = 9031 WHERE idbeneficiaire = 31; ");
    // Ann's groups add up to 40.00 to pay (K1 0.00, K2 40.00); Bob has nothing to pay
    // (K1 -130.00, K2 0.00). The company's local threshold is 30.00.
    QTest::newRow("above the threshold") << QString() << 31 << 0 << QStringList{"31|0", "32|0"}
                                         << QStringList{"Solde nul", "Solde nul"};
    // The comparison is strict: a total of 40.00 against a threshold of 40 is not under it, so
    // contract 32 is paid and carries 0.
    QTest::newRow("exactly at the threshold")
        << "UPDATE societes SET seuildereglementlocal = 40 WHERE idsociete = 3" << 31 << 0
        << QStringList{"31|0", "32|0"} << QStringList{"Solde nul", "Solde nul"};
    // One cent more and 40.00 is under 40.01: contract 32 carries its 40. Contract 31 gets the
    // same rule with a balance of 0, because the threshold is held against the sum of the groups.
    QTest::newRow("under the threshold")
        << "UPDATE societes SET seuildereglementlocal = 40.01 WHERE idsociete = 3" << 31 << 0
        << QStringList{"31|0", "32|40"}
        << QStringList{"Solde positif < Seuil", "Solde positif < Seuil"};
    // Ann is not foreign here, so the 1000 set as foreign threshold must play no part; if it did,
    // her 40.00 would be carried.
    QTest::newRow("null threshold pays") << "UPDATE societes SET seuildereglementlocal = NULL, "
                                            "seuildereglementetranger = 1000 WHERE idsociete = 3"
                                         << 31 << 0 << QStringList{"31|0", "32|0"}
                                         << QStringList{"Solde nul", "Solde nul"};
    // The 40.00 is above the threshold of 30.00, yet the decision -1 wins and the amount is
    // carried.
    QTest::newRow("do not pay") << QString() << 31 << -1 << QStringList{"31|0", "32|40"}
                                << QStringList{"On ne paye pas", "On ne paye pas"};
    // A decision to pay does not wipe out a debt: K1 keeps its -130 while K2, at 0.00, follows the
    // decision. The rule is therefore chosen for each contract.
    QTest::newRow("negative carried when paying") << QString() << 32 << 1
                                                  << QStringList{"31|-130", "32|0"}
                                                  << QStringList{"Solde négatif", "On paye"};
    // With the threshold deciding, K2's 0.00 is under 30.00 and is logged as such, while K1 is
    // still carried as negative.
    QTest::newRow("nothing to pay") << QString() << 32 << 0 << QStringList{"31|-130", "32|0"}
                                    << QStringList{"Solde négatif", "Solde positif < Seuil"};
    // 40.00 would pass the local threshold of 30.00 but is under the foreign 50, so carrying it
    // shows which of the two was read.
    QTest::newRow("foreign: the foreign threshold")
        << foreign + "UPDATE societes SET seuildereglementetranger = 50 WHERE idsociete = 3" << 31
        << 0 << QStringList{"31|0", "32|40"}
        << QStringList{"Solde positif < Seuil", "Solde positif < Seuil"};
    // The mirror case: the local 1000 would hold the 40.00 back, so a payment proves that it was
    // not used for a foreign beneficiary.
    QTest::newRow("foreign: null threshold pays")
        << foreign + "UPDATE societes SET seuildereglementlocal = 1000 WHERE idsociete = 3" << 31
        << 0 << QStringList{"31|0", "32|0"} << QStringList{"Solde nul", "Solde nul"};
}

void TestClosure::balanceRules()
{
    QFETCH(QString, setup);
    QFETCH(int, benef);
    QFETCH(int, decision);
    QFETCH(QStringList, balances);
    QFETCH(QStringList, rules);
    REQUIRE_DB();
    // The setup has to be in place before the run, so that calculation and closure see the same
    // thresholds.
    QVERIFY(load({QStringLiteral("example3.sql")}, setup));
    const int id = calculate({31, 32}, End2024);
    QVERIFY(id > 0);
    // On failure the whole log is printed, since its last line holds the reason.
    QVERIFY2(close(id, benef, 3, decision, End2024), qPrintable(m_log.join('\n')));
    QCOMPARE(rows(QStringLiteral("SELECT idcontrat, solde FROM benefcontrats WHERE "
                                 "idbeneficiaire = %1 AND datecloture = '2024-12-31' ORDER BY 1")
                      .arg(benef)),
             balances);
    // The rule lines are the ones indented by six spaces; the heading and the other lines are left
    // out of the comparison.
    QStringList logged;
    for (const QString &line : m_log)
        if (line.startsWith(QLatin1String("      ")))
            logged << line.trimmed();
    QCOMPARE(logged, rules);
    QCOMPARE(m_log.first(), QStringLiteral("Clôture du bénéficiaire %1 (%2) pour la société "
                                           "Société 3 (3)")
                                .arg(benef == 31 ? "Ann" : "Bob")
                                .arg(benef));
    // Both contracts get their closing date although only one of their two beneficiaries has been
    // closed.
    QCOMPARE(rows("SELECT idcontrat, datedernierecloture FROM contrats WHERE idcontrat IN (31, 32) "
                  "ORDER BY 1"),
             QStringList({"31|2024-12-31", "32|2024-12-31"}));
}

void TestClosure::closingTwiceReplacesRows()
{
    REQUIRE_DB();
    // Ann's inactive contract 37 was closed at the same date before: the run leaves it out,
    // and so does the closure.
    QVERIFY(load({QStringLiteral("example3.sql")},
                 "INSERT INTO projets (idprojet, nom) VALUES (37, 'Projet 37'); "
                 "INSERT INTO contrats (idcontrat, numero, nomexterne, idsociete, lettrage, idad, "
                 "isactive) VALUES (37, 'C37', 'K7', 3, 'B', 1, false); "
                 "INSERT INTO liencontratbenef (idliencontratbenef, idcontrat, idbeneficiaire, "
                 "proratan, proratad) VALUES (371, 37, 31, 1, 1); "
                 "INSERT INTO benefcontrats (idbeneficiaire, idcontrat, solde, datecloture) "
                 "VALUES (31, 37, 12.5, '2024-12-31'); "
                 "INSERT INTO provisions (idprov, idcontrat, datecloture, montant) "
                 "VALUES (3701, 37, '2024-12-31', 3); "
                 "INSERT INTO ventesprojets (idcontrat, idprojet, datecloture, qte, ca) "
                 "VALUES (37, 37, '2024-12-31', 5, 50)"));
    const int id = calculate({31, 32}, End2024);
    QVERIFY(close(id, 31, 3, 0, End2024));
    const QStringList once = rows(QString::fromLatin1(ClosureTables));
    // The same run is closed a second time without calculating again, so the rows of the first
    // closing must be replaced and not doubled.
    QVERIFY(close(id, 31, 3, 0, End2024));
    // Only the number of rows is compared, since a provision written again may come back under
    // another key; the values are checked below.
    QCOMPARE(rows(QString::fromLatin1(ClosureTables)).size(), once.size());
    // Contract 37 keeps its 12.5 though it belongs to Ann and bears the same date: what is
    // replaced is limited to the contracts of the run.
    QCOMPARE(rows("SELECT idcontrat, solde FROM benefcontrats WHERE datecloture = '2024-12-31' "
                  "ORDER BY 1"),
             QStringList({"31|0", "32|0", "37|12.5"}));
    QCOMPARE(rows("SELECT idcontrat, montant FROM provisions WHERE datecloture = '2024-12-31' "
                  "ORDER BY 1"),
             QStringList({"31|0", "32|0", "37|3"}));
    QCOMPARE(rows("SELECT idcontrat, qte FROM ventesprojets"), QStringList{"37|5.0000"});
    // Each sale is there once, not late, and bears the key of the run that was closed.
    QCOMPARE(rows("SELECT idvente, idcontrat, tardive, idcalculation = " + QString::number(id) +
                  " FROM ventespayees ORDER BY 1"),
             QStringList({"21|31|f|t", "22|32|f|t"}));
}

void TestClosure::twoCompaniesOneProvisionPerContract()
{
    REQUIRE_DB();
    // Ann also holds contract 36 of company 1, with a reserve kept on its sale.
    QVERIFY(load({QStringLiteral("example3.sql")},
                 "INSERT INTO contrats (idcontrat, numero, nomexterne, idsociete, lettrage, idad, "
                 "datedernierecloture, pctretours) VALUES (36, 'C36', 'K6', 1, 'E', 1, "
                 "'2024-06-30', 10); "
                 "INSERT INTO paliers (idpalier, idcontrat, isdefault, name, qpp1) "
                 "VALUES (360, 36, true, 'Défaut', 10); "
                 "INSERT INTO canauxvente (idcanalvente, idcontrat, idbaseprix, gererreserves) "
                 "VALUES (361, 36, 2, true); "
                 "INSERT INTO castings (idcontrat, idsupport, proratan, proratad) "
                 "VALUES (36, 71, 100, 100); "
                 "INSERT INTO liencontratbenef (idliencontratbenef, idcontrat, idbeneficiaire, "
                 "proratan, proratad) VALUES (361, 36, 31, 1, 1)"));
    const int id = calculate({31, 32}, End2024);
    QVERIFY(id > 0);
    // Contracts 31 and 32 are shared by Ann and Bob, so the third closing meets contracts the
    // first one has already closed.
    for (const auto &[benef, soc] : {std::pair{31, 3}, std::pair{31, 1}, std::pair{32, 3}})
        QVERIFY2(close(id, benef, soc, 0, End2024), qPrintable(m_log.join('\n')));
    // The count of 1 shows that closing the second beneficiary adds no second provision, and the
    // sum that the amount is not doubled. Contract 36 alone keeps a reserve, of 20.
    QCOMPARE(rows("SELECT idcontrat, count(*), sum(montant) FROM provisions "
                  "WHERE datecloture = '2024-12-31' GROUP BY 1 ORDER BY 1"),
             QStringList({"31|1|0", "32|1|0", "36|1|20"}));
    // Balances, unlike provisions, are kept per beneficiary and contract: Bob's closing leaves
    // Ann's rows in place.
    QCOMPARE(rows("SELECT idbeneficiaire, idcontrat, solde FROM benefcontrats "
                  "WHERE datecloture = '2024-12-31' ORDER BY 1, 2"),
             QStringList({"31|31|0", "31|32|0", "31|36|0", "32|31|-130", "32|32|0"}));
}

void TestClosure::releasesEveryProvision()
{
    REQUIRE_DB();
    QVERIFY(load({QStringLiteral("example8.sql")}));
    const QDate end(2025, 6, 30);
    const int id = calculate({80}, end);
    QVERIFY(id > 0);
    // The reserve given back is 45, from provision 802 (15) plus 803 (30). The single key
    // idprovision names only 803, so the closure has to go by the list to release both.
    QCOMPARE(rows("SELECT ppr, idprovision, idprovisions FROM tmpctr"),
             QStringList{"45.0000|803|{802,803}"});
    QVERIFY(close(id, 80, 1, 0, end));
    // 802 and 803 get the end of this period as release date. 801 and 804 keep the other dates
    // they bear, and 805 stays unreleased. The query shows the key of the provision just written
    // as 'new', because it is generated.
    QCOMPARE(rows("SELECT CASE WHEN idprov > 805 OR idprov < 801 THEN 'new' ELSE idprov::text "
                  "END, datecloture, dateliberation, montant FROM provisions ORDER BY "
                  "datecloture, idprov"),
             QStringList({"804|2024-03-31|2025-12-31|20", "801|2024-06-30|2024-12-31|40",
                          "802|2024-09-30|2025-06-30|15", "803|2024-12-31|2025-06-30|30",
                          "805|2025-03-31|<null>|10", "new|2025-06-30|<null>|0"}));
}

void TestClosure::projectTotals_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("benef");
    QTest::addColumn<QDate>("end");
    // One text per row of ventesprojets: project, contract, closing date, quantity and turnover.
    QTest::addColumn<QStringList>("totals");
    QTest::newRow("example 1") << "example1.sql" << 1 << QDate(2024, 6, 30)
                               << QStringList{"7|10|2024-06-30|900.0000|5400.0000"};
    QTest::newRow("example 4") << "example4.sql" << 40 << QDate(2024, 6, 30)
                               << QStringList{"12|40|2024-06-30|113.0000|1150.0000"};
}

void TestClosure::projectTotals()
{
    QFETCH(QString, fixture);
    QFETCH(int, benef);
    QFETCH(QDate, end);
    QFETCH(QStringList, totals);
    REQUIRE_DB();
    QVERIFY(load({fixture}));
    const int id = calculate({benef}, end);
    QVERIFY(id > 0);
    QVERIFY(close(id, benef, 1, 0, end));
    const QString sql = QStringLiteral("SELECT idprojet, idcontrat, datecloture, qte, ca FROM "
                                       "ventesprojets ORDER BY datecloture, idprojet");
    QCOMPARE(rows(sql), totals);
    // Example 4 ends with its first period; the figures below hold for example 1 only.
    if (fixture != QLatin1String("example1.sql"))
        return;
    // Example 1 goes on: the second period climbs from the closed total.
    const int second = calculate({1}, End2024);
    QVERIFY(second > 0);
    // Sale 3 is split between numpalier 1 and 2, which happens only if the run starts from the 900
    // already closed. Sale 4, a negative line, is counted at numpalier 2.
    QCOMPARE(rows("SELECT id, numpalier, brutad FROM tmpven ORDER BY idtmpven"),
             QStringList({"3|1|100.0000", "3|2|180.0000", "4|2|-60.0000"}));
    QVERIFY(close(second, 1, 1, 0, End2024));
    // The new row is a running total and not the period alone: 900 becomes 1100 and 5400 becomes
    // 6600. The row of the first period stays as it was.
    QCOMPARE(rows(sql), totals + QStringList{"7|10|2024-12-31|1100.0000|6600.0000"});
    // Sales 1 and 2 keep the date of the first closing, so the second one records only its own
    // sales.
    QCOMPARE(rows("SELECT idvente, datecloture, tardive FROM ventespayees ORDER BY 1"),
             QStringList({"1|2024-06-30|f", "2|2024-06-30|f", "3|2024-12-31|f",
                          "4|2024-12-31|f"}));
}

void TestClosure::failureLeavesEverything()
{
    REQUIRE_DB();
    QVERIFY(load({QStringLiteral("example1.sql")}));
    const int id = calculate({1}, QDate(2024, 6, 30));
    QVERIFY(id > 0);
    // The last insert of the closure fails.
    QCOMPARE(m_db->exec(QStringLiteral(
                 "SET search_path = mirvo, public; "
                 "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                 "RAISE EXCEPTION 'refus de test'; END $$; "
                 "CREATE TRIGGER refuse BEFORE INSERT ON ventespayees "
                 "FOR EACH ROW EXECUTE FUNCTION refuse()")),
             QString());
    // Taken after the run and just before the closing, so that any difference can come only from
    // the closure.
    const QStringList before = rows(QString::fromLatin1(ClosureTables));
    QVERIFY(!close(id, 1, 1, 0, QDate(2024, 6, 30)));
    // The log ends with the text the trigger raised, behind the fixed prefix.
    QCOMPARE(m_log.last(), QStringLiteral("Clôture avortée : refus de test"));
    // The trigger fires on the last insert, when the other writes have already been made; equal
    // rows show that all of them were rolled back together.
    QCOMPARE(rows(QString::fromLatin1(ClosureTables)), before);
    // The shared connection is usable afterwards.
    QCOMPARE(rows("SELECT 1"), QStringList{"1"});
}

void TestClosure::refusals()
{
    REQUIRE_DB();
    QVERIFY(load({QStringLiteral("example3.sql")}));
    const int id = calculate({31, 32}, End2024);
    QVERIFY(id > 0);
    const QStringList before = rows(QString::fromLatin1(ClosureTables));
    // Each case has one thing wrong and the rest right, so the reason in the log can come only
    // from that one.
    struct Case
    {
        // The key handed to the closure, which is not always the one the work tables hold.
        int calculation;
        int benef;
        int soc;
        QDate end;
        QString reason;
    };
    // In turn: a key one higher than the run's, an end date one month early, and company 1, for
    // which the run has no result for Ann.
    const QList<Case> cases = {
        {id + 1, 31, 3, End2024,
         QStringLiteral("les tables de travail tiennent les résultats d'un autre calcul (n° %1) "
                        "que celui de cette fenêtre (n° %2) : calculez à nouveau avant de "
                        "clôturer")
             .arg(id)
             .arg(id + 1)},
        {id, 31, 3, QDate(2024, 11, 30),
         QStringLiteral("la fin de période (30/11/2024) n'est plus celle du calcul (31/12/2024) "
                        ": calculez à nouveau avant de clôturer")},
        {id, 31, 1, End2024,
         QStringLiteral("aucun résultat de calcul pour ce bénéficiaire et cette société")},
    };
    for (const Case &c : cases) {
        // Cleared so that the comparison covers the entire log: a refusal writes its reason and
        // nothing else.
        m_log.clear();
        QVERIFY(!close(c.calculation, c.benef, c.soc, 0, c.end));
        QCOMPARE(m_log, QStringList{QStringLiteral("Clôture avortée : ") + c.reason});
    }
    // A refusal comes before any write, so the tables are the same after all three cases.
    QCOMPARE(rows(QString::fromLatin1(ClosureTables)), before);
}

void TestClosure::balancesCarriedIntoNextPeriod()
{
    REQUIRE_DB();
    QVERIFY(load({QStringLiteral("example3.sql")}));
    const int id = calculate({31, 32}, End2024);
    // Both are closed from the same run, before the next one fills the work tables again.
    QVERIFY(close(id, 31, 3, 0, End2024));
    QVERIFY(close(id, 32, 3, 0, End2024));
    // 3b: the next period starts from what the closure carried.
    const QDate end(2025, 6, 30);
    const int next = calculate({31, 32}, end);
    QVERIFY(next > 0);
    // Bob starts K1 at -130.00 and earns 80.00, which leaves -50.00; that debt is taken from K2's
    // 60.00, so nsolde is 0.00 and 10.00. Ann starts both at 0.00, because her 40.00 was paid at
    // the first closing.
    QCOMPARE(rows("SELECT idbeneficiaire, idcontrat, benefshare, soldepre, solde, nsolde "
                  "FROM tmpbenef ORDER BY 1, 2"),
             QStringList({"31|31|80.00|0.00|80.00|80.00", "31|32|120.00|0.00|120.00|120.00",
                          "32|31|80.00|-130.00|-50.00|0.00", "32|32|60.00|0.00|60.00|10.00"}));
    QVERIFY(close(next, 31, 3, 0, end));
    QVERIFY(close(next, 32, 3, 0, end));
    // Ann's 80.00 and 120.00 are above the threshold of 30.00 and paid. Bob's 10.00 is under it
    // and carried again.
    QCOMPARE(rows("SELECT idbeneficiaire, idcontrat, solde FROM benefcontrats "
                  "WHERE datecloture = '2025-06-30' ORDER BY 1, 2"),
             QStringList({"31|31|0", "31|32|0", "32|31|0", "32|32|10"}));
}

void TestClosure::lateSalePaidOnce()
{
    REQUIRE_DB();
    QVERIFY(load({QStringLiteral("example10.sql")}));
    const int id = calculate({100}, End2024);
    QVERIFY(id > 0);
    QVERIFY2(close(id, 100, 1, 0, End2024), qPrintable(m_log.join('\n')));
    // The late sale of contract 108 is recorded as paid late by this closure.
    QCOMPARE(rows("SELECT idvente, datecloture, tardive FROM ventespayees WHERE idcontrat = 108 "
                  "ORDER BY 1, 2"),
             QStringList({"10801|2024-12-31|t", "10802|2024-06-30|f"}));
    // A sale dated in the closed period, imported after the closure: the next run pays it,
    // late, and the run after that does not take it again.
    QCOMPARE(m_db->exec(QStringLiteral(
                 "SET search_path = mirvo, public; INSERT INTO ventes (idvente, idsupport, qte, "
                 "ppd, montant, datevente, idpays, iddistributeur) "
                 "VALUES (10803, 108, 10, 10, 100, '2024-11-01', 250, 1)")),
             QString());
    const QDate end(2025, 6, 30);
    const int next = calculate({100}, end);
    QVERIFY(next > 0);
    // Of contract 108 only the imported sale is taken; the two sales already recorded as paid do
    // not come back.
    QCOMPARE(rows("SELECT id, brutad FROM tmpven WHERE idcontrat = 108"),
             QStringList{"10803|10.0000"});
    // The run pays the late sale and still lists it among the errors, as a notice of type TARDIVE.
    QCOMPARE(rows("SELECT idvente, typ FROM tmperrors WHERE idcontrat = 108"),
             QStringList{"10803|TARDIVE"});
    QVERIFY(close(next, 100, 1, 0, end));
    // The closing date recorded is that of the period that paid the sale, not of the period its
    // own date falls in.
    QCOMPARE(rows("SELECT idvente, datecloture, tardive FROM ventespayees WHERE idvente = 10803"),
             QStringList{"10803|2025-06-30|t"});
    // A third run without closing it is enough: the row in ventespayees already keeps sale 10803
    // out of tmpven.
    QVERIFY(calculate({100}, QDate(2025, 12, 31)) > 0);
    QCOMPARE(rows("SELECT count(*) FROM tmpven WHERE idcontrat = 108"), QStringList{"0"});
}

QTEST_MAIN(TestClosure)
#include "tst_closure.moc"
