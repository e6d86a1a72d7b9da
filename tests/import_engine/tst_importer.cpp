/*
 * Checks the declaration side of the import engine with Qt Test: which levels, global fields,
 * field definitions and file names it accepts, what it refuses, and how it classifies and prints
 * Variant values. Tests that need an engine build their own TImporter, so declarations do not
 * carry over between them. Declaring goes through the Add methods, which return the new entry or
 * throw EImporterException on a duplicate name. The conversion tests call static functions of
 * TImporter and take their cases from tables.
 */
#include "import_engine/timporter.h"

#include "platform/value/datetime.h"
#include "platform/value/formatsettings.h"

#include <QtTest>

// Qt Test finds the tests through the private slots, so a new test has to be declared there to
// run. A slot ending in _data fills the table for the slot of the same name, which then runs once
// per row.
class TstImporter : public QObject
{
    Q_OBJECT

private slots:
    void newEngineDeclarations();
    void levels();
    void fieldDefinitions();
    void globalValueReset_data();
    void globalValueReset();
    void plainGlobalValueReset();
    void duplicateLeavesEngineUnchanged();
    void fileNames();
    void variantFieldType_data();
    void variantFieldType();
    void variantToText_data();
    void variantToText();
};

// A new engine is not empty: it already holds a level "none" and a global field
// "currentlinenumber". The test proves this by declaring both again and expecting the duplicate
// error.
void TstImporter::newEngineDeclarations()
{
    TImporter imp;
    QCOMPARE(imp.MaxHeader, 20);
    QCOMPARE(imp.Engine, eeFileRead);
    QCOMPARE(imp.xlsEngine, eeCx);
    QCOMPARE(imp.Encoding, QStringLiteral("UTF8"));
    QCOMPARE(imp.csvDelim.unicode(), 0);
    QCOMPARE(imp.MaxLigne, -100);
    QCOMPARE(imp.currligne, -1);
    QCOMPARE(imp.zsr_lastlinenumber, -1);
    QCOMPARE(imp.status_lastresult, prsOk);

    try {
        imp.AddLevel(nullptr, QStringLiteral("none"));
        // QFAIL records the failure and returns from the function, so the checks further down run
        // only if the exception was thrown.
        QFAIL("no error");
    } catch (const EImporterException &e) {
        QCOMPARE(e.message(), QStringLiteral("Le niveau \"none\" existe déjà"));
    }
    qint32 other = 0;
    try {
        imp.AddGlobalField(QStringLiteral("CurrentLineNumber"), iftInteger, &other, false);
        QFAIL("no error");
    } catch (const EImporterException &e) {
        QCOMPARE(e.message(), QStringLiteral("Champ global currentlinenumber dupliqué"));
    }
    // The line number value reads the engine's current line.
    TImpGlobalField *line = imp.GlobalFields.findByName(QStringLiteral("currentlinenumber"));
    QVERIFY(line);
    QCOMPARE(line->ftype, iftInteger);
    QVERIFY(!line->IsVariant);
    // The field was looked up before this assignment, so reading 41 back shows that it follows
    // currligne and does not hold a copy from construction.
    imp.currligne = 41;
    QCOMPARE(line->ReadValue().toInt(), 41);
}

void TstImporter::levels()
{
    TImporter imp;
    TImpLevel *lower = imp.AddLevel(nullptr, QStringLiteral("sales"));
    // Level names are case-sensitive: "Sales" is accepted beside "sales" and keeps its spelling.
    TImpLevel *upper = imp.AddLevel(lower, QStringLiteral("Sales"));
    QCOMPARE(upper->fname, QStringLiteral("Sales"));
    QCOMPARE(upper->fParent, lower);
    QCOMPARE(upper->LastLineSerialWasIncremented, -1);
    // Two levels added here plus the built-in "none".
    QCOMPARE(imp.Levels.Count(), 3);
}

