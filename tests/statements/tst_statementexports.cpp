// The statement data exports against work tables filled by hand: the workbook read back (a
// sheet per contract, both header rows, percentages, Booleans, totals from the first data row,
// cleaned sheet names, a cut piece's fractional units), the delimited files byte for byte, the
// all-in-one order, and the refusals (no line, no description, tables of another run).
#include "statements/statementexports.h"
#include "tests/core/preparationtestdb.h"

#include "platform/notifier/recordingnotifier.h"
#include "platform/workbook/workbook.h"
#include "platform/workbook/ziparchive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Two contracts of beneficiary 12 (the second one's name is not a valid sheet name), one of
// beneficiary 13; run 5. The first piece was cut at a tier limit: 2.5 units.
const char *const Fixture = R"sql(
INSERT INTO societes (idsociete, nom) VALUES (1, 'Label'), (2, 'Autre');
INSERT INTO artists (idad, nom) VALUES (1, 'Artiste');
INSERT INTO labels (idlabel, name) VALUES (5, 'Lbl');
INSERT INTO projets (idprojet, nom, interprete, idlabel) VALUES (10, 'Projet', 'Groupe', 5);
INSERT INTO supports (idsupport, nom, ref, codeean, interprete, idlabel)
VALUES (100, 'Album', 'REF1', '3700000000001', 'Groupe', 5);
INSERT INTO titres (idtitre, nom, isrc, interprete) VALUES (200, 'Chanson', 'FRX000000001', 'Chanteur');
INSERT INTO distributeurs (iddistributeur, nom) VALUES (1, 'Distrib');
INSERT INTO ventes (idvente, idsupport, qte, montant, datevente) VALUES (1000, 100, 3, 30, '2024-02-01');
INSERT INTO ventes (idvente, idtitre, qte, montant, datevente) VALUES (1001, 200, 10, 1.23, '2024-02-02');
INSERT INTO tmpctr (idcontrat, idsociete, nom, idcalculation, datedebutdecompte)
VALUES (70, 1, 'Contrat A', 5, '2024-01-01'), (71, 1, 'Contrat/B:* avec un nom bien trop long', 5, '2024-01-01'),
       (72, 1, 'Contrat C', 5, '2024-01-01');
INSERT INTO tmpbenef (idbeneficiaire, idcontrat, idsoc, idartist, nombenef, brut, solde)
VALUES (12, 70, 1, 1, 'Dupont', 100, 80), (12, 71, 1, 1, 'Dupont', 1, 1),
       (13, 72, 1, 1, 'Albert', 5, 5);
INSERT INTO tmpven (id, idcontrat, idprojet, iddistributeur, datevente, qte, qteaj, qteiszero, taux,
                    prixu, brutad, retours, isstream, supportcourt, baseprix)
VALUES (1000, 70, 10, 1, '2024-02-01', 2.5, 2.5, false, 12.5, 0.00004100, 10.25, 0.25, true, false, 2),
       (1001, 70, 10, 1, '2024-02-02', 3, 0, true, 10, 1.5, 4.5, 0, false, false, 2),
       (1001, 71, NULL, 1, '2024-02-02', 1, 1, false, 0, 1, 0, 0, false, false, 2),
       (1000, 72, 10, 1, '2024-02-01', 7, 7, false, 5, 2, 0.7, 0, NULL, false, 2);
)sql";

// The fields carry `header_en` only on the first two columns, and `dototal` on columns 2 and 4, so
// the totals land in B and D. The tab name holds the contract name, which gives one sheet per
// contract.
const char *const XlsDescription = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<description><format name="Détail" type="xls"/>
<statement filename="%nombenef%_%datedebut%_%datefin%" tabname="%nomcontrat%">
  <field name="nomcontrat" pos="1" header="Contrat" header_en="Contract"/>
  <field name="qte" pos="2" header="Qté" header_en="Units" dototal="1" width="12"/>
  <field name="taux" pos="3" header="Taux" format="0.00%"/>
  <field name="brutad" pos="4" header="Brut" dototal="1" format="#,##0.00"/>
  <field name="isstream" pos="5" header="Stream"/>
  <field name="prixu" pos="6" header="PU"/>
  <field name="datevente" pos="7" header="Date"/>
  <field name="upcsupport" pos="8" header="UPC"/>
