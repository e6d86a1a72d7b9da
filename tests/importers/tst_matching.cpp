/*
 * Checks how the lines of a sales batch get their territory, support and title, and how a match is
 * undone. A test inserts lines into ventes and known codes into codes, sets the distributor's
 * flags, and opens the batch through SalesMatching. SupportMatcher and TitleMatcher take the
 * opened batch: runRules() matches lines to existing codes, and matchAndCreate() goes on key by
 * key, creating records or asking a scripted asker. The results are read back from the tables as
 * text, with "|" between columns, " ; " between rows and "-" for NULL. A second batch often shows
 * that other batches stay untouched, or that a later one profits from the first.
 */
#include "importers/salesmatching.h"
#include "importers/supportmatcher.h"
#include "importers/titlematcher.h"
#include "tests/importers/importerstestsupport.h"
#include "tests/importers/scriptedidentificationasker.h"

#include "platform/db/connection.h"
#include "platform/db/result.h"
#include "platform/notifier/recordingnotifier.h"

#include <QTest>

using ImportersTest::rows;
using Kind = RecordingNotifier::Kind;
using Answer = IdentificationAsker::Answer;

// Matching of a sales batch against the server: territories with their memory, the support
// and title rules, the loops with scripted answers, and the undoing of a match.
class TestMatching : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and before each data row, so codes and
    // remembered territories from one case can't match lines of the next.
    void init();
    void cleanup();
    void batchNotFound();
    void batchWithoutDistributor();
    void counters();
    void guess_data();
    void guess();
    void applyTerritories_data();
    void applyTerritories();
    void applyWithoutProposalIsRefused();
    void rememberedTextProposedForNextBatch();
    void undoFreesOtherBatches();
    void supportRules_data();
    void supportRules();
    void createSupports();
    void manualSupports_data();
    void manualSupports();
    void nullTitleKey();
    void failingKeyIsNamed();
    void titleRules_data();
    void titleRules();
    void nonUniqueRulesLeaveCodesAlone();
    void createdTitleFoundByUniqueRule();
    void keysDifferingInReleaseTitle();
    void titleCodeLists_data();
    void titleCodeLists();
    void manualTitles_data();
    void manualTitles();

private:
    // Splits sql at ";" and runs the parts in turn. On a failure QFAIL leaves this helper only,
    // and the calling test continues with its next statement.
    void exec(const QString &sql);
    QString value(const QString &sql) { return m_db->value(sql); }
    // Opens the batch and returns its data by value, so the result outlives the SalesMatching
    // object used to read it. The result of open() is not checked here; a failure shows up as an
    // error in m_notifier.
    SalesMatching::Batch openBatch(int idimport = 10);

    // Null when there is no schema template. REQUIRE_SCHEMA_DATABASE has to come before the first
    // use in a test.
    std::unique_ptr<PreparationTestDb> m_db;
    std::unique_ptr<RecordingNotifier> m_notifier;
};

void TestMatching::init()
{
    m_notifier = std::make_unique<RecordingNotifier>();
    if (!PreparationTestDb::schemaTemplateAvailable())
        return;
    m_db = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema);
    if (!m_db->isValid())
        return;
    // Both flags start as false, so a test that needs a unique ISRC or a universal UPC sets it
    // before it opens the batch.
    exec("INSERT INTO distributeurs (iddistributeur, nom, signature, isrcisunique, "
         "upcisuniversal) VALUES (1, 'Sonora', 'SON', false, false), (2, 'Vinylia', 'VIN', "
         "false, false)");
    // Batches 10 and 20 belong to the same distributor, so what 10 teaches can serve 20. Batch 30
    // has another distributor, and 40 has none.
    exec("INSERT INTO imports (idimport, type, iddistributeur, filename) VALUES "
         "(10, 'VENTES', 1, 'mars.csv'), (20, 'VENTES', 1, 'avril.csv'), "
         "(30, 'VENTES', 2, 'vinyles.xlsx'), (40, 'VENTES', NULL, 'orphelin.csv')");
    exec("INSERT INTO supports (idsupport, nom) VALUES (1, 'Nuit blanche'), (2, 'Aube')");
    exec("INSERT INTO titres (idtitre, nom) VALUES (1, 'Minuit'), (2, 'Midi')");
    // Rows inserted with explicit ids do not advance the sequences. Without this, the first
    // support or title created by a matcher would get id 1 and collide with the fixtures; now the
    // next id is 101.
    exec("SELECT setval('supports_id_seq', 100), setval('titres_idtitre_seq', 100)");
}

void TestMatching::cleanup()
{
    m_db.reset();
    m_notifier.reset();
}

void TestMatching::exec(const QString &sql)
{
    // The fixtures hold no ";" inside their texts.
    for (const QString &statement : sql.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        try {
            m_db->connection().exec(statement);
        } catch (const std::exception &e) {
            QFAIL(qPrintable(QString::fromUtf8(e.what()) + QStringLiteral("\n") + statement));
        }
    }
}

SalesMatching::Batch TestMatching::openBatch(int idimport)
{
    SalesMatching matching(m_db->connection(), *m_notifier, idimport);
    matching.open();
    return matching.batch();
}

void TestMatching::batchNotFound()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    SalesMatching matching(m_db->connection(), *m_notifier, 99);
    QVERIFY(!matching.open());
    QCOMPARE(m_notifier->texts(Kind::Error), QStringList{"Import 99 introuvable ?"});
    QCOMPARE(matching.caption(), QStringLiteral("???"));
    QCOMPARE(matching.batch().idDistributeur, -1);
}

void TestMatching::batchWithoutDistributor()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    SalesMatching matching(m_db->connection(), *m_notifier, 40);
    QVERIFY(!matching.open());
    // The missing distributor shows up as -1 in the message. The batch itself was read, so the
    // caption still has the number and the file name, with nothing between the brackets.
    QCOMPARE(m_notifier->texts(Kind::Error),
             QStringList{"Distributeur -1 introuvable, impossible d'établir des correspondances"});
    QCOMPARE(matching.caption(), QStringLiteral("Import 40, orphelin.csv []"));
    // The same calls on a batch with a distributor, to show that the refusal comes from the
    // missing distributor.
    SalesMatching found(m_db->connection(), *m_notifier, 10);
    QVERIFY(found.open());
    QCOMPARE(found.caption(), QStringLiteral("Import 10, mars.csv [Sonora]"));
    QCOMPARE(found.batch().Signature, QStringLiteral("SON"));
}