void TstImporter::fieldDefinitions()
{
    TImporter imp;
    TImpLevel *sales = imp.AddLevel(nullptr, QStringLiteral("sales"));
    TImpLevel *other = imp.AddLevel(nullptr, QStringLiteral("other"));
    int hostSlot = 0;
    TImpFieldDef *title = imp.AddFieldDef(sales, QStringLiteral("title"), iftString, &hostSlot, 80);
    QCOMPARE(title->fFieldLink, static_cast<void *>(&hostSlot));
    QCOMPARE(title->fMaxLength, 80);
    try {
        // Field names must be unique across the whole engine, ignoring case: "Title" under another
        // level still clashes with "title" under sales.
        imp.AddFieldDef(other, QStringLiteral("Title"), iftInteger, nullptr, 0);
        QFAIL("no error");
    } catch (const EImporterException &e) {
        QCOMPARE(e.message(), QStringLiteral("Champ title dupliqué"));
    }
    TImpFieldDef *etat =
        imp.AddFieldDef(sales, QStringLiteral("ÉTAT"), iftString, QStringLiteral("ColEtat"), 0);
    // The stored name has its ASCII letters lowered while the accented capital stays, so "ÉTAT"
    // becomes "État".
    QCOMPARE(etat->fname, QStringLiteral("État"));
    QCOMPARE(etat->fFieldName, QStringLiteral("ColEtat"));
    // Giving a column name instead of an address fills fFieldName and leaves the link null.
    QCOMPARE(etat->fFieldLink, nullptr);
    QCOMPARE(etat->flevel, sales);
    QCOMPARE(imp.FieldDefs.Count(), 2);
}

void TstImporter::globalValueReset_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("varType");
    QTest::addColumn<QString>("text");
    QTest::newRow("string") << int(iftString) << int(VarType::Text) << "";
    QTest::newRow("integer") << int(iftInteger) << int(VarType::Int32) << "0";
    QTest::newRow("float") << int(iftFloat) << int(VarType::Double) << "0";
    QTest::newRow("boolean") << int(iftBoolean) << int(VarType::Boolean) << "false";
    // A Variant declared as a date is reset to the integer 0, not to a date value.
    QTest::newRow("date reads as integer 0") << int(iftDate) << int(VarType::Int32) << "0";
    QTest::newRow("null reads as integer 1") << int(iftNull) << int(VarType::Int32) << "1";
}

void TstImporter::globalValueReset()
{
    // Enum values travel through the table as int and are cast back below, so the enums need no
    // metatype registration.
    QFETCH(int, type);
    QFETCH(int, varType);
    QFETCH(QString, text);
    TImporter imp;
    // The starting text differs from every expected result, so a row passes only if the
    // declaration itself overwrote the Variant.
    Variant v = Variant(QStringLiteral("before"));
    imp.AddGlobalField(QStringLiteral("g"), impFieldType(type), &v, true);
    QCOMPARE(int(v.type()), varType);
    QCOMPARE(TImporter::VariantToText(v), text);
}

// With the last argument false, the address points to a plain variable whose C++ type must fit the
// field type: a date is stored in a double, for instance. Declaring the field clears the variable,
// except for iftNull, which leaves it as it was.
void TstImporter::plainGlobalValueReset()
{
    TImporter imp;
    QString s = QStringLiteral("x");
    qint32 i = 5;
    double f = 1.5;
    double d = 45000.0;
    bool b = true;
    double untouched = 7.0;
    imp.AddGlobalField(QStringLiteral("s"), iftString, &s, false);
    imp.AddGlobalField(QStringLiteral("i"), iftInteger, &i, false);
    imp.AddGlobalField(QStringLiteral("f"), iftFloat, &f, false);
    imp.AddGlobalField(QStringLiteral("d"), iftDate, &d, false);
    imp.AddGlobalField(QStringLiteral("b"), iftBoolean, &b, false);
    imp.AddGlobalField(QStringLiteral("n"), iftNull, &untouched, false);
    QVERIFY(s.isEmpty());
    QCOMPARE(i, 0);
    QCOMPARE(f, 0.0);
    QCOMPARE(d, 0.0);
    QCOMPARE(b, false);
    QCOMPARE(untouched, 7.0);
}

