/*
 * Tests the bulk importer model through its public interface, from single-line text helpers up to
 * whole import runs. The grid tests write a file into a shared temporary directory, set the
 * model's public fields, call load() and read the result back cell by cell. In that grid, row 0
 * holds the keys, column 0 the line numbers, and the file's own lines start at row 1, header line
 * included. Fields that steer a load must therefore be set before load(), and runImport() works
 * only on what the last load left in the grid. Runs are watched through callbacks that record the
 * order of events.
 */
#include "bulkfixtures.h"

#include "import_engine/bulk/bulkimportermodel.h"
#include "shared/rudid32.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using Rows = QList<QStringList>;

namespace {

// The keys (row 0) of the source columns.
QStringList keysOf(const BulkImporterModel &m)
{
    QStringList keys;
    // Column 0 is the line number, so source columns start at 1. A model with nothing loaded has
    // no columns, and the result is then an empty list.
    for (int c = 1; c < m.columnCount(); ++c)
        keys << m.cell(0, c);
    return keys;
}

// The source cells of every loaded line, after the line number.
Rows linesOf(const BulkImporterModel &m)
{
    Rows rows;
    // Row 0 holds the keys, so the lines start at 1. The header line is among them: "a;b\n1;2\n"
    // gives {a, b} and {1, 2}.
    for (int r = 1; r < m.rowCount(); ++r) {
        QStringList row;
        for (int c = 1; c < m.columnCount(); ++c)
            row << m.cell(r, c);
        rows << row;
    }
    return rows;
}

// Reads the line number of every loaded line from column 0, as text.
QStringList lineNumbers(const BulkImporterModel &m)
{
    QStringList numbers;
    for (int r = 1; r < m.rowCount(); ++r)
        numbers << m.cell(r, 0);
    return numbers;
}

// A grid of one key row and data rows, loaded from a semicolon file.
void loadGrid(BulkImporterModel &m, const QString &dir, const QByteArray &content)
{
    // Every call overwrites the same grid.csv. headerLine, maxLines and unQuote stay as the caller
    // left them, so a test that needs other values sets them first or loads again afterwards.
    m.fileName = BulkFixtures::writeFile(dir, QStringLiteral("grid.csv"), content);
    m.type = QStringLiteral("CSV");
    m.delim = QStringLiteral(";");
    m.load();
}

// What the callbacks of one run recorded. numbers and json grow together, one entry per posted
// row, while events holds just the start and stop calls.
struct Run
{
    QStringList events;
    QList<int> numbers;
    QStringList json;
};

} // namespace

// Qt Test runs the private slots in the order declared and feeds each test from the slot of the
// same name ending in _data. Renaming one of a pair without the other leaves the test without its
// rows.
class TestBulkModel : public QObject
{
    Q_OBJECT

private slots:
    void kindOf_data();
    void kindOf();
    void cleanHeader_data();
    void cleanHeader();
    void splitLineReadsAsIcwq_data();
    void splitLineReadsAsIcwq();
    void guessDelimiter_data();
    void guessDelimiter();
    void delimiterOf_data();
    void delimiterOf();
    void readTextLines_data();
    void readTextLines();
    void loadText_data();
    void loadText();
    void loadTextCaptionsAndNames();
    void loadTextErrors_data();
    void loadTextErrors();
    void loadTextMissingFileLoadsNothing();
    void loadWorkbook_data();
    void loadWorkbook();
    void loadWorkbookFailureKeepsNothing();
    void fixedKindLoadsNothing();
    void makeHeadersUnique_data();
    void makeHeadersUnique();
    void rowJson_data();
    void rowJson();
    void rowJsonIsValidForAnyText_data();
    void rowJsonIsValidForAnyText();
    void runImport_data();
    void runImport();
    void runErrorEndsTheRunWithFailure();
    void interruptedRunEndsAsFailed();
    void contentMismatch_data();
    void contentMismatch();
    void loadStatus_data();
    void loadStatus();
    void windows1252FoundPastTheFirstBlock();
    void copyDefinition_data();
    void copyDefinition();
    void settingsRoundTrip();

private:
    // One directory serves every test and is removed with the test object. File names are reused,
    // so a test writes its own file just before reading it and must not count on one left by
    // another test.
    QTemporaryDir m_dir;
};

// The kind comes from the name alone, whatever its case. Just xls and xlsx give a workbook here;
// any other extension in the table, or none, falls back to text.
void TestBulkModel::kindOf_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::newRow("xls") << "C:\\data\\ventes.xls"
                         << "XLS";
    QTest::newRow("xlsx upper case") << "/tmp/VENTES.XLSX"
                                     << "XLS";
    QTest::newRow("csv") << "report.csv"
                         << "CSV";
    QTest::newRow("txt") << "report.txt"
                         << "CSV";
    QTest::newRow("xlsm is text") << "book.xlsm"
                                  << "CSV";
    QTest::newRow("ods is text") << "book.ods"
                                 << "CSV";
    QTest::newRow("no extension") << "report"
                                  << "CSV";
}

void TestBulkModel::kindOf()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QCOMPARE(BulkImporterModel::kindOf(name), kind);
}

// A header becomes a key by going to lower case, reducing accented letters to their base letter
// and keeping letters, digits and underscores. Keys may come out empty or alike, which
// makeHeadersUnique() settles later.
void TestBulkModel::cleanHeader_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("key");
    QTest::newRow("blanks and symbols") << QString::fromUtf8("Prix HT (€)") << "prixht";
    QTest::newRow("accents") << QString::fromUtf8("Élève Numéro") << "elevenumero";
    QTest::newRow("ligature") << QString::fromUtf8("Œuvre") << "oeuvre";
    QTest::newRow("underscore and digits") << "Code_ISRC 2"
                                           << "code_isrc2";
    QTest::newRow("dashes and points") << " N.-B. "
                                       << "nb";
    // The sharp s is no accented letter with a base letter to fall back on, so it vanishes instead
    // of becoming "ss".
    QTest::newRow("sharp s dropped") << QString::fromUtf8("Straße") << "strae";
    QTest::newRow("nothing left") << "(€)"
                                  << "";
}

