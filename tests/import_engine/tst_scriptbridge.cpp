/*
 * Tests the bridge that compiles Pascal scripts against an importer's fields and runs them for
 * zones, files and helpers. Tests build a new Fixture, compile text through CompileScript, and
 * mostly run it with one of the Execute functions before checking the returned run, field values,
 * log and CurrentZone. The fixture adds its fields before any compile, because compiling registers
 * them as script variables. RunningImporter, CurrentZone and HelperValue are shared globals, so no
 * two fixtures may be alive at once.
 */
#include "import_engine/impscriptbridge.h"
#include "import_engine/timpfielddef.h"
#include "import_engine/timphelper.h"
#include "import_engine/timplevel.h"
#include "import_engine/timporter.h"
#include "import_engine/timppascalscript.h"

#include "platform/value/formatsettings.h"

#include <QtTest>

namespace {

// Level "sales" with title (text), units (integer), price (float), day (date) and flag
// (Boolean), all in zone "ventes".
struct Fixture
{
    // The raw pointers below are handed out by this importer and are not deleted by the fixture.
    TImporter imp;
    TImpLevel *sales = nullptr;
    TImpZone *zone = nullptr;
    QStringList log;

    Fixture()
    {
        // Set before any level or script exists, so that each test starts from the same formats
        // whatever ran before it.
        FormatSettings::setCurrent(FormatSettings::french());
        sales = imp.AddLevel(nullptr, QStringLiteral("sales"));
        zone = imp.Zones.AddNew(&imp);
        zone->fname = QStringLiteral("ventes");
        zone->fLevel = sales;
        // std::pair deduces const char * for the names, so the entries share one type and can form
        // one initializer list.
        for (auto [name, type] : {std::pair{"title", iftString},
                                  {"units", iftInteger},
                                  {"price", iftFloat},
                                  {"day", iftDate},
                                  {"flag", iftBoolean}}) {
            // A zone field needs both links: the zone it sits in and the level's field definition,
            // which carries its name and type.
            TImpZoneField *f = zone->fFields.AddNew();
            f->fZone = zone;
            f->fFieldDef = imp.AddFieldDef(sales, QLatin1String(name), type, nullptr, 0);
        }
        // The lambda keeps this, so a Fixture must not be copied or moved once built. Only the
        // message text is recorded.
        imp.OnLog = [this](TImporter *, const QString &m, bool, int) { log << m; };
        RunningImporter = &imp;
        CurrentZone = nullptr;
    }
    ~Fixture()
    {
        // Both globals point at or into imp, which is destroyed right after this body, so they are
        // cleared first.
        RunningImporter = nullptr;
        CurrentZone = nullptr;
    }

    // Callers use the result without a null test, so pass one of the five names added by the
    // constructor.
    TImpZoneField *f(const char *name) { return zone->FindFieldByName(QLatin1String(name)); }

    TImpScript *compile(const QString &text, const QString &name = QStringLiteral("test"))
    {
        return CompileScript(&imp, name, text);
    }
};

// Returns the message of the EImporterException, or an empty string when the text compiles, which
// then fails the caller's check on the start of the message. Other exception types pass through.
QString compileError(Fixture &fx, const QString &name, const QString &text)
{
    try {
        fx.compile(text, name);
    } catch (const EImporterException &e) {
        return e.message();
    }
    return QString();
}

} // namespace

// Qt Test pairs each _data slot with the test of the same name and runs that test once per row.
// Since the class is declared in a .cpp file, its moc output has to be included at the end.
class TstScriptBridge : public QObject
{
    Q_OBJECT

private slots:
    void compileRegistersVariablesAndCallsHost();
    void compileErrors_data();
    void compileErrors();
    void routinesFromScript();
    void onPostBinding_data();
    void onPostBinding();
    void onOpenAndFileScripts();
    void routineErrorEndsTheRun();
    void codeHelper();
};

