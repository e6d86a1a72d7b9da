// The typed export of a grid: which columns go out and how they are declared, the rows the
// filter lets through in view order, the message for other field types, and the file name
// rule of the mapping windows; every file read back with the program's workbook reader.
#include "core/gridexporter.h"
#include "platform/grid/gridview.h"
#include "platform/grid/resultrowsource.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/workbook/workbook.h"
#include "platform/workbook/workbookerror.h"
#include "tests/platform/db/testparams.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace grid;

namespace {

// Each row of the first sheet as texts: "s:" text, "n:" number, "d:" date, "b:" Boolean.
QList<QStringList> readBack(const QString &fileName)
{
    QList<QStringList> rows;
    wb::Workbook workbook = wb::Workbook::open(fileName);
    const wb::Sheet &sheet = workbook.sheet(0);
    for (const int row : sheet.rows()) {
        QStringList cells;
        for (const int column : sheet.columns(row)) {
            const wb::Cell cell = sheet.cellAt(row, column);
            // Columns count from zero. A gap is filled with empty texts, so that the place in the
            // list equals the column number even after an empty cell.
            while (cells.size() < column)
                cells.append(QString());
            switch (cell.kind()) {
            case wb::CellKind::Text:
                cells.append(QStringLiteral("s:") + cell.text());
                break;
            case wb::CellKind::Number:
                // A workbook keeps a date as a number, and isDate tells the two apart. With format
                // g and 15 digits, 12.3456 comes back unchanged and 1 reads as n:1 without
                // trailing zeros.
                cells.append((cell.isDate() ? QStringLiteral("d:") : QStringLiteral("n:")) +
                             QString::number(cell.number(), 'g', 15));
                break;
            case wb::CellKind::Boolean:
                cells.append(cell.boolean() ? QStringLiteral("b:1") : QStringLiteral("b:0"));
                break;
            default:
                // A cell of another kind still takes its place, or the later cells of the row
                // would move one to the left.
                cells.append(QString());
                break;
            }
        }
        rows.append(cells);
    }
    return rows;
}

} // namespace

class TestGridExporter : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Declared after m_db because members are destroyed in reverse order: the connection goes
    // before the database object it works on.
    std::unique_ptr<db::Connection> m_conn;
    QTemporaryDir m_dir;
    RecordingNotifier m_notifier;
    Notifier *m_before = nullptr;

