/*
 * Reads cells from small text inputs and fixture workbooks through the import engine, then checks
 * what comes out of typing, helpers, pattern matching, zone activation and field checks. Most
 * tests come in pairs: a _data slot fills a table and the slot of the same name runs once per row
 * on objects it builds itself. A typical run sets the input type and delimiter, opens the input,
 * selects sheet 0, sets currligne and only then asks for a value. Engine supplies the importer
 * with one zone and one level, and TextInput the file to read. Results are mostly compared by
 * variant type as well as by value.
 */
#include "import_engine/timpfielddef.h"
#include "import_engine/timphelper.h"
#include "import_engine/timporter.h"
#include "import_engine/timpzone.h"
#include "import_engine/timpzonefield.h"

#ifdef MIRVO_HAVE_PASCALSCRIPT
#include "import_engine/impscriptbridge.h"
#endif

#include "platform/value/currency.h"
#include "platform/value/formatsettings.h"

#include <QTemporaryDir>
#include <QtTest>

// QTest stores table cells by metatype; the declaration makes Variant usable as a column type in
// addColumn and QFETCH.
Q_DECLARE_METATYPE(Variant)

namespace {

// The root comes from the environment. When MIRVO_SOURCE_DIR is not set the variable reads as an
// empty string and the path starts at /tests, so the runner has to set it.
QString workbookFixture(const QString &name)
{
    return qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/tests/fixtures/workbook/") +
           name;
}

// A text input written for one test.
struct TextInput
{
    // Deletes the directory and the input in it on destruction, so a TextInput has to live as long
    // as anything still reads path.
    QTemporaryDir dir;
    QString path;
    explicit TextInput(const QByteArray &content)
    {
        path = dir.filePath(QStringLiteral("input.txt"));
        // Local on purpose of order: the file is flushed and closed when the constructor ends,
        // before a test can open path.
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
    }
};

// An engine with one zone "V" of level "sales" and one field per declared definition.
struct Engine
{
    TImporter imp;
    // Both pointers come from lists inside imp and are not deleted here. filterThenFile empties
    // imp.Zones, and from then on it takes its zone from the list instead of from this pointer.
    TImpLevel *sales = nullptr;
    TImpZone *zone = nullptr;

    // The level is created first because the zone points to it. The name "V" is part of the
    // messages that several tests expect, such as "V.none", "V.prix" and "Zone V", so it cannot
    // change alone.
    Engine()
    {
        sales = imp.AddLevel(nullptr, QStringLiteral("sales"));
        zone = imp.Zones.AddNew(&imp);
        zone->fname = QStringLiteral("V");
        zone->fLevel = sales;
        zone->fZoneType = ztData;
    }

    // A field is two linked objects: the definition, added to the level, holds name and type,
    // while the zone field holds the position. The zone field's links to its zone and definition
    // are set by hand. For delimited text and workbooks start is the column counted from one;
    // length stays 0 there.
    TImpZoneField *field(const QString &name, impFieldType type, int start, int length = 0)
    {
        TImpZoneField *f = zone->fFields.AddNew();
        f->fZone = zone;
        f->fFieldDef = imp.AddFieldDef(sales, name, type, QStringLiteral("x"), 0);
        f->fStart = start;
        f->fLength = length;
        return f;
    }

    // Appends to the field's list, and the order of the calls is the order of application: in
    // helperLogs a log helper added before a lookup reports the value first. The default phase is
    // the one most tests pass to ApplyHelpers.
    TImpHelper *helper(TImpZoneField *f, impHelpersType type, impHelpersWhen when = hwAfterRead)
    {
        TImpHelper *h = f->fHelpers.AddNew();
        h->fParentZoneField = f;
        h->fType = type;
        h->fWhen = when;
        return h;
    }
};

// Comparing the type first tells an integer 12 from a double 12.0 whatever the equality operator
// makes of them. A failing QCOMPARE returns from this function only: the test is marked as failed,
// but its caller carries on with the next statement.
void compareVariant(const Variant &actual, const Variant &expected)
{
    QCOMPARE(actual.type(), expected.type());
    QCOMPARE(actual, expected);
}

} // namespace

// QTest finds the private slots through the meta-object and pairs a slot with its table by the
// _data suffix, so both names have to change together. Slots without a table run once. Since the
// importers are local to the test bodies, no zones, caches or open inputs pass from one row to the
// next.
class TstFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void delimitedCells_data();
    void delimitedCells();
    void fixedWidth_data();
    void fixedWidth();
    void textTypedReads_data();
    void textTypedReads();
    void workbookReads_data();
    void workbookReads();
    void valueForZoneField();
    void matchAt_data();
    void matchAt();
    void helpers_data();
    void helpers();
    void helperErrors_data();
    void helperErrors();
    void helperLogs();
    void tableLookup();
    void subZonesAndActiveZones();
    void regexCompiledOnce();
    void plainPatterns_data();
    void plainPatterns();
    void regexCacheForgets();
    void failedCheckNamesItsExpression_data();
    void failedCheckNamesItsExpression();
    void codeHelper();
    void filterThenFile();
};

void TstFields::initTestCase()
{
    // Runs before the other slots and is not undone, so it holds for all of them. The decimal
    // comma in "-1,5", in the regex rows on numbers and in the logged "2,5" depends on it.
    FormatSettings::setCurrent(FormatSettings::french());
}

