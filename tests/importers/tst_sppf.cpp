/*
 * Runs the SPPF sales declaration end to end against a real database and checks what it leaves in
 * tables, workbooks and windows. For a test, init() builds a database holding the small catalogue
 * below and a temporary folder, and cleanup() drops both. Most tests then feed fixture workbooks
 * to a VentesSppf, whose datasets pair catalogue rows with the lines of the society's files. An
 * SppfFiller built on that analysis writes the half-year quantities back into copies of those
 * workbooks. Expected values are worked out by hand from the catalogue, so a change to a sale, a
 * name or a fixture line shifts several tests at once.
 */
#include "importers/sppffiller.h"
#include "importers/tfventessppf.h"
#include "importers/ventessppf.h"
#include "tests/importers/importerstestsupport.h"

#include "platform/db/dataset.h"
#include "platform/db/result.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/gridmodel.h"
#include "platform/grid/gridtreeview.h"
#include "platform/grid/gridview.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/buttonedit.h"
#include "platform/workbook/workbook.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <zip.h>

using ImportersTest::rows;
using Kind = RecordingNotifier::Kind;

namespace {

// The path is built from the MIRVO_SOURCE_DIR environment variable, so the tests don't depend on
// the build folder. With the variable unset the path is relative to the current directory. Tests
// that write to a workbook must go through TestSppf::copy() instead, since this gives the file in
// the source tree itself.
QString sppfFixture(const QString &name)
{
    return QDir(qEnvironmentVariable("MIRVO_SOURCE_DIR")).filePath(QStringLiteral("tests/fixtures/sppf/") + name);
}

// The catalogue and the sales of 2025 that the society's fixtures match.
const char Catalogue[] = R"SQL(
INSERT INTO typesdistributeurs (idtypedistributeur, libelle, isphysical, isdigital) VALUES
  (4, 'Digital', false, true), (30, 'Streaming', false, true), (51, 'Type 51', true, false)
  ON CONFLICT (idtypedistributeur) DO UPDATE SET isdigital = EXCLUDED.isdigital;
UPDATE typesdistributeurs SET isdigital = false WHERE libelle = 'Physique';
INSERT INTO distributeurs (iddistributeur, nom, idtypedistributeur, isdigital) VALUES
  (901, 'Physique', (SELECT idtypedistributeur FROM typesdistributeurs WHERE libelle = 'Physique'), false),
  (902, 'Numérique', 4, true),
  (903, 'Autre', (SELECT idtypedistributeur FROM typesdistributeurs WHERE libelle = 'Physique'), false),
  (904, 'Streams', 30, false),
  (905, 'Sans type', NULL, false);
INSERT INTO supports (idsupport, nom, codeean, uniquesppfid, iscoffret, declarsppf) VALUES
  (1, 'Album Un', '3760000000017', NULL, false, true),
  (2, 'Album Deux', NULL, 'SP002', false, true),
  (3, 'Album Trois', NULL, 'SP003', false, true),
  (4, 'Coffret', NULL, NULL, true, true),
  (5, 'Disque A', NULL, ' SP005 ', false, true),
  (6, 'Disque B', '3760000000055', NULL, false, true),
  (7, 'Multi', '3760000000079', 'SP009', false, true),
  (8, 'Orphelin', '3760000000999', NULL, false, true),
  (9, 'Ignoré', '3760000000888', NULL, false, false),
  (10, 'Ventes exclues', '3760000000017', NULL, false, true);
INSERT INTO coffrets (idcoffret, idsupport) VALUES (4, 5), (4, 6);
INSERT INTO titres (idtitre, nom, isrc, uniquesppfid, declarsppf) VALUES
  (1, 'Chanson Une', 'frabc1200001', NULL, true),
  (2, 'Chanson Deux', NULL, NULL, true),
  (3, 'Chanson Trois', 'FRQQQ2500003', 'TK003', true),
  (4, 'Chanson Orpheline', 'FRZZZ2500004', NULL, true);
INSERT INTO codes (idtitre, codetype, code) VALUES (2, 'ISRC', 'frxyz2500002');
INSERT INTO ventes (idsupport, idtitre, iddistributeur, idtypedistributeur, idpays, datevente,
                    qte, montant, isstream) VALUES
  (1, NULL, 901, NULL, 250, '2025-03-10', 5, 50, false),
  (1, NULL, 901, NULL, 250, '2025-07-01', 2, 20, false),
  (1, NULL, 902, NULL, 250, '2025-12-31', 3, 3, false),
  (1, NULL, 902, NULL, 250, '2025-02-01', 1, 1, false),
  (1, NULL, 901, NULL, 276, '2025-03-10', 100, 100, false),
  (1, NULL, 901, NULL, 250, '2024-12-31', 100, 100, false),
  (1, NULL, 901, NULL, 250, '2026-01-01', 100, 100, false),
  (1, NULL, 901, NULL, 250, '2025-03-10', 100, 100, true),
  (1, NULL, 904, NULL, 250, '2025-03-10', 100, 100, false),
  (1, NULL, 901, 51, 250, '2025-03-10', 100, 100, false),
  (2, NULL, 902, NULL, 250, '2025-04-01', 10, 1.5, false),
  (2, NULL, 903, NULL, 250, '2025-04-01', 10, 1.5, false),
  (4, NULL, 901, NULL, 250, '2025-05-05', 3, 30, false),
  (5, NULL, 901, NULL, 250, '2025-05-05', 1, 10, false),
  (7, NULL, 905, NULL, 250, '2025-05-05', 4, 40, false),
  (8, NULL, 901, NULL, 250, '2025-05-05', 1, 10, false),
  (9, NULL, 901, NULL, 250, '2025-05-05', 1, 10, false),
  (NULL, 1, 902, 4, 250, '2025-01-01', 4, 4, false),
  (NULL, 1, 902, 4, 250, '2025-07-01', 6, 6, false),
  (NULL, 2, 902, NULL, 250, '2025-12-31', 2, 2, false),
  (NULL, 2, 903, NULL, 250, '2025-04-01', 10, 1.5, false),
  (NULL, 2, 902, 51, 250, '2025-04-01', 50, 50, false),
  (NULL, 3, 902, 4, 250, '2025-03-03', 1, 1, false),
  (NULL, 4, 902, 4, 250, '2025-03-03', 1, 1, false);
)SQL";

