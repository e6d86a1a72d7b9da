/*
 * Checks the script routines of the import engine, the free functions named code*, against a small
 * importer built in memory. Those routines take no importer or zone argument: they work on the
 * globals RunningImporter and CurrentZone, which the Fixture constructor points at its own objects
 * and its destructor clears. Table-driven tests pass a routine name and its arguments as text to
 * callRead or callWrite, while errorOf turns a thrown EImporterException into a comparable
 * message. The other tests call the routines directly and then inspect zone flags, field values,
 * callbacks and the lines collected in log. Since the state is global, one Fixture at a time may
 * be alive, and each data row builds a new one.
 */
#include "import_engine/impscriptroutines.h"
#include "import_engine/timpfielddef.h"
#include "import_engine/timplevel.h"
#include "import_engine/timporter.h"

#include "platform/value/formatsettings.h"

#include <QtTest>

#include <functional>

namespace {

// An engine as a run sees it: level "sales" with the fields title (text), units (integer),
// price (float), day (date), flag (Boolean) and raw (integer read as text) in zone "ventes";
// zone "detail" below it with its own field "extra"; global values and options of each kind.
struct Fixture
{
    // The level and zone pointers below come from lists inside imp and are not deleted here. The
    // importer in turn refers back to this object through the addresses of the g* members and the
    // log callback, so a Fixture must not be copied or moved.
    TImporter imp;
    TImpLevel *sales = nullptr;
    TImpZone *ventes = nullptr;
    TImpZone *detail = nullptr;
    QString gstr;
    qint32 gint = 0;
    double gflt1 = 0;
    Variant gvar;
    Variant gdate;
    QStringList log;

    Fixture()
    {
        // French settings fix the decimal comma, so that lookupDump can expect 2.5 to be written
        // as "2,5" whatever the locale of the machine.
        FormatSettings::setCurrent(FormatSettings::french());
        sales = imp.AddLevel(nullptr, QStringLiteral("sales"));
        // Only the first entry spells out std::pair. The element type of the list is deduced from
        // it, with the name as a plain const char *, and the other braces convert to that type.
        // The definitions must exist before addZone runs, which looks them up by name.
        for (auto [name, type] : {std::pair{"title", iftString},
                                  {"units", iftInteger},
                                  {"price", iftFloat},
                                  {"day", iftDate},
                                  {"flag", iftBoolean},
                                  {"raw", iftInteger},
                                  {"extra", iftString}})
            imp.AddFieldDef(sales, QLatin1String(name), type, nullptr, 0);
        ventes =
            addZone(QStringLiteral("ventes"), {"title", "units", "price", "day", "flag", "raw"});
        detail = addZone(QStringLiteral("detail"), {"extra"});
        // The parent link is what lets a field search starting in detail climb to ventes, and what
        // lets codeAbortThisLine on ventes reach detail as well.
        detail->fParent = ventes;
        // The last argument tells how the target is stored: false for a plain C++ variable, true
        // for a Variant. The importer gets the address, so values assigned to the members
        // afterwards are what the routines read, and globalWrites sees its changes in these same
        // members.
        imp.AddGlobalField(QStringLiteral("gstr"), iftString, &gstr, false);
        imp.AddGlobalField(QStringLiteral("gint"), iftInteger, &gint, false);
        imp.AddGlobalField(QStringLiteral("gflt1"), iftFloat, &gflt1, false);
        imp.AddGlobalField(QStringLiteral("gvar"), iftInteger, &gvar, true);
        imp.AddGlobalField(QStringLiteral("gdate"), iftDate, &gdate, true);
        gstr = QStringLiteral("globaltext");
        gint = 42;
        gflt1 = 1.5;
        // Option names are stored in lower case because the routines lower the requested name
        // first: "+Taux" has to find "taux".
        addOption("taux", iftFloat, Variant(0.2));
        addOption("libelle", iftString, Variant(QStringLiteral("opt")));

        // Each stored variant of title has a different text, so a qualifier that picks the wrong
        // one shows up in the result.
        f("title")->Value = Variant(QStringLiteral("Hello"));
        f("title")->OldValue = Variant(QStringLiteral("Prev"));
        f("title")->LastLineValue = Variant(QStringLiteral("Line"));
        f("title")->LastNonEmptyValue = Variant(QStringLiteral("LastNE"));
        // The 99 is a decoy: GetInteger on "units.lastnonempty" must give the current 12, because
        // that qualifier counts for GetString alone.
        f("units")->Value = Variant(qint32(12));
        f("units")->OldValue = Variant(qint32(7));
        f("units")->LastNonEmptyValue = Variant(qint32(99));
        // The old value of price is left unset on purpose. "price.old" is the case of a Null
        // value, read as 0 by GetFloat and reported as true by IsNull.
        f("price")->Value = Variant(2.5);
        f("day")->Value = Variant(DateTime::fromDate(QDate(2021, 3, 3)));
        f("flag")->Value = Variant(true);
        // An integer field flagged this way holds text, so "0012" must come back with its leading
        // zeros instead of as 12.
        f("raw")->ReadAsString = true;
        f("raw")->Value = Variant(QStringLiteral("0012"));
        f("extra", detail)->Value = Variant(QStringLiteral("child"));

        // Flattens each log call into one string: a debug message gets "D:" in front and a
        // non-zero indent adds "+" at the end. Comparing the list therefore checks text, kind,
        // indent and order together.
        imp.OnLog = [this](TImporter *, const QString &m, bool debug, int indent) {
            log << QStringLiteral("%1%2%3").arg(debug ? "D:" : "", m, indent ? "+" : "");
        };
        // Set last, once the importer is complete. From here on the code* routines work on this
        // fixture.
        RunningImporter = &imp;
        CurrentZone = ventes;
    }

