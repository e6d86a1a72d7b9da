/*
 * Drives TQorvExporter through its public calls and checks the bytes of the delimited text or the
 * cells of the .xlsx workbook it saves. Test tables describe a case as kind letters, headers and
 * records; declare() turns the letters into columns, writeRecords() sets values and ends each
 * record, and SaveFile() writes the result. Columns must exist before a header, a value or a new
 * line is asked for, and FWantExcel chooses between the two outputs. Workbooks are read back into
 * plain maps of cell reference to kind and text, so expectations can be written as literals. Files
 * go to temporary folders, and error cases check both the exception and what is left on disk.
 */
#include "core/eexportererror.h"
#include "core/qorvexporter.h"
#include "platform/value/evarianterror.h"
#include "platform/value/variant.h"
#include "platform/workbook/workbook.h"
#include "platform/workbook/workbookerror.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>

using Records = QList<QList<Variant>>;
// Lets QTest hold the type in a data table column and hand it back through QFETCH; the alias also
// gives the macros a name without template commas.
Q_DECLARE_METATYPE(Records)

namespace {

// One cell of a workbook as read back: "s" text, "n" number, "b" Boolean, "d" a number shown
// as a date; the value as text.
struct ReadCell
{
    QString kind;
    QString value;
    // The defaulted comparison is what lets whole ReadSheet maps be compared with == in QCOMPARE,
    // both kind and value having to match.
    bool operator==(const ReadCell &) const = default;
};
using ReadSheet = std::map<QString, ReadCell>;
using Step = std::function<void(TQorvExporter &)>;

// The error text must be looked at before the other members: after a failure the names and sheets
// may be only partly filled.
struct ReadWorkbook
{
    QStringList sheetNames;
    std::map<QString, ReadSheet> sheets;
    QString error;
};

// Turns zero-based indexes into a reference such as A1. Column letters have no zero digit, hence
// the c - 1 in both the remainder and the division: column 25 gives Z, while column 26 starts with
// c = 27, gives A, goes on with c = 1 and gives AA.
QString cellRef(int row, int column)
{
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

// Reads every sheet back through the program's own workbook reader.
ReadWorkbook readWorkbook(const QString &fileName)
{
    ReadWorkbook result;
    try {
        wb::Workbook workbook = wb::Workbook::open(fileName);
        // The wrong format is only recorded, and reading goes on; callers fail on the non-empty
        // error, so a text file saved by mistake cannot pass as a workbook.
        if (workbook.format() != wb::Workbook::Format::Xlsx)
            result.error = QStringLiteral("not an .xlsx workbook");
        result.sheetNames = workbook.sheetNames();
        for (int i = 0; i < workbook.sheetCount(); ++i) {
            const wb::Sheet &sheet = workbook.sheet(i);
            // Indexing the map creates the entry even for a sheet without cells, so that a test
            // can tell an empty sheet from an absent one and use at() on it.
            ReadSheet &cells = result.sheets[workbook.sheetName(i)];
            for (const int row : sheet.rows()) {
                for (const int column : sheet.columns(row)) {
                    const wb::Cell cell = sheet.cellAt(row, column);
                    ReadCell read;
                    switch (cell.kind()) {
                    case wb::CellKind::Text:
                        read = {QStringLiteral("s"), cell.text()};
                        break;
                    case wb::CellKind::Number:
                        // A date is a number with a date format, so both kinds are compared as
                        // numbers. Fifteen significant digits keep a day and its fraction, as in
                        // 45351.25, without showing binary rounding noise.
                        read = {cell.isDate() ? QStringLiteral("d") : QStringLiteral("n"),
                                QString::number(cell.number(), 'g', 15)};
                        break;
                    case wb::CellKind::Boolean:
                        read = {QStringLiteral("b"), cell.boolean() ? "1" : "0"};
                        break;
                    default:
                        // No expected table uses this kind, so a cell of an unforeseen sort makes
                        // the comparison fail instead of being dropped.
                        read = {QStringLiteral("other"), cell.text()};
                        break;
                    }
                    cells[cellRef(row, column)] = read;
                }
            }
        }
    } catch (const wb::WorkbookError &error) {
        // Turned into data because QVERIFY2 and QCOMPARE return from the function that holds them;
        // the calling test reports the message itself.
        result.error = error.message();
    }
    return result;
}

QByteArray readAll(const QString &fileName)
{
    // A file that cannot be opened gives an empty array. The expected contents in the tests are
    // never empty, as even an empty UTF-8 export has its three-byte mark, so a missing file still
    // fails the comparison.
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

DateTime dateTime(int y, int m, int d, int hh = 0, int mm = 0)
{
    return DateTime::fromDateTime(QDate(y, m, d), QTime(hh, mm));
}

// Declares one column per kind letter of `kinds`, with tokens c0, c1, ...
void declare(TQorvExporter &exporter, const QString &kinds, const QStringList &headers)
{
    // Tokens are declared with a capital C but set with a small c in writeRecords(), so each
    // table-driven test also relies on tokens matching without regard to case. headers.value(i)
    // gives an empty header when the list is shorter than the kinds.
    for (int i = 0; i < kinds.size(); ++i)
        exporter.AddField(kinds.at(i), QStringLiteral("C%1").arg(i), headers.value(i));
}

// Writes the records; a record's values go to the columns in order, an Empty value is left
// unset, so that a record of Empty values sets nothing.
void writeRecords(TQorvExporter &exporter, const Records &records)
{
    for (const QList<Variant> &record : records) {
        for (int i = 0; i < record.size(); ++i) {
            // Empty and Null differ here: Variant() skips the call, while Variant::null() is
            // passed to SetValue and counts as a value set, which decides whether the record is
            // written at all.
            if (!record.at(i).isEmpty())
                exporter.SetValue(QStringLiteral("c%1").arg(i), record.at(i));
        }
        exporter.NewLine();
    }
}

} // namespace

// These declarations specialise a Qt template, so they have to stand at global scope, after the
// unnamed namespace that defines the types is closed.
Q_DECLARE_METATYPE(ReadSheet)
Q_DECLARE_METATYPE(Step)

class TstExporter : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this before each data row as well as each plain test, so a temporary folder that
    // could not be created fails every case at once with a clear cause.
    void init() { QVERIFY(m_dir.isValid()); }

    void delimitedText_data();
    void delimitedText();
    void tokensAndPendingRecords();
    void saveAgainRewrites();
    void failures_data();
    void failures();

    void workbookCells_data();
    void workbookCells();
    void workbookSheets();
    void sheetNames_data();
    void sheetNames();
    void workbookFailures();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // One folder serves the whole run and is removed with the test object. Rows of the same table
    // save over the same file name, so each save has to replace the earlier contents.
    QTemporaryDir m_dir;
};

void TstExporter::delimitedText_data()
{
    QTest::addColumn<QChar>("delimiter");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<Records>("records");
    QTest::addColumn<QByteArray>("expected");

    const QChar tab = QLatin1Char('\t');
    const QChar semicolon = QLatin1Char(';');
    const QByteArray bom("\xEF\xBB\xBF");
    const Variant null = Variant::null();

    // Quoting depends on the delimiter in use: the same text a;b is left bare between tabs, and
    // the next row shows it quoted between semicolons.
    QTest::newRow("tab keeps a;b unquoted")
        << tab << true << "SS" << QStringList{"Nom", "Pays"} << Records{{"a;b", "FR"}}
        << bom + "Nom\tPays\r\na;b\tFR\r\n";
    QTest::newRow("semicolon quotes a;b")
        << semicolon << true << "SS" << QStringList{"Nom", "Pays"} << Records{{"a;b", "FR"}}
        << bom + "Nom;Pays\r\n\"a;b\";FR\r\n";
    QTest::newRow("quotes doubled")
        << semicolon << true << "S" << QStringList{"T"} << Records{{"say \"hi\""}}
        << bom + "T\r\n\"say \"\"hi\"\"\"\r\n";
    // A lone line feed or carriage return is enough to force quotes, and it is kept as it is; only
    // the end of a record is written as CR LF.
    QTest::newRow("line breaks stay inside the field")
        << semicolon << true << "SS" << QStringList{"A", "B"} << Records{{"l1\nl2", "x\ry"}}
        << bom + "A;B\r\n\"l1\nl2\";\"x\ry\"\r\n";
    QTest::newRow("tab inside a field with the tab delimiter")
        << tab << true << "S" << QStringList{"A"} << Records{{"x\ty"}} << bom + "A\r\n\"x\ty\"\r\n";
    QTest::newRow("headers quoted like fields")
        << semicolon << true << "SS" << QStringList{"Prix; HT", "Qté \"net\""} << Records{}
        << bom + "\"Prix; HT\";\"Qté \"\"net\"\"\"\r\n";
    // Floats are written with at most eight decimals, a point and no trailing zeros: 1/3 becomes
    // 0.33333333 and 2.50 becomes 2.5. A value that rounds to nothing, even -1e-9, must be written
    // as 0 without a minus sign.
    QTest::newRow("floats") << semicolon << true << "FFFFFFFF" << QStringList{}
                            << Records{{2.50, 100.0, 0.1, 1234.5, -3.25, 1.0 / 3.0, 1e-9, -1e-9}}
                            << bom + ";;;;;;;\r\n2.5;100;0.1;1234.5;-3.25;0.33333333;0;0\r\n";
    QTest::newRow("floats from other numeric values")
        << semicolon << true << "FFF" << QStringList{}
        << Records{{qint32(7), qint64(-12), Currency::fromDouble(2.5)}}
        << bom + ";;\r\n7;-12;2.5\r\n";
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, so a detour
    // through floating point would change its last digit.
    QTest::newRow("integers keep 64 bits")
        << semicolon << true << "III" << QStringList{"a", "b", "c"}
        << Records{{qint64(9007199254740993LL), qint32(-42), qint32(0)}}
        << bom + "a;b;c\r\n9007199254740993;-42;0\r\n";
    QTest::newRow("booleans") << semicolon << true << "BB" << QStringList{"x", "y"}
                              << Records{{true, false}} << bom + "x;y\r\nTrue;False\r\n";
    // The time 13:45 is dropped in delimited text, whereas a workbook cell keeps it. 1899-12-30
    // must come out as an ordinary date and not as a blank.
    QTest::newRow("dates without their time")
        << semicolon << true << "DD" << QStringList{"d1", "d2"}
        << Records{{dateTime(2024, 2, 29, 13, 45), dateTime(1899, 12, 30)}}
        << bom + "d1;d2\r\n2024-02-29;1899-12-30\r\n";
    // The first record is made of Nulls that were set, so it still gives a line of four
    // delimiters. In the second, the skipped columns keep their place between the values. A Null
    // Boolean is an empty field here, not False.
    QTest::newRow("nulls and unset columns are empty fields")
        << semicolon << true << "SFIDB" << QStringList{"s", "f", "i", "d", "b"}
        << Records{{null, null, null, null, null}, {Variant(), 1.5, Variant(), Variant(), true}}
        << bom + "s;f;i;d;b\r\n;;;;\r\n;1.5;;;True\r\n";
    QTest::newRow("empty text is nothing") << semicolon << true << "SS" << QStringList{"", ""}
                                           << Records{{"", "x"}} << bom + ";\r\n;x\r\n";
    QTest::newRow("utf8 with byte-order mark")
        << semicolon << true << "S" << QStringList{"Titre"} << Records{{"Été € œ ж"}}
        << bom + "Titre\r\n\xC3\x89t\xC3\xA9 \xE2\x82\xAC \xC5\x93 \xD0\xB6\r\n";
    // Characters outside the code page become a question mark each. The emoji takes two UTF-16
    // units but must give one mark, not two.
    QTest::newRow("windows-1252 without byte-order mark")
        << semicolon << false << "S" << QStringList{"Titre"} << Records{{"Été € œ ‰ ж 😀"}}
        << QByteArray("Titre\r\n\xC9t\xE9 \x80 \x9C \x89 ? ?\r\n");
    QTest::newRow("no header, no record: empty file with its mark")
        << semicolon << true << "" << QStringList{} << Records{} << bom;
}

void TstExporter::delimitedText()
{
    QFETCH(QChar, delimiter);
    QFETCH(bool, utf8);
    QFETCH(QString, kinds);
    QFETCH(QStringList, headers);
    QFETCH(Records, records);
    QFETCH(QByteArray, expected);

    TQorvExporter exporter;
    exporter.FFileName = path(QStringLiteral("out.csv"));
    exporter.FDelimiter = delimiter;
    exporter.FCsvUTF8 = utf8;
    declare(exporter, kinds, headers);
    // The case without columns has to skip this call, since WriteHeader() raises an error when no
    // field is defined.
    if (!kinds.isEmpty())
        exporter.WriteHeader();
    writeRecords(exporter, records);
    exporter.SaveFile();
    QCOMPARE(readAll(exporter.FFileName), expected);
}

// Follows one exporter through token matching, the reset of values after a record, blank records,
// a raw line and a record still open at the save. No header is written, so the file starts with
// data, and the byte-order mark shows that UTF-8 is the default.
void TstExporter::tokensAndPendingRecords()
{
    TQorvExporter exporter;
    exporter.FFileName = path(QStringLiteral("tokens.csv"));
    exporter.FDelimiter = QLatin1Char(';');
    exporter.AddFloat(QStringLiteral("montant"), QStringLiteral("Montant"));
    exporter.AddString(QStringLiteral("Nom"), QStringLiteral("Nom"));
    exporter.AddString(QStringLiteral("nom"), QStringLiteral("Doublon"));
    exporter.AddString(QStringLiteral("ÉTÉ"), QStringLiteral("Été"));
    // Only the ASCII letters of a token are lowered: the T changes and the accented capitals stay,
    // so accented letters have to be given in the declared case.
    QCOMPARE(exporter.FFields.at(3)->FName, QStringLiteral("ÉtÉ"));
    QVERIFY(exporter.GetValue(QStringLiteral("montant")).isNull());

    exporter.SetValue(QStringLiteral("Montant"), 12.5);
    exporter.SetValue(QStringLiteral("NOM"), "first");
    QCOMPARE(exporter.GetValue(QStringLiteral("mOnTaNt")).toDouble(), 12.5);
    exporter.SetValue(QStringLiteral("ÉTÉ"), "x");
    exporter.NewLine();
    // NewLine() clears the values, so nothing from one record leaks into the next. The two calls
    // that follow have nothing set and must add no blank line.
    QVERIFY(exporter.GetValue(QStringLiteral("montant")).isNull());
    exporter.NewLine();
    exporter.NewLine();
    // The raw text takes no column, but it is still quoted as a field because it contains the
    // delimiter.
    exporter.WriteRaw(QStringLiteral("raw; line"));
    exporter.SetValue(QStringLiteral("nom"), "pending");
    // The pending value has had no NewLine(), so the save itself must complete the record. Both
    // "first" and "pending" land in the second column: with two fields named nom, the first
    // declared one is used and the duplicate stays empty.
    exporter.SaveFile();
    QCOMPARE(readAll(exporter.FFileName),
             QByteArray("\xEF\xBB\xBF"
                        "12.5;first;;x\r\n\"raw; line\"\r\n;pending;;\r\n"));
}

// Saving does not use up the lines: the exporter keeps them, and each save writes the full content
// again, not just what was added since the last one.
void TstExporter::saveAgainRewrites()
{
    TQorvExporter exporter;
    exporter.FFileName = path(QStringLiteral("again.csv"));
    exporter.FCsvUTF8 = false;
    exporter.AddInteger(QStringLiteral("n"), QStringLiteral("N"));
    exporter.WriteHeader();
    exporter.SetValue(QStringLiteral("n"), 1);
    exporter.SaveFile();
    QCOMPARE(readAll(exporter.FFileName), QByteArray("N\r\n1\r\n"));
    exporter.SetValue(QStringLiteral("n"), 2);
    exporter.NewLine();
    exporter.SaveFile();
    QCOMPARE(readAll(exporter.FFileName), QByteArray("N\r\n1\r\n2\r\n"));

    // A failed save keeps the lines: the next save writes them all.
    exporter.FFileName = path(QStringLiteral("missing/folder/again.csv"));
    QVERIFY_THROWS_EXCEPTION(EExporterError, exporter.SaveFile());
    exporter.FFileName = path(QStringLiteral("again2.csv"));
    exporter.SaveFile();
    QCOMPARE(readAll(exporter.FFileName), QByteArray("N\r\n1\r\n2\r\n"));
}

void TstExporter::failures_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("assertion");

