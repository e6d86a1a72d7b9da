/*
 * Reads fixture workbooks in .xlsx, .ods and .xls form and compares what Workbook, Sheet and Cell
 * report with tables of expected values. Most tests go through a cache of opened workbooks, then
 * pick a sheet and a cell by zero-based position. The same cells are also judged by two read
 * profiles, XlsRw and Cx, which differ on types and on where a sheet ends. Two further tests open
 * their own workbook, one to compare streamed cells with the loaded sheet and one to show that the
 * format is told by content and not by file name.
 */
#include "platform/workbook/readprofile.h"
#include "platform/workbook/workbook.h"
#include "platform/workbook/workbookerror.h"

#include <QTemporaryDir>
#include <QTest>

using namespace wb;

namespace {

// The tests depend on MIRVO_SOURCE_DIR naming the source tree. When it is unset the path starts at
// /tests, and opening the fixture normally fails.
QString fixture(const QString &name)
{
    return qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/tests/fixtures/workbook/") + name;
}

// Opened once per file for the whole run.
Workbook &book(const QString &name)
{
    // A std::map keeps its elements in place when others are added, so a reference handed out
    // earlier stays valid while further files are opened.
    static std::map<QString, Workbook> books;
    auto it = books.find(name);
    // Workbook::open throws for a file it can't read. Nothing is stored in that case, and the next
    // test asking for the same name tries again.
    if (it == books.end())
        it = books.emplace(name, Workbook::open(fixture(name))).first;
    return it->second;
}

// Receives the cells that readCells streams and keeps only their count and whether the rows came
// in ascending order.
struct CountingSink : CellSink
{
    qint64 cells = 0;
    int lastRow = -1;
    bool ordered = true;
    void cell(int row, int, const Cell &) override
    {
        ++cells;
        // Equal rows count as ordered, since a row usually holds several cells; the column isn't
        // looked at. Once false the flag stays false. The comparison must come before lastRow is
        // updated, or it would compare the row with itself.
        ordered = ordered && row >= lastRow;
        lastRow = row;
    }
};

} // namespace

// Lets these enum types travel through QVariant, which is how the data tables store their columns
// and QFETCH gets them back.
Q_DECLARE_METATYPE(Workbook::Format)
Q_DECLARE_METATYPE(CellKind)
Q_DECLARE_METATYPE(ReadProfile::XlsRwType)
Q_DECLARE_METATYPE(ReadProfile::CxType)
Q_DECLARE_METATYPE(VarType)

class TestReaders : public QObject
{
    Q_OBJECT

private slots:
    void sheets_data();
    void sheets();
    void cells_data();
    void cells();
    void values_data();
    void values();
    void profiles_data();
    void profiles();
    void profileText();
    void streamMatchesSheet_data();
    void streamMatchesSheet();
    void formatByContent_data();
    void formatByContent();
};

// The three lists hold one number per sheet, in sheet order. Rows and columns count from zero, and
// -1 means that the profile finds none.
void TestReaders::sheets_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Workbook::Format>("format");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("lastRowXlsRw");
    QTest::addColumn<QList<int>>("lastRowCx");
    QTest::addColumn<QList<int>>("lastColumn");
    // Ventes ends with a formatted blank (row 6) after a row of spaces (row 5)
    QTest::newRow("basic.xlsx") << "basic.xlsx" << Workbook::Format::Xlsx << false
                                << QStringList{"Ventes", "Vide", "Données", "Espaces"}
                                << QList<int>{6, 0, 9, 2} << QList<int>{4, -1, 9, -1}
                                << QList<int>{3, 0, 2, 2};
    // The two profiles agree on the first sheet and differ on the second: row 2 is the last for
    // XlsRw, row 1 for Cx.
    QTest::newRow("hand.xlsx") << "hand.xlsx" << Workbook::Format::Xlsx << true
                               << QStringList{"Relevé", "Second"} << QList<int>{5, 2}
                               << QList<int>{5, 2} << QList<int>{5, 1};
    // 1,048,570 trailing empty rows are counted, not stored
    QTest::newRow("basic.ods") << "basic.ods" << Workbook::Format::Ods << false
                               << QStringList{"Feuille1", "Vide"} << QList<int>{5, -1}
                               << QList<int>{5, -1} << QList<int>{1002, -1};
    // Row 700 and column 5 belong to one cell, the text "fin" that cells_data looks up as the last
    // cell.
    QTest::newRow("basic.xls") << "basic.xls" << Workbook::Format::Xls << false
                               << QStringList{"Ventes", "Vide"} << QList<int>{700, -1}
                               << QList<int>{700, -1} << QList<int>{5, -1};
    // Row 4 holds the formatted blank that cells_data finds at column 3. XlsRw counts it and gives
    // 4, while Cx stops at row 3, the last one with data.
    QTest::newRow("formulas.xls") << "formulas.xls" << Workbook::Format::Xls << true
                                  << QStringList{"Calculs"} << QList<int>{4} << QList<int>{3}
                                  << QList<int>{5};
}

