/*
 * Checks that values written into an .xlsx land where they should and that the rest of the package
 * stays as it was. The helpers build zip packages from XML constants and read their entries back,
 * both as stored bytes and as content. One group of tests feeds XML fragments straight to the
 * patch functions for sheets, styles, the calculation chain and relationships. The other group
 * drives XlsxPatcher on files in temporary folders: queue writes, call save, then inspect the
 * package with rawEntries, Workbook or an openpyxl script. The last tests cover refusals and check
 * that the file on disk keeps its bytes.
 */
#include "platform/workbook/stylepatch.h"
#include "platform/workbook/workbook.h"
#include "platform/workbook/workbookerror.h"
#include "platform/workbook/xlsxpatch.h"
#include "platform/workbook/xlsxpatcher.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>
#include <zip.h>

using namespace wb;

namespace {

// Rows and columns count from zero, so number(1, 4, 5) writes 5 into E2 and number(9, 27, 1)
// writes 1 into AB10.
CellWrite number(int row, int column, double value, bool highlight = false)
{
    CellWrite w;
    w.row = row;
    w.column = column;
    w.number = value;
    w.highlight = highlight;
    return w;
}

// Sets isText, which makes the patch write an inline string (t="inlineStr") rather than a v
// element. The highlight flag is not set here.
CellWrite text(int row, int column, const QString &value)
{
    CellWrite w;
    w.row = row;
    w.column = column;
    w.isText = true;
    w.text = value;
    return w;
}

// Highlighted copies are numbered from 100 on, so that a test sees which format was copied.
int copyOf(int xf)
{
    // A cell without an s attribute counts as format 0 and so ends up as 100, while s="3" becomes
    // 103.
    return 100 + xf;
}

using Entries = QList<QPair<QByteArray, QByteArray>>;

// Writes the entries in list order, which saveInPlace relies on when it compares the order of
// names. A failing QVERIFY in here returns from this helper only, not from the test that called
// it.
void makeZip(const QString &path, const Entries &entries)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(z);
    for (const auto &e : entries) {
        // The last argument 0 leaves the buffer with its owner: libzip neither copies nor frees
        // it. The bytes are read when the archive is closed, so entries has to stay alive until
        // then.
        zip_source_t *src =
            zip_source_buffer(z, e.second.constData(), zip_uint64_t(e.second.size()), 0);
        QVERIFY(zip_file_add(z, e.first.constData(), src, ZIP_FL_OVERWRITE) >= 0);
    }
    // libzip puts the file on disk only at this point, so an error in writing or in a source shows
    // up here rather than in the loop.
    QVERIFY(zip_close(z) == 0);
}

// Keeping both forms lets a test tell an entry that was copied as it stood from one that was
// unpacked and compressed again with the same content.
struct RawEntry
{
    QByteArray name;
    QByteArray compressed; // the stored bytes as they are in the file
    QByteArray data;
};

// The entries of a zip in their order, with their stored (compressed) bytes.
QList<RawEntry> rawEntries(const QString &path)
{
    QList<RawEntry> out;
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    // A file that can't be opened gives an empty list, which callers then see as a mismatch in the
    // entry names.
    if (!z)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        RawEntry e;
        e.name = st.name;
        // Each entry is read twice, first as stored and then unpacked. The buffer is sized from
        // comp_size or size to match, since the two lengths differ for a deflated entry.
        for (const bool compressed : {true, false}) {
            zip_file_t *f = zip_fopen_index(z, zip_uint64_t(i), compressed ? ZIP_FL_COMPRESSED : 0);
            QByteArray bytes(qsizetype(compressed ? st.comp_size : st.size), '\0');
            zip_fread(f, bytes.data(), zip_uint64_t(bytes.size()));
            zip_fclose(f);
            (compressed ? e.compressed : e.data) = bytes;
        }
        out << e;
    }
    // Nothing was changed, so the archive is closed without the writing step of zip_close.
    zip_discard(z);
    return out;
}