void TstFields::delimitedCells_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("quote"); // 0: none
    QTest::addColumn<bool>("unquote");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("rowDelta");
    QTest::addColumn<Variant>("expected");
    // With the double quote active this line has five cells: a, then b;c, then 12 with its blanks,
    // an empty one and x. Without it the semicolon inside the quotes splits too, so column 2
    // becomes a quote followed by b.
    const QByteArray line = "a;\"b;c\";  12 ;\"\";x\n";
    QTest::newRow("plain") << line << int('"') << false << 1 << 0 << Variant("a");
    QTest::newRow("quoted with delimiter") << line << int('"') << false << 2 << 0 << Variant("b;c");
    QTest::newRow("untrimmed") << line << int('"') << false << 3 << 0 << Variant("  12 ");
    QTest::newRow("empty quoted") << line << int('"') << false << 4 << 0 << Variant("");
    QTest::newRow("past the cells") << line << int('"') << false << 9 << 0 << Variant("");
    // The two ends differ: a line before the first gives null, while a line after the last, or a
    // column after the last cell, gives empty text.
    QTest::newRow("before the first line")
        << line << int('"') << false << 1 << -1 << Variant::null();
    QTest::newRow("past the last line") << line << int('"') << false << 1 << 5 << Variant("");
    QTest::newRow("no quote keeps quotes") << line << 0 << false << 2 << 0 << Variant("\"b");
    // The bytes c3 bf are U+00FF in UTF-8, which is the quote character 0xFF of this row, so the
    // first cell is a;b. The literal is split after the first pair because a hex escape takes in
    // all hex digits that follow, and the letter a is one.
    QTest::newRow("y diaeresis is a real quote") << QByteArray("\xc3\xbf"
                                                               "a;b\xc3\xbf;c\n")
                                                 << 0xFF << false << 1 << 0 << Variant("a;b");
    // The quote column is 0 in the three unquote rows, so the cells are split with their quotes
    // still in place and Unquote alone takes them off. It needs a pair: "ABC" loses both, two
    // quotes leave empty text, and a single leading quote stays.
    QTest::newRow("unquote") << QByteArray("\"ABC\";\"\";\"AB\n") << 0 << true << 1 << 0
                             << Variant("ABC");
    QTest::newRow("unquote two quotes")
        << QByteArray("\"ABC\";\"\";\"AB\n") << 0 << true << 2 << 0 << Variant("");
    QTest::newRow("unquote one quote")
        << QByteArray("\"ABC\";\"\";\"AB\n") << 0 << true << 3 << 0 << Variant("\"AB");
    QTest::newRow("one-character line, first cell")
        << QByteArray("5\n") << int('"') << false << 1 << 0 << Variant("5");
    QTest::newRow("one-character line, other cell")
        << QByteArray("5\n") << int('"') << false << 3 << 0 << Variant("");
}

// A row is repeated for the three text engines, which have to agree on the result. Lines count
// from zero and columns from one; the length argument is 0 because a delimited cell ends at its
// delimiter.
void TstFields::delimitedCells()
{
    QFETCH(QByteArray, content);
    QFETCH(int, quote);
    QFETCH(bool, unquote);
    QFETCH(int, column);
    QFETCH(int, rowDelta);
    QFETCH(Variant, expected);
    TextInput in(content);
    for (impEngine e : {eeFileRead, eeMemoryMap, eeStreamReader}) {
        TImporter imp;
        imp.FileType = ftCSV;
        imp.Engine = e;
        imp.csvDelim = QLatin1Char(';');
        // For 0 the importer keeps its own strsep; the "no quote keeps quotes" row shows that a
        // double quote is then ordinary text.
        if (quote)
            imp.strsep = QChar(quote);
        imp.Unquote = unquote;
        imp.OpenInputFile(in.path);
        imp.SelectSheet(0);
        imp.currligne = 0;
        // Only a positive delta is left out; the row with delta -1 still runs with this engine.
        if (e == eeStreamReader && rowDelta > 0)
            continue; // read forward only
        compareVariant(imp.GetStringAtPos(column, 0, rowDelta, false), expected);
    }
}

void TstFields::fixedWidth_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("expected");
    // Positions count from one. In 0123456789AB, start 3 with length 4 covers indexes 2 to 5,
    // hence 2345. Start 10 has only 9, A and B left, so a length of 5 is cut to three characters,
    // and start 13 lies just after the twelve characters.
    QTest::newRow("inside") << 3 << 4 << "2345";
    QTest::newRow("cut at the end") << 10 << 5 << "9AB";
    QTest::newRow("past the end") << 13 << 2 << "";
    QTest::newRow("no length") << 1 << 0 << "";
}

// Here the second argument of GetStringAtPos is the real width of the field. The result is
// compared as text, so this test says nothing about the variant type returned outside the line.
void TstFields::fixedWidth()
{
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, expected);
    TextInput in("0123456789AB\n");
    for (impEngine e : {eeFileRead, eeMemoryMap, eeStreamReader}) {
        TImporter imp;
        imp.FileType = ftFix;
        imp.Engine = e;
        imp.OpenInputFile(in.path);
        imp.SelectSheet(0);
        imp.currligne = 0;
        QCOMPARE(imp.GetStringAtPos(start, length, 0, false).toString(), expected);
    }
}

void TstFields::textTypedReads_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<int>("type");
    QTest::addColumn<Variant>("expected");
    // Blanks are accepted before an integer but not after it: " 12" gives 12 and "12 " gives null.
    // A leading dollar sign marks hexadecimal, so $1A is 1 * 16 + 10 = 26.
    QTest::newRow("integer after blanks") << " 12" << int(iftInteger) << Variant(12);
    QTest::newRow("integer before blanks") << "12 " << int(iftInteger) << Variant::null();
    QTest::newRow("integer hex") << "$1A" << int(iftInteger) << Variant(26);
    QTest::newRow("float comma") << "-1,5" << int(iftFloat) << Variant(-1.5);
    // A space between thousands is not accepted, so the whole cell becomes null instead of 1 or
    // 1234,56.
    QTest::newRow("float grouped") << "1 234,56" << int(iftFloat) << Variant::null();
    // Year first is the accepted order, with or without dashes, and a signed month such as +1
    // still reads as January. Day first gives null, not a swapped date.
    QTest::newRow("date iso") << "2023-01-15" << int(iftDate) << Variant(EncodeDate(2023, 1, 15));
    QTest::newRow("date other") << "15-01-2023" << int(iftDate) << Variant::null();
    QTest::newRow("date iso, signed month")
        << "2023-+1-15" << int(iftDate) << Variant(EncodeDate(2023, 1, 15));
    QTest::newRow("date compact") << "20230115" << int(iftDate) << Variant(EncodeDate(2023, 1, 15));
    QTest::newRow("boolean") << "Oui" << int(iftBoolean) << Variant(true);
    // An empty boolean cell is false, not null, unlike a number that cannot be read.
    QTest::newRow("boolean empty") << "" << int(iftBoolean) << Variant(false);
    QTest::newRow("text trimmed") << "  ab  " << int(iftString) << Variant("ab");
}

void TstFields::textTypedReads()
{
    QFETCH(QString, cell);
    QFETCH(int, type);
    QFETCH(Variant, expected);
    // The tested cell sits between two others so that its own blanks are never at an end of the
    // line, and it is read as column 2. A cell value in the table must not contain a semicolon,
    // which would split it.
    TextInput in(("x;" + cell + ";y\n").toUtf8());
    Engine e;
    e.imp.FileType = ftCSV;
    e.imp.csvDelim = QLatin1Char(';');
    e.imp.OpenInputFile(in.path);
    e.imp.SelectSheet(0);
    e.imp.currligne = 0;
    TImpZoneField *f = e.field(QStringLiteral("f"), impFieldType(type), 2);
    compareVariant(e.imp.ValueForZoneField(f), expected);
}