void TestMatching::counters()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    // The NULL and the empty country text count as one missing territory. The first two lines
    // share UPC and title and make one support, the third makes another. The line of batch 20 must
    // not be counted anywhere.
    exec("INSERT INTO ventes (idimport, tors, country_text, upc, title, isrc) VALUES "
         "(10, 'S', 'FR', '1', 'A', NULL), (10, 'S', NULL, '1', 'A', NULL), "
         "(10, 'S', '', '2', 'B', NULL), (10, 'T', 'BE', NULL, 'C', 'X'), "
         "(20, 'T', 'DE', NULL, 'D', 'Y')");
    SalesMatching matching(m_db->connection(), *m_notifier, 10);
    QVERIFY(matching.open());
    QCOMPARE(matching.CountTerritoriesLeft(), 3); // FR, BE and the missing text
    QCOMPARE(matching.CountReleasesLeft(), 2);
    QCOMPARE(matching.CountTitlesLeft(), 1);
    QCOMPARE(matching.matchesLeftText(),
             QStringLiteral("Reste : 3 territoire(s), 2 support(s), 1 titre(s)"));
    QCOMPARE(matching.releasesLeftText(), QStringLiteral("2 support(s) sans correspondance"));
}

void TestMatching::guess_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("idpays"); // -1: none
    QTest::newRow("ISO two letters") << "FR" << 250;
    QTest::newRow("two letters, lower case") << "fr" << 250;
    QTest::newRow("name") << "France" << 250;
    QTest::newRow("name in capitals") << "FRANCE" << 250;
    QTest::newRow("ISO three letters") << "FRA" << 250;
    QTest::newRow("three letters, lower case") << "bel" << 56;
    // Two letters followed by a dot are neither a code nor a name, so there is no guess. This text
    // serves later tests as one that needs forcing.
    QTest::newRow("abbreviation") << "Fr." << -1;
    QTest::newRow("no text") << "" << -1;
}

void TestMatching::guess()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(QString, text);
    QFETCH(int, idpays);
    db::Query insert("INSERT INTO ventes (idimport, tors, country_text) VALUES (10, 'S', :t)");
    // The empty case is stored as NULL, so the row covers lines that came without a country.
    insert.bind(QStringLiteral("t"), text.isEmpty() ? db::Param() : db::Param(text));
    m_db->connection().exec(insert);
    SalesMatching matching(m_db->connection(), *m_notifier, 10);
    QVERIFY(matching.open());
    matching.LoadTerritories();
    QCOMPARE(matching.territories().size(), 1);
    // The list shows a placeholder for a missing text, so that the row can be recognised and given
    // a territory by hand.
    if (text.isEmpty())
        QCOMPARE(matching.territories()[0].country_text_displayed,
                 QStringLiteral("<--Pays non renseigné-->"));
    matching.guessTerritories();
    QCOMPARE(matching.territories()[0].new_idpays.value_or(-1), idpays);
    // A row with a proposal keeps it.
    matching.territories()[0].new_idpays = 276;
    matching.guessTerritories();
    QCOMPARE(*matching.territories()[0].new_idpays, 276);
}

// Lines of batch 10 (text:territory), the proposals set by the test in grid order, the
// territories of the lines afterwards and the memory rows.
void TestMatching::applyTerritories_data()
{
    QTest::addColumn<QString>("lines");     // text:idpays, "-" for NULL
    QTest::addColumn<QString>("proposals"); // per row in grid order: idpays, "-" to clear, "="
                                            // to keep
    QTest::addColumn<QString>("expected");  // text|idpays of the lines, ordered
    QTest::addColumn<QString>("memory");    // pays|idpays of corresppays

    // The proposals follow the sorted rows, not the order of the lines: Belgique comes first and
    // takes 56, then FR takes 250.
    QTest::newRow("guessed rows") << "FR:- Belgique:-"
                                  << "56 250"
                                  << "Belgique|56 ; FR|250"
                                  << "belgique|56 ; fr|250";
    // The same text carries two territories and so gives two rows. Both keep their proposal, but a
    // text can have one territory only, so the first row's 56 is written to both lines and to the
    // memory.
    QTest::newRow("the first row of a text wins") << "FR:56 FR:250"
                                                  << "= ="
                                                  << "FR|56 ; FR|56"
                                                  << "fr|56";
    // Capitals sort first, so FRANCE gets 250 and France 56. Both normalise to "france", and the
    // first of them decides for the two lines as well as for the single memory row.
    QTest::newRow("texts that normalise alike share one memory row") << "France:- FRANCE:-"
                                                                     << "250 56"
                                                                     << "FRANCE|250 ; France|250"
                                                                     << "france|250";
    // The line gets its territory, but without a text there is nothing to remember it under.
    QTest::newRow("lines without a text leave no memory row") << "-:- FR:-"
                                                              << "56 250"
                                                              << "-|56 ; FR|250"
                                                              << "fr|250";
    // BE sorts first and keeps 56. The cleared FR goes back to NULL on the line, and its memory
    // row stays with an empty territory.
    QTest::newRow("a cleared proposal clears the lines") << "FR:250 BE:56"
                                                         << "= -"
                                                         << "BE|56 ; FR|-"
                                                         << "be|56 ; fr|-";
    // XX already carries 276 and its proposal is left as it is. Applying must write the same value
    // back, not empty it because nobody touched the row.
    QTest::newRow("a territory set by the filter survives") << "XX:276 FR:-"
                                                            << "250 ="
                                                            << "FR|250 ; XX|276"
                                                            << "fr|250 ; xx|276";
    // The memory key drops the accent and the ™ sign, while the line keeps its text as imported.
    QTest::newRow("accents and non-ASCII characters") << "Réunion™:-"
                                                      << "638"
                                                      << "Réunion™|638"
                                                      << "reunion|638";
}

