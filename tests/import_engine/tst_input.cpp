/*
 * Checks the input side of TImporter: a file is opened, its format and reader are settled, and its
 * content is then served sheet by sheet and line by line. The static text helpers are tested on
 * literals, while the open, sheet and stream tests run on fixture files below MIRVO_SOURCE_DIR.
 * The usual order is to set the options, call OpenInputFile, then SelectSheet, and read MaxLigne
 * or the lines after that. A slot ending in _data fills the rows, and the slot without the ending
 * runs once per row.
 */
#include "import_engine/timpmemorymaptext.h"
#include "import_engine/timporter.h"
#include "import_engine/timptextreader.h"

#include "platform/notifier/recordingnotifier.h"
#include "platform/workbook/workbookerror.h"

#include <QtTest>

namespace {

QString fixture(const QString &name)
{
    // An unset variable yields an empty string here, so the path would begin at the root of the
    // file system and the fixtures would not be found. The test run has to set it to the top of
    // the source tree.
    return qEnvironmentVariable("MIRVO_SOURCE_DIR") +
           QStringLiteral("/tests/fixtures/import_engine/") + name;
}

QString workbookFixture(const QString &name)
{
    return qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/tests/fixtures/workbook/") +
           name;
}

// The lines of the current text file as the engine serves them.
QStringList lines(TImporter &imp)
{
    // The sheet has to be selected first, because MaxLigne describes the selected sheet. It is the
    // index of the last line, not a count, so the loop includes it, and the -1 of an empty file
    // gives an empty list.
    imp.SelectSheet(0);
    QStringList out;
    for (int i = 0; i <= imp.MaxLigne; ++i)
        out << imp.RawLine(i);
    return out;
}

} // namespace

class TstInput : public QObject
{
    Q_OBJECT

private slots:
    void guessDelimiter_data();
    void guessDelimiter();
    void markQuotedLineBreaks_data();
    void markQuotedLineBreaks();
    void joinShortLines_data();
    void joinShortLines();
    void removeNulChars();
    void textReaders_data();
    void textReaders();
    void fallBackOnlyForInvalidUtf8_data();
    void fallBackOnlyForInvalidUtf8();
    void decodeTable_data();
    void decodeTable();
    void ownCp1252Table();
    void unknownCodePage();
    void reconcile();
    void delimiterGuessedForEachFile();
    void readerChosenForEachFile();
    void workbookSheets_data();
    void workbookSheets();
    void workbookFailures();
    void transformers_data();
    void transformers();
    void streamGetLine();
    void emptyTextFile();
};

void TstInput::guessDelimiter_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("candidates");
    // The expected delimiter is held as its character code, which lets 0 stand for "no candidate
    // occurs in the line" and 9 for a tab.
    QTest::addColumn<int>("expected");
    // Empty candidates select the built-in list. Here the semicolon occurs twice and the comma
    // once, so the semicolon wins.
    QTest::newRow("most frequent") << "a;b;c,d"
                                   << "" << int(';');
    QTest::newRow("tie goes to the earlier") << "a,b;c"
                                             << "" << int(',');
    QTest::newRow("none") << "abc"
                          << "" << 0;
    QTest::newRow("colon among the defaults") << "a:b:c"
                                              << "" << int(':');
    QTest::newRow("tab among the defaults") << "a\tb"
                                            << "" << 9;
    // A given list replaces the defaults: the comma occurs twice but is not in the list, so the
    // single semicolon is chosen.
    QTest::newRow("given list") << "a,b,c;d"
                                << ";|" << int(';');
    // A candidate list can spell the tab as the word TAB, mixed with plain characters. The line
    // has two tabs against one bar, so 9 is expected. The next row spells the same character as a
    // hexadecimal code.
    QTest::newRow("tab word") << "a\tb|c\td"
                              << "TAB|" << 9;
    QTest::newRow("tab code") << "a\tb"
                              << "$09" << 9;
    // The bar is the 51st candidate, behind fifty copies of x. It occurs in the line but is past
    // the limit, and x does not occur, so nothing is found.
    QTest::newRow("only the first 50 candidates")
        << "a|b" << QString(50, QLatin1Char('x')) + QStringLiteral("|") << 0;
}