    // The last column tells assertions from plain errors. Calls made in the wrong state, such as
    // without columns or file name, are assertions and carry a source position; unknown tokens and
    // kinds are not.
    QTest::newRow("header without columns") << Step([](TQorvExporter &e) { e.WriteHeader(); })
                                            << "qorvCSV.WriteHeader: No fields defined" << true;
    QTest::newRow("new line without columns") << Step([](TQorvExporter &e) { e.NewLine(); })
                                              << "qorvCSV.NewLine: No fields defined" << true;
    QTest::newRow("set value without columns")
        << Step([](TQorvExporter &e) { e.SetValue(QStringLiteral("a"), 1); })
        << "qorvCSV: No fields defined" << true;
    QTest::newRow("get value without columns")
        << Step([](TQorvExporter &e) { e.GetValue(QStringLiteral("a")); })
        << "qorvCSV: No fields defined" << true;
    // The message shows the token after lowering, so Inconnu is reported as inconnu.
    QTest::newRow("set value of an unknown column") << Step([](TQorvExporter &e) {
        e.AddString(QStringLiteral("a"), QString());
        e.SetValue(QStringLiteral("Inconnu"), 1);
    }) << "qorvCSV.SetValue: unknown field inconnu" << false;
    QTest::newRow("get value of an unknown column") << Step([](TQorvExporter &e) {
        e.AddString(QStringLiteral("a"), QString());
        e.GetValue(QStringLiteral("B"));
    }) << "qorvCSV.GetValue: unknown field b" << false;
    QTest::newRow("columns gone after ClearFields") << Step([](TQorvExporter &e) {
        e.AddString(QStringLiteral("a"), QString());
        e.ClearFields();
        e.SetValue(QStringLiteral("a"), 1);
    }) << "qorvCSV: No fields defined" << true;
    QTest::newRow("save without a file name") << Step([](TQorvExporter &e) {
        e.AddString(QStringLiteral("a"), QString());
        e.SaveFile();
    }) << "qorvCSV.SaveFile: No file name set" << true;
    // AddField() and SetValue() accept the unknown letter; the error comes only when NewLine()
    // formats the record. In a workbook the same kind raises nothing and leaves its column empty.
    QTest::newRow("unknown kind in delimited text") << Step([](TQorvExporter &e) {
        e.AddField(QLatin1Char('X'), QStringLiteral("a"), QString());
        e.SetValue(QStringLiteral("a"), 1);
        e.NewLine();
    }) << "csvField.Write: unknown type X" << false;
}

