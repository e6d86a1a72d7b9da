/*
 * Runs the two title importers on fixture workbooks and compares what they leave in the database
 * with expected text. init() gives each test function, and each data row of it, its own database,
 * and cleanup() lets it go, so counts can be exact and no test relies on an earlier one. The
 * queries go through rows(), which flattens a result to one string with "|" between columns and "
 * ; " between records. A RecordingNotifier takes the place of the user: it keeps what an importer
 * reports and gives the answers queued beforehand. Only the header search works on plain lists and
 * needs no database.
 */
#include "importers/sppftitleimport.h"
#include "importers/titleimport.h"
#include "tests/importers/importerstestsupport.h"

#include "platform/notifier/recordingnotifier.h"

#include <QTest>

using ImportersTest::fixture;
using ImportersTest::rows;
using Kind = RecordingNotifier::Kind;

// The title workbook and the society's title workbook against the server: the titles and
// codes each gives, the rows skipped, repeated runs and the twin question, "Mettre à jour",
// the SPPF header search, and runs that fail half-way.
class TestTitles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void titleWorkbook_data();
    void titleWorkbook();
    void titleWorkbookTwice_data();
    void titleWorkbookTwice();

    void sppfHeader_data();
    void sppfHeader();
    void sppfImport();
    void sppfKnownTitles_data();
    void sppfKnownTitles();
    void sppfRefused();

    void failureLeavesNothing_data();
    void failureLeavesNothing();

private:
    QString titles();
    QString codes();

    // Stays null when init() finds no schema template, so a test that uses the database starts
    // with REQUIRE_SCHEMA_DATABASE before it dereferences this.
    std::unique_ptr<PreparationTestDb> m_db;
};

// QTest calls this before each test function and again before each data row. Returning early does
// not skip the test by itself, which lets sppfHeader() run without a server.
void TestTitles::init()
{
    if (!PreparationTestDb::schemaTemplateAvailable())
        return;
    m_db = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema);
}

void TestTitles::cleanup()
{
    // The importers built on this object's connection are locals of the test functions, so they
    // are already destroyed here.
    m_db.reset();
}

QString TestTitles::titles()
{
    // The notes hold several lines ended by CR LF; turning these into "/" keeps a title on one
    // line of the expected text. Ordering by idtitre gives the order of creation. A null comes out
    // as "-", as for the missing duration of "Sans ISRC".
    return rows(*m_db, QStringLiteral("SELECT isrc, nom, interprete, minutage, projet, "
                                      "replace(notes, E'\\r\\n', '/') FROM titres "
                                      "ORDER BY idtitre"));
}

QString TestTitles::codes()
{
    // The inner join leaves out codes that belong to no title. The last column shows whether a
    // code is tied to a record of imports; "-" means it is not.
    return rows(*m_db, QStringLiteral("SELECT t.nom, codetype, code, provider, c.idimport "
                                      "FROM codes c JOIN titres t USING (idtitre) "
                                      "ORDER BY idcode"));
}

void TestTitles::titleWorkbook_data()
{
    // The same expectations apply to both rows, so the two workbook formats must give identical
    // titles, codes and counts.
    QTest::addColumn<QString>("file");
    QTest::newRow("xlsx") << "titles.xlsx";
    QTest::newRow("ods") << "titles.ods";
}