    ~Fixture()
    {
        // The destructor body runs before imp is destroyed, so the globals are reset while their
        // targets still exist and no later test can follow a dangling pointer.
        RunningImporter = nullptr;
        CurrentZone = nullptr;
    }

    // Every zone made here belongs to the level sales and has no parent; a test that needs
    // something else changes fLevel or fParent afterwards. A field name must match a definition of
    // the importer exactly, otherwise the zone field is added without getting its fFieldDef here.
    TImpZone *addZone(const QString &name, std::initializer_list<const char *> fields)
    {
        TImpZone *z = imp.Zones.AddNew(&imp);
        z->fname = name;
        z->fLevel = sales;
        for (const char *n : fields) {
            TImpZoneField *zf = z->fFields.AddNew();
            zf->fZone = z;
            for (TImpFieldDef *d : imp.FieldDefs) {
                if (d->fname == QLatin1String(n))
                    zf->fFieldDef = d;
            }
        }
        return z;
    }

    void addOption(const char *name, impFieldType type, const Variant &value)
    {
        TImpOption *o = imp.Options.AddNew();
        o->fname = QLatin1String(name);
        o->ftype = type;
        o->value = value;
    }

    // Looks in ventes unless a zone is given. Callers use the result without a check, so the name
    // has to be a field of that zone; "extra" needs detail passed in.
    TImpZoneField *f(const char *name, TImpZone *z = nullptr)
    {
        return (z ? z : ventes)->FindFieldByName(QLatin1String(name));
    }

    // Adds an empty table under exactly this name, since table names are compared with regard to
    // case.
    TImpLookupTable *table(const char *name)
    {
        TImpLookupTable *t = imp.LookupTables.AddNew();
        t->FName = QLatin1String(name);
        return t;
    }
};

// Runs one routine call written as "Routine(arg)" and gives its result as text.
QString callRead(const QString &routine, const QString &arg)
{
    if (routine == QLatin1String("GetString"))
        return codeGetString(arg);
    if (routine == QLatin1String("GetInteger"))
        return QString::number(codeGetInteger(arg));
    // QString::number keeps six significant digits by default. That is enough for 2.5 or the day
    // number 44258, but a date with a finer time part would be rounded in the expected text.
    if (routine == QLatin1String("GetFloat"))
        return QString::number(codeGetFloat(arg));
    if (routine == QLatin1String("GetDate"))
        return QString::number(codeGetDate(arg));
    if (routine == QLatin1String("GetBoolean"))
        return codeGetBoolean(arg) ? QStringLiteral("true") : QStringLiteral("false");
    if (routine == QLatin1String("IsNull"))
        return codeIsNull(arg) ? QStringLiteral("true") : QStringLiteral("false");
    // Matches no expected value in the tables, so a misspelt routine name in a row of reads_data
    // makes that row fail.
    return QStringLiteral("?");
}

// Converts the text value to the argument type of the routine. Text that is no number becomes 0,
// and for PutBoolean anything but "true" counts as false. An unknown routine name calls nothing.
void callWrite(const QString &routine, const QString &name, const QString &value)
{
    if (routine == QLatin1String("PutString"))
        codePutString(name, value);
    else if (routine == QLatin1String("PutInteger"))
        codePutInteger(name, value.toInt());
    else if (routine == QLatin1String("PutBoolean"))
        codePutBoolean(name, value == QLatin1String("true"));
    else if (routine == QLatin1String("PutFloat"))
        codePutFloat(name, value.toDouble());
    else if (routine == QLatin1String("PutDate"))
        codePutDate(name, value.toDouble());
}

// Gives the message of an EImporterException, or an empty string when the call returns normally.
// Exceptions of other types pass through and are left to the test framework.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const EImporterException &e) {
        return e.message();
    }
    return QString();
}

} // namespace

// Qt Test finds the private slots through the meta-object and pairs a slot with the one of the
// same name plus "_data", running it once per row. Renaming one half of such a pair means renaming
// the other.
class TstScriptRoutines : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void readErrors_data();
    void readErrors();
    void writes_data();
    void writes();
    void writeErrors_data();
    void writeErrors();
    void writeMarksPostable();
    void codeTypeQualifier();
    void globalWrites();
    void noCurrentZone();
    void levelFieldSearch();
    void lastSerial();
    void numbers_data();
    void numbers();
    void regexes_data();
    void regexes();
    void reload();
    void resaveAndLog();
    void abortThisLine();
    void abortFileAndFatal();
    void abortZone();
    void lookups();
    void lookupGetKeyPastTheEnd();
    void lookupDump();
};

