/*
 * Checks the objects an import definition is built from and the state they carry during a run.
 * Levels, field definitions, zones, scripts and lookup tables sit in lists of the importer, and
 * tests work on plain pointers into them. Text conversions turn cell text into typed Variants,
 * with Null for what cannot be read. The zone tests follow its life cycle: ResetRunTimeData
 * prepares it, CheckValidity decides if it can be used, CloseZone passes its values on, and
 * CloneFrom copies its definition.
 */
#include "import_engine/qorvimporter.h"
#include "import_engine/timpfielddef.h"
#include "import_engine/timplevel.h"
#include "import_engine/timporter.h"
#include "import_engine/timpscript.h"
#include "import_engine/timptable.h"

#include "platform/value/datetime.h"
#include "platform/value/econverterror.h"

#include <QtTest>

namespace {

// An engine with a level "sales", text field "title", integer "units", float "price" and
// one zone "ventes" holding these three fields.
struct Fixture
{
    // Owns what the two pointers below refer to, so they are valid as long as the fixture itself.
    // Replacing a zone in the list makes the matching pointer stale.
    TImporter imp;
    TImpLevel *sales = nullptr;
    TImpZone *zone = nullptr;

    Fixture()
    {
        sales = imp.AddLevel(nullptr, QStringLiteral("sales"));
        imp.AddFieldDef(sales, QStringLiteral("title"), iftString, nullptr, 0);
        imp.AddFieldDef(sales, QStringLiteral("units"), iftInteger, nullptr, 0);
        imp.AddFieldDef(sales, QStringLiteral("price"), iftFloat, nullptr, 0);
        // Must come after the field definitions, because addZone creates one field for each
        // definition present at that moment. One added later gets no field in this zone.
        zone = addZone(QStringLiteral("ventes"));
    }

    TImpZone *addZone(const QString &name)
    {
        TImpZone *z = imp.Zones.AddNew(&imp);
        z->fname = name;
        z->fLevel = sales;
        // CheckValidity refuses a zone whose start is below 1, so this gives a zone that can
        // become valid.
        z->fStart = 1;
        for (TImpFieldDef *d : imp.FieldDefs) {
            TImpZoneField *f = z->fFields.AddNew();
            f->fFieldDef = d;
            // The field needs its way back to the zone. AddNew on the field list is not given the
            // zone, so the link is set by hand.
            f->fZone = z;
        }
        return z;
    }

    TImpZoneField *field(TImpZone *z, const char *name) const
    {
        // Gives nullptr for an unknown name. The tests use the result without a check, so a
        // misspelt name ends in a crash, not a failed comparison.
        return z->FindFieldByName(QLatin1String(name));
    }
};

} // namespace

class TstModel : public QObject
{
    Q_OBJECT

private slots:
    void lookupsByName();
    void lookupTable();
    void listIndexErrors();
    void releasingZoneKeepsSharedScripts();
    void fieldSearches();
    void splitZoneFieldName_data();
    void splitZoneFieldName();
    void columnRefToIndex_data();
    void columnRefToIndex();
    void strToFloatOrNull_data();
    void strToFloatOrNull();
    void strToIntOrNull_data();
    void strToIntOrNull();
    void strToDateOrNull_data();
    void strToDateOrNull();
    void strToDateOrNullImpossibleDate();
    void strToBoolOrNull_data();
    void strToBoolOrNull();
    void fieldReset();
    void zoneReset();
    void closeZone();
    void checkValidity_data();
    void checkValidity();
    void checkValidityLogsExclusion();
    void cloneFrom();
    void memoryTable();
};