// Every row of a dataset, the named fields joined by "|" (NULL as "-").
QString datasetRows(const db::Dataset &dataset, const QStringList &fields)
{
    // Rows come out in dataset order, so a comparison with this text checks the sorting of the
    // query as well as its values.
    QStringList lines;
    for (int row = 0; row < dataset.rowCount(); ++row) {
        QStringList values;
        for (const QString &f : fields) {
            const Variant v = dataset.value(row, dataset.fieldIndex(f));
            if (v.isNullOrEmpty())
                values << QStringLiteral("-");
            else if (v.type() == VarType::Boolean)
                values << (v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
            else
                values << v.toString();
        }
        lines << values.join(QLatin1Char('|'));
    }
    return lines.join(QStringLiteral(" ; "));
}

// The entries of a zip in their order with their stored bytes.
QList<QPair<QByteArray, QByteArray>> rawEntries(const QString &path)
{
    // An archive that can't be opened gives an empty list.
    QList<QPair<QByteArray, QByteArray>> out;
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!z)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        // ZIP_FL_COMPRESSED hands back the data as it lies in the archive, without inflating it.
        // The buffer is therefore sized by comp_size and not by the uncompressed size, and an
        // entry that was unpacked and packed again differently shows up as changed.
        zip_file_t *f = zip_fopen_index(z, zip_uint64_t(i), ZIP_FL_COMPRESSED);
        QByteArray bytes(qsizetype(st.comp_size), '\0');
        zip_fread(f, bytes.data(), zip_uint64_t(bytes.size()));
        zip_fclose(f);
        out.append({QByteArray(st.name), bytes});
    }
    // Closes the archive without writing anything back, which suits a handle opened for reading.
    zip_discard(z);
    return out;
}

// A file that can't be opened gives an empty array, the same result as an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A cell of the first sheet as the program's reader gives it ("" for an empty cell).
QString cellText(const QString &file, int row, int column)
{
    // The workbook is opened again on each call, so the text comes from what is on disk at that
    // moment and not from a copy loaded before a fill. Row and column count from 0: (3, 20) is
    // cell U4.
    wb::Workbook book = wb::Workbook::open(file);
    const wb::Cell &cell = book.sheet(0).cellAt(row, column);
    if (cell.isEmpty())
        return QString();
    // Numbers are formatted here so that a quantity can be compared as plain text: a numeric 12
    // gives "12" and a written zero gives "0", which stays distinct from the "" of an empty cell.
    if (cell.valueKind() == wb::CellKind::Number)
        return QString::number(cell.number());
    return cell.text();
}

} // namespace

// The SPPF declaration against the server: the headers of the society's files, the work rows,
// the supports and titles queries, the filling of the workbooks in place and its errors
// workbook, the export, the code-copy buttons and the window.
class TestSppf : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and for data-driven
    // tests around each data row, so no test sees the changes of another.
    void init();
    void cleanup();

    void supportHeaders_data();
    void supportHeaders();
    void workValues();
    void supportsQuery();
    void titlesQuery();
    void twoSessions();

    void fill_data();
    void fill();
    void fillIndependentReader();
    void fillRefusesXls();
    void fillWriteFailureKeepsOriginal_data();
    void fillWriteFailureKeepsOriginal();

    void exportBeforeAndAfter();
    void codeButtons();
    void copyIsrcToFile();

    void window();

private:
    // A folder with copies of the fixtures that a test may change.
    QString copy(const QString &name);
    // Covers both halves of the analysis; an empty path leaves that half out, without a warning.
    void analyse(VentesSppf &analysis, const QString &supports, const QString &titles);

    // Stays null when the schema template is not available, which is why the tests start with
    // REQUIRE_SCHEMA_DATABASE before they dereference it.
    std::unique_ptr<PreparationTestDb> m_db;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The folder is created before the check for the template, so it exists even when the database
// doesn't. The catalogue uses fixed ids and expects a database that doesn't hold them yet, hence a
// new one for each run.
void TestSppf::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    if (!PreparationTestDb::schemaTemplateAvailable())
        return;
    m_db = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema);
    if (m_db->isValid()) {
        // The catalogue is cut at a semicolon followed by a line break and sent one statement at a
        // time. A text value in it must therefore not contain that pair. The piece left after the
        // last statement is blank and is skipped.
        for (const QString &statement : QString::fromUtf8(Catalogue).split(QStringLiteral(";\n")))
            if (!statement.trimmed().isEmpty())
                m_db->connection().exec(statement);
    }
}

// Runs after a failed or skipped test too, so neither the database nor the copied workbooks
// outlive the test that used them.
void TestSppf::cleanup()
{
    m_db.reset();
    m_dir.reset();
}

// Gives the path of a writable copy in the temporary folder. A second call with the same name
// starts again from the untouched fixture.
QString TestSppf::copy(const QString &name)
{
    const QString target = m_dir->filePath(name);
    // QFile::copy() refuses to replace an existing file, so an earlier copy has to go first.
    QFile::remove(target);
    QFile::copy(sppfFixture(name), target);
    // QFile::copy() carries the permissions over. In a source tree checked out read-only the copy
    // would be read-only as well, and the filling would fail for a reason the test isn't about.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
}

