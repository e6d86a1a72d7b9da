/*
 * Runs CatalogueImporter on fixture files and compares, as text, what it leaves in the database
 * and what it tells the notifier. The database tests follow one path: seed records where the case
 * needs them, run the import, then read back through the query helpers or a snapshot. The helpers
 * work on the database that init makes, so a test that uses them must first check that there is
 * one. The expected texts in formats_data also show which barcodes and references belong to which
 * release, and the later tests seed their records from these. unquoteCell and matchHeader work on
 * plain values and need no database.
 */
#include "importers/catalogueimport.h"
#include "importers/catalogueimporter.h"
#include "importers/cataloguereaders.h"
#include "tests/importers/importerstestsupport.h"

#include "platform/notifier/recordingnotifier.h"

#include <QTest>

using ImportersTest::fixture;
using ImportersTest::rows;
using Format = CatalogueImporter::Format;
using Layout = CatalogueReaders::Layout;

// addColumn and QFETCH carry values through Qt's metatype system, so both types are declared to it
// before a data table holds them.
Q_DECLARE_METATYPE(Format)
Q_DECLARE_METATYPE(Layout)

// The catalogue import against the server on the distributors' files: the supports, titles,
// links and codes each format gives, the searches through the second barcode, a reference and
// a provider's identifier, "Mettre à jour", repeated runs, and runs that fail or are
// interrupted half-way.
class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these two around each test function, and for a data-driven one around each of
    // its rows, so no row sees the records of another.
    void init();
    void cleanup();

    // A slot whose name ends in _data fills the table for the slot of the same name without the
    // suffix. Renaming one of the pair alone breaks the link.
    void unquoteCell_data();
    void unquoteCell();
    void matchHeader_data();
    void matchHeader();

    void formats_data();
    void formats();
    void refusedHeaderWritesNothing_data();
    void refusedHeaderWritesNothing();
    void foundBySecondUpcOnly();
    void update_data();
    void update();
    void repeatedRunAddsNothing_data();
    void repeatedRunAddsNothing();
    void failureLeavesNothing_data();
    void failureLeavesNothing();
    void supportGoneMeanwhileIsLogged();
    void interruptCommitsWhatWasReached();

private:
    // These are not slots, so Qt Test does not run them as tests.
    QString supports();
    QString titles();
    QString links();
    QString codes();

    // Stays null when init finds no schema template, hence REQUIRE_SCHEMA_DATABASE at the start of
    // the tests that use it.
    std::unique_ptr<PreparationTestDb> m_db;
};

void TestCatalogue::init()
{
    // Returning here instead of failing still lets the tests on plain values run without the
    // template.
    if (!PreparationTestDb::schemaTemplateAvailable())
        return;
    m_db = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema);
}

void TestCatalogue::cleanup()
{
    m_db.reset();
}

// The last field is t when the support carries a batch number. Ordering by idsupport makes the
// expected text depend on the order in which the ids were given. For example,
// "3700000000011|Premier album|Alma|Label Nord|2|-|t" is a release of two tracks whose ref is
// NULL.
QString TestCatalogue::supports()
{
    return rows(*m_db, QStringLiteral("SELECT codeean, nom, interprete, label, nbtitres, ref, "
                                      "idimport IS NOT NULL FROM supports ORDER BY idsupport"));
}

QString TestCatalogue::titles()
{
    return rows(*m_db, QStringLiteral("SELECT isrc, nom, interprete, version, label, upc "
                                      "FROM titres ORDER BY idtitre"));
}

// Gives title|support pairs. The joins are inner ones, so a support without titles does not show
// up here: "Single sans titre" is among the expected supports but not among the expected links.
QString TestCatalogue::links()
{
    return rows(*m_db, QStringLiteral("SELECT t.nom, s.nom FROM titresupport ts "
                                      "JOIN titres t USING (idtitre) JOIN supports s "
                                      "USING (idsupport) ORDER BY idtitresupport"));
}