// Compares the workbook's own properties first, then the limits of every sheet as each profile
// sees them.
void TestReaders::sheets()
{
    QFETCH(QString, file);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, lastRowXlsRw);
    QFETCH(QList<int>, lastRowCx);
    QFETCH(QList<int>, lastColumn);
    Workbook &w = book(file);
    QTEST(w.format(), "format");
    QTEST(w.dateSystem1904(), "date1904");
    // Comes before the loop because the lists are indexed by sheet; a workbook with too many
    // sheets stops here instead of running past their end.
    QCOMPARE(w.sheetCount(), names.size());
    QCOMPARE(w.sheetNames(), names);
    const ReadProfile xlsRw(ReadProfile::Kind::XlsRw), cx(ReadProfile::Kind::Cx);
    for (int i = 0; i < w.sheetCount(); ++i) {
        const Sheet &s = w.sheet(i);
        QCOMPARE(s.name(), names.at(i));
        QCOMPARE(xlsRw.lastRow(s), lastRowXlsRw.at(i));
        QCOMPARE(cx.lastRow(s), lastRowCx.at(i));
        QCOMPARE(xlsRw.lastColumn(s), lastColumn.at(i));
        // One list serves both profiles: they differ on the last row, not on the last column.
        QCOMPARE(cx.lastColumn(s), lastColumn.at(i));
    }
    // The first index past the end and the one before the start must both throw.
    QVERIFY_THROWS_EXCEPTION(WorkbookError, w.sheet(w.sheetCount()));
    QVERIFY_THROWS_EXCEPTION(WorkbookError, w.sheet(-1));
}