// The year is fixed at 2025 because the catalogue's sales are dated around it, with rows on 31
// December 2024 and 1 January 2026 that must fall outside. The year and both paths have to be set
// before analyse() is called.
void TestSppf::analyse(VentesSppf &analysis, const QString &supports, const QString &titles)
{
    analysis.setYear(2025);
    analysis.setSupportsFile(supports);
    analysis.setTitlesFile(titles);
    analysis.analyse();
}

// The headers may be short codes or long French labels, and the old .xls format is accepted for
// reading; fillRefusesXls() shows that it is not accepted for writing. "<path>" stands for the
// full path, which is known only when the test runs. The missing column is reported by the pattern
// that was searched for, followed by a second warning that names the file.
void TestSppf::supportHeaders_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("warnings");
    QTest::newRow("codes") << QStringLiteral("supports_codes.xlsx") << true << QStringList();
    QTest::newRow("long French labels") << QStringLiteral("supports_long.xlsx") << true << QStringList();
    QTest::newRow("xls twin") << QStringLiteral("supports_codes.xls") << true << QStringList();
    QTest::newRow("key missing")
        << QStringLiteral("supports_missing.xlsx") << false
        << QStringList{QStringLiteral("Supports SPPF : il manque la colonne ^(EXIDSU|Clé interne du support)$"),
                       QStringLiteral("Le fichier SPPF des supports <path> n'est pas compatible.")};
}

// An accepted file opens both the work rows and the catalogue query that depends on them. A
// refused one leaves both closed, so code that uses these datasets must check isOpen() or
// supportsAccepted() first.
void TestSppf::supportHeaders()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(QString, file);
    QFETCH(bool, accepted);
    QFETCH(QStringList, warnings);
    RecordingNotifier notifier;
    VentesSppf analysis(m_db->connection(), notifier);
    const QString path = sppfFixture(file);
    analyse(analysis, path, sppfFixture(QStringLiteral("titles.xlsx")));
    QCOMPARE(analysis.supportsAccepted(), accepted);
    for (QString &w : warnings)
        w.replace(QStringLiteral("<path>"), path);
    QCOMPARE(notifier.texts(Kind::Warning), warnings);
    // the titles file is analysed whatever became of the supports file
    QVERIFY(analysis.titlesAccepted());
    QCOMPARE(analysis.qTitresSPPF().rowCount(), 4);
    QCOMPARE(analysis.qSupportsSPPF().isOpen(), accepted);
    if (accepted) {
        QCOMPARE(analysis.qSupportsSPPF().rowCount(), 7);
        QCOMPARE(analysis.supportColumns()[VentesSppf::CodeSppf], 5);
        QVERIFY(analysis.qSupports().isOpen());
    } else {
        QVERIFY(!analysis.qSupports().isOpen());
    }
}

// Checks how cells of the society's files become work rows. Codes are normalised at this stage
// because the matching in supportsQuery() and titlesQuery() compares them with catalogue values.
void TestSppf::workValues()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    RecordingNotifier notifier;
    VentesSppf analysis(m_db->connection(), notifier);
    analyse(analysis, sppfFixture(QStringLiteral("supports_codes.xlsx")),
            sppfFixture(QStringLiteral("titles.xlsx")));
    QCOMPARE(datasetRows(analysis.qSupportsSPPF(), {"ligne", "codeean", "codesppf", "nom", "ref"}),
             QStringLiteral("4|3760000000017|SP001|Album Un|R1 ; 5|0000123456789|SP002|Album Deux|R2 ; "
                            "6|3760000000031|SP003|Album Trois|R3 ; 7|37600000000480|SP004|Code long|R4 ; "
                            "8|3760000000055|SP005|Disques A et B|R5 ; 9|0000000000000|SP009|Multi (clé)|R6 ; "
                            "10|3760000000079||Multi (EAN)|R7"));
    QCOMPARE(analysis.headerT(), 5);
    QCOMPARE(datasetRows(analysis.qTitresSPPF(), {"ligne", "codeisrc", "codesppf", "nom", "artist"}),
             QStringLiteral("7|FRABC1200001|TK001|Chanson Une|Jean Dupont ; "
                            "8|FRXYZ2500002|-|Chanson Deux|Jean / Marie Curie ; "
                            "9||TK003|Chanson Trois|Paul ; 10||TK099|Chanson Quatre|Anne"));
    // the long header texts of the titles file find the same lines
    VentesSppf other(m_db->connection(), notifier);
    analyse(other, QString(), sppfFixture(QStringLiteral("titles_long.xlsx")));
    QVERIFY(other.titlesAccepted());
    QCOMPARE(other.qTitresSPPF().rowCount(), 4);
    QVERIFY(notifier.texts(Kind::Warning).isEmpty());

    // A code shorter than 13 digits is padded with zeros on the left: the 9 digits of 123456789
    // get 4 zeros. A longer one is left whole, so the 14 digits below are neither cut nor
    // rejected.
    QCOMPARE(VentesSppf::eanOf(QStringLiteral("123456789")), QStringLiteral("0000123456789"));
    QCOMPARE(VentesSppf::eanOf(QStringLiteral("37600000000480")), QStringLiteral("37600000000480"));
}