// The first character of a name selects the source: "%" a global value, "+" an option, "#" a level
// followed by a dot and a field, and no prefix a field seen from the current zone. A further
// ".old", ".lastline" or ".lastnonempty" picks another stored value of a field.
void TstScriptRoutines::reads_data()
{
    QTest::addColumn<QString>("routine");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("name lowered") << "GetString"
                                  << "Title"
                                  << "Hello";
    // Reading across types is lenient for fields: the integer 12 becomes "12" here, and in the
    // next row the text "Hello" becomes 0 instead of an error. Globals and options are strict, as
    // readErrors_data shows.
    QTest::newRow("integer field as text") << "GetString"
                                           << "units"
                                           << "12";
    QTest::newRow("text field as integer") << "GetInteger"
                                           << "title"
                                           << "0";
    QTest::newRow("old") << "GetString"
                         << "title.old"
                         << "Prev";
    QTest::newRow("lastline") << "GetString"
                              << "title.lastline"
                              << "Line";
    QTest::newRow("lastnonempty") << "GetString"
                                  << "title.lastnonempty"
                                  << "LastNE";
    // An unrecognised qualifier is ignored and the current value is returned.
    QTest::newRow("other qualifier") << "GetString"
                                     << "title.foo"
                                     << "Hello";
    QTest::newRow("lastnonempty only for GetString") << "GetInteger"
                                                     << "units.lastnonempty"
                                                     << "12";
    QTest::newRow("integer old") << "GetInteger"
                                 << "units.old"
                                 << "7";
    QTest::newRow("float") << "GetFloat"
                           << "price"
                           << "2.5";
    // The leniency has a limit: a float field read with GetString gives empty text, not "2.5".
    QTest::newRow("float field not as text") << "GetString"
                                             << "price"
                                             << "";
    // Dates travel as day numbers counted from 30 December 1899. 3 March 2021 is day 44258: 1
    // January 2021 is 44197, then 31 + 28 + 2 days more.
    QTest::newRow("date") << "GetDate"
                          << "day"
                          << "44258";
    QTest::newRow("boolean") << "GetBoolean"
                             << "FLAG"
                             << "true";
    QTest::newRow("read as text") << "GetString"
                                  << "raw"
                                  << "0012";
    // The field has no old value, yet the result is "0012": for a field read as text, the
    // qualifier does not change which value is returned.
    QTest::newRow("read as text, qualifier ignored") << "GetString"
                                                     << "raw.old"
                                                     << "0012";
    // An empty or blank name, like an unknown field, gives the neutral value of the return type
    // without an exception.
    QTest::newRow("empty name") << "GetString"
                                << ""
                                << "";
    QTest::newRow("blank name") << "GetInteger"
                                << " \t"
                                << "0";
    QTest::newRow("unknown field") << "GetString"
                                   << "nosuch"
                                   << "";
    QTest::newRow("Null value") << "GetFloat"
                                << "price.old"
                                << "0";
    QTest::newRow("global text") << "GetString"
                                 << "%GStr"
                                 << "globaltext";
    QTest::newRow("global integer") << "GetInteger"
                                    << "%gint"
                                    << "42";
    QTest::newRow("global float") << "GetFloat"
                                  << "%gflt1"
                                  << "1.5";
    // gvar is a default-constructed Variant here, which reads as 0. It is not the same as Null:
    // the last IsNull row expects false for it, and globalWrites has to assign Variant::null() to
    // get true.
    QTest::newRow("global variant") << "GetInteger"
                                    << "%gvar"
                                    << "0";
    // The fixture does not register this name, the importer provides it itself. No line has been
    // read yet, hence -1.
    QTest::newRow("line number") << "GetInteger"
                                 << "%currentlinenumber"
                                 << "-1";
    QTest::newRow("option float") << "GetFloat"
                                  << "+Taux"
                                  << "0.2";
    QTest::newRow("option text") << "GetString"
                                 << "+libelle"
                                 << "opt";
    QTest::newRow("level field") << "GetString"
                                 << "#sales.title"
                                 << "Hello";
    QTest::newRow("level field with qualifier") << "GetString"
                                                << "#sales.title.old"
                                                << "Prev";
    // With GetInteger the "#" form finds nothing and gives 0, although units holds 12.
    QTest::newRow("level name only for GetString") << "GetInteger"
                                                   << "#sales.units"
                                                   << "0";
    QTest::newRow("IsNull unknown field") << "IsNull"
                                          << "nosuch"
                                          << "true";
    QTest::newRow("IsNull value") << "IsNull"
                                  << "units"
                                  << "false";
    QTest::newRow("IsNull old Null") << "IsNull"
                                     << "price.old"
                                     << "true";
    QTest::newRow("IsNull empty name") << "IsNull"
                                       << ""
                                       << "true";
    // A plain C++ variable cannot hold Null, so the answer for such a global is false.
    QTest::newRow("IsNull plain global") << "IsNull"
                                         << "%gint"
                                         << "false";
    QTest::newRow("IsNull variant global") << "IsNull"
                                           << "%gvar"
                                           << "false";
}

void TstScriptRoutines::reads()
{
    QFETCH(QString, routine);
    QFETCH(QString, name);
    Fixture fx;
    QTEST(callRead(routine, name), "expected");
}

// The messages quote the name without its "%" or "+" prefix and name first the type the routine
// wanted, then the declared one. They are compared as whole strings, so a change of wording in the
// engine has to be repeated here.
void TstScriptRoutines::readErrors_data()
{
    QTest::addColumn<QString>("routine");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("global of another type")
        << "GetInteger"
        << "%gflt1"
        << "Type de champ incorrect pour gflt1. Attendu : Integer, Effectif : Float";
    // A global kept in a Variant is checked against its declared type as well. What the Variant
    // holds at that moment does not matter: gvar has no value yet and still counts as Integer.
    QTest::newRow("variant global of another type")
        << "GetDate"
        << "%gvar"
        << "Type de champ incorrect pour gvar. Attendu : Date, Effectif : Integer";
    QTest::newRow("unknown global") << "GetString"
                                    << "%nosuch"
                                    << "Champ global inconnu : nosuch";
    // Unlike an unknown field, for which IsNull answers true, an unknown global is an error even
    // for IsNull.
    QTest::newRow("IsNull unknown global") << "IsNull"
                                           << "%nosuch"
                                           << "Champ global inconnu : nosuch";
    QTest::newRow("unknown option") << "GetFloat"
                                    << "+nosuch"
                                    << "Option inconnue : nosuch";
    QTest::newRow("option of another type")
        << "GetString"
        << "+taux"
        << "Type inconnu pour l'option taux. Attendu : String, effectif : Float";
    // The name is lowered before the search, so the message shows "#nolevel" where the script
    // wrote "#Nolevel".
    QTest::newRow("unknown level")
        << "GetString"
        << "#Nolevel.x"
        << "codeGetString: unknown level \"#nolevel\" (wanted \"#nolevel.x\")";
}