void TstModel::lookupsByName()
{
    TImporter imp;
    TImpZone *ventes = imp.Zones.AddNew(&imp);
    ventes->fname = QStringLiteral("Ventes");
    TImpZone *etape = imp.Zones.AddNew(&imp);
    etape->fname = QStringLiteral("étape");
    // Zone names ignore case for the letters a to z alone: VENTES finds Ventes, but ÉTAPE does not
    // find étape. Definitions with accented names must repeat them exactly.
    QCOMPARE(imp.Zones.FindZoneByName(QStringLiteral("VENTES")), ventes);
    QCOMPARE(imp.Zones.FindZoneByName(QStringLiteral("ÉTAPE")), nullptr);
    QCOMPARE(imp.Zones.FindZoneByName(QStringLiteral("étape")), etape);

    QString fileName;
    TImpGlobalField *g =
        imp.AddGlobalField(QStringLiteral("filename"), iftString, &fileName, false);
    QCOMPARE(imp.GlobalFields.findByName(QStringLiteral("FileName")), g);
    QCOMPARE(imp.GlobalFields.findByName(QStringLiteral("file")), nullptr);

    TImpLevel *sales = imp.AddLevel(nullptr, QStringLiteral("sales"));
    // Levels differ from the other lists here: their names are compared with case, so Sales does
    // not find sales.
    QCOMPARE(imp.Levels.FindLevel(QStringLiteral("Sales")), nullptr);
    QCOMPARE(imp.Levels.FindLevel(QStringLiteral("sales")), sales);

    TImpSubZone *sz = imp.SubZones.AddNew();
    sz->fname = QStringLiteral("Recap");
    QCOMPARE(imp.SubZones.FindsubZoneByName(QStringLiteral("RECAP")), sz);

    TImpOption *o = imp.Options.AddNew();
    o->fname = QStringLiteral("taux");
    QCOMPARE(imp.Options.findByName(QStringLiteral("Taux")), o);
}

void TstModel::lookupTable()
{
    TImpLookupTable t;
    t.SetValue(QStringLiteral("ABC"), Variant(qint32(1)));
    t.SetValue(QStringLiteral("abc"), Variant(QStringLiteral("deux")));
    // The second call finds the entry of the first, since keys ignore case. The value is replaced,
    // but the key keeps the spelling it was first given.
    QCOMPARE(t.Count(), 1);
    QCOMPARE(t.KeyAt(0), QStringLiteral("ABC"));
    QCOMPARE(t.GetValue(QStringLiteral("Abc")).toString(), QStringLiteral("deux"));
    // A missing key gives Null, which looks the same as a stored Null. IndexOf tells them apart
    // with -1.
    QVERIFY(t.GetValue(QStringLiteral("absent")).isNull());
    t.SetValue(QStringLiteral("Élan"), Variant(qint32(2)));
    QCOMPARE(t.IndexOf(QStringLiteral("ÉLAN")), 1); // the platform's comparison, not only a-z
    QCOMPARE(t.IndexOf(QStringLiteral("x")), -1);
    t.Clear();
    QCOMPARE(t.Count(), 0);
    QCOMPARE(t.IndexOf(QStringLiteral("abc")), -1);
    t.SetValue(QStringLiteral("k"), Variant(qint32(3)));
    // Positions follow the order of insertion and start again at 0 after Clear, so clearing must
    // also empty whatever the search by key relies on.
    QCOMPARE(t.IndexOf(QStringLiteral("K")), 0);
}

void TstModel::listIndexErrors()
{
    TImporter imp;
    // A new importer already has one level, named none, at index 0. Levels added by a definition
    // therefore start at index 1.
    QCOMPARE(imp.Levels.Count(), 1);
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, imp.Levels.GetItem(1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, imp.Levels.GetItem(-1));
    QCOMPARE(imp.Levels.GetItem(0)->fname, QStringLiteral("none"));
    auto replacement = std::make_unique<TImpLevel>();
    replacement->fname = QStringLiteral("other");
    // The list takes over the new level and the old one is gone, so pointers to it must not be
    // used afterwards.
    imp.Levels.SetItem(0, std::move(replacement));
    QCOMPARE(imp.Levels.GetItem(0)->fname, QStringLiteral("other"));
}

void TstModel::releasingZoneKeepsSharedScripts()
{
    Fixture fx;
    // The importer owns the script. The zone and the helper below merely point to it, and so does
    // the clone, which is why several objects can share one.
    TImpScript *script = fx.imp.AdoptScript(std::make_unique<TImpScript>(QStringLiteral("s")));
    fx.zone->OnPostProg = script;
    TImpHelper *h = fx.field(fx.zone, "title")->fHelpers.AddNew();
    h->OnHlpProg = script;
    fx.zone->fNewrecConditions.AddNew()->fType = nrctAlways;

    auto clone = std::make_unique<TImpZone>(&fx.imp);
    clone->CloneFrom(*fx.zone, true);
    // Replacing the source zone releases it with its fields, helpers and conditions.
    fx.imp.Zones.SetItem(0, std::move(clone));
    // From here on fx.zone and h point to released objects, so the checks go through the zone now
    // in the list. Reading the script's name would touch freed memory if releasing a zone also
    // released its scripts.
    TImpZone *c = fx.imp.Zones.GetItem(0);
    QCOMPARE(c->OnPostProg, script);
    QCOMPARE(c->OnPostProg->fname, QStringLiteral("s"));
    QCOMPARE(c->FindFieldByName(QStringLiteral("title"))->fHelpers.GetItem(0)->OnHlpProg, script);
}

