// The beneficiaries synthesis workbook read back after a calculation of example 7: a line per
// contract and beneficiary whose rights are the statement's to the cent, formulas that add up,
// subtotals per company and beneficiary, and an empty run still saved and announced.
#include "statements/etatsynthese.h"
#include "tests/statements/statementrundb.h"

#include "platform/db/result.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/workbook/workbook.h"
#include "platform/workbook/ziparchive.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Runs the synthesis export on a test database and reads the saved workbook back, comparing its
// cells with the tmpbenef rows it was made from. The calculation comes first, then any change to
// the tmp tables, then the export, whose returned path is opened again. Values are checked through
// the workbook reader and formulas in the raw sheet XML. The tests share no state: each has its
// own database, folder and notifier, and skips when the schema template is missing.
class TestEtatSynthese : public QObject
{
    Q_OBJECT

private slots:
    void example7();
    void emptyRun();
    void groupsByCompanyAndKey();
};

void TestEtatSynthese::example7()
{
    if (!PreparationTestDb::schemaTemplateAvailable())
        QSKIP("no test server with the schema template");
    StatementRunDb run({QStringLiteral("example7.sql")});
    QVERIFY2(run.isValid(), qPrintable(run.error()));
    // The slash is there on purpose: in a file name it would point into a folder, so the expected
    // name below has "Label_2024_" instead. exec() and calculate() are compared with an empty
    // text, which stands for no error.
    QCOMPARE(run.exec(QStringLiteral("UPDATE config SET prefixbackup = 'Label/2024'")), QString());
    QCOMPARE(run.calculate(QStringLiteral("{71,72,73}"), QStringLiteral("2024-06-30"), 3), QString());
    // A balance to carry forward.
    QCOMPARE(run.exec(QStringLiteral("UPDATE tmpbenef SET nsolde = -12.5 WHERE idcontrat = 72 "
                                     "AND idbeneficiaire = 72")),
             QString());
    QTemporaryDir folder;
    RecordingNotifier notifier;
    const QString path = EtatSynthese(run.connection(), notifier).run(folder.path());
    QCOMPARE(path, QDir(folder.path()).filePath(QStringLiteral("Label_2024_Synth\xe8se b\xe9n\xe9" "ficiaires.xlsx")));
    QCOMPARE(notifier.calls().size(), 1);
    QCOMPARE(notifier.calls().first().kind, RecordingNotifier::Kind::Alert);
    QCOMPARE(notifier.calls().first().title, QStringLiteral("\xc9tat de synth\xe8se"));
    QCOMPARE(notifier.calls().first().text, QStringLiteral("Export effectu\xe9 vers ") + path);

    wb::Workbook book = wb::Workbook::open(path);
    QCOMPARE(book.sheetNames(), QStringList{QStringLiteral("B\xe9n\xe9" "ficiaires")});
    const wb::Sheet &sheet = book.sheet(0);
    // Rows and columns count from zero here, so column 15 is P and column 28 is AC in the formulas
    // checked further down.
    QCOMPARE(sheet.cellAt(0, 15).text(), QStringLiteral("Droits b\xe9n\xe9" "ficiaire"));
    QCOMPARE(sheet.cellAt(0, 28).text(), QStringLiteral("Cotisations SDRM (b\xe9n\xe9" "ficiaire)"));

    // B71 has four contracts, B72 three, B73 one: 8 lines and 3 subtotals.
    QCOMPARE(sheet.lastRow(), 11);
    // The expected amounts are read from the table itself, keyed by beneficiary and contract, so
    // the test holds no copy of the calculated figures.
    const db::Result shares = run.connection().exec(QStringLiteral(
        "SELECT idbeneficiaire, idcontrat, benefshare, nsolde FROM tmpbenef"));
    QMap<QPair<int, int>, QPair<double, double>> expected;
    for (int i = 0; i < shares.rowCount(); ++i)
        expected[{shares.toInt(i, 0), shares.toInt(i, 1)}] = {shares.toDouble(i, 2),
                                                              shares.toDouble(i, 3)};
    QStringList thirds;
    int lines = 0;
    QList<int> subtotals;
    for (int row = 1; row <= sheet.lastRow(); ++row) {
        // Column 1 is filled on subtotal rows only, which is how they are told from the lines.
        if (!sheet.cellAt(row, 1).text().isEmpty()) {
            subtotals << row;
            QVERIFY(sheet.cellAt(row, 20).isFormula());
            continue;
        }
        ++lines;
        const QPair<int, int> key{int(sheet.cellAt(row, 3).number()), int(sheet.cellAt(row, 6).number())};
        QVERIFY(expected.contains(key));
        QCOMPARE(sheet.cellAt(row, 15).number(), expected.value(key).first);
        // The balance goes into one of two columns by its sign and the other shows 0: -12.5 gives
        // -12.5 in column 18 and 0 in column 19.
        const double nsolde = expected.value(key).second;
        QCOMPARE(sheet.cellAt(row, 18).number(), nsolde < 0 ? nsolde : 0.0);
        QCOMPARE(sheet.cellAt(row, 19).number(), nsolde >= 0 ? nsolde : 0.0);
        if (key.second == 70)
            thirds << QString::number(sheet.cellAt(row, 15).number(), 'f', 2);
        // A share is stored as a fraction, 0.5 for half; the percent sign comes from the cell's
        // format, checked below.
        if (key.second == 71)
            QCOMPARE(sheet.cellAt(row, 11).number(), 0.5);
    }
    QCOMPARE(lines, 8);
    QCOMPARE(subtotals, QList<int>({5, 9, 11}));
    // Contract 70 is split in three and the odd cent goes to the first share: 33.34 + 33.33 +
    // 33.33 = 100.00, where three equal shares would give 99.99.
    QCOMPARE(thirds, QStringList({"33.34", "33.33", "33.33"}));
    QCOMPARE(sheet.cellAt(5, 0).text(), QStringLiteral("Label"));
    QCOMPARE(sheet.cellAt(5, 1).text(), QStringLiteral("B71"));
    QVERIFY(sheet.cellAt(2, 11).isPercent());

    // The loop above would also pass if the UPDATE had matched no row, since it compares with
    // whatever tmpbenef holds. This looks for the value itself.
    bool negative = false;
    for (int row = 1; row <= sheet.lastRow(); ++row)
        negative = negative || sheet.cellAt(row, 18).number() == -12.5;
    QVERIFY(negative);

    wb::ZipArchive zip(path, wb::ReadLimits());
    const QByteArray xml = zip.read(QStringLiteral("xl/worksheets/sheet1.xml"));
    // Formulas count rows from 1, so this one belongs to the first line, index 1. The first
    // subtotal, index 5, is row 6 and sums rows 2 to 5, the four lines of B71.
    QVERIFY2(xml.contains("<f>P2-N2-O2-AC2</f>"), xml.left(3000).constData());
    QVERIFY(xml.contains("<f>SUM(P2:P5)</f>"));
    QVERIFY(xml.contains("<f>SUM(T2:T5)</f>"));
    QVERIFY(xml.contains("<f>SUM(AC2:AC5)</f>"));
    // Two columns and the header row are split off from the rest of the sheet.
    QVERIFY(xml.contains("<pane xSplit=\"2\" ySplit=\"1\""));
}