// Support codes as S:type:code:provider, title codes as T:type:code:provider, by the
// record's name.
QString TestCatalogue::codes()
{
    // A code belongs to a support or to a title. The left joins keep both kinds, the CASE tells
    // them apart by idsupport, and coalesce takes the name from whichever record was found.
    // Ordering by idcode means the expected texts also fix the order in which codes are added. The
    // last field is t when the code has a batch number.
    return rows(*m_db, QStringLiteral(
                           "SELECT CASE WHEN idsupport IS NOT NULL THEN 'S' ELSE 'T' END, "
                           "coalesce(s.nom, t.nom), codetype, code, provider, "
                           "c.idimport IS NOT NULL FROM codes c "
                           "LEFT JOIN supports s USING (idsupport) "
                           "LEFT JOIN titres t USING (idtitre) ORDER BY idcode"));
}

void TestCatalogue::unquoteCell_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Blanks are trimmed inside the quotes as well; the next row shows that a cell without quotes
    // keeps its blanks.
    QTest::newRow("quoted, blanks inside") << "\" a b \"" << "a b";
    QTest::newRow("plain") << " a " << " a ";
    // A lone quote is both the first and the last character of the cell, yet it is not a pair and
    // must stay as it is.
    QTest::newRow("one quote") << "\"" << "\"";
    QTest::newRow("two quotes") << "\"\"" << "";
    // Without a closing quote nothing is removed, not even the opening one.
    QTest::newRow("open only") << "\"abc" << "\"abc";
}

void TestCatalogue::unquoteCell()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(CatalogueImport::UnquoteCell(text), expected);
}

void TestCatalogue::matchHeader_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QList<int>>("firstColumns"); // UPC, release title, track version

    // The positions matter to the expected numbers: UPC is at 0, the release title at 1 and the
    // track version at 7, while the optional columns of the third row start at 8.
    const QStringList believe = {"UPC", "Release name", "Artist", "Label", "ISRC",
                                 "Track artist", "Track title", "Track version", "Display UPC",
                                 "Physical ISRC", "# Tracks"};
    QTest::newRow("Believe, Release name") << Layout::BelieveSheet << believe << true << ""
                                           << QList<int>{0, 1, 7};
    // Only the release title changes, so position 1 no longer matches: header names are compared
    // with their case, the column is reported as -1 and the sheet is refused.
    QStringList lower = believe;
    lower[1] = "title";
    QTest::newRow("Believe, title in lower case")
        << Layout::BelieveSheet << lower << false << "ReleaseTitle" << QList<int>{0, -1, 7};
    // mid(0, 8) keeps positions 0 to 7 and so cuts off the last three headers. They are reported
    // as missing, but the sheet is still accepted.
    QTest::newRow("Believe, optional columns missing")
        << Layout::BelieveSheet << believe.mid(0, 8) << true
        << "DisplayUPC PhysicalISRC NumberOfTracks" << QList<int>{0, 1, 7};
    // The appended header lands at position 11 and replaces the match at 0, so a later duplicate
    // wins.
    QTest::newRow("Believe, two UPC headers: the last")
        << Layout::BelieveSheet << (QStringList(believe) << "UPC") << true << ""
        << QList<int>{11, 1, 7};
    // The text layout has its own header names. EMPTY_02, at position 7, is the one expected as
    // the track version.
    const QStringList text = {"D_ALBUM_DIGITAL_BARCODE_EX", "D_ALBUM_TITLE_EX",
                              "D_ALBUM_ARTIST_EX", "D_TRACK_LABEL_EX", "D_TRACK_ISRC_EX",
                              "D_TRACK_ARTIST_EX", "D_TRACK_TITLE_EX", "EMPTY_02"};
    // "UPC Version" is appended at position 8. The barcode must stay at 0 and the second barcode
    // must stay missing, so a matching beginning is not enough.
    QTest::newRow("text, a header that only begins with UPC")
        << Layout::BelieveText << (QStringList(text) << "UPC Version") << true
        << "Display UPC PhysicalISRC NumberOfTracks Réf album" << QList<int>{0, 1, 7};
    // Dropping the first header moves the title to 0 and the version to 6. "UPC_OLD" must not
    // stand in for the barcode, which is required here, so the file is refused.
    QTest::newRow("text, no barcode")
        << Layout::BelieveText << (QStringList(text.mid(1)) << "UPC_OLD") << false
        << "UPC Display UPC PhysicalISRC NumberOfTracks Réf album" << QList<int>{-1, 0, 6};
    // This layout has no track version: the position is -1, yet the column is not listed as
    // missing and the sheet is accepted.
    QTest::newRow("Universal")
        << Layout::UniversalSheet
        << QStringList{"RELEASES UPC", "RELEASES TITLE", "RELEASES ARTIST LIST",
                       "RELEASES P NOTICE COMPANY NAME", "ISRC", "ARTIST", "RESOURCE TITLE"}
        << true << "DisplayUPC NumberOfTracks" << QList<int>{0, 1, -1};
}

