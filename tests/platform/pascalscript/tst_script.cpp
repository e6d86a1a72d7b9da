// The host's side of a script: registration, variables, hooks, messages and errors.

#include "platform/pascalscript/script.h"

#include <QRegularExpression>
#include <QTest>

// Each test builds its own script object and takes it through some part of one cycle: set source
// and settings, compile while a hook registers routines and variables, put values in, execute,
// then read values, messages or error positions back. Names must be registered before the source
// that uses them is compiled, so most registration sits in the compile hook, which runs again on
// each compile. Native routines and the hooks before and after a run are lambdas that record what
// they saw in local lists, and the checks compare those lists with the expected order.
class TestScript : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the slot of the same name plus "_data" and runs it once per row of
    // that table, so the two names must change together.
    void registrationErrors_data();
    void registrationErrors();
    void variablesConvertToTheirType_data();
    void variablesConvertToTheirType();
    void compileMessagesQuoteTheFaultyRow();
    void hooksRunAroundEveryExecution();
    void failedRunReportsTextAndPosition();
    void assignedVariablesAreTold_data();
    void assignedVariablesAreTold();
    void recompileRunsTheHookAgain();
    void variantsUseTheScriptsSettings();
    void nativeArgumentsArriveInDeclaredTypes();
    void importerRoutinesRegisterAndRun();
};

void TestScript::registrationErrors_data()
{
    QTest::addColumn<QString>("declaration");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("function") << "function GetString(name:String):String;" << true;
    // Two names share one type here, as in Pascal, so the parser must accept a comma list before
    // the colon.
    QTest::newRow("procedure, two names") << "procedure PutString(name,value:String);" << true;
    QTest::newRow("no parameters") << "procedure resave;" << true;
    QTest::newRow("const parameter") << "function GetField(const name: string): variant;" << true;
    QTest::newRow("date type") << "procedure PutDate(name:String; value:TDateTime);" << true;
    // Only native routines refuse var parameters: a procedure written in the script itself may
    // take one, as Twice does in assignedVariablesAreTold.
    QTest::newRow("var parameter") << "procedure Swap(var a: Integer);" << false;
    QTest::newRow("unknown type") << "function F(a: TStrings): Integer;" << false;
    QTest::newRow("missing result") << "function F(a: Integer);" << false;
    QTest::newRow("not a declaration") << "begin end." << false;
    // The declaration is complete at the semicolon, so this row proves that the parser also checks
    // that nothing follows it.
    QTest::newRow("trailing text") << "procedure P; extra" << false;
}

void TestScript::registrationErrors()
{
    QFETCH(QString, declaration);
    QFETCH(bool, accepted);
    ps::Script s;
    // An empty callback is enough, because the routine is registered but never called.
    QCOMPARE(s.addRoutine(declaration, [](ps::NativeCall &) {}), accepted);
    // A refusal must leave a message and an accepted declaration must leave none, so the list is
    // empty exactly when addRoutine returned true.
    QCOMPARE(s.messages().isEmpty(), accepted);
}

void TestScript::variablesConvertToTheirType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("asText");
    QTest::addColumn<int>("asInteger");
    QTest::addColumn<double>("asReal");
    QTest::newRow("integer from text") << "integer" << "12" << "12" << 12 << 12.0;
    QTest::newRow("double from text") << "double" << "2.5" << "2.5" << 2 << 2.5;
    // Together with the row above, this fixes the rounding: 2.5 goes down to 2 and 3.5 goes up to
    // 4, each to the even neighbour. Plain rounding up would give 3 for the first.
    QTest::newRow("double rounds half to even") << "double" << "3.5" << "3.5" << 4 << 3.5;
    // The leading zeros must survive as text, while the same value still reads as the number 7.
    QTest::newRow("string keeps text") << "string" << "007" << "007" << 7 << 7.0;
    QTest::newRow("variant keeps text") << "variant" << "x" << "x" << 0 << 0.0;
}