void TstModel::fieldSearches()
{
    Fixture fx;
    TImpZone *child = fx.imp.Zones.AddNew(&fx.imp);
    child->fParent = fx.zone;
    TImpFieldDef *extra =
        fx.imp.AddFieldDef(fx.sales, QStringLiteral("Extra"), iftString, nullptr, 0);
    TImpZoneField *own = child->fFields.AddNew();
    own->fFieldDef = extra;

    // The search within one zone ignores case, while FindFieldInZoneTree below wants the exact
    // name. Replacing one by the other changes which names are found.
    QCOMPARE(fx.zone->FindFieldByName(QStringLiteral("TITLE")), fx.field(fx.zone, "title"));
    QCOMPARE(fx.zone->FindFieldByName(QStringLiteral("nosuch")), nullptr);
    // The walk starts in the zone given and goes up through fParent: extra belongs to the child
    // itself, units is found one step higher. A null zone gives no field.
    QCOMPARE(FindFieldInZoneTree(child, QStringLiteral("extra")), own);
    QCOMPARE(FindFieldInZoneTree(child, QStringLiteral("units")), fx.field(fx.zone, "units"));
    QCOMPARE(FindFieldInZoneTree(child, QStringLiteral("Units")), nullptr); // exact names
    QCOMPARE(FindFieldInZoneTree(nullptr, QStringLiteral("units")), nullptr);
    // A zone may name itself as its parent.
    fx.zone->fParent = fx.zone;
    // The name is found nowhere, so the walk reaches the zone that is its own parent. It has to
    // notice this and stop, or it would go round for ever.
    QCOMPARE(FindFieldInZoneTree(child, QStringLiteral("nosuch")), nullptr);
    QCOMPARE(FindFieldInZoneTree(child, QStringLiteral("units")), fx.field(fx.zone, "units"));
}

void TstModel::splitZoneFieldName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("qualifier") << "title.old"
                               << "title"
                               << "old";
    // The cut is at the first point, so everything behind it, further points included, lands in
    // the second part.
    QTest::newRow("first point") << "a.b.c"
                                 << "a"
                                 << "b.c";
    QTest::newRow("no point") << "title"
                              << "title"
                              << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("leading point") << ".old"
                                   << ""
                                   << "old";
    QTest::newRow("trailing point") << "title."
                                    << "title"
                                    << "";
}

void TstModel::splitZoneFieldName()
{
    QFETCH(QString, name);
    // Both results start with text of their own, so a call that leaves one unset is noticed. A
    // name without a point must empty the second one, not leave it alone.
    QString before = QStringLiteral("x");
    QString after = QStringLiteral("y");
    SplitZoneFieldName(name, before, after);
    QTEST(before, "before");
    QTEST(after, "after");
}

void TstModel::columnRefToIndex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    // Columns count from 1, which leaves 0 free to mean "not a column". Letters are read in either
    // case.
    QTest::newRow("b") << "b" << 2;
    QTest::newRow("Z") << "Z" << 26;
    QTest::newRow("AA") << "AA" << 27;
    // Two letters count as first times 26 plus second: az is 1 * 26 + 26 = 52, BA is 2 * 26 + 1 =
    // 53, and ZZ is 26 * 26 + 26 = 702, the highest.
    QTest::newRow("az") << "az" << 52;
    QTest::newRow("BA") << "BA" << 53;
    QTest::newRow("ZZ") << "ZZ" << 702;
    QTest::newRow("12") << "12" << 12;
    // Digits are taken as the number itself, and a dollar sign starts a hexadecimal one: 1F is 16
    // + 15 = 31.
    QTest::newRow("hex") << "$1F" << 31;
    QTest::newRow("ABC") << "ABC" << 0;
    QTest::newRow("A1") << "A1" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("accented") << "É" << 0;
}

void TstModel::columnRefToIndex()
{
    QFETCH(QString, text);
    QTEST(ColumnRefToIndex(text), "index");
}