void TestMatching::applyTerritories()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(QString, lines);
    QFETCH(QString, proposals);
    QFETCH(QString, expected);
    QFETCH(QString, memory);
    // Each word is one line of the batch, as text:territory, so the texts of the data can't
    // contain a space or a colon.
    for (const QString &line : lines.split(QLatin1Char(' '))) {
        const QStringList parts = line.split(QLatin1Char(':'));
        db::Query insert("INSERT INTO ventes (idimport, tors, country_text, idpays) VALUES "
                         "(10, 'S', :t, :p)");
        insert.bind(QStringLiteral("t"), parts[0] == QLatin1String("-") ? db::Param() : parts[0]);
        insert.bind(QStringLiteral("p"), parts[1] == QLatin1String("-")
                                             ? db::Param::null(db::Param::Type::Int4)
                                             : db::Param(parts[1].toInt()));
        m_db->connection().exec(insert);
    }
    // A remembered text of another batch stays.
    exec("INSERT INTO corresppays (pays, idpays) VALUES ('allemagne', 276)");
    SalesMatching matching(m_db->connection(), *m_notifier, 10);
    QVERIFY(matching.open());
    matching.LoadTerritories();
    const QStringList p = proposals.split(QLatin1Char(' '));
    QCOMPARE(matching.territories().size(), p.size());
    // Rows in the order the test names them: by text, then by the territory they carry.
    std::sort(matching.territories().begin(), matching.territories().end(),
              [](const auto &a, const auto &b) {
                  return std::pair(a.country_text, a.saved_idpays.value_or(0)) <
                         std::pair(b.country_text, b.saved_idpays.value_or(0));
              });
    // "=" leaves the row as LoadTerritories() filled it, "-" removes the proposal, and a number
    // replaces it.
    for (int i = 0; i < p.size(); ++i) {
        if (p[i] == QLatin1String("-"))
            matching.territories()[i].new_idpays.reset();
        else if (p[i] != QLatin1String("="))
            matching.territories()[i].new_idpays = p[i].toInt();
    }
    QVERIFY(matching.applyTerritories());
    // Applying reports nothing on success. If something was reported, the error texts become the
    // failure message.
    QVERIFY2(m_notifier->calls().isEmpty(), qPrintable(m_notifier->texts(Kind::Error).join("")));
    QCOMPARE(rows(*m_db, "SELECT country_text, idpays FROM ventes ORDER BY 1 NULLS FIRST, 2"),
             expected);
    QCOMPARE(rows(*m_db, "SELECT pays, idpays FROM corresppays WHERE pays<>'allemagne' ORDER BY "
                         "1"),
             memory);
    QCOMPARE(value("SELECT count(*) FROM corresppays WHERE pays='allemagne'"), QStringLiteral("1"));
    QVERIFY(!m_db->connection().inTransaction());
}

void TestMatching::applyWithoutProposalIsRefused()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    exec("INSERT INTO ventes (idimport, tors, country_text) VALUES (10, 'S', 'Fr.')");
    SalesMatching matching(m_db->connection(), *m_notifier, 10);
    QVERIFY(matching.open());
    matching.LoadTerritories();
    matching.guessTerritories();
    // The guess found nothing for "Fr.", so the sole row has no proposal. Applying then warns and
    // writes no memory row. A cleared row beside a filled one is accepted, as the cases above
    // show.
    QVERIFY(!matching.applyTerritories());
    QCOMPARE(m_notifier->texts(Kind::Warning).size(), 1);
    QCOMPARE(value("SELECT count(*) FROM corresppays"), QStringLiteral("0"));
    // Forcing fills the empty proposals.
    matching.forceTerritory(250);
    QVERIFY(matching.applyTerritories());
    QCOMPARE(value("SELECT idpays FROM ventes"), QStringLiteral("250"));
    QCOMPARE(matching.nbTerritoriesMatchLeft(), 0);
}

void TestMatching::rememberedTextProposedForNextBatch()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    exec("INSERT INTO ventes (idimport, tors, country_text) VALUES (10, 'S', 'Fr.'), "
         "(20, 'S', 'fr.'), (20, 'S', NULL)");
    // Memory rows without a text can exist in the table. If they were used, the line of batch 20
    // without a country would be proposed 56.
    exec("INSERT INTO corresppays (pays, idpays) VALUES (NULL, 56), ('', 56)");
    SalesMatching first(m_db->connection(), *m_notifier, 10);
    QVERIFY(first.open());
    first.LoadTerritories();
    // Applying the forced territory stores "Fr." in its normal form, which is how "fr." in the
    // next batch can find it.
    first.forceTerritory(250);
    QVERIFY(first.applyTerritories());
    SalesMatching next(m_db->connection(), *m_notifier, 20);
    QVERIFY(next.open());
    // Loading alone must bring the remembered proposal; guessTerritories() is left out on purpose,
    // as it has no answer for this text.
    next.LoadTerritories();
    QCOMPARE(next.territories().size(), 2);
    for (const SalesMatching::Territory &t : next.territories()) {
        // The memory rows without a text propose nothing for lines without a text.
        if (t.country_text.isEmpty())
            QVERIFY(!t.new_idpays);
        else
            QCOMPARE(t.new_idpays.value_or(-1), 250);
    }
}

void TestMatching::undoFreesOtherBatches()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    exec("INSERT INTO codes (idcode, idtitre, idimport, codetype, code) VALUES "
         "(77, 1, 10, 'ISRC', 'FRAB12400001'), (78, 2, 10, 'ISRC', 'FRAB12400002')");
    exec("INSERT INTO ventes (idvente, idimport, tors, idtitre, idcode) VALUES "
         "(1, 10, 'T', 1, 77), (2, 30, 'T', 1, 77), (3, 10, 'T', 2, 78)");
    SalesMatching matching(m_db->connection(), *m_notifier, 10);
    QVERIFY(matching.open());
    QCOMPARE(matching.prevTitlesMatch().rowCount(), 2);
    // A refused confirmation returns false, and the match must still be there for the second
    // attempt.
    m_notifier->queueConfirm(ConfirmResult::Cancel);
    QVERIFY(!matching.undoMatch(77));
    m_notifier->queueConfirm(ConfirmResult::Yes);
    QVERIFY(matching.undoMatch(77));
    QCOMPARE(rows(*m_db, "SELECT idvente, idtitre, idcode FROM ventes ORDER BY 1"),
             QStringLiteral("1|-|- ; 2|-|- ; 3|2|78"));
    QCOMPARE(rows(*m_db, "SELECT idcode FROM codes"), QStringLiteral("78"));
    QCOMPARE(matching.prevTitlesMatch().rowCount(), 1);
}