// The Override for /xl/calcChain.xml must disappear together with that part, otherwise the package
// would declare a part it doesn't hold. saveInPlace checks this.
const QByteArray ContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/><Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/></Types>)";
const QByteArray RootRels =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
const QByteArray WorkbookXml =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Ventes" sheetId="1" r:id="rId1"/></sheets></workbook>)";
// rId4 is the second place that points to the calculation chain, so dropping the part means
// editing this entry too.
const QByteArray WorkbookRels =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain" Target="calcChain.xml"/></Relationships>)";
// B1 holds a shared string in the percent format 1, C1 a formula, A2 the number 12 with the
// grey fill of format 2, row 3 is empty.
const QByteArray SheetXml =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><dimension ref="A1:C2"/><sheetData><row r="1"><c r="B1" s="1" t="s"><v>0</v></c><c r="C1"><f>1+1</f><v>2</v></c></row><row r="2"><c r="A2" s="2"><v>12</v></c></row><row r="3"/></sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>)";
// There are three cell formats, 0 to 2, and a single font 0. The first highlighted copy therefore
// gets index 3 and its font gets index 1; the numbers expected in styles and saveInPlace follow
// from these counts.
const QByteArray StylesXml =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="0.0%"/></numFmts><fonts count="1"><font><sz val="11"/><color theme="1"/><name val="Calibri"/></font></fonts><fills count="3"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill><fill><patternFill patternType="solid"><fgColor rgb="FFDDDDDD"/></patternFill></fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/><xf numFmtId="0" fontId="0" fillId="2" borderId="0" xfId="0" applyFill="1"/></cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>)";
const QByteArray SharedStrings =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="1" uniqueCount="1"><si><t>Titre</t></si></sst>)";
// C1 is the only entry, so overwriting that one formula leaves the chain empty and makes the whole
// part go.
const QByteArray CalcChain =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<calcChain xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><c r="C1" i="1"/></calcChain>)";

// The byte arrays are implicitly shared with the constants above, so tests can compare against
// those constants afterwards.
Entries sampleWorkbook()
{
    return {{"[Content_Types].xml", ContentTypes}, {"_rels/.rels", RootRels},
            {"xl/workbook.xml", WorkbookXml},      {"xl/_rels/workbook.xml.rels", WorkbookRels},
            {"xl/worksheets/sheet1.xml", SheetXml}, {"xl/styles.xml", StylesXml},
            {"xl/sharedStrings.xml", SharedStrings}, {"xl/calcChain.xml", CalcChain}};
}

} // namespace

// Qt Test calls the private slots one by one, and a slot ending in _data fills the table for the
// slot of the same name. No state is kept in the class: each test builds its own XML or its own
// temporary folder.
class TestPatcher : public QObject
{
    Q_OBJECT

private slots:
    void sheet_data();
    void sheet();
    void sharedFormulaMasterRefused();
    void numbers_data();
    void numbers();
    void styles();
    void calcChain_data();
    void calcChain();
    void removeElements();
    void saveInPlace();
    void independentReader();
    void refusesOtherFormats_data();
    void refusesOtherFormats();
    void failedWriteKeepsOriginal();
};