void TestBulkModel::cleanHeader()
{
    QFETCH(QString, header);
    QFETCH(QString, key);
    QCOMPARE(BulkImporterModel::CleanHeader(header), key);
}

// The quoting rules of one line. A quote opens a quoted field only as the field's first character,
// and blanks around a field belong to it.
void TestBulkModel::splitLineReadsAsIcwq_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("plain") << "a;b;c" << QStringList{"a", "b", "c"};
    QTest::newRow("empty fields") << ";;x;" << QStringList{"", "", "x", ""};
    QTest::newRow("quoted separator") << "\"a;b\";c" << QStringList{"a;b", "c"};
    QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\";2" << QStringList{"say \"hi\"", "2"};
    QTest::newRow("quote inside a field") << "ab\"c;d" << QStringList{"ab\"c", "d"};
    // Doubling works in an unquoted field too: two quotes become one, while the single quote of
    // the row above stays as it is.
    QTest::newRow("doubled quote inside a field") << "ab\"\"c;d" << QStringList{"ab\"c", "d"};
    // Text after the closing quote is joined to the field, so "ab" followed by cd reads as abcd.
    QTest::newRow("text after closing quote") << "\"ab\"cd;e" << QStringList{"abcd", "e"};
    QTest::newRow("empty quoted") << "\"\";x" << QStringList{"", "x"};
    // Without a closing quote the field runs to the end of the line and takes the separators with
    // it.
    QTest::newRow("unclosed quote") << "\"a;b;c" << QStringList{"a;b;c"};
    QTest::newRow("blanks kept") << " a ; b " << QStringList{" a ", " b "};
}

void TestBulkModel::splitLineReadsAsIcwq()
{
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    const QStringList split = BulkImporterModel::splitLine(line, QLatin1Char(';'));
    QCOMPARE(split, fields);
    // Field by field, the reading is icwq's, and nothing lies beyond the last field.
    for (int n = 1; n <= fields.size() + 2; ++n)
        QCOMPARE(split.value(n - 1), icwq(line, n, QLatin1Char(';'), QLatin1Char('"')));
}

// The candidate that occurs most often in the line wins, and a line with none gives an empty
// string.
void TestBulkModel::guessDelimiter_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("delim");
    QTest::newRow("two semicolons beat a comma") << "a;b;c,d"
                                                 << ";";
    // A tab is given as "$09", the same form that delimiterOf() turns back into a character.
    QTest::newRow("tab shown as code") << "a\tb\tc"
                                       << "$09";
    // Earlier refers to the order in which the candidates are tried, not to the place in the line:
    // the semicolon comes first in the text, yet the comma wins at one each.
    QTest::newRow("tie goes to the earlier") << "a;b,c"
                                             << ",";
    QTest::newRow("colon") << "a:b"
                           << ":";
    QTest::newRow("vertical bar") << "a|b|c:d"
                                  << "|";
    QTest::newRow("none") << "abc"
                          << "";
    QTest::newRow("empty line") << ""
                                << "";
}

void TestBulkModel::guessDelimiter()
{
    QFETCH(QString, line);
    QFETCH(QString, delim);
    QCOMPARE(BulkImporterModel::guessDelimiter(line), delim);
}

// A delimiter is written either as a plain character or as a dollar sign with a decimal character
// code, so "$59" is code 59, the semicolon.
void TestBulkModel::delimiterOf_data()
{
    QTest::addColumn<QString>("delim");
    QTest::addColumn<bool>("some");
    QTest::addColumn<int>("code");
    QTest::newRow("tab by code") << "$09" << true << 9;
    QTest::newRow("semicolon by code") << "$59" << true << 59;
    // The code is decimal, not hexadecimal. A code that can't be read still counts as a delimiter,
    // with value 0, unlike the empty string in the last row, which means no delimiter.
    QTest::newRow("code not digits") << "$ab" << true << 0;
    QTest::newRow("plain character") << ";" << true << int(';');
    QTest::newRow("first character") << "|;," << true << int('|');
    QTest::newRow("empty") << "" << false << 0;
}

void TestBulkModel::delimiterOf()
{
    QFETCH(QString, delim);
    QFETCH(bool, some);
    QFETCH(int, code);
    const std::optional<QChar> sep = BulkImporterModel::delimiterOf(delim);
    QCOMPARE(sep.has_value(), some);
    // QCOMPARE leaves the test on a mismatch, so sep is known to hold a value when it is
    // dereferenced here.
    if (some)
        QCOMPARE(int(sep->unicode()), code);
}