void TestScript::variablesConvertToTheirType()
{
    QFETCH(QString, type);
    QFETCH(QString, written);
    QFETCH(QString, asText);
    QFETCH(int, asInteger);
    QFETCH(double, asReal);
    ps::Script s;
    s.setFormatSettings(FormatSettings::invariant());
    s.setSource(QStringLiteral("begin end."));
    // With no compile hook, a variable may also be registered directly, as long as this happens
    // before compile().
    QVERIFY(s.addVariable(QStringLiteral("Field"), type));
    QVERIFY(s.compile());
    // The name was added as "Field" and is looked up in three other spellings in this test, since
    // Pascal identifiers ignore case.
    QVERIFY(s.hasVariable(QStringLiteral("FIELD")));
    QVERIFY(s.setText(QStringLiteral("field"), written));
    QCOMPARE(s.text(QStringLiteral("field")), asText);
    // Skips the numeric reads for the variant row alone: its text "x" is no number, and it is the
    // only row with type variant and an expected integer of 0.
    if (asInteger || type != QLatin1String("variant")) {
        QCOMPARE(s.integer(QStringLiteral("field")), asInteger);
        QCOMPARE(s.real(QStringLiteral("field")), asReal);
    }
    // An unknown name is reported by the false result of the setter, while the getter gives an
    // empty string.
    QVERIFY(!s.setText(QStringLiteral("unknown"), written));
    QCOMPARE(s.text(QStringLiteral("unknown")), QString());

    // By slot, as by name.
    const int slot = s.slotOf(QStringLiteral("FiElD"));
    QVERIFY(slot >= 0);
    // Overwrites what the write by name left behind. Without this, the text check below could pass
    // even if setTextAt did nothing.
    QVERIFY(s.setIntegerAt(slot, 0));
    QVERIFY(s.setTextAt(slot, written));
    QCOMPARE(s.textAt(slot), asText);
    if (asInteger || type != QLatin1String("variant")) {
        QCOMPARE(s.integerAt(slot), asInteger);
        QCOMPARE(s.realAt(slot), asReal);
    }
    QVERIFY(s.setRealAt(slot, 1.0));
    QCOMPARE(s.realAt(slot), 1.0);
    QCOMPARE(s.slotOf(QStringLiteral("unknown")), -1);
    // The script has a single registered variable, so these are the indexes just below and just
    // above the valid range. Setters must return false for them and getters must give an empty
    // string or 0.
    for (const int bad : {-1, slot + 1}) {
        QVERIFY(!s.setTextAt(bad, written));
        QVERIFY(!s.setIntegerAt(bad, 1));
        QVERIFY(!s.setRealAt(bad, 1.0));
        QCOMPARE(s.textAt(bad), QString());
        QCOMPARE(s.realAt(bad), 0.0);
    }
}

void TestScript::compileMessagesQuoteTheFaultyRow()
{
    ps::Script s;
    // The Windows line ends matter: each "\r\n" must count as one row. "Nope" then stands on row
    // 3, and after two spaces in column 3, both counted from 1.
    s.setSource(QStringLiteral("begin\r\n  Print('a');\r\n  Nope := 1;\r\n  Print('b');\r\nend."));
    // Print has to be known before the source is checked, otherwise its two calls would add
    // messages and the count of one below would fail.
    s.setCompileHook([](ps::Script &sc) {
        sc.addRoutine(QStringLiteral("procedure Print(v: Variant);"), [](ps::NativeCall &) {});
    });
    QVERIFY(!s.compile());
    QCOMPARE(s.messages().size(), 1);
    const ps::Message m = s.messages().first();
    QCOMPARE(m.row, 3);
    QCOMPARE(m.col, 3);
    QCOMPARE(m.text, QStringLiteral("Unknown identifier 'Nope'"));
    QCOMPARE(s.line(m.row), QStringLiteral("  Nope := 1;"));
    // The source has five rows, so 0 and 6 are the nearest numbers outside it. They give an empty
    // string.
    QCOMPARE(s.line(0), QString());
    QCOMPARE(s.line(6), QString());
    // A failed compile leaves nothing to run, and execute() reports that by returning false.
    QVERIFY(!s.isCompiled());
    QVERIFY(!s.execute());
}