void TestCatalogue::matchHeader()
{
    QFETCH(Layout, layout);
    QFETCH(QStringList, header);
    QFETCH(bool, accepted);
    QFETCH(QString, missing);
    QFETCH(QList<int>, firstColumns);
    const CatalogueReaders::HeaderMatch match = CatalogueReaders::matchHeader(layout, header);
    QCOMPARE(match.accepted, accepted);
    QCOMPARE(match.missing.join(' '), missing);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE((QList<int>{match.columns[CatalogueReaders::Upc],
                         match.columns[CatalogueReaders::ReleaseTitle],
                         match.columns[CatalogueReaders::TrackVersion]}),
             firstColumns);
}

void TestCatalogue::formats_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Format>("format");
    QTest::addColumn<QString>("supports");
    QTest::addColumn<QString>("titles");
    QTest::addColumn<QString>("links");
    QTest::addColumn<QString>("codes");
    QTest::addColumn<QString>("summary");

    // Three releases are expected but the titles that follow belong to two of them: "Single sans
    // titre" gives a support and no title.
    const QString believeSupports = QStringLiteral(
        "3700000000011|Premier album|Alma|Label Nord|2|-|t ; "
        "3700000000035|Single sans titre|Boro|Label Sud|1|-|t ; "
        "3700000000042|Troisième|Cali|Label Nord|1|-|t");
    const QString believeTitles = QStringLiteral(
        "FRAB12400001|Chanson un|Alma||Label Nord|3700000000011 ; "
        "FRAB12400002|Chanson deux|Alma & Co|Radio edit|Label Nord|3700000000011 ; "
        "FRAB12400003|Trois|Cali||Label Nord|3700000000042");
    const QString believeLinks = QStringLiteral(
        "Chanson un|Premier album ; Chanson deux|Premier album ; Trois|Troisième");
    // "Premier album" has two barcodes, ending in 011 and 028. Each of its titles therefore gets
    // its ISRC and two UPC+ISRC pairs, and the support gets two UPC codes, while codeean holds the
    // first barcode alone. The support's codes come after those of its first title.
    const QString believeCodes = QStringLiteral(
        "T|Chanson un|ISRC|FRAB12400001|BELIEVE|t ; "
        "T|Chanson un|UPC+ISRC|3700000000011+FRAB12400001|BELIEVE|t ; "
        "T|Chanson un|UPC+ISRC|3700000000028+FRAB12400001|BELIEVE|t ; "
        "S|Premier album|UPC|3700000000011|BELIEVE|t ; "
        "S|Premier album|UPC|3700000000028|BELIEVE|t ; "
        "T|Chanson deux|ISRC|FRAB12400002|BELIEVE|t ; "
        "T|Chanson deux|UPC+ISRC|3700000000011+FRAB12400002|BELIEVE|t ; "
        "T|Chanson deux|UPC+ISRC|3700000000028+FRAB12400002|BELIEVE|t ; "
        "S|Single sans titre|UPC|3700000000035|BELIEVE|t ; "
        "T|Trois|ISRC|FRAB12400003|BELIEVE|t ; "
        "T|Trois|UPC+ISRC|3700000000042+FRAB12400003|BELIEVE|t ; "
        "S|Troisième|UPC|3700000000042|BELIEVE|t");
    const QString believeSummary = QStringLiteral(
        "Import terminé, titres : 3 nouveau(x), 0 mis à jour\r\n"
        "supports : 3 nouveau(x), 0 mis à jour");
    QTest::newRow("Believe .xlsx") << "believe.xlsx" << Format::Believe << believeSupports
                                   << believeTitles << believeLinks << believeCodes
                                   << believeSummary;
    // The same expected values as for .xlsx: the two workbook formats must give identical records.
    QTest::newRow("Believe .xls") << "believe.xls" << Format::Believe << believeSupports
                                  << believeTitles << believeLinks << believeCodes
                                  << believeSummary;
    // Without the track count the import still runs, and nbtitres is 0 rather than NULL.
    QTest::newRow("Believe without # Tracks")
        << "believe_notracks.xlsx" << Format::Believe
        << "3700000000011|Premier album|Alma|Label Nord|0|-|t"
        << "FRAB12400001|Chanson un|Alma||Label Nord|3700000000011"
        << "Chanson un|Premier album"
        << "T|Chanson un|ISRC|FRAB12400001|BELIEVE|t ; "
           "T|Chanson un|UPC+ISRC|3700000000011+FRAB12400001|BELIEVE|t ; "
           "S|Premier album|UPC|3700000000011|BELIEVE|t"
        << "Import terminé, titres : 1 nouveau(x), 0 mis à jour\r\n"
           "supports : 1 nouveau(x), 0 mis à jour";
    // The second release has a reference but no barcode: codeean is empty, no UPC code is made,
    // and its title's pair keeps an empty first half, "+FRCD12400003". The quotes inside a title
    // must survive the reading of the cells.
    QTest::newRow("Believe text")
        << "believe.txt" << Format::Believe
        << "3700000000066|Été indien|Élodie|Label Est|2|CAT001|t ; "
           "|Sans code-barres|Farid|Label Est|1|CAT002|t"
        << "FRCD12400001|Le \"grand\" départ|Élodie||Label Est|3700000000066 ; "
           "FRCD12400002|Retour|Élodie|Live|Label Est|3700000000066 ; "
           "FRCD12400003|Réf seule|Farid||Label Est|"
        << "Le \"grand\" départ|Été indien ; Retour|Été indien ; Réf seule|Sans code-barres"
        << "T|Le \"grand\" départ|ISRC|FRCD12400001|BELIEVE|t ; "
           "T|Le \"grand\" départ|UPC+ISRC|3700000000066+FRCD12400001|BELIEVE|t ; "
           "S|Été indien|UPC|3700000000066|BELIEVE|t ; "
           "S|Été indien|REF|CAT001|BELIEVE|t ; "
           "T|Retour|ISRC|FRCD12400002|BELIEVE|t ; "
           "T|Retour|UPC+ISRC|3700000000066+FRCD12400002|BELIEVE|t ; "
           "T|Réf seule|ISRC|FRCD12400003|BELIEVE|t ; "
           "T|Réf seule|UPC+ISRC|+FRCD12400003|BELIEVE|t ; "
           "S|Sans code-barres|REF|CAT002|BELIEVE|t"
        << "Import terminé, titres : 3 nouveau(x), 0 mis à jour\r\n"
           "supports : 2 nouveau(x), 0 mis à jour";
    // The barcode starts with a zero. Titles get a pair with it and one without,
    // 0602400000017+FRUM12400001 and 602400000017+FRUM12400001, while the support's own UPC code
    // keeps the zero.
    QTest::newRow("Universal")
        << "universal.xlsx" << Format::Universal
        << "0602400000017|Duo|Gina, Hugo|Universal Music|2|-|t"
        << "FRUM12400001|Ensemble|Gina||Universal Music|0602400000017 ; "
           "FRUM12400002|Seul|Hugo||Universal Music|0602400000017"
        << "Ensemble|Duo ; Seul|Duo"
        << "T|Ensemble|ISRC|FRUM12400001|UNIVERSAL|t ; "
           "T|Ensemble|UPC+ISRC|0602400000017+FRUM12400001|UNIVERSAL|t ; "
           "T|Ensemble|UPC+ISRC|602400000017+FRUM12400001|UNIVERSAL|t ; "
           "S|Duo|UPC|0602400000017|UNIVERSAL|t ; "
           "T|Seul|ISRC|FRUM12400002|UNIVERSAL|t ; "
           "T|Seul|UPC+ISRC|0602400000017+FRUM12400002|UNIVERSAL|t ; "
           "T|Seul|UPC+ISRC|602400000017+FRUM12400002|UNIVERSAL|t"
        << "Import terminé, titres : 2 nouveau(x), 0 mis à jour\r\n"
           "supports : 1 nouveau(x), 0 mis à jour";
    // Records here also get the provider's identifiers, such as R100 for a release and T101 for a
    // track. "Aube" and "Crépuscule" have no ISRC, so IDOL_ID is their sole code. The format gives
    // no track count, so nbtitres is NULL, and the support's codes come before those of its
    // titles.
    QTest::newRow("IDOL")
        << "idol.xml" << Format::Idol
        << "3700000000073|Nuit blanche|Iris|Label Ouest|-|-|t ; |Sans code|Jade|Label Ouest|-|-|t"
        << "FRID12400001|Minuit|Iris||Label Ouest|3700000000073 ; "
           "|Aube|Iris||Label Ouest|3700000000073 ; |Crépuscule|Iris||Label Ouest|3700000000073 ; "
           "FRID12400002|Seule|Jade||Label Ouest|"
        << "Minuit|Nuit blanche ; Aube|Nuit blanche ; Crépuscule|Nuit blanche ; Seule|Sans code"
        << "S|Nuit blanche|UPC|3700000000073|IDOL|t ; S|Nuit blanche|IDOL_ID|R100|IDOL|t ; "
           "T|Minuit|ISRC|FRID12400001|IDOL|t ; "
           "T|Minuit|UPC+ISRC|3700000000073+FRID12400001|IDOL|t ; "
           "T|Minuit|IDOL_ID|T101|IDOL|t ; "
           "T|Aube|IDOL_ID|T102|IDOL|t ; T|Crépuscule|IDOL_ID|T103|IDOL|t ; "
           "S|Sans code|IDOL_ID|R200|IDOL|t ; "
           "T|Seule|ISRC|FRID12400002|IDOL|t ; T|Seule|UPC+ISRC|+FRID12400002|IDOL|t ; "
           "T|Seule|IDOL_ID|T201|IDOL|t"
        << "Import terminé, titres : 4 nouveau(x), 0 mis à jour\r\n"
           "supports : 2 nouveau(x), 0 mis à jour";
}