void TestBulkModel::readTextLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("line feeds") << QByteArray("a\nb\n") << QStringList{"a", "b"};
    // CR LF, a lone CR and a lone LF each end one line. The two LF in a row give the empty fourth
    // line, and the last line needs no line end.
    QTest::newRow("mixed line ends")
        << QByteArray("a\r\nb\rc\n\nd") << QStringList{"a", "b", "c", "", "d"};
    QTest::newRow("utf-8 without mark")
        << QByteArray("Caf\xc3\xa9;1") << QStringList{QString::fromUtf8("Café;1")};
    QTest::newRow("utf-8 mark") << QByteArray("\xef\xbb\xbfTitre\n")
                                << QStringList{QStringLiteral("Titre")};
    // The length is given because the text contains zero bytes, at which a plain literal would be
    // cut. The literal is split after the mark because "A" is a hex digit and would be taken into
    // the \xfe escape.
    QTest::newRow("utf-16 mark") << QByteArray("\xff\xfe"
                                               "A\0;\0\xe9\0\n\0",
                                               10)
                                 << QStringList{QString::fromUtf8("A;é")};
    // An \xe9 followed by a blank is not valid UTF-8, so the bytes are read as Windows-1252, where
    // \x80 is the euro sign.
    QTest::newRow("windows-1252") << QByteArray("Caf\xe9 \x80")
                                  << QStringList{QString::fromUtf8("Café €")};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    // One byte short of 1 MiB, so that the byte appended next is the last of a 1 MiB block and the
    // one after it opens the next block.
    const QByteArray block(1024 * 1024 - 1, 'a');
    // The CR ends one block and the LF starts the next. Taken separately they would add an empty
    // line between the two.
    QTest::newRow("CR LF across two blocks")
        << block + "\r\nb" << QStringList{QString::fromLatin1(block), "b"};
    // Here the character after the CR is not an LF, so it must be kept as the start of the next
    // line. The closing CR adds no empty line.
    QTest::newRow("CR alone at a block's end")
        << block + "\rb\r" << QStringList{QString::fromLatin1(block), "b"};
    // The two bytes of the accent fall in different blocks. Decoding each block by itself would
    // make the text look like invalid UTF-8.
    QTest::newRow("accent across two blocks")
        << block + "\xc3\xa9\n" << QStringList{QString::fromLatin1(block) + QChar(0xe9)};
}

void TestBulkModel::readTextLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    const QString path = BulkFixtures::writeFile(m_dir.path(), QStringLiteral("lines.txt"), bytes);
    QCOMPARE(BulkImporterModel::readTextLines(path), lines);
}

// delim is what the model is given and delimAfter what it holds after the load, since a delimiter
// that was found is written back. lines lists the loaded lines with the header line among them.
void TestBulkModel::loadText_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("delim");
    QTest::addColumn<bool>("unQuote");
    QTest::addColumn<int>("headerLine");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<QString>("delimAfter");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<Rows>("lines");
    QTest::addColumn<int>("cutLine");

    // Two semicolons beat one comma in the first line. The comma then stays in the cell, while the
    // key loses it and becomes "artistex".
    QTest::newRow("semicolons found in the first line")
        << QByteArray("Titre;Artiste,x;Prix\nA;B;1\n") << "" << false << 1 << 0 << ";"
        << QStringList{"titre", "artistex", "prix"}
        << Rows{{"Titre", "Artiste,x", "Prix"}, {"A", "B", "1"}} << 0;
    QTest::newRow("tabs found as $09")
        << QByteArray("a\tb\n1\t2\n") << "" << false << 1 << 0 << "$09" << QStringList{"a", "b"}
        << Rows{{"a", "b"}, {"1", "2"}} << 0;
    // Code 44 is the comma, so the semicolon is plain text here. A delimiter that was given is
    // used as it stands, without looking for a better one.
    QTest::newRow("delimiter given by code")
        << QByteArray("a;b,c\n") << "$44" << false << 1 << 0 << "$44" << QStringList{"ab", "c"}
        << Rows{{"a;b", "c"}} << 0;
    QTest::newRow("no delimiter found: one field a line")
        << QByteArray("alpha\nbeta gamma\n") << "" << false << 1 << 0 << "" << QStringList{"alpha"}
        << Rows{{"alpha"}, {"beta gamma"}} << 0;
    // The outer quotes go before the line is split, so "a;b" gives two fields. The last line, a
    // single quote, is left empty and fills both columns with empty cells.
    QTest::newRow("unquote whole lines, header too")
        << QByteArray("\"k1;k2\"\n\"a;b\"\n\"\n") << ";" << true << 1 << 0 << ";"
        << QStringList{"k1", "k2"} << Rows{{"k1", "k2"}, {"a", "b"}, {"", ""}} << 0;
    QTest::newRow("quoted lines kept whole without unquote")
        << QByteArray("\"a;b\"\n") << ";" << false << 0 << 0 << ";" << QStringList{""}
        << Rows{{"a;b"}} << 0;
    QTest::newRow("max lines 0 loads all")
        << QByteArray("h\n1\n2\n3\n4\n5\n6\n") << ";" << false << 1 << 0 << ";" << QStringList{"h"}
        << Rows{{"h"}, {"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}} << 0;
    // The limit counts lines of the file, not data rows: five lines are the header and the values
    // 1 to 4.
    QTest::newRow("max lines 5 counts the header line")
        << QByteArray("h\n1\n2\n3\n4\n5\n6\n") << ";" << false << 1 << 5 << ";" << QStringList{"h"}
        << Rows{{"h"}, {"1"}, {"2"}, {"3"}, {"4"}} << 0;
    // Lines before the header line are loaded as well, and a line with fewer fields than the
    // widest is filled up with empty cells.
    QTest::newRow("header on line 2")
        << QByteArray("report of May\nCode;Qty\nX1;3\n") << ";" << false << 2 << 0 << ";"
        << QStringList{"code", "qty"} << Rows{{"report of May", ""}, {"Code", "Qty"}, {"X1", "3"}}
        << 0;
    QTest::newRow("no header line") << QByteArray("X1;3\n") << ";" << false << 0 << 0 << ";"
                                    << QStringList{"", ""} << Rows{{"X1", "3"}} << 0;
    // The first line has six fields, and the last three are empty on both lines, so those columns
    // go. The empty second column stays because a filled one follows it, which keeps the column
    // numbers true to the file.
    QTest::newRow("empty trailing columns dropped, inner ones kept")
        << QByteArray("a;;c;;;\n1;;3;;;\n") << ";" << false << 1 << 0 << ";"
        << QStringList{"a", "", "c"} << Rows{{"a", "", "c"}, {"1", "", "3"}} << 0;
    // Dropping empty trailing columns stops at the first source column, so a file with lines but
    // no text still shows its two lines.
    QTest::newRow("the first column stays when all is empty")
        << QByteArray(";;\n;;\n") << ";" << false << 1 << 0 << ";" << QStringList{""}
        << Rows{{""}, {""}} << 0;
    QTest::newRow("a header beyond the data makes no column")
        << QByteArray("a;b;c\n1\n") << ";" << false << 0 << 0 << ";" << QStringList{"", "", ""}
        << Rows{{"a", "b", "c"}, {"1", "", ""}} << 0;
}

void TestBulkModel::loadText()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, delim);
    QFETCH(bool, unQuote);
    QFETCH(int, headerLine);
    QFETCH(int, maxLines);
    QFETCH(QString, delimAfter);
    QFETCH(QStringList, keys);
    QFETCH(Rows, lines);
    QFETCH(int, cutLine);

    BulkImporterModel m;
    m.fileName = BulkFixtures::writeFile(m_dir.path(), QStringLiteral("t.csv"), content);
    m.type = QStringLiteral("CSV");
    m.delim = delim;
    m.unQuote = unQuote;
    m.headerLine = headerLine;
    m.maxLines = maxLines;
    const BulkImporterModel::LoadReport report = m.load();
    QCOMPARE(m.delim, delimAfter);
    QCOMPARE(keysOf(m), keys);
    QCOMPARE(linesOf(m), lines);
    QCOMPARE(report.cutLine, cutLine);
    // The numbers are those of the lines in the file, counted from 1 with the header line
    // included.
    QStringList numbers;
    for (int i = 1; i <= lines.size(); ++i)
        numbers << QString::number(i);
    QCOMPARE(lineNumbers(m), numbers);
    QCOMPARE(m.tabName(), QString());
}

