/*
 * Feeds fixture workbooks to the beneficiary, provision and reference importers and compares the
 * rows, log lines and messages they leave with fixed text. Each importer works on the test's
 * database connection and a local recording notifier, and its run() tells whether the import went
 * through. Tests that expect no change take a snapshot of the written tables before the run and
 * compare it afterwards. The address and column helpers are tested directly, without a database.
 */
#include "importers/beneficiaryimport.h"
#include "importers/provisionsimport.h"
#include "importers/reffromupcimport.h"
#include "tests/importers/importerstestsupport.h"

#include "platform/notifier/recordingnotifier.h"

#include <QTest>

using ImportersTest::fixture;
using ImportersTest::rows;
using Kind = RecordingNotifier::Kind;

// The beneficiary, provision and reference importers against the server: the rows each file
// gives, the grouping of contracts, the address lines, repeated runs and the twin question,
// the headers refused, and runs that fail half-way.
class TestPeople : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void addressLines_data();
    void addressLines();
    void beneficiaries_data();
    void beneficiaries();
    void beneficiariesTwice_data();
    void beneficiariesTwice();

    void provisionColumns_data();
    void provisionColumns();
    void provisions();
    void provisionsRefused();

    void references();
    void referencesHeaderOnly();

    void failureLeavesNothing_data();
    void failureLeavesNothing();

private:
    // Null when the schema template is unavailable, in which case only the tests of the two helper
    // functions can do their work.
    std::unique_ptr<PreparationTestDb> m_db;
};

void TestPeople::init()
{
    if (!PreparationTestDb::schemaTemplateAvailable())
        return;
    // No rows are added here: each test inserts what it needs, so the counts below start from
    // empty tables.
    m_db = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema);
}

void TestPeople::cleanup()
{
    m_db.reset();
}

void TestPeople::addressLines_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QStringList>("lines");
    // A single empty line between two texts is dropped, while a second one is kept as an empty
    // line.
    QTest::newRow("one empty line between") << "a\n\nb" << QStringList{"a", "b"};
    QTest::newRow("two empty lines between") << "a\n\n\nb" << QStringList{"a", "", "b"};
    QTest::newRow("carriage returns") << "a\r\nb" << QStringList{"a", "b"};
    // The table has five address columns, adr1 to adr5, so the sixth line is cut off.
    QTest::newRow("six lines") << "1\n2\n3\n4\n5\n6" << QStringList{"1", "2", "3", "4", "5"};
    // An empty cell gives a list with one empty line, not an empty list.
    QTest::newRow("empty") << "" << QStringList{""};
}

void TestPeople::addressLines()
{
    QFETCH(QString, cell);
    QFETCH(QStringList, lines);
    QCOMPARE(BeneficiaryImport::addressLines(cell), lines);
}

void TestPeople::beneficiaries_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("separate");
    QTest::addColumn<QString>("contracts");
    QTest::addColumn<QString>("beneficiaries");

    // Fields follow the select list in beneficiaries(): artist, account number, name, share as
    // numerator and denominator, charges flag, statement subject, English flag, then five address
    // lines. A dash stands for NULL, and nothing between two bars for an empty text. The shares
    // 25, 50 and 25 out of 100 make up the whole.
    const QString same = QStringLiteral(
        "Orso|411001|Orso Premier|25|100|t|Redevances|f|1 rue A|Paris|-|-|- ; "
        "Orso|411002|Orso Second|50|100|f||t|2 rue B|-|Lyon|-|- ; "
        "Orso|411003|Orso Tiers|25|100|f||f|l1|l2|l3|l4|l5");
    // Neighbouring rows with the same contract number share one contract. The next case has the
    // same file and beneficiaries but separate contracts, and so gives three.
    QTest::newRow("C1, C1, C1") << "benef_same.xlsx" << false << "Orso|C1" << same;
    QTest::newRow("C1, C1, C1 separated")
        << "benef_same.xlsx" << true << "Orso|C1 ; Orso|C1 ; Orso|C1" << same;
    // A row is grouped only with the row just before it: the second C1 comes after C2 and opens a
    // third contract instead of joining the first.
    QTest::newRow("C1, C2, C1")
        << "benef_alternate.xlsx" << false << "Paz|C1 ; Paz|C2 ; Paz|C1"
        << "Paz|1|Paz A|100|100|f||f|-|-|-|-|- ; Paz|2|Paz B|100|100|f||f|-|-|-|-|- ; "
           "Paz|3|Paz C|100|100|f||f|-|-|-|-|-";
}