// Compares the whole result of the supports query, one row for each pair of support and matching
// line. Rows are ordered by name, so "Album Deux" (2) comes before "Album Un" (1) and "Orphelin"
// (8) comes last; codeButtons(), exportBeforeAndAfter() and window() pick rows by that position.
void TestSppf::supportsQuery()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    RecordingNotifier notifier;
    VentesSppf analysis(m_db->connection(), notifier);
    analyse(analysis, sppfFixture(QStringLiteral("supports_codes.xlsx")), QString());
    const QStringList fields = {"idsupport", "ligne", "iserror", "codeean", "totqtedigital",
                                "totqtephysical", "qtedigsem1", "qtedigsem2", "qtephyssem1",
                                "qtephyssem2"};
    // 1: France only, 2025 only, no stream, no type 30 or 51; 1 July in the second half, 31
    //    December in the year; 2: the 0.15 sale of the digital distributor left out, the other
    //    one physical; 4: the box counts for 5 and 6, not itself; 7: two lines; 10: only
    //    excluded sales, absent
    QCOMPARE(datasetRows(analysis.qSupports(), fields),
             QStringLiteral("2|5|false|0000000000000|-|10|-|-|10|- ; "
                            "1|4|false|3760000000017|4|7|1|3|5|2 ; "
                            "5|8|false|0000000000000|-|4|-|-|4|- ; "
                            "6|8|false|3760000000055|-|3|-|-|3|- ; "
                            "9|-|false|3760000000888|-|1|-|-|1|- ; "
                            "7|9|false|3760000000079|-|4|-|-|4|- ; "
                            "7|10|false|3760000000079|-|4|-|-|4|- ; "
                            "8|-|true|3760000000999|-|1|-|-|1|-"));
    QCOMPARE(datasetRows(analysis.qSupports(), {"idsupport", "uniquesppfid", "declarsppf"})
                 .section(QStringLiteral(" ; "), 2, 2),
             QStringLiteral("5|SP005|true"));
}

// Titles have digital quantities alone. For title 2 the 50 sales of type 51 in April and the 2 of
// 31 December make 50 and 2, total 52, while its 10 sales for 1.5 come to 0.15 apiece and drop
// out.
void TestSppf::titlesQuery()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    RecordingNotifier notifier;
    VentesSppf analysis(m_db->connection(), notifier);
    analyse(analysis, QString(), sppfFixture(QStringLiteral("titles.xlsx")));
    // 1 by its ISRC in upper case, 2 by its code, 3 by its key; the 0.15 sale left out of
    // title 2 but not type 51, which only supports leave out; 4 matched nowhere
    QCOMPARE(datasetRows(analysis.qTitres(), {"idtitre", "ligne", "iserror", "totqtedigital",
                                              "qtedigsem1", "qtedigsem2", "uniquesppfid"}),
             QStringLiteral("2|8|false|52|50|2|- ; 4|-|true|1|1|-|- ; 3|9|false|1|1|-|TK003 ; "
                            "1|7|false|10|4|6|-"));
}

// The work rows live in tables private to a database session, so two users can analyse at the same
// time under the same table names. If the tables were shared, the counts of 0 below would show the
// other session's lines.
void TestSppf::twoSessions()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    RecordingNotifier notifier;
    db::Connection second(m_db->params());
    second.open();
    // The search path belongs to a session, so the new connection has to be pointed at the test's
    // schema before its unqualified table names resolve.
    second.exec(QStringLiteral("SET search_path TO %1").arg(PreparationTestDb::schemaPath()));
    VentesSppf first(m_db->connection(), notifier);
    VentesSppf other(second, notifier);
    analyse(first, sppfFixture(QStringLiteral("supports_codes.xlsx")), QString());
    analyse(other, QString(), sppfFixture(QStringLiteral("titles.xlsx")));
    // Reads the rows from the server again after the other session has run its analysis; without
    // it the count could come from rows fetched earlier.
    first.qSupportsSPPF().refresh();
    QCOMPARE(first.qSupportsSPPF().rowCount(), 7);
    QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM tmptitressppf")), QStringLiteral("0"));
    QCOMPARE(other.qTitresSPPF().rowCount(), 4);
    QCOMPARE(second.exec(QStringLiteral("SELECT count(*) FROM tmpsupportssppf")).text(0, 0),
             QStringLiteral("0"));
}

void TestSppf::fill_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QStringList>("supportCells"); // U4 W4 Z4 AB4 U5 U6 U8 U9 U10
    QTest::addColumn<QStringList>("titleCells");   // Y7 AA7 Y8 AA8 Y9 Y10
    QTest::newRow("unticked: filled cells kept")
        << false
        << QStringList{"12", "2", "1", "3", "10", "7", "7", "4", ""}
        << QStringList{"4", "6", "50", "2", "1", ""};
    QTest::newRow("ticked: everything written, lines without sales at 0")
        << true
        << QStringList{"5", "2", "1", "3", "10", "0", "7", "4", "0"}
        << QStringList{"4", "6", "50", "2", "1", "0"};
}

// There is no call to analyse() here: fill() works from the year and the paths and has the
// quantities computed itself. It returns true even though some rows matched no line, because those
// go to the errors workbook and are not a failure to write.
void TestSppf::fill()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(bool, overwrite);
    QFETCH(QStringList, supportCells);
    QFETCH(QStringList, titleCells);
    RecordingNotifier notifier;
    VentesSppf analysis(m_db->connection(), notifier);
    SppfFiller filler(analysis, notifier, m_dir->path());
    filler.setOverwrite(overwrite);
    const QString supports = copy(QStringLiteral("supports_codes.xlsx"));
    const QString titles = copy(QStringLiteral("titles.xlsx"));
    analysis.setYear(2025);
    analysis.setSupportsFile(supports);
    analysis.setTitlesFile(titles);
    QVERIFY(filler.fill());

    QStringList got;
    for (const auto &[row, column] : QList<QPair<int, int>>{{3, 20}, {3, 22}, {3, 25}, {3, 27}, {4, 20},
                                                            {5, 20}, {7, 20}, {8, 20}, {9, 20}})
        got << cellText(supports, row, column);
    QCOMPARE(got, supportCells);
    got.clear();
    // In the titles file Y (24) takes the first half-year and AA (26) the second.
    for (const auto &[row, column] : QList<QPair<int, int>>{{6, 24}, {6, 26}, {7, 24}, {7, 26}, {8, 24}, {9, 24}})
        got << cellText(titles, row, column);
    QCOMPARE(got, titleCells);

    // the support and the title to declare that matched no line
    const QString errors = filler.errorsFile();
    QCOMPARE(notifier.texts(Kind::Message),
             QStringList{QStringLiteral("Des erreurs ont été trouvées, vous pouvez les consulter ici : %1")
                             .arg(QDir::toNativeSeparators(errors))});
    wb::Workbook book = wb::Workbook::open(errors);
    const wb::Sheet &sheet = book.sheet(0);
    QStringList lines;
    for (int row = 0; row < 3; ++row) {
        QStringList values;
        for (int column = 0; column < 4; ++column)
            values << sheet.cellAt(row, column).text();
        lines << values.join(QLatin1Char('|'));
    }
    // Supports come first and leave the title columns blank, then titles the other way round.
    // Support 9 matched no line either but is missing here, as its declarsppf is false.
    QCOMPARE(lines, (QStringList{QStringLiteral("Titre|ISRC|Support|UPC"),
                                 QStringLiteral("||Orphelin|3760000000999"),
                                 QStringLiteral("Chanson Orpheline|FRZZZ2500004||")}));
    QVERIFY(sheet.cellAt(3, 0).isEmpty());
}