void TstExporter::failures()
{
    QFETCH(Step, step);
    QFETCH(QString, message);
    QFETCH(bool, assertion);

    TQorvExporter exporter;
    try {
        step(exporter);
        QFAIL("no error raised");
    } catch (const EExporterError &error) {
        // Only the start is compared, because an assertion's message goes on with a position whose
        // line number shifts with each edit of the exporter.
        QVERIFY2(error.message().startsWith(message), qPrintable(error.message()));
        // Assertions name where they were raised.
        QCOMPARE(error.message().contains(QLatin1String("(qorvexporter.cpp, line ")), assertion);
    }
}

void TstExporter::workbookCells_data()
{
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<Records>("records");
    QTest::addColumn<ReadSheet>("expected");

    const Variant null = Variant::null();
    const auto s = [](const QString &v) { return ReadCell{QStringLiteral("s"), v}; };
    const auto n = [](const QString &v) { return ReadCell{QStringLiteral("n"), v}; };
    const auto b = [](const QString &v) { return ReadCell{QStringLiteral("b"), v}; };
    const auto d = [](const QString &v) { return ReadCell{QStringLiteral("d"), v}; };

    // The date keeps its time as a fraction of a day: 29 February 2024 is day 45351, and 06:00
    // adds 0.25. Text holding a semicolon and quotes is stored as it is, since quoting belongs to
    // delimited text alone.
    QTest::newRow("typed cells") << "SFIDB" << QStringList{"Nom", "Prix", "Qté", "Date", "OK"}
                                 << Records{{"Été; \"x\"", 2.5, qint32(-7),
                                             dateTime(2024, 2, 29, 6), true}}
                                 << ReadSheet{{"A1", s("Nom")},      {"B1", s("Prix")},
                                              {"C1", s("Qté")},      {"D1", s("Date")},
                                              {"E1", s("OK")},       {"A2", s("Été; \"x\"")},
                                              {"B2", n("2.5")},      {"C2", n("-7")},
                                              {"D2", d("45351.25")}, {"E2", b("1")}};
    // A Boolean column writes false both for a Null and for a column left unset, as E2 shows. The
    // first record uses up row 1 although it sets only Nulls, so "x" lands in A2.
    QTest::newRow("nulls: false Boolean, no other cell")
        << "SFIDB" << QStringList{} << Records{{null, null, null, null, null}, {"x"}}
        << ReadSheet{{"E1", b("0")}, {"A2", s("x")}, {"E2", b("0")}};
    // The column's kind decides the cell, not the value's type: the text "12" in an integer column
    // is stored as the number 12.
    QTest::newRow("numbers from texts and other kinds")
        << "FIB" << QStringList{"f", "i", "b"} << Records{{qint64(3), "12", false}}
        << ReadSheet{{"A1", s("f")}, {"B1", s("i")},  {"C1", s("b")},
                     {"A2", n("3")}, {"B2", n("12")}, {"C2", b("0")}};
    QTest::newRow("unknown kind leaves its column empty")
        << "XS" << QStringList{"x", "s"} << Records{{1, "y"}}
        << ReadSheet{{"A1", s("x")}, {"B1", s("s")}, {"B2", s("y")}};
    // Rows advance only for records that set something, so "second" follows directly under the
    // header.
    QTest::newRow("a record with nothing set writes no row")
        << "S" << QStringList{"h"} << Records{{Variant()}, {"second"}}
        << ReadSheet{{"A1", s("h")}, {"A2", s("second")}};
}