void TestPeople::beneficiaries()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(QString, file);
    QFETCH(bool, separate);
    RecordingNotifier notifier;
    BeneficiaryImport importer(m_db->connection(), notifier);
    // Has to be set before run(), which does the grouping.
    importer.setSeparateContracts(separate);
    QVERIFY(importer.run(fixture(file)));
    // Each contract has an artist of its own; the row whose artist cell holds a number is
    // skipped.
    QTEST(rows(*m_db, "SELECT a.nom, c.numero FROM contrats c JOIN artists a USING (idad) "
                      "ORDER BY idcontrat"),
          "contracts");
    // Together with the join above, equal counts show that no artist is shared between contracts
    // and none is left without one.
    QCOMPARE(m_db->value("SELECT count(*) FROM artists"),
             m_db->value("SELECT count(*) FROM contrats"));
    QTEST(rows(*m_db, "SELECT a.nom, numerocomptable, b.nom, proratan, proratad, "
                      "calcchargessociales, objetdecompte, enanglais, b.adr1, b.adr2, b.adr3, "
                      "adr4, adr5 FROM beneficiaires b JOIN artists a USING (idad) "
                      "ORDER BY idbeneficiaire"),
          "beneficiaries");
    QCOMPARE(notifier.texts(Kind::Message), QStringList{"Import terminé"});
}

void TestPeople::beneficiariesTwice_data()
{
    QTest::addColumn<ConfirmResult>("answer");
    QTest::addColumn<int>("added");
    QTest::newRow("twins refused") << ConfirmResult::No << 0;
    // The file holds three beneficiaries, so accepting the twins brings the table from three to
    // six.
    QTest::newRow("twins wanted") << ConfirmResult::Yes << 3;
}

void TestPeople::beneficiariesTwice()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(ConfirmResult, answer);
    QFETCH(int, added);
    RecordingNotifier notifier;
    BeneficiaryImport importer(m_db->connection(), notifier);
    QVERIFY(importer.run(fixture("benef_same.xlsx")));
    // Taken after the first run, so that a refused second run can be shown to change nothing.
    const QString before = ImportersTest::snapshot(*m_db, ImportersTest::writtenTables());
    // Drops the messages of the first run, so that the counts below concern the second one only.
    notifier.clear();
    notifier.queueConfirm(answer);
    // Refusing the twins is not a failure: run() returns true for either answer.
    QVERIFY(importer.run(fixture("benef_same.xlsx")));
    QVERIFY(notifier.answersUsed());
    // One question covers all three rows, so a single queued answer is enough.
    QCOMPARE(notifier.texts(Kind::Confirm).size(), 1);
    QVERIFY(notifier.texts(Kind::Confirm).first().startsWith("3 ligne(s) du fichier"));
    // The count is that of the latest run and doesn't add up over the two: 0 or 3, never 6.
    QCOMPARE(importer.beneficiaries(), added);
    if (added == 0)
        QCOMPARE(ImportersTest::snapshot(*m_db, ImportersTest::writtenTables()), before);
    else
        QCOMPARE(m_db->value("SELECT count(*) FROM beneficiaires"), QStringLiteral("6"));
}

void TestPeople::provisionColumns_data()
{
    QTest::addColumn<QStringList>("header");
    // One index per wanted column, in the order contract, amount, constitution date, release date.
    // An index of -1 means that the header lacks that column.
    QTest::addColumn<QList<int>>("columns");
    QTest::newRow("all")
        << QStringList{"N°Contrat", "x", "PPR sur période", "Date constitution",
                       "Date libération"}
        << QList<int>{0, 2, 3, 4};
    // Header texts are compared exactly, so one extra blank is enough for the contract column not
    // to be found.
    QTest::newRow("a blank after the degree sign")
        << QStringList{"N° Contrat", "PPR sur période", "Date constitution", "Date libération"}
        << QList<int>{-1, 1, 2, 3};
    QTest::newRow("twice: the last") << QStringList{"N°Contrat", "N°Contrat"}
                                     << QList<int>{1, -1, -1, -1};
}