void TestEtatSynthese::emptyRun()
{
    if (!PreparationTestDb::schemaTemplateAvailable())
        QSKIP("no test server with the schema template");
    // No example is loaded and nothing is calculated, so there are no lines to export.
    StatementRunDb run({});
    QVERIFY2(run.isValid(), qPrintable(run.error()));
    QTemporaryDir folder;
    RecordingNotifier notifier;
    const QString path = EtatSynthese(run.connection(), notifier).run(folder.path());
    // Without a prefix the joining underscore stays at the front of the name.
    QCOMPARE(path, QDir(folder.path()).filePath(QStringLiteral("_Synth\xe8se b\xe9n\xe9" "ficiaires.xlsx")));
    wb::Workbook book = wb::Workbook::open(path);
    QCOMPARE(book.sheet(0).lastRow(), 0);
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Alert).size(), 1);
    // Hidden files are counted too, so a temporary or lock file left beside the workbook would
    // fail the test.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}


// A beneficiary in two companies makes two groups, and two beneficiaries of the same name stay
// apart.
void TestEtatSynthese::groupsByCompanyAndKey()
{
    if (!PreparationTestDb::schemaTemplateAvailable())
        QSKIP("no test server with the schema template");
    StatementRunDb run({QStringLiteral("example7.sql")});
    QVERIFY2(run.isValid(), qPrintable(run.error()));
    QCOMPARE(run.calculate(QStringLiteral("{71,72,73}"), QStringLiteral("2024-06-30"), 3), QString());
    // Changed after the calculation, so the amounts stay those of example 7 and only the grouping
    // differs. Contract 73 moves to the second company, and beneficiary 72 takes the name of 71.
    QCOMPARE(run.exec(QStringLiteral(
                 "INSERT INTO societes (idsociete, nom) VALUES (2, 'Autre');"
                 "UPDATE tmpctr SET idsociete = 2 WHERE idcontrat = 73;"
                 "UPDATE beneficiaires SET nom = 'B71' WHERE idbeneficiaire = 72;")),
             QString());
    QTemporaryDir folder;
    RecordingNotifier notifier;
    wb::Workbook book = wb::Workbook::open(EtatSynthese(run.connection(), notifier).run(folder.path()));
    const wb::Sheet &sheet = book.sheet(0);
    QStringList subtotals;
    // Collects company and name from the subtotal rows, in sheet order. "Label/B71" has to appear
    // twice: grouping by name would merge beneficiaries 71 and 72. "Autre" was added last but
    // comes first, as the names sort.
    for (int row = 1; row <= sheet.lastRow(); ++row)
        if (!sheet.cellAt(row, 1).text().isEmpty())
            subtotals << sheet.cellAt(row, 0).text() + QLatin1Char('/') + sheet.cellAt(row, 1).text();
    // Label: 71 (3 contracts), 72 named B71 too (3), 73 (1); Autre: 71 (1).
    QCOMPARE(subtotals, QStringList({"Autre/B71", "Label/B71", "Label/B71", "Label/B73"}));
    // The same 8 lines, 3 + 3 + 1 + 1, now with 4 subtotals instead of 3, below the header at row
    // 0.
    QCOMPARE(sheet.lastRow(), 12);
}

QTEST_MAIN(TestEtatSynthese)
#include "tst_etatsynthese.moc"