void TstInput::guessDelimiter()
{
    QFETCH(QString, line);
    QFETCH(QString, candidates);
    QFETCH(int, expected);
    QCOMPARE(int(TImporter::GuessDelimiter(line, candidates).unicode()), expected);
}

void TstInput::markQuotedLineBreaks_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // Character 1 is the placeholder that takes the place of a line break inside quotes, so that a
    // later split into lines leaves the cell in one piece.
    const QString one(QChar(1));
    QTest::newRow("line feed in quotes") << "\"a\nb\";c\n"
                                         << "\"a" + one + "b\";c\n";
    // A CR LF or LF CR pair counts as one break and leaves one placeholder, while two line feeds
    // in a row are two breaks and leave two.
    QTest::newRow("CR LF pair in quotes") << "\"a\r\nb\""
                                          << "\"a" + one + "b\"";
    QTest::newRow("LF CR pair in quotes") << "\"a\n\rb\""
                                          << "\"a" + one + "b\"";
    QTest::newRow("two breaks in quotes") << "\"a\n\nb\""
                                          << "\"a" + one + one + "b\"";
    QTest::newRow("outside quotes") << "a\r\nb"
                                    << "a\r\nb";
    // The doubled quote does not close the cell, so the first line feed is still inside and is
    // replaced. The quote after b does close it, and the second line feed stays a real line end.
    QTest::newRow("doubled quote stays open") << "\"a\"\"\nb\"\nc"
                                              << "\"a\"\"" + one + "b\"\nc";
    QTest::newRow("quote ends the text") << "\"a\""
                                         << "\"a\"";
}

void TstInput::markQuotedLineBreaks()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(TImporter::MarkQuotedLineBreaks(in), out);
}

void TstInput::joinShortLines_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // The four characters of abcd fall short of the ten of the lines around them, so the line end
    // after them becomes a space. The full lines keep their own CR LF.
    QTest::newRow("short line joined to the next") << "0123456789\r\nabcd\r\n0123456789\r\n"
                                                   << "0123456789\r\nabcd 0123456789\r\n";
    QTest::newRow("empty line stays") << "0123456789\n\n0123456789\n"
                                      << "0123456789\n\n0123456789\n";
    // With the joining space, abcd and efghi make 4 + 1 + 5 = 10 characters, the length of the
    // full line, and the line feed after them is kept.
    QTest::newRow("two short lines make one full") << "abcdefghij\nabcd\nefghi\n"
                                                   << "abcdefghij\nabcd efghi\n";
}

void TstInput::joinShortLines()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(TImporter::JoinShortLines(in), out);
}

void TstInput::removeNulChars()
{
    // The string is built from pieces because a NUL inside one literal is easily lost in
    // conversions. One NUL sits in the middle and one at the end, and the function edits the
    // string in place.
    QString s = QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(0);
    TImporter::RemoveNulChars(s);
    QCOMPARE(s, QStringLiteral("ab"));
}