// Each row gives the sheetData fragment, the writes in the order they were queued, the fragment
// expected back, and the references of the cells whose formula was dropped.
void TestPatcher::sheet_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<CellWrite>>("writes");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("formulas");

    QTest::newRow("replace keeps the rest")
        << QByteArray(R"(<sheetData><row r="1" spans="1:2"><c r="A1" s="3"><v>1</v></c><c r="B1" t="s"><v>4</v></c></row></sheetData>)")
        << QList<CellWrite>{number(0, 0, 7)}
        << QByteArray(R"(<sheetData><row r="1" spans="1:2"><c r="A1" s="3"><v>7</v></c><c r="B1" t="s"><v>4</v></c></row></sheetData>)")
        << QStringList();
    // The second cell has no s attribute, so format 0 is the one copied and an s="100" is added to
    // it.
    QTest::newRow("highlight copies the cell's format")
        << QByteArray(R"(<sheetData><row r="1"><c r="A1" s="3"/><c r="B1"/></row></sheetData>)")
        << QList<CellWrite>{number(0, 0, 1, true), number(0, 1, 2, true)}
        << QByteArray(R"(<sheetData><row r="1"><c r="A1" s="103"><v>1</v></c><c r="B1" s="100"><v>2</v></c></row></sheetData>)")
        << QStringList();
    // The writes arrive as E, A, C on purpose: the output has to be A2 to E2 in ascending columns
    // whatever the order of the calls, as the file format wants it.
    QTest::newRow("cells inserted in column order")
        << QByteArray(R"(<sheetData><row r="2"><c r="B2"><v>1</v></c><c r="D2"><v>2</v></c></row></sheetData>)")
        << QList<CellWrite>{number(1, 4, 5), number(1, 0, 3), number(1, 2, 4)}
        << QByteArray(R"(<sheetData><row r="2"><c r="A2"><v>3</v></c><c r="B2"><v>1</v></c><c r="C2"><v>4</v></c><c r="D2"><v>2</v></c><c r="E2"><v>5</v></c></row></sheetData>)")
        << QStringList();
    // Covers the three places for a new row: before the first (1), between two (3) and after the
    // last (7).
    QTest::newRow("rows inserted in row order")
        << QByteArray(R"(<sheetData><row r="2"><c r="A2"><v>1</v></c></row><row r="5"><c r="A5"><v>2</v></c></row></sheetData>)")
        << QList<CellWrite>{number(6, 0, 9), number(0, 1, 7), number(2, 0, 8)}
        << QByteArray(R"(<sheetData><row r="1"><c r="B1"><v>7</v></c></row><row r="2"><c r="A2"><v>1</v></c></row><row r="3"><c r="A3"><v>8</v></c></row><row r="5"><c r="A5"><v>2</v></c></row><row r="7"><c r="A7"><v>9</v></c></row></sheetData>)")
        << QStringList();
    // New cells in a row with its own format inherit it: A3 takes s="4", and the highlighted B3
    // takes the copy of 4, which is 104. The self-closing row has to be opened to hold them, and
    // its attributes, even the blank before the slash, stay.
    QTest::newRow("empty row opened, row format taken")
        << QByteArray(R"(<sheetData><row r="3" s="4" customFormat="1" /></sheetData>)")
        << QList<CellWrite>{number(2, 0, 1), number(2, 1, 2, true)}
        << QByteArray(R"(<sheetData><row r="3" s="4" customFormat="1" ><c r="A3" s="4"><v>1</v></c><c r="B3" s="104"><v>2</v></c></row></sheetData>)")
        << QStringList();
    QTest::newRow("empty sheetData opened")
        << QByteArray(R"(<sheetData/>)") << QList<CellWrite>{number(0, 0, 1)}
        << QByteArray(R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>)")
        << QStringList();
    // Without r attributes the position counts: the second c of the first row is B1 and the second
    // row is row 2. Only the rewritten cells gain an r, and their neighbours stay without one.
    QTest::newRow("cells and rows without r counted by position")
        << QByteArray(R"(<sheetData><row><c><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c></row></sheetData>)")
        << QList<CellWrite>{number(0, 1, 9), number(1, 0, 8)}
        << QByteArray(R"(<sheetData><row><c><v>1</v></c><c r="B1"><v>9</v></c></row><row><c r="A2"><v>8</v></c></row></sheetData>)")
        << QStringList();
    // New elements must carry the prefix of the sheet's own, x: here. Without it they would fall
    // outside the namespace and no reader would see them as cells.
    QTest::newRow("prefixed elements")
        << QByteArray(R"(<x:sheetData><x:row r="1"><x:c r="A1"><x:v>1</x:v></x:c></x:row></x:sheetData>)")
        << QList<CellWrite>{number(0, 0, 2), text(0, 1, QStringLiteral("a"))}
        << QByteArray(R"(<x:sheetData><x:row r="1"><x:c r="A1"><x:v>2</x:v></x:c><x:c r="B1" t="inlineStr"><x:is><x:t>a</x:t></x:is></x:c></x:row></x:sheetData>)")
        << QStringList();
    // Two writes go to A1 and only the second survives. The leading blank calls for
    // xml:space="preserve", since a reader may otherwise trim it, and the é stays plain UTF-8.
    QTest::newRow("text escaped, spaces kept, last write wins")
        << QByteArray(R"(<sheetData/>)")
        << QList<CellWrite>{number(0, 0, 1), text(0, 0, QStringLiteral(" R&B <live> été"))}
        << QByteArray(R"(<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t xml:space="preserve"> R&amp;B &lt;live&gt; été</t></is></c></row></sheetData>)")
        << QStringList();
    // B1 is the anchor of a shared formula, but its range is B1 alone, so no other cell depends on
    // it and it may be replaced. Compare sharedFormulaMasterRefused, where the range is longer.
    QTest::newRow("formula dropped and reported")
        << QByteArray(R"(<sheetData><row r="1"><c r="A1" s="2"><f>B1*2</f><v>4</v></c><c r="B1"><f t="shared" ref="B1" si="0">C1</f><v>1</v></c></row></sheetData>)")
        << QList<CellWrite>{number(0, 0, 5), number(0, 1, 6)}
        << QByteArray(R"(<sheetData><row r="1"><c r="A1" s="2"><v>5</v></c><c r="B1"><v>6</v></c></row></sheetData>)")
        << QStringList{QStringLiteral("A1"), QStringLiteral("B1")};
    // A plain search for "<row" or for the next ">" would go wrong here: the comment holds a row
    // tag, the note attribute holds a ">", and so does the old text of A1.
    QTest::newRow("attribute values holding > and other elements untouched")
        << QByteArray(R"(<sheetData><!-- <row r="1"> --><row r="1" x14ac:dyDescent="0.25" note="a>b"><c r="A1" t="inlineStr"><is><t>1 > 0</t></is></c></row></sheetData>)")
        << QList<CellWrite>{number(0, 0, 3)}
        << QByteArray(R"(<sheetData><!-- <row r="1"> --><row r="1" x14ac:dyDescent="0.25" note="a>b"><c r="A1"><v>3</v></c></row></sheetData>)")
        << QStringList();
    // The range grows only on the side that needs it: row 9 and column 27 are AB10, so the end
    // moves from C3 to AB10 while the start stays B2.
    QTest::newRow("dimension widened")
        << QByteArray(R"(<dimension ref="B2:C3"/><sheetData/>)") << QList<CellWrite>{number(9, 27, 1)}
        << QByteArray(R"(<dimension ref="B2:AB10"/><sheetData><row r="10"><c r="AB10"><v>1</v></c></row></sheetData>)")
        << QStringList();
    // A single reference stands for both corners, so A1 has to become the range A1:B2 once B2 is
    // written.
    QTest::newRow("dimension of one cell widened")
        << QByteArray(R"(<dimension ref="A1"/><sheetData/>)") << QList<CellWrite>{number(1, 1, 1)}
        << QByteArray(R"(<dimension ref="A1:B2"/><sheetData><row r="2"><c r="B2"><v>1</v></c></row></sheetData>)")
        << QStringList();
    // The blank before the slash shows that the element is left byte for byte as it was, not
    // written anew with the same range.
    QTest::newRow("dimension covering the cells unchanged")
        << QByteArray(R"(<dimension ref="A1:C3" /><sheetData/>)") << QList<CellWrite>{number(1, 1, 1)}
        << QByteArray(R"(<dimension ref="A1:C3" /><sheetData><row r="2"><c r="B2"><v>1</v></c></row></sheetData>)")
        << QStringList();
}