void TestTitles::titleWorkbook()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(QString, file);
    RecordingNotifier notifier;
    TitleImport importer(m_db->connection(), notifier);
    QVERIFY(importer.run(fixture(file)));
    // The repeated ISRC (written another way) and the number in the title cell are skipped;
    // the duration of the last row is a formula's result.
    QCOMPARE(titles(),
             QStringLiteral("FRTT12400001|Premier titre|Kim|185|Projet K|"
                            "Type: Single/Réf agrégateur: AGG1/libre ; "
                            "|Sans ISRC|Léo|-||Type: Album/Réf agrégateur: / ; "
                            "FRTT12400003|Durée calculée|Noé|185||Type: EP/Réf agrégateur: /"));
    // Three titles but two codes: "Sans ISRC" gets no record in codes. The provider column is
    // where these codes differ from those of the SPPF import, which writes its name there.
    QCOMPARE(codes(), QStringLiteral("Premier titre|ISRC|FRTT12400001||- ; "
                                     "Durée calculée|ISRC|FRTT12400003||-"));
    QCOMPARE(notifier.texts(Kind::Message), QStringList{"Import terminé"});
    QCOMPARE(importer.created(), 3);
    // The database was empty at the start, so the one known ISRC is the file's own first title,
    // met again further down. The row with a number as title enters neither count.
    QCOMPARE(importer.known(), 1);
    QCOMPARE(m_db->value("SELECT count(*) FROM imports"), QStringLiteral("0"));
}

void TestTitles::titleWorkbookTwice_data()
{
    QTest::addColumn<ConfirmResult>("answer");
    QTest::addColumn<int>("titlesAdded");
    QTest::newRow("twins refused") << ConfirmResult::No << 0;
    QTest::newRow("twins wanted") << ConfirmResult::Yes << 1;
}

// The first run fills the database and the second meets its own titles. Rows with an ISRC are
// recognised by it; the one without can only be matched on title and performer, which is why the
// user is asked.
void TestTitles::titleWorkbookTwice()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(ConfirmResult, answer);
    QFETCH(int, titlesAdded);
    RecordingNotifier notifier;
    TitleImport importer(m_db->connection(), notifier);
    QVERIFY(importer.run(fixture("titles.xlsx")));
    // Taken between the two runs, so that a refusal can be shown to write nothing at all in the
    // tables the importers write.
    const QString before = ImportersTest::snapshot(*m_db, ImportersTest::writtenTables());
    notifier.clear();
    // The question is asked inside run(), so the answer has to be queued before the call.
    // answersUsed() then proves that it was really asked.
    notifier.queueConfirm(answer);
    QVERIFY(importer.run(fixture("titles.xlsx")));
    QVERIFY(notifier.answersUsed());
    QCOMPARE(notifier.texts(Kind::Confirm),
             QStringList{"1 ligne(s) sans ISRC du fichier existent déjà comme titres (même titre "
                         "et même interprète).\r\nVoulez-vous les créer une nouvelle fois ?"});
    QCOMPARE(importer.created(), titlesAdded);
    // The file has a single twin, either created or skipped: answer No gives 0 created and 1
    // skipped, Yes gives 1 and 0.
    QCOMPARE(importer.twinsSkipped(), 1 - titlesAdded);
    if (titlesAdded == 0) {
        QCOMPARE(ImportersTest::snapshot(*m_db, ImportersTest::writtenTables()), before);
        QVERIFY(importer.progress().logLines().contains(
            QStringLiteral("Ligne 4 : titre \"Sans ISRC\" déjà présent, ignoré")));
    } else {
        QCOMPARE(m_db->value("SELECT count(*) FROM titres WHERE nom = 'Sans ISRC'"),
                 QStringLiteral("2"));
    }
}