void TstInput::textReaders_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("fileType");
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("removeNulls");
    QTest::addColumn<QStringList>("expected");
    const QString e = QStringLiteral("\u00c9t\u00e9");
    const QStringList bom{"Titre;Qte", e + ";12"};
    const QStringList ansi{"Titre;Prix", QStringLiteral("Caf\u00e9 \u20ac;3"),
                           QStringLiteral("\u201ccit\u00e9\u201d;4")};
    const QStringList utf16{"Titre|Qte", QStringLiteral("A\u00e9|1")};
    const QStringList ends{"l1", "l2", "l3", "l4"};
    // Joined into the expected lines as a QString, since a C string handed to QString would end at
    // its first NUL.
    const QString nul(QChar(0));
    // Enums are stored as int because the columns are declared as int, and the test casts them
    // back. The text arguments are plain ASCII, so reading them as Latin-1 loses nothing.
    auto row = [](const char *name, const char *file, impFileType t, impEngine eng, const char *enc,
                  bool nuls, const QStringList &expected) {
        QTest::newRow(name) << QString::fromLatin1(file) << int(t) << int(eng)
                            << QString::fromLatin1(enc) << nuls << expected;
    };
    // The byte order mark must not show up in the first line, whichever of the three readers opens
    // the file: the expected text starts directly with Titre.
    row("fileread utf8 bom", "utf8bom.csv", ftCSV, eeFileRead, "UTF8", false, bom);
    row("stream utf8 bom", "utf8bom.csv", ftCSV, eeStreamReader, "UTF8", false, bom);
    row("memorymap utf8 bom", "utf8bom.csv", ftFix, eeMemoryMap, "UTF8", false, bom);
    row("fileread ansi", "cp1252.csv", ftCSV, eeFileRead, "ANSI", false, ansi);
    row("fileread cp1252", "cp1252.csv", ftCSV, eeFileRead, "CP1252", false, ansi);
    row("stream ansi", "cp1252.csv", ftCSV, eeStreamReader, "ANSI", false, ansi);
    // ASCII does not fail on bytes above 127 but turns each into one question mark, so the é and
    // the euro sign of the second line give "Caf? ?".
    row("ascii", "cp1252.csv", ftCSV, eeFileRead, "ASCII", false,
        {"Titre;Prix", "Caf? ?;3", "?cit??;4"});
    // A file meant as UTF-8 that is not is read as Windows-1252.
    row("fileread utf8 given cp1252", "cp1252.csv", ftCSV, eeFileRead, "UTF8", false, ansi);
    row("stream utf8 given cp1252", "cp1252.csv", ftCSV, eeStreamReader, "", false, ansi);
    row("memorymap given cp1252", "cp1252.csv", ftCSV, eeMemoryMap, "UTF8", false, ansi);
    row("fileread unicode", "utf16le.txt", ftFix, eeFileRead, "UNICODE", false, utf16);
    row("stream unicode", "utf16le.txt", ftFix, eeStreamReader, "UNICODE", false, utf16);
    // The same file is read with and without RemoveNulls. When kept, the NULs stay at their places
    // inside and at both ends of the lines, so the readers must not treat them as the end of the
    // text.
    row("nuls removed", "nuls.csv", ftCSV, eeFileRead, "UTF8", true, {"AB;C", "D;E"});
    row("nuls kept", "nuls.csv", ftCSV, eeFileRead, "UTF8", false,
        {"A" + nul + "B;C", nul + "D;E" + nul});
    // One file is read by all three readers and must split into the same four lines, so changing
    // the reader does not shift line numbers.
    row("line ends fileread", "lineends.txt", ftFix, eeFileRead, "UTF8", false, ends);
    row("line ends stream", "lineends.txt", ftFix, eeStreamReader, "UTF8", false, ends);
    row("line ends memorymap", "lineends.txt", ftFix, eeMemoryMap, "UTF8", false, ends);
}

void TstInput::textReaders()
{
    QFETCH(QString, file);
    QFETCH(int, fileType);
    QFETCH(int, engine);
    QFETCH(QString, encoding);
    QFETCH(bool, removeNulls);
    QFETCH(QStringList, expected);
    TImporter imp;
    imp.FileType = impFileType(fileType);
    imp.Engine = impEngine(engine);
    imp.Encoding = encoding;
    imp.RemoveNulls = removeNulls;
    imp.csvDelim = QLatin1Char(';');
    imp.OpenInputFile(fixture(file));
    // The declared type is confirmed for text files, and a text file counts as a single sheet with
    // index 0.
    QCOMPARE(imp.RealFileType, impFileType(fileType));
    QCOMPARE(imp.MaxSheetIndex, 0);
    QCOMPARE(lines(imp), expected);
    QCOMPARE(imp.MaxLigne, int(expected.size()) - 1);
    // Asking for the line just past the end returns an empty string instead of failing.
    QCOMPARE(imp.RawLine(int(expected.size())), QString());
}

void TstInput::fallBackOnlyForInvalidUtf8_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("fellBack");
    QTest::newRow("windows-1252") << "cp1252.csv"
                                  << "UTF8" << true;
    QTest::newRow("windows-1252 as CP65001") << "cp1252.csv"
                                             << "CP65001" << true;
    QTest::newRow("valid utf8") << "utf8bom.csv"
                                << "UTF8" << false;
    // A UTF-16 file is not valid UTF-8 either, but its byte order mark settles the encoding, so
    // this does not count as a fall-back.
    QTest::newRow("utf16 with its mark") << "utf16le.txt"
                                         << "UTF8" << false;
    // Falling back belongs to UTF-8 alone. A caller who names another code page gets that one,
    // even if the text comes out wrong.
    QTest::newRow("another encoding named") << "cp1252.csv"
                                            << "CP850" << false;
}