// Wraps the fragment in a fixed head and tail, which must come back unchanged around it. The
// comparison runs on QString so that a failure prints readable XML.
void TestPatcher::sheet()
{
    QFETCH(QByteArray, data);
    QFETCH(QList<CellWrite>, writes);
    QFETCH(QByteArray, expected);
    QFETCH(QStringList, formulas);
    const QByteArray head = R"(<worksheet xmlns="main">)";
    const QByteArray tail = R"(<pageMargins left="0.7"/></worksheet>)";
    QStringList removed;
    // The result is the whole sheet, while removed collects the references of overwritten formulas
    // in sheet order. copyOf stands in for the style patch, so no styles.xml is needed.
    const QByteArray out = xlsxpatch::patchSheet(
        head + data + tail, std::vector<CellWrite>(writes.cbegin(), writes.cend()), copyOf, &removed);
    QCOMPARE(QString::fromUtf8(out), QString::fromUtf8(head + expected + tail));
    QCOMPARE(removed, formulas);
}

// A1 holds the formula text for A1:A3, and the other cells of such a range refer to it only by si.
// Overwriting it would leave them without a formula, so the patch has to throw instead. The
// nullptr shows that the list of dropped formulas is optional.
void TestPatcher::sharedFormulaMasterRefused()
{
    const QByteArray xml =
        R"(<worksheet><sheetData><row r="1"><c r="A1"><f t="shared" ref="A1:A3" si="0">B1</f><v>1</v></c></row></sheetData></worksheet>)";
    try {
        xlsxpatch::patchSheet(xml, {number(0, 0, 1)}, copyOf, nullptr);
        QFAIL("a shared formula's anchor was overwritten");
    } catch (const WorkbookError &e) {
        QCOMPARE(e.code(), ErrorCode::Unsupported);
    }
}