// Checks the written workbook without the program's own reader, which could share a mistake with
// its writer. It compares the raw archive entries first, then has Python compare the cells and
// their formats with the fixture.
void TestSppf::fillIndependentReader()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    RecordingNotifier notifier;
    VentesSppf analysis(m_db->connection(), notifier);
    SppfFiller filler(analysis, notifier, m_dir->path());
    filler.setOverwrite(false);
    const QString supports = copy(QStringLiteral("supports_codes.xlsx"));
    // Must be read before fill(), which changes this same file.
    const auto before = rawEntries(supports);
    analysis.setYear(2025);
    analysis.setSupportsFile(supports);
    QVERIFY(filler.fill());

    // every entry but the sheet and the styles as it was stored, in the same order
    const auto after = rawEntries(supports);
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        QCOMPARE(after[i].first, before[i].first);
        // New values change the sheet and their bold coloured font changes the styles. Anything
        // else in the archive must keep its stored bytes, so parts the program doesn't handle
        // survive the filling.
        if (before[i].first != "xl/worksheets/sheet1.xml" && before[i].first != "xl/styles.xml")
            QVERIFY2(after[i].second == before[i].second, before[i].first.constData());
    }

    // The part that needs Python is optional. The archive comparison above has already run by
    // then, and a skip here doesn't undo a failure found there.
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        QSKIP("/usr/bin/python3 is not installed");
    // With "-c" the arguments start at sys.argv[1]: the fixture, then the filled copy. Cells
    // listed in "written" must hold the new value in the new font, while U5 must keep its fill.
    // The rest are compared part by part with the fixture. Supports with sales get zeros in their
    // other cells even when overwriting is off, as those cells were empty.
    const char script[] = R"(
import sys, openpyxl
old = openpyxl.load_workbook(sys.argv[1]).active
new = openpyxl.load_workbook(sys.argv[2]).active
# the four cells of each counted line, U4 (12) aside; a count of 0 is written too
written = {'W4': 2, 'Z4': 1, 'AB4': 3, 'U5': 10, 'W5': 0, 'Z5': 0, 'AB5': 0,
           'U8': 7, 'W8': 0, 'Z8': 0, 'AB8': 0, 'U9': 4, 'W9': 0, 'Z9': 0, 'AB9': 0}
for ref, value in written.items():
    c = new[ref]
    assert c.value == value, (ref, c.value)
    assert c.font.b, ref
    assert c.font.color is not None and c.font.color.indexed == 10, (ref, c.font.color)
assert new['U5'].fill.fgColor.rgb == 'FFDDDDDD', 'the fill of U5 is lost'
for row in old.iter_rows():
    for o in row:
        if o.coordinate in written:
            continue
        n = new[o.coordinate]
        assert o.value == n.value, (o.coordinate, o.value, n.value)
        assert o.number_format == n.number_format, o.coordinate
        for part in ('font', 'fill', 'border', 'alignment', 'protection'):
            assert repr(getattr(o, part)) == repr(getattr(n, part)), (o.coordinate, part)
assert new['U4'].value == 12 and not new['U4'].font.b
print('ok')
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(script), sppfFixture(QStringLiteral("supports_codes.xlsx")), supports});
    QVERIFY(python.waitForFinished(60000));
    const QByteArray err = python.readAllStandardError();
    // Tested before the exit code, since a failed import also ends Python with an error and would
    // look like a wrong workbook.
    if (err.contains("No module named 'openpyxl'"))
        QSKIP("python3-openpyxl is not installed");
    QVERIFY2(python.exitCode() == 0, err.constData());
    QCOMPARE(python.readAllStandardOutput().trimmed(), QByteArray("ok"));
}

// A refusal of one workbook must not stop the other. fill() then returns false, reports one error
// and leaves the refused file byte for byte as it was.
void TestSppf::fillRefusesXls()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    RecordingNotifier notifier;
    VentesSppf analysis(m_db->connection(), notifier);
    SppfFiller filler(analysis, notifier, m_dir->path());
    const QString supports = copy(QStringLiteral("supports_codes.xls"));
    const QString titles = copy(QStringLiteral("titles.xlsx"));
    const QByteArray before = fileBytes(supports);
    analysis.setYear(2025);
    analysis.setSupportsFile(supports);
    analysis.setTitlesFile(titles);
    QVERIFY(!filler.fill());
    QCOMPARE(fileBytes(supports), before);
    QCOMPARE(notifier.texts(Kind::Error).size(), 1);
    QVERIFY(notifier.texts(Kind::Error).front().contains(QStringLiteral("n'est pas au format .xlsx")));
    // the titles workbook is filled all the same
    QCOMPARE(cellText(titles, 6, 24), QStringLiteral("4"));
    QVERIFY(!notifier.texts(Kind::Message).contains(QStringLiteral("Traitement terminé")));
}