void TstScriptRoutines::readErrors()
{
    QFETCH(QString, routine);
    QFETCH(QString, name);
    Fixture fx;
    QTEST(errorOf([&] { callRead(routine, name); }), "message");
}

// The name column is what the script passes, while field is the plain field name that the test
// inspects afterwards. They differ when the name has a prefix, capitals or is blank.
void TstScriptRoutines::writes_data()
{
    QTest::addColumn<QString>("routine");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field");
    QTest::addColumn<Variant>("expected");
    QTest::newRow("text") << "PutString"
                          << "Title"
                          << "x"
                          << "title" << Variant("x");
    // PutString accepts a Boolean field and interprets the text: blanks around it and letter case
    // do not count, and the French "non" means false. The word "null" in the next row stores a
    // real Null.
    QTest::newRow("boolean from text") << "PutString"
                                       << "flag"
                                       << " Non "
                                       << "flag" << Variant(false);
    QTest::newRow("boolean Null from text") << "PutString"
                                            << "flag"
                                            << "null"
                                            << "flag" << Variant::null();
    QTest::newRow("integer") << "PutInteger"
                             << "units"
                             << "5"
                             << "units" << Variant(qint32(5));
    QTest::newRow("boolean") << "PutBoolean"
                             << "flag"
                             << "false"
                             << "flag" << Variant(false);
    QTest::newRow("float") << "PutFloat"
                           << "price"
                           << "0.25"
                           << "price" << Variant(0.25);
    QTest::newRow("date") << "PutDate"
                          << "day"
                          << "44000"
                          << "day" << Variant(DateTime(44000.0));
    QTest::newRow("level text") << "PutString"
                                << "#sales.title"
                                << "lv"
                                << "title" << Variant("lv");
    QTest::newRow("level date") << "PutDate"
                                << "#sales.day"
                                << "1"
                                << "day" << Variant(DateTime(1.0));
    // A blank name is skipped silently, so title must still have the value given by the fixture.
    QTest::newRow("blank name does nothing") << "PutString"
                                             << "  "
                                             << "x"
                                             << "title" << Variant("Hello");
    QTest::newRow("parent zone field") << "PutString"
                                       << "extra"
                                       << "e"
                                       << "extra" << Variant("e");
}

void TstScriptRoutines::writes()
{
    QFETCH(QString, routine);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, field);
    QFETCH(Variant, expected);
    Fixture fx;
    // The field extra exists in detail alone, and a search climbs from a zone to its parents but
    // not down to its children. Starting from ventes it would not be found.
    if (field == QLatin1String("extra"))
        CurrentZone = fx.detail;
    callWrite(routine, name, value);
    TImpZoneField *f = FindFieldInZoneTree(CurrentZone, field);
    QVERIFY(f);
    // The stored type is compared separately, so that a value kept in another type than the field
    // calls for fails whatever operator== makes of mixed types.
    QCOMPARE(f->Value.type(), expected.type());
    QVERIFY(f->Value == expected);
}

// Writes are stricter than reads: an unknown field or a field of another type throws instead of
// being passed over.
void TstScriptRoutines::writeErrors_data()
{
    QTest::addColumn<QString>("routine");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("integer into text") << "PutInteger"
                                       << "title"
                                       << "codePutInteger: title is not of type Integer";
    QTest::newRow("unknown text field") << "PutString"
                                        << "nosuch"
                                        << "codePutString: field \"nosuch\" not found";
    // The value passed is "1", which could be read as a number, but PutString still refuses an
    // integer field. Apart from text it converts for Boolean fields.
    QTest::newRow("text into integer") << "PutString"
                                       << "units"
                                       << "codePutString: units is not of type String";
    // PutBoolean knows no "%" prefix. It takes "%gint" as a field name, hence "not found" and not
    // a message about the type of a global.
    QTest::newRow("boolean takes no global") << "PutBoolean"
                                             << "%gint"
                                             << "codePutBoolean: %gint not found";
    QTest::newRow("boolean into text") << "PutBoolean"
                                       << "title"
                                       << "codePutBoolean: title is not of type Boolean";
    QTest::newRow("float into integer") << "PutFloat"
                                        << "units"
                                        << "codePutFloat: units is not of type Float";
    QTest::newRow("float unknown") << "PutFloat"
                                   << "nosuch"
                                   << "codePutFloat: nosuch not found";
    // The whole text "units.old" is searched as a field name, so the old value cannot be
    // overwritten this way.
    QTest::newRow("integer takes no qualifier") << "PutInteger"
                                                << "units.old"
                                                << "codePutInteger: units.old not found";
    QTest::newRow("date unknown") << "PutDate"
                                  << "nosuch"
                                  << "codePutDate: nosuch not found";
    QTest::newRow("date into float") << "PutDate"
                                     << "price"
                                     << "codePutDate: price is not of type Date";
    QTest::newRow("global of another type")
        << "PutString"
        << "%gint"
        << "Type de champ incorrect pour gint. Attendu : String, Effectif : Integer";
    QTest::newRow("unknown global") << "PutInteger"
                                    << "%nosuch"
                                    << "Champ global inconnu : nosuch";
    QTest::newRow("unknown level") << "PutDate"
                                   << "#x.day"
                                   << "codePutDate: unknown level \"#x\" (wanted \"#x.day\")";
    QTest::newRow("unknown level text")
        << "PutString"
        << "#x.title"
        << "codePutString: unknown level \"#x\" (wanted \"#x.title\")";
}