void TstFields::workbookReads_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("type");
    QTest::addColumn<Variant>("expected");
    // The same value as the default that workbookReads gives the field. A row expecting it says
    // that the read left the default in place; a row expecting null says that the read replaced
    // it.
    const Variant dflt(-1);
    // Rows count from zero and columns from one, so B2 is row 1, column 2. The enums are stored as
    // int, and workbookReads casts them back.
    auto row = [](const char *name, impEngine e, int r, int c, impFieldType t, const Variant &v) {
        QTest::newRow(name) << int(e) << r << c << int(t) << v;
    };
    // Ventes: B2 1234.5, C2 0.125 as a percentage, D2 a date, A4 TRUE, C4 12.7, D4 the text
    // "00123", A5 a formula without a result, E2 no cell.
    row("xlsrw percent float", eeXlsRW, 1, 3, iftFloat, Variant(12.5));
    row("cx percent float", eeCx, 1, 3, iftFloat, Variant(12.5));
    // Integer reads use the stored 0.125, not 12.5, and drop the fraction, which leaves 0;
    // likewise 12.7 gives 12, not 13. The engines differ in type: eeXlsRW returns a double, eeCx a
    // qint64 for number cells and a plain integer for the text 00123.
    row("xlsrw percent integer", eeXlsRW, 1, 3, iftInteger, Variant(0.0));
    row("cx percent integer", eeCx, 1, 3, iftInteger, Variant(qint64(0)));
    row("xlsrw number integer", eeXlsRW, 3, 3, iftInteger, Variant(12.0));
    row("cx number integer", eeCx, 3, 3, iftInteger, Variant(qint64(12)));
    row("xlsrw text integer", eeXlsRW, 3, 4, iftInteger, Variant(123.0));
    row("cx text integer", eeCx, 3, 4, iftInteger, Variant(123));
    // eeXlsRW returns the date as its serial number in a double, eeCx as a date value. Code that
    // takes a date from either engine has to cope with both.
    row("xlsrw date", eeXlsRW, 1, 4, iftDate, Variant(EncodeDate(2024, 3, 15).toDouble()));
    row("cx date", eeCx, 1, 4, iftDate, Variant(EncodeDate(2024, 3, 15)));
    // When cell and field type do not fit, eeCx keeps the default. For the same kind of mismatch
    // eeXlsRW returns null for a float field and false for a boolean one, as the rows below show.
    row("cx date as float unchanged", eeCx, 1, 4, iftFloat, dflt);
    row("xlsrw boolean", eeXlsRW, 3, 1, iftBoolean, Variant(true));
    row("cx boolean", eeCx, 3, 1, iftBoolean, Variant(true));
    row("xlsrw boolean as float", eeXlsRW, 3, 1, iftFloat, Variant::null());
    row("cx boolean as float unchanged", eeCx, 3, 1, iftFloat, dflt);
    row("xlsrw number as boolean", eeXlsRW, 1, 2, iftBoolean, Variant(false));
    row("cx number as boolean unchanged", eeCx, 1, 2, iftBoolean, dflt);
    row("xlsrw no cell", eeXlsRW, 1, 5, iftFloat, Variant::null());
    row("cx no cell", eeCx, 1, 5, iftFloat, Variant::null());
    row("xlsrw no cell boolean", eeXlsRW, 1, 5, iftBoolean, Variant(false));
    // A formula stored without a result is null with eeXlsRW but 0 with eeCx, which also logs one
    // message; workbookReads checks that message.
    row("xlsrw formula without result", eeXlsRW, 4, 1, iftFloat, Variant::null());
    row("cx formula without result", eeCx, 4, 1, iftFloat, Variant(0));
    row("xlsrw text", eeXlsRW, 1, 1, iftString, Variant(QStringLiteral("Chanson d'été")));
    row("cx text cell", eeCx, 3, 4, iftString, Variant(QStringLiteral("00123")));
    row("xlsrw missing cell text", eeXlsRW, 1, 5, iftString, Variant::null());
    row("xlsrw past the last row", eeXlsRW, 40, 1, iftString, Variant::null());
    // Row 6, column 2 is B7, a cell that exists but holds no text: it gives empty text, whereas
    // the absent E2 gives null.
    row("formatted blank text", eeXlsRW, 6, 2, iftString, Variant(QString()));
}

void TstFields::workbookReads()
{
    QFETCH(int, engine);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, type);
    QFETCH(Variant, expected);
    Engine e;
    QStringList log;
    e.imp.OnLog = [&](TImporter *, const QString &m, bool, int) { log << m; };
    e.imp.FileType = ftExcel;
    e.imp.Engine = impEngine(engine);
    e.imp.OpenInputFile(workbookFixture("basic.xlsx"));
    e.imp.SelectSheet(0);
    e.imp.currligne = row;
    TImpZoneField *f = e.field(QStringLiteral("f"), impFieldType(type), column);
    f->defaultvalue = Variant(-1);
    compareVariant(e.imp.ValueForZoneField(f), expected);
    // Among the rows of the table this condition holds for the eeCx formula without a result and
    // no other.
    if (engine == eeCx && row == 4 && type == iftFloat)
        QCOMPARE(log.size(), 1);
}

// Three cases that do not take the usual typed read. A forced value wins over both the cell and
// the default, so 7 is returned and not 3. ReadAsString makes an integer field return the cell as
// text. A field of type iftNull cannot be read and raises an error naming zone and field.
void TstFields::valueForZoneField()
{
    TextInput in("a;b\n");
    Engine e;
    e.imp.FileType = ftCSV;
    e.imp.csvDelim = QLatin1Char(';');
    e.imp.OpenInputFile(in.path);
    e.imp.SelectSheet(0);
    e.imp.currligne = 0;
    TImpZoneField *forced = e.field(QStringLiteral("forced"), iftInteger, 1);
    forced->forcedvalue = Variant(7);
    forced->defaultvalue = Variant(3);
    compareVariant(e.imp.ValueForZoneField(forced), Variant(7));
    TImpZoneField *asText = e.field(QStringLiteral("astext"), iftInteger, 2);
    asText->ReadAsString = true;
    compareVariant(e.imp.ValueForZoneField(asText), Variant("b"));
    TImpZoneField *none = e.field(QStringLiteral("none"), iftNull, 1);
    try {
        e.imp.ValueForZoneField(none);
        QFAIL("read");
    } catch (const EImporterException &ex) {
        QCOMPARE(ex.message(),
                 QStringLiteral("ValueForZoneField: Type de champ Null non géré V.none"));
    }
}