// Two ways for saving to fail: one from the file system, the other from the content of the sheet.
// Both must end in the same state.
void TestSppf::fillWriteFailureKeepsOriginal_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("read-only file") << QStringLiteral("supports_codes.xlsx") << true;
    // zeroing U6 would break the formula that U7 shares with it
    QTest::newRow("shared formula anchored in a written cell")
        << QStringLiteral("supports_shared.xlsx") << false;
}

// A failed save must leave the user's workbook untouched and no half-written file beside it,
// because that workbook holds entries that can't be recovered from the database.
void TestSppf::fillWriteFailureKeepsOriginal()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    QFETCH(QString, file);
    QFETCH(bool, readOnly);
    RecordingNotifier notifier;
    VentesSppf analysis(m_db->connection(), notifier);
    SppfFiller filler(analysis, notifier, m_dir->path());
    const QString supports = copy(file);
    const QString titles = copy(QStringLiteral("titles.xlsx"));
    if (readOnly) {
        QFile::setPermissions(supports, QFileDevice::ReadOwner);
        // Some accounts, such as root, may write whatever the permissions say. The failure can't
        // be provoked there, so the case is skipped.
        if (QFileInfo(supports).isWritable())
            QSKIP("this user writes read-only files");
    }
    // Taken after the permissions are set and before the fill, so it is the exact state that has
    // to survive.
    const QByteArray before = fileBytes(supports);
    analysis.setYear(2025);
    analysis.setSupportsFile(supports);
    analysis.setTitlesFile(titles);
    QVERIFY(!filler.fill());
    QCOMPARE(fileBytes(supports), before);
    // The two copies and the one workbook that the run itself adds make 3. The star after ".xlsx"
    // also counts a temporary file named after the workbook with something appended, so a leftover
    // would raise the number.
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*.xlsx*")}, QDir::Files).size(), 3);
    QCOMPARE(notifier.texts(Kind::Error).size(), 1);
    QVERIFY(notifier.texts(Kind::Error).front().startsWith(QStringLiteral("Le fichier %1 n'a pas pu être enregistré").arg(supports)));
    // the other workbook is filled, and the end does not say all went well
    QCOMPARE(cellText(titles, 6, 24), QStringLiteral("4"));
    QVERIFY(!notifier.texts(Kind::Message).contains(QStringLiteral("Traitement terminé")));
}

// The export works before an analysis too: it then writes both sheets without a single cell,
// header included. The second export goes to the same name, made from the year, and replaces the
// first.
void TestSppf::exportBeforeAndAfter()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    RecordingNotifier notifier;
    VentesSppf analysis(m_db->connection(), notifier);
    SppfFiller filler(analysis, notifier, m_dir->path());
    analysis.setYear(2025);
    const QString file = filler.exportResult();
    QCOMPARE(file, m_dir->filePath(QStringLiteral("Déclarations SPPF - 2025.xlsx")));
    {
        wb::Workbook book = wb::Workbook::open(file);
        QCOMPARE(book.sheetNames(), (QStringList{QStringLiteral("Supports"), QStringLiteral("Titres")}));
        QVERIFY(!book.sheet(0).cellAt(0, 0).exists());
        QVERIFY(!book.sheet(1).cellAt(0, 0).exists());
    }
    QCOMPARE(notifier.calls().back().title, QStringLiteral("Déclarations SPPF"));
    QCOMPARE(notifier.calls().back().text,
             QStringLiteral("Le détail a été exporté vers ") + QDir::toNativeSeparators(file));

    analyse(analysis, sppfFixture(QStringLiteral("supports_codes.xlsx")), sppfFixture(QStringLiteral("titles.xlsx")));
    filler.exportResult();
    wb::Workbook book = wb::Workbook::open(file);
    // Joins the first cells of a row as text. It looks at "book" by reference, so it must not be
    // used after that workbook is gone.
    const auto line = [&](int sheet, int row, int columns) {
        QStringList values;
        for (int c = 0; c < columns; ++c) {
            const wb::Cell &cell = book.sheet(sheet).cellAt(row, c);
            values << (cell.valueKind() == wb::CellKind::Number ? QString::number(cell.number()) : cell.text());
        }
        return values.join(QLatin1Char('|'));
    };
    QCOMPARE(line(0, 0, 14), QStringLiteral("N°Interne|EAN/UPC|Nom|Interprète|Réf|Projet|Déclarer?|Erreur|"
                                            "Qté dig. S1|Qté dig. S2|Qté phys. S1|Qté phys. S2|Id SPPF|Id SPPF good"));
    // Row 0 is the header, so row 2 is the second support by name, support 1. Its 1, 3, 5 and 2
    // are the half-year values of supportsQuery(), here with digital before physical. Row 8 is the
    // eighth and last one.
    QCOMPARE(line(0, 2, 14), QStringLiteral("1|3760000000017|Album Un||||Oui||1|3|5|2||"));
    QCOMPARE(line(0, 8, 8), QStringLiteral("8|3760000000999|Orphelin||||Oui|ERREUR"));
    QVERIFY(!book.sheet(0).cellAt(9, 0).exists());
    QCOMPARE(line(1, 0, 10), QStringLiteral("N°Interne|ISRC|Nom|Interprète|Version|Déclarer?|Erreur|"
                                            "Qté dig. S1|Qté dig. S2|Id SPPF"));
    // Third title by name. Its blank "Erreur" cell means that it found a line, and the blank
    // second half that it had no sales there.
    QCOMPARE(line(1, 3, 10), QStringLiteral("3|FRQQQ2500003|Chanson Trois|||Oui||1||TK003"));
    QVERIFY(!book.sheet(1).cellAt(5, 0).exists());
}