void TstScriptRoutines::writeErrors()
{
    QFETCH(QString, routine);
    QFETCH(QString, name);
    Fixture fx;
    // "1" is acceptable to each numeric conversion in callWrite, so the expected error comes from
    // the name or the field type and not from the value.
    QTEST(errorOf([&] { callWrite(routine, name, QStringLiteral("1")); }), "message");
}

// Writing through "#level.field" changes the value but leaves IsPostable alone; a write by plain
// field name sets it. The order matters, since the flag has to be seen as false before the second
// write to title. The untouched units shows that a write marks its own field only.
void TstScriptRoutines::writeMarksPostable()
{
    Fixture fx;
    codePutString(QStringLiteral("#sales.title"), QStringLiteral("a"));
    QVERIFY(!fx.f("title")->IsPostable);
    codePutString(QStringLiteral("title"), QStringLiteral("b"));
    QVERIFY(fx.f("title")->IsPostable);
    codePutFloat(QStringLiteral("price"), 1);
    QVERIFY(fx.f("price")->IsPostable);
    QVERIFY(!fx.f("units")->IsPostable);
}

// The ".codetype" qualifier diverts PutString to fCodeType. The value of the field must stay
// "Hello".
void TstScriptRoutines::codeTypeQualifier()
{
    Fixture fx;
    codePutString(QStringLiteral("title.codetype"), QStringLiteral("ISRC"));
    QCOMPARE(fx.f("title")->fCodeType, QStringLiteral("ISRC"));
    QCOMPARE(fx.f("title")->Value.toString(), QStringLiteral("Hello"));
}

// Covers both kinds of storage behind a global. For the two Variant ones the resulting type is
// checked too: an integer must arrive as Int32, and the double 2.0 given to codePutDate as a
// DateTime that reads back as 2.0.
void TstScriptRoutines::globalWrites()
{
    Fixture fx;
    codePutString(QStringLiteral("%gstr"), QStringLiteral("new"));
    codePutInteger(QStringLiteral("%GINT"), 7);
    codePutFloat(QStringLiteral("%gflt1"), 0.5);
    codePutInteger(QStringLiteral("%gvar"), 3);
    codePutDate(QStringLiteral("%gdate"), 2.0);
    QCOMPARE(fx.gstr, QStringLiteral("new"));
    QCOMPARE(fx.gint, 7);
    QCOMPARE(fx.gflt1, 0.5);
    QCOMPARE(fx.gvar.type(), VarType::Int32);
    QCOMPARE(fx.gvar.toInt(), 3);
    QCOMPARE(fx.gdate.type(), VarType::DateTime);
    QCOMPARE(fx.gdate.toDateTime(), DateTime(2.0));
    QCOMPARE(codeGetDate(QStringLiteral("%gdate")), 2.0);
    fx.gvar = Variant::null();
    QVERIFY(codeIsNull(QStringLiteral("%gvar")));
}

void TstScriptRoutines::noCurrentZone()
{
    Fixture fx;
    // The importer stays set, so just the missing zone can cause the errors. The tests ask for
    // some message, not for a particular wording.
    CurrentZone = nullptr;
    QVERIFY(!errorOf([] { codeGetString(QStringLiteral("title")); }).isEmpty());
    QVERIFY(!errorOf([] { codePutInteger(QStringLiteral("units"), 1); }).isEmpty());
    QVERIFY(!errorOf([] { codeAbortThisLine(); }).isEmpty());
    // An empty name stands for the current zone, which is why this call fails without one.
    QVERIFY(!errorOf([] { codeAbortZone(QString()); }).isEmpty());
    QVERIFY(!errorOf([] { codeResave(); }).isEmpty());
    // Global values, options and level names need no zone.
    QCOMPARE(codeGetString(QStringLiteral("%gstr")), QStringLiteral("globaltext"));
    QCOMPARE(codeGetString(QStringLiteral("#sales.title")), QStringLiteral("Hello"));
}

// Zones are searched in the order they were added: ventes, detail, top, other. Taking top out of
// the level makes it reachable only as the parent of other, which separates a hit among a zone's
// own fields from a hit found through a parent.
void TstScriptRoutines::levelFieldSearch()
{
    Fixture fx;
    // A second zone of the level, without "title" of its own but below a zone that has one.
    TImpZone *top = fx.addZone(QStringLiteral("top"), {"title"});
    top->fLevel = nullptr;
    top->FindFieldByName(QStringLiteral("title"))->Value = Variant(QStringLiteral("top"));
    TImpZone *other = fx.addZone(QStringLiteral("other"), {"units"});
    other->fParent = top;
    // The first zone of the level with an own field wins.
    QCOMPARE(FindLevelZoneField(&fx.imp, fx.sales, QStringLiteral("title")), fx.f("title"));
    // "extra" is an own field of "detail" (second zone of the level).
    QCOMPARE(FindLevelZoneField(&fx.imp, fx.sales, QStringLiteral("extra")),
             fx.f("extra", fx.detail));
    // No own field anywhere: what the parent search of the last zone of the level gave.
    TImpFieldDef *lone =
        fx.imp.AddFieldDef(fx.sales, QStringLiteral("lone"), iftString, nullptr, 0);
    TImpZoneField *loneField = top->fFields.AddNew();
    loneField->fFieldDef = lone;
    // Of the zones in the level, none owns "lone". The last one, other, reaches it through its
    // parent top, and that result is returned; cutting the parent link below turns it into
    // nullptr.
    QCOMPARE(FindLevelZoneField(&fx.imp, fx.sales, QStringLiteral("lone")), loneField);
    other->fParent = nullptr;
    QCOMPARE(FindLevelZoneField(&fx.imp, fx.sales, QStringLiteral("lone")), nullptr);
    QCOMPARE(FindLevelZoneField(&fx.imp, fx.imp.Levels.FindLevel(QStringLiteral("none")),
                                QStringLiteral("title")),
             nullptr);
}