void TestCatalogue::formats()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(QString, file);
    QFETCH(Format, format);
    RecordingNotifier notifier;
    CatalogueImporter importer(m_db->connection(), notifier);
    QVERIFY(importer.run(format, fixture(file)));
    // QTEST compares with the column of that name in the current data row, so these four need no
    // QFETCH.
    QTEST(supports(), "supports");
    QTEST(titles(), "titles");
    QTEST(links(), "links");
    QTEST(codes(), "codes");
    QFETCH(QString, summary);
    // Comparing whole lists also proves that the run gave exactly one alert.
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Alert), QStringList{summary});
    // The title is the same for the three formats, Universal included.
    QCOMPARE(notifier.calls().first().title, QStringLiteral("Import titres Believe/IDOL"));
    const QString subtype = format == Format::Believe ? "BELIEVE"
                            : format == Format::Idol  ? "IDOL"
                                                      : "UNIVERSAL";
    // The path goes into an SQL literal, so its apostrophes are doubled. The text is one row, such
    // as "CATALOGUE|BELIEVE|t|t"; a second batch would add another row and fail the comparison.
    // The count that follows uses IS DISTINCT FROM so that a title with a NULL batch number is
    // counted too.
    QCOMPARE(rows(*m_db, "SELECT type, subtype, filename = '" + fixture(file).replace("'", "''")
                             + "', dateimport IS NOT NULL FROM imports"),
             "CATALOGUE|" + subtype + "|t|t");
    // Every record of the run carries its batch number.
    QCOMPARE(m_db->value("SELECT count(*) FROM titres WHERE idimport IS DISTINCT FROM "
                         "(SELECT idimport FROM imports)"),
             QStringLiteral("0"));
    // A successful run must have ended its transaction, since the connection is shared with the
    // rest of the test.
    QVERIFY(!m_db->connection().inTransaction());
}