// One row per cell. kind tells what the cell is, valueKind what it holds: a formula has kind
// Formula and the kind of its stored result as valueKind. The code column has the format code in
// its English notation, while display has the French text.
void TestReaders::cells_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<CellKind>("kind");
    QTest::addColumn<CellKind>("valueKind");
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("date");
    QTest::addColumn<bool>("percent");
    QTest::addColumn<QString>("display");
    using K = CellKind;
    const QString g = QStringLiteral("General");
    // Returns a reference to the new row, so that the values can be chained with << as on newRow
    // itself.
    auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
    // file, sheet, row, column, kind, value kind, number, text, code, date, percent, display
    row("xlsx inline text") << "basic.xlsx" << 0 << 1 << 0 << K::Text << K::Text << 0.0 << "Chanson d'été" << g << false << false << "Chanson d'été";
    // The code keeps the comma for groups and the point for decimals, while the display has a
    // blank and a comma.
    row("xlsx grouped") << "basic.xlsx" << 0 << 1 << 1 << K::Number << K::Number << 1234.5 << "" << "#,##0.00" << false << false << "1 234,50";
    row("xlsx percent") << "basic.xlsx" << 0 << 1 << 2 << K::Number << K::Number << 0.125 << "" << "0.00%" << false << true << "12,50%";
    // Dates are plain numbers with a date format: 45366 is the day count for 15 March 2024.
    row("xlsx date") << "basic.xlsx" << 0 << 1 << 3 << K::Number << K::Number << 45366.0 << "" << "dd/mm/yyyy" << true << false << "15/03/2024";
    row("xlsx line break") << "basic.xlsx" << 0 << 2 << 0 << K::Text << K::Text << 0.0 << "ligne 1\nligne 2" << g << false << false << "ligne 1\nligne 2";
    // The fraction is the time of day: 0.4375 of 24 hours is 10.5 hours, shown as 10:30.
    row("xlsx date time") << "basic.xlsx" << 0 << 2 << 3 << K::Number << K::Number << 45366.4375 << "" << "dd/mm/yyyy hh:mm" << true << false << "15/03/2024 10:30";
    row("xlsx boolean") << "basic.xlsx" << 0 << 3 << 0 << K::Boolean << K::Boolean << 1.0 << "" << g << false << false << "VRAI";
    row("xlsx red negative") << "basic.xlsx" << 0 << 3 << 1 << K::Number << K::Number << -3.5 << "" << "#,##0.00;[Red]-#,##0.00" << false << false << "-3,50";
    row("xlsx text format") << "basic.xlsx" << 0 << 3 << 3 << K::Text << K::Text << 0.0 << "00123" << "@" << false << false << "00123";
    // A formula stored without a result still exists as a cell. Its value kind is None and its
    // display text is empty; the formula isn't calculated.
    row("xlsx formula without cache") << "basic.xlsx" << 0 << 4 << 0 << K::Formula << K::None << 0.0 << "" << g << false << false << "";
    row("xlsx general") << "basic.xlsx" << 0 << 4 << 1 << K::Number << K::Number << 1234567.891 << "" << g << false << false << "1234567,891";
    row("xlsx month name") << "basic.xlsx" << 0 << 4 << 3 << K::Number << K::Number << 45000.0 << "" << "d-mmm-yy" << true << false << "15-mars-23";
    row("xlsx spaces") << "basic.xlsx" << 0 << 5 << 0 << K::Text << K::Text << 0.0 << "   " << g << false << false << "   ";
    // The cell has a format but no content. It must still be found, although both kinds are None.
    row("xlsx formatted blank") << "basic.xlsx" << 0 << 6 << 1 << K::None << K::None << 0.0 << "" << g << false << false << "";
    row("xlsx false") << "basic.xlsx" << 2 << 0 << 0 << K::Boolean << K::Boolean << 0.0 << "" << g << false << false << "FAUX";
    row("shared string & entity") << "hand.xlsx" << 0 << 0 << 0 << K::Text << K::Text << 0.0 << "plain & simple" << g << false << false << "plain & simple";
    // The two blanks at the end belong to the text and must survive, and the phonetic part of the
    // string must not be added to it.
    row("rich runs without phonetic") << "hand.xlsx" << 0 << 0 << 1 << K::Text << K::Text << 0.0 << "rich runs  " << g << false << false << "rich runs  ";
    row("character references") << "hand.xlsx" << 0 << 0 << 2 << K::Text << K::Text << 0.0 << "café <été>" << g << false << false << "café <été>";
    row("formula number") << "hand.xlsx" << 0 << 1 << 0 << K::Formula << K::Number << 2.0 << "" << g << false << false << "2";
    row("formula text") << "hand.xlsx" << 0 << 1 << 1 << K::Formula << K::Text << 0.0 << "ab" << g << false << false << "ab";
    row("formula boolean") << "hand.xlsx" << 0 << 1 << 2 << K::Formula << K::Boolean << 1.0 << "" << g << false << false << "VRAI";
    row("formula error") << "hand.xlsx" << 0 << 1 << 3 << K::Formula << K::Error << 0.0 << "#DIV/0!" << g << false << false << "#DIV/0!";
    row("formula no cache") << "hand.xlsx" << 0 << 1 << 4 << K::Formula << K::None << 0.0 << "" << g << false << false << "";
    row("inline rich") << "hand.xlsx" << 0 << 1 << 5 << K::Text << K::Text << 0.0 << "inline" << g << false << false << "inline";
    // With no references in the file, the reader has to count rows and cells by position to place
    // this value.
    row("row and cell without reference") << "hand.xlsx" << 0 << 2 << 0 << K::Number << K::Number << 1.5 << "" << g << false << false << "1,5";
    row("builtin percent 10") << "hand.xlsx" << 0 << 2 << 1 << K::Number << K::Number << 0.25 << "" << "0.00%" << false << true << "25,00%";
    // The workbook uses the 1904 date system, yet number() gives 1462, the day count of 1 January
    // 1904 in the 1900 system. Callers thus get one day count for both systems.
    row("1904 custom date") << "hand.xlsx" << 0 << 2 << 2 << K::Number << K::Number << 1462.0 << "" << "dd/mm/yyyy" << true << false << "01/01/1904";
    row("1904 builtin 14") << "hand.xlsx" << 0 << 2 << 3 << K::Number << K::Number << 1463.0 << "" << "dd/mm/yyyy" << true << false << "02/01/1904";
    // The date is stored as ISO text. It becomes 45366, the same number that the 1900 workbook
    // gives for this day, so the file's date system has no effect on it.
    row("iso date cell") << "hand.xlsx" << 0 << 5 << 1 << K::Number << K::Number << 45366.0 << "" << "dd/mm/yyyy" << true << false << "15/03/2024";
    row("cell after a referenced one") << "hand.xlsx" << 0 << 5 << 2 << K::Boolean << K::Boolean << 0.0 << "" << g << false << false << "FAUX";
    // The minus sign goes in front of the quoted literal, giving -EUR and not EUR -.
    row("custom literal format") << "hand.xlsx" << 0 << 5 << 3 << K::Number << K::Number << -1234.5 << "" << "\"EUR \"#,##0.00" << false << false << "-EUR 1 234,50";
    // text() keeps the file's English error code and only the display text is translated. #DIV/0!
    // and #N/A look the same in both languages, so this row is the one that shows the difference.
    row("error in French") << "hand.xlsx" << 0 << 5 << 4 << K::Error << K::Error << 0.0 << "#VALUE!" << g << false << false << "#VALEUR!";
    // Inside CDATA the characters < and & are literal, so they must not be treated as markup or as
    // an entity.
    row("rows out of order, CDATA") << "hand.xlsx" << 1 << 1 << 0 << K::Text << K::Text << 0.0 << "<raw & text>" << g << false << false << "<raw & text>";
    row("ods float style") << "basic.ods" << 0 << 0 << 1 << K::Number << K::Number << 1234.5 << "" << "#,##0.00" << false << false << "1 234,50";
    row("ods percentage") << "basic.ods" << 0 << 0 << 2 << K::Number << K::Number << 0.125 << "" << "0.00%" << false << true << "12,50%";
    // An .ods file describes a date format as a list of parts. The reader builds a code from them
    // in which the separators are quoted literals, unlike the plain dd/mm/yyyy of the other
    // formats.
    row("ods date") << "basic.ods" << 0 << 0 << 3 << K::Number << K::Number << 45366.0 << "" << "dd\"/\"mm\"/\"yyyy" << true << false << "15/03/2024";
    row("ods column default style") << "basic.ods" << 0 << 0 << 4 << K::Number << K::Number << 0.5 << "" << "0.00%" << false << true << "50,00%";
    row("ods spaces tab break") << "basic.ods" << 0 << 1 << 0 << K::Text << K::Text << 0.0 << "a   b\tc\nd" << g << false << false << "a   b\tc\nd";
    // The blank and the euro sign are two separate literals, which is why two quotation marks meet
    // in the middle of the code.
    row("ods currency") << "basic.ods" << 0 << 1 << 1 << K::Number << K::Number << -12.5 << "" << "#,##0.00\" \"\"€\"" << false << false << "-12,50 €";
    row("ods time") << "basic.ods" << 0 << 1 << 2 << K::Number << K::Number << 0.4375 << "" << "hh\":\"mm" << true << false << "10:30";
    row("ods boolean") << "basic.ods" << 0 << 1 << 3 << K::Boolean << K::Boolean << 1.0 << "" << g << false << false << "VRAI";
    row("ods paragraphs") << "basic.ods" << 0 << 2 << 0 << K::Text << K::Text << 0.0 << "un\ndeux" << g << false << false << "un\ndeux";
    row("ods formula") << "basic.ods" << 0 << 2 << 1 << K::Formula << K::Number << 4.0 << "" << g << false << false << "4";
    // Repeated empty cells are stored once with a count, and that count has to move the column on.
    // If it were ignored, this value would land far left of column 1002.
    row("ods after repeated empties") << "basic.ods" << 0 << 2 << 1002 << K::Number << K::Number << 9.0 << "" << "0.00%" << false << true << "900,00%";
    row("ods repeated row and column") << "basic.ods" << 0 << 5 << 1 << K::Number << K::Number << 7.0 << "" << g << false << false << "7";
    row("xls label sst") << "basic.xls" << 0 << 1 << 0 << K::Text << K::Text << 0.0 << "Chanson d'été" << g << false << false << "Chanson d'été";
    row("xls number format") << "basic.xls" << 0 << 1 << 1 << K::Number << K::Number << 1234.5 << "" << "#,##0.00" << false << false << "1 234,50";
    row("xls percent") << "basic.xls" << 0 << 1 << 2 << K::Number << K::Number << 0.125 << "" << "0.00%" << false << true << "12,50%";
    row("xls date") << "basic.xls" << 0 << 1 << 3 << K::Number << K::Number << 45366.0 << "" << "dd/mm/yyyy" << true << false << "15/03/2024";
    row("xls boolean") << "basic.xls" << 0 << 2 << 0 << K::Boolean << K::Boolean << 1.0 << "" << g << false << false << "VRAI";
    row("xls rk integer") << "basic.xls" << 0 << 2 << 1 << K::Number << K::Number << 42.0 << "" << g << false << false << "42";
    row("xls number") << "basic.xls" << 0 << 2 << 2 << K::Number << K::Number << 0.1 << "" << g << false << false << "0,1";
    row("xls rk float") << "basic.xls" << 0 << 2 << 3 << K::Number << K::Number << 1.25 << "" << g << false << false << "1,25";
    // The shared strings of an .xls file run over several records. A wrong step from one to the
    // next would spoil the strings after it, so one from far down the table is checked.
    row("xls string after continue") << "basic.xls" << 0 << 609 << 0 << K::Text << K::Text << 0.0 << "texte numéro 599" << g << false << false << "texte numéro 599";
    row("xls last cell") << "basic.xls" << 0 << 700 << 5 << K::Text << K::Text << 0.0 << "fin" << g << false << false << "fin";
    row("biff formula number") << "formulas.xls" << 0 << 0 << 0 << K::Formula << K::Number << 3.5 << "" << g << false << false << "3,5";
    // A text result isn't part of the formula record but follows in a record of its own, which the
    // reader has to join to the cell.
    row("biff formula string record") << "formulas.xls" << 0 << 0 << 1 << K::Formula << K::Text << 0.0 << "résultat" << g << false << false << "résultat";
    row("biff formula boolean") << "formulas.xls" << 0 << 0 << 2 << K::Formula << K::Boolean << 1.0 << "" << g << false << false << "VRAI";
    row("biff formula error") << "formulas.xls" << 0 << 0 << 3 << K::Formula << K::Error << 0.0 << "#DIV/0!" << g << false << false << "#DIV/0!";
    // An empty text is still a result: the value kind is Text, not the None of a formula without a
    // stored result.
    row("biff formula empty text") << "formulas.xls" << 0 << 0 << 4 << K::Formula << K::Text << 0.0 << "" << g << false << false << "";
    row("biff formula 1904 date") << "formulas.xls" << 0 << 0 << 5 << K::Formula << K::Number << 1462.0 << "" << "dd/mm/yyyy" << true << false << "01/01/1904";
    row("biff mulrk integer") << "formulas.xls" << 0 << 1 << 0 << K::Number << K::Number << 100.0 << "" << g << false << false << "100";
    row("biff mulrk float") << "formulas.xls" << 0 << 1 << 1 << K::Number << K::Number << 1.25 << "" << g << false << false << "1,25";
    // An RK number can be stored as a hundredfold integer with a flag, so 1234 stands for 12.34.
    // The percent format then shows it times 100, as 1234,00%.
    row("biff mulrk hundredths") << "formulas.xls" << 0 << 1 << 2 << K::Number << K::Number << 12.34 << "" << "0.00%" << false << true << "1234,00%";
    row("biff label") << "formulas.xls" << 0 << 2 << 0 << K::Text << K::Text << 0.0 << "étiquette" << g << false << false << "étiquette";
    row("biff sst across continue") << "formulas.xls" << 0 << 2 << 1 << K::Text << K::Text << 0.0 << "bêta-gamma€" << g << false << false << "bêta-gamma€";
    row("biff boolerr error") << "formulas.xls" << 0 << 3 << 0 << K::Error << K::Error << 0.0 << "#N/A" << g << false << false << "#N/A";
    row("biff boolerr false") << "formulas.xls" << 0 << 3 << 1 << K::Boolean << K::Boolean << 0.0 << "" << g << false << false << "FAUX";
    row("biff rk 1904 date") << "formulas.xls" << 0 << 3 << 2 << K::Number << K::Number << 1464.0 << "" << "dd/mm/yyyy" << true << false << "03/01/1904";
    row("biff blank") << "formulas.xls" << 0 << 4 << 3 << K::None << K::None << 0.0 << "" << g << false << false << "";
}