</statement></description>
)xml";

// The fields are deliberately out of order: `nombenef` is declared second but has position 1, and
// two fields share position 5, where the expected output keeps their declaration order. The field
// at position 60 appears nowhere in the expected file.
const char *const CsvDescription = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<description><format name="Plat" type="csv" delim=";"/>
<statement filename="%nombenef% (%nomsoc%)">
  <field name="qte" pos="2" header="Qté"/>
  <field name="nombenef" pos="1" header="Bénéficiaire" header_en="Payee"/>
  <field name="taux" pos="3" header="Taux" format="0.00%"/>
  <field name="prixu" pos="4" header="PU"/>
  <field name="isstream" pos="5" header="Stream"/>
  <field name="tors_artist" pos="5" header="Artiste"/>
  <field name="datevente" pos="6" header="Date"/>
  <field name="qteaj" pos="60" header="Ignored"/>
</statement></description>
)xml";

// A file that cannot be opened reads as empty, so a missing export shows up as a failed comparison
// with the expected bytes.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots, with `init` before and `cleanup` after each test function and
// each data row, so no test sees files, messages or log lines left by another. A test builds its
// exporter through `exports`, calls it, then inspects the returned path, the output folder, the
// notifier and `m_log`.
class TestStatementExports : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void workbook();
    void delimitedFiles();
    void allInOne();
    void hiddenZeroRates();
    void summaries();
    void refusals_data();
    void refusals();

private:
    // The default run 5 matches `idcalculation` in the fixture; another run number makes the
    // tables stale for the exporter.
    StatementExports exports(const QString &format, int run = 5, bool hideZero = false);

    // Stays null when the schema template is unavailable. `exports` dereferences it, so a test has
    // to pass it to `REQUIRE_SCHEMA_DATABASE` before building an exporter.
    std::unique_ptr<PreparationTestDb> m_db;
    std::unique_ptr<QTemporaryDir> m_program;
    // Starts empty for each test, which is what lets `refusals` check that nothing at all was
    // written.
    std::unique_ptr<QTemporaryDir> m_output;
    std::unique_ptr<RecordingNotifier> m_notifier;
    QStringList m_log;
};