void TestCatalogue::refusedHeaderWritesNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Format>("format");
    QTest::addColumn<QString>("message");
    // The message names the required column together with the optional ones that are absent, one
    // per line for Believe; the Universal row below has them separated by commas.
    QTest::newRow("title in lower case")
        << "believe_lowertitle.xlsx" << Format::Believe
        << "Ce fichier n'est pas au bon format, colonnes non trouvées : ReleaseTitle\r\n"
           "DisplayUPC\r\nPhysicalISRC\r\nNumberOfTracks\r\ncontactez le support technique";
    QTest::newRow("a Believe file read as Universal")
        << "believe.xlsx" << Format::Universal
        << "Ce fichier n'est pas au bon format, colonnes non trouvées : UPC,ReleaseTitle,"
           "ReleaseArtist,ReleaseLabel,TrackTitle,TrackArtist,DisplayUPC,NumberOfTracks\r\n"
           "contactez le support technique";
    // The file itself is valid, so the refusal comes from the missing choice of format.
    QTest::newRow("no format") << "believe.xlsx" << Format::None
                               << "Vous devez choisir un format de fichier";
}

void TestCatalogue::refusedHeaderWritesNothing()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(QString, file);
    QFETCH(Format, format);
    QFETCH(QString, message);
    RecordingNotifier notifier;
    CatalogueImporter importer(m_db->connection(), notifier);
    QVERIFY(!importer.run(format, fixture(file)));
    // One message and no more: a refusal must not be followed by an import summary.
    QCOMPARE(notifier.calls().size(), 1);
    QCOMPARE(notifier.calls().first().text,
             message);
    // A refused file must not leave even a batch row behind.
    QCOMPARE(m_db->value("SELECT count(*) FROM imports"), QStringLiteral("0"));
    QCOMPARE(m_db->value("SELECT count(*) FROM supports"), QStringLiteral("0"));
}