void TstScriptBridge::compileRegistersVariablesAndCallsHost()
{
    Fixture fx;
    int calls = 0;
    // The hook must run before the source is compiled, or HostTwice would be an unknown
    // identifier. A failed check inside the lambda returns from the lambda only, not from the
    // test.
    fx.imp.OnAddCode = [&](TImporter *sender, TImpScript *script) {
        ++calls;
        QCOMPARE(sender, &fx.imp);
        auto *p = dynamic_cast<TImpPascalScript *>(script);
        QVERIFY(p);
        p->script().addRoutine(QStringLiteral("function HostTwice(x: Integer): Integer;"),
                               [](ps::NativeCall &c) { c.setInteger(c.integer(0) * 2); });
    };
    TImpScript *s = fx.compile(QStringLiteral("begin units := HostTwice(21); end."));
    QCOMPARE(calls, 1);
    QCOMPARE(s->fname, QStringLiteral("test"));
    auto &script = dynamic_cast<TImpPascalScript *>(s)->script();
    QVERIFY(script.hasVariable(QStringLiteral("title")));
    QVERIFY(script.hasVariable(QStringLiteral("units")));
    QVERIFY(script.hasVariable(QStringLiteral("price")));
    QVERIFY(script.hasVariable(QStringLiteral("day")));
    // A Boolean field gets no script variable, whereas value exists even in a script that belongs
    // to no helper.
    QVERIFY(!script.hasVariable(QStringLiteral("flag")));
    QVERIFY(script.hasVariable(QStringLiteral("value")));
    // Runs the script object directly, without an Execute function, so the result is read from the
    // script variable: 21 * 2 = 42.
    QVERIFY(script.execute());
    QCOMPARE(script.integer(QStringLiteral("units")), 42);
}

void TstScriptBridge::compileErrors_data()
{
    // start is the 1-based row followed by a colon and a space; the test also parses the row
    // number back out of it.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("start");
    QTest::newRow("unknown identifier on line 3") << "begin\n  log('a');\n  nosuch(1);\nend."
                                                  << "3: ";
    QTest::newRow("wrong argument count on line 2") << "begin\n  PutString('a');\nend."
                                                    << "2: ";
}

void TstScriptBridge::compileErrors()
{
    QFETCH(QString, source);
    QFETCH(QString, start);
    Fixture fx;
    // The name goes whole into the heading, after "pour", so it carries its own article.
    const QString name = QStringLiteral("la zone ventes.OnPost");
    const QString message = compileError(fx, name, source);
    const QString head = QStringLiteral("Erreur de compilation pour la zone ventes.OnPost\r\n");
    QVERIFY2(message.startsWith(head + start), qPrintable(message));
    QVERIFY(message.endsWith(QStringLiteral("\r\n")));
    // The faulty line is quoted, not the one after it.
    const int row = start.left(start.indexOf(QLatin1Char(':'))).toInt();
    // For "3: " the row is 3 and the index 2, giving "  nosuch(1);" with its indent, which the
    // message must keep. The source is split on LF although the message uses CRLF.
    const QString faulty = source.split(QLatin1Char('\n')).at(row - 1);
    const QString firstMessage = message.mid(head.size()).section(QStringLiteral("\r\n"), 0, 0);
    QVERIFY2(firstMessage.endsWith(QStringLiteral(" : ") + faulty), qPrintable(firstMessage));
}

void TstScriptBridge::routinesFromScript()
{
    Fixture fx;
    fx.f("title")->Value = Variant(QStringLiteral("Abc"));
    TImpLookupTable *t = fx.imp.LookupTables.AddNew();
    t->FName = QStringLiteral("pays");
    t->SetValue(QStringLiteral("FR"), Variant(QStringLiteral("France")));
    // TITLE and fr differ in case from the stored names, so this also covers lookups that ignore
    // case. "Abc" matches ^a under the i flag, ReplaceRegex gives "A-c", and the table's count of
    // 1 is appended: "A-c1". power(2, -1) gives 0.5.
    fx.zone->OnOpenProg = fx.compile(QStringLiteral(
        "var s: string;\n"
        "begin\n"
        "  s := GetString('TITLE');\n"
        "  if TestRegex(s, '^a', 'i') and (Lookup_Get('pays', 'fr') = 'France') then\n"
        "    PutString('title', ReplaceRegex(s, 'b', '-', '') + IntToStr(lookup_count('pays')));\n"
        "  PutFloat('price', power(2, -1));\n"
        "  log(Lookup_GetKey('pays', 5));\n"
        "end."));
    const TImpScriptRun run = ExecuteZoneOnOpen(fx.zone);
    QVERIFY2(run.ok, qPrintable(run.errorText));
    QCOMPARE(CurrentZone, fx.zone);
    QCOMPARE(fx.f("title")->Value.toString(), QStringLiteral("A-c1"));
    QCOMPARE(fx.f("price")->Value.toDouble(), 0.5);
    // The table has one key, so index 5 is past the maximum of 0. That logs a message without
    // ending the run; the second entry is the script logging what the call returned.
    QCOMPARE(fx.log, QStringList({"Lookup_GetKey hors limite : [pays] 5 (max=0)", ""}));
}