// One line of batch 10 and the code rows; the support the line takes from the rules.
void TestMatching::supportRules_data()
{
    QTest::addColumn<bool>("universal");
    QTest::addColumn<QString>("codes");   // VALUES of (idcode, idsupport, codetype, code,
                                          // provider, title, artist)
    QTest::addColumn<QString>("line");    // columns=values of the line
    QTest::addColumn<QString>("matched"); // idsupport|idcode or "-|-"

    // Codes are compared in a normal form: "0 111" loses its space and its leading zero and equals
    // 111.
    QTest::newRow("UPC of the distributor, in another written form")
        << false << "(5, 1, 'UPC', '0 111', 'SON', NULL, NULL)"
        << "upc='111'"
        << "1|5";
    QTest::newRow("UPC of another provider, universal UPC")
        << true << "(5, 1, 'UPC', '111', 'VIN', NULL, NULL)"
        << "upc='111'"
        << "1|5";
    // The code belongs to VIN and the batch to SON. Without the universal flag, a UPC counts only
    // within its own provider.
    QTest::newRow("UPC of another provider, UPC not universal")
        << false << "(5, 1, 'UPC', '111', 'VIN', NULL, NULL)"
        << "upc='111'"
        << "-|-";
    // A reference is compared without hyphen and without regard to case, and it may come from any
    // provider, even though the universal flag is off.
    QTest::newRow("reference in ref, another provider")
        << false << "(6, 2, 'REF', 'AB-12', 'VIN', NULL, NULL)"
        << "ref='ab12'"
        << "2|6";
    QTest::newRow("reference typed REF in rcode1")
        << false << "(6, 2, 'REF', 'AB-12', 'VIN', NULL, NULL)"
        << "rcode1='AB12', rcode1type='REF'"
        << "2|6";
    // The type is compared exactly. As "ref", the value is not treated as a reference, and as an
    // ordinary distributor code it fails on type and provider.
    QTest::newRow("reference typed ref in lower case")
        << false << "(6, 2, 'REF', 'AB-12', 'VIN', NULL, NULL)"
        << "rcode1='AB12', rcode1type='ref'"
        << "-|-";
    QTest::newRow("first distributor code") << false << "(7, 1, 'CAT', 'X-1', 'SON', NULL, NULL)"
                                            << "rcode1='x1', rcode1type='CAT'"
                                            << "1|7";
    QTest::newRow("first distributor code of another provider")
        << false << "(7, 1, 'CAT', 'X-1', 'VIN', NULL, NULL)"
        << "rcode1='x1', rcode1type='CAT'"
        << "-|-";
    // The first code finds nothing, so the match has to come from the second, where 077 equals 77
    // and the type is the same.
    QTest::newRow("second distributor code")
        << false << "(8, 2, 'BAR', '77', 'SON', NULL, NULL)"
        << "rcode1='nope', rcode1type='CAT', rcode2='077', rcode2type='BAR'"
        << "2|8";
    QTest::newRow("release title and artists") << false << "(9, 1, 'T+A', '', 'SON', 'Nuit', 'Ana')"
                                               << "releasetitle='Nuit', releaseartists='Ana'"
                                               << "1|9";
    // A missing artist on both sides counts as equal. A plain SQL "=" between two NULLs would not
    // match.
    QTest::newRow("release title without artists")
        << false << "(9, 1, 'T+A', '', 'SON', 'Nuit', NULL)"
        << "releasetitle='Nuit'"
        << "1|9";
    // Title and artists fit, but they are used only for lines without a code. A UPC that nobody
    // knows still blocks this rule.
    QTest::newRow("release title, but the line has a UPC")
        << false << "(9, 1, 'T+A', '', 'SON', 'Nuit', 'Ana')"
        << "releasetitle='Nuit', releaseartists='Ana', upc='999'"
        << "-|-";
    // Both codes normalise to 111. The lower idcode 12 decides, although it is inserted second, so
    // the result does not depend on the order of the rows.
    QTest::newRow("several codes fit: the lowest idcode")
        << false
        << "(15, 2, 'UPC', '111', 'SON', NULL, NULL), (12, 1, 'UPC', '0111', 'SON', "
           "NULL, NULL)"
        << "upc='111'"
        << "1|12";
    // ref finds code 16 and rcode1 finds code 14. The two columns are weighed together, so 14
    // wins, and ref has no priority.
    QTest::newRow("reference in ref and rcode1: the lowest idcode")
        << false
        << "(16, 2, 'REF', 'A1', 'VIN', NULL, NULL), (14, 1, 'REF', 'B2', 'VIN', NULL, "
           "NULL)"
        << "ref='A1', rcode1='B2', rcode1type='REF'"
        << "1|14";
    // Nothing remains of "--" and "-" after normalising. Two empty results must not count as the
    // same code.
    QTest::newRow("a code of nothing matches nothing")
        << true << "(5, 1, 'UPC', '--', 'SON', NULL, NULL)"
        << "upc='-'"
        << "-|-";
    // The UPC would fit, but tors is set to T, and the support rules leave such lines alone.
    QTest::newRow("title lines are left to title matching")
        << true << "(5, 1, 'UPC', '111', 'SON', NULL, NULL)"
        << "upc='111', tors='T'"
        << "-|-";
}

void TestMatching::supportRules()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(bool, universal);
    QFETCH(QString, codes);
    QFETCH(QString, line);
    QFETCH(QString, matched);
    exec(QStringLiteral("UPDATE distributeurs SET upcisuniversal=%1")
             .arg(universal ? "true" : "false"));
    exec("INSERT INTO codes (idcode, idsupport, codetype, code, provider, title, artist) VALUES " +
         codes);
    exec("INSERT INTO ventes (idvente, idimport, tors, idtitre) VALUES (1, 10, 'S', 2), "
         "(2, 20, 'S', NULL)");
    exec("UPDATE ventes SET " + line + " WHERE idvente IN (1, 2)");
    SupportMatcher matcher(m_db->connection(), *m_notifier, openBatch());
    matcher.runRules();
    // A support match empties idtitre, so "1|5" turns into "1|5|-". Without a match the line keeps
    // its title 2.
    const QString expected =
        matched == QLatin1String("-|-") ? QStringLiteral("-|-|2") : matched + QStringLiteral("|-");
    QCOMPARE(rows(*m_db, "SELECT idsupport, idcode, idtitre FROM ventes WHERE idvente=1"),
             expected);
    // Lines of other batches are not touched.
    QCOMPARE(rows(*m_db, "SELECT idsupport, idcode FROM ventes WHERE idvente=2"),
             QStringLiteral("-|-"));
}