void TestScript::hooksRunAroundEveryExecution()
{
    ps::Script s;
    s.setSource(QStringLiteral("begin value := value + '!'; n := n * 2; end."));
    s.setCompileHook([](ps::Script &sc) {
        sc.addVariable(QStringLiteral("value"), QStringLiteral("variant"));
        sc.addVariable(QStringLiteral("n"), QStringLiteral("integer"));
    });
    QVERIFY(s.compile());
    QStringList seen;
    // Sets the input just before the statements run, so that each run starts from "go" and ends
    // with "go!".
    s.setBeforeExecute([&](ps::Script &sc) {
        sc.setVariant(QStringLiteral("value"), Variant(QStringLiteral("go")));
        seen << QStringLiteral("before");
    });
    s.setAfterExecute([&](ps::Script &sc) {
        seen << sc.text(QStringLiteral("value")) + QLatin1Char(' ')
                    + QString::number(sc.integer(QStringLiteral("n")));
    });
    // Set after compile(), because the variable exists only once the hook has registered it. From
    // 3 the first run gives 6, and the second doubles that to 12.
    s.setInteger(QStringLiteral("n"), 3);
    QVERIFY(s.execute());
    QVERIFY(s.execute());
    // Registered variables keep their values between runs; the hook resets "value".
    QCOMPARE(seen, QStringList({"before", "go! 6", "before", "go! 12"}));
}

void TestScript::failedRunReportsTextAndPosition()
{
    ps::Script s;
    // The divisor is a variable that becomes 0 at run time, so the source compiles and only
    // execution fails. The position is that of the statement, row 4 and column 5 after four
    // spaces, and not that of the div operator.
    s.setSource(QStringLiteral("var i: Integer;\nbegin\n  i := 0;\n    i := 10 div i;\nend."));
    bool afterRan = false;
    // Checks that the closing hook also runs after a failure, so a host can rely on it for work
    // that must follow every started run.
    s.setAfterExecute([&](ps::Script &) { afterRan = true; });
    QVERIFY(s.compile());
    QVERIFY(!s.execute());
    QCOMPARE(s.errorText(), QStringLiteral("Division by zero"));
    QCOMPARE(s.errorRow(), 4);
    QCOMPARE(s.errorCol(), 5);
    QVERIFY(afterRan);
}

void TestScript::assignedVariablesAreTold_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("assigned");
    QTest::newRow("read only") << "if price = 0 then t := 'zero';" << false;
    // The flag tells that an assignment was executed, not that the value changed.
    QTest::newRow("same value assigned") << "price := 0;" << true;
    QTest::newRow("assigned in a branch not taken") << "if price > 1 then price := 2;" << false;
    // The write happens through the parameter d inside Twice, yet it must count for the variable
    // that was passed.
    QTest::newRow("var argument") << "Twice(price);" << true;
    QTest::newRow("inside a routine") << "Zero;" << true;
    // The first assignment has already run when the division fails, and the flag must survive the
    // failed execution.
    QTest::newRow("by a failing statement after it") << "price := 1; price := 1 / 0;" << true;
}

void TestScript::assignedVariablesAreTold()
{
    QFETCH(QString, body);
    QFETCH(bool, assigned);
    ps::Script s;
    // The row's text becomes the main body, while both procedures are always declared. They may
    // name "price" because the hook registers it before the source is parsed.
    s.setSource(QStringLiteral("var t: string;\n"
                               "procedure Twice(var d: Double); begin d := d * 2; end;\n"
                               "procedure Zero; begin price := 0; end;\n"
                               "begin %1 end.")
                    .arg(body));
    s.setCompileHook([](ps::Script &sc) {
        sc.addVariable(QStringLiteral("price"), QStringLiteral("double"));
        sc.addVariable(QStringLiteral("other"), QStringLiteral("double"));
    });
    QVERIFY2(s.compile(), qPrintable(s.messages().value(0).text));
    const int slot = s.slotOf(QStringLiteral("price"));
    // The result is left unchecked on purpose, since the row with the division by zero makes the
    // run fail.
    s.execute();
    QCOMPARE(s.assignedAt(slot), assigned);
    QVERIFY(!s.assignedAt(s.slotOf(QStringLiteral("other"))));
    // Each execution starts with nothing assigned.
    s.setSource(QStringLiteral("begin end."));
    // Compiling again runs the hook again with the same registrations in the same order, which is
    // why the slot found earlier still stands for "price".
    QVERIFY(s.compile());
    QVERIFY(s.execute());
    QVERIFY(!s.assignedAt(slot));
}