// Looks up the cell and checks every property of it against the row. valueKind is fetched, not
// just tested, because it decides whether the number is compared.
void TestReaders::cells()
{
    QFETCH(QString, file);
    QFETCH(int, sheet);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(CellKind, valueKind);
    QFETCH(double, number);
    const Cell c = book(file).sheet(sheet).cellAt(row, column);
    QVERIFY(c.exists());
    QTEST(c.kind(), "kind");
    QCOMPARE(c.valueKind(), valueKind);
    // For texts, errors and empty results the 0.0 in the table is only a filler, so number() isn't
    // checked there.
    if (valueKind == CellKind::Number || valueKind == CellKind::Boolean)
        QCOMPARE(c.number(), number);
    QTEST(c.text(), "text");
    QTEST(c.formatCode(), "code");
    QTEST(c.isDate(), "date");
    QTEST(c.isPercent(), "percent");
    QTEST(c.displayText(), "display");
}

// Covers the conversion of a cell to a Variant. The text column is filled in only for the Text
// row, as values reads it for no other type.
void TestReaders::values_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<VarType>("type");
    QTest::addColumn<QString>("asText");
    QTest::newRow("text") << "basic.xlsx" << 0 << 0 << VarType::Text << "Titre";
    QTest::newRow("double") << "basic.xlsx" << 1 << 1 << VarType::Double << "";
    QTest::newRow("date") << "basic.xlsx" << 1 << 3 << VarType::DateTime << "";
    QTest::newRow("boolean") << "basic.xlsx" << 3 << 0 << VarType::Boolean << "";
    QTest::newRow("no cached result") << "basic.xlsx" << 4 << 0 << VarType::Null << "";
    // Row 40 and column 40 lie outside the used area. Asking for them must give an empty cell with
    // a Null value, not an exception.
    QTest::newRow("missing cell") << "basic.xlsx" << 40 << 40 << VarType::Null << "";
    // Errors also become Null, so a caller that needs to tell an error from an empty cell has to
    // ask for the cell's kind.
    QTest::newRow("error") << "hand.xlsx" << 5 << 4 << VarType::Null << "";
}