void TstModel::strToFloatOrNull_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<double>("value");
    // Blanks around the number are dropped, but one inside it makes the whole text unreadable.
    // Grouped thousands are thus Null, not a shortened number. The value given in Null rows is not
    // compared.
    QTest::newRow("inner space") << " 1 234,5 " << true << 0.0;
    QTest::newRow("comma") << "-1,5" << false << -1.5;
    QTest::newRow("NULL") << "NULL" << true << 0.0;
    QTest::newRow("exponent") << "1e3" << false << 1000.0;
    QTest::newRow("negative exponent") << "2,5E-1" << false << 0.25;
    QTest::newRow("blanks and tabs trimmed") << "\t 7.25 \r\n" << false << 7.25;
    QTest::newRow("plus sign") << "+3" << false << 3.0;
    QTest::newRow("empty") << "" << true << 0.0;
    QTest::newRow("letters") << "12abc" << true << 0.0;
    // A comma is accepted as the decimal sign, but not next to a point, so this does not become
    // 1.234 or 1234.5.
    QTest::newRow("thousands and decimal") << "1,234.5" << true << 0.0;
    QTest::newRow("bare exponent") << "1e" << true << 0.0;
    QTest::newRow("inf") << "inf" << true << 0.0;
    QTest::newRow("padded null is a text") << " null" << true << 0.0;
}

void TstModel::strToFloatOrNull()
{
    QFETCH(QString, text);
    QFETCH(bool, isNull);
    const Variant v = StrToFloatOrNull(text);
    QCOMPARE(v.isNull(), isNull);
    if (!isNull) {
        QCOMPARE(v.type(), VarType::Double);
        QTEST(v.toDouble(), "value");
    }
}

void TstModel::strToIntOrNull_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<int>("value");
    QTest::newRow("leading space") << " 12" << false << 12;
    // The two ends are treated differently: a blank before the number is accepted, one after it
    // gives Null.
    QTest::newRow("trailing space") << "12 " << true << 0;
    QTest::newRow("decimal point") << "12.0" << true << 0;
    QTest::newRow("negative") << "-7" << false << -7;
    QTest::newRow("dollar hex") << "$1A" << false << 26;
    QTest::newRow("0x hex") << "0x1f" << false << 31;
    // The hexadecimal prefixes are a dollar sign, 0x and a bare X, so X10 is 16, not a text.
    QTest::newRow("X hex") << "X10" << false << 16;
    QTest::newRow("null") << "Null" << true << 0;
    QTest::newRow("empty") << "" << true << 0;
    QTest::newRow("sign only") << "-" << true << 0;
    QTest::newRow("32-bit top") << "2147483647" << false << 2147483647;
    // The number is written as a wider literal and cast back, because 2147483648 does not fit an
    // int before the minus is applied, and the row must supply the type its column was declared
    // with.
    QTest::newRow("32-bit bottom") << "-2147483648" << false << int(-2147483648LL);
    // One above the 32-bit range gives Null and does not wrap round to a negative number.
    QTest::newRow("above 32 bits") << "2147483648" << true << 0;
}

void TstModel::strToIntOrNull()
{
    QFETCH(QString, text);
    QFETCH(bool, isNull);
    const Variant v = StrToIntOrNull(text);
    QCOMPARE(v.isNull(), isNull);
    if (!isNull) {
        QCOMPARE(v.type(), VarType::Int32);
        QTEST(int(v.toInt()), "value");
    }
}

void TstModel::strToDateOrNull_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    // Eight characters are read as year, month and day if they begin with 20. Dates of the 1900s
    // in this form give Null, as the next row shows.
    QTest::newRow("digits from 20") << "20230115" << QDate(2023, 1, 15);
    QTest::newRow("digits from 19") << "19991231" << QDate();
    QTest::newRow("iso") << "2023-01-15" << QDate(2023, 1, 15);
    QTest::newRow("french") << "15/01/2023" << QDate(2023, 1, 15);
    QTest::newRow("day first with dashes") << "15-01-2023" << QDate();
    QTest::newRow("null") << "null" << QDate();
    // An invalid QDate in a row means Null is expected. Nine characters match neither the eight
    // nor the ten character forms, so the text is refused by its length.
    QTest::newRow("nine characters") << "2023-1-05" << QDate();
    QTest::newRow("with time") << "2023-01-15 10:00" << QDate();
}

void TstModel::strToDateOrNull()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    const Variant v = StrToDateOrNull(text);
    QCOMPARE(v.isNull(), !date.isValid());
    if (date.isValid()) {
        QCOMPARE(v.type(), VarType::DateTime);
        QCOMPARE(v.toDateTime(), DateTime::fromDate(date));
    }
}

void TstModel::strToDateOrNullImpossibleDate()
{
    // A text with the right form but an impossible date throws, while a text of the wrong form
    // gives Null. Callers have to deal with both outcomes.
    QVERIFY_THROWS_EXCEPTION(EConvertError, StrToDateOrNull(QStringLiteral("2023-02-30")));
    QVERIFY_THROWS_EXCEPTION(EConvertError, StrToDateOrNull(QStringLiteral("20231301")));
    // Eight characters from "20" are always read as digits, whatever they hold.
    QVERIFY_THROWS_EXCEPTION(EConvertError, StrToDateOrNull(QStringLiteral("2023-1-5")));
}