// The expected text is the shortest one that reads back to the same double, with no ".0" on whole
// numbers.
void TestPatcher::numbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("whole") << 12.0 << QByteArray("12");
    QTest::newRow("zero") << 0.0 << QByteArray("0");
    QTest::newRow("negative") << -3.0 << QByteArray("-3");
    QTest::newRow("tenth") << 0.1 << QByteArray("0.1");
    // The sum differs from 0.3 in its last bits, so it needs 17 digits; rounding to fewer would
    // store another number.
    QTest::newRow("sum of tenths") << 0.1 + 0.2 << QByteArray("0.30000000000000004");
    QTest::newRow("large") << 1e21 << QByteArray("1e+21");
}

void TestPatcher::numbers()
{
    QFETCH(double, value);
    QFETCH(QByteArray, expected);
    QCOMPARE(xlsxpatch::numberText(value), expected);
    // Guards the table itself: the expected text must convert back to the value it stands for.
    QCOMPARE(expected.toDouble(), value);
}

// Asks for highlighted copies and compares the resulting styles.xml as a whole. New formats go to
// the end of cellXfs, because cells refer to a format by its position and the existing positions
// must not shift.
void TestPatcher::styles()
{
    StylePatch patch(StylesXml);
    QVERIFY(!patch.changed());
    QCOMPARE(patch.result(), StylesXml);
    // Formats 0 to 2 exist, so the first copy is number 3. Numbers are given out in the order of
    // the requests, hence 4 for format 1 just after.
    QCOMPARE(patch.highlighted(2), 3);
    QCOMPARE(patch.highlighted(1), 4);
    QCOMPARE(patch.highlighted(2), 3); // once per format
    // 99 has no entry in cellXfs and falls back to format 0, whose copy is the third one made and
    // so gets 5.
    QCOMPARE(patch.highlighted(99), 5); // out of range: format 0
    QByteArray expected = StylesXml;
    // One font serves all three copies. It keeps the size and name of font 0, gains a b element,
    // and has the theme colour replaced by indexed colour 10.
    expected.replace(R"(<fonts count="1"><font><sz val="11"/><color theme="1"/><name val="Calibri"/></font>)",
                     R"(<fonts count="2"><font><sz val="11"/><color theme="1"/><name val="Calibri"/></font><font><b/><color indexed="10"/><sz val="11"/><name val="Calibri"/></font>)");
    // The count goes from 3 to 6: three copies for four requests, as format 2 was asked for twice.
    expected.replace(R"(<cellXfs count="3">)", R"(<cellXfs count="6">)");
    // Each copy differs from its source only in fontId="1" and applyFont="1". The fill of format 2
    // and the number format of format 1 carry over.
    expected.replace(R"(applyFill="1"/></cellXfs>)",
                     R"(applyFill="1"/><xf numFmtId="0" fontId="1" fillId="2" borderId="0" xfId="0" applyFill="1" applyFont="1"/><xf numFmtId="164" fontId="1" fillId="0" borderId="0" xfId="0" applyNumberFormat="1" applyFont="1"/><xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/></cellXfs>)");
    QCOMPARE(QString::fromUtf8(patch.result()), QString::fromUtf8(expected));

    // a bold, coloured, empty font 0 and formats that already name a font
    StylePatch other(R"(<styleSheet><fonts><font><b/><color rgb="FF0000FF"/></font><font/></fonts><cellXfs count="1"><xf fontId="1" applyFont="0"><alignment horizontal="center"/></xf></cellXfs></styleSheet>)");
    // Two fonts exist, so the added one is number 2. The copy has its fontId moved from 1 to 2,
    // its applyFont turned from 0 to 1, and keeps its alignment child. The new font holds one b
    // and one color, and a fonts element without a count isn't given one.
    QCOMPARE(other.highlighted(0), 1);
    QCOMPARE(QString::fromUtf8(other.result()),
             QStringLiteral(R"(<styleSheet><fonts><font><b/><color rgb="FF0000FF"/></font><font/><font><b/><color indexed="10"/></font></fonts><cellXfs count="2"><xf fontId="1" applyFont="0"><alignment horizontal="center"/></xf><xf fontId="2" applyFont="1"><alignment horizontal="center"/></xf></cellXfs></styleSheet>)"));

    // With no font in the list the constructor itself throws, before a format is asked for.
    QVERIFY_THROWS_EXCEPTION(WorkbookError, StylePatch(R"(<styleSheet><fonts count="0"/></styleSheet>)"));
}