void TstFields::matchAt_data()
{
    QTest::addColumn<QString>("regex");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("when");
    QTest::addColumn<bool>("expected");
    // Column 2 of the test line is empty. The expression ^$ matches it, and the leading
    // exclamation mark turns that match into false. An empty pattern, by contrast, matches.
    QTest::newRow("negated empty on an empty cell") << "!^$" << 2 << int(hwAfterRead) << false;
    QTest::newRow("empty pattern matches") << "" << 2 << int(hwAfterRead) << true;
    QTest::newRow("ignore case") << "/i/^total" << 1 << int(hwAfterRead) << true;
    QTest::newRow("case counts") << "^total" << 1 << int(hwAfterRead) << false;
    // The cell has a blank at both ends, yet the fully anchored expression matches, so the text is
    // trimmed before the test.
    QTest::newRow("trimmed text") << "^Total général$" << 1 << int(hwAfterRead) << true;
    // The field's uppercase helper belongs to hwAfterHeaderRead. Asked for that phase, MatchAt
    // tests the uppercased text and ^TOTAL matches; asked for hwBeforePost it tests the cell as
    // read, which starts with "Total", and fails.
    QTest::newRow("helper of the phase") << "^TOTAL" << 1 << int(hwAfterHeaderRead) << true;
    QTest::newRow("helper of another phase ignored") << "^TOTAL" << 1 << int(hwBeforePost) << false;
    QTest::newRow("negation") << "!^x" << 1 << int(hwAfterRead) << true;
}

// MatchAt reads the cell itself from the column it is given and runs the helpers of the requested
// phase on it before testing the expression. The field serves here only to own the helper list.
void TstFields::matchAt()
{
    QFETCH(QString, regex);
    QFETCH(int, column);
    QFETCH(int, when);
    QFETCH(bool, expected);
    TextInput in(QStringLiteral(" Total général ;\n").toUtf8());
    Engine e;
    e.imp.FileType = ftCSV;
    e.imp.csvDelim = QLatin1Char(';');
    e.imp.OpenInputFile(in.path);
    e.imp.SelectSheet(0);
    e.imp.currligne = 0;
    TImpZoneField *f = e.field(QStringLiteral("f"), iftString, 1);
    e.helper(f, htUpper, hwAfterHeaderRead);
    QCOMPARE(e.imp.MatchAt(e.zone, regex, column, 0, 0, impHelpersWhen(when), &f->fHelpers),
             expected);
}

void TstFields::helpers_data()
{
    QTest::addColumn<int>("kind");
    // The meaning of a position depends on the kind and is decoded by the switch in helpers();
    // parameters left out there count as empty text.
    QTest::addColumn<QStringList>("params"); // find, replace, else / chars, count / ...
    QTest::addColumn<Variant>("in");
    QTest::addColumn<Variant>("out");
    auto row = [](const char *name, impHelpersType t, const QStringList &p, const Variant &in,
                  const Variant &out) { QTest::newRow(name) << int(t) << p << in << out; };
    row("regex replace", htRegex, {"(\\d+)-(\\d+)", "$2/$1"}, Variant("10-20"), Variant("20/10"));
    // Numbers go through text and back. 1234.5 becomes "1234,5", the replacement gives "99,5", and
    // that is read as 99.5. If the new text is no longer a number the result is null: 1.5 becomes
    // "1,5", then "1x5". Null itself is matched as empty text.
    row("regex on a float uses the regional text", htRegex, {"^1234,5$", "99,5"}, Variant(1234.5),
        Variant(99.5));
    row("regex result not a number", htRegex, {",", "x"}, Variant(1.5), Variant::null());
    row("regex on an integer", htRegex, {"2", "3"}, Variant(12), Variant(13));
    row("regex on null", htRegex, {"^$", "vide"}, Variant::null(), Variant("vide"));
    row("regex no match", htRegex, {"z", "y"}, Variant("abc"), Variant("abc"));
    // windows_date is a keyword, not replacement text: the matched digits are taken as a day count
    // from 1899-12-30, so 45000 becomes 2023-03-15. Text that does not match is left alone.
    row("windows date", htRegex, {"^\\d+$", "windows_date"}, Variant("45000"),
        Variant("2023-03-15"));
    row("windows date no match", htRegex, {"^\\d+$", "windows_date"}, Variant("15/03/2023"),
        Variant("15/03/2023"));
    // %zg% stands for the zone's active group identifier, which helpers() sets to G1. The
    // expression ^ matches an empty string, so the replacement is inserted in front of the value.
    row("zone group in replacement", htRegex, {"^", "%zg%-"}, Variant("a"), Variant("G1-a"));
    row("regexelse match", htRegexElse, {"^FR$", "France", "Autre"}, Variant("FR"),
        Variant("France"));
    row("regexelse else", htRegexElse, {"^FR$", "France", "Autre"}, Variant("DE"),
        Variant("Autre"));
    // In the else text $0 is the whole incoming value, here DE, although the expression found
    // nothing.
    row("regexelse else with dollar", htRegexElse, {"^FR$", "France", "$0"}, Variant("DE"),
        Variant("DE"));
    // The replacement comes first and the evaluation second: removing x from 1+x2*3 leaves 1+2*3,
    // which is 7. Without a match nothing is evaluated, so 1+2 stays text.
    row("regexeval", htRegexEval, {"x", ""}, Variant("1+x2*3"), Variant(7.0));
    row("regexeval no match leaves text", htRegexEval, {"z", ""}, Variant("1+2"), Variant("1+2"));
    row("eval", htEval, {}, Variant("(1+2)*4"), Variant(12.0));
    row("eval of empty", htEval, {}, Variant(""), Variant(""));
    // Case changes touch the unaccented letters only: the T is lowered, both accented capitals
    // stay. The filter test at the end relies on the same rule.
    row("lowercase leaves accents", htLower, {}, Variant("ÉTÉ"), Variant("ÉtÉ"));
    row("uppercase", htUpper, {}, Variant("abé"), Variant("ABé"));
    row("uppercase text only", htUpper, {}, Variant(12), Variant(12));
    row("trim", htTrim, {}, Variant("\t a \r"), Variant("a"));
    // Rounding works on numeric variants; text that looks like a number passes through unchanged.
    row("round2 on text does nothing", htRound2, {}, Variant("12,345"), Variant("12,345"));
    row("round2 on a double", htRound2, {}, Variant(12.346), Variant(12.35));
    // The result keeps four decimals: 0.123456789 becomes 0.1235.
    row("round8 on a double", htRound8, {}, Variant(0.123456789), Variant(0.1235));
    // Each character of the first parameter is a separator of its own, so A-B/C has the parts A, B
    // and C, counted from one. Part 5 does not exist: the result is empty, or part 1 when
    // fSplitDefaultTo1 is set. A part number that is not numeric also gives empty text.
    row("split", htSplit, {"-/", "2"}, Variant("A-B/C"), Variant("B"));
    row("split default to 1", htSplit, {"-/", "5", "1"}, Variant("A-B/C"), Variant("A"));
    row("split missing part", htSplit, {"-/", "5"}, Variant("A-B/C"), Variant(""));
    row("split count from zone group", htSplit, {"-", "%zg%"}, Variant("a-b"), Variant(""));
    row("lpad", htLeftPad, {"0", "4"}, Variant("12"), Variant("0012"));
    // The length is exact, not a minimum: a longer text is cut to its first characters, so 12345
    // with length 2 becomes 12 even when padding on the left.
    row("lpad cuts", htLeftPad, {"0", "2"}, Variant("12345"), Variant("12"));
    row("rpad", htRightPad, {"*", "4"}, Variant("ab"), Variant("ab**"));
    // The table holds the key FR, and "fr" finds it, so keys match without regard to case. The
    // parameter is fKeepIfLookupFail: with 0 an unknown key gives null, with 1 the value is kept.
    row("lookup found", htLookup, {"0"}, Variant("fr"), Variant("France"));
    row("lookup missing", htLookup, {"0"}, Variant("de"), Variant::null());
    row("lookup missing kept", htLookup, {"1"}, Variant("de"), Variant("de"));
    row("boolean left null becomes empty text", htLookup, {"0"}, Variant(true), Variant(""));
    // The separator is written only between two non-empty parts, so an empty value or an empty
    // second field leaves no stray slash.
    row("concat", htConcat, {" / ", "Pop"}, Variant("Rock"), Variant("Rock / Pop"));
    row("concat on empty", htConcat, {" / ", "Pop"}, Variant(""), Variant("Pop"));
    row("concat with empty other", htConcat, {" / ", ""}, Variant("Rock"), Variant("Rock"));
    row("userdefined does nothing", htUserDefined, {}, Variant("a"), Variant("a"));
}