void TestMatching::createSupports()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    // Longer than the 40 characters expected in supports.interprete, so creating the support has
    // to shorten the artists. An error from the column would stop the run.
    const QString longArtists = QString(60, QLatin1Char('a'));
    // Four lines but three keys: the first two are equal and must lead to one support. The third
    // has a UPC only, and the last has no code at all.
    exec("INSERT INTO ventes (idimport, tors, releasetitle, releaseartists, label, upc, rcode1, "
         "rcode1type) VALUES "
         "(10, 'S', 'Aube', 'Ana', 'Lbl', '111', 'R-1', 'REF'), "
         "(10, 'S', 'Aube', 'Ana', 'Lbl', '111', 'R-1', 'REF'), "
         "(10, 'S', 'Crépuscule', '" +
         longArtists +
         "', NULL, '222', NULL, NULL), "
         "(10, 'S', 'Sans code', 'Ana', NULL, NULL, NULL, NULL)");
    SupportMatcher matcher(m_db->connection(), *m_notifier, openBatch());
    const SupportMatcher::Outcome outcome =
        matcher.matchAndCreate(SupportMatcher::Mode::Create, nullptr, {});
    QVERIFY2(m_notifier->texts(Kind::Error).isEmpty(),
             qPrintable(m_notifier->texts(Kind::Error).join("")));
    QCOMPARE(outcome.created, 3);
    QCOMPARE(outcome.end, MatchLoop::End::Done);
    QCOMPARE(rows(*m_db, "SELECT nom, length(interprete), label, codeean, ref FROM supports "
                         "WHERE idimport=10 ORDER BY nom"),
             QStringLiteral("Aube|3|Lbl|111|R-1 ; Crépuscule|40|-|222|- ; Sans code|3|-|-|-"));
    // The codes keep their written form (R-1, not R1) and carry the distributor's signature as
    // provider. The support without a code gets a T+A row with an empty code, so that its title
    // and artists can be found later.
    QCOMPARE(rows(*m_db, "SELECT s.nom, c.codetype, c.code, c.provider, c.title FROM codes c "
                         "JOIN supports s ON s.idsupport=c.idsupport ORDER BY s.nom, c.idcode"),
             QStringLiteral("Aube|UPC|111|SON|Aube ; Aube|REF|R-1|SON|Aube ; Crépuscule|UPC|222|"
                            "SON|Crépuscule ; Sans code|T+A||SON|Sans code"));
    QCOMPARE(value("SELECT count(*) FROM ventes WHERE idsupport IS NULL OR idcode IS NULL"),
             QStringLiteral("0"));
    QCOMPARE(m_notifier->texts(Kind::Alert), QStringList{"3 support(s) créé(s)"});
    // A later batch finds them by the rules, the codeless one by its title and artist.
    exec("INSERT INTO ventes (idvente, idimport, tors, releasetitle, releaseartists, upc, ref) "
         "VALUES (50, 20, 'S', 'Sans code', 'Ana', NULL, NULL), (51, 20, 'S', 'x', NULL, NULL, "
         "'R1'), (52, 20, 'S', 'y', NULL, '0222', NULL)");
    SupportMatcher next(m_db->connection(), *m_notifier, openBatch(20));
    next.runRules();
    QCOMPARE(rows(*m_db, "SELECT v.idvente, s.nom FROM ventes v JOIN supports s ON "
                         "s.idsupport=v.idsupport WHERE v.idimport=20 ORDER BY 1"),
             QStringLiteral("50|Sans code ; 51|Aube ; 52|Crépuscule"));
}

// Three keys (Aube, Midi, Nuit) asked in order; the answers; what was made.
void TestMatching::manualSupports_data()
{
    QTest::addColumn<QString>("answers"); // ok:<id>, doc:<id>, create, skip, abort, unknown
    QTest::addColumn<int>("asked");
    QTest::addColumn<QString>("matched"); // releasetitle|support name of each line
    QTest::addColumn<QString>("alerts");
    QTest::addColumn<int>("errors");

    QTest::newRow("Passer on every key") << "skip skip skip" << 3 << "Aube|- ; Midi|- ; Nuit|-"
                                         << "0 support(s) créé(s)" << 0;
    // Annuler ends the questions but is not a failure: the third key is not asked, and the closing
    // message still appears.
    QTest::newRow("Annuler stops after its key") << "skip abort" << 2 << "Aube|- ; Midi|- ; Nuit|-"
                                                 << "0 support(s) créé(s)" << 0;
    // The alert counts created supports. Choosing the existing support 2 is not one of them, so
    // the number is 1.
    QTest::newRow("Ok, Créer, Passer")
        << "ok:2 create skip" << 3 << "Aube|Aube ; Midi|Midi ; Nuit|-"
        << "1 support(s) créé(s)" << 0;
    QTest::newRow("Ok + Documenter") << "doc:2 skip skip" << 3 << "Aube|Aube ; Midi|- ; Nuit|-"
                                     << "0 support(s) créé(s)" << 0;
    // The support created for the first key stays. The unknown answer brings one error and no
    // closing message, and the third key is not asked.
    QTest::newRow("an unknown answer ends the run")
        << "create unknown" << 2 << "Aube|Aube ; Midi|- ; Nuit|-"
        << "" << 1;
}

void TestMatching::manualSupports()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(QString, answers);
    QFETCH(int, asked);
    QFETCH(QString, matched);
    QFETCH(QString, alerts);
    QFETCH(int, errors);
    // Both fields start empty, so a value found in them at the end can come only from the "doc:"
    // answer.
    exec("UPDATE supports SET codeean=NULL, ref=NULL WHERE idsupport=2");
    exec("INSERT INTO ventes (idimport, tors, releasetitle, releaseartists, upc, rcode1, "
         "rcode1type) VALUES (10, 'S', 'Aube', 'Ana', '333', 'AU-1', 'REF'), "
         "(10, 'S', 'Midi', NULL, NULL, NULL, NULL), (10, 'S', 'Nuit', 'Léo', '444', NULL, NULL)");
    ScriptedIdentificationAsker asker(m_db->connection(), *m_notifier);
    for (const QString &a : answers.split(QLatin1Char(' '))) {
        // mid(3) and mid(4) skip the prefixes "ok:" and "doc:" to reach the id. The extra true of
        // the second form asks for the support to be documented too.
        if (a.startsWith(QLatin1String("ok:")))
            asker.queue(Answer::Ok, a.mid(3).toInt());
        else if (a.startsWith(QLatin1String("doc:")))
            asker.queue(Answer::Ok, a.mid(4).toInt(), true);
        else if (a == QLatin1String("create"))
            asker.queue(Answer::Create);
        else if (a == QLatin1String("skip"))
            asker.queue(Answer::Skip);
        else if (a == QLatin1String("abort"))
            asker.queue(Answer::Abort);
        else
            asker.queueUnknown();
    }
    SupportMatcher matcher(m_db->connection(), *m_notifier, openBatch());
    QList<int> progress;
    const SupportMatcher::Outcome outcome =
        matcher.matchAndCreate(SupportMatcher::Mode::Manual, &asker,
                               {[&](int position, int) { progress.append(position); }, {}, {}});
    QCOMPARE(asker.questions().size(), asked);
    QVERIFY(asker.answersUsed());
    QCOMPARE(asker.failures(), 0);
    // The position counts from 0, so the first of three keys reads "0 / 3".
    QCOMPARE(asker.questions().first(), QStringLiteral("support: 0 / 3 Aube"));
    QCOMPARE(asker.supportQuestions().first().ean, QStringLiteral("333"));
    QCOMPARE(asker.supportQuestions().first().code, QStringLiteral("AU-1"));
    QCOMPARE(rows(*m_db, "SELECT v.releasetitle, s.nom FROM ventes v LEFT JOIN supports s ON "
                         "s.idsupport=v.idsupport ORDER BY 1"),
             matched);
    QCOMPARE(m_notifier->texts(Kind::Alert).join(QString()), alerts);
    QCOMPARE(m_notifier->texts(Kind::Error).size(), errors);
    if (errors)
        QVERIFY(m_notifier->texts(Kind::Error).first().contains("Bouton inconnu !"));
    QCOMPARE(progress.first(), 0);
    // The two prefixes differ in what is written. Both add the key's codes to support 2, while
    // "doc:" also copies them into its ref and codeean fields. This check needs the choice to be
    // made on the first key, which has the codes.
    if (answers.startsWith(QLatin1String("ok:")) || answers.startsWith(QLatin1String("doc:"))) {
        // The key's codes, once, for the chosen support.
        QCOMPARE(rows(*m_db, "SELECT codetype, code, provider FROM codes WHERE idsupport=2 "
                             "ORDER BY idcode"),
                 QStringLiteral("UPC|333|SON ; REF|AU-1|SON"));
        QCOMPARE(rows(*m_db, "SELECT ref, codeean FROM supports WHERE idsupport=2"),
                 answers.startsWith(QLatin1String("doc:")) ? QStringLiteral("AU-1|333")
                                                           : QStringLiteral("-|-"));
    }
    // The key whose answer ended the run is counted as well: "skip abort" gives 2.
    QCOMPARE(outcome.keys, asked);
}

