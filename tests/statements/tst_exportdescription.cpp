// The export descriptions (".fed"): the listing of the program folder, and the reading of one
// description with its messages.
#include "statements/exportdescription.h"

#include "platform/notifier/recordingnotifier.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A failed QVERIFY here records the failure but returns from this helper only, so the calling test
// goes on. The file closes when the function ends, so the content is on disk before the caller
// reads it.
void write(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Keeps the texts of kind Message and leaves calls of other kinds out of the comparison.
QStringList shownMessages(const RecordingNotifier &notifier)
{
    return notifier.texts(RecordingNotifier::Kind::Message);
}

} // namespace

// Each test makes its own folder and notifier, so the tests share no state and may run in any
// order. A slot ending in _data supplies the rows for the slot of the same name.
class TestExportDescription : public QObject
{
    Q_OBJECT

private slots:
    void listing();
    void delimiters_data();
    void delimiters();
    void messages_data();
    void messages();
    void columns();
    void capitalCsvType();
    void notWellFormed();
};

// Each entry of the folder stands for one reason to be listed, passed over in silence or reported.
// Two of them are listed and one gives a message.
void TestExportDescription::listing()
{
    QTemporaryDir dir;
    RecordingNotifier notifier;
    // The blanks around the name must go: "  Standard " is expected back as "Standard".
    write(dir, QStringLiteral("a.fed"),
          "<?xml version=\"1.0\"?>\n<root><format name=\"  Standard \" type=\"xls\"/></root>");
    // Both the three byte order mark bytes and a declaration in capitals must be accepted before
    // the name can be read.
    write(dir, QStringLiteral("bom.fed"),
          "\xEF\xBB\xBF<?XML version=\"1.0\" encoding=\"UTF-8\"?>\n<r><format name=\"Avec BOM\"/></r>");
    // Well formed and named, but without a declaration at its start: it is neither listed nor
    // reported.
    write(dir, QStringLiteral("comment.fed"),
          "<!-- no declaration -->\n<r><format name=\"Hidden\"/></r>");
    // A name of blanks only counts as no name, like the absent one in the next file, and neither
    // gives a message.
    write(dir, QStringLiteral("blank.fed"), "<?xml version=\"1.0\"?>\n<r><format name=\"  \"/></r>");
    write(dir, QStringLiteral("noname.fed"), "<?xml version=\"1.0\"?>\n<r><format type=\"csv\"/></r>");
    // The declaration is there but the format element is never closed, so this is the one entry
    // that gives a message.
    write(dir, QStringLiteral("broken.fed"), "<?xml version=\"1.0\"?>\n<r><format name=\"x\"></r>");
    write(dir, QStringLiteral("other.xml"), "<?xml version=\"1.0\"?>\n<r><format name=\"No\"/></r>");
    // A folder whose name ends in ".fed" must not be taken for a description.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.fed")));

    const QList<ExportDescription::Item> items =
        ExportDescription::ChargerFormatsExport(dir.path(), notifier);
    QStringList shown;
    for (const ExportDescription::Item &item : items)
        shown << item.description + QLatin1Char('=') + item.value;
    // Sorting makes the comparison independent of the order in which the folder is listed.
    shown.sort();
    QCOMPARE(shown, QStringList({QStringLiteral("Avec BOM=bom.fed"), QStringLiteral("Standard=a.fed")}));
    QCOMPARE(shownMessages(notifier).size(), 1);
    // Only the start is compared, because the text after the parenthesis gives details of the
    // error. The escapes are the code units of the accented letters.
    QVERIFY2(shownMessages(notifier).first().startsWith(
                 QStringLiteral("Probl\xe8me \xe0 la lecture de broken.fed (")),
             qPrintable(shownMessages(notifier).first()));
}

void TestExportDescription::delimiters_data()
{
    QTest::addColumn<QString>("delim");
    QTest::addColumn<QString>("expected");
    QTest::newRow("tab") << "tab" << "\t";
    QTest::newRow("$09") << "$09" << "\t";
    // The digits after "$" are decimal: 59 is the code of ";", whereas hexadecimal 59 would be
    // "Y".
    QTest::newRow("$59") << "$59" << ";";
    QTest::newRow("pipe") << "|" << "|";
    // Only the first character of a longer text is kept.
    QTest::newRow("two semicolons") << ";;" << ";";
    // "ab" is not a decimal number, so the text is treated like any other and its first character,
    // "$", is the delimiter.
    QTest::newRow("$ and two letters") << "$ab" << "$";
    // Code 0 is not accepted as a delimiter, so this too falls back to the first character.
    QTest::newRow("$00") << "$00" << "$";
    QTest::newRow("empty") << "" << ";";
}