void TestBulkModel::loadTextCaptionsAndNames()
{
    // 300 fields a line: the first 201 are kept and the loss is reported; the last three
    // columns of the kept part are empty on every line and are not shown.
    QStringList header;
    QStringList data;
    QStringList wide;
    for (int c = 0; c < 300; ++c) {
        header << QStringLiteral("H%1").arg(c + 1);
        // The data line has 300 fields, but those after 198 are empty.
        data << (c < 198 ? QString::number(c + 1) : QString());
        wide << QString::number(c + 1);
    }
    header = header.mid(0, 198);
    const QByteArray content =
        (header.join(';') + "\n" + data.join(';') + "\n" + wide.join(';') + "\n").toUtf8();

    BulkImporterModel m;
    m.fileName = BulkFixtures::writeFile(m_dir.path(), QStringLiteral("wide.csv"), content);
    m.delim = QStringLiteral(";");
    // Two lines leave the wide third line out. No cut is reported although the data line has 300
    // fields, because what lies beyond the kept columns is empty there and nothing is lost.
    m.maxLines = 2;
    BulkImporterModel::LoadReport report = m.load();
    QCOMPARE(m.columnCount(), 1 + 198);
    QCOMPARE(report.cutLine, 0);
    QCOMPARE(m.column(0).name, QStringLiteral("Col_NumLigne"));
    QCOMPARE(m.column(1).name, QStringLiteral("Col_A"));
    QCOMPARE(m.column(1).caption, QStringLiteral("A.1 H1"));
    // Column names use spreadsheet letters: Z is column 26, AA 27 and AB 28. The caption adds the
    // column number and the header text.
    QCOMPARE(m.column(28).name, QStringLiteral("Col_AB"));
    QCOMPARE(m.column(28).caption, QStringLiteral("AB.28 H28"));

    m.maxLines = 0;
    report = m.load();
    QCOMPARE(m.columnCount(), 1 + BulkImporterModel::TextColumnCount);
    QCOMPARE(report.cutLine, 3);
    QCOMPARE(report.cutColumn, 300);
    QCOMPARE(m.cell(3, 201), QStringLiteral("201"));
    // 201 is 7 times 26 plus 19, which gives the letters G and S. This column has no header text,
    // so the caption ends with the blank that would come before it.
    QCOMPARE(m.column(201).caption, QStringLiteral("GS.201 "));
}

// The same empty file fails at two different points: with no delimiter given there is no first
// line to search for one, and with a delimiter given the header line is missing. The blank after
// the line number in the expected text makes the whole number match.
void TestBulkModel::loadTextErrors_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("delim");
    QTest::addColumn<int>("headerLine");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty file, delimiter to find") << QByteArray() << "" << 1 << "est vide";
    QTest::newRow("empty file, header line 1")
        << QByteArray() << ";" << 1 << QString::fromUtf8("La ligne d'en-tête 1 ");
    QTest::newRow("header past the end")
        << QByteArray("a;b\n1;2\n") << "" << 3 << QString::fromUtf8("La ligne d'en-tête 3 ");
}

void TestBulkModel::loadTextErrors()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, delim);
    QFETCH(int, headerLine);
    QFETCH(QString, message);
    BulkImporterModel m;
    m.fileName = BulkFixtures::writeFile(m_dir.path(), QStringLiteral("bad.csv"), content);
    m.delim = delim;
    m.headerLine = headerLine;
    // A failed load is reported by an exception, and the catch also compares the message, which
    // names the cause. If load() returns normally, QFAIL ends the test.
    try {
        m.load();
        QFAIL("the load should fail");
    } catch (const BulkImporterError &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    // A load that throws leaves no half-built grid behind.
    QCOMPARE(m.columnCount(), 0);
}

void TestBulkModel::loadTextMissingFileLoadsNothing()
{
    BulkImporterModel m;
    loadGrid(m, m_dir.path(), "a;b\n1;2\n");
    // Proves that there was a grid, so the zeros below show that loading the missing file emptied
    // it. That load doesn't throw.
    QVERIFY(m.rowCount() > 0);
    m.fileName = m_dir.filePath(QStringLiteral("missing.csv"));
    m.load();
    QCOMPARE(m.columnCount(), 0);
    QCOMPARE(m.rowCount(), 0);
    // An empty name leaves the grid as it is.
    loadGrid(m, m_dir.path(), "a;b\n1;2\n");
    m.fileName.clear();
    m.load();
    // The key row plus two lines.
    QCOMPARE(m.rowCount(), 3);
}