// "SALES" is lowered to "sales" and matches. A level stored as "Upper" can never match the lowered
// "upper", so the answer is 0 and not its serial 3. An unknown level also gives 0 without an
// error.
void TstScriptRoutines::lastSerial()
{
    Fixture fx;
    fx.sales->Serial = 17;
    QCOMPARE(codeGetLastSerial(QStringLiteral("SALES")), 17);
    QCOMPARE(codeGetLastSerial(QStringLiteral("nosuch")), 0);
    TImpLevel *upper = fx.imp.AddLevel(nullptr, QStringLiteral("Upper"));
    upper->Serial = 3;
    QCOMPARE(codeGetLastSerial(QStringLiteral("Upper")), 0); // lowered, then exact
}

// Each row packs the routine and its arguments into one string separated by colons, so an argument
// cannot contain a colon itself. Blanks are kept by the split, which the rows with a leading or
// trailing blank depend on.
void TstScriptRoutines::numbers_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<double>("expected");
    // Conversion is all or nothing: "12abc" gives 0, not 12. A leading blank is accepted, a
    // trailing one is not, and "$" introduces hexadecimal, so "$1F" is 16 + 15 = 31.
    QTest::newRow("Eval letters") << "Eval:12abc" << 0.0;
    QTest::newRow("Eval leading blank") << "Eval: 12" << 12.0;
    QTest::newRow("Eval hex") << "Eval:$1F" << 31.0;
    QTest::newRow("Eval trailing blank") << "Eval:12 " << 0.0;
    // Comma and point both act as the decimal sign. That makes "3,5" equal to 3.5, while "1,234.5"
    // has two decimal signs, is no number and gives 0.
    QTest::newRow("DEval comma") << "DEval:3,5" << 3.5;
    QTest::newRow("DEval thousands") << "DEval:1,234.5" << 0.0;
    QTest::newRow("DEval exponent") << "DEval:1e2" << 100.0;
    QTest::newRow("power negative") << "power:2:-2" << 0.25;
    QTest::newRow("power zero") << "power:5:0" << 1.0;
    QTest::newRow("power ten") << "power:2:10" << 1024.0;
    QTest::newRow("power of a fraction") << "power:0.5:3" << 0.125;
}

void TstScriptRoutines::numbers()
{
    QFETCH(QString, call);
    const QStringList p = call.split(QLatin1Char(':'));
    double r = 0;
    if (p[0] == QLatin1String("Eval"))
        r = codeEval(p[1]);
    else if (p[0] == QLatin1String("DEval"))
        r = codeDEval(p[1]);
    else
        r = codePower(p[1].toDouble(), p[2].toInt());
    // Qt compares doubles with a relative tolerance. Where 0 is expected no tolerance remains, so
    // those rows accept exactly 0.
    QTEST(r, "expected");
}

void TstScriptRoutines::regexes_data()
{
    QTest::addColumn<QString>("str");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("replaceWith"); // empty: TestRegex
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("expected");
    // The option letters are case-sensitive: "i" ignores case in the match, "I" does not.
    QTest::newRow("i ignores case") << "ABC"
                                    << "abc"
                                    << ""
                                    << "i"
                                    << "true";
    QTest::newRow("I does not") << "ABC"
                                << "abc"
                                << ""
                                << "I"
                                << "false";
    // With empty options a dot also matches a line break. The next row shows that passing "i"
    // drops this default: the options text replaces it and does not add to it.
    QTest::newRow("dot matches a line break") << "a\nb"
                                              << "a.b"
                                              << ""
                                              << ""
                                              << "true";
    QTest::newRow("not with i") << "a\nb"
                                << "a.b"
                                << ""
                                << "i"
                                << "false";
    QTest::newRow("found anywhere") << "xxabcxx"
                                    << "abc"
                                    << ""
                                    << ""
                                    << "true";
    // Groups in the replacement can be written "$n" or "\n" with a digit n. Here $3/$2/$1 turns
    // 2023-01-15 into 15/01/2023.
    QTest::newRow("dollar groups") << "2023-01-15"
                                   << "(\\d+)-(\\d+)-(\\d+)"
                                   << "$3/$2/$1"
                                   << ""
                                   << "15/01/2023";
    QTest::newRow("backslash groups") << "ab"
                                      << "(a)(b)"
                                      << "\\2\\1"
                                      << ""
                                      << "ba";
    QTest::newRow("every match") << "a1b22"
                                 << "\\d"
                                 << "#"
                                 << ""
                                 << "a#b##";
    // Doubling the sign makes it literal: "$$1" gives the text "$1" and not group 1. The same
    // holds for the backslash in the next row, where the C++ literal stands for two backslashes
    // and one remains.
    QTest::newRow("doubled dollar") << "a"
                                    << "a"
                                    << "$$1"
                                    << ""
                                    << "$1";
    QTest::newRow("doubled backslash") << "a"
                                       << "a"
                                       << "\\\\"
                                       << ""
                                       << "\\";
    QTest::newRow("case-insensitive replace") << "Aa"
                                              << "a"
                                              << "-"
                                              << "i"
                                              << "--";
    // The pattern has one group, so $2 refers to none and is replaced by nothing, leaving "<>".
    QTest::newRow("missing group is empty") << "a"
                                            << "(a)"
                                            << "<$2>"
                                            << ""
                                            << "<>";
}