void TestReaders::values()
{
    QFETCH(QString, file);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(VarType, type);
    QFETCH(QString, asText);
    const Cell c = book(file).sheet(0).cellAt(row, column);
    const Variant v = c.value();
    QCOMPARE(v.type(), type);
    if (type == VarType::Text)
        QCOMPARE(v.toString(), asText);
    // Expects the one date of the table, 15 March 2024; a further DateTime row would have to hold
    // the same day.
    if (type == VarType::DateTime)
        QCOMPARE(v.toDateTime().date(), QDate(2024, 3, 15));
    if (type == VarType::Double)
        QCOMPARE(v.toDouble(), c.number());
}

// Lists for one cell what each profile calls it. They agree on blanks, texts and booleans, but
// part ways on dates and formulas.
void TestReaders::profiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<ReadProfile::XlsRwType>("xlsRw");
    QTest::addColumn<ReadProfile::CxType>("cx");
    QTest::addColumn<bool>("percent");
    using X = ReadProfile::XlsRwType;
    using C = ReadProfile::CxType;
    QTest::newRow("missing") << "basic.xlsx" << 20 << 0 << X::None << C::None << false;
    QTest::newRow("blank") << "basic.xlsx" << 6 << 1 << X::Blank << C::Blank << false;
    QTest::newRow("text") << "basic.xlsx" << 0 << 0 << X::Text << C::Text << false;
    QTest::newRow("number") << "basic.xlsx" << 1 << 1 << X::Number << C::Float << false;
    QTest::newRow("percent") << "basic.xlsx" << 1 << 2 << X::Number << C::Float << true;
    // XlsRw has no date type and reports the plain number, whereas Cx looks at the format and says
    // DateTime.
    QTest::newRow("date") << "basic.xlsx" << 1 << 3 << X::Number << C::DateTime << false;
    QTest::newRow("boolean") << "basic.xlsx" << 3 << 0 << X::Boolean << C::Boolean << false;
    // XlsRw names a formula by the type of its result; Cx says Formula for all of them.
    QTest::newRow("formula number") << "hand.xlsx" << 1 << 0 << X::NumberFormula << C::Formula << false;
    QTest::newRow("formula text") << "hand.xlsx" << 1 << 1 << X::TextFormula << C::Formula << false;
    QTest::newRow("formula boolean") << "hand.xlsx" << 1 << 2 << X::BooleanFormula << C::Formula << false;
    QTest::newRow("formula error") << "hand.xlsx" << 1 << 3 << X::ErrorFormula << C::Formula << false;
    // With no stored result XlsRw treats the formula as Blank, while Cx still sees a formula.
    QTest::newRow("formula without result") << "hand.xlsx" << 1 << 4 << X::Blank << C::Formula << false;
    QTest::newRow("error") << "hand.xlsx" << 5 << 4 << X::Error << C::Error << false;
}