void TestBulkModel::loadWorkbook_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<int>("headerLine");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<Rows>("lines");

    // The cells as they are written to the sheet. The expected rows replace the middle one because
    // the load trims "  Song A\t" to "Song A".
    const Rows sales{{"Titre", "Artiste", QString::fromUtf8("Prix (€)")},
                     {"  Song A\t", "X", "1,5"},
                     {"Song B", "", "2"}};
    QTest::newRow("first sheet when no tab named")
        << "" << 1 << 0 << "Ventes" << QStringList{"titre", "artiste", "prix"}
        << Rows{sales[0], {"Song A", "X", "1,5"}, sales[2]};
    QTest::newRow("unknown tab gives the first sheet")
        << "Nope" << 1 << 0 << "Ventes" << QStringList{"titre", "artiste", "prix"}
        << Rows{sales[0], {"Song A", "X", "1,5"}, sales[2]};
    // The first row of this sheet has one cell and is padded to four. The empty second and third
    // columns stay, with empty keys, since Qty follows them.
    QTest::newRow("named tab, header line 2")
        << "Notes" << 2 << 0 << "Notes" << QStringList{"code", "", "", "qty"}
        << Rows{{"Report", "", "", ""}, {"Code", "", "", "Qty"}, {"A1", "", "", "7"}};
    QTest::newRow("max lines 2") << "" << 1 << 2 << "Ventes"
                                 << QStringList{"titre", "artiste", "prix"}
                                 << Rows{sales[0], {"Song A", "X", "1,5"}};
    QTest::newRow("empty sheet") << "Vide" << 1 << 0 << "Vide" << QStringList{} << Rows{};
}

void TestBulkModel::loadWorkbook()
{
    QFETCH(QString, tab);
    QFETCH(int, headerLine);
    QFETCH(int, maxLines);
    QFETCH(QString, loaded);
    QFETCH(QStringList, keys);
    QFETCH(Rows, lines);

    const QString path = BulkFixtures::writeWorkbook(
        m_dir.path(), QStringLiteral("book.xlsx"),
        {{QStringLiteral("Ventes"),
          {{"Titre", "Artiste", QString::fromUtf8("Prix (€)")},
           {"  Song A\t", "X", "1,5"},
           {"Song B", "", "2"}}},
         {QStringLiteral("Notes"), {{"Report"}, {"Code", "", "", "Qty"}, {"A1", "", "", "7"}}},
         {QStringLiteral("Vide"), {}}});
    BulkImporterModel m;
    m.fileName = path;
    m.type = QStringLiteral("XLS");
    m.xlsTab = tab;
    m.headerLine = headerLine;
    m.maxLines = maxLines;
    m.load();
    QCOMPARE(m.sheetNames(), (QStringList{"Ventes", "Notes", "Vide"}));
    QCOMPARE(m.tabName(), loaded);
    QCOMPARE(keysOf(m), keys);
    QCOMPARE(linesOf(m), lines);
    // Checks the caption of the last source column up to its first blank, "C.3" for three keys.
    // ColumnLetters counts from 0, hence the minus 1. The empty sheet has no source column to ask
    // about.
    if (!keys.isEmpty())
        QCOMPARE(m.column(keys.size()).caption.section(QLatin1Char(' '), 0, 0),
                 ColumnLetters(int(keys.size()) - 1) + QLatin1Char('.') +
                     QString::number(keys.size()));
}

void TestBulkModel::loadWorkbookFailureKeepsNothing()
{
    BulkImporterModel m;
    // A good grid is loaded first, so that the row count of 0 below shows that the failed load
    // removed it.
    loadGrid(m, m_dir.path(), "a;b\n1;2\n");
    m.fileName = BulkFixtures::writeFile(m_dir.path(), QStringLiteral("fake.xlsx"), "not a book");
    m.type = QStringLiteral("XLS");
    QVERIFY_THROWS_EXCEPTION(std::exception, m.load());
    QCOMPARE(m.rowCount(), 0);
    QCOMPARE(m.tabName(), QString());
}

// The type FIX is accepted without an exception, but loading it empties the grid that was there.
void TestBulkModel::fixedKindLoadsNothing()
{
    BulkImporterModel m;
    loadGrid(m, m_dir.path(), "a;b\n1;2\n");
    m.type = QStringLiteral("FIX");
    m.load();
    QCOMPARE(m.columnCount(), 0);
}

// Keys are settled from left to right: the first holder keeps its key, and a later one gets the
// lowest number not yet taken. Empty keys are first named "col".
void TestBulkModel::makeHeadersUnique_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("case makes one key")
        << QByteArray("Total;total") << QStringList{"total", "total1"};
    QTest::newRow("empty keys") << QByteArray("(€);;x") << QStringList{"col", "col1", "x"};
    // The third key can't become "a1", which the second column already holds, so it takes "a2" and
    // the fourth "a3".
    QTest::newRow("numbered key already taken")
        << QByteArray("a;a1;a;a") << QStringList{"a", "a1", "a2", "a3"};
    // The second column has become "a1" by the time the real "a1" is reached. That one then gets a
    // number added to its own text and ends as "a11".
    QTest::newRow("suffix on a suffixed key")
        << QByteArray("a;a;a1") << QStringList{"a", "a1", "a11"};
    QTest::newRow("col taken first") << QByteArray("col;;") << QStringList{"col", "col1", "col2"};
}

void TestBulkModel::makeHeadersUnique()
{
    QFETCH(QByteArray, header);
    QFETCH(QStringList, keys);
    BulkImporterModel m;
    // The second line puts a z in the last column. Without it, a header such as "col;;" would lose
    // its empty trailing columns on loading and there would be fewer keys to check.
    loadGrid(m, m_dir.path(), header + "\n" + QByteArray(keys.size() - 1, ';') + "z\n");
    m.makeHeadersUnique();
    QCOMPARE(keysOf(m), keys);
}