// Follows the buttons that copy a code from a society line to the catalogue row beside it. The
// steps build on each other: support 8 gets a key, is refused one EAN and then takes another, so
// their order matters.
void TestSppf::codeButtons()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    RecordingNotifier notifier;
    VentesSppf analysis(m_db->connection(), notifier);
    analyse(analysis, sppfFixture(QStringLiteral("supports_codes.xlsx")), sppfFixture(QStringLiteral("titles.xlsx")));
    db::Dataset &supports = analysis.qSupports();
    db::Dataset &sppf = analysis.qSupportsSPPF();
    const int orphan = supports.rowCount() - 1; // support 8
    QCOMPARE(supports.value(orphan, supports.fieldIndex(u"idsupport")).toInt(), 8);
    const int line7 = VentesSppf::rowOfLine(sppf, 7);

    // For a support the society's key goes to uniquesppfidgood, next to the existing uniquesppfid.
    // For a title, further down, it goes straight to uniquesppfid.
    QVERIFY(analysis.copyCodeSppfSupports(orphan, line7));
    QCOMPARE(m_db->value(QStringLiteral("SELECT uniquesppfidgood FROM supports WHERE idsupport = 8")),
             QStringLiteral("SP004"));
    QCOMPARE(notifier.calls().back().kind, Kind::Alert);
    QCOMPARE(notifier.calls().back().text, QStringLiteral("Correspondance enregistrée !"));

    // an EAN that a support already holds as its UPC code is refused
    m_db->connection().exec(QStringLiteral("INSERT INTO codes (idsupport, codetype, code) VALUES (1, 'UPC', '3760000000031')"));
    // The row was inserted behind the analysis's back. Its list of known UPC codes has to be read
    // again before the check below can find the new code.
    analysis.refreshUpcCodes();
    QVERIFY(!analysis.copyUpcFromSppf(orphan, VentesSppf::rowOfLine(sppf, 6)));
    QCOMPARE(notifier.texts(Kind::Message).back(), QStringLiteral("Un support lié à ce code UPC existe déjà"));
    QCOMPARE(m_db->value(QStringLiteral("SELECT codeean FROM supports WHERE idsupport = 8")),
             QStringLiteral("3760000000999"));
    QVERIFY(analysis.copyUpcFromSppf(orphan, line7));
    QCOMPARE(m_db->value(QStringLiteral("SELECT codeean FROM supports WHERE idsupport = 8")),
             QStringLiteral("37600000000480"));
    QCOMPARE(rows(*m_db, QStringLiteral("SELECT code, provider, title FROM codes WHERE idsupport = 8")),
             QStringLiteral("37600000000480|SPPF|Code long"));
    QVERIFY(analysis.upcCodes().contains(QStringLiteral("37600000000480")));

    // titles: the key and the ISRC of the society's line
    db::Dataset &titles = analysis.qTitres();
    const int orphanTitle = 1; // sorted by name: Chanson Deux, Chanson Orpheline, ...
    QCOMPARE(titles.value(orphanTitle, titles.fieldIndex(u"idtitre")).toInt(), 4);
    const int line10 = VentesSppf::rowOfLine(analysis.qTitresSPPF(), 10);
    QVERIFY(analysis.copyCodeSppfTitres(orphanTitle, line10));
    QCOMPARE(m_db->value(QStringLiteral("SELECT uniquesppfid FROM titres WHERE idtitre = 4")), QStringLiteral("TK099"));
    // Title 2 already holds this ISRC, in lower case, and the copy is accepted all the same. The
    // refusal of codes in use, seen above for UPC, doesn't apply here.
    QVERIFY(analysis.addIsrcFromSppf(orphanTitle, VentesSppf::rowOfLine(analysis.qTitresSPPF(), 8)));
    QCOMPARE(rows(*m_db, QStringLiteral("SELECT code, provider, artist FROM codes WHERE idtitre = 4")),
             QStringLiteral("FRXYZ2500002|SPPF|Jean / Marie Curie"));

    // "Décl?" written at once
    analysis.setDeclare(titles, orphanTitle, false);
    QCOMPARE(m_db->value(QStringLiteral("SELECT declarsppf FROM titres WHERE idtitre = 4")), QStringLiteral("f"));
}

// The opposite direction: a catalogue ISRC goes into the society's file, so the test works on a
// copy. The new code has to reach three places together: the workbook, the work table and the open
// dataset.
void TestSppf::copyIsrcToFile()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    RecordingNotifier notifier;
    VentesSppf analysis(m_db->connection(), notifier);
    const QString titles = copy(QStringLiteral("titles.xlsx"));
    analyse(analysis, QString(), titles);
    db::Dataset &catalogue = analysis.qTitres();
    db::Dataset &sppf = analysis.qTitresSPPF();
    // Third by name, after "Chanson Deux" and "Chanson Orpheline"; the next line confirms it.
    const int title3 = 2;
    QCOMPARE(catalogue.value(title3, catalogue.fieldIndex(u"idtitre")).toInt(), 3);
    // a society line that has its ISRC already
    QVERIFY(!analysis.copyIsrcToFile(title3, VentesSppf::rowOfLine(sppf, 7)));
    QCOMPARE(notifier.texts(Kind::Message).back(),
             QStringLiteral("Il y a déjà un code ISRC enregistré pour ce titre, je ne peux pas en ajouter un autre."));
    QVERIFY(analysis.copyIsrcToFile(title3, VentesSppf::rowOfLine(sppf, 9)));
    QCOMPARE(cellText(titles, 8, 19), QStringLiteral("FRQQQ2500003"));
    QCOMPARE(cellText(titles, 8, 0), QStringLiteral("Chanson Trois"));
    QCOMPARE(m_db->value(QStringLiteral("SELECT codeisrc FROM tmptitressppf WHERE ligne = 9")),
             QStringLiteral("FRQQQ2500003"));
    QCOMPARE(sppf.value(VentesSppf::rowOfLine(sppf, 9), sppf.fieldIndex(u"codeisrc")).toString(),
             QStringLiteral("FRQQQ2500003"));
}