void TstExporter::workbookCells()
{
    QFETCH(QString, kinds);
    QFETCH(QStringList, headers);
    QFETCH(Records, records);
    QFETCH(ReadSheet, expected);

    TQorvExporter exporter;
    exporter.FWantExcel = true;
    // The .csv ending is deliberate in this setup: FWantExcel alone must decide the format, which
    // readWorkbook() checks. The name is taken from the exporter again after the save, so the test
    // follows the file it names.
    exporter.FFileName = path(QStringLiteral("cells.csv"));
    declare(exporter, kinds, headers);
    if (!headers.isEmpty())
        exporter.WriteHeader();
    writeRecords(exporter, records);
    exporter.SaveFile();

    const ReadWorkbook book = readWorkbook(exporter.FFileName);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.sheetNames, QStringList{"Sheet1"});
    const ReadSheet &sheet = book.sheets.at(QStringLiteral("Sheet1"));
    for (const auto &[ref, cell] : expected) {
        // Each cell is checked on its own so that a failure names its reference; testing count()
        // first keeps at() from throwing.
        QVERIFY2(sheet.count(ref), qPrintable(QStringLiteral("no cell ") + ref));
        QCOMPARE(sheet.at(ref).kind, cell.kind);
        QCOMPARE(sheet.at(ref).value, cell.value);
    }
    // The loop sees only expected cells, so the equal sizes are what prove that no extra cell was
    // written.
    QCOMPARE(sheet.size(), expected.size());
}