private slots:
    void initTestCase()
    {
        REQUIRE_SERVER();
        QVERIFY(m_dir.isValid());
        m_db = std::make_unique<TestDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->error()));
        m_conn = std::make_unique<db::Connection>(testParams(m_db->name()));
        m_conn->open();
        // The exporter has no notifier parameter and reports through the current one, so the
        // recording one is put in its place. The previous one is kept and set again at the end,
        // since the pointer must not outlive this object.
        m_before = Notifier::setCurrent(&m_notifier);
    }

    void cleanupTestCase() { Notifier::setCurrent(m_before); }
    // Clearing before each test lets a test compare the complete list of messages with its own.
    void init() { m_notifier.clear(); }

    void exportsFilteredRowsByFieldType()
    {
        // The casts in the first row fix the type of each column for the rows below it, which is
        // how the twelve columns get twelve different database types. The NULLs in rows 2 and 3
        // test a missing value in typed columns.
        ResultRowSource source(m_conn->exec(QStringLiteral(
            "SELECT * FROM (VALUES "
            "(1, 'Nuit'::text, 'FR1'::varchar(12), 10::bigint, true, 1.5::float8, "
            " 12.3456::numeric(12,4), date '2024-01-05', timestamp '2024-01-05 12:00', "
            " 2::smallint, time '10:00', 'x'::char(1)), "
            "(2, 'Aube', NULL, 3, false, NULL, 0.5, NULL, NULL, 1::smallint, NULL, 'y'), "
            "(3, 'Zénith', 'FR3', 7, NULL, 2.25, 1, date '2023-12-31', NULL, 3::smallint, NULL, 'z')) "
            "AS t(id, titre, isrc, qte, stream, prix, montant, jour, moment, petit, heure, code)")));
        GridView view;
        view.setSource(&source);
        view.createColumnsFromSource();
        view.setColumnCaption(view.columnIndex(u"titre"), QStringLiteral("Titre"));
        // A hidden column is left out of the file: in the header Titre is followed directly by
        // qte.
        view.setColumnVisible(view.columnIndex(u"isrc"), false);
        view.setSort({SortSpec{QStringLiteral("titre"), Qt::DescendingOrder}});
        view.setColumnFilter(QStringLiteral("id"), FilterOperator::NotEqual, QStringLiteral("2"));
        const QString file = m_dir.filePath(QStringLiteral("typed.xlsx"));
        GridExporter::exportView(view, file);

        // The small integer and the time are announced and left out.
        QCOMPARE(m_notifier.texts(RecordingNotifier::Kind::Message),
                 (QStringList{"Unknown field type 2 ", "Unknown field type 10 "}));
        const QList<QStringList> rows = readBack(file);
        QCOMPARE(rows.size(), 3);
        // Of twelve columns nine remain: isrc is hidden, petit and heure have types that are not
        // exported. A column without a caption of its own goes out under its field name, as id
        // does.
        QCOMPARE(rows[0], (QStringList{"s:id", "s:Titre", "s:qte", "s:stream", "s:prix",
                                       "s:montant", "s:jour", "s:moment", "s:code"}));
        // Zénith before Nuit (descending), the filtered-out row 2 absent; the exporter writes
        // a NULL Boolean as false.
        QCOMPARE(rows[1].mid(0, 6), (QStringList{"n:3", "s:Zénith", "n:7", "b:0", "n:2.25", "n:1"}));
        // Position 6 is jour and 7 is moment. Row 3 has a date but no timestamp, so position 7
        // stays empty here and code is still found at 8. Just the date mark is compared, not the
        // serial number behind it.
        QVERIFY(rows[1][6].startsWith(QStringLiteral("d:")));
        QCOMPARE(rows[1][8], QStringLiteral("s:z"));
        QCOMPARE(rows[2].mid(0, 6), (QStringList{"n:1", "s:Nuit", "n:10", "b:1", "n:1.5", "n:12.3456"}));
        // Nuit has the timestamp that row 3 lacks, and it too must come back marked as a date.
        QVERIFY(rows[2][7].startsWith(QStringLiteral("d:")));
    }

    void equalCaptionsKeepTheirOwnValues()
    {
        ResultRowSource source(m_conn->exec(
            QStringLiteral("SELECT 'a'::text AS un, 'b'::text AS deux")));
        GridView view;
        view.setSource(&source);
        view.createColumnsFromSource();
        // Both columns get one caption while their fields stay un and deux. Values looked up by
        // caption would put the same text into both cells; the expected row is a, then b.
        view.setColumnCaption(0, QStringLiteral("Nom"));
        view.setColumnCaption(1, QStringLiteral("Nom"));
        const QString file = m_dir.filePath(QStringLiteral("same.xlsx"));
        GridExporter::exportView(view, file);
        QCOMPARE(readBack(file), (QList<QStringList>{{"s:Nom", "s:Nom"}, {"s:a", "s:b"}}));
    }

    void fileNameOfTheMappingWindows_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("written");
        QTest::newRow("xlsx") << "a.xlsx" << "a.xlsx";
        QTest::newRow("xls stays") << "b.xls" << "b.xls";
        QTest::newRow("upper case") << "C.XLSX" << "C.XLSX";
        // An extension other than xls or xlsx is kept and .xlsx is added behind it, so d.csv
        // becomes d.csv.xlsx. The two known ones are recognised in capitals too, as C.XLSX shows.
        QTest::newRow("other extension") << "d.csv" << "d.csv.xlsx";
        QTest::newRow("none") << "e" << "e.xlsx";
    }

    void fileNameOfTheMappingWindows()
    {
        QFETCH(QString, given);
        QFETCH(QString, written);
        ResultRowSource source(m_conn->exec(QStringLiteral("SELECT 1 AS idcode")));
        GridView view;
        view.setSource(&source);
        view.createColumnsFromSource();
        ExportGridViewToExcel(m_dir.filePath(given), view);
        QVERIFY(QFile::exists(m_dir.filePath(written)));
        // The content is read back under each name, so a file that merely exists is not enough.
        QCOMPARE(readBack(m_dir.filePath(written)), (QList<QStringList>{{"s:idcode"}, {"n:1"}}));
    }
};

QTEST_MAIN(TestGridExporter)
#include "tst_gridexporter.moc"