// Drives the form as a user would, with real mouse clicks, from analysis to export. Later steps
// depend on earlier ones: support 1 is unticked half-way, and the filling at the end must respect
// that.
void TestSppf::window()
{
    REQUIRE_SCHEMA_DATABASE(m_db);
    RecordingNotifier notifier;
    TFVentesSPPF w(m_db->connection(), m_dir->path());
    // The form lives on the stack. With this attribute on, closing it would have Qt delete an
    // object that was not allocated with new.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    QCOMPARE(w.windowTitle(), QStringLiteral("Ventes SPPF"));
    QCOMPARE(w.EAnnee()->value(), QDate::currentDate().year() - 1);
    QVERIFY(w.CBOverwrite()->isChecked());
    QVERIFY(!w.BCopyCodeSPPF_Supports()->isEnabled());
    QVERIFY(!w.BCopyCodeSPPF_Supports()->toolTip().isEmpty());
    w.ESPPFSupports()->setText(sppfFixture(QStringLiteral("supports_codes.xlsx")));
    w.ESPPFTitres()->setText(copy(QStringLiteral("titles.xlsx")));
    // The default is last year and moves with the clock, so the year of the test data is set by
    // hand.
    w.EAnnee()->setValue(2025);
    w.resize(1280, 800);
    w.show();
    QTest::mouseClick(w.BAnalyser(), Qt::LeftButton);
    QVERIFY(notifier.texts(Kind::Error).isEmpty());
    QCOMPARE(w.GSupMirvo()->view().viewCount(), 8);
    QCOMPARE(w.VTitresSPPF()->view().viewCount(), 4);
    QVERIFY(w.LInfo()->text().isEmpty());

    // the catalogue row with a line moves the society's grid to that line
    w.GSupMirvo()->setFocusedRow(1); // support 1, line 4
    QCOMPARE(w.vSupSPPF()->focusedRow(), VentesSppf::rowOfLine(w.analysis().qSupportsSPPF(), 4));
    QVERIFY(w.BCopyCodeSPPF_Supports()->isEnabled());

    // unticking "Décl?" with the mouse writes the support at once
    grid::GridView &view = w.GSupMirvo()->view();
    grid::GridModel *model = w.GSupMirvo()->model();
    // The model is asked for the cell because the position of a column in the model need not be
    // its index in the view.
    const QModelIndex cell = model->indexOfRow(1).siblingAtColumn(
        model->modelColumn(view.columnIndex(u"declarsppf")));
    // the check box, as the item view lays it out in the cell
    QStyleOptionViewItem option;
    option.initFrom(w.GSupMirvo()->treeView());
    option.rect = w.GSupMirvo()->treeView()->visualRect(cell);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    // A click elsewhere in the cell might just select it, so the style is asked where it draws the
    // box. visualRect() is relative to the viewport, which is why the click goes to the viewport
    // and not to the tree view itself.
    const QRect box = w.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option,
                                                w.GSupMirvo()->treeView());
    QTest::mouseClick(w.GSupMirvo()->treeView()->viewport(), Qt::LeftButton, {}, box.center());
    QCOMPARE(m_db->value(QStringLiteral("SELECT declarsppf FROM supports WHERE idsupport = 1")), QStringLiteral("f"));

    QTest::mouseClick(w.BCopyCodeSPPF_Supports(), Qt::LeftButton);
    QCOMPARE(m_db->value(QStringLiteral("SELECT uniquesppfidgood FROM supports WHERE idsupport = 1")),
             QStringLiteral("SP001"));

    // The picture is taken just when MIRVO_SCREENSHOT_DIR is set; an ordinary run saves nothing.
    const QString png = qEnvironmentVariable("MIRVO_SCREENSHOT_DIR");
    if (!png.isEmpty())
        QVERIFY(w.grab().save(QDir(png).filePath(QStringLiteral("TFVentesSPPF.png"))));

    // "Écraser les quantités déjà renseignées" unticked: filled cells stay
    const QString supports = copy(QStringLiteral("supports_codes.xlsx"));
    w.ESPPFSupports()->setText(supports);
    QTest::mouseClick(w.CBOverwrite(), Qt::LeftButton);
    QVERIFY(!w.CBOverwrite()->isChecked());
    QTest::mouseClick(w.BRemplir(), Qt::LeftButton);
    QVERIFY(notifier.texts(Kind::Error).isEmpty());
    QCOMPARE(cellText(supports, 4, 20), QStringLiteral("10"));
    QCOMPARE(cellText(supports, 5, 20), QStringLiteral("7"));
    // support 1 is no longer declared: its line is left as it was
    QCOMPARE(cellText(supports, 3, 20), QStringLiteral("12"));
    // In fill() this cell, W4, receives 2. It stays empty here because support 1 was unticked
    // above, which shows that the filling leaves out supports not to be declared.
    QCOMPARE(cellText(supports, 3, 22), QString());
    QVERIFY(w.BAnalyser()->isEnabled());

    QTest::mouseClick(w.bExport(), Qt::LeftButton);
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("Déclarations SPPF - 2025.xlsx"))));
}

// The test class is defined in this .cpp, so the moc output has to be included after it for its
// signals and slots code to be compiled.
QTEST_MAIN(TestSppf)
#include "tst_sppf.moc"