void TestMatching::nullTitleKey()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    // Title, artists and codes are all NULL here. Such a key finds its own lines only if NULLs are
    // compared as equal. Otherwise the new support would reach no line and each run would create
    // another.
    exec("INSERT INTO ventes (idimport, tors, releasetitle, upc) VALUES (10, 'S', NULL, NULL), "
         "(10, 'S', NULL, NULL), (10, 'T', NULL, NULL)");
    SupportMatcher supports(m_db->connection(), *m_notifier, openBatch());
    QCOMPARE(supports.matchAndCreate(SupportMatcher::Mode::Create, nullptr, {}).created, 1);
    QCOMPARE(value("SELECT count(*) FROM ventes WHERE tors='S' AND idsupport IS NULL"),
             QStringLiteral("0"));
    // The repeated run must find nothing left to do. The same is checked for titles below.
    QCOMPARE(supports.matchAndCreate(SupportMatcher::Mode::Create, nullptr, {}).created, 0);
    TitleMatcher titles(m_db->connection(), *m_notifier, openBatch());
    QCOMPARE(titles.matchAndCreate(TitleMatcher::Mode::Create, nullptr, {}).created, 1);
    QCOMPARE(titles.matchAndCreate(TitleMatcher::Mode::Create, nullptr, {}).created, 0);
    QCOMPARE(value("SELECT count(*) FROM ventes WHERE idsupport IS NULL AND idtitre IS NULL"),
             QStringLiteral("0"));
    QCOMPARE(value("SELECT count(*) FROM supports WHERE idimport=10"), QStringLiteral("1"));
}

void TestMatching::failingKeyIsNamed()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    // Makes the server refuse one support in the middle of the run, which gives a real database
    // error for one key.
    exec("ALTER TABLE supports ADD CONSTRAINT no_boom CHECK (nom <> 'Boom')");
    exec("INSERT INTO ventes (idimport, tors, releasetitle, upc) VALUES (10, 'S', 'Aube', '1'), "
         "(10, 'S', 'Boom', '2'), (10, 'S', 'Zèbre', '3')");
    SupportMatcher matcher(m_db->connection(), *m_notifier, openBatch());
    const SupportMatcher::Outcome outcome =
        matcher.matchAndCreate(SupportMatcher::Mode::Create, nullptr, {});
    QCOMPARE(outcome.end, MatchLoop::End::Failed);
    QCOMPARE(m_notifier->texts(Kind::Error).size(), 1);
    // The text names the key by its title, its artists (empty here) and its codes, so that the
    // user can find the lines.
    QVERIFY(m_notifier->texts(Kind::Error).first().contains(QStringLiteral("« Boom /  / UPC:2 »")));
    QVERIFY(m_notifier->texts(Kind::Alert).isEmpty());
    // The key before stays done; the failing key left nothing; the one after was not tried.
    QCOMPARE(rows(*m_db, "SELECT nom FROM supports WHERE idimport=10"), QStringLiteral("Aube"));
    QCOMPARE(rows(*m_db, "SELECT code FROM codes"), QStringLiteral("1"));
    QCOMPARE(value("SELECT count(*) FROM ventes WHERE idsupport IS NULL"), QStringLiteral("2"));
    QVERIFY(!m_db->connection().inTransaction());
    // A stop asked from outside ends the loop before the next key.
    exec("ALTER TABLE supports DROP CONSTRAINT no_boom");
    // Two keys are still open and could now be created. The callback answers true at the first
    // question, so none is, and the end is Stopped, not Done.
    const SupportMatcher::Outcome stopped = matcher.matchAndCreate(
        SupportMatcher::Mode::Create, nullptr, {{}, {}, [] { return true; }});
    QCOMPARE(stopped.end, MatchLoop::End::Stopped);
    QCOMPARE(stopped.created, 0);
}