// NewSheet() completes the open record of the sheet it leaves, drops the columns and restarts the
// rows: "one" is kept without a NewLine(), and q lands in column A, not B, of the second sheet.
void TstExporter::workbookSheets()
{
    TQorvExporter exporter;
    exporter.FWantExcel = true;
    exporter.FFileName = path(QStringLiteral("sheets.xlsx"));
    exporter.SetSheetTitle(QStringLiteral("Relevé de droits du premier semestre 2024"));
    exporter.AddString(QStringLiteral("t"), QStringLiteral("Titre"));
    exporter.WriteHeader();
    exporter.SetValue(QStringLiteral("t"), "one");
    exporter.NewSheet(QStringLiteral("Ventes: 1/2"));
    exporter.AddInteger(QStringLiteral("q"), QStringLiteral("Quantité"));
    exporter.WriteRaw(QStringLiteral("brut"));
    exporter.SetValue(QStringLiteral("q"), 5);
    exporter.NewSheet(QStringLiteral("ventes_ 1_2"));
    exporter.AddString(QStringLiteral("x"), QString());
    exporter.SetValue(QStringLiteral("x"), "third");
    // An empty title is replaced by one made from the sheet's position, here the fourth. Having no
    // columns, the sheet must still be saved, and saved empty.
    exporter.NewSheet(QString());
    exporter.SaveFile();

    // The first title is cut to 31 characters. In the second, the colon and slash become
    // underscores, which makes the third equal to it apart from case, so the third gets a number.
    const QStringList names = {"Relevé de droits du premier sem", "Ventes_ 1_2", "ventes_ 1_2 (2)",
                               "Sheet4"};
    QCOMPARE(exporter.sheetNames(), names);
    const ReadWorkbook book = readWorkbook(exporter.FFileName);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.sheetNames, names);
    QCOMPARE(book.sheets.at(names[0]), (ReadSheet{{"A1", {"s", "Titre"}}, {"A2", {"s", "one"}}}));
    QCOMPARE(book.sheets.at(names[1]), (ReadSheet{{"A1", {"s", "brut"}}, {"A2", {"n", "5"}}}));
    QCOMPARE(book.sheets.at(names[2]), (ReadSheet{{"A1", {"s", "third"}}}));
    QVERIFY(book.sheets.at(names[3]).empty());
}