// Expected texts are compared character by character: members in column order, no blanks between
// them, and values written as strings even when they look like numbers.
void TestBulkModel::rowJson_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("json");
    QTest::newRow("quote and empty")
        << QStringList{"title", "isrc"} << QStringList{"Say \"yes\"", ""}
        << "{\"title\":\"Say \\\"yes\\\"\",\"isrc\":\"\"}";
    QTest::newRow("backslash doubled")
        << QStringList{"path"} << QStringList{"C:\\temp"} << "{\"path\":\"C:\\\\temp\"}";
    QTest::newRow("line break") << QStringList{"t"} << QStringList{"a\r\nb"}
                                << "{\"t\":\"a\\r\\nb\"}";
    QTest::newRow("tab, backspace, form feed")
        << QStringList{"t"} << QStringList{"\t\b\f"} << "{\"t\":\"\\t\\b\\f\"}";
    QTest::newRow("other control character")
        << QStringList{"t"} << QStringList{QString(QChar(1))} << "{\"t\":\"\\u0001\"}";
    QTest::newRow("key escaped") << QStringList{"a\"b\\c"} << QStringList{"1"}
                                 << "{\"a\\\"b\\\\c\":\"1\"}";
    QTest::newRow("slash and accents unchanged")
        << QStringList{"k"} << QStringList{QString::fromUtf8("é/ü")}
        << QString::fromUtf8("{\"k\":\"é/ü\"}");
}

void TestBulkModel::rowJson()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, cells);
    QFETCH(QString, json);
    BulkImporterModel m;
    // The file serves just to get a grid of the right width; text in the last column keeps the
    // empty ones before it. Two keys give ";k" and ";v".
    loadGrid(m, m_dir.path(),
             QByteArray(keys.size() - 1, ';') + "k\n" + QByteArray(keys.size() - 1, ';') + "v\n");
    QCOMPARE(m.columnCount(), keys.size() + 1);
    for (int c = 0; c < keys.size(); ++c) {
        // Row 0 takes the keys and row 2, the second line of the file, the values. Row 1 is the
        // header line as loaded and plays no part in the JSON.
        m.setCell(0, c + 1, keys.at(c));
        m.setCell(2, c + 1, cells.at(c));
    }
    QCOMPARE(m.rowJson(2), json);
}

void TestBulkModel::rowJsonIsValidForAnyText_data()
{
    QTest::addColumn<QString>("text");
    QString controls;
    // Starts at 0, so the text includes a zero character, which a QString holds like any other.
    for (int c = 0; c < 32; ++c)
        controls += QChar(c);
    QTest::newRow("every control character") << controls;
    QTest::newRow("quotes and backslashes") << "\\\"\\\\\"\"";
    // Unless its quotes are escaped, this text would close the string and the object and begin
    // another one.
    QTest::newRow("json-looking text") << "\"},{\"x\":\"";
    QTest::newRow("unicode") << QString::fromUtf8("日本語 € ☃");
    QTest::newRow("empty") << "";
}

// Reads the JSON back with Qt's parser. The text is used once as a key and once as a value, so
// escaping is checked in both places.
void TestBulkModel::rowJsonIsValidForAnyText()
{
    QFETCH(QString, text);
    BulkImporterModel m;
    loadGrid(m, m_dir.path(), "k1;k2\nv1;v2\n");
    m.setCell(0, 1, text);
    m.setCell(0, 2, QStringLiteral("plain"));
    m.setCell(2, 1, QStringLiteral("x"));
    m.setCell(2, 2, text);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(m.rowJson(2).toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject object = doc.object();
    // Two members show that neither key swallowed the other and that no text turned into extra
    // members.
    QCOMPARE(object.size(), 2);
    QCOMPARE(object.value(text).toString(), QStringLiteral("x"));
    QCOMPARE(object.value(QStringLiteral("plain")).toString(), text);
}

void TestBulkModel::runImport_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("headerLine");
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QStringList>("json");
    QTest::newRow("header line 1: from line 2")
        << QByteArray("a;b\n1;2\n3;4\n") << 1 << QList<int>{1, 2}
        << QStringList{"{\"a\":\"1\",\"b\":\"2\"}", "{\"a\":\"3\",\"b\":\"4\"}"};
    QTest::newRow("header line 2") << QByteArray("x\na;b\n1;2\n") << 2 << QList<int>{1}
                                   << QStringList{"{\"a\":\"1\",\"b\":\"2\"}"};
    // Without a header line both keys are empty, so the row's JSON repeats the empty name.
    QTest::newRow("no header line: every line")
        << QByteArray("1;2\n") << 0 << QList<int>{1} << QStringList{"{\"\":\"1\",\"\":\"2\"}"};
    QTest::newRow("header only") << QByteArray("a;b\n") << 1 << QList<int>{} << QStringList{};
}

void TestBulkModel::runImport()
{
    QFETCH(QByteArray, content);
    QFETCH(int, headerLine);
    QFETCH(QList<int>, numbers);
    QFETCH(QStringList, json);
    BulkImporterModel m;
    // Must come before loadGrid(), because the load takes the keys from this line.
    m.headerLine = headerLine;
    loadGrid(m, m_dir.path(), content);
    Run run;
    QList<int> progress;
    const int sent = m.runImport(
        [&](const QString &file, const QString &tab) {
            // Just the file name is recorded, as the temporary directory differs from run to run.
            // A text file has no tab, hence the empty brackets expected below.
            run.events << QStringLiteral("start %1 [%2]").arg(QFileInfo(file).fileName(), tab);
        },
        [&](int n, const QString &row) {
            run.numbers << n;
            run.json << row;
        },
        [&](bool ok) {
            run.events << (ok ? QStringLiteral("stop ok") : QStringLiteral("stop failed"));
        },
        [&](int n) { progress << n; });
    QCOMPARE(sent, numbers.size());
    // Holds for the header-only file too: a run with no rows still calls start and ends with a
    // successful stop.
    QCOMPARE(run.events, (QStringList{"start grid.csv []", "stop ok"}));
    QCOMPARE(run.numbers, numbers);
    QCOMPARE(run.json, json);
    // Progress receives the same numbers as the post callback, one call for each row sent.
    QCOMPARE(progress, numbers);
}