void TstModel::strToBoolOrNull_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected"); // -1 Null, 0 false, 1 true
    QTest::newRow("padded OUI") << " OUI " << 1;
    QTest::newRow("Non") << "Non" << 0;
    // An empty text is a plain false, and so is a word or number that is not known, such as 2. Of
    // these rows, just the word null gives Null.
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("null") << "null" << -1;
    QTest::newRow("x") << "X" << 1;
    QTest::newRow("t") << "t" << 1;
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("yes") << "Yes" << 1;
    QTest::newRow("2") << "2" << 0;
}

void TstModel::strToBoolOrNull()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    const Variant v = StrToBoolOrNull(text);
    QCOMPARE(v.isNull(), expected < 0);
    if (expected >= 0) {
        QCOMPARE(v.type(), VarType::Boolean);
        QCOMPARE(v.toBool(), expected == 1);
    }
}

void TstModel::fieldReset()
{
    Fixture fx;
    TImpZoneField *f = fx.field(fx.zone, "title");
    // With a header expression the column has to be found again in each run, so the reset clears
    // ghfound and puts fStart back from 9 to the configured 4.
    f->fghregex = QStringLiteral("^Titre$");
    f->fOriginalStart = 4;
    f->fStart = 9;
    // This is an expression, not a plain column reference, so the reset sets the start to -2. For
    // the letter B further down it is column 2.
    f->fIsActiveCol = QStringLiteral("units+2");
    f->fIsActiveStart = 0;
    f->Value = Variant(QStringLiteral("a"));
    f->OldValue = Variant(QStringLiteral("b"));
    f->LastLineValue = Variant(QStringLiteral("c"));
    f->LastNonEmptyValue = Variant(QStringLiteral("d"));
    f->IsPostable = true;
    f->WasOnceValid = true;
    f->ghfound = true;
    f->ResetRunTimeData();
    QVERIFY(!f->ghfound);
    QCOMPARE(f->fStart, 4);
    QCOMPARE(f->fIsActiveStart, -2);
    QVERIFY(f->Value.isNull());
    QVERIFY(f->OldValue.isNull());
    // These two values outlive the reset, as does WasOnceValid, whereas Value and OldValue are
    // cleared. Clearing them here too would lose what was carried over from before.
    QCOMPARE(f->LastLineValue.toString(), QStringLiteral("c"));
    QCOMPARE(f->LastNonEmptyValue.toString(), QStringLiteral("d"));
    QVERIFY(f->WasOnceValid);
    QVERIFY(!f->IsPostable);

    TImpZoneField *g = fx.field(fx.zone, "units");
    g->fIsActiveCol = QStringLiteral("B");
    g->fIsActiveStart = 2;
    g->ResetRunTimeData();
    QVERIFY(g->ghfound); // no header expression
    QCOMPARE(g->fIsActiveStart, 2);
}

void TstModel::zoneReset()
{
    Fixture fx;
    TImpTable *t = fx.imp.Tables.AddNew();
    t->vt.AddColumn(QStringLiteral("title"), iftString, 200);
    // Append returns the index of the new record, which is used at once as the row to fill.
    t->vt.SetValue(t->vt.Append(), 0, Variant(QStringLiteral("x")));
    fx.zone->fImpTable = t;
    fx.zone->fZoneType = ztTable;
    fx.zone->fStart = 7;
    fx.zone->isopen = true;
    fx.zone->ZoneIsExcluded = true;
    fx.zone->ZoneIsActive = false;
    fx.zone->fActiveZoneGroupIdentifier = QStringLiteral("g");
    fx.field(fx.zone, "units")->Value = Variant(qint32(3));
    fx.zone->ResetRunTimeData();
    QVERIFY(!fx.zone->isopen);
    QVERIFY(!fx.zone->ZoneIsExcluded);
    QVERIFY(fx.zone->ZoneIsActive);
    QVERIFY(fx.zone->fActiveZoneGroupIdentifier.isEmpty());
    // The start of the zone is kept, since this zone has no header expression. The flags and the
    // active group go back to their initial state.
    QCOMPARE(fx.zone->fStart, 7);
    QVERIFY(fx.field(fx.zone, "units")->Value.isNull());
    // The reset removes the records of the zone's table but leaves its columns, so the table can
    // be filled again without being set up anew.
    QCOMPARE(t->vt.RecordCount(), 0);
    QCOMPARE(t->vt.ColumnCount(), 1);
}