// The percent flag has one column for both profiles because it must not depend on the profile.
void TestReaders::profiles()
{
    QFETCH(QString, file);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, percent);
    const Cell c = book(file).sheet(0).cellAt(row, column);
    QTEST(ReadProfile::xlsRwType(c), "xlsRw");
    QTEST(ReadProfile::cxType(c), "cx");
    QCOMPARE(ReadProfile(ReadProfile::Kind::XlsRw).isPercent(c), percent);
    QCOMPARE(ReadProfile(ReadProfile::Kind::Cx).isPercent(c), percent);
}

// Checks that text() keeps a missing cell apart from an empty one: no value for the first, an
// empty string for the second. Callers must test the optional before using it.
void TestReaders::profileText()
{
    const Sheet &s = book(QStringLiteral("basic.xlsx")).sheet(0);
    for (auto kind : {ReadProfile::Kind::XlsRw, ReadProfile::Kind::Cx}) {
        const ReadProfile p(kind);
        QCOMPARE(p.text(s, 20, 0), std::nullopt);         // no cell: nothing
        QCOMPARE(p.text(s, 6, 1), std::optional<QString>(QString())); // formatted blank: ""
        // A number comes back as its formatted display text, 12,50% for 0.125, not as the raw
        // value.
        QCOMPARE(p.text(s, 1, 2), std::optional<QString>(QStringLiteral("12,50%")));
    }
    // a row of spaces holds no data, a row with a text does
    QVERIFY(!ReadProfile::rowHasData(s, 5));
    QVERIFY(ReadProfile::rowHasData(s, 0));
    // Row 6 holds only the formatted blank: a cell that exists is not enough to count as data.
    QVERIFY(!ReadProfile::rowHasData(s, 6));
}