void TstScriptRoutines::regexes()
{
    QFETCH(QString, str);
    QFETCH(QString, expression);
    QFETCH(QString, replaceWith);
    QFETCH(QString, options);
    // An empty replacement selects codeTestRegex, so a row of this table cannot test replacing by
    // empty text.
    if (replaceWith.isEmpty())
        QTEST(codeTestRegex(str, expression, options) ? QStringLiteral("true")
                                                      : QStringLiteral("false"),
              "expected");
    else
        QTEST(codeReplaceRegex(str, expression, replaceWith, options), "expected");
}

// codeReload changes CurrentZone only if a callback is set and the zone name is found, and it does
// so whatever the callback answers. Scripts that go on after a false result are therefore in the
// other zone.
void TstScriptRoutines::reload()
{
    Fixture fx;
    QVERIFY(!codeReload(QStringLiteral("detail"), 1)); // no callback
    QCOMPARE(CurrentZone, fx.ventes);
    QList<QPair<const TImpZone *, int>> calls;
    fx.imp.OnReload = [&](TImporter *, const TImpZone *z, int serial) {
        calls << qMakePair(z, serial);
        return serial == 5;
    };
    QVERIFY(!codeReload(QStringLiteral("nosuch"), 1));
    QCOMPARE(CurrentZone, fx.ventes);
    QVERIFY(!codeReload(QStringLiteral("Detail"), 1)); // names compare exactly
    QVERIFY(!codeReload(QStringLiteral("detail"), 4));
    QCOMPARE(CurrentZone, fx.detail); // current even when the host answered false
    QVERIFY(codeReload(QStringLiteral("ventes"), 5));
    QCOMPARE(CurrentZone, fx.ventes);
    // Just the two calls with a known name reached the host; "nosuch" and "Detail" were turned
    // down before the callback.
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[0].first, fx.detail);
    QCOMPARE(calls[0].second, 4);
}

void TstScriptRoutines::resaveAndLog()
{
    Fixture fx;
    codeResave(); // no callback: nothing
    const TImpZone *saved = nullptr;
    fx.imp.OnResave = [&](TImporter *, const TImpZone *z) { saved = z; };
    codeResave();
    // The host receives the current zone, since codeResave takes no argument.
    QCOMPARE(saved, fx.ventes);
    codeLog(QStringLiteral("a"));
    codeDebug(QStringLiteral("b"));
    // Neither entry has the "+" mark, so both routines log with an indent of 0.
    QCOMPARE(fx.log, QStringList({"a", "D:b"}));
    fx.imp.OnLog = nullptr;
    codeLog(QStringLiteral("c")); // no log callback: nothing
}

void TstScriptRoutines::abortThisLine()
{
    Fixture fx;
    fx.imp.currligne = 9;
    fx.sales->Serial = 4;
    fx.ventes->isopen = true;
    fx.detail->isopen = true;
    // Belongs to the same level as ventes but has no parent link to it. It staying open shows that
    // the abort follows parent links and not the level.
    TImpZone *unrelated = fx.addZone(QStringLiteral("unrelated"), {});
    unrelated->isopen = true;
    codeAbortThisLine();
    // Both messages are debug messages. The second quotes the Serial as it was set above, 4, and
    // not a value already lowered.
    QCOMPARE(fx.log, QStringList({"D:* sales.codeAbortThisLine (Line=9)",
                                  "D:Serial-- 4 [codeAbortThisLine]"}));
    QVERIFY(fx.ventes->IgnoreCurrentRec);
    QVERIFY(fx.detail->IgnoreCurrentRec);
    QVERIFY(!fx.ventes->isopen);
    QVERIFY(!fx.detail->isopen);
    QVERIFY(unrelated->isopen);
    // Aborting also moves the field values on: the current value becomes Null and "Hello" becomes
    // the old one. The child zone is treated likewise, with "child" now its last non-empty value.
    QVERIFY(fx.f("title")->Value.isNull());
    QCOMPARE(fx.f("title")->OldValue.toString(), QStringLiteral("Hello"));
    QCOMPARE(fx.f("extra", fx.detail)->LastNonEmptyValue.toString(), QStringLiteral("child"));

    // A parent chain that loops does not hang.
    fx.ventes->fParent = fx.detail;
    codeAbortThisLine();
}

// Aborting the file and a fatal error are separate flags, so FatalError has to be checked before
// codeFatal is called. Both routines log their text as an ordinary message, without the "D:" mark.
void TstScriptRoutines::abortFileAndFatal()
{
    Fixture fx;
    codeAbortWholeFile(QStringLiteral("stop"));
    QVERIFY(fx.imp.AbortFile);
    QVERIFY(!fx.imp.FatalError);
    QCOMPARE(fx.imp.status_lasterror, QStringLiteral("stop"));
    codeFatal(QStringLiteral("bad"));
    QVERIFY(fx.imp.FatalError);
    QCOMPARE(fx.log, QStringList({"stop", "bad"}));
}