void TstInput::fallBackOnlyForInvalidUtf8()
{
    QFETCH(QString, file);
    QFETCH(QString, encoding);
    QFETCH(bool, fellBack);
    TImpTextReader reader;
    reader.Open(fixture(file), encoding, true);
    QCOMPARE(reader.FellBack(), fellBack);
    // The memory map reader takes no encoding when opened, so it can be compared just for the rows
    // that ask for UTF-8.
    if (encoding == QLatin1String("UTF8")) {
        TImpMemoryMapText map;
        map.Open(fixture(file));
        QCOMPARE(map.FellBack(), fellBack);
    }
    // Without the fall-back asked for, the reader keeps to its encoding.
    TImpTextReader plain;
    plain.Open(fixture(file), encoding);
    QVERIFY(!plain.FellBack());
}

void TstInput::decodeTable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("text");
    QTest::newRow("ansi high range") << QByteArray("\x80\x8a\x9c\x9f\xff") << "ANSI"
                                     << QStringLiteral("\u20ac\u0160\u0153\u0178\u00ff");
    QTest::newRow("cp850") << QByteArray("\x82\x85") << "CP850" << QStringLiteral("\u00e9\u00e0");
    // A name that is not recognised is decoded as UTF-8: the two bytes C3 A9 become one é. With a
    // one-byte encoding they would give two characters.
    QTest::newRow("utf8 default") << QByteArray("\xc3\xa9") << "Latin9" << QStringLiteral("\u00e9");
    QTest::newRow("cp65001") << QByteArray("\xc3\xa9") << "CP65001" << QStringLiteral("\u00e9");
}

void TstInput::decodeTable()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, text);
    QCOMPARE(TImpTextReader::Decode(bytes, encoding), text);
}

void TstInput::ownCp1252Table()
{
    // The array holds the 256 byte values in order and each decodes to one character, so the
    // position of a character in the result equals its byte value. The checks below rely on that.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString own = TImpTextReader::DecodeCp1252(all);
    QCOMPARE(own.size(), 256);
    QCOMPARE(own.at(0x80), QChar(0x20AC));
    QCOMPARE(own.at(0x9F), QChar(0x0178));
    QCOMPARE(own.at(0xE9), QChar(0x00E9));
    QStringDecoder codec("windows-1252");
    // Qt may be built without this codec. The fixed values above have been checked by then, so the
    // skip gives up just the comparison of the whole table.
    if (!codec.isValid())
        QSKIP("no Windows-1252 codec to compare with");
    const QString theirs = codec(all);
    for (int b = 0; b < 256; ++b) {
        // The five unassigned bytes may differ.
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
            continue;
        QCOMPARE(own.at(b), theirs.at(b));
    }
}

void TstInput::unknownCodePage()
{
    TImporter imp;
    imp.FileType = ftFix;
    imp.Engine = eeFileRead;
    imp.Encoding = QStringLiteral("CP99999");
    // A code page number that cannot be used is reported at open time by an exception, not by a
    // silent change to another encoding.
    QVERIFY_THROWS_EXCEPTION(EImporterException, imp.OpenInputFile(fixture("fixed.txt")));
}