// In a calculation chain an entry without an i attribute belongs to the same sheet as the entry
// before it. Removing an entry can therefore change the meaning of the next one, which most rows
// here are about.
void TestPatcher::calcChain_data()
{
    QTest::addColumn<QByteArray>("chain");
    QTest::addColumn<QStringList>("refs");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("left");
    // A2 took its index 1 from A1. With A1 gone it is the first entry, so the index has to be
    // written on it.
    QTest::newRow("sheet index moved to the next entry")
        << QByteArray(R"(<calcChain><c r="A1" i="1"/><c r="A2"/><c r="B1" i="2"/><c r="A3" i="1" l="1"/></calcChain>)")
        << QStringList{QStringLiteral("A1")}
        << QByteArray(R"(<calcChain><c r="A2" i="1"/><c r="B1" i="2"/><c r="A3" i="1" l="1"/></calcChain>)")
        << 3;
    // Both references are asked for on sheet 1 only. The A1 with i="2" stays, and B1 goes because
    // it inherits 1 from the entry before it.
    QTest::newRow("same reference on another sheet kept")
        << QByteArray(R"(<calcChain><c r="A1" i="2"/><c r="A1" i="1"/><c r="B1"/></calcChain>)")
        << QStringList{QStringLiteral("A1"), QStringLiteral("B1")}
        << QByteArray(R"(<calcChain><c r="A1" i="2"/></calcChain>)") << 1;
    // After C1 goes, C2 would inherit 2 from A1, so i="1" is written on it. C3 then still inherits
    // 1 from C2 and needs no change.
    QTest::newRow("inherited index written where it differs")
        << QByteArray(R"(<calcChain><c r="A1" i="2"/><c r="C1" i="1"/><c r="C2"/><c r="C3"/></calcChain>)")
        << QStringList{QStringLiteral("C1")}
        << QByteArray(R"(<calcChain><c r="A1" i="2"/><c r="C2" i="1"/><c r="C3"/></calcChain>)") << 3;
    // The empty element comes back with 0 entries left. saveInPlace shows what a save makes of
    // that: the part is dropped from the package.
    QTest::newRow("nothing left")
        << QByteArray(R"(<calcChain><c r="C1" i="1"/></calcChain>)") << QStringList{QStringLiteral("C1")}
        << QByteArray(R"(<calcChain></calcChain>)") << 0;
}

void TestPatcher::calcChain()
{
    QFETCH(QByteArray, chain);
    QFETCH(QStringList, refs);
    QFETCH(QByteArray, expected);
    QFETCH(int, left);
    // Starts at a value no count can have, so a call that fails to set it can't pass for 0.
    int remaining = -1;
    const QByteArray out = xlsxpatch::removeCalcChainEntries(
        chain, "1", QSet<QString>(refs.cbegin(), refs.cend()), &remaining);
    QCOMPARE(QString::fromUtf8(out), QString::fromUtf8(expected));
    QCOMPARE(remaining, left);
}

// The line break and indentation before the removed element go with it, so no blank line is left
// behind.
void TestPatcher::removeElements()
{
    const QByteArray rels =
        "<Relationships>\n  <Relationship Id=\"rId1\" Target=\"a.xml\"/>\n  <Relationship Id=\"rId2\" "
        "Target=\"calcChain.xml\"/>\n</Relationships>";
    QCOMPARE(xlsxpatch::removeElements(rels, "Relationship", "Target", "calcChain.xml", "rels"),
             QByteArray("<Relationships>\n  <Relationship Id=\"rId1\" Target=\"a.xml\"/>\n</Relationships>"));
}