// Applies one helper to a value passed in directly, so no input is opened. Everything the kinds
// may need is prepared whatever the row: the group identifier, the lookup table and the second
// field whose Value feeds htConcat.
void TstFields::helpers()
{
    QFETCH(int, kind);
    QFETCH(QStringList, params);
    QFETCH(Variant, in);
    QFETCH(Variant, out);
    Engine e;
    e.zone->fActiveZoneGroupIdentifier = QStringLiteral("G1");
    TImpZoneField *f = e.field(QStringLiteral("f"), iftString, 1);
    TImpZoneField *other = e.field(QStringLiteral("other"), iftString, 2);
    TImpLookupTable *pays = e.imp.LookupTables.AddNew();
    pays->FName = QStringLiteral("Pays");
    pays->SetValue(QStringLiteral("FR"), Variant("France"));
    TImpHelper *h = e.helper(f, impHelpersType(kind));
    auto p = [&](int i) { return i < params.size() ? params.at(i) : QString(); };
    switch (h->fType) {
    case htRegex:
    case htRegexEval:
    case htRegexElse:
        h->fFind = p(0);
        h->fReplace = p(1);
        h->fReplaceElse = p(2);
        break;
    case htSplit:
        h->fSplitChars = p(0);
        h->fSplitCount = p(1);
        h->fSplitDefaultTo1 = p(2) == QLatin1String("1");
        break;
    case htLeftPad:
    case htRightPad:
        // Takes the first character without a check, so a padding row must supply a non-empty
        // first parameter.
        h->fPadChar = p(0).at(0);
        h->fPadLength = p(1).toInt();
        break;
    case htLookup:
        h->fLookup = pays;
        h->fKeepIfLookupFail = p(0) == QLatin1String("1");
        break;
    case htConcat:
        h->fReplace = p(0);
        h->fSecondZoneField = other;
        other->Value = Variant(p(1));
        break;
    default:
        break;
    }
    // A helper of another phase is not applied.
    e.helper(f, htUpper, hwBeforePost);
    const Variant result = e.imp.ApplyHelpers(e.zone, hwAfterRead, &f->fHelpers, in);
    // The table states rounded results as doubles, but a helper may return a Currency. Such a
    // result is compared by its number, as compareVariant would reject it for its type.
    if (out.type() == VarType::Double && result.type() == VarType::Currency)
        QCOMPARE(result.toDouble(), out.toDouble());
    else
        compareVariant(result, out);
    // hwNone and no helpers leave the value.
    compareVariant(e.imp.ApplyHelpers(e.zone, hwNone, &f->fHelpers, in), in);
    compareVariant(e.imp.ApplyHelpers(e.zone, hwAfterRead, nullptr, in), in);
}

void TstFields::helperErrors_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    // Only the two ends of the message are fixed; the text between them is left open. The tail
    // shows what was evaluated: the whole "x(1+" for eval, but "(1+" for regexeval, which has
    // already replaced x by nothing. The 8 is currligne 7 counted from one; eval gives no line.
    QTest::newRow("eval") << int(htEval) << "Helper.eval: "
                          << " - x(1+ - V.prix";
    QTest::newRow("regexeval") << int(htRegexEval) << "8: Helper.regexeval: "
                               << " - (1+ - V.prix";
}