void TstInput::reconcile()
{
    TImporter imp;
    imp.FileType = ftCSV;
    imp.csvDelim = QLatin1Char(';');
    imp.strsep = QLatin1Char('"');
    // Must be set before the file is opened, since the quoted breaks are dealt with while the
    // lines are built. The last line index is then 2. Without it the same file ends at 3, because
    // the break inside the cell starts a line of its own.
    imp.ReconcileLines = true;
    imp.OpenInputFile(fixture("quoted.csv"));
    imp.SelectSheet(0);
    QCOMPARE(imp.MaxLigne, 2);
    imp.currligne = 1;
    // The last argument decides what a break inside the cell becomes: true gives it back as CR LF,
    // false as a space. The first argument is the line and the third the column, both counted from
    // 0.
    QCOMPARE(imp.GetStringAtPos(1, 0, 0, true).toString(), QStringLiteral("ligne 1\r\nligne 2"));
    QCOMPARE(imp.GetStringAtPos(1, 0, 0, false).toString(), QStringLiteral("ligne 1 ligne 2"));
    QCOMPARE(imp.GetStringAtPos(2, 0, 0, false).toString(), QStringLiteral("x"));
    QCOMPARE(imp.GetStringAtPos(1, 0, 1, false).toString(), QStringLiteral("a \"b\""));

    // Without reconcile the quoted cell is cut at the line break.
    TImporter plain;
    plain.FileType = ftCSV;
    plain.csvDelim = QLatin1Char(';');
    plain.strsep = QLatin1Char('"');
    plain.OpenInputFile(fixture("quoted.csv"));
    plain.SelectSheet(0);
    QCOMPARE(plain.MaxLigne, 3);

    // Fixed-width text joins its short lines.
    TImporter fix;
    fix.FileType = ftFix;
    fix.ReconcileLines = true;
    fix.OpenInputFile(fixture("fixed.txt"));
    QCOMPARE(lines(fix), (QStringList{"0123456789", "ABCD EFGHIJ", "0123456789"}));
}

void TstInput::delimiterGuessedForEachFile()
{
    TImporter imp;
    QStringList log;
    imp.OnLog = [&](TImporter *, const QString &m, bool debug, int) {
        // A failure here leaves the lambda, not the test, but it is still recorded as a failure of
        // the running test.
        QVERIFY(debug);
        log << m;
    };
    imp.FileType = ftCSV;
    // Character 0 asks for a guess. The guess is then stored in the same member, so the importer
    // has to remember that it was a guess: the second file must get its comma, not the colon left
    // by the first. With no candidate in the file the member goes back to 0, and nothing is
    // logged.
    imp.csvDelim = QChar(0);
    imp.OpenInputFile(fixture("colon.txt"));
    QCOMPARE(imp.csvDelim, QLatin1Char(':'));
    imp.OpenInputFile(fixture("comma.csv"));
    QCOMPARE(imp.csvDelim, QLatin1Char(','));
    imp.OpenInputFile(fixture("fixed.txt"));
    QCOMPARE(imp.csvDelim.unicode(), 0);
    QCOMPARE(log, (QStringList{"Delim=auto => Delim sélectionné = :",
                               "Delim=auto => Delim sélectionné = ,"}));

    // The stream reader gives its first lines back to the run after the guess.
    TImporter stream;
    stream.FileType = ftCSV;
    stream.Engine = eeStreamReader;
    stream.OpenInputFile(fixture("comma.csv"));
    QCOMPARE(stream.csvDelim, QLatin1Char(','));
    QCOMPARE(stream.StreamGetLine(0), QStringLiteral("titre seul"));
}

void TstInput::readerChosenForEachFile()
{
    TImporter imp;
    imp.FileType = ftCSV;
    // Engine is both the request and the reader in use. Opening a workbook replaces it, for .xlsx
    // with xlsEngine and for .ods with eeCx, yet the text file opened last gets the memory map
    // again. The original request therefore has to survive the opens in between.
    imp.Engine = eeMemoryMap;
    imp.xlsEngine = eeXlsRW;
    imp.csvDelim = QLatin1Char(';');
    imp.OpenInputFile(workbookFixture("basic.xlsx"));
    // The type comes from the file, not from the request: FileType says ftCSV, and the workbook is
    // still opened as one.
    QCOMPARE(imp.RealFileType, ftExcel);
    QCOMPARE(imp.Engine, eeXlsRW);
    QCOMPARE(imp.CurrentProfile().kind(), wb::ReadProfile::Kind::XlsRw);
    imp.OpenInputFile(workbookFixture("basic.ods"));
    QCOMPARE(imp.Engine, eeCx);
    QCOMPARE(imp.MaxSheetIndex, 1);
    imp.OpenInputFile(fixture("colon.txt"));
    QCOMPARE(imp.RealFileType, ftCSV);
    QCOMPARE(imp.Engine, eeMemoryMap);
    QCOMPARE(lines(imp), (QStringList{"a:b:c", "d:e:f"}));
}