void TestBulkModel::runErrorEndsTheRunWithFailure()
{
    BulkImporterModel m;
    loadGrid(m, m_dir.path(), "a\n1\n2\n3\n");
    QStringList events;
    auto start = [&](const QString &, const QString &) { events << "start"; };
    auto stop = [&](bool ok) { events << (ok ? "stop ok" : "stop failed"); };
    // Fails on the second of three rows. The third must not be posted, stop must be told false,
    // and the exception must still reach the caller.
    auto failingPost = [&](int n, const QString &) {
        events << QStringLiteral("post %1").arg(n);
        if (n == 2)
            throw std::runtime_error("post failed");
    };
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, m.runImport(start, failingPost, stop));
    QCOMPARE(events, (QStringList{"start", "post 1", "post 2", "stop failed"}));

    // A start that fails opened nothing: no stop follows.
    events.clear();
    auto failingStart = [&](const QString &, const QString &) {
        events << "start";
        throw std::runtime_error("start failed");
    };
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             m.runImport(
                                 failingStart, [](int, const QString &) {}, stop));
    QCOMPARE(events, QStringList{"start"});

    // Nothing loaded, or the load failed, or the file was forgotten: nothing is called, so no
    // empty batch is recorded.
    BulkImporterModel empty;
    events.clear();
    QVERIFY_THROWS_EXCEPTION(BulkImporterError, empty.runImport(start, failingPost, stop));
    m.clear();
    QVERIFY_THROWS_EXCEPTION(BulkImporterError, m.runImport(start, failingPost, stop));
    // The empty file makes load() throw, so the model has a file name but no grid. The run must
    // refuse in that state as well.
    m.fileName = BulkFixtures::writeFile(m_dir.path(), QStringLiteral("gone.csv"), QByteArray());
    QVERIFY_THROWS_EXCEPTION(BulkImporterError, m.load());
    QVERIFY_THROWS_EXCEPTION(BulkImporterError, m.runImport(start, failingPost, stop));
    QCOMPARE(events, QStringList{});
}

void TestBulkModel::interruptedRunEndsAsFailed()
{
    BulkImporterModel m;
    loadGrid(m, m_dir.path(), "a\n1\n2\n3\n");
    QStringList events;
    // The last callback asks whether to break off. It answers yes once start and two posts are
    // recorded, which makes three events, so the third row is not sent. An interruption does not
    // throw: the run returns 2 and reports a failed stop. The empty braces stand for no progress
    // callback.
    int sent = m.runImport([&](const QString &, const QString &) { events << "start"; },
                           [&](int n, const QString &) { events << QStringLiteral("post %1").arg(n); },
                           [&](bool ok) { events << (ok ? "stop ok" : "stop failed"); }, {},
                           [&] { return events.size() == 3; });
    QCOMPARE(sent, 2);
    QVERIFY(m.lastRunInterrupted());
    QCOMPARE(events, (QStringList{"start", "post 1", "post 2", "stop failed"}));
    // The next run starts afresh.
    events.clear();
    sent = m.runImport([&](const QString &, const QString &) {}, [](int, const QString &) {},
                       [&](bool ok) { events << (ok ? "stop ok" : "stop failed"); });
    // All three rows go out again, so the run starts from the first row and does not resume after
    // the second.
    QCOMPARE(sent, 3);
    QVERIFY(!m.lastRunInterrupted());
    QCOMPARE(events, QStringList{"stop ok"});
}

void TestBulkModel::contentMismatch_data()
{
    QTest::addColumn<QString>("kind"); // what the file holds
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("message"); // part of it; empty when none
    QTest::newRow("text read as text") << "text" << "CSV" << "";
    QTest::newRow("workbook read as workbook") << "xlsx" << "XLS" << "";
    QTest::newRow("workbook read as text") << "xlsx" << "CSV" << "est un classeur";
    QTest::newRow("old workbook read as text") << "xls" << "CSV" << "est un classeur";
    QTest::newRow("text read as workbook") << "text" << "XLS" << "n'est pas un classeur";
    QTest::newRow("fixed width of a workbook") << "xlsx" << "FIX" << "est un classeur";
}

// The file names contradict the contents on purpose, a workbook called named.csv and a text called
// named.xlsx, so a check that trusted the extension would fail.
void TestBulkModel::contentMismatch()
{
    QFETCH(QString, kind);
    QFETCH(QString, type);
    QFETCH(QString, message);
    QString path;
    if (kind == QLatin1String("xlsx"))
        path = BulkFixtures::writeWorkbook(m_dir.path(), QStringLiteral("named.csv"),
                                           {{QStringLiteral("S"), {{"a"}}}});
    else if (kind == QLatin1String("xls"))
        path = BulkFixtures::writeFile(m_dir.path(), QStringLiteral("old.txt"),
                                       QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    else
        path = BulkFixtures::writeFile(m_dir.path(), QStringLiteral("named.xlsx"), "a;b\n");
    const QString found = BulkImporterModel::contentMismatch(path, type);
    if (message.isEmpty())
        QCOMPARE(found, QString());
    else
        QVERIFY2(found.contains(message), qPrintable(found));
}

void TestBulkModel::loadStatus_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<QString>("status");
    // The status names the full count of 5000, so lines beyond the limit still have to be counted
    // even though they aren't loaded.
    QTest::newRow("cut by the limit") << 5000 << 300
                                      << QString::fromUtf8("300 lignes chargées sur 5 000");
    QTest::newRow("all lines") << 12 << 300 << QString::fromUtf8("12 lignes chargées");
    QTest::newRow("no limit") << 5000 << 0 << QString::fromUtf8("5 000 lignes chargées");
    // A limit that is just reached cuts nothing, so the shorter wording applies.
    QTest::newRow("limit equal to the lines") << 300 << 300
                                              << QString::fromUtf8("300 lignes chargées");
}