// An unknown zone is reported in the log and the script goes on. The name before ".AbortZone" is
// that of the current zone, the one in brackets the zone asked for. In contrast to
// codeAbortThisLine, the field values are not moved on or emptied.
void TstScriptRoutines::abortZone()
{
    Fixture fx;
    fx.detail->isopen = true;
    fx.detail->isvalid = true;
    codeAbortZone(QStringLiteral("nosuch"));
    codeAbortZone(QStringLiteral("detail"));
    QCOMPARE(fx.log, QStringList({"* ventes.AbortZone(nosuch)",
                                  "* ventes.AbortZone(nosuch) : Zone inconnue !",
                                  "* ventes.AbortZone(detail)"}));
    QVERIFY(!fx.detail->isopen);
    QVERIFY(!fx.detail->isvalid);
    QVERIFY(fx.detail->ZoneIsExcluded);
    QCOMPARE(fx.f("extra", fx.detail)->Value.toString(), QStringLiteral("child")); // kept
    // With an empty name the current zone, ventes, is the one excluded.
    codeAbortZone(QString());
    QVERIFY(fx.ventes->ZoneIsExcluded);
}

void TstScriptRoutines::lookups()
{
    Fixture fx;
    // A missing table throws nothing: each routine logs its own name and returns a substitute, -1
    // for Count and Get, false for HasKey and empty text for GetKey. Setting a value does not
    // create the table either.
    QCOMPARE(codeLookup_Count(QStringLiteral("t")), -1);
    QVERIFY(!codeLookup_HasKey(QStringLiteral("t"), QStringLiteral("k")));
    QCOMPARE(codeLookup_Get(QStringLiteral("t"), QStringLiteral("k")).toInt(), -1);
    QCOMPARE(codeLookup_GetKey(QStringLiteral("t"), 0), QString());
    codeLookup_Set(QStringLiteral("t"), QStringLiteral("k"), Variant(1));
    QCOMPARE(fx.log, QStringList({"codeLookup_Count: Lookup table t not found",
                                  "codeLookup_HasKey: Lookup table t not found",
                                  "codeLookup_Get: Lookup table t not found",
                                  "codeLookup_GetKey: Lookup table t not found",
                                  "codeLookup_Set: Lookup table t not found"}));
    fx.table("t");
    QCOMPARE(codeLookup_Count(QStringLiteral("T")), -1); // table names compare exactly
    codeLookup_Set(QStringLiteral("t"), QStringLiteral("Key=1"), Variant(QStringLiteral("v")));
    codeLookup_Set(QStringLiteral("t"), QStringLiteral("b"), Variant(2.5));
    // Keys ignore case, so this replaces the value under "Key=1" and the count stays at 2. The
    // spelling of the first call is kept, as GetKey shows below.
    codeLookup_Set(QStringLiteral("t"), QStringLiteral("KEY=1"), Variant(QStringLiteral("w")));
    QCOMPARE(codeLookup_Count(QStringLiteral("t")), 2);
    QVERIFY(codeLookup_HasKey(QStringLiteral("t"), QStringLiteral("B")));
    QCOMPARE(codeLookup_Get(QStringLiteral("t"), QStringLiteral("key=1")).toString(),
             QStringLiteral("w"));
    // In an existing table a missing key gives Null, whereas a missing table gives -1; a script
    // can tell the two apart.
    QVERIFY(codeLookup_Get(QStringLiteral("t"), QStringLiteral("zz")).isNull());
    // GetKey returns the part before the first "=", so the key "Key=1" comes back as "Key". HasKey
    // and Get still need the full key.
    QCOMPARE(codeLookup_GetKey(QStringLiteral("t"), 0), QStringLiteral("Key"));
    QCOMPARE(codeLookup_GetKey(QStringLiteral("t"), 1), QStringLiteral("b"));
    // A negative index throws, while an index past the end is only logged, as
    // lookupGetKeyPastTheEnd shows.
    QVERIFY(!errorOf([] { codeLookup_GetKey(QStringLiteral("t"), -1); }).isEmpty());
    codeLookup_Clear(QStringLiteral("t"));
    // Clearing removes the entries but keeps the table, so the count is 0 and not -1.
    QCOMPARE(codeLookup_Count(QStringLiteral("t")), 0);
}

void TstScriptRoutines::lookupGetKeyPastTheEnd()
{
    Fixture fx;
    TImpLookupTable *t = fx.table("codes");
    t->SetValue(QStringLiteral("a"), Variant(1));
    t->SetValue(QStringLiteral("b"), Variant(2));
    // Reported in the log, without stopping the run with a dialog.
    QCOMPARE(codeLookup_GetKey(QStringLiteral("codes"), 2), QString());
    QCOMPARE(fx.log, QStringList{"Lookup_GetKey hors limite : [codes] 2 (max=1)"});
}

// Dumps once empty and once filled, since an empty table gets a line of its own. After that there
// is one line per entry, in which Null appears as empty text and 2.5 as "2,5", following the
// format settings chosen by the fixture.
void TstScriptRoutines::lookupDump()
{
    Fixture fx;
    TImpLookupTable *t = fx.table("t");
    codeLookup_Dump(QStringLiteral("t"));
    t->SetValue(QStringLiteral("a"), Variant(2.5));
    t->SetValue(QStringLiteral("n"), Variant::null());
    t->SetValue(QStringLiteral("s"), Variant(QStringLiteral("x")));
    codeLookup_Dump(QStringLiteral("t"));
    QCOMPARE(fx.log, QStringList({"Lookup table t is empty", "a = 2,5", "n = ", "s = x"}));
}

// Creates a main with a QCoreApplication, so no display is needed. The moc output is included
// after it because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstScriptRoutines)
#include "tst_scriptroutines.moc"