void TestTitles::sppfHeader_data()
{
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<int>("headerRow");
    QTest::addColumn<QString>("missing");
    // One code for each of the eight columns the search looks for.
    const QStringList codes = {"EXISRC", "BP1CHR", "EXTITR", "EXNAR1", "EXPAR1",
                               "EXNAR2", "EXPAR2", "EXDUR3"};
    QTest::newRow("codes on the first row") << QList<QStringList>{codes} << 0 << "";
    // A header may be spread over two rows: three names in columns 0 to 2 of the first, five in
    // columns 3 to 7 of the second. The row reported is the lower one, index 1 counting from 0.
    QTest::newRow("long names over two rows")
        << QList<QStringList>{{"ISRC  Phonogramme", "Clé interne SPPF du phonogramme (BP)",
                               "Titre du phonogramme"},
                              {"", "", "", "Nom Artiste 1", "Prénom Artiste 1", "Nom Artiste 2",
                               "Prénom Artiste 2", "Durée/Timing"}}
        << 1 << "";
    // Names are matched with their case. Six columns are found here, yet two missing ones are
    // enough for the row to be -1.
    QTest::newRow("names in lower case")
        << QList<QStringList>{{"exisrc", "BP1CHR", "EXTITR", "EXNAR1", "EXPAR1", "EXNAR2",
                               "EXPAR2", "durée"}}
        << -1 << "ISRC,Durée";
    // Ten filler rows take indexes 0 to 9 and put the header at index 10, beyond the rows
    // searched, so all eight columns are reported missing.
    QList<QStringList> late(10, QStringList{"x"});
    late.append(codes);
    QTest::newRow("header on the eleventh row")
        << late << -1
        << "ISRC,Clé interne SPPF,Titre,Nom artiste 1,Prénom artiste 1,Nom artiste 2,"
           "Prénom artiste 2,Durée";
}

void TestTitles::sppfHeader()
{
    // This local hides the rows() helper brought in by the using declaration, which is not needed
    // in this function.
    QFETCH(QList<QStringList>, rows);
    QFETCH(int, headerRow);
    QFETCH(QString, missing);
    const SppfTitleImport::HeaderSearch search = SppfTitleImport::findHeader(rows);
    QCOMPARE(search.headerRow, headerRow);
    QCOMPARE(search.missing.join(','), missing);
}

void TestTitles::sppfImport()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    RecordingNotifier notifier;
    SppfTitleImport importer(m_db->connection(), notifier);
    QVERIFY(importer.run(fixture("sppf_row4.xlsx")));
    // A performer is written surname first, then first name, and two are joined by a comma.
    // "Martin" has no first name and leaves no stray space.
    QCOMPARE(rows(*m_db, "SELECT isrc, nom, interprete FROM titres ORDER BY idtitre"),
             QStringLiteral("FRSP12400001|Chanson SPPF|Dupont Anne ; "
                            "FRSP12400002|Duo SPPF|Martin, Petit Paul"));
    // A title can carry two codes, its ISRC and its SPPF key; the second title has only the first
    // of them.
    QCOMPARE(codes(), QStringLiteral("Chanson SPPF|ISRC|FRSP12400001|SPPF|- ; "
                                     "Chanson SPPF|SPPFKEY|K0001|SPPF|- ; "
                                     "Duo SPPF|ISRC|FRSP12400002|SPPF|-"));
    QCOMPARE(notifier.calls().size(), 1);
    QCOMPARE(notifier.calls().first().title, QStringLiteral("Import titres SPPF"));
    QCOMPARE(notifier.calls().first().text,
             QStringLiteral("Import terminé, 2 nouveau(x) titre(s), 0 mis à jour"));
    QVERIFY(!m_db->connection().inTransaction());
}

// The two rows differ in the title and the summary only: the codes expected for the known title
// are the same with or without the update.
void TestTitles::sppfKnownTitles_data()
{
    QTest::addColumn<bool>("update");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("codes");
    QTest::addColumn<QString>("summary");
    QTest::newRow("off") << false << " |-"
                         << "ISRC|FRSP12400002|-"
                         << "Import terminé, 1 nouveau(x) titre(s), 0 mis à jour";
    QTest::newRow("on") << true << "Duo SPPF|Martin, Petit Paul"
                        << "ISRC|FRSP12400002|-"
                        << "Import terminé, 1 nouveau(x) titre(s), 1 mis à jour";
}