void TstInput::workbookSheets_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<QList<int>>("lastRows");
    // The two engines disagree on where a sheet ends. For the second sheet one reports a last row
    // of 0 and the other -1, which means no rows. Import definitions depend on these numbers, so
    // the difference is kept on purpose by the test.
    QTest::newRow("xlsrw") << int(eeXlsRW) << QList<int>{6, 0, 9, 2};
    QTest::newRow("cx") << int(eeCx) << QList<int>{4, -1, 9, -1};
    QTest::newRow("auto reads as cx") << int(eeAuto) << QList<int>{4, -1, 9, -1};
}

void TstInput::workbookSheets()
{
    QFETCH(int, engine);
    QFETCH(QList<int>, lastRows);
    TImporter imp;
    Variant tabname;
    // The field is tied to a variable of the caller, which SelectSheet fills with the sheet name.
    // The variable must stay alive as long as the importer may write to it.
    imp.AddGlobalField(QStringLiteral("tabname"), iftString, &tabname, true);
    imp.FileType = ftExcel;
    imp.Engine = impEngine(engine);
    imp.OpenInputFile(workbookFixture("basic.xlsx"));
    QCOMPARE(imp.MaxSheetIndex, 3);
    const QStringList names{"Ventes", "Vide", "Données", "Espaces"};
    for (int i = 0; i <= imp.MaxSheetIndex; ++i) {
        imp.SelectSheet(i);
        QCOMPARE(imp.MaxLigne, lastRows.at(i));
        QCOMPARE(imp.status_tabname, names.at(i));
        QCOMPARE(tabname.toString(), names.at(i));
    }
}

void TstInput::workbookFailures()
{
    // An engine chosen by name lets its own WorkbookError through. The status members are set
    // before the exception leaves, so a caller can read the result and message after catching it.
    for (impEngine e : {eeCx, eeXlsRW}) {
        TImporter imp;
        imp.FileType = ftExcel;
        imp.Engine = e;
        QVERIFY_THROWS_EXCEPTION(wb::WorkbookError, imp.OpenInputFile(fixture("notabook.xlsx")));
        QCOMPARE(imp.status_lastresult, prsFileLoadError);
        QVERIFY(!imp.status_lasterror.isEmpty());
        QCOMPARE(imp.MaxSheetIndex, 0);
    }
    TImporter imp;
    imp.FileType = ftExcel;
    imp.Engine = eeAuto;
    try {
        imp.OpenInputFile(fixture("notabook.xlsx"));
        QFAIL("opened");
    } catch (const EImporterException &e) {
        // Automatic choice tries both engines and throws one error that quotes both, cx first and
        // xlsrw second. The backslash and n near the end are two literal characters, not a line
        // break, so the text must not be tidied.
        QVERIFY(e.message().startsWith(QStringLiteral("XLS readfile : no filter suitable : cx=")));
        QVERIFY(e.message().contains(QStringLiteral(", xlsrw=")));
        QVERIFY(e.message().endsWith(
            QStringLiteral(". \\nTry opening the file in Excel and save it from there")));
    }
    QCOMPARE(imp.status_lastresult, prsFileLoadError);
}