void TestCatalogue::foundBySecondUpcOnly()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    // 3700000000028 is the second barcode of "Premier album" in believe.xlsx. Support 500 does not
    // have the first one, so a search on that barcode alone would miss it and make a duplicate.
    QCOMPARE(m_db->exec("INSERT INTO mirvo.supports (idsupport, nom) VALUES (500, 'Ancien');"
                        "INSERT INTO mirvo.codes (idsupport, codetype, code, provider) "
                        "VALUES (500, 'UPC', '3700000000028', 'X')"),
             QString());
    RecordingNotifier notifier;
    CatalogueImporter importer(m_db->connection(), notifier);
    QVERIFY(importer.run(Format::Believe, fixture("believe.xlsx")));
    // The release is the old support, which now also has the first barcode.
    QCOMPARE(rows(*m_db, "SELECT code, provider FROM codes WHERE idsupport = 500 ORDER BY idcode"),
             QStringLiteral("3700000000028|X ; 3700000000011|BELIEVE"));
    // Both tracks of the release are linked to the support that was already there.
    QCOMPARE(rows(*m_db, "SELECT t.nom FROM titresupport JOIN titres t USING (idtitre) "
                         "WHERE idsupport = 500 ORDER BY 1"),
             QStringLiteral("Chanson deux ; Chanson un"));
    // Of the three releases in the file, the one found as support 500 does not count as new.
    QCOMPARE(importer.lastRun().nbsnew(), 2);
}

void TestCatalogue::update_data()
{
    QTest::addColumn<bool>("update");
    QTest::addColumn<QString>("support");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("summary");
    // With the option off, the found records keep their blanks: support 600 has an empty name and
    // NULL elsewhere, title 700 a NULL performer and version.
    QTest::newRow("off") << false << "|-|-|-" << "-|-|Label X"
                         << "Import terminé, titres : 2 nouveau(x), 0 mis à jour\r\n"
                            "supports : 2 nouveau(x), 0 mis à jour";
    // The title counts once (its empty version takes the file's empty one); the support
    // once, though it is met on two rows.
    QTest::newRow("on") << true << "Premier album|Alma|Label Nord|2" << "Alma||Label X"
                        << "Import terminé, titres : 2 nouveau(x), 1 mis à jour\r\n"
                           "supports : 2 nouveau(x), 1 mis à jour";
}