void TestScript::recompileRunsTheHookAgain()
{
    ps::Script s;
    int hookRuns = 0;
    s.setSource(QStringLiteral("begin x := 1; end."));
    s.setCompileHook([&](ps::Script &sc) {
        ++hookRuns;
        // Must succeed on the second compile too, so compile() has to drop the earlier
        // registration before it calls the hook. A failing QVERIFY leaves only this lambda, but
        // still marks the test as failed.
        QVERIFY(sc.addVariable(QStringLiteral("x"), QStringLiteral("integer")));
    });
    QVERIFY(s.compile());
    s.setSource(QStringLiteral("begin x := 2; end."));
    QVERIFY(s.compile());
    QCOMPARE(hookRuns, 2);
    QVERIFY(s.execute());
    QCOMPARE(s.integer(QStringLiteral("x")), 2);
    // Registration is closed once a compile has succeeded, so a late variable is refused.
    QVERIFY(!s.addVariable(QStringLiteral("late"), QStringLiteral("integer")));
}

void TestScript::variantsUseTheScriptsSettings()
{
    ps::Script s;
    s.setFormatSettings(FormatSettings::french());
    // Each statement converts one way: text to number, number into a variant, and number to text.
    // All three must use the French decimal comma.
    s.setSource(QStringLiteral("begin d := v; v := d * 2; t := FloatToStr(d); end."));
    s.setCompileHook([](ps::Script &sc) {
        sc.addVariable(QStringLiteral("v"), QStringLiteral("variant"));
        sc.addVariable(QStringLiteral("d"), QStringLiteral("double"));
        sc.addVariable(QStringLiteral("t"), QStringLiteral("string"));
    });
    QVERIFY(s.compile());
    // The variant holds text. "1,25" becomes 1.25 in d, v then becomes 2.5, and reading v as text
    // gives "2,5".
    s.setVariant(QStringLiteral("v"), Variant(QStringLiteral("1,25")));
    QVERIFY2(s.execute(), qPrintable(s.errorText()));
    QCOMPARE(s.real(QStringLiteral("d")), 1.25);
    QCOMPARE(s.variant(QStringLiteral("v")).toDouble(), 2.5);
    QCOMPARE(s.text(QStringLiteral("t")), QStringLiteral("1,25"));
    QCOMPARE(s.text(QStringLiteral("v")), QStringLiteral("2,5"));
}

void TestScript::nativeArgumentsArriveInDeclaredTypes()
{
    ps::Script s;
    QStringList calls;
    // The literals do not all match the declaration: 2 is an integer passed to a Double, and 'x'
    // goes to a Variant, which keeps it as text.
    s.setSource(QStringLiteral("begin r := Join('12', 2, 'x', True); end."));
    s.setCompileHook([&](ps::Script &sc) {
        sc.addRoutine(QStringLiteral("function Join(s: String; d: Double; v: Variant; b: Boolean): Integer;"),
                      [&](ps::NativeCall &c) {
                          calls << c.text(0) << QString::number(c.real(1)) << c.text(2)
                                << (c.boolean(3) ? QStringLiteral("yes") : QStringLiteral("no"));
                          QCOMPARE(c.variant(0).type(), VarType::Text);
                          // Gives text on purpose, although the routine is declared to return an
                          // Integer.
                          c.setResult(Variant(QStringLiteral("41")));
                      });
        sc.addVariable(QStringLiteral("r"), QStringLiteral("variant"));
    });
    QVERIFY(s.compile());
    QVERIFY(s.execute());
    QCOMPARE(calls, QStringList({"12", "2", "x", "yes"}));
    // The text result is converted to the declared Integer.
    QCOMPARE(s.variant(QStringLiteral("r")).type(), VarType::Int32);
    QCOMPARE(s.integer(QStringLiteral("r")), 41);
}