// Title rules: the distributor's ISRC mode, the code rows, one title line of batch 10.
void TestMatching::titleRules_data()
{
    QTest::addColumn<bool>("unique");
    QTest::addColumn<QString>("codes"); // (idcode, idtitre, codetype, code, provider, title,
                                        // artist)
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("matched");

    // With unique ISRCs, neither the line's UPC nor the foreign provider matters. The hyphens on
    // the line's side are removed before comparing.
    QTest::newRow("unique: ISRC code, whatever the UPC")
        << true << "(5, 1, 'ISRC', 'FRAB12400001', 'VIN', NULL, NULL)"
        << "isrc='FR-AB1-24-00001', upc='123'"
        << "1|5";
    // Only the part after the "+" is compared in this mode, so 999 against 123 does no harm.
    QTest::newRow("unique: ISRC part of a UPC+ISRC code")
        << true << "(6, 2, 'UPC+ISRC', '999+FRAB12400001', 'VIN', NULL, NULL)"
        << "isrc='FRAB12400001', upc='123'"
        << "2|6";
    QTest::newRow("unique: UPC+ISRC code without UPC")
        << true << "(6, 2, 'UPC+ISRC', '+FRAB12400001', 'SON', NULL, NULL)"
        << "isrc='frab12400001'"
        << "2|6";
    // In this mode the stored code is not normalised: with its hyphens it has 15 characters
    // instead of 12, and it is passed over although it means the same ISRC.
    QTest::newRow("unique: an ISRC code of 15 characters is no candidate")
        << true << "(5, 1, 'ISRC', 'FR-AB1-24-00001', 'VIN', NULL, NULL)"
        << "isrc='FRAB12400001'"
        << "-|-";
    // Codes of both kinds compete, and the lowest idcode wins: 7, a UPC+ISRC code, before 9, an
    // ISRC code.
    QTest::newRow("unique: the lowest idcode")
        << true
        << "(9, 2, 'ISRC', 'FRAB12400001', 'VIN', NULL, NULL), (7, 1, 'UPC+ISRC', "
           "'1+FRAB12400001', 'VIN', NULL, NULL)"
        << "isrc='FRAB12400001'"
        << "1|7";
    // Without unique ISRCs, both parts must agree. 0123 equals 123 once the zero is gone, and the
    // spaces and hyphens of the ISRC are ignored. The provider does not count.
    QTest::newRow("not unique: UPC and ISRC together")
        << false << "(6, 2, 'UPC+ISRC', '0123+FRAB12400001', 'VIN', NULL, NULL)"
        << "isrc=' FR-AB1-24-00001 ', upc='123'"
        << "2|6";
    QTest::newRow("not unique: a line with a UPC is not matched by the ISRC alone")
        << false << "(5, 1, 'ISRC', 'FRAB12400001', 'VIN', NULL, NULL)"
        << "isrc='FRAB12400001', upc='123'"
        << "-|-";
    // A UPC made of blanks counts as missing, which opens the rule for the ISRC alone. Here the
    // stored code is normalised too, unlike in the unique mode.
    QTest::newRow("not unique: a line without UPC by the ISRC alone")
        << false << "(5, 1, 'ISRC', 'fr-ab1-24-00001', 'VIN', NULL, NULL)"
        << "isrc='FRAB12400001', upc='  '"
        << "1|5";
    QTest::newRow("not unique: the lowest idcode")
        << false
        << "(9, 2, 'UPC+ISRC', '123+FRAB12400001', 'VIN', NULL, NULL), (8, 1, "
           "'UPC+ISRC', '123+FRAB12400001', 'SON', NULL, NULL)"
        << "isrc='FRAB12400001', upc='123'"
        << "1|8";
    // The distributor's own title code is bound to its provider, as the next case shows, and 042
    // equals 42.
    QTest::newRow("distributor title code")
        << false << "(5, 1, 'SCLOUDID', '42', 'SON', NULL, NULL)"
        << "tcode1='042', tcode1type='SCLOUDID'"
        << "1|5";
    QTest::newRow("distributor title code of another provider")
        << false << "(5, 1, 'SCLOUDID', '42', 'VIN', NULL, NULL)"
        << "tcode1='42', tcode1type='SCLOUDID'"
        << "-|-";
    QTest::newRow("title and artists") << true << "(5, 2, 'T+A', '', 'SON', 'Midi', 'Ana')"
                                       << "title='Midi', artists='Ana'"
                                       << "2|5";
    // No code knows this ISRC, yet its presence keeps the line away from matching by title and
    // artists.
    QTest::newRow("title and artists, but the line has an ISRC")
        << true << "(5, 2, 'T+A', '', 'SON', 'Midi', 'Ana')"
        << "title='Midi', artists='Ana', isrc='ZZZZZ0000000'"
        << "-|-";
}

void TestMatching::titleRules()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(bool, unique);
    QFETCH(QString, codes);
    QFETCH(QString, line);
    QFETCH(QString, matched);
    exec(QStringLiteral("UPDATE distributeurs SET isrcisunique=%1").arg(unique ? "true" : "false"));
    exec("INSERT INTO codes (idcode, idtitre, codetype, code, provider, title, artist) VALUES " +
         codes);
    exec("INSERT INTO ventes (idvente, idimport, tors, idsupport) VALUES (1, 10, 'T', 2), "
         "(2, 20, 'T', NULL)");
    exec("UPDATE ventes SET " + line + " WHERE idvente IN (1, 2)");
    TitleMatcher matcher(m_db->connection(), *m_notifier, openBatch());
    matcher.runRules();
    const QString expected =
        matched == QLatin1String("-|-") ? QStringLiteral("-|-|2") : matched + QStringLiteral("|-");
    QCOMPARE(rows(*m_db, "SELECT idtitre, idcode, idsupport FROM ventes WHERE idvente=1"),
             expected);
    QCOMPARE(rows(*m_db, "SELECT idtitre FROM ventes WHERE idvente=2"), QStringLiteral("-"));
}

void TestMatching::nonUniqueRulesLeaveCodesAlone()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    // The codes are written untidily on purpose. The rules must normalise them while comparing,
    // without storing the normal form in the table.
    exec(
        "INSERT INTO codes (idtitre, idsupport, codetype, code, provider) VALUES "
        "(1, NULL, 'UPC+ISRC', ' 0123+fr-ab1-24-00001 ', 'VIN'), (NULL, 1, 'UPC', '0 111', 'SON'), "
        "(2, NULL, 'ISRC', 'fr ab1 24 00002', 'SON')");
    exec("INSERT INTO ventes (idvente, idimport, tors, upc, isrc) VALUES "
         "(1, 10, 'T', '123 ', 'FR-AB1-24-00001'), (2, 20, 'T', ' 0555', ' x ')");
    const QString before = rows(*m_db, "SELECT idcode, code FROM codes ORDER BY 1");
    TitleMatcher matcher(m_db->connection(), *m_notifier, openBatch());
    matcher.runRules();
    QCOMPARE(rows(*m_db, "SELECT idcode, code FROM codes ORDER BY 1"), before);
    // The batch's own lines are put in the normal form; other batches are not.
    QCOMPARE(rows(*m_db, "SELECT idvente, upc, isrc, idtitre FROM ventes ORDER BY 1"),
             QStringLiteral("1|123|FRAB12400001|1 ; 2| 0555| x |-"));
}

void TestMatching::createdTitleFoundByUniqueRule()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    exec("INSERT INTO ventes (idimport, tors, title, artists, isrc, upc, tcode1, tcode1type) "
         "VALUES (10, 'T', 'Aurore', 'Ana', 'FRAB12400009', NULL, NULL, NULL), "
         "(10, 'T', 'Sans code', NULL, NULL, NULL, NULL, NULL), "
         "(10, 'T', 'Nuage', 'Léo', 'FRAB12400010', '777', 'S-1', 'SCLOUDID')");
    TitleMatcher matcher(m_db->connection(), *m_notifier, openBatch());
    QCOMPARE(matcher.matchAndCreate(TitleMatcher::Mode::Create, nullptr, {}).created, 3);
    // A title with an ISRC gets a UPC+ISRC code even without a UPC, which then begins with "+".
    // There is no separate ISRC row. The title without codes gets a T+A row instead.
    QCOMPARE(rows(*m_db, "SELECT t.nom, t.isrc, t.upc, c.codetype, c.code FROM codes c JOIN "
                         "titres t ON t.idtitre=c.idtitre ORDER BY t.nom, c.idcode"),
             QStringLiteral("Aurore|FRAB12400009|-|UPC+ISRC|+FRAB12400009 ; "
                            "Nuage|FRAB12400010|777|UPC+ISRC|777+FRAB12400010 ; "
                            "Nuage|FRAB12400010|777|SCLOUDID|S-1 ; Sans code|-|-|T+A|"));
    QCOMPARE(m_notifier->texts(Kind::Alert), QStringList{"3 titre(s) créé(s)"});
    exec("UPDATE distributeurs SET isrcisunique=true");
    exec("INSERT INTO ventes (idvente, idimport, tors, title, isrc, upc) VALUES "
         "(90, 20, 'T', 'x', 'FRAB12400009', '555'), (91, 20, 'T', 'Sans code', NULL, NULL)");
    TitleMatcher next(m_db->connection(), *m_notifier, openBatch(20));
    next.runRules();
    QCOMPARE(rows(*m_db, "SELECT v.idvente, t.nom FROM ventes v JOIN titres t ON "
                         "t.idtitre=v.idtitre WHERE v.idimport=20 ORDER BY 1"),
             QStringLiteral("90|Aurore ; 91|Sans code"));
}