void TstModel::closeZone()
{
    Fixture fx;
    TImpZoneField *title = fx.field(fx.zone, "title");
    TImpZoneField *units = fx.field(fx.zone, "units");
    title->LastNonEmptyValue = Variant(QStringLiteral("previous"));
    title->Value = Variant(QString());
    units->Value = Variant(qint32(0));
    fx.zone->isopen = true;

    // With true the zone is marked closed and nothing else happens to its fields: the value is
    // still there and has not moved to OldValue.
    fx.zone->CloseZone(true);
    QVERIFY(!fx.zone->isopen);
    QCOMPARE(title->Value.type(), VarType::Text);
    QVERIFY(title->OldValue.isNull());

    // With false the values are passed on even though the zone is already closed. Value moves to
    // OldValue and becomes Null, and LastNonEmptyValue changes just for a value that is not empty,
    // so the empty title leaves "previous" standing.
    fx.zone->CloseZone(false);
    QCOMPARE(title->OldValue.toString(), QString());
    QCOMPARE(title->LastNonEmptyValue.toString(), QStringLiteral("previous"));
    QVERIFY(title->Value.isNull());
    QCOMPARE(units->LastNonEmptyValue.toInt(), 0); // a zero number is not empty
    QVERIFY(units->Value.isNull());

    title->Value = Variant(QStringLiteral("new"));
    fx.zone->CloseZone(false);
    QCOMPARE(title->LastNonEmptyValue.toString(), QStringLiteral("new"));
    fx.zone->CloseZone(false); // a Null value leaves it
    QCOMPARE(title->LastNonEmptyValue.toString(), QStringLiteral("new"));
    // OldValue follows the latest close even when the value was Null, so it does not keep "new" as
    // LastNonEmptyValue does.
    QVERIFY(title->OldValue.isNull());
}

void TstModel::checkValidity_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("excluded");
    QTest::newRow("all fields found") << "" << true << false;
    QTest::newRow("every start 0") << "starts0" << false << false;
    // Finding the header of the zone does not help when no field has a column.
    QTest::newRow("every start 0, header found") << "starts0,header" << false << false;
    QTest::newRow("zone start below 1") << "zonestart0" << false << false;
    QTest::newRow("zone header not found") << "zoneheadermissing" << false << false;
    QTest::newRow("required field header missing") << "titlemissing" << false << false;
    // Optional is what makes the difference to the row above: the same missing header no longer
    // spoils the zone.
    QTest::newRow("optional field header missing") << "titlemissing,optional" << true << false;
    QTest::newRow("required field auto column") << "titleauto" << false << false;
    QTest::newRow("exclusion field found") << "exclude" << false << true;
    // An exclusion field excludes by being present. With its start at 0 it counts as absent, so
    // the zone stays valid.
    QTest::newRow("exclusion field not found") << "exclude,excludemissing" << true << false;
    QTest::newRow("already excluded") << "excluded" << false << true;
    QTest::newRow("abandoning the sheet") << "aborttab" << false << false;
    QTest::newRow("abandoning the file") << "abortfile" << false << false;
    // The level none is exempt from the rule about columns: the same starts of 0 that fail for
    // sales pass here.
    QTest::newRow("level none") << "none,starts0" << true << false;
}