void TstExporter::sheetNames_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("expected");

    QTest::newRow("valid as it is") << "Ventes 2024" << QStringList{} << "Ventes 2024";
    QTest::newRow("forbidden characters")
        << "a[b]c:d*e?f/g\\h" << QStringList{} << "a_b_c_d_e_f_g_h";
    QTest::newRow("apostrophes at the ends") << "'quoted'" << QStringList{} << "_quoted_";
    QTest::newRow("apostrophe inside stays") << "l'été" << QStringList{} << "l'été";
    QTest::newRow("31 characters at most")
        << QString(40, QLatin1Char('x')) << QStringList{} << QString(31, QLatin1Char('x'));
    // The apostrophe is harmless inside the title but becomes the 31st and last character after
    // the cut, so the ends must be checked after shortening, not before.
    QTest::newRow("apostrophe brought to the end by the cut")
        << QString(30, QLatin1Char('x')) + "'abc" << QStringList{}
        << QString(30, QLatin1Char('x')) + "_";
    QTest::newRow("empty") << "" << QStringList{} << "Sheet";
    // DATA takes the bare name and data (2) the first numbered one, so the count goes on to 3. The
    // title keeps its own case.
    QTest::newRow("unique without regard to case")
        << "Data" << QStringList{"DATA", "data (2)"} << "Data (3)";
    // The suffix must fit within the limit too: its four characters, space included, leave room
    // for 27 of the original 31.
    QTest::newRow("unique within 31 characters")
        << QString(31, QLatin1Char('y')) << QStringList{QString(31, QLatin1Char('Y'))}
        << QString(27, QLatin1Char('y')) + " (2)";
    // The emoji fills units 31 and 32, so a plain cut at 31 would leave half a pair; the whole
    // character is dropped and 30 remain.
    QTest::newRow("no split surrogate pair")
        << QString(30, QLatin1Char('z')) + "😀" << QStringList{} << QString(30, QLatin1Char('z'));
}