// The delimiter goes into the XML attribute unescaped, so a new row with a quote, "<" or "&" would
// have to hold it already escaped.
void TestExportDescription::delimiters()
{
    QFETCH(QString, delim);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    RecordingNotifier notifier;
    write(dir, QStringLiteral("d.fed"),
          "<?xml version=\"1.0\"?>\n<r><format name=\"D\" type=\"csv\" delim=\"" + delim.toUtf8()
              + "\"/><statement filename=\"%nombenef%\"/></r>");
    ExportDescription description;
    QVERIFY(description.LireFormatExport(dir.path(), QStringLiteral("d.fed"), notifier));
    QCOMPARE(QString(description.Delimiter), expected);
    // The sheet name is "Statement" for a csv description that gives no tabname.
    QCOMPARE(description.StatementTabName, QStringLiteral("Statement"));
}

// An empty expected list also means that the reading must return true. The messages are listed in
// the order in which they must appear.
void TestExportDescription::messages_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("csv without delim")
        << QByteArray("<r><format type=\"csv\"/><statement filename=\"f\"/></r>")
        << QStringList{QStringLiteral("Il manque <format type\"csv\" delim=\"...\">")};
    QTest::newRow("summary asked, none")
        << QByteArray("<r><format type=\"xls\" summary=\"1\"/><statement filename=\"f\"/></r>")
        << QStringList{QStringLiteral("Il manque <summary ...>")};
    // For a spreadsheet either name would do, so a single message mentions both.
    QTest::newRow("xls summary without names")
        << QByteArray("<r><format type=\"xlsx\" summary=\"2\"/><summary/><statement filename=\"f\"/></r>")
        << QStringList{QStringLiteral("Il manque <summary tabname=\"...\"> ou <summary filename=\"...\">")};
    // A tabname does not help a csv summary, which still needs its file name.
    QTest::newRow("csv summary without file name")
        << QByteArray("<r><format type=\"csv\" delim=\";\" summary=\"1\"/><summary tabname=\"t\"/>"
                      "<statement filename=\"f\"/></r>")
        << QStringList{QStringLiteral("Il manque <summary filename=\"...\">")};
    QTest::newRow("no statement")
        << QByteArray("<r><format type=\"xls\"/></r>")
        << QStringList{QStringLiteral("Il manque <statement ...>")};
    // Reading continues after the first problem, so both messages come from one call. The field
    // name is shown in lower case although the file has "QTE".
    QTest::newRow("statement without file name, field without pos")
        << QByteArray("<r><format type=\"xls\"/><statement tabname=\"S\"><field name=\"QTE\"/>"
                      "</statement></r>")
        << QStringList{QStringLiteral("Il manque <statement filename=\"...\">"),
                       QStringLiteral("Il manque <field name=\"qte\" pos=\"...\">")};
    // A summary value that is not a number counts as 0, so no summary element is required.
    QTest::newRow("summary 0 needs nothing")
        << QByteArray("<r><format type=\"xls\" summary=\"x\"/><statement filename=\"f\"/></r>")
        << QStringList{};
    // The statement has no filename here, yet without a format element nothing is reported and the
    // reading succeeds.
    QTest::newRow("no format element") << QByteArray("<r><statement/></r>") << QStringList{};
}

// Ties the result to the messages: true exactly when none was shown.
void TestExportDescription::messages()
{
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    RecordingNotifier notifier;
    write(dir, QStringLiteral("m.fed"), "<?xml version=\"1.0\"?>\n" + xml);
    ExportDescription description;
    QCOMPARE(description.LireFormatExport(dir.path(), QStringLiteral("m.fed"), notifier),
             expected.isEmpty());
    QCOMPARE(shownMessages(notifier), expected);
}