void TestCatalogue::update()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(bool, update);
    QFETCH(QString, summary);
    // Support 600 holds the first barcode of "Premier album", and title 700 the pair of that
    // barcode and the ISRC of "Chanson un". The run finds both, which leaves two new releases and
    // two new tracks out of three. "Label X" differs from the file's "Label Nord" and stays in
    // both rows: an update fills blanks and does not replace a label already set.
    QCOMPARE(m_db->exec("INSERT INTO mirvo.supports (idsupport, nom) VALUES (600, '');"
                        "INSERT INTO mirvo.codes (idsupport, codetype, code) "
                        "VALUES (600, 'UPC', '3700000000011');"
                        "INSERT INTO mirvo.titres (idtitre, nom, label) VALUES (700, 'Vieux', "
                        "'Label X');"
                        "INSERT INTO mirvo.codes (idtitre, codetype, code) "
                        "VALUES (700, 'UPC+ISRC', '3700000000011+FRAB12400001')"),
             QString());
    RecordingNotifier notifier;
    CatalogueImporter importer(m_db->connection(), notifier);
    // The setting belongs to the importer, so it must be made before run.
    importer.setUpdate(update);
    QVERIFY(importer.run(Format::Believe, fixture("believe.xlsx")));
    QTEST(rows(*m_db, "SELECT nom, interprete, label, nbtitres FROM supports "
                      "WHERE idsupport = 600"),
          "support");
    QTEST(rows(*m_db, "SELECT interprete, version, label FROM titres WHERE idtitre = 700"),
          "title");
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Alert).value(0),
             summary);
    // Either way the records found get the codes they lacked.
    QCOMPARE(rows(*m_db, "SELECT codetype, code FROM codes WHERE idsupport = 600 "
                         "ORDER BY idcode"),
             QStringLiteral("UPC|3700000000011 ; UPC|3700000000028"));
    QCOMPARE(rows(*m_db, "SELECT codetype, code FROM codes WHERE idtitre = 700 ORDER BY idcode"),
             QStringLiteral("UPC+ISRC|3700000000011+FRAB12400001 ; ISRC|FRAB12400001 ; "
                            "UPC+ISRC|3700000000028+FRAB12400001"));
}

void TestCatalogue::repeatedRunAddsNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Format>("format");
    QTest::addColumn<QString>("second");
    QTest::newRow("Believe .xlsx") << "believe.xlsx" << Format::Believe
                                   << "Import terminé, titres : 0 nouveau(x), 0 mis à jour\r\n"
                                      "supports : 0 nouveau(x), 0 mis à jour";
    QTest::newRow("Believe text") << "believe.txt" << Format::Believe
                                  << "Import terminé, titres : 0 nouveau(x), 0 mis à jour\r\n"
                                     "supports : 0 nouveau(x), 0 mis à jour";
    QTest::newRow("Universal") << "universal.xlsx" << Format::Universal
                               << "Import terminé, titres : 0 nouveau(x), 0 mis à jour\r\n"
                                  "supports : 0 nouveau(x), 0 mis à jour";
    // The track without ISRC and the release without UPC are found by their identifiers.
    QTest::newRow("IDOL") << "idol.xml" << Format::Idol
                          << "Import terminé, titres : 0 nouveau(x), 0 mis à jour\r\n"
                             "supports : 0 nouveau(x), 0 mis à jour";
}

void TestCatalogue::repeatedRunAddsNothing()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(QString, file);
    QFETCH(Format, format);
    QFETCH(QString, second);
    RecordingNotifier notifier;
    CatalogueImporter importer(m_db->connection(), notifier);
    // The first run fills the tables, and the same importer then runs again, so the zeros expected
    // in the second summary also show that its counters start over.
    QVERIFY(importer.run(format, fixture(file)));
    // The snapshot leaves out imports, which gains a row on each run; the count of 2 below checks
    // that table separately.
    const QString before = ImportersTest::snapshot(*m_db, ImportersTest::writtenTables());
    QVERIFY(importer.run(format, fixture(file)));
    QCOMPARE(ImportersTest::snapshot(*m_db, ImportersTest::writtenTables()), before);
    QCOMPARE(m_db->value("SELECT count(*) FROM imports WHERE type = 'CATALOGUE'"),
             QStringLiteral("2"));
    // Index 1 is the alert of the second run; index 0 is that of the first.
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Alert).value(1),
             second);
}

void TestCatalogue::failureLeavesNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Format>("format");
    QTest::addColumn<QString>("error");
    // The fault is on the last row, so the rows before it have already been handled when the run
    // fails, and their work must be undone as well.
    QTest::newRow("a value too long on the last row")
        << "believe_toolong.xlsx" << Format::Believe << "value too long";
    QTest::newRow("a damaged workbook") << "damaged.xlsx" << Format::Believe << "";
    QTest::newRow("no such file") << "nothere.xml" << Format::Idol << "XML";
    QTest::newRow("a workbook read as XML") << "believe.xlsx" << Format::Idol << "XML";
}