void TstScriptBridge::onPostBinding_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("field");
    QTest::addColumn<Variant>("before");
    QTest::addColumn<Variant>("after");
    QTest::addColumn<bool>("postable");
    const Variant null = Variant::null();
    // Text is the one type here that does not keep Null: with no assignment at all, the field ends
    // as an empty string and can be posted.
    QTest::newRow("untouched Null text becomes empty") << ""
                                                       << "title" << null << Variant("") << true;
    QTest::newRow("untouched Null integer stays Null") << ""
                                                       << "units" << null << null << false;
    QTest::newRow("untouched Null float stays Null") << ""
                                                     << "price" << null << null << false;
    QTest::newRow("untouched Null date stays Null") << ""
                                                    << "day" << null << null << false;
    QTest::newRow("untouched value is kept") << ""
                                             << "price" << Variant(2.5) << Variant(2.5) << true;
    QTest::newRow("text changed") << "title := title + '!';"
                                  << "title" << Variant("Hi") << Variant("Hi!") << true;
    // The literal is an integer, yet the field must end as a float, since the test compares types
    // too.
    QTest::newRow("Null float set") << "price := 3;"
                                    << "price" << null << Variant(3.0) << true;
    QTest::newRow("Null integer set") << "units := 4;"
                                      << "units" << null << Variant(qint32(4)) << true;
    QTest::newRow("Null date set") << "day := 2;"
                                   << "day" << null << Variant(DateTime(2.0)) << true;
    // Assigned, even the 0 they arrived as, Null numbers and dates take the script's value.
    QTest::newRow("Null float assigned 0") << "price := 0;"
                                           << "price" << null << Variant(0.0) << true;
    QTest::newRow("Null integer assigned 0") << "units := 0;"
                                             << "units" << null << Variant(qint32(0)) << true;
    QTest::newRow("Null date assigned 0") << "day := 0;"
                                          << "day" << null << Variant(DateTime(0.0)) << true;
    // Pairs with the "assigned 0" rows: price compares equal to 0 here, but reading is not
    // assigning, so the field stays Null. Comparing values before and after the run could not tell
    // these cases apart.
    QTest::newRow("Null float read, not assigned") << "if price = 0 then log('zero');"
                                                   << "price" << null << null << false;
    QTest::newRow("float set to 0") << "price := 0;"
                                    << "price" << Variant(1.5) << Variant(0.0) << true;
    QTest::newRow("integer read through its variable")
        << "units := units * 2;"
        << "units" << Variant(qint32(21)) << Variant(qint32(42)) << true;
}

void TstScriptBridge::onPostBinding()
{
    QFETCH(QString, body);
    QFETCH(QString, field);
    QFETCH(Variant, before);
    QFETCH(Variant, after);
    QFETCH(bool, postable);
    Fixture fx;
    fx.zone->OnPostProg = fx.compile(QStringLiteral("begin %1 end.").arg(body));
    TImpZoneField *f = fx.zone->FindFieldByName(field);
    // Set after the compile, so the script variable has to be loaded from the field at each run,
    // not when compiling.
    f->Value = before;
    const TImpScriptRun run = ExecuteZoneOnPost(fx.zone);
    QVERIFY2(run.ok, qPrintable(run.errorText));
    // The type is checked apart from the value, so an integer 3 cannot pass where a float 3.0 is
    // expected.
    QCOMPARE(f->Value.type(), after.type());
    QVERIFY(f->Value == after);
    QCOMPARE(f->IsPostable, postable);
    QVERIFY(fx.f("flag")->Value.isNull()); // Boolean fields are not bound
}