void TstFields::helperErrors()
{
    QFETCH(int, kind);
    QFETCH(QString, start);
    QFETCH(QString, end);
    Engine e;
    e.imp.currligne = 7;
    TImpZoneField *f = e.field(QStringLiteral("prix"), iftString, 1);
    TImpHelper *h = e.helper(f, impHelpersType(kind));
    h->fFind = QStringLiteral("x");
    try {
        e.imp.ApplyHelpers(e.zone, hwAfterRead, &f->fHelpers, Variant("x(1+"));
        QFAIL("evaluated");
    } catch (const EImporterException &ex) {
        QVERIFY2(ex.message().startsWith(start), qPrintable(ex.message()));
        QVERIFY2(ex.message().endsWith(end), qPrintable(ex.message()));
    }
}

// Three values pass through the log helper alone; the fourth also meets a lookup added afterwards,
// so its log line comes before the one about the missing key. A log line puts the prefix between
// zone name and field name, and null is reported as an unknown type, not as empty text.
void TstFields::helperLogs()
{
    Engine e;
    QStringList log;
    e.imp.OnLog = [&](TImporter *, const QString &m, bool debug, int) {
        QVERIFY(!debug);
        log << m;
    };
    // The lookup message starts with this number as it is, "4:", while the regexeval error in
    // helperErrors counts lines from one.
    e.imp.currligne = 4;
    TImpZoneField *f = e.field(QStringLiteral("f"), iftString, 1);
    TImpHelper *lh = e.helper(f, htLog);
    lh->fLogPrefix = QStringLiteral("p:");
    e.imp.ApplyHelpers(e.zone, hwAfterRead, &f->fHelpers, Variant(2.5));
    e.imp.ApplyHelpers(e.zone, hwAfterRead, &f->fHelpers, Variant(true));
    e.imp.ApplyHelpers(e.zone, hwAfterRead, &f->fHelpers, Variant::null());
    TImpLookupTable *t = e.imp.LookupTables.AddNew();
    t->FName = QStringLiteral("Pays");
    TImpHelper *look = e.helper(f, htLookup);
    look->fLookup = t;
    look->fKeepIfLookupFail = true;
    e.imp.ApplyHelpers(e.zone, hwAfterRead, &f->fHelpers, Variant("xx"));
    QCOMPARE(log, (QStringList{"LogHelper: Vp:.f: 2,5", "LogHelper: Vp:.f: True",
                               "LogHelper: Vp:.f:  UNKNOWN vartype 1", "LogHelper: Vp:.f: xx",
                               "4: Zone V : correspondance non trouvée dans \"Pays\" pour la "
                               "valeur \"xx\""}));
}

void TstFields::tableLookup()
{
    Engine e;
    QStringList log;
    e.imp.OnLog = [&](TImporter *, const QString &m, bool, int) { log << m; };
    TImpTable *t = e.imp.Tables.AddNew();
    t->fname = QStringLiteral("Taux");
    // The columns are declared with a table prefix, whereas the helper below names them without
    // it: "code" has to find "taux.code".
    t->vt.AddColumn(QStringLiteral("taux.code"), iftString, 200);
    t->vt.AddColumn(QStringLiteral("taux.valeur"), iftFloat);
    const int r = t->vt.Append();
    t->vt.SetValue(r, 0, Variant("FR"));
    t->vt.SetValue(r, 1, Variant(0.2));
    TImpZoneField *f = e.field(QStringLiteral("f"), iftString, 1);
    TImpHelper *h = e.helper(f, htTableLookup);
    h->fTable = QStringLiteral("Taux");
    h->fKeyField = QStringLiteral("code");
    h->fValueField = QStringLiteral("valeur");
    compareVariant(e.imp.ApplyHelpers(e.zone, hwAfterRead, &f->fHelpers, Variant("FR")),
                   Variant(0.2));
    // An unknown key leaves the value as it was and logs one message; it does not give null as a
    // plain lookup without fKeepIfLookupFail does.
    compareVariant(e.imp.ApplyHelpers(e.zone, hwAfterRead, &f->fHelpers, Variant("DE")),
                   Variant("DE"));
    QCOMPARE(log.size(), 1);
    h->fTable = QStringLiteral("taux"); // table names compare exactly
    compareVariant(e.imp.ApplyHelpers(e.zone, hwAfterRead, &f->fHelpers, Variant("FR")),
                   Variant("FR"));
}

// Walks one importer through four lines in order. The current subzone and the skip flag carry over
// from line to line, so the expected states hold only for this sequence.
void TstFields::subZonesAndActiveZones()
{
    TextInput in("DETAIL;x\nligne;1\nTOTAL;y\nligne;2\n");
    Engine e;
    e.imp.FileType = ftCSV;
    e.imp.csvDelim = QLatin1Char(';');
    e.imp.OpenInputFile(in.path);
    e.imp.SelectSheet(0);
    TImpSubZone *detail = e.imp.SubZones.AddNew();
    detail->fname = QStringLiteral("detail");
    detail->fCol = 1;
    detail->fRegex = QStringLiteral("^DETAIL");
    detail->fSkipLine = true;
    TImpSubZone *total = e.imp.SubZones.AddNew();
    total->fname = QStringLiteral("total");
    total->fCol = 1;
    total->fRegex = QStringLiteral("/i/^total|^DETAIL");
    TImpZone *bound = e.zone;
    bound->fSubZone = total;
    bound->fIsActiveRegex = QStringLiteral("^ligne$");
    bound->fIsActiveStart = 1;
    // Has neither a subzone nor an expression of its own, so it is expected to be active on all
    // four lines.
    TImpZone *free = e.imp.Zones.AddNew(&e.imp);

    struct Step
    {
        TImpSubZone *current;
        bool skip;
        bool boundActive;
    };
    const Step steps[] = {
        {detail, true, false}, {detail, true, true}, {total, false, true}, {total, false, true}};
    for (int line = 0; line < 4; ++line) {
        e.imp.currligne = line;
        e.imp.CheckZoneActive(bound);
        QCOMPARE(e.imp.CurrentSubZone, steps[line].current);
        QCOMPARE(e.imp.SubZoneFoundStopProcessingLine, steps[line].skip);
        QCOMPARE(bound->ZoneIsActive, steps[line].boundActive);
        e.imp.CheckZoneActive(free);
        QVERIFY(free->ZoneIsActive);
    }
}