void TstInput::transformers_data()
{
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replace");
    QTest::addColumn<QString>("replaceAll");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("section");
    QTest::addColumn<bool>("body");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedAction");
    // The body flag states whether the global headers have all been found. It decides if a line
    // counts as header or body, and so which rules may touch it.
    auto row = [](const char *name, const char *find, const char *rep, const char *all,
                  impTransformerActions act, impSectionType sec, bool body, const char *line,
                  const char *expected, impTransformerActions expAct) {
        QTest::newRow(name) << QString::fromUtf8(find) << QString::fromUtf8(rep)
                            << QString::fromUtf8(all) << int(act) << int(sec) << body
                            << QString::fromUtf8(line) << QString::fromUtf8(expected)
                            << int(expAct);
    };
    // A leading exclamation mark turns the match round: "ligne" does not start with TOTAL, so the
    // rule fires and asks for a skip. The text itself stays as it was, and the caller must look at
    // TransformerAction.
    row("skip when not total", "!^TOTAL", "", "", itaSkipLine, istHeadersOrBody, false, "ligne",
        "ligne", itaSkipLine);
    row("no skip on total", "!^TOTAL", "", "", itaSkipLine, istHeadersOrBody, false, "TOTAL 3",
        "TOTAL 3", itaNone);
    // The prefix /i/ ignores case. The pattern matches here, but an empty replacement means "leave
    // the text", not "delete the match".
    row("ignore case, nothing to do", "/i/total", "", "", itaNone, istBody, true, "Total", "Total",
        itaNone);
    // Replace-all puts its text in place of the whole line, not of each match, so "le" disappears
    // as well.
    row("ignore case, replace all", "/i/total", "", "X", itaNone, istBody, true, "le ToTaL", "X",
        itaNone);
    // Every match is replaced: 1,5 becomes 1.5 and 2,25 becomes 2.25. Groups can be written with a
    // dollar sign or with a backslash.
    row("replace with groups", "(\\d+),(\\d+)", "$1.$2", "", itaNone, istHeaders, false,
        "a 1,5 et 2,25", "a 1.5 et 2.25", itaNone);
    row("replace with backslash group", "(a)(b)", "\\2\\1", "", itaNone, istHeaders, false, "abab",
        "baba", itaNone);
    row("header rule not in body", "a", "b", "", itaNone, istHeaders, true, "aaa", "aaa", itaNone);
    row("body rule not in headers", "a", "b", "", itaNone, istBody, false, "aaa", "aaa", itaNone);
    row("no match", "z", "y", "", itaNone, istHeadersOrBody, true, "aaa", "aaa", itaNone);
    row("empty find skipped", "", "y", "", itaNone, istHeadersOrBody, true, "aaa", "aaa", itaNone);
}

void TstInput::transformers()
{
    QFETCH(QString, find);
    QFETCH(QString, replace);
    QFETCH(QString, replaceAll);
    QFETCH(int, action);
    QFETCH(int, section);
    QFETCH(bool, body);
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QFETCH(int, expectedAction);
    TImporter imp;
    TImpTransformer *t = imp.Transformers.AddNew();
    t->AFind = find;
    t->AReplace = replace;
    t->AReplaceAll = replaceAll;
    t->Action = impTransformerActions(action);
    t->ASection = impSectionType(section);
    imp.AllGlobalHeadersFound = body;
    QCOMPARE(imp.ApplyTransformers(line), expected);
    // The action is a second result kept on the importer. A rule that does not fire must leave
    // itaNone.
    QCOMPARE(int(imp.TransformerAction), expectedAction);
}

void TstInput::streamGetLine()
{
    // It is not passed to the importer but collects the messages raised while it exists, so it has
    // to be created before the reads.
    RecordingNotifier notifier;
    TImporter imp;
    imp.FileType = ftFix;
    imp.Engine = eeStreamReader;
    imp.OpenInputFile(fixture("fixed.txt"));
    imp.SelectSheet(0);
    QCOMPARE(imp.MaxLigne, 3);
    QCOMPARE(imp.StreamGetLine(0), QStringLiteral("0123456789"));
    QCOMPARE(imp.StreamGetLine(0), QStringLiteral("0123456789"));
    QCOMPARE(imp.StreamGetLine(1), QStringLiteral("ABCD"));
    QCOMPARE(imp.StreamGetLine(3), QStringLiteral("ABCD"));
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message),
             QStringList{"StreamGetLine problem: zsr_lastlinenumber=1, ALineNumber=3"});
    QCOMPARE(imp.StreamGetLine(2), QStringLiteral("EFGHIJ"));
    QVERIFY(!imp.StreamAtEnd());
    QCOMPARE(imp.StreamGetLine(3), QStringLiteral("0123456789"));
    QVERIFY(imp.StreamAtEnd());
    QCOMPARE(imp.StreamGetLine(4), QString());
}

void TstInput::emptyTextFile()
{
    for (impEngine e : {eeFileRead, eeMemoryMap, eeStreamReader}) {
        TImporter imp;
        imp.FileType = ftCSV;
        imp.Engine = e;
        imp.csvDelim = QLatin1Char(';');
        imp.OpenInputFile(fixture("empty.csv"));
        imp.SelectSheet(0);
        // No line at all gives -1, not 0, and an empty file is a success, not a load error.
        QCOMPARE(imp.MaxLigne, -1);
        QCOMPARE(imp.status_lastresult, prsOk);
        QCOMPARE(imp.RawLine(0), QString());
    }
}

QTEST_GUILESS_MAIN(TstInput)
#include "tst_input.moc"