// Reads one description that covers most field attributes, then a second into the same object to
// show that nothing of the first remains.
void TestExportDescription::columns()
{
    QTemporaryDir dir;
    RecordingNotifier notifier;
    write(dir, QStringLiteral("c.fed"),
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<desc><format name=\"C\" type=\"xlsx\" summary=\"1\"/>"
          "<summary tabname=\"R\xc3\xa9sum\xc3\xa9\" filename=\"ignored\"/>"
          "<statement filename=\"%nombenef%_%datefin%\" tabname=\"%nomcontrat%\">"
          "<field name=\"Brut\" pos=\"3\" header=\"0123456789012345678901234567890123456789\""
          " header_en=\"Gross\" dototal=\"1\" format=\"#,##0.00\" width=\"14\"/>"
          "<field name=\"taux\" pos=\"4\" format=\"0.00 %\"/>"
          "<field name=\"qte\" pos=\"0\"/>"
          "<field name=\"prixu\" pos=\"abc\"/>"
          "<field name=\"unknown\" pos=\"9\"/>"
          "<field name=\"brut\" header=\"Brut\"/>"
          "<field name=\"nomtitre\" pos=\"1\" dototal=\"0\"/>"
          "</statement></desc>");
    ExportDescription description;
    // The result is false because of one message, but the record is filled all the same, which the
    // checks below rely on.
    QVERIFY(!description.LireFormatExport(dir.path(), QStringLiteral("c.fed"), notifier));
    // The second "brut" has no pos: its message, and it overwrites the header only.
    QCOMPARE(shownMessages(notifier), QStringList{QStringLiteral("Il manque <field name=\"brut\" pos=\"...\">")});
    // "xlsx" is stored as "xls", so the two types share one value.
    QCOMPARE(description.FormatType, QStringLiteral("xls"));
    QVERIFY(description.WithSummary);
    QCOMPARE(description.SummaryTabName, QStringLiteral("R\xe9sum\xe9"));
    // With a tabname present, the filename of a spreadsheet summary is dropped.
    QCOMPARE(description.SummaryFileName, QString());
    QCOMPARE(description.StatementTabName, QStringLiteral("%nomcontrat%"));
    // The file says "Brut" and the lookup uses "brut": field names match whatever their case.
    const auto &brut = description.Columns[size_t(ExportDescription::indexOf(QStringLiteral("brut")))];
    QCOMPARE(brut.Pos, 3);
    QCOMPARE(brut.Header, QStringLiteral("Brut"));
    QCOMPARE(brut.HeaderEn, QStringLiteral("Gross"));
    QVERIFY(brut.DoTotal);
    QCOMPARE(brut.Width, 14);
    // The percent flag follows the format text: "#,##0.00" has no percent sign, "0.00 %" does.
    QVERIFY(!brut.IsPercent);
    const auto &taux = description.Columns[size_t(ExportDescription::indexOf(QStringLiteral("taux")))];
    QVERIFY(taux.IsPercent);
    // A pos of "0" or "abc" gives 0 without a message, unlike a pos that is absent.
    QCOMPARE(description.Columns[1].Pos, 0);  // qte: pos 0
    QCOMPARE(description.Columns[13].Pos, 0); // prixu: pos not a number
    QCOMPARE(description.Columns[41].Pos, 1);
    QVERIFY(!description.Columns[41].DoTotal);

    write(dir, QStringLiteral("long.fed"),
          "<?xml version=\"1.0\"?>\n<r><format type=\"xls\"/><statement filename=\"f\">"
          "<field name=\"brut\" pos=\"1\" header=\"0123456789012345678901234567890123456789\"/>"
          "</statement></r>");
    QVERIFY(description.LireFormatExport(dir.path(), QStringLiteral("long.fed"), notifier));
    // The header has 40 characters and only the first 30 are kept.
    QCOMPARE(description.Columns[7].Header, QStringLiteral("012345678901234567890123456789"));
    QCOMPARE(description.Columns[0].Pos, 0); // the record was reset
    // It was true after c.fed, so the second reading must have cleared it.
    QVERIFY(!description.WithSummary);
    QCOMPARE(ExportDescription::type(1), QLatin1Char('f'));  // qte holds fractions
    QCOMPARE(ExportDescription::type(18), QLatin1Char('f')); // qteaj
}

// "CSV" in capitals is neither type: no delimiter needed, the summary only looked for, the
// statement sheet named "Statement".
void TestExportDescription::capitalCsvType()
{
    QTemporaryDir dir;
    RecordingNotifier notifier;
    // The same empty summary element under "xlsx" gives a message, and so does "csv" without
    // delim.
    write(dir, QStringLiteral("u.fed"),
          "<?xml version=\"1.0\"?>\n<r><format type=\"CSV\" summary=\"1\"/><summary/>"
          "<statement filename=\"f\" tabname=\"ignored\"/></r>");
    ExportDescription description;
    QVERIFY(description.LireFormatExport(dir.path(), QStringLiteral("u.fed"), notifier));
    QVERIFY(shownMessages(notifier).isEmpty());
    QCOMPARE(description.FormatType, QStringLiteral("CSV"));
    QCOMPARE(QString(description.Delimiter), QStringLiteral(";"));
    QCOMPARE(description.StatementTabName, QStringLiteral("Statement"));
}

// Malformed XML ends the reading of one description with an exception, whereas the listing turns
// it into a message and continues.
void TestExportDescription::notWellFormed()
{
    QTemporaryDir dir;
    RecordingNotifier notifier;
    write(dir, QStringLiteral("b.fed"), "<?xml version=\"1.0\"?>\n<r><format></r>");
    ExportDescription description;
    QVERIFY_THROWS_EXCEPTION(ExportDescription::ParseError,
                             description.LireFormatExport(dir.path(), QStringLiteral("b.fed"), notifier));
    // A name that leads out of the folder ends in the same exception; b.fed exists only inside the
    // folder.
    QVERIFY_THROWS_EXCEPTION(ExportDescription::ParseError,
                             description.LireFormatExport(dir.path(), QStringLiteral("../b.fed"), notifier));
}

// These tests use no widgets, so an application without a graphical interface is enough.
QTEST_GUILESS_MAIN(TestExportDescription)
#include "tst_exportdescription.moc"