// The helper turns a1 into a#, which the pattern then matches, so one MatchAt call uses two
// expressions. After three lines the cache still holds two entries, not six. A pattern that cannot
// be compiled raises an EImporterException instead of counting as no match.
void TstFields::regexCompiledOnce()
{
    TextInput in("a1\nb2\nc3\n");
    Engine e;
    e.imp.FileType = ftCSV;
    e.imp.csvDelim = QLatin1Char(';');
    e.imp.OpenInputFile(in.path);
    e.imp.SelectSheet(0);
    TImpZoneField *f = e.field(QStringLiteral("f"), iftString, 1);
    TImpHelper *h = e.helper(f, htRegex);
    h->fFind = QStringLiteral("\\d");
    h->fReplace = QStringLiteral("#");
    for (int line = 0; line < 3; ++line) {
        e.imp.currligne = line;
        QVERIFY(
            e.imp.MatchAt(e.zone, QStringLiteral("^[a-c]#$"), 1, 0, 0, hwAfterRead, &f->fHelpers));
    }
    QCOMPARE(e.imp.Regexes.Size(), std::size_t(2));
    QVERIFY_THROWS_EXCEPTION(EImporterException,
                             e.imp.MatchAt(e.zone, QStringLiteral("(["), 1, 0, 0));
}

// Patterns of plain characters are tested as text; the outcome must be the expression's.
void TstFields::plainPatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("caseless");
    QTest::addColumn<QString>("text");
    // Half of a surrogate pair, which makes the text invalid UTF-16. QRegularExpression refuses to
    // match such a text even though it contains the a being sought, and a plain text search has to
    // give the same answer.
    const QChar lone(0xD800);
    struct Row
    {
        const char *name;
        QString pattern;
        bool caseless;
        QString text;
    };
    // There is no expected column, as plainPatterns asks QRegularExpression for the answer. The
    // newline rows matter because $ also matches before one final newline: "Période" with one
    // newline matches ^Période$, with two it does not. The rows with a dot or a backslash would go
    // wrong if compared literally: ^a.c$ matches abc.
    const Row rows[] = {
        {"whole, equal", QStringLiteral("^Période$"), false, QStringLiteral("Période")},
        {"whole, final newline", QStringLiteral("^Période$"), false, QStringLiteral("Période\n")},
        {"whole, two newlines", QStringLiteral("^Période$"), false, QStringLiteral("Période\n\n")},
        {"whole, longer", QStringLiteral("^Période$"), false, QStringLiteral("Périodes")},
        {"whole, other case", QStringLiteral("^Période$"), false, QStringLiteral("période")},
        {"empty, empty text", QStringLiteral("^$"), false, QString()},
        {"empty, newline", QStringLiteral("^$"), false, QStringLiteral("\n")},
        {"empty, text", QStringLiteral("^$"), false, QStringLiteral("a")},
        {"start", QStringLiteral("^TOTAL"), false, QStringLiteral("TOTAL;;;")},
        {"start, inside", QStringLiteral("^TOTAL"), false, QStringLiteral(" TOTAL")},
        {"end", QStringLiteral("EUR$"), false, QStringLiteral("12 EUR")},
        {"end, final newline", QStringLiteral("EUR$"), false, QStringLiteral("12 EUR\n")},
        {"end, newline before", QStringLiteral("EUR$"), false, QStringLiteral("EUR\nx")},
        {"inside", QStringLiteral(","), false, QStringLiteral("1,5")},
        {"not inside", QStringLiteral(","), false, QStringLiteral("15")},
        {"line break in text", QStringLiteral("a b"), false, QStringLiteral("x\na b")},
        {"anchor alone", QStringLiteral("^"), false, QStringLiteral("x")},
        {"end alone", QStringLiteral("$"), false, QString()},
        {"caseless", QStringLiteral("^total$"), true, QStringLiteral("TOTAL")},
        {"special characters", QStringLiteral("^a.c$"), false, QStringLiteral("abc")},
        {"escaped", QStringLiteral("\\$"), false, QStringLiteral("5$")},
        {"invalid UTF-16", QStringLiteral("a"), false, QStringLiteral("a") + lone},
    };
    for (const Row &r : rows)
        QTest::newRow(r.name) << r.pattern << r.caseless << r.text;
}

void TstFields::plainPatterns()
{
    QFETCH(QString, pattern);
    QFETCH(bool, caseless);
    QFETCH(QString, text);
    const QRegularExpression::PatternOptions options =
        caseless ? QRegularExpression::CaseInsensitiveOption
                 : QRegularExpression::DotMatchesEverythingOption;
    const QRegularExpression reference(pattern, options);
    TImpRegexCache cache;
    const TImpRegexCache::Compiled &c = cache.Compile(pattern, options);
    // Whether there is a match is compared first, then the text after replacement, which also
    // shows where the matches lie and how long they are: a comma in 1,5 must give 1<>5 both ways.
    // The empty matches of ^ and $ are covered the same way.
    QCOMPARE(c.HasMatch(text), reference.match(text).hasMatch());
    QCOMPARE(TImpRegexCache::Replace(text, c, QStringLiteral("<>")),
             TImpRegexCache::Replace(text, reference, QStringLiteral("<>")));
}

// A cache that is emptied (on demand, or when full) compiles its patterns anew.
void TstFields::regexCacheForgets()
{
    const auto options = QRegularExpression::DotMatchesEverythingOption;
    const QString a = QStringLiteral("^a$");
    TImpRegexCache cache;
    QVERIFY(cache.Compile(a, options).HasMatch(QStringLiteral("a")));
    cache.Clear();
    QCOMPARE(cache.Size(), std::size_t(0));
    QVERIFY(cache.Compile(a, options).HasMatch(QStringLiteral("a")));
    QCOMPARE(cache.Size(), std::size_t(1));
    cache.Clear();
    // Runs on the size and not on i, adding x0, x1 and so on until 4095 entries are held. That
    // leaves room for exactly one more, which the next call takes.
    for (int i = 0; cache.Size() < 4095; ++i)
        cache.Compile(QStringLiteral("x%1").arg(i), options);
    cache.Compile(a, options); // the last one the table takes
    cache.Compile(QStringLiteral("y"), options);
    // The full table of 4096 is emptied before y is stored, so only y is left. Asking for the
    // first pattern again raises the size to 2, which proves that its entry was dropped and
    // compiled anew.
    QCOMPARE(cache.Size(), std::size_t(1));
    QVERIFY(!cache.Compile(a, options).HasMatch(QStringLiteral("b")));
    QCOMPARE(cache.Size(), std::size_t(2));
}