void TestStatementExports::init()
{
    m_notifier = std::make_unique<RecordingNotifier>();
    m_program = std::make_unique<QTemporaryDir>();
    m_output = std::make_unique<QTemporaryDir>();
    m_log.clear();
    // Each `QFile` is destroyed at the end of its pass, which flushes and closes it before an
    // exporter can read the description.
    for (const auto &[name, text] : {std::pair{"detail.fed", XlsDescription},
                                     std::pair{"plat.fed", CsvDescription}}) {
        QFile file(QDir(m_program->path()).filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    if (!PreparationTestDb::schemaTemplateAvailable())
        return;
    m_db = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema);
    // `exec` returns the error text, so an empty string means success. The search path is set in
    // the same call because the fixture names its tables without a schema.
    if (m_db->isValid())
        QCOMPARE(m_db->exec(QStringLiteral("SET search_path = mirvo, public;") + QString::fromUtf8(Fixture)), QString());
}

void TestStatementExports::cleanup()
{
    // Exporters are locals of the test functions and are already gone here, so the connection they
    // were given can be dropped. The two temporary folders stay until the next `init` replaces
    // them or the test object dies.
    m_db.reset();
    m_notifier.reset();
}

// Builds an exporter for the period 2024-01-01 to 2024-06-30, reading descriptions from
// `m_program` and writing to `m_output`. The settings are filled by position, so their order must
// follow the declaration of `Settings`.
StatementExports TestStatementExports::exports(const QString &format, int run, bool hideZero)
{
    StatementExports::Settings settings{m_program->path(),      format, m_output->path(),
                                        QDate(2024, 1, 1),       QDate(2024, 6, 30),
                                        false,                   hideZero, run};
    StatementExports::Receivers receivers;
    // The lambda captures `this`, so the lines logged by any exporter of the current test gather
    // in the one `m_log`, in call order.
    receivers.log = [this](const QString &line) { m_log << line; };
    return StatementExports(m_db->connection(), *m_notifier, settings, receivers);
}

void TestStatementExports::workbook()
{
    REQUIRE_SCHEMA_DATABASE(m_db.get());
    StatementExports exporter = exports(QStringLiteral("detail.fed"));
    const QString path = exporter.ExportExcelBeneficiaire(12, 1);
    // The placeholders become the beneficiary's name and the two period dates, written without
    // separators.
    QCOMPARE(path, m_output->path() + QStringLiteral("/Dupont_20240101_20240630.xlsx"));
    QVERIFY(m_notifier->calls().isEmpty());

    wb::Workbook book = wb::Workbook::open(path);
    // In the second name the characters `/`, `:` and `*` each become an underscore, and the result
    // is cut to 31 characters, the longest sheet name Excel accepts.
    QCOMPARE(book.sheetNames(),
             QStringList({QStringLiteral("Contrat A"), QStringLiteral("Contrat_B__ avec un nom bien tr")}));
    const wb::Sheet &first = book.sheet(0);
    // Row 0 shows `header_en` and row 1 shows `header`, so data starts at row 2. Indexes here
    // count from zero, while the formulas checked below use Excel's numbering from one.
    QCOMPARE(first.cellAt(0, 0).text(), QStringLiteral("Contract"));
    QCOMPARE(first.cellAt(0, 1).text(), QStringLiteral("Units"));
    QCOMPARE(first.cellAt(1, 0).text(), QStringLiteral("Contrat"));
    QCOMPARE(first.cellAt(1, 1).text(), QStringLiteral("Qt\xe9"));
    QCOMPARE(first.cellAt(2, 0).text(), QStringLiteral("Contrat A"));
    QCOMPARE(first.cellAt(2, 1).number(), 2.5);   // a cut piece keeps its fraction
    // The table holds 12.5 for the rate; a percent cell needs the fraction, hence 0.125.
    QCOMPARE(first.cellAt(2, 2).number(), 0.125); // 12.5 %
    QVERIFY(first.cellAt(2, 2).isPercent());
    QCOMPARE(first.cellAt(2, 3).number(), 10.25);
    QCOMPARE(first.cellAt(2, 4).boolean(), true);
    QCOMPARE(first.cellAt(2, 5).number(), 0.000041);
    QVERIFY(first.cellAt(2, 6).isDate());
    // The code is compared as text, since a barcode is an identifier and not a quantity.
    QCOMPARE(first.cellAt(2, 7).text(), QStringLiteral("3700000000001"));
    // This line has `qte` 3, `qteaj` 0 and `qteiszero` true, and must show 0 units rather than 3.
    QCOMPARE(first.cellAt(3, 1).number(), 0.0); // qteiszero
    QVERIFY(!first.cellAt(3, 4).exists());      // false leaves the cell empty
    QCOMPARE(first.cellAt(3, 7).text(), QString()); // a title without support code
    QCOMPARE(first.lastRow(), 3);               // no total on an earlier sheet
    const wb::Sheet &second = book.sheet(1);
    QCOMPARE(second.cellAt(0, 0).text(), QStringLiteral("Contract"));
    QCOMPARE(second.cellAt(2, 1).number(), 1.0);
    // The sheet has one data line at index 2, so the total sits at index 3.
    QVERIFY(second.cellAt(3, 1).isFormula());
    // The formula text and column widths are checked in the raw sheet XML. Data starts at Excel
    // row 3, so with a single line the sum runs from B3 to B3.
    wb::ZipArchive zip(path, wb::ReadLimits());
    const QByteArray sheetXml = zip.read(QStringLiteral("xl/worksheets/sheet2.xml"));
    QVERIFY2(sheetXml.contains("<f>SUM(B3:B3)</f>"), sheetXml.constData());
    QVERIFY(sheetXml.contains("<f>SUM(D3:D3)</f>"));
    // The closing quote is left out of the pattern, so a width written with decimals, such as
    // 12.7, still matches.
    QVERIFY(sheetXml.contains("<col min=\"2\" max=\"2\" width=\"12"));
}

void TestStatementExports::delimitedFiles()
{
    REQUIRE_SCHEMA_DATABASE(m_db.get());
    StatementExports exporter = exports(QStringLiteral("plat.fed"));
    // The last argument picks the kind of file: true gives delimited text, false a workbook with
    // the same base name.
    const QString path = exporter.ExportCSVBeneficiaire(12, 1, true);
    QCOMPARE(path, m_output->path() + QStringLiteral("/Dupont (Label).csv"));
    // There is a single header line, using `header_en` where present and `header` otherwise.
    // Unlike the workbook, the rate stays 12.5 despite its percent format, and false is spelled
    // out. The artist follows the item sold: the second line belongs to project 10, performed by
    // Groupe, yet shows the title's Chanteur. Both contracts share the file.
    QCOMPARE(readAll(path),
             "\xEF\xBB\xBF" + QStringLiteral("Payee;Qt\xe9;Taux;PU;Stream;Artiste;Date\r\n"
                            "Dupont;2.5;12.5;0.000041;True;Groupe;2024-02-01\r\n"
                            "Dupont;0;10;1.5;False;Chanteur;2024-02-02\r\n"
                            "Dupont;1;0;1;False;Chanteur;2024-02-02\r\n").toUtf8());

    const QString workbookPath = exporter.ExportCSVBeneficiaire(12, 1, false);
    QCOMPARE(workbookPath, m_output->path() + QStringLiteral("/Dupont (Label).xlsx"));
    wb::Workbook book = wb::Workbook::open(workbookPath);
    // With only one header row, the first data line is at index 1.
    QCOMPARE(book.sheet(0).cellAt(1, 1).number(), 2.5);
}

void TestStatementExports::allInOne()
{
    REQUIRE_SCHEMA_DATABASE(m_db.get());
    StatementExports exporter = exports(QStringLiteral("plat.fed"));
    // The ids are passed as 12 then 13, but Albert (13) must come before Dupont (12): the order
    // follows the name, not the list.
    const QString path = exporter.ExportCSVToutEnUn(QStringLiteral("12,13"));
    QCOMPARE(path, m_output->path() + QStringLiteral("/Statements_AllInOne.csv"));
    const QStringList lines = QString::fromUtf8(readAll(path)).split(QStringLiteral("\r\n"));
    // One header, one line for Albert, three for Dupont, and the empty piece after the final line
    // break make six.
    QCOMPARE(lines.size(), 6);
    QVERIFY(lines.at(1).startsWith(QStringLiteral("Albert;7;")));
    QVERIFY(lines.at(2).startsWith(QStringLiteral("Dupont;2.5;")));
    QCOMPARE(lines.at(5), QString());
}

void TestStatementExports::hiddenZeroRates()
{
    REQUIRE_SCHEMA_DATABASE(m_db.get());
    StatementExports exporter = exports(QStringLiteral("plat.fed"), 5, true);
    const QString path = exporter.ExportCSVBeneficiaire(12, 1, true);
    const QStringList lines = QString::fromUtf8(readAll(path)).split(QStringLiteral("\r\n"));
    // The header, two remaining lines and the trailing empty piece. The line with zero units
    // stays, because the filter looks at the rate and not at the quantity.
    QCOMPARE(lines.size(), 4); // the line at rate 0 is gone
    StatementExports excel = exports(QStringLiteral("detail.fed"), 5, true);
    wb::Workbook book = wb::Workbook::open(excel.ExportExcelBeneficiaire(12, 1));
    // The only line of the second contract has rate 0, so its sheet is still created but ends at
    // the second header row.
    QCOMPARE(book.sheet(1).lastRow(), 1); // the headers alone, and no total
}

// A summary file goes to the chosen folder beside the statement; a summary sheet comes first.
void TestStatementExports::summaries()
{
    REQUIRE_SCHEMA_DATABASE(m_db.get());
    // The two descriptions differ only in the summary element: `filename` asks for a separate
    // workbook, `tabname` for a sheet inside the statement. The accented letters are spelled as
    // UTF-8 bytes, the default encoding of XML that declares none.
    for (const auto &[name, summary] :
         {std::pair{"file.fed", "<summary filename=\"R\xc3\xa9sum\xc3\xa9 %nombenef%\"/>"},
          std::pair{"tab.fed", "<summary tabname=\"R\xc3\xa9sum\xc3\xa9\"/>"}}) {
        QFile file(QDir(m_program->path()).filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("<?xml version=\"1.0\"?>\n<d><format type=\"xls\" summary=\"1\"/>") + summary
                   + "<statement filename=\"S %nombenef%\" tabname=\"Lignes\">"
                     "<field name=\"qte\" pos=\"1\"/></statement></d>");
    }
    StatementExports withFile = exports(QStringLiteral("file.fed"));
    // The returned path is the statement's; the summary file has to be looked up by its own name.
    QCOMPARE(withFile.ExportExcelBeneficiaire(12, 1), m_output->path() + QStringLiteral("/S Dupont.xlsx"));
    const QString summaryPath = m_output->path() + QStringLiteral("/R\xe9sum\xe9 Dupont.xlsx");
    QVERIFY(QFile::exists(summaryPath));
    QCOMPARE(wb::Workbook::open(summaryPath).sheetCount(), 1);
    StatementExports withTab = exports(QStringLiteral("tab.fed"));
    wb::Workbook book = wb::Workbook::open(withTab.ExportExcelBeneficiaire(12, 1));
    // The statement's tab name is fixed here, so both contracts of the beneficiary go to one
    // sheet.
    QCOMPARE(book.sheetNames(), QStringList({QStringLiteral("R\xe9sum\xe9"), QStringLiteral("Lignes")}));
    // The field has no header text, and the data then starts at row 0.
    QCOMPARE(book.sheet(1).cellAt(0, 0).number(), 2.5);
}

void TestStatementExports::refusals_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("run");
    QTest::addColumn<int>("benef");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("log");
    QTest::addColumn<bool>("stale");
    QTest::newRow("no description") << "" << 5 << 12
        << "Vous devez choisir un format d'export" << "" << false;
    // Beneficiary 99 is not in the tables, so the log line ends after the colon and its space,
    // with no name.
    QTest::newRow("no line") << "plat.fed" << 5 << 99 << ""
        << "Pas de droits pour cet ayant droit : " << false;
    // Beneficiary 12 has contracts only under company 1. `refusals` recognises this row by its tag
    // to ask for company 2, so the two strings must change together.
    QTest::newRow("company without line") << "plat.fed" << 5 << 12 << ""
        << "Pas de droits pour cet ayant droit : Dupont" << false;
    // The fixture belongs to run 5, so both run 6 and run 0 must be refused by an exception, with
    // no message and no log line.
    QTest::newRow("tables of another run") << "plat.fed" << 6 << 12 << "" << "" << true;
    QTest::newRow("no run in this window") << "plat.fed" << 0 << 12 << "" << "" << true;
}