void TestCatalogue::failureLeavesNothing()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(QString, file);
    QFETCH(Format, format);
    QFETCH(QString, error);
    // 3700000000035 is the barcode of "Single sans titre". The support gives the snapshot
    // something to preserve, and the successful run at the end must find it again.
    QCOMPARE(m_db->exec("INSERT INTO mirvo.supports (idsupport, nom) VALUES (800, 'Là');"
                        "INSERT INTO mirvo.codes (idsupport, codetype, code) "
                        "VALUES (800, 'UPC', '3700000000035')"),
             QString());
    const QString before = ImportersTest::snapshot(*m_db, ImportersTest::writtenTables());
    RecordingNotifier notifier;
    CatalogueImporter importer(m_db->connection(), notifier);
    QVERIFY(!importer.run(format, fixture(file)));
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error).size(), 1);
    QVERIFY2(notifier.texts(RecordingNotifier::Kind::Error).first().contains(error),
             qPrintable(notifier.texts(RecordingNotifier::Kind::Error).first()));
    // No summary may follow the error, or the user would be told of records that were rolled back.
    QVERIFY(notifier.texts(RecordingNotifier::Kind::Alert).isEmpty());
    // A transaction left open here would also spoil the queries below and the second run, which
    // use the same connection.
    QVERIFY(!m_db->connection().inTransaction());
    QCOMPARE(ImportersTest::snapshot(*m_db, ImportersTest::writtenTables()), before);
    QCOMPARE(m_db->value("SELECT count(*) FROM imports"), QStringLiteral("0"));
    // The next run starts afresh.
    QVERIFY(importer.run(Format::Believe, fixture("believe.xlsx")));
    // Two of the three releases are new because support 800 already has the barcode of the other.
    // Anything left from the failed run, in the counters or in the tables, would change this
    // number.
    QCOMPARE(importer.lastRun().nbsnew(), 2);
}

void TestCatalogue::supportGoneMeanwhileIsLogged()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    // CAT002 is the reference of "Sans code-barres", the release in believe.txt that has no
    // barcode, so the run matches that release to support 900 by reference.
    QCOMPARE(m_db->exec("INSERT INTO mirvo.supports (idsupport, nom) VALUES (900, 'Parti');"
                        "INSERT INTO mirvo.codes (idsupport, codetype, code) "
                        "VALUES (900, 'REF', 'CAT002')"),
             QString());
    RecordingNotifier notifier;
    CatalogueImporter importer(m_db->connection(), notifier);
    // Another user deletes the support once the run has loaded its codes.
    bool deleted = false;
    // The flag limits the deletion to the first idle call, however often the importer goes idle.
    importer.progress().onIdle = [&] {
        if (!deleted)
            QCOMPARE(m_db->exec("DELETE FROM mirvo.supports WHERE idsupport = 900"), QString());
        deleted = true;
    };
    QVERIFY(importer.run(Format::Believe, fixture("believe.txt")));
    // The missing support is written to the progress log and the run goes on: it still returns
    // true.
    QCOMPARE(importer.progress().logLines(), QStringList{"idsupport 900 non trouvé"});
    // The track of that release is made, and linked to nothing.
    QCOMPARE(rows(*m_db, "SELECT count(*) FROM titresupport JOIN titres USING (idtitre) "
                         "WHERE isrc = 'FRCD12400003'"),
             QStringLiteral("0"));
    // The three tracks of the file are all counted as new, the one left without a link included.
    QCOMPARE(importer.lastRun().nbtnew(), 3);
}

void TestCatalogue::interruptCommitsWhatWasReached()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    RecordingNotifier notifier;
    CatalogueImporter importer(m_db->connection(), notifier);
    // The callback counts idle calls and asks for the interruption at the second, part of the way
    // through the file.
    int idles = 0;
    importer.progress().onIdle = [&] {
        if (++idles == 2)
            importer.progress().interrupt();
    };
    // An interrupted run still counts as a success and gives the usual summary, unlike a failed
    // one.
    QVERIFY(importer.run(Format::Believe, fixture("believe.txt")));
    // believe.txt holds three tracks on two releases. Two titles and one support match its first
    // release, "Été indien" with its two tracks; the rest was not reached.
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Alert),
             QStringList{"Import terminé, titres : 2 nouveau(x), 0 mis à jour\r\n"
                         "supports : 1 nouveau(x), 0 mis à jour"});
    // The counts confirm that the work done before the interruption was kept along with its batch
    // row, instead of being rolled back.
    QCOMPARE(m_db->value("SELECT count(*) FROM titres"), QStringLiteral("2"));
    QCOMPARE(m_db->value("SELECT count(*) FROM imports"), QStringLiteral("1"));
}

// Makes a main without a GUI application, so the tests need no display. The .moc file is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