// A check that fails in an open record logs the expression without its prefixes.
void TstFields::failedCheckNamesItsExpression_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("logged"); // empty: the check passes, nothing is logged
    // The check ^TOT is negated, so TOTAL fails it and FRX1 passes. The logged expression loses
    // the exclamation mark and the /i/ marker, also when both are present, in that order.
    QTest::newRow("ignoreif") << "!^TOT" << "TOTAL" << "Regex=^TOT";
    QTest::newRow("ignoreif, no match") << "!^TOT" << "FRX1" << "";
    QTest::newRow("acceptif") << "^\\d+$" << "12a" << "Regex=^\\d+$";
    QTest::newRow("caseless") << "/i/^fr$" << "BE" << "Regex=^fr$";
    QTest::newRow("caseless negated") << "!/i/^fr$" << "FR" << "Regex=^fr$";
}

// Calls FillZoneWithData directly on a zone without a rule for new records, so the flags that make
// it valid, storable and open are set by hand beforehand. The unchecked first column gives the
// zone an ordinary field beside the checked one.
void TstFields::failedCheckNamesItsExpression()
{
    QFETCH(QString, check);
    QFETCH(QString, cell);
    QFETCH(QString, logged);
    TextInput in(("a;" + cell + "\n").toUtf8());
    Engine e;
    QStringList log;
    e.imp.OnLog = [&](TImporter *, const QString &m, bool, int) { log << m; };
    e.imp.FileType = ftCSV;
    e.imp.csvDelim = QLatin1Char(';');
    e.imp.OpenInputFile(in.path);
    e.imp.SelectSheet(0);
    e.field(QStringLiteral("first"), iftString, 1);
    TImpZoneField *f = e.field(QStringLiteral("checked"), iftString, 2);
    f->fCheckType = ctRegex;
    f->fCheckRegex = check;
    f->fOnFail = faIgnoreRec;
    e.zone->isvalid = true;
    e.zone->fHasStorableFields = true;
    e.zone->isopen = true; // a record opened on an earlier line
    e.imp.currligne = 0;
    e.imp.FillZoneWithData(e.zone, false);
    // Other messages may be logged as well, so only those about failed checks are counted. Their
    // beginning is left open and the ending compared, since the expression stands last.
    const QStringList failures = log.filter(QStringLiteral("CheckFail"));
    if (logged.isEmpty()) {
        QVERIFY(failures.isEmpty());
        QVERIFY(!e.zone->IgnoreCurrentRec);
    } else {
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().endsWith(logged), qPrintable(failures.first()));
    }
}

void TstFields::codeHelper()
{
#ifndef MIRVO_HAVE_PASCALSCRIPT
    // The slot is declared in both builds, so without the interpreter it reports a skip instead of
    // vanishing from the results.
    QSKIP("the interpreter is not built");
#else
    Engine e;
    QStringList log;
    e.imp.OnLog = [&](TImporter *, const QString &m, bool, int) { log << m; };
    TImpZoneField *f = e.field(QStringLiteral("f"), iftString, 1);
    TImpHelper *h = e.helper(f, htCode);
    // The script reads and writes the variable named value: it receives the text on entry, and
    // what it holds at the end becomes the helper's result.
    h->OnHlpProg = CompileScript(&e.imp, QStringLiteral("code"),
                                 QStringLiteral("begin value := value + '!'; end."));
    compareVariant(e.imp.ApplyHelpers(e.zone, hwAfterRead, &f->fHelpers, Variant("a")),
                   Variant("a!"));
    QVERIFY(log.isEmpty());
#endif
}

void TstFields::filterThenFile()
{
    // A filter read from its file, then an input file read through it.
    Engine e;
    // The definitions come before LoadFilter, whose fields refer to them by name. The filter
    // writes Titre and Prix while the definitions are in lower case, so the names are matched
    // regardless of case.
    e.imp.AddFieldDef(e.sales, QStringLiteral("prix"), iftFloat, QStringLiteral("p"), 0);
    e.imp.AddFieldDef(e.sales, QStringLiteral("titre"), iftString, QStringLiteral("t"), 0);
    // Removes the zone made by the fixture so that the one from the filter becomes item 0. The
    // level stays, since the filter's zone refers to "sales".
    e.imp.Zones.Clear();
    TextInput filter(
        "<r><transformer section=\"both\" find=\"\xe2\x82\xac\" replace=\"EUR\"/>"
        "<filter type=\"csv\" delim=\"auto\" engine=\"fileread.ansi\" unquote=\"1\"/>"
        "<zones><zone name=\"V\" level=\"sales\">"
        "<field name=\"Titre\" col=\"1\"><helper type=\"uppercase\" when=\"afterread\"/></field>"
        "<field name=\"Prix\" col=\"B\"/>"
        "<newrec><condition type=\"always\"/></newrec></zone></zones></r>");
    e.imp.LoadFilter(filter.path);
    e.imp.OpenInputFile(qEnvironmentVariable("MIRVO_SOURCE_DIR") +
                        QStringLiteral("/tests/fixtures/import_engine/cp1252.csv"));
    // The filter asks for delim="auto", so the semicolon was found from the input when it was
    // opened.
    QCOMPARE(e.imp.csvDelim, QLatin1Char(';'));
    e.imp.SelectSheet(0);
    QCOMPARE(e.imp.MaxLigne, 2);
    TImpZone *z = e.imp.Zones.GetItem(0);
    TImpZoneField *titre = z->fFields.GetItem(0);
    TImpZoneField *prix = z->fFields.GetItem(1);
    titre->ResetRunTimeData();
    prix->ResetRunTimeData();
    e.imp.currligne = 1;
    const Variant raw = e.imp.ValueForZoneField(titre);
    // The euro sign has already become EUR in the raw value, so the transformer works before the
    // helpers do. The uppercase helper then changes the rest and leaves the accented letter.
    compareVariant(raw, Variant(QStringLiteral("Caf\u00e9 EUR")));
    compareVariant(e.imp.ApplyHelpers(z, hwAfterRead, &titre->fHelpers, raw),
                   Variant(QStringLiteral("CAF\u00e9 EUR")));
    // The filter gives this column as the letter B, next to a column given as the number 1; it is
    // read as the float 3.
    compareVariant(e.imp.ValueForZoneField(prix), Variant(3.0));
    e.imp.currligne = 2;
    // The curly quotes stay although unquote is on: it is the straight pair that it removes.
    compareVariant(e.imp.ValueForZoneField(titre),
                   Variant(QStringLiteral("\u201ccit\u00e9\u201d")));
}

// Supplies a main with a QCoreApplication, so the tests run without a display. The moc output is
// included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TstFields)
#include "tst_fields.moc"