void TstModel::checkValidity()
{
    QFETCH(QString, setup);
    // The words are compared whole after the split, so exclude, excludemissing and excluded stay
    // distinct although each begins with the same letters.
    const QStringList s = setup.split(QLatin1Char(','), Qt::SkipEmptyParts);
    Fixture fx;
    TImpZone *z = fx.zone;
    // Has to come before the set-up below, because it resets the starts, the header marks and the
    // exclusion flag that the rows are about to set.
    z->ResetRunTimeData();
    int col = 1;
    for (TImpZoneField *f : z->fFields) {
        // The normal case is title, units and price in columns 1, 2 and 3, all found. The words of
        // the row then spoil one thing at a time.
        f->fStart = s.contains(QStringLiteral("starts0")) ? 0 : col++;
        f->ghfound = true;
    }
    TImpZoneField *title = fx.field(z, "title");
    TImpZoneField *price = fx.field(z, "price");
    if (s.contains(QStringLiteral("header"))) {
        z->fghregex = QStringLiteral("x");
        z->ghfound = true;
    }
    if (s.contains(QStringLiteral("zonestart0")))
        z->fStart = 0;
    if (s.contains(QStringLiteral("zoneheadermissing")))
        z->fghregex = QStringLiteral("x");
    if (s.contains(QStringLiteral("titlemissing")))
        title->ghfound = false;
    if (s.contains(QStringLiteral("optional")))
        title->Optional = true;
    if (s.contains(QStringLiteral("titleauto")))
        title->fStart = -1;
    if (s.contains(QStringLiteral("exclude")))
        price->fExcludeZone = true;
    if (s.contains(QStringLiteral("excludemissing")))
        price->fStart = 0;
    // CheckValidity does not lift an exclusion made earlier. That is left to ResetRunTimeData.
    if (s.contains(QStringLiteral("excluded")))
        z->ZoneIsExcluded = true;
    if (s.contains(QStringLiteral("aborttab")))
        fx.imp.AbortTab = true;
    if (s.contains(QStringLiteral("abortfile")))
        fx.imp.AbortFile = true;
    if (s.contains(QStringLiteral("none")))
        z->fLevel = fx.imp.Levels.FindLevel(QStringLiteral("none"));
    z->CheckValidity();
    QTEST(z->isvalid, "valid");
    QTEST(z->ZoneIsExcluded, "excluded");
}

void TstModel::checkValidityLogsExclusion()
{
    Fixture fx;
    QStringList lines;
    fx.imp.OnLog = [&](TImporter *, const QString &m, bool debug, int indent) {
        // Text, debug flag and indent go into one string, so the comparison below also proves that
        // the exclusion is logged once, as a normal message without indent.
        lines << QStringLiteral("%1|%2|%3").arg(m).arg(debug).arg(indent);
    };
    int col = 1;
    for (TImpZoneField *f : fx.zone->fFields) {
        f->fStart = col++;
        f->ghfound = true;
    }
    fx.field(fx.zone, "units")->fExcludeZone = true;
    fx.zone->CheckValidity();
    QCOMPARE(lines, QStringList{QStringLiteral("Zone ventes : le champ units exclut la zone|0|0")});
}