void TestMatching::keysDifferingInReleaseTitle()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    // The release title alone separates these two keys. It is part of the question shown to the
    // user, so both are asked.
    exec("INSERT INTO ventes (idimport, tors, title, artists, releasetitle) VALUES "
         "(10, 'T', 'Aurore', 'Ana', 'Album A'), (10, 'T', 'Aurore', 'Ana', 'Album B')");
    TitleMatcher matcher(m_db->connection(), *m_notifier, openBatch());
    ScriptedIdentificationAsker asker(m_db->connection(), *m_notifier);
    // Skipping both leaves the lines open for the Create run below.
    asker.queue(Answer::Skip);
    asker.queue(Answer::Skip);
    matcher.matchAndCreate(TitleMatcher::Mode::Manual, &asker, {});
    QCOMPARE(asker.questions().size(), 2);
    QCOMPARE(asker.titleQuestions()[1].release, QStringLiteral("Album B"));
    QCOMPARE(matcher.matchAndCreate(TitleMatcher::Mode::Create, nullptr, {}).created, 2);
    // The first key's update took the lines of both.
    QCOMPARE(rows(*m_db, "SELECT t.idtitre = min(t.idtitre) OVER (), count(v.idvente) FROM "
                         "titres t LEFT JOIN ventes v ON v.idtitre=t.idtitre WHERE "
                         "t.idimport=10 GROUP BY t.idtitre ORDER BY t.idtitre"),
             QStringLiteral("t|2 ; f|0"));
}

void TestMatching::titleCodeLists_data()
{
    QTest::addColumn<QString>("key"); // upc|isrc|tcode1type|tcode1
    QTest::addColumn<QString>("existingUnique");
    QTest::addColumn<QString>("existingNotUnique");
    QTest::addColumn<QString>("created");
    // The lists are written as type:code, joined by commas. An existing title gets a separate ISRC
    // code only when ISRCs are unique; a created title does not get one.
    QTest::newRow("UPC and ISRC") << "777|FRAB1|SCLOUDID|42"
                                  << "UPC+ISRC:777+FRAB1,ISRC:FRAB1,SCLOUDID:42"
                                  << "UPC+ISRC:777+FRAB1,SCLOUDID:42"
                                  << "UPC+ISRC:777+FRAB1,SCLOUDID:42";
    // Without a UPC the two lists differ: an existing title gets no UPC+ISRC code, while a created
    // one gets it with an empty first part.
    QTest::newRow("ISRC alone") << "|FRAB1||"
                                << "ISRC:FRAB1"
                                << ""
                                << "UPC+ISRC:+FRAB1";
    // A UPC alone does not identify a title, so it produces no code.
    QTest::newRow("no ISRC") << "777|||"
                             << ""
                             << ""
                             << "";
    QTest::newRow("type without code") << "||SCLOUDID|"
                                       << ""
                                       << ""
                                       << "";
}

void TestMatching::titleCodeLists()
{
    QFETCH(QString, key);
    QFETCH(QString, existingUnique);
    QFETCH(QString, existingNotUnique);
    QFETCH(QString, created);
    // Empty parts are kept by the split, so the four fields exist even for "|FRAB1||".
    const QStringList p = key.split(QLatin1Char('|'));
    TitleMatcher::Key k;
    k.upc = p[0];
    k.isrc = p[1];
    k.tcode1type = p[2];
    k.tcode1 = p[3];
    QCOMPARE(TitleMatcher::codeListForExisting(k, true), existingUnique);
    QCOMPARE(TitleMatcher::codeListForExisting(k, false), existingNotUnique);
    QCOMPARE(TitleMatcher::codeListForCreated(k), created);
}

void TestMatching::manualTitles_data()
{
    QTest::addColumn<bool>("unique");
    QTest::addColumn<QString>("codes"); // of title 2 after "Ok"
    QTest::newRow("ISRC unique") << true << "UPC+ISRC|777+FRAB12400001 ; ISRC|FRAB12400001";
    QTest::newRow("ISRC not unique") << false << "UPC+ISRC|777+FRAB12400001";
}

void TestMatching::manualTitles()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(bool, unique);
    QFETCH(QString, codes);
    // Set before openBatch(), so the matcher sees the mode of this case from the start.
    exec(QStringLiteral("UPDATE distributeurs SET isrcisunique=%1").arg(unique ? "true" : "false"));
    exec("INSERT INTO ventes (idimport, tors, title, artists, releasetitle, label, isrc, upc) "
         "VALUES (10, 'T', 'Aurore', 'Ana', 'Album', 'Lbl', 'FRAB12400001', '777'), "
         "(10, 'T', 'Brume', NULL, NULL, NULL, NULL, NULL)");
    ScriptedIdentificationAsker asker(m_db->connection(), *m_notifier);
    // The answers follow the order of the keys: Aurore is given the existing title 2, and Brume
    // gets a new title. The count of created titles is therefore 1.
    asker.queue(Answer::Ok, 2);
    asker.queue(Answer::Create);
    TitleMatcher matcher(m_db->connection(), *m_notifier, openBatch());
    const TitleMatcher::Outcome outcome =
        matcher.matchAndCreate(TitleMatcher::Mode::Manual, &asker, {});
    QCOMPARE(outcome.created, 1);
    const IdentificationAsker::TitleQuestion q = asker.titleQuestions().first();
    // Compares the whole question in one go, so a field filled from the wrong column shows up at
    // once.
    QCOMPARE(QStringList({q.progress, q.title, q.artists, q.release, q.label, q.isrc, q.upc}),
             QStringList({"0 / 2", "Aurore", "Ana", "Album", "Lbl", "FRAB12400001", "777"}));
    QCOMPARE(rows(*m_db, "SELECT codetype, code FROM codes WHERE idtitre=2 ORDER BY idcode"),
             codes);
    // The line Aurore now carries the name of the chosen title, Midi. Brume got a title named
    // after itself.
    QCOMPARE(rows(*m_db, "SELECT v.title, t.nom FROM ventes v JOIN titres t ON "
                         "t.idtitre=v.idtitre ORDER BY 1"),
             QStringLiteral("Aurore|Midi ; Brume|Brume"));
}

QTEST_MAIN(TestMatching)
#include "tst_matching.moc"