void TestBulkModel::loadStatus()
{
    QFETCH(int, lines);
    QFETCH(int, maxLines);
    QFETCH(QString, status);
    QByteArray content("h;v\n");
    // Starts at 1 because the header is already one line: a count of 12 gives the header and
    // eleven data lines.
    for (int i = 1; i < lines; ++i)
        content += "x;" + QByteArray::number(i) + '\n';
    BulkImporterModel m;
    m.maxLines = maxLines;
    loadGrid(m, m_dir.path(), content);
    // loadGrid() drops the report of its own load, so the same file is loaded a second time to get
    // one.
    const BulkImporterModel::LoadReport report = m.load();
    QCOMPARE(BulkImporterModel::loadStatus(report), status);
    QCOMPARE(m.rowCount() - 1, maxLines >= 1 ? std::min(lines, maxLines) : lines);
}

void TestBulkModel::windows1252FoundPastTheFirstBlock()
{
    // The file is read in blocks: a byte that is not UTF-8 far into it makes the whole file
    // Windows-1252, without the lines read before coming twice.
    QByteArray content("Titre;Prix\n");
    // Fills 3 MiB with plain ASCII, which is valid in both encodings, so the first byte that
    // decides between them comes several blocks in.
    while (content.size() < 3 * 1024 * 1024)
        content += "Chanson;12\n";
    content += "Caf\xe9;3\n";
    const int lines = int(content.count('\n'));
    BulkImporterModel m;
    loadGrid(m, m_dir.path(), content);
    // Lifts the line limit so that this second load brings in the last line, the one with the
    // accent.
    m.maxLines = 0;
    m.load();
    // If the reading began again without dropping the lines already taken as UTF-8, this count
    // would be too high.
    QCOMPARE(m.rowCount() - 1, lines);
    QCOMPARE(m.cell(lines, 1), QString::fromUtf8("Café"));
    QCOMPARE(m.cell(1, 1), QStringLiteral("Titre"));
    QCOMPARE(m.cell(0, 1), QStringLiteral("titre"));
}

// The col value is the grid's column number, which counts source columns from 1. The key is the
// one now in row 0, so an edit made after loading shows in the line.
void TestBulkModel::copyDefinition_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("line");
    QTest::newRow("first source column") << 1 << "titre"
                                         << "<field name=\"\" col=\"1\" ghregex=\"titre\" />";
    QTest::newRow("second") << 2 << "artiste"
                            << "<field name=\"\" col=\"2\" ghregex=\"artiste\" />";
    // Quotes, angle brackets and the ampersand would break the attribute, so they are written as
    // entities.
    QTest::newRow("edited key escaped")
        << 2 << "a\"<b>&"
        << "<field name=\"\" col=\"2\" ghregex=\"a&quot;&lt;b&gt;&amp;\" />";
}

void TestBulkModel::copyDefinition()
{
    QFETCH(int, column);
    QFETCH(QString, key);
    QFETCH(QString, line);
    BulkImporterModel m;
    loadGrid(m, m_dir.path(), "Titre;Artiste\n");
    m.setCell(0, column, key);
    QCOMPARE(m.copyDefinition(column), line);
}

void TestBulkModel::settingsRoundTrip()
{
    const QString ini = m_dir.filePath(QStringLiteral("settings.ini"));
    {
        // The inner block ends the first QSettings, which writes its values to the file before the
        // second one opens it.
        QSettings storage(ini, QSettings::IniFormat);
        BulkImporterModel m;
        m.delim = QStringLiteral("$09");
        m.giveUpAfter = QStringLiteral("12");
        m.headerLine = 3;
        // 0 is a real value meaning no limit, so restoring must not take it for a missing one and
        // put the default back.
        m.maxLines = 0;
        m.fileName = QStringLiteral("/data/report.txt");
        m.type = QStringLiteral("FIX");
        m.unQuote = true;
        // Set so that the empty tab checked after restoring proves that it is left out of the
        // saved settings.
        m.xlsTab = QStringLiteral("not kept");
        m.saveSettings(storage);
    }
    QSettings storage(ini, QSettings::IniFormat);
    // The stored names are checked as well, because a renamed entry would no longer find the
    // values that users have already saved.
    QCOMPARE(storage.value(QStringLiteral("BulkImporter/EDelim.Text")).toString(),
             QStringLiteral("$09"));
    QCOMPARE(storage.value(QStringLiteral("BulkImporter/EHeaderH.Value")).toInt(), 3);
    BulkImporterModel m;
    m.restoreSettings(storage);
    QCOMPARE(m.delim, QStringLiteral("$09"));
    QCOMPARE(m.giveUpAfter, QStringLiteral("12"));
    QCOMPARE(m.headerLine, 3);
    QCOMPARE(m.maxLines, 0);
    QCOMPARE(m.fileName, QStringLiteral("/data/report.txt"));
    QCOMPARE(m.type, QStringLiteral("FIX"));
    QCOMPARE(m.unQuote, true);
    QCOMPARE(m.xlsTab, QString());

    // Nothing stored: the defaults stay.
    QSettings blank(m_dir.filePath(QStringLiteral("blank.ini")), QSettings::IniFormat);
    BulkImporterModel fresh;
    fresh.restoreSettings(blank);
    QCOMPARE(fresh.maxLines, BulkImporterModel::DefaultMaxLines);
    QCOMPARE(fresh.headerLine, 1);
}

// Runs the tests without a GUI application. The moc file is included below because the class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestBulkModel)
#include "tst_model.moc"