void TestReaders::streamMatchesSheet_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("ordered");
    // the hand-made files list some rows out of order, as a file may
    QTest::newRow("basic.xlsx") << "basic.xlsx" << true;
    QTest::newRow("hand.xlsx") << "hand.xlsx" << false;
    QTest::newRow("basic.ods") << "basic.ods" << true;
    QTest::newRow("basic.xls") << "basic.xls" << true;
    QTest::newRow("formulas.xls") << "formulas.xls" << false;
}

// Reads every sheet twice, streamed into a sink and loaded as a Sheet, and expects the same number
// of cells. Its own Workbook is used, so the streaming doesn't start from a book whose sheets
// other tests have already loaded.
void TestReaders::streamMatchesSheet()
{
    QFETCH(QString, file);
    QFETCH(bool, ordered);
    Workbook w = Workbook::open(fixture(file));
    bool allOrdered = true;
    for (int i = 0; i < w.sheetCount(); ++i) {
        // A new sink per sheet, as lastRow has to start at -1 again; otherwise the first row of
        // the next sheet would look out of order.
        CountingSink sink;
        w.readCells(i, sink);
        QCOMPARE(sink.cells, w.sheet(i).cellCount());
        // Taken over all sheets, so a single one with rows out of order makes the whole file count
        // as unordered.
        allOrdered = allOrdered && sink.ordered;
    }
    QCOMPARE(allOrdered, ordered);
}