// Each row goes through both the delimited and the workbook export, which is why an expected
// message or log line is compared twice over.
void TestStatementExports::refusals()
{
    QFETCH(QString, format);
    QFETCH(int, run);
    QFETCH(int, benef);
    QFETCH(QString, message);
    QFETCH(QString, log);
    QFETCH(bool, stale);
    REQUIRE_SCHEMA_DATABASE(m_db.get());
    StatementExports exporter = exports(format, run);
    const int company = QTest::currentDataTag() == QByteArray("company without line") ? 2 : 1;
    if (stale) {
        QVERIFY_THROWS_EXCEPTION(StatementExports::StaleTables,
                                 exporter.ExportCSVBeneficiaire(benef, company, true));
        QVERIFY_THROWS_EXCEPTION(StatementExports::StaleTables,
                                 exporter.ExportExcelBeneficiaire(benef, company));
    } else {
        QCOMPARE(exporter.ExportCSVBeneficiaire(benef, company, true), QString());
        QCOMPARE(exporter.ExportExcelBeneficiaire(benef, company), QString());
    }
    QCOMPARE(m_notifier->texts(RecordingNotifier::Kind::Message),
             message.isEmpty() ? QStringList() : QStringList({message, message}));
    QCOMPARE(m_log, log.isEmpty() ? QStringList() : QStringList({log, log}));
    // Hidden files are listed too, so a leftover temporary file would also fail the test.
    QCOMPARE(QDir(m_output->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The test class is declared in this source file, so the moc output for its `Q_OBJECT` has to be
// included after it.
QTEST_MAIN(TestStatementExports)
#include "tst_statementexports.moc"