// Runs a full save on the sample workbook and checks three things: which entries are left and
// which kept their stored bytes, the exact XML of the changed sheet, and what Workbook reads from
// the result.
void TestPatcher::saveInPlace()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ventes.xlsx"));
    makeZip(path, sampleWorkbook());
    // Must be taken before the save, which replaces the file under the same path.
    const QList<RawEntry> before = rawEntries(path);

    XlsxPatcher patcher(path);
    QCOMPARE(patcher.sheetNames(), QStringList{QStringLiteral("Ventes")});
    patcher.setNumber(0, 1, 0, 30, true);            // A2 holds 12 in a grey fill
    patcher.setNumber(0, 0, 2, 5);                   // C1's formula goes
    patcher.setText(0, 2, 3, QStringLiteral("FRABC1200001"), true); // D3 in the empty row 3
    QVERIFY(patcher.hasChanges());
    patcher.save();
    QVERIFY(!patcher.hasChanges());

    const QList<RawEntry> after = rawEntries(path);
    QStringList names, expectedNames;
    // Builds the expected names from the old order, so an entry that moved, vanished or was added
    // fails the comparison.
    for (const RawEntry &e : before)
        if (e.name != "xl/calcChain.xml")
            expectedNames << QString::fromUtf8(e.name);
    for (const RawEntry &e : after)
        names << QString::fromUtf8(e.name);
    QCOMPARE(names, expectedNames); // same order, the emptied calculation chain gone
    // i walks the old entries and j the new ones. j moves only past entries that still exist,
    // which keeps the two in step after the dropped chain.
    for (int i = 0, j = 0; i < before.size(); ++i) {
        if (before[i].name == "xl/calcChain.xml")
            continue;
        const RawEntry &b = before[i];
        const RawEntry &a = after[j++];
        // These four parts have to change: the cells, the added formats, and the two lists that
        // named the calculation chain. For the others the compressed bytes must match, which is
        // stricter than equal content.
        if (b.name == "xl/worksheets/sheet1.xml" || b.name == "xl/styles.xml"
            || b.name == "xl/_rels/workbook.xml.rels" || b.name == "[Content_Types].xml")
            continue;
        QVERIFY2(a.compressed == b.compressed, b.name.constData());
    }
    // A missing entry gives an empty array, for which a negated contains would hold. The
    // comparison of names above rules that case out.
    const auto entry = [&](const char *name) {
        for (const RawEntry &e : after)
            if (e.name == name)
                return e.data;
        return QByteArray();
    };
    QByteArray sheet = SheetXml;
    sheet.replace(R"(<dimension ref="A1:C2"/>)", R"(<dimension ref="A1:D3"/>)");
    sheet.replace(R"(<c r="C1"><f>1+1</f><v>2</v></c>)", R"(<c r="C1"><v>5</v></c>)");
    // A2 had format 2 and its highlighted copy is the first new format, 3. D3 had none, so the
    // copy of format 0 comes second and gets 4.
    sheet.replace(R"(<c r="A2" s="2"><v>12</v></c>)", R"(<c r="A2" s="3"><v>30</v></c>)");
    sheet.replace(R"(<row r="3"/>)",
                  R"(<row r="3"><c r="D3" s="4" t="inlineStr"><is><t>FRABC1200001</t></is></c></row>)");
    QCOMPARE(QString::fromUtf8(entry("xl/worksheets/sheet1.xml")), QString::fromUtf8(sheet));
    QVERIFY(!entry("xl/_rels/workbook.xml.rels").contains("calcChain"));
    QVERIFY(!entry("[Content_Types].xml").contains("calcChain"));
    QVERIFY(entry("[Content_Types].xml").contains("sharedStrings"));

    // the program's own reader reads it back
    Workbook book = Workbook::open(path);
    // The book was opened from disk after the save, so these values come from the written file and
    // not from the patcher's memory.
    const Sheet &s = book.sheet(0);
    QCOMPARE(s.cellAt(1, 0).number(), 30.0);
    QCOMPARE(s.cellAt(0, 2).number(), 5.0);
    QVERIFY(!s.cellAt(0, 2).isFormula());
    QCOMPARE(s.cellAt(2, 3).text(), QStringLiteral("FRABC1200001"));
    // B1 was not written and still gets its text through the untouched shared strings.
    QCOMPARE(s.cellAt(0, 1).text(), QStringLiteral("Titre"));
}

// Has openpyxl compare the patched file with a copy of the original, so that the result isn't
// judged by this program's own reader alone. Skipped when Python or the module isn't there.
void TestPatcher::independentReader()
{
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        QSKIP("/usr/bin/python3 is not installed");
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("original.xlsx"));
    const QString path = dir.filePath(QStringLiteral("ventes.xlsx"));
    makeZip(original, sampleWorkbook());
    // The original stays beside the patched file because the script needs both to compare the
    // cells that were not written.
    QFile::copy(original, path);
    XlsxPatcher patcher(path);
    patcher.setNumber(0, 1, 0, 30, true);
    patcher.setNumber(0, 2, 1, 7, true);
    patcher.setNumber(0, 0, 2, 5);
    patcher.save();

    // The script checks that A2 and B3 have their values, a bold font and colour 10, that C1 has
    // lost its formula but isn't highlighted, and that four unwritten cells kept value, number
    // format and look. Its lines start at the margin, as Python would reject indented top-level
    // code.
    const char script[] = R"(