void TstExporter::sheetNames()
{
    QFETCH(QString, title);
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);
    QCOMPARE(TQorvExporter::validSheetName(title, taken), expected);
}

void TstExporter::workbookFailures()
{
    // An integer beyond 32 bits does not fit an integer cell: the record is refused whole.
    {
        TQorvExporter exporter;
        exporter.FWantExcel = true;
        exporter.AddString(QStringLiteral("s"), QString());
        exporter.AddInteger(QStringLiteral("i"), QString());
        exporter.SetValue(QStringLiteral("s"), "kept out");
        // 2^40 is 1,099,511,627,776. SetValue() stores it without complaint; the conversion to the
        // cell's type takes place in NewLine(), which is why the error is an EVariantError and no
        // file name is needed.
        exporter.SetValue(QStringLiteral("i"), qint64(1) << 40);
        QVERIFY_THROWS_EXCEPTION(EVariantError, exporter.NewLine());
    }

    // A text longer than a cell holds fails the save and leaves the earlier file whole.
    QTemporaryDir own;
    TQorvExporter exporter;
    exporter.FWantExcel = true;
    exporter.FFileName = own.filePath(QStringLiteral("kept.xlsx"));
    exporter.AddString(QStringLiteral("s"), QStringLiteral("S"));
    exporter.WriteHeader();
    exporter.SetValue(QStringLiteral("s"), "first");
    exporter.SaveFile();
    const QByteArray before = readAll(exporter.FFileName);
    exporter.SetValue(QStringLiteral("s"), QString(40000, QLatin1Char('x')));
    // The record is accepted here although a cell holds at most 32,767 characters; the length is
    // refused only by the save.
    exporter.NewLine();
    try {
        exporter.SaveFile();
        QFAIL("no error raised");
    } catch (const EExporterError &error) {
        // The message must lead to the cell: the header is in row 1, "first" in row 2 and the long
        // text in row 3.
        QVERIFY2(error.message().startsWith(QLatin1String("Sheet1!A3: ")),
                 qPrintable(error.message()));
    }
    QCOMPARE(readAll(exporter.FFileName), before);
    // Hidden files are listed as well, so a temporary file left behind by the failed save would be
    // noticed.
    QCOMPARE(QDir(own.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.xlsx"});

    // A date before the workbook's calendar, and a folder that does not exist.
    TQorvExporter dates;
    dates.FWantExcel = true;
    dates.FFileName = path(QStringLiteral("dates.xlsx"));
    dates.AddDate(QStringLiteral("d"), QString());
    dates.SetValue(QStringLiteral("d"), dateTime(1850, 1, 1));
    QVERIFY_THROWS_EXCEPTION(EExporterError, dates.SaveFile());
    // A first save that fails must leave no partial file under the target name.
    QVERIFY(!QFile::exists(dates.FFileName));

    TQorvExporter nowhere;
    nowhere.FWantExcel = true;
    nowhere.FFileName = path(QStringLiteral("no/such/folder.xlsx"));
    nowhere.AddString(QStringLiteral("s"), QString());
    nowhere.SetValue(QStringLiteral("s"), "x");
    QVERIFY_THROWS_EXCEPTION(EExporterError, nowhere.SaveFile());
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc output
// is included below because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TstExporter)
#include "tst_exporter.moc"