void TstModel::cloneFrom()
{
    Fixture fx;
    TImpZone *src = fx.zone;
    TImpScript *open = fx.imp.AdoptScript(std::make_unique<TImpScript>(QStringLiteral("o")));
    src->OnOpenProg = open;
    src->fghregex = QStringLiteral("^Ventes");
    src->fZoneGroupIdentifier = QStringLiteral("grp");
    // Belongs to the run, not to the definition, and must not reach the clone. The configured
    // identifier above it must.
    src->fActiveZoneGroupIdentifier = QStringLiteral("active");
    src->fNewrecOperator = nroOr;
    TImpZoneField *title = fx.field(src, "title");
    TImpZoneField *units = fx.field(src, "units");
    title->fOriginalStart = 3;
    title->fCheckRegex = QStringLiteral("!^$");
    title->forcedvalue = Variant(QStringLiteral("F"));
    title->KeyType = ktPrimary;
    title->fCodeType = QStringLiteral("ISRC");
    title->fExcludeZone = true;
    TImpLookupTable *lk = fx.imp.LookupTables.AddNew();
    TImpHelper *concat = title->fHelpers.AddNew();
    concat->fType = htConcat;
    concat->fReplace = QStringLiteral("-");
    // The helper of title points to a field later in the list. A copy that settled such links
    // field by field would not find units in the clone yet.
    concat->fSecondZoneField = units;
    concat->fLookup = lk;
    concat->fPadChar = QLatin1Char('0');
    TImpNewrecCondition *nth = src->fNewrecConditions.AddNew();
    nth->fType = nrctEveryNthLine;
    nth->NthLineModulo = 3;
    TImpNewrecCondition *change = src->fNewrecConditions.AddNew();
    change->fType = nrctChange;
    change->fField = units;
    change->fregex = QStringLiteral("r");

    TImpZone *clone = fx.imp.Zones.AddNew(&fx.imp);
    clone->fname = QStringLiteral("ventes2");
    clone->CloneFrom(*src, true);
    QVERIFY(clone->fIsClone);
    // The clone keeps the name it had before the call, so two zones of one importer do not end up
    // with the same name.
    QCOMPARE(clone->fname, QStringLiteral("ventes2"));
    QCOMPARE(clone->fLevel, fx.sales);
    QCOMPARE(clone->OnOpenProg, open);
    QCOMPARE(clone->fghregex, src->fghregex);
    QCOMPARE(clone->fNewrecOperator, nroOr);
    QCOMPARE(clone->fZoneGroupIdentifier, QStringLiteral("grp"));
    QVERIFY(clone->fActiveZoneGroupIdentifier.isEmpty());
    QCOMPARE(clone->fFields.Count(), 3);

    TImpZoneField *ct = clone->FindFieldByName(QStringLiteral("title"));
    TImpZoneField *cu = clone->FindFieldByName(QStringLiteral("units"));
    QVERIFY(ct != title);
    QCOMPARE(ct->fZone, clone);
    // The field is a new object tied to the clone, but the field definition is shared, as are the
    // scripts and the lookup table.
    QCOMPARE(ct->fFieldDef, title->fFieldDef);
    QCOMPARE(ct->fOriginalStart, 3);
    QCOMPARE(ct->fCheckRegex, QStringLiteral("!^$"));
    QCOMPARE(ct->forcedvalue.toString(), QStringLiteral("F"));
    QCOMPARE(ct->KeyType, ktPrimary);
    QCOMPARE(ct->fCodeType, QStringLiteral("ISRC"));
    QVERIFY(ct->fExcludeZone);

    QCOMPARE(ct->fHelpers.Count(), 1);
    TImpHelper *ch = ct->fHelpers.GetItem(0);
    QCOMPARE(ch->fParentZoneField, ct);
    QCOMPARE(ch->fType, htConcat);
    QCOMPARE(ch->fReplace, QStringLiteral("-"));
    QCOMPARE(ch->fSecondZoneField, cu); // the clone's own field
    QCOMPARE(ch->fLookup, lk);
    QCOMPARE(ch->fPadChar, QLatin1Char('0'));

    QCOMPARE(clone->fNewrecConditions.Count(), 2);
    TImpNewrecCondition *cn = clone->fNewrecConditions.GetItem(0);
    QCOMPARE(cn->fType, nrctEveryNthLine);
    QCOMPARE(cn->NthLineModulo, 3);
    // A condition without a field stays without one, while the second condition is moved over to
    // the clone's own units. Left on the source field, it would watch values of the wrong zone.
    QCOMPARE(cn->fField, nullptr);
    QCOMPARE(clone->fNewrecConditions.GetItem(1)->fField, cu);
    QCOMPARE(clone->fNewrecConditions.GetItem(1)->fregex, QStringLiteral("r"));

    TImpZone *bare = fx.imp.Zones.AddNew(&fx.imp);
    // The flag covers the helpers alone. The new record conditions are copied with either value.
    bare->CloneFrom(*src, false);
    QCOMPARE(bare->FindFieldByName(QStringLiteral("title"))->fHelpers.Count(), 0);
    QCOMPARE(bare->fNewrecConditions.Count(), 2);
}

void TstModel::memoryTable()
{
    TImpMemoryTable t;
    t.AddColumn(QStringLiteral("ventes.code"), iftString, 200);
    t.AddColumn(QStringLiteral("ventes.qty"), iftInteger);
    QCOMPARE(t.ColumnIndex(QStringLiteral("VENTES.QTY")), 1);
    QCOMPARE(t.ColumnIndex(QStringLiteral("nosuch")), -1);
    const int r0 = t.Append();
    // The text is longer than the width given to the column. It is cut to 200 characters without
    // an error.
    t.SetValue(r0, 0, Variant(QString(250, QLatin1Char('x'))));
    t.SetValue(r0, 1, Variant(qint32(5)));
    const int r1 = t.Append();
    t.SetValue(r1, 0, Variant(QStringLiteral("A1")));
    QCOMPARE(t.GetValue(r0, 0).toString().size(), 200); // a text column keeps 200 characters
    // This cell was never set in the second record, so it reads as Null.
    QVERIFY(t.GetValue(r1, 1).isNull());
    QCOMPARE(t.Locate(0, Variant(QStringLiteral("A1"))), r1);
    QCOMPARE(t.Locate(0, Variant(QStringLiteral("a1"))), -1); // texts compare exactly
    // A double of 5.0 finds the stored integer 5, since the types need not agree. A text searched
    // in the integer column, as in the next check, gives -1 and does not throw.
    QCOMPARE(t.Locate(1, Variant(5.0)), r0);                  // numbers by value
    QCOMPARE(t.Locate(1, Variant(QStringLiteral("7"))), -1);
    t.ClearRecords();
    QCOMPARE(t.RecordCount(), 0);
    QCOMPARE(t.ColumnCount(), 2);
}

QTEST_GUILESS_MAIN(TstModel)
#include "tst_model.moc"