void TstImporter::duplicateLeavesEngineUnchanged()
{
    TImporter imp;
    TImpLevel *sales = imp.AddLevel(nullptr, QStringLiteral("sales"));
    imp.AddFieldDef(sales, QStringLiteral("a"), iftString, nullptr, 0);
    QString g;
    imp.AddGlobalField(QStringLiteral("g"), iftString, &g, false);
    QVERIFY_THROWS_EXCEPTION(EImporterException,
                             imp.AddFieldDef(sales, QStringLiteral("A"), iftFloat, nullptr, 0));
    QVERIFY_THROWS_EXCEPTION(EImporterException, imp.AddLevel(nullptr, QStringLiteral("sales")));
    Variant other = Variant(QStringLiteral("keep"));
    QVERIFY_THROWS_EXCEPTION(EImporterException,
                             imp.AddGlobalField(QStringLiteral("G"), iftInteger, &other, true));
    // The counts show that refused declarations add nothing. Levels has "none" and "sales",
    // GlobalFields has the built-in line number and "g", and field "a" is still a string although
    // the refused one asked for a float.
    QCOMPARE(imp.FieldDefs.Count(), 1);
    QCOMPARE(imp.FieldDefs.GetItem(0)->ftype, iftString);
    QCOMPARE(imp.Levels.Count(), 2);
    QCOMPARE(imp.GlobalFields.Count(), 2);
    QCOMPARE(other.toString(), QStringLiteral("keep")); // not reset by the refused declaration
}

void TstImporter::fileNames()
{
    TImporter imp;
    imp.AddFileName(QStringLiteral("/tmp/a.csv"));
    imp.AddFileName(QStringLiteral("/tmp/a.csv"));
    // File names, unlike fields and levels, may repeat; both entries are kept.
    QCOMPARE(imp.FFilenames, QStringList({"/tmp/a.csv", "/tmp/a.csv"}));
    imp.ResetFileNames();
    QVERIFY(imp.FFilenames.isEmpty());
}

void TstImporter::variantFieldType_data()
{
    QTest::addColumn<Variant>("value");
    QTest::addColumn<int>("type");
    QTest::newRow("text") << Variant(QStringLiteral("a")) << int(iftString);
    QTest::newRow("int32") << Variant(qint32(1)) << int(iftInteger);
    // Bit 40 does not fit in 32 bits, so this row shows that wide integers are still classed as
    // iftInteger.
    QTest::newRow("int64") << Variant(qint64(1) << 40) << int(iftInteger);
    QTest::newRow("double") << Variant(1.5) << int(iftFloat);
    QTest::newRow("currency") << Variant(Currency::fromInt(2)) << int(iftFloat);
    QTest::newRow("date") << Variant(DateTime(1.0)) << int(iftDate);
    QTest::newRow("boolean") << Variant(true) << int(iftBoolean);
    QTest::newRow("null") << Variant::null() << int(iftNull);
    QTest::newRow("empty") << Variant() << int(iftNull);
}

void TstImporter::variantFieldType()
{
    QFETCH(Variant, value);
    // QTEST compares with the "type" column of the current row, which is why only the value is
    // fetched.
    QTEST(int(TImporter::VariantFieldType(value)), "type");
}

void TstImporter::variantToText_data()
{
    QTest::addColumn<Variant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("true") << Variant(true) << "true";
    QTest::newRow("false") << Variant(false) << "false";
    QTest::newRow("float, French settings") << Variant(2.5) << "2,5";
    QTest::newRow("float, 15 digits") << Variant(1.0 / 3.0) << "0,333333333333333";
    QTest::newRow("date") << Variant(DateTime::fromDate(QDate(2021, 3, 3))) << "2021-03-03";
    // The time of day is dropped: 13:00 on 3 March 2021 prints as the date alone.
    QTest::newRow("date with time")
        << Variant(DateTime::fromDateTime(QDate(2021, 3, 3), QTime(13, 0))) << "2021-03-03";
    QTest::newRow("null") << Variant::null() << "";
    QTest::newRow("empty") << Variant() << "";
    QTest::newRow("int64") << Variant(qint64(-5000000000)) << "-5000000000";
    QTest::newRow("text") << Variant(QStringLiteral("é")) << "é";
    // The raw value counts ten-thousandths, so 12500 is 1.25 and prints with a decimal comma.
    QTest::newRow("currency") << Variant(Currency::fromRaw(12500)) << "1,25";
}

void TstImporter::variantToText()
{
    QFETCH(Variant, value);
    // Must come before the conversion, because the expected decimal commas depend on the current
    // format settings.
    FormatSettings::setCurrent(FormatSettings::french());
    QTEST(TImporter::VariantToText(value), "text");
}

// Generates a main without a GUI application. The moc output is included after it because the
// Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TstImporter)
#include "tst_importer.moc"