void TstScriptBridge::onOpenAndFileScripts()
{
    Fixture fx;
    TImpScript *bof = fx.compile(QStringLiteral("begin log(GetString('title')); end."));
    // Deliberately set, to show that a file script clears the current zone before it runs;
    // GetString then fails for lack of one.
    CurrentZone = fx.zone;
    const TImpScriptRun run = ExecuteFileScript(bof);
    QVERIFY(!run.ok); // no current zone at the beginning of a file
    QCOMPARE(CurrentZone, nullptr);
    QVERIFY2(run.errorText.contains(QStringLiteral("no current zone")), qPrintable(run.errorText));

    TImpScript *global =
        fx.compile(QStringLiteral("begin log(IntToStr(GetInteger('%currentlinenumber'))); end."));
    // Set after compiling, so the script must read the line number while running. This name needs
    // no current zone, unlike a field name.
    fx.imp.currligne = 12;
    QVERIFY(ExecuteFileScript(global).ok);
    QCOMPARE(fx.log.last(), QStringLiteral("12"));

    // With no OnOpenProg the run still succeeds, and the zone still becomes the current one.
    QVERIFY(ExecuteZoneOnOpen(fx.zone).ok); // a zone without a script
    QCOMPARE(CurrentZone, fx.zone);
}

void TstScriptBridge::routineErrorEndsTheRun()
{
    Fixture fx;
    // title is a text field, so PutInteger stops the script on its second line. The empty log
    // proves that the next statement never ran.
    fx.zone->OnOpenProg =
        fx.compile(QStringLiteral("begin\n  PutInteger('title', 1);\n  log('after');\nend."));
    const TImpScriptRun run = ExecuteZoneOnOpen(fx.zone);
    QVERIFY(!run.ok);
    QVERIFY2(run.errorText.contains(QStringLiteral("codePutInteger: title is not of type Integer")),
             qPrintable(run.errorText));
    QCOMPARE(run.row, 2);
    QVERIFY(fx.log.isEmpty());
}

void TstScriptBridge::codeHelper()
{
    Fixture fx;
    // This zone has no fields, so title can be found only if the helper's run switches to the zone
    // of its own field.
    TImpZone *other = fx.imp.Zones.AddNew(&fx.imp);
    other->fname = QStringLiteral("other");
    fx.f("title")->Value = Variant(QStringLiteral("T"));
    TImpHelper *h = fx.f("units")->fHelpers.AddNew();
    // The path to the right zone: from the helper to its field, then to that field's fZone.
    h->fParentZoneField = fx.f("units");
    h->fType = htCode;
    h->OnHlpProg = fx.compile(QStringLiteral("begin value := GetString('title') + value; end."));
    CurrentZone = other; // left over from an earlier script
    Variant v = Variant(QStringLiteral("x"));
    // v is both input and output: value starts as "x", the script puts "T" in front, and "Tx"
    // comes back in v and in HelperValue.
    const TImpScriptRun run = ExecuteCodeHelper(h, v);
    QVERIFY2(run.ok, qPrintable(run.errorText));
    QCOMPARE(CurrentZone, fx.zone);
    QCOMPARE(v.toString(), QStringLiteral("Tx"));
    QCOMPARE(HelperValue.toString(), QStringLiteral("Tx"));

    // A Null value goes in and out as Null.
    h->OnHlpProg = fx.compile(QStringLiteral("begin if VarIsNull(value) then log('null'); end."));
    Variant n = Variant::null();
    QVERIFY(ExecuteCodeHelper(h, n).ok);
    QVERIFY(n.isNull());
    // The log entry proves the script itself saw Null, not an empty text that was turned back into
    // Null afterwards.
    QCOMPARE(fx.log, QStringList{"null"});
}

// Runs without a GUI application object, so the tests need no display.
QTEST_GUILESS_MAIN(TstScriptBridge)
#include "tst_scriptbridge.moc"