void TestPeople::provisionColumns()
{
    QFETCH(QStringList, header);
    QFETCH(QList<int>, columns);
    QCOMPARE(ProvisionsImport::findColumns(header), columns);
}

void TestPeople::provisions()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    // The first provision has the date of a row in the file and must give way, while the second
    // has an earlier date and must stay. exec() returns the error text, so an empty string means
    // success.
    QCOMPARE(m_db->exec("INSERT INTO mirvo.contrats (idcontrat, numero) VALUES (1, 'A'), (2, 'B');"
                        "INSERT INTO mirvo.provisions (idcontrat, montant, datecloture) "
                        "VALUES (1, 999, '2024-06-30'), (1, 7, '2023-12-31')"),
             QString());
    RecordingNotifier notifier;
    ProvisionsImport importer(m_db->connection(), notifier);
    QVERIFY(importer.run(fixture("provisions.xlsx")));
    // The old provision of the same date is replaced; another date stays; a row without
    // release date stores none; a row without constitution date and contract 0 are skipped.
    const QString expected = QStringLiteral("1|7|2023-12-31|- ; 1|120.5|2024-06-30|2024-12-31 ; "
                                            "2|80|2024-06-30|-");
    // Contract and closing date together identify a provision after an import, so this order gives
    // the same text on every run.
    const QString query = QStringLiteral("SELECT idcontrat, montant, datecloture, dateliberation "
                                         "FROM provisions ORDER BY idcontrat, datecloture");
    QCOMPARE(rows(*m_db, query), expected);
    // Only the row without a constitution date is logged. The row with contract 0 is passed over
    // silently.
    QCOMPARE(importer.progress().logLines(),
             QStringList{"Ligne 5 : contrat 1 sans date de constitution, ignorée"});
    QCOMPARE(notifier.calls().last().title, QStringLiteral("Import de provisions pour retours"));
    QCOMPARE(notifier.texts(Kind::Alert), QStringList{"Import terminé"});
    // Twice: one provision per contract and date.
    QVERIFY(importer.run(fixture("provisions.xlsx")));
    QCOMPARE(rows(*m_db, query), expected);
}

void TestPeople::provisionsRefused()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    RecordingNotifier notifier;
    ProvisionsImport importer(m_db->connection(), notifier);
    // The contract column is checked before anything is written: the run gives the error, then the
    // notice of cancellation, and the table stays empty.
    QVERIFY(!importer.run(fixture("provisions_badheader.xlsx")));
    QCOMPARE(notifier.texts(Kind::Error), QStringList{"Colonne \"N°Contrat\" introuvable"});
    QCOMPARE(notifier.texts(Kind::Alert), QStringList{"Import annulé"});
    QCOMPARE(m_db->value("SELECT count(*) FROM provisions"), QStringLiteral("0"));
}

void TestPeople::references()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    // Support 1 has no reference, support 2 has one in its own column, and support 3 has none
    // while the file gives it a code that support 2 already holds. These are the three cases the
    // importer must tell apart.
    QCOMPARE(m_db->exec("INSERT INTO mirvo.supports (idsupport, nom, ref) VALUES "
                        "(1, 'Sans réf', NULL), (2, 'Avec réf', 'OLD'), (3, 'Autre', NULL);"
                        "INSERT INTO mirvo.codes (idsupport, codetype, code) VALUES "
                        "(1, 'UPC', '3700000000011'), (2, 'UPC', '3700000000028'), "
                        "(3, 'UPC', '3700000000035'), (2, 'REF', 'REF-KNOWN')"),
             QString());
    RecordingNotifier notifier;
    RefFromUpcImport importer(m_db->connection(), notifier);
    QVERIFY(importer.run(fixture("refs.xlsx")));
    // REF-A is new and support 1 has an empty ref, so the code is added and the support updated.
    // REF-B is new too, but support 2 already has OLD, so only the code is added. When REF-A comes
    // up again it is known, because the same run has just stored it.
    QCOMPARE(importer.progress().logLines(),
             (QStringList{"UPC 3700000000011", "  Réf REF-A inconnue, ajout",
                          "    mise à jour du support", "UPC 3700000000028",
                          "  Réf REF-B inconnue, ajout", "UPC 3700000000035",
                          "  Réf REF-KNOWN déjà connue", "UPC 3700000000011",
                          "  Réf REF-A déjà connue", "UPC 3700000000028",
                          "  pas de référence, ligne ignorée", "UPC 9999999999999", "  inconnu"}));
    // The reference known on another support is not attached here; a filled `ref` stays.
    QCOMPARE(rows(*m_db, "SELECT idsupport, ref FROM supports ORDER BY idsupport"),
             QStringLiteral("1|REF-A ; 2|OLD ; 3|-"));
    // Ordering by idcode gives the order of insertion: the seeded code first, then the two the
    // file added.
    QCOMPARE(rows(*m_db, "SELECT idsupport, code FROM codes WHERE codetype = 'REF' "
                         "ORDER BY idcode"),
             QStringLiteral("2|REF-KNOWN ; 1|REF-A ; 2|REF-B"));
    // This importer reports through its log only, even for rows it leaves out.
    QVERIFY(notifier.calls().isEmpty());
    const QString before = ImportersTest::snapshot(*m_db, ImportersTest::writtenTables());
    // By now each reference in the file is known, so a second run finds nothing to add.
    QVERIFY(importer.run(fixture("refs.xlsx")));
    QCOMPARE(ImportersTest::snapshot(*m_db, ImportersTest::writtenTables()), before);
}