void TestTitles::sppfKnownTitles()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(bool, update);
    QFETCH(QString, summary);
    // The file writes this ISRC with hyphens: it is found under its plain code.
    QCOMPARE(m_db->exec("INSERT INTO mirvo.titres (idtitre, nom) VALUES (50, ' ');"
                        "INSERT INTO mirvo.codes (idtitre, codetype, code) "
                        "VALUES (50, 'ISRC', 'FRSP12400002')"),
             QString());
    RecordingNotifier notifier;
    SppfTitleImport importer(m_db->connection(), notifier);
    importer.setUpdate(update);
    QVERIFY(importer.run(fixture("sppf_row4.xlsx")));
    // QTEST compares with the data column of that name directly, so "title" and "codes" need no
    // QFETCH.
    QTEST(rows(*m_db, "SELECT nom, interprete FROM titres WHERE idtitre = 50"), "title");
    // The title found keeps its one code: the provider's copy is the same code.
    QTEST(rows(*m_db, "SELECT codetype, code, provider FROM codes WHERE idtitre = 50"), "codes");
    QCOMPARE(notifier.texts(Kind::Alert), QStringList{summary});
    // A second run finds every ISRC: nothing new, nothing changed.
    const QString before = ImportersTest::snapshot(*m_db, ImportersTest::writtenTables());
    // The same importer runs again with the same update setting. Its counts start afresh, and a
    // title that already holds the file's values is not counted as updated.
    QVERIFY(importer.run(fixture("sppf_row4.xlsx")));
    QCOMPARE(ImportersTest::snapshot(*m_db, ImportersTest::writtenTables()), before);
    QCOMPARE(notifier.texts(Kind::Alert).last(),
             QStringLiteral("Import terminé, 0 nouveau(x) titre(s), 0 mis à jour"));
}

void TestTitles::sppfRefused()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    RecordingNotifier notifier;
    SppfTitleImport importer(m_db->connection(), notifier);
    QVERIFY(!importer.run(fixture("sppf_row11.xlsx")));
    QCOMPARE(notifier.texts(Kind::Error),
             QStringList{"Ce fichier n'est pas au bon format, colonnes non trouvées : ISRC,"
                         "Clé interne SPPF,Titre,Nom artiste 1,Prénom artiste 1,Nom artiste 2,"
                         "Prénom artiste 2,Durée\r\ncontactez le support technique"});
    QCOMPARE(m_db->value("SELECT count(*) FROM titres"), QStringLiteral("0"));
}

void TestTitles::failureLeavesNothing_data()
{
    QTest::addColumn<bool>("sppf");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error");
    // The first row is valid and could be written before the second fails, so empty tables at the
    // end show that it was rolled back. The text looked for is part of PostgreSQL's own message.
    QTest::newRow("SPPF, an ISRC too long on the second row")
        << true << "sppf_toolong.xlsx" << "value too long";
    QTest::newRow("SPPF, a damaged workbook") << true << "damaged.xlsx" << "";
    QTest::newRow("title workbook, damaged") << false << "damaged.xlsx" << "";
}

void TestTitles::failureLeavesNothing()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(bool, sppf);
    QFETCH(QString, file);
    QFETCH(QString, error);
    RecordingNotifier notifier;
    // Both importers share one connection and one notifier, but only the one chosen by the data
    // row runs.
    SppfTitleImport sppfImport(m_db->connection(), notifier);
    TitleImport titleImport(m_db->connection(), notifier);
    QVERIFY(!(sppf ? sppfImport.run(fixture(file)) : titleImport.run(fixture(file))));
    QCOMPARE(notifier.calls().size(), 1);
    // value(0) yields an empty string if no error was recorded, where first() would not be allowed
    // on an empty list.
    QVERIFY2(notifier.texts(Kind::Error).value(0).contains(error),
             qPrintable(notifier.texts(Kind::Error).value(0)));
    // A transaction left open would make the counts below read uncommitted rows and would block
    // the next import on this connection.
    QVERIFY(!m_db->connection().inTransaction());
    QCOMPARE(m_db->value("SELECT count(*) FROM titres"), QStringLiteral("0"));
    QCOMPARE(m_db->value("SELECT count(*) FROM codes"), QStringLiteral("0"));
}

// No widget is used, so a core application without a display is enough. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestTitles)
#include "tst_titles.moc"