// Each name disagrees with the content, lacks an extension, or has one of the related extensions
// such as xlsm and XLTX. The expected format follows from the source file alone.
void TestReaders::formatByContent_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("nameAs");
    QTest::addColumn<Workbook::Format>("format");
    QTest::newRow("xlsx named xls") << "basic.xlsx" << "data.xls" << Workbook::Format::Xlsx;
    QTest::newRow("xlsx named xlsm") << "basic.xlsx" << "data.xlsm" << Workbook::Format::Xlsx;
    QTest::newRow("xlsx named xltx") << "hand.xlsx" << "modele.XLTX" << Workbook::Format::Xlsx;
    QTest::newRow("xls named xlsx") << "basic.xls" << "data.xlsx" << Workbook::Format::Xls;
    QTest::newRow("ods named xlsx") << "basic.ods" << "data.xlsx" << Workbook::Format::Ods;
    QTest::newRow("ods without extension") << "basic.ods" << "data" << Workbook::Format::Ods;
}

// Copies a fixture under the other name, then checks both detect and open on the copy.
void TestReaders::formatByContent()
{
    QFETCH(QString, file);
    QFETCH(QString, nameAs);
    QTemporaryDir dir;
    const QString copy = dir.filePath(nameAs);
    QVERIFY(QFile::copy(fixture(file), copy));
    QTEST(Workbook::detect(copy), "format");
    Workbook w = Workbook::open(copy);
    QTEST(w.format(), "format");
    // The cached original serves as the reference: names and cell count must match it, so the
    // content was really read and not just recognised.
    QCOMPARE(w.sheetNames(), book(file).sheetNames());
    QCOMPARE(w.sheet(0).cellCount(), book(file).sheet(0).cellCount());
}

// Starts the tests without an application object, so the readers have to work without a running
// QCoreApplication.
QTEST_APPLESS_MAIN(TestReaders)
#include "tst_readers.moc"