void TestPeople::referencesHeaderOnly()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    RecordingNotifier notifier;
    RefFromUpcImport importer(m_db->connection(), notifier);
    // A workbook without data rows counts as a successful import that logs and reports nothing.
    QVERIFY(importer.run(fixture("refs_header.xlsx")));
    QVERIFY(importer.progress().logLines().isEmpty());
    QVERIFY(notifier.calls().isEmpty());
}

void TestPeople::failureLeavesNothing_data()
{
    QTest::addColumn<QString>("importer");
    QTest::addColumn<QString>("file");
    // Part of the expected error message, not the whole text.
    QTest::addColumn<QString>("error");
    // The fault is on the second row on purpose: the first has already been written when the run
    // fails, so the case shows that written rows are undone as well.
    QTest::newRow("provisions, an unknown contract on the second row")
        << "provisions" << "provisions_unknown.xlsx" << "provisions_idcontrat_fkey";
    QTest::newRow("beneficiaries, a name too long on the second row")
        << "beneficiaries" << "benef_toolong.xlsx" << "value too long";
    QTest::newRow("beneficiaries, a damaged workbook") << "beneficiaries" << "damaged.xlsx" << "";
    QTest::newRow("references, a damaged workbook") << "references" << "damaged.xlsx" << "";
}

void TestPeople::failureLeavesNothing()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(QString, importer);
    QFETCH(QString, file);
    QFETCH(QString, error);
    // The provision of contract 1 that the file's first row replaces must survive.
    QCOMPARE(m_db->exec("INSERT INTO mirvo.contrats (idcontrat, numero) VALUES (1, 'A');"
                        "SELECT setval('mirvo.contrats_id_seq', 100);"
                        "INSERT INTO mirvo.provisions (idcontrat, montant, datecloture) "
                        "VALUES (1, 999, '2024-06-30')"),
             QString());
    const QString before = ImportersTest::snapshot(*m_db, ImportersTest::writtenTables());
    RecordingNotifier notifier;
    // Starts as true so that only a run that reports failure can satisfy the check below.
    bool committed = true;
    if (importer == "provisions")
        committed = ProvisionsImport(m_db->connection(), notifier).run(fixture(file));
    else if (importer == "beneficiaries")
        committed = BeneficiaryImport(m_db->connection(), notifier).run(fixture(file));
    else
        committed = RefFromUpcImport(m_db->connection(), notifier).run(fixture(file));
    QVERIFY(!committed);
    // A failed run gives one error and nothing else, so no message of completion follows it.
    QCOMPARE(notifier.calls().size(), 1);
    QVERIFY2(notifier.texts(Kind::Error).value(0).contains(error),
             qPrintable(notifier.texts(Kind::Error).value(0)));
    // The connection is shared with later work, so a failed run must not leave its transaction
    // open.
    QVERIFY(!m_db->connection().inTransaction());
    // Equal snapshots also cover the replaced provision: the amount of 999 is back after the
    // rollback.
    QCOMPARE(ImportersTest::snapshot(*m_db, ImportersTest::writtenTables()), before);
}

// No widgets are used here, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TestPeople)
#include "tst_people.moc"