// The routines that the import engine gives every filter script.
void TestScript::importerRoutinesRegisterAndRun()
{
    const QStringList declarations = {
        "function GetString(name:String):String;",
        "function GetInteger(name:String):Integer;",
        "function GetFloat(name:String):Double;",
        "function GetDate(name:String):TDateTime;",
        "function GetBoolean(name:String):Boolean;",
        "procedure PutString(name,value:String);",
        "procedure PutInteger(name:String; value:Integer);",
        "procedure PutBoolean(name:String; value:Boolean);",
        "procedure PutFloat(name:String; value:Double);",
        "procedure PutDate(name:String; value:TDateTime);",
        "function GetLastSerial(level:String):Integer;",
        "function Eval(name:String):Integer;",
        "function DEval(name:String):Double;",
        "function power(value:double; exponent:Integer):Double;",
        "function IsNull(name:String):Boolean;",
        "function TestRegex(str,expression,options:String):Boolean;",
        "function ReplaceRegex(str,expression,replacewith,options:String):string;",
        "function reload(zonename:String; index:integer):Boolean;",
        "procedure resave;",
        "procedure debug(alog:String);",
        "procedure AbortThisLine;",
        "procedure AbortWholeFile(s:string);",
        "procedure Fatal(s:string);",
        "procedure abortzone(zonename:String);",
        "procedure log(alog:String);",
        "function lookup_count(ALookupName:String):Integer;",
        "procedure lookup_clear(ALookupName:String);",
        "function Lookup_HasKey(ALookupname,AKey:String):Boolean;",
        "function Lookup_Get(ALookupname,AKey:String):Variant;",
        "function Lookup_GetKey(ALookupname:String; indice:Integer):String;",
        "procedure Lookup_Set(ALookupname,AKey:String; AValue:Variant);",
        "procedure lookup_dump(ALookupName:String);",
    };
    QStringList calls;
    // The hook captures this by reference, so changing it between two compiles turns the forbidden
    // registration on and off.
    bool clash = true;
    ps::Script s;
    s.setShortCircuit(true);
    s.setFormatSettings(FormatSettings::invariant());
    s.setSource(QStringLiteral(
        "begin\n"
        "  if not IsNull('title') and (GetString('title') <> '') then\n"
        "    PutString('title', UpperCase(GetString('title')));\n"
        "  PutFloat('price', power(2, -2));\n"
        "  if Lookup_HasKey('codes', 'x') then log(Lookup_Get('codes', 'x'));\n"
        "  resave;\n"
        "  units := GetInteger('units') + 1;\n"
        "end."));
    s.setCompileHook([&](ps::Script &sc) {
        for (const QString &d : declarations) {
            // Takes the routine's name out of its declaration: the first section drops the
            // keyword, the second cuts at the first bracket, semicolon or colon. "procedure
            // resave;" gives "resave".
            const QString name = d.section(QLatin1Char(' '), 1).section(QRegularExpression("[(;:]"), 0, 0);
            // The callback outlives this pass of the loop, so it takes its own copy of the name.
            // The list is held by reference and outlives the runs.
            QVERIFY2(sc.addRoutine(d, [&calls, name](ps::NativeCall &c) {
                QString line = name;
                for (int i = 0; i < c.count(); ++i)
                    line += QLatin1Char(' ') + c.text(i);
                calls << line;
                // Only some routines set a result. IsNull sets none, which the script reads as
                // false, so its first condition goes on to GetString.
                if (name == QLatin1String("GetString"))
                    c.setText(QStringLiteral("abc"));
                else if (name == QLatin1String("GetInteger"))
                    c.setInteger(6);
                else if (name == QLatin1String("power"))
                    c.setReal(0.25);
                else if (name == QLatin1String("Lookup_HasKey"))
                    c.setBoolean(true);
                else if (name == QLatin1String("Lookup_Get"))
                    c.setResult(Variant(qint32(7)));
            }), qPrintable(d));
        }
        QVERIFY(sc.addVariable(QStringLiteral("units"), QStringLiteral("integer")));
        QVERIFY(sc.addVariable(QStringLiteral("value"), QStringLiteral("variant")));
        // A variable may not take a routine's name.
        if (clash)
            QVERIFY(!sc.addVariable(QStringLiteral("Log"), QStringLiteral("string")));
    });
    // The source itself is correct: the refused variable alone leaves a message, and that is
    // enough to make the compile fail.
    QVERIFY(!s.compile());
    QVERIFY(s.messages().first().text.contains(QLatin1String("Log")));
    clash = false;
    QVERIFY2(s.compile(), qPrintable(s.messages().value(0).text));
    QVERIFY2(s.execute(), qPrintable(s.errorText()));
    // Arguments are evaluated before the call that takes them, so power comes before PutFloat and
    // Lookup_Get before log. GetString appears twice, once for the condition and once for the
    // value, and the integer 7 reaches log as text.
    QCOMPARE(calls, QStringList({"IsNull title", "GetString title", "GetString title",
                                 "PutString title ABC", "power 2 -2", "PutFloat price 0.25",
                                 "Lookup_HasKey codes x", "Lookup_Get codes x", "log 7",
                                 "resave", "GetInteger units"}));
    QCOMPARE(s.integer(QStringLiteral("units")), 7);
}

// Uses an application object without a GUI, so these tests run without a display.
QTEST_GUILESS_MAIN(TestScript)
#include "tst_script.moc"