import sys, openpyxl
old = openpyxl.load_workbook(sys.argv[1]).active
new = openpyxl.load_workbook(sys.argv[2]).active
written = {'A2': 30, 'B3': 7}
for ref, value in written.items():
    c = new[ref]
    assert c.value == value, (ref, c.value)
    assert c.font.b, ref
    assert c.font.color is not None and c.font.color.indexed == 10, (ref, c.font.color)
assert new['A2'].fill.fgColor.rgb == 'FFDDDDDD', new['A2'].fill.fgColor.rgb
assert new['C1'].value == 5 and not new['C1'].font.b
for ref in ('B1', 'D1', 'A1', 'B2'):
    o, n = old[ref], new[ref]
    assert o.value == n.value, ref
    assert o.number_format == n.number_format, ref
    for part in ('font', 'fill', 'border', 'alignment'):
        assert repr(getattr(o, part)) == repr(getattr(n, part)), (ref, part)
assert new['B1'].value == 'Titre' and new['B1'].number_format == '0.0%'
print('ok')
)";

    QProcess python;
    // With -c, sys.argv[0] is "-c" itself, so original arrives as argv[1] and path as argv[2].
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(script), original, path});
    QVERIFY(python.waitForFinished(60000));
    // Must be looked at before the exit code: a missing module and a failed assertion both end
    // Python with code 1, and only the message tells them apart.
    const QByteArray err = python.readAllStandardError();
    if (err.contains("No module named 'openpyxl'"))
        QSKIP("python3-openpyxl is not installed");
    QVERIFY2(python.exitCode() == 0, err.constData());
    // The script prints this as its last step, which proves that it ran to the end.
    QCOMPARE(python.readAllStandardOutput().trimmed(), QByteArray("ok"));
}

void TestPatcher::refusesOtherFormats_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("xls") << QStringLiteral("basic.xls");
    QTest::newRow("ods") << QStringLiteral("basic.ods");
}

// The refusal has to come from the constructor, before a write can be queued, and must leave the
// file's bytes as they were.
void TestPatcher::refusesOtherFormats()
{
    QFETCH(QString, fixture);
    const QString source = qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/tests/fixtures/workbook/") + fixture;
    if (!QFile::exists(source))
        QSKIP("fixture missing");
    QTemporaryDir dir;
    const QString path = dir.filePath(fixture);
    // Works on a copy, so the shared fixture stays intact whatever the patcher does.
    QVERIFY(QFile::copy(source, path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    try {
        XlsxPatcher patcher(path);
        QFAIL("a workbook that is no .xlsx was accepted");
    } catch (const WorkbookError &e) {
        QCOMPARE(e.code(), ErrorCode::Unsupported);
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

// Saves into a folder without write permission and expects CannotWrite, an unchanged file and
// nothing left beside it.
void TestPatcher::failedWriteKeepsOriginal()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/ventes.xlsx");
    makeZip(path, sampleWorkbook());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    XlsxPatcher patcher(path);
    patcher.setNumber(0, 0, 0, 1, true);
    // Only the folder is locked; the permissions of the file itself stay as they are. Creating or
    // renaming files in the folder fails, so a save that fell back to writing over the original
    // directly would be caught here.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    try {
        patcher.save();
        // The rights are given back before a macro can leave the function, since QTemporaryDir
        // couldn't remove the file in the folder otherwise. The catch branch does the same.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Permission bits don't hold root back, so the save succeeds there and proves nothing.
        if (getuid() == 0)
            QSKIP("root writes into a read-only folder");
        QFAIL("a write into a read-only folder was reported as done");
    } catch (const WorkbookError &e) {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(e.code(), ErrorCode::CannotWrite);
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    // Any further visible file, such as a half-written one left by the failed save, would show up
    // in this list.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("ventes.xlsx")});
}

// Creates a QCoreApplication without a GUI, so the tests run without a display. The .moc include
// that follows is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPatcher)
#include "tst_patcher.moc"
