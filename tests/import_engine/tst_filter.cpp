/*
 * Feeds small XML filters to a TImporter and checks what the load leaves behind: the exact error
 * for a refused filter, or the settings, zones, fields, helpers and conditions built from an
 * accepted one. A Host registers two levels and their field definitions first, since field names
 * in the XML are resolved against them, and its load() then writes the text to a file and has it
 * read. The string builders nest, a helper inside a field inside a zone, so that a row spells out
 * little more than the attributes it is about. The _data functions supply the rows, and the test
 * of the same name runs once per row on a new Host, so nothing read for one row reaches the next.
 */
#include "import_engine/timpfilterreader.h"
#include "import_engine/timphelper.h"
#include "import_engine/timporter.h"
#include "import_engine/timpscript.h"
#include "import_engine/timpzone.h"
#include "import_engine/timpzonefield.h"

#include "platform/notifier/recordingnotifier.h"
#include "platform/value/econverterror.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// An engine with the declarations of a sales host.
struct Host
{
    TImporter imp;
    // Kept from AddLevel so that tests can compare a zone's fLevel with them and read their flags
    // after a load.
    TImpLevel *sales = nullptr;
    TImpLevel *droits = nullptr;
    qint32 link = 0;

    // The definitions must exist before load(), because a field that names none of them is
    // refused. The first five sales fields have one value type each, so a test picks the
    // conversion it wants by picking the field name: qte for integers, montant for floats, jour
    // for dates.
    Host()
    {
        sales = imp.AddLevel(nullptr, QStringLiteral("sales"));
        droits = imp.AddLevel(nullptr, QStringLiteral("droits"));
        imp.AddFieldDef(sales, QStringLiteral("title"), iftString, QStringLiteral("titre"), 80);
        imp.AddFieldDef(sales, QStringLiteral("qte"), iftInteger, QStringLiteral("qte"), 0);
        imp.AddFieldDef(sales, QStringLiteral("montant"), iftFloat, QStringLiteral("mt"), 0);
        imp.AddFieldDef(sales, QStringLiteral("jour"), iftDate, QStringLiteral("jour"), 0);
        imp.AddFieldDef(sales, QStringLiteral("gratuit"), iftBoolean, QStringLiteral("g"), 0);
        // Has no column name, unlike the five above. tableZone() uses it from a zone of level
        // none.
        imp.AddFieldDef(sales, QStringLiteral("scratch"), iftString, QString(), 0);
        // Sits on droits so that a sales zone naming it gets the wrong-level error and not the
        // unknown-field one. It takes the address of link where the other definitions take a
        // column name.
        imp.AddFieldDef(droits, QStringLiteral("ayant"), iftString, &link, 0);
    }

    // Writes the XML to a file and reads it as the filter.
    void load(const QString &xml)
    {
        QVERIFY(dir.isValid());
        // The counter gives each load on the same Host its own file: f1, f2 and so on.
        const QString path = dir.filePath(QStringLiteral("f%1.mirvosalesfilter").arg(++n));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // XML with no encoding declaration is read as UTF-8, so accented text in a row arrives
        // intact. Tests that need other bytes write their file themselves.
        f.write(xml.toUtf8());
        // Closing flushes the buffered text. LoadFilter opens the path on its own and could
        // otherwise find a file that is cut short.
        f.close();
        imp.LoadFilter(path);
    }

    // Removes the directory and its files when the Host is destroyed, so a path made here is good
    // only while the Host lives.
    QTemporaryDir dir;
    int n = 0;
};

const QString kField = QStringLiteral("<field name=\"title\" col=\"1\"/>");
// A zone with no condition is refused, so this one, which needs no field, goes into the rows that
// are about something else. Both strings have to stay above zone(), whose default argument joins
// them.
const QString kNewrec = QStringLiteral("<newrec><condition type=\"always\"/></newrec>");

// A filter of type xls with one zone of level sales.
QString zone(const QString &attrs, const QString &inner = kField + kNewrec,
             const QString &filter = QStringLiteral("<filter type=\"xls\"/>"))
{
    // The call with three arguments fills the markers in one pass, so a percent sign inside attrs
    // or inner is left alone. With chained calls, a marker such as %1 in an inserted text would be
    // replaced in turn.
    return QStringLiteral("<r>%1<zones><zone name=\"V\" level=\"sales\" %2>%3</zone></zones></r>")
        .arg(filter, attrs, inner);
}

// A zone with one field (its attributes and children) and the always condition.
QString field(const QString &attrs, const QString &children = QString(),
              const QString &filter = QStringLiteral("<filter type=\"xls\"/>"))
{
    // Callers depend on the exact text name="title" here: they switch to another field by
    // replacing it in the finished string. The zone is named V, so that replacement cannot hit it.
    return zone(QString(),
                QStringLiteral("<field name=\"title\" %1>%2</field>").arg(attrs, children) +
                    kNewrec,
                filter);
}

// A helper on a field read as "title" with col 1.
QString helper(const QString &attrs)
{
    // The column is valid, so the field passes its own checks and the helper is what gets refused.
    return field(QStringLiteral("col=\"1\""), QStringLiteral("<helper %1/>").arg(attrs));
}

// Adds nothing but a root element, for rows that bring their own filter, lookups, options or
// zones.
QString top(const QString &inner)
{
    return QStringLiteral("<r>%1</r>").arg(inner);
}

} // namespace

// QtTest runs the private slots as tests and calls the slot with the _data suffix first to get its
// rows. The column names and types given there must match the QFETCH lines of the test, which is
// checked at run time and not by the compiler. As the class is declared in a .cpp file, its moc
// output has to be included at the end.
class TstFilter : public QObject
{
    Q_OBJECT

private slots:
    void refusals_data();
    void refusals();
    void conversionErrors_data();
    void conversionErrors();
    void badFieldValuesNameTheField_data();
    void badFieldValuesNameTheField();
    void unreadableFile_data();
    void unreadableFile();
    void objectsReadBeforeARefusalStay();
    void fileSettings_data();
    void fileSettings();
    void removenullsWarning();
    void noFilterElementKeepsDefaults();
    void lookups();
    void optionsAndTransformers();
    void columnReferences_data();
    void columnReferences();
    void zoneColumns_data();
    void zoneColumns();
    void checks_data();
    void checks();
    void typedValues_data();
    void typedValues();
    void helperKinds_data();
    void helperKinds();
    void clones();
    void tableZone();
    void conditions();
    void scripts();
    void declaredEncodings_data();
    void declaredEncodings();
    void noExternalEntities();
};

// Each row holds a filter and the whole message expected for it. Where a check comes after others,
// the row supplies what the earlier ones want, so that the intended error is the first one met.
// Rows with an unusual letter case pin down which names and values are matched exactly.
void TstFilter::refusals_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("message");
    // Takes the texts as QString, so the literals are decoded as UTF-8 and the accents in the
    // messages compare correctly.
    auto row = [](const char *name, const QString &xml, const QString &message) {
        QTest::newRow(name) << xml << message;
    };
    const QString csv = QStringLiteral("<filter type=\"csv\" delim=\";\"/>");
    const QString reconcile =
        QStringLiteral("<filter type=\"csv\" delim=\";\" engine=\"fileread\" reconcile=\"1\"/>");

    // File level.
    row("filter without type", top("<filter/>"),
        "Type de fichier non défini : <filter type=\"???\">");
    // The file type is lowered before it is looked up, so XLSX comes back as xlsx. Option types
    // and transformer actions behave the same way, while valuetype, level, zone type, keytype and
    // helper type are matched as written and quoted unchanged.
    row("unknown type", top("<filter type=\"XLSX\"/>"), "Type de fichier inconnu : xlsx");
    row("transformers with xls",
        top("<transformer section=\"H\" find=\"a\" replace=\"b\"/><filter type=\"xls\"/>"),
        "Les transformers ne sont pas admis pour les formats Excel");
    row("csv without delim", top("<filter type=\"csv\"/>"),
        "Pas de délimiteur indiqué pour un import CSV");
    // The presence of the attribute is enough: reconcile="0" asks for nothing, yet it is refused
    // with an engine other than fileread.
    row("reconcile 0 on xls", top("<filter type=\"xls\" reconcile=\"0\"/>"),
        "reconcile ne fonctionne qu'avec le moteur \"fileread\"");
    row("removenulls with memorymap",
        top("<filter type=\"csv\" delim=\";\" engine=\"memorymap\" removenulls=\"1\"/>"),
        "removenulls ne fonctionne qu'avec le moteur \"fileread\"");
    row("lookup without name", top("<lookups><lookup valuetype=\"string\"/></lookups>"),
        "Chaque lookup doit avoir un \"name\"");
    row("lookup without valuetype", top("<lookups><lookup name=\"Pays\"/></lookups>"),
        "Le lookup \"Pays\" n'a pas de \"valuetype\"");
    row("valuetype is exact",
        top("<lookups><lookup name=\"Pays\" valuetype=\"Integer\"/></lookups>"),
        "valuetype \"Integer\" inconnue pour le lookup Pays");
    row("entry without key",
        top("<lookups><lookup name=\"Pays\" valuetype=\"string\"><entry value=\"x\"/></lookup>"
            "</lookups>"),
        "Lookup Pays : une entrée n'a pas de \"key\"");
    row("entry without value",
        top("<lookups><lookup name=\"Pays\" valuetype=\"string\"><entry key=\"x\"/></lookup>"
            "</lookups>"),
        "Lookup Pays : une entrée n'a pas de \"value\"");
    // A bad integer or an impossible date in an entry stops the load, and the message names the
    // table and the key. A bad float or a date in an unknown form does not: lookups() shows that
    // these give a null value.
    row("integer entry not a number",
        top("<lookups><lookup name=\"N\" valuetype=\"integer\"><entry key=\"FR\" value=\"12a\"/>"
            "</lookup></lookups>"),
        "Lookup N : problème de valeur : '12a' is not a valid integer value (clé FR)");
    row("date entry not a date",
        top("<lookups><lookup name=\"D\" valuetype=\"date\"><entry key=\"k\" "
            "value=\"2023-13-01\"/></lookup></lookups>"),
        "Lookup D : problème de valeur : Invalid argument to date encode (clé k)");
    row("subzone without name", top("<subzones><subzone col=\"1\"/></subzones>"),
        "Chaque subzone doit avoir un \"name\"");
    row("subzone without col", top("<subzones><subzone name=\"S\"/></subzones>"),
        "La subzone S doit avoir un \"col\"");
    row("subzone without regex", top("<subzones><subzone name=\"S\" col=\"1\"/></subzones>"),
        "La subzone S doit avoir une \"regex\"");
    row("subzone without skipline",
        top("<subzones><subzone name=\"S\" col=\"1\" regex=\"x\"/></subzones>"),
        "Vous devez préciser \"skipline=1 ou 0\" pou la subzone S");
    row("option without name", top("<option type=\"string\"/>"),
        "Chaque option doit avoir un \"name\"");
    row("option without type", top("<option name=\"o\"/>"), "Chaque option doit avoir un \"type\"");
    row("unknown option type", top("<option name=\"o\" type=\"Texte\"/>"),
        "type \"texte\" inconnue pour l'option o");
    row("transformer without section", top("<transformer find=\"a\" replace=\"b\"/>"),
        "Chaque transformer doit avoir une \"section\"");
    row("unknown section", top("<transformer section=\"foot\" find=\"a\" replace=\"b\"/>"),
        "La section d'un transformer doit être HEADER, BODY ou HEADER+BODY");
    row("transformer without find", top("<transformer section=\"body\" replace=\"b\"/>"),
        "Le transformer doit avoir un \"find\"");
    row("unknown action", top("<transformer section=\"B\" find=\"a\" action=\"Skip\"/>"),
        "Transformer : Action inconnue : skip");
    row("no replace nor action", top("<transformer section=\"B\" find=\"a\"/>"),
        "Le transformer doit avoir un \"replace\" ou un \"replaceall\" ou une \"action\"");

    // Zones.
    row("zone redeclared",
        top("<zones><zone name=\"VENTES\" level=\"sales\">" + kField + kNewrec +
            "</zone><zone name=\"Ventes\" level=\"sales\"/></zones>"),
        "Zone Ventes redeclared");
    row("clone of no zone", zone("clone=\"X\""), "Zone V : clone=X : zone inconnue");
    row("clonenohelper of no zone", zone("clonenohelper=\"X\""),
        "Zone V : clonenohelper=X : zone inconnue");
    // A clone source is found by its exact name, so a does not find A. Declaring a zone is
    // stricter about likeness: in the first row of this group, VENTES and Ventes count as the same
    // zone.
    row("clone name is exact",
        top("<zones><zone name=\"A\" level=\"sales\">" + kField + kNewrec +
            "</zone><zone name=\"B\" clone=\"a\"/></zones>"),
        "Zone B : clone=a : zone inconnue");
    row("zone without level", top("<zones><zone name=\"V\"/></zones>"),
        "Zone sans attribut \"level\" : V");
    row("unknown level", top("<zones><zone name=\"V\" level=\"Sales\"/></zones>"),
        "Niveau incorrect pour la zone V : Sales");
    row("level none without type", top("<zones><zone name=\"T\" level=\"none\"/></zones>"),
        "Manque le \"type\" pour la zone 0 T");
    row("unknown zone type", top("<zones><zone name=\"T\" level=\"none\" type=\"Table\"/></zones>"),
        "Type de zone \"Table\" inconnu, zone T");
    row("zone col auto without ghregex", zone("col=\"auto\""),
        "\"ghregex\" obligatoire pour col=\"auto\", zone V");
    row("zone col with dash", zone("col=\"-1\""),
        "\"col\" ne peut pas commencer par un tiret \"-\", zone V");
    row("zone col with plus", zone("col=\"+1\""),
        "Une zone ne peut pas avoir un \"col\" commençant par \"+\" (zone V)");
    row("zone subzone unknown", zone("subzone=\"S\""), "zone V : subzone S inconnue");
    // The rows with a bad form of isactivecol also carry an isactiveregex. Without it they could
    // fail on the missing regex, which has its own row below.
    row("zone isactivecol auto", zone("isactivecol=\"auto\" isactiveregex=\"x\""),
        "IsActiveCol ne peut pas être \"auto\", zone V");
    row("zone isactivecol dash", zone("isactivecol=\"-1\" isactiveregex=\"x\""),
        "\"isactivecol\" ne peut pas commencer par un tiret \"-\", zone V");
    row("zone isactivecol comma", zone("isactivecol=\",1\" isactiveregex=\"x\""),
        "\"isactivecol\" ne peut pas commencer par une virgule, zone V");
    row("zone isactivecol plus", zone("isactivecol=\"+1\" isactiveregex=\"x\""),
        "IsActiveCol ne peut pas commencer par un \"+\", zone V");
    row("zone isactivecol without regex", zone("isactivecol=\"2\""),
        "Il manque isactiveregex=\"\" pour la zone V");
    // Parents are matched by exact name too. The zone is V and asks for v; with the same letter
    // case it would find itself, as zone P does in tableZone().
    row("parent not found", zone("parent=\"v\""), "parent non trouvée pour la zone V");

    // Fields.
    row("field without name", zone(QString(), "<field col=\"1\"/>" + kNewrec),
        "Champ sans nom dans la zone V");
    // Field names ignore letter case, so Title repeats title. The message quotes the second
    // spelling as written.
    row("field redeclared", zone(QString(), kField + "<field name=\"Title\" col=\"2\"/>" + kNewrec),
        "Zone V : champ Title redéclaré");
    row("table field without type",
        top("<zones><zone name=\"T\" level=\"none\" type=\"table\"><field name=\"Prix\" "
            "col=\"1\"/></zone></zones>"),
        "Zone T : manque un type pour le champ prix");
    // Both the type and the field name are lowered in the message: TXT becomes txt and Prix
    // becomes prix.
    row("table field of unknown type",
        top("<zones><zone name=\"T\" level=\"none\" type=\"table\"><field name=\"Prix\" "
            "type=\"TXT\" col=\"1\"/></zone></zones>"),
        "Zone T : type inconnu \"txt\" pour le champ prix");
    // Ayant is found whatever its letter case, but it belongs to droits and the zone is on sales.
    // No condition is needed in this zone, as the field is refused before conditions are asked
    // for.
    row("definition of another level", zone(QString(), "<field name=\"Ayant\" col=\"1\"/>"),
        "Niveau incorrect pour le champ ayant dans la zone V");
    // In the message, the first "inconnu" is the word for unknown and the second is the lowered
    // name of the field.
    row("no definition", zone(QString(), "<field name=\"Inconnu\" col=\"1\"/>"),
        "Champ inconnu inconnu (zone V)");
    row("field without col", field(QString()), "Il manque \"col=...\" zone V, champ title");
    row("field col auto without ghregex", field("col=\"auto\""),
        "\"ghregex\" obligatoire pour col=\"auto\", zone V.title");
    // A lone sign has no number behind it. With one, as in +2 or -1, a field accepts the
    // reference, see columnReferences_data(); a zone refuses both signs even with a number.
    row("field col dash alone", field("col=\"-\""),
        "\"col\" commençant par \"-\" doit être suivi d'un nombre, champ V.title");
    row("field col plus alone", field("col=\"+\""),
        "\"col\" commençant par \"+\" doit être suivi d'un nombre, champ V.title");
    row("field col comma", field("col=\",5\""),
        "\"col\" ne peut pas commencer par une virgule, champ V.title");
    row("field subzone unknown", field("col=\"1\" subzone=\"S\""),
        "zone V, champ title : subzone S inconnue");
    row("field isactivecol auto without ghregex",
        field("col=\"1\" isactivecol=\"auto\" isactiveregex=\"x\""),
        "\"ghregex\" obligatoire pour isactivecol=\"auto\", zone V, champ title");
    row("field isactivecol dash", field("col=\"1\" isactivecol=\"-2\" isactiveregex=\"x\""),
        "\"isactivecol\" ne peut pas commencer par un tiret \"-\", champ V.title");
    row("field isactivecol comma", field("col=\"1\" isactivecol=\",2\" isactiveregex=\"x\""),
        "\"isactivecol\" ne peut pas commencer par une virgule, champ V.title");
    row("field isactivecol plus", field("col=\"1\" isactivecol=\"+2\" isactiveregex=\"x\""),
        "IsActiveCol ne peut pas commencer par un \"+\", champ V.title");
    row("field isactivecol without regex", field("col=\"1\" isactivecol=\"2\""),
        "Il manque isactiveregex=\"\", champ V.title");
    // Passes its own csv filter, which has a delimiter but no reconcile, so the missing reconcile
    // is the one thing left to object to.
    row("keepcrlf without reconcile", field("col=\"1\" keepcrlf=\"1\"", QString(), csv),
        "keepcrlf is only valid when reconcile=\"1\" : V.title");
    row("codetype without keytype", field("col=\"1\" codetype=\"isrc\""),
        "codetype \"isrc\" indicated without KeyType : V.title");
    row("unknown keytype", field("col=\"1\" keytype=\"Primary\""),
        "Invalid KeyType \"Primary\" (valid are \"primary\", \"unique\" and \"fallback\") : "
        "V.title");
    // onfail is given so that the missing checkregex is the error met. The next row leaves out
    // onfail with a checktype that needs no regex.
    row("checktype regex without checkregex",
        field("col=\"1\" checktype=\"regex\" onfail=\"null\""),
        "Il manque \"checkregex\" pour le champ V.title");
    row("checktype without onfail", field("col=\"1\" checktype=\"change\""),
        "Il manque l'action OnFail champ V.title");
    row("unknown onfail", field("col=\"1\" checktype=\"change\" onfail=\"abort\""),
        "OnFail : action iconnue abort, champ V.title");

    // New-record conditions.
    row("unknown operator", zone(QString(), kField + "<newrec operator=\"AND\"/>"),
        "newrec operator doit être \"and\" ou \"or\", zone V");
    row("condition without type", zone(QString(), kField + "<newrec><condition/></newrec>"),
        "Il manque un attribut \"type\" à une newrec condition, zone V");
    row("unknown condition type",
        zone(QString(), kField + "<newrec><condition type=\"Always\"/></newrec>"),
        "type inconnu pour la newrec condition, zone V");
    row("regex condition without regex",
        zone(QString(), kField + "<newrec><condition type=\"regex\" field=\"title\"/></newrec>"),
        "Il manque l'attribut \"regex\" pour la newrec condition, zone V");
    row("condition without field",
        zone(QString(), kField + "<newrec><condition type=\"change\"/></newrec>"),
        "Il manque un attribut \"field\" à une newrec condition, zone V");
    // The host defines qte, but this zone does not contain it, and a condition can refer only to a
    // field of its own zone.
    row("condition field not in zone",
        zone(QString(), kField + "<newrec><condition type=\"empty\" field=\"qte\"/></newrec>"),
        "Champ inconnu pour Newrec condition, zone V");
    row("zone without condition", zone(QString(), kField),
        "Il manque une newrec condition pour la zone V");
    // A missing nthline and an nthline of 0 end in the same message, so the smallest value that
    // passes is 1.
    row("everynthline without nthline",
        zone(QString(), kField + "<newrec><condition type=\"everynthline\"/></newrec>"),
        "La newrec condition \"everynthline\" doit avoir un \"nthline\" supérieur à 0, zone V");
    row("everynthline of 0",
        zone(QString(),
             kField + "<newrec><condition type=\"everynthline\" nthline=\"0\"/></newrec>"),
        "La newrec condition \"everynthline\" doit avoir un \"nthline\" supérieur à 0, zone V");

    // Helpers.
    row("helper without type", helper("when=\"afterread\""), "Helper sans \"type\" pour V.title");
    row("helper kind is exact", helper("type=\"Lowercase\" when=\"afterread\""),
        "Type de helper inconnu \"Lowercase\" pour V.title");
    row("regex without find", helper("type=\"regexeval\" replace=\"x\" when=\"afterread\""),
        "Helper regexeval sans attribut \"find\" : V.title");
    row("regex without replace", helper("type=\"regex\" find=\"x\" when=\"afterread\""),
        "Helper regex sans attribut \"replace\" : V.title");
    row("regexelse without else",
        helper("type=\"regexelse\" find=\"x\" replace=\"y\" when=\"afterread\""),
        "Helper regexelse sans attribut \"else\" : V.title");
    row("userdefined without udname", helper("type=\"userdefined\" when=\"afterread\""),
        "Helper userdefined sans attribut \"udname\" : V.title");
    row("lookup without lookup", helper("type=\"lookup\" when=\"afterread\""),
        "Helper lookup sans attribut \"lookup\" : V.title");
    row("lookup table not found", helper("type=\"lookup\" lookup=\"Pays\" when=\"afterread\""),
        "Helper lookup V.title : table de lookup Pays non trouvée");
    row("split without splitchars", helper("type=\"split\" count=\"1\" when=\"afterread\""),
        "Manque l'attribut \"splitchars\" pour le helper \"split\" pour V.title");
    row("split without count", helper("type=\"split\" splitchars=\"-\" when=\"afterread\""),
        "Manque l'attribut \"count\" pour le helper \"split\" pour V.title");
    row("pad without fill", helper("type=\"lpad\" length=\"3\" when=\"afterread\""),
        "Manque l'attribut \"fill\" pour le helper \"lpad\" pour V.title");
    // An empty fill is told apart from a missing one. The pad character is the first character of
    // fill, so an empty text has none to offer.
    row("pad with empty fill", helper("type=\"rpad\" fill=\"\" length=\"3\" when=\"afterread\""),
        "L'attribut \"fill\" est vide pour le helper \"rpad\" pour V.title");
    row("pad without length", helper("type=\"lpad\" fill=\"0\" when=\"afterread\""),
        "Manque l'attribut \"length\" pour le helper \"lpad\" pour V.title");
    row("concat without addfield", helper("type=\"concat\" when=\"afterread\""),
        "Attribute \"addfield\" is missing for helper \"concat\" pour V.title");
    // Helpers are read together with their field, and at that point qte is not yet in the zone. A
    // field may name itself, though, as the concat row of helperKinds_data() does.
    row("concat of a later field",
        zone(QString(), "<field name=\"title\" col=\"1\"><helper type=\"concat\" addfield=\"qte\" "
                        "when=\"afterread\"/></field><field name=\"qte\" col=\"2\"/>" +
                            kNewrec),
        "Unknown \"addfield\" field \"qte\" for V.title");
    row("tablelookup without table",
        helper("type=\"tablelookup\" key=\"k\" value=\"v\" when=\"afterread\""),
        "Helper TableLookup: manque l'attribut \"table\" : V.title");
    row("tablelookup without key",
        helper("type=\"tablelookup\" table=\"T\" value=\"v\" when=\"afterread\""),
        "Helper TableLookup: manque l'attribut \"key\" : V.title");
    row("tablelookup without value",
        helper("type=\"tablelookup\" table=\"T\" key=\"k\" when=\"afterread\""),
        "Helper TableLookup: manque l'attribut \"value\" : V.title");
    row("helper without when", helper("type=\"trim\""), "Helper sans \"when\" pour V.title");
    row("unknown when", helper("type=\"trim\" when=\"AfterRead\""),
        "Helper.when \"AfterRead\" inconnu pour V.title");
    Q_UNUSED(reconcile);
}

// Getting past load() means that the filter was accepted, hence the QFAIL. Only EImporterException
// is caught, so an error of another type is not taken for a refusal.
void TstFilter::refusals()
{
    QFETCH(QString, xml);
    QFETCH(QString, message);
    Host h;
    try {
        h.load(xml);
        QFAIL("the filter was accepted");
    } catch (const EImporterException &e) {
        QCOMPARE(e.message(), message);
    }
}

// Values that cannot be converted raise EConvertError, where refusals() expects
// EImporterException. Each row fails for its own reason: 12a is no number, 1,5 is no integer, and
// 2023-02-30 has the form of a date but names a day that does not exist.
void TstFilter::conversionErrors_data()
{
    QTest::addColumn<QString>("xml");
    QTest::newRow("integer option default")
        << top("<option name=\"n\" type=\"integer\" defaultvalue=\"12a\"/>");
    // The replacement changes the field and slips in an attribute at once: name="title" becomes
    // name="qte" defaultvalue="1,5", so the text is converted as an integer.
    QTest::newRow("integer field default")
        << field("col=\"1\"").replace("name=\"title\"", "name=\"qte\" defaultvalue=\"1,5\"");
    QTest::newRow("impossible date forced")
        << field("col=\"1\"").replace("name=\"title\"", "name=\"jour\" forcedvalue=\"2023-02-30\"");
}

void TstFilter::conversionErrors()
{
    QFETCH(QString, xml);
    Host h;
    QVERIFY_THROWS_EXCEPTION(EConvertError, h.load(xml));
}

// For field values the message is checked as well. It says whether the default or the forced value
// is wrong, names the place as zone and field, such as V.qte, and quotes the text as it stood in
// the filter.
void TstFilter::badFieldValuesNameTheField_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QString>("message");
    QTest::newRow("integer default") << "qte"
                                     << "defaultvalue=\"12a\""
                                     << "Valeur par défaut incorrecte pour le champ V.qte : '12a'";
    QTest::newRow("float default") << "montant"
                                   << "defaultvalue=\"x\""
                                   << "Valeur par défaut incorrecte pour le champ V.montant : 'x'";
    QTest::newRow("impossible date default")
        << "jour"
        << "defaultvalue=\"2024-02-30\""
        << "Valeur par défaut incorrecte pour le champ V.jour : '2024-02-30'";
    // The day exists but the dotted form is not read. typedValues_data() gives the same day in two
    // forms that are, 20230115 and 15/01/2023.
    QTest::newRow("date of another form")
        << "jour"
        << "defaultvalue=\"15.01.2023\""
        << "Valeur par défaut incorrecte pour le champ V.jour : '15.01.2023'";
    QTest::newRow("integer forced") << "qte"
                                    << "forcedvalue=\"1,5\""
                                    << "Valeur forcée incorrecte pour le champ V.qte : '1,5'";
}

void TstFilter::badFieldValuesNameTheField()
{
    QFETCH(QString, name);
    QFETCH(QString, attrs);
    QFETCH(QString, message);
    Host h;
    try {
        // For the first row this builds name="qte" col="1" defaultvalue="12a". The space after col
        // keeps the two attributes apart.
        h.load(field(QStringLiteral("col=\"1\" ") + attrs)
                   .replace("name=\"title\"", QStringLiteral("name=\"%1\"").arg(name)));
        QFAIL("the filter was accepted");
    } catch (const EConvertError &e) {
        QCOMPARE(e.message(), message);
    }
}

// In the first row, filter is still open when r is closed; in the second there is no root element
// at all. Neither is a well-formed XML document, so the load fails before there are elements to
// interpret.
void TstFilter::unreadableFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("start");
    QTest::newRow("malformed") << QByteArray("<r><filter type=\"xls\"></r>")
                               << QStringLiteral("Erreur à la lecture de ");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("Erreur à la lecture de ");
}

void TstFilter::unreadableFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, start);
    // Is never handed to the importer, yet the load must report through it. It therefore has to be
    // created before LoadFilter is called and to outlive it.
    RecordingNotifier notifier;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.mirvosalesfilter"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    Host h;
    // The path is needed for the message below and the bytes must go in unchanged, so the test
    // calls LoadFilter directly and not Host::load().
    QVERIFY_THROWS_EXCEPTION(EImporterException, h.imp.LoadFilter(path));
    const QStringList shown = notifier.texts(RecordingNotifier::Kind::Error);
    // One failed read has two effects: the exception for the caller and exactly one error passed
    // to the notifier.
    QCOMPARE(shown.size(), 1);
    // The message is the prefix, the path and a colon, followed by a detail that is not compared.
    QVERIFY(shown.first().startsWith(start + path + QStringLiteral(" : ")));

    // A file that does not exist.
    notifier.clear();
    // With the notifier cleared, a count of 1 can only come from this load. It runs on the
    // importer that has just failed, so an earlier failure does not keep a later one from being
    // reported.
    QVERIFY_THROWS_EXCEPTION(EImporterException, h.imp.LoadFilter(dir.filePath("none.xml")));
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error).size(), 1);
}

// A refusal does not undo what was read before it. Option p has no type and stops the load, but
// lookup table A and option o come earlier and stay in the importer. After an exception an
// importer can thus hold part of a filter.
void TstFilter::objectsReadBeforeARefusalStay()
{
    Host h;
    QVERIFY_THROWS_EXCEPTION(
        EImporterException,
        h.load(top("<lookups><lookup name=\"A\" valuetype=\"string\"/></lookups>"
                   "<option name=\"o\" type=\"string\"/><option name=\"p\"/>")));
    QCOMPARE(h.imp.LookupTables.Count(), 1);
    QVERIFY(h.imp.Options.findByName(QStringLiteral("o")));
}

// Shows what the attributes of the filter element turn into. The delimiter is given as a character
// code, where 0 means that no fixed delimiter is set.
void TstFilter::fileSettings_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("fileType");
    QTest::addColumn<int>("engine");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<int>("delim");
    QTest::addColumn<QString>("candidates");
    // From 0 up the value is the code of the expected quote character, and -2 leaves strsep
    // unchecked, as the rows for xls and fix files do.
    QTest::addColumn<int>("quote"); // -1: none

    auto row = [](const char *name, const char *filter, impFileType t, impEngine e, const char *enc,
                  int delim, const char *cands, int quote) {
        QTest::newRow(name) << QString::fromUtf8(filter) << int(t) << int(e)
                            << QString::fromUtf8(enc) << delim << QString::fromUtf8(cands) << quote;
    };
    // XLS here and XlsRW in the next row show that the letter case of type and engine does not
    // matter. An engine that Excel files do not use, such as fileread, gives eeCx, the same as
    // naming none.
    row("xls default engine", "type=\"XLS\"", ftExcel, eeCx, "UTF8", 0, "", -2);
    row("xls xlsrw", "type=\"xls\" engine=\"XlsRW\"", ftExcel, eeXlsRW, "UTF8", 0, "", -2);
    row("xls auto", "type=\"xls\" engine=\"auto\"", ftExcel, eeAuto, "UTF8", 0, "", -2);
    row("xls other", "type=\"xls\" engine=\"fileread\"", ftExcel, eeCx, "UTF8", 0, "", -2);
    // The part after the dot chooses the encoding, so FileRead.cp1252 means engine eeFileRead with
    // CP1252. A suffix that is not recognised, like latin1 in the next row, leaves UTF8.
    row("csv cp1252", "type=\"csv\" delim=\";\" engine=\"FileRead.cp1252\"", ftCSV, eeFileRead,
        "CP1252", ';', "", '"');
    row("csv latin1 is utf8", "type=\"csv\" delim=\";\" engine=\"fileread.latin1\"", ftCSV,
        eeFileRead, "UTF8", ';', "", '"');
    // This name is not split into engine and encoding. The result is eeFileRead with UTF8, as for
    // a csv filter that names no engine, although memorymap without a suffix gives eeMemoryMap.
    row("csv memorymap.ansi unchanged", "type=\"csv\" delim=\";\" engine=\"memorymap.ansi\"", ftCSV,
        eeFileRead, "UTF8", ';', "", '"');
    row("csv stream unicode", "type=\"csv\" delim=\";\" engine=\"stream.unicode\"", ftCSV,
        eeStreamReader, "UNICODE", ';', "", '"');
    row("csv memorymap", "type=\"csv\" delim=\";\" engine=\"memorymap\"", ftCSV, eeMemoryMap,
        "UTF8", ';', "", '"');
    // For fix files, naming no engine and naming an unknown one differ: the first gives
    // eeMemoryMap, the second eeFileRead.
    row("fix default", "type=\"fix\"", ftFix, eeMemoryMap, "UTF8", 0, "", -2);
    row("fix unknown engine", "type=\"fix\" engine=\"mmap\"", ftFix, eeFileRead, "UTF8", 0, "", -2);
    row("fix ansi", "type=\"fix\" engine=\"fileread.ansi\"", ftFix, eeFileRead, "ANSI", 0, "", -2);
    row("delim $09", "type=\"csv\" delim=\"$09\"", ftCSV, eeFileRead, "UTF8", 9, "", '"');
    // The digits after the dollar sign are decimal, and 59 is the code of the semicolon. In the
    // next row 3B is not a decimal number, so the text counts as ordinary characters and its first
    // one, the dollar sign, becomes the delimiter.
    row("delim $59", "type=\"csv\" delim=\"$59\"", ftCSV, eeFileRead, "UTF8", ';', "", '"');
    row("delim $3B", "type=\"csv\" delim=\"$3B\"", ftCSV, eeFileRead, "UTF8", '$', "", '"');
    row("delim tab", "type=\"csv\" delim=\"tab\"", ftCSV, eeFileRead, "UTF8", 9, "", '"');
    // The filter holds two characters here, a backslash and a t, which together are read as a tab.
    row("delim backslash t", "type=\"csv\" delim=\"\\t\"", ftCSV, eeFileRead, "UTF8", 9, "", '"');
    // With auto the delimiter stays 0 and the characters after the equals sign become the
    // candidates, here the semicolon and the bar. An empty delim also gives 0 without candidates,
    // whereas leaving the attribute out of a csv filter is refused.
    row("delim auto list", "type=\"csv\" delim=\"auto=;|\"", ftCSV, eeFileRead, "UTF8", 0, ";|",
        '"');
    row("delim auto alone", "type=\"csv\" delim=\"auto\"", ftCSV, eeFileRead, "UTF8", 0, "", '"');
    row("delim empty", "type=\"csv\" delim=\"\"", ftCSV, eeFileRead, "UTF8", 0, "", '"');
    row("delim first char", "type=\"csv\" delim=\"|x\"", ftCSV, eeFileRead, "UTF8", '|', "", '"');
    // Without strsep the quote character of a csv file is the double quote. An empty attribute
    // leaves strsep without a value, and from a longer text the first character counts: in the
    // next row that is ÿ, code 0xFF, and the apostrophe is ignored.
    row("strsep empty", "type=\"csv\" delim=\";\" strsep=\"\"", ftCSV, eeFileRead, "UTF8", ';', "",
        -1);
    row("strsep y with diaeresis", "type=\"csv\" delim=\";\" strsep=\"ÿ'\"", ftCSV, eeFileRead,
        "UTF8", ';', "", 0xFF);
}

void TstFilter::fileSettings()
{
    QFETCH(QString, filter);
    QFETCH(int, fileType);
    QFETCH(int, engine);
    QFETCH(QString, encoding);
    QFETCH(int, delim);
    QFETCH(QString, candidates);
    QFETCH(int, quote);
    Host h;
    // maxheader and unquote are added to each row, which shows that they are read for all three
    // file types.
    h.load(top(QStringLiteral("<filter %1 maxheader=\"7\" unquote=\"1\"/>").arg(filter)));
    QCOMPARE(int(h.imp.FileType), fileType);
    QCOMPARE(int(h.imp.Engine), engine);
    QCOMPARE(h.imp.Encoding, encoding);
    QCOMPARE(int(h.imp.csvDelim.unicode()), delim);
    QCOMPARE(h.imp.PossibleDelim, candidates);
    if (quote == -1)
        QVERIFY(!h.imp.strsep.has_value());
    else if (quote >= 0)
        QCOMPARE(int(h.imp.strsep.value().unicode()), quote);
    QCOMPARE(h.imp.MaxHeader, 7);
    QVERIFY(h.imp.Unquote);
    QVERIFY(!h.imp.FirstMatchingZoneOnly);
}

// The warning depends on the presence of removenulls and not on its value: with 0 it is still
// logged, while RemoveNulls stays false. The reconcile attribute passes because a csv filter that
// names no engine uses fileread, and its value x counts as false.
void TstFilter::removenullsWarning()
{
    Host h;
    QStringList lines;
    // The handler must be in place before the load that logs. It collects each line, and the whole
    // list is compared afterwards, so a second message would fail the test too.
    h.imp.OnLog = [&](TImporter *, const QString &m, bool debug, int indent) {
        QVERIFY(!debug);
        QCOMPARE(indent, 0);
        lines << m;
    };
    h.load(top("<filter type=\"csv\" delim=\";\" removenulls=\"0\" reconcile=\"x\"/>"));
    QCOMPARE(lines,
             QStringList{QStringLiteral("  WARNING: removenulls might not work as expected")});
    QVERIFY(!h.imp.RemoveNulls);
    QVERIFY(!h.imp.ReconcileLines);
}

// The name of the root element does not matter, here it is anything. With no filter element the
// importer keeps its initial pair, ftExcel with eeFileRead, which is not what type="xls" gives:
// that selects eeCx.
void TstFilter::noFilterElementKeepsDefaults()
{
    Host h;
    h.load(QStringLiteral("<anything><zones><zone name=\"V\" level=\"sales\">") + kField + kNewrec +
           QStringLiteral("</zone></zones></anything>"));
    QCOMPARE(h.imp.FileType, ftExcel);
    QCOMPARE(h.imp.Engine, eeFileRead);
    QCOMPARE(h.imp.Zones.Count(), 1);
    // The flag is set on the level of a zone that was read. V is on sales, and no zone uses
    // droits.
    QVERIFY(h.sales->AtLeastOneZoneForThisLevel);
    QVERIFY(!h.droits->AtLeastOneZoneForThisLevel);
}

void TstFilter::lookups()
{
    Host h;
    h.load(top("<lookups><lookup name=\"Pays\" valuetype=\"string\"><entry key=\"fr\" "
               "value=\"France\"/><entry key=\"FR\" value=\"FRANCE\"/></lookup>"
               "<lookup name=\"F\" valuetype=\"float\"><entry key=\"a\" value=\"12a\"/>"
               "<entry key=\"b\" value=\"1,5\"/></lookup>"
               "<lookup name=\"D\" valuetype=\"date\"><entry key=\"a\" value=\"15/01/2023\"/>"
               "<entry key=\"b\" value=\"15-01-2023\"/></lookup></lookups>"));
    TImpLookupTable *pays = h.imp.LookupTables.FindByName(QStringLiteral("Pays"));
    QVERIFY(pays);
    // The keys fr and FR are the same key, so the table has one entry and the later value, FRANCE,
    // replaces the earlier one.
    QCOMPARE(pays->Count(), 1);
    for (const char *key : {"Fr", "fr", "FR"})
        QCOMPARE(pays->GetValue(QString::fromLatin1(key)).toString(), QStringLiteral("FRANCE"));
    // An unknown key gives null, and so does an entry whose value could not be converted, as in
    // the two tables below. The result alone does not tell a caller which of the two happened.
    QVERIFY(pays->GetValue(QStringLiteral("BE")).isNull());
    TImpLookupTable *f = h.imp.LookupTables.FindByName(QStringLiteral("F"));
    // In a float table 12a becomes null without an error, while the same text in an integer table
    // stops the load. The comma in 1,5 is the decimal sign.
    QVERIFY(f->GetValue(QStringLiteral("a")).isNull());
    QCOMPARE(f->GetValue(QStringLiteral("b")).toDouble(), 1.5);
    TImpLookupTable *d = h.imp.LookupTables.FindByName(QStringLiteral("D"));
    // With slashes the day comes first, so this is 15 January. The same order written with dashes
    // is not a known form and gives null, without an error.
    QCOMPARE(d->GetValue(QStringLiteral("a")).toDateTime(), EncodeDate(2023, 1, 15));
    QVERIFY(d->GetValue(QStringLiteral("b")).isNull());
}

// The filter at the end has to be a csv one, because transformers are refused for Excel files. The
// option and transformer attributes are written in mixed letter case to show that FLOAT and
// SKIPLINE are understood.
void TstFilter::optionsAndTransformers()
{
    Host h;
    h.load(top("<option name=\"taux\" type=\"FLOAT\" required=\"1\" defaultvalue=\"0,5\" "
               "description=\"d\" hint_en=\"h\"/>"
               "<option name=\"debut\" type=\"date\" defaultvalue=\"2024-01-31\"/>"
               "<option name=\"rien\" type=\"integer\" defaultvalue=\"NULL\"/>"
               "<transformer section=\"both\" find=\"a\" replace=\"x\\ty\\\\n\"/>"
               "<transformer section=\"h+b\" find=\"b\" replaceall=\"\\r\" replace=\"z\"/>"
               "<transformer section=\"body\" find=\"c\" action=\"SKIPLINE\" replace=\"q\"/>"
               "<transformer section=\"h\" find=\"d\" replaceall=\"a\\nb\"/>"
               "<filter type=\"csv\" delim=\";\"/>"));
    TImpOption *taux = h.imp.Options.findByName(QStringLiteral("taux"));
    QVERIFY(taux);
    QCOMPARE(taux->ftype, iftFloat);
    QVERIFY(taux->required);
    QCOMPARE(taux->defaultvalue.toDouble(), 0.5);
    // The value that scripts read starts from the default.
    QCOMPARE(taux->value.toDouble(), 0.5);
    QCOMPARE(taux->desc, QStringLiteral("d"));
    QCOMPARE(taux->hint_en, QStringLiteral("h"));
    TImpOption *debut = h.imp.Options.findByName(QStringLiteral("debut"));
    QCOMPARE(debut->value.toDateTime(), EncodeDate(2024, 1, 31));
    // NULL as a default means no value, in any letter case. It is recognised before the conversion
    // to integer, which would fail on such a text.
    QVERIFY(h.imp.Options.findByName(QStringLiteral("rien"))->value.isNull());

    QCOMPARE(h.imp.Transformers.Count(), 4);
    const TImpTransformer *t0 = h.imp.Transformers.GetItem(0);
    QCOMPARE(t0->ASection, istHeadersOrBody);
    // The filter holds x, backslash, t, y, backslash, backslash, n. The first pair becomes a tab.
    // A doubled backslash is not an escape of its own: the first one stays and the second joins
    // the n to form a line feed, so the result is x, tab, y, backslash, line feed.
    QCOMPARE(t0->AReplace, QStringLiteral("x\ty\\\n"));
    const TImpTransformer *t1 = h.imp.Transformers.GetItem(1);
    // When both attributes are given, replace wins and the text of replaceall is dropped.
    QCOMPARE(t1->AReplace, QStringLiteral("z"));
    QVERIFY(t1->AReplaceAll.isEmpty());
    const TImpTransformer *t2 = h.imp.Transformers.GetItem(2);
    QCOMPARE(t2->Action, itaSkipLine);
    QCOMPARE(t2->ASection, istBody);
    // An action takes the place of a replacement, so the q given along with it is not kept.
    QVERIFY(t2->AReplace.isEmpty());
    const TImpTransformer *t3 = h.imp.Transformers.GetItem(3);
    QCOMPARE(t3->ASection, istHeaders);
    QCOMPARE(t3->AReplaceAll, QStringLiteral("a\nb"));
}

// The first two numbers are the start and length for col, the last two those for the same text
// used as isactivecol. A start of 0 means that the text is no known form, or that it is relative.
void TstFilter::columnReferences_data()
{
    QTest::addColumn<QString>("col");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("activeStart");
    QTest::addColumn<int>("activeLength");
    QTest::newRow("number") << "5" << 5 << 0 << 5 << 0;
    // Letters are counted as in a spreadsheet, with A as 1: AB is 1 * 26 + 2 = 28. Two letters are
    // the limit, since ABC further down gives 0.
    QTest::newRow("letters") << "AB" << 28 << 0 << 28 << 0;
    QTest::newRow("lower letters") << "b" << 2 << 0 << 2 << 0;
    // Both ends belong to the range, so 10-20 has the length 20 - 10 + 1 = 11. With the end left
    // out, the length is 0.
    QTest::newRow("range") << "10-20" << 10 << 11 << 10 << 11;
    QTest::newRow("open range") << "10-" << 10 << 0 << 10 << 0;
    QTest::newRow("start and length") << "10,5" << 10 << 5 << 10 << 5;
    QTest::newRow("start and no length") << "10," << 10 << 0 << 10 << 0;
    // A negative start is a mark and not a column: -3 stands for a list, with | or ~, and -2 for a
    // field name plus a number. As isactivecol the list is not recognised and gives 0, while the
    // field form works in both places.
    QTest::newRow("list") << "3|5" << -3 << 0 << 0 << 0;
    QTest::newRow("list range") << "3~9" << -3 << 0 << 0 << 0;
    QTest::newRow("field plus n") << "qte+1" << -2 << 0 << -2 << 0;
    // The start stays 0 for a reference relative to another column. The value -100 keeps the row
    // from being tried as isactivecol, where a leading sign is refused.
    QTest::newRow("relative right") << "+2" << 0 << 0 << -100 << -100;
    QTest::newRow("relative left") << "-1" << 0 << 0 << -100 << -100;
    QTest::newRow("three letters") << "ABC" << 0 << 0 << 0 << 0;
    QTest::newRow("letter and digit") << "A1" << 0 << 0 << 0 << 0;
    // Only auto in lower case is the keyword, which would also ask for a ghregex. Auto falls
    // through to the other forms and, with four letters, matches none.
    QTest::newRow("auto keyword is exact") << "Auto" << 0 << 0 << 0 << 0;
}

void TstFilter::columnReferences()
{
    QFETCH(QString, col);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(int, activeStart);
    QFETCH(int, activeLength);
    // The decoder is static and needs no importer, so it is tested on its own first. If just the
    // later checks fail, the fault lies in how the filter is read and not in the decoding.
    const TImpFilterReader::ColumnRef f = TImpFilterReader::DecodeFieldCol(col);
    QCOMPARE(f.start, start);
    QCOMPARE(f.length, length);

    // Read from a filter, the same decoding.
    Host h;
    h.load(field(QStringLiteral("col=\"%1\"").arg(col)));
    const TImpZoneField *zf = h.imp.Zones.GetItem(0)->fFields.GetItem(0);
    QCOMPARE(zf->fOriginalStart, start);
    QCOMPARE(zf->fLength, length);
    // The text is kept next to the decoded numbers. For the marks -2 and -3 it is the text that
    // says which columns or which field are meant.
    QCOMPARE(zf->fCol, col);
    // The same reference is loaded again as isactivecol, in a fresh importer. The regex is
    // required with that attribute, and the row delta of -1 shows that a negative number is read
    // there.
    if (activeStart != -100) {
        Host a;
        a.load(field(QStringLiteral("col=\"1\" isactivecol=\"%1\" isactiveregex=\"x\" "
                                    "isactiverowdelta=\"-1\"")
                         .arg(col)));
        const TImpZoneField *af = a.imp.Zones.GetItem(0)->fFields.GetItem(0);
        QCOMPARE(af->fIsActiveStart, activeStart);
        QCOMPARE(af->fIsActiveLength, activeLength);
        QCOMPARE(af->fIsActiveRowDelta, -1);
        QCOMPARE(af->fIsActiveRegex, QStringLiteral("x"));
    }
}

// The col of a zone knows fewer forms than that of a field. The texts 10,5 and 3|5 are a start
// with a length and a list for a field, but give 0 here, while numbers, letters and ranges are
// read alike.
void TstFilter::zoneColumns_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("activeStart");
    QTest::addColumn<int>("activeLength");
    // The start -1 is the mark for auto. It needs the ghregex, without which the zone is refused.
    QTest::newRow("auto") << "col=\"auto\" ghregex=\"x\"" << -1 << 0 << 0;
    QTest::newRow("range") << "col=\"3-8\"" << 3 << 0 << 0;
    QTest::newRow("start and length is no form") << "col=\"10,5\"" << 0 << 0 << 0;
    QTest::newRow("lower letters") << "col=\"ab\"" << 28 << 0 << 0;
    QTest::newRow("list is no form") << "col=\"3|5\"" << 0 << 0 << 0;
    QTest::newRow("empty keeps start") << "col=\"\"" << 0 << 0 << 0;
    // The range counts both ends: 4 - 2 + 1 = 3.
    QTest::newRow("isactive range") << "isactivecol=\"2-4\" isactiveregex=\"x\"" << 0 << 2 << 3;
    // In front of a comma the letter is not turned into a column, so the start is 0 while the
    // length 4 is still read. Alone, as in the next row, C gives 3.
    QTest::newRow("isactive start length")
        << "isactivecol=\"B,4\" isactiveregex=\"x\"" << 0 << 0 << 4;
    QTest::newRow("isactive letters") << "isactivecol=\"C\" isactiveregex=\"x\"" << 0 << 3 << 0;
}

void TstFilter::zoneColumns()
{
    QFETCH(QString, attrs);
    QFETCH(int, start);
    QFETCH(int, activeStart);
    QFETCH(int, activeLength);
    Host h;
    h.load(zone(attrs));
    const TImpZone *z = h.imp.Zones.GetItem(0);
    QCOMPARE(z->fStart, start);
    QCOMPARE(z->fIsActiveStart, activeStart);
    QCOMPARE(z->fIsActiveLength, activeLength);
}

// A check can be written as checktype with onfail, or in a short form such as acceptif or
// ignoreif. The short forms end up in the same members as a regex check, with the action implied
// by the attribute name. The last column tells whether the check makes an integer field be read as
// text.
void TstFilter::checks_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<int>("checkType");
    QTest::addColumn<QString>("regex");
    QTest::addColumn<int>("onFail");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("asText");
    QTest::newRow("checktype regex")
        << "checktype=\"regex\" checkregex=\"^\\d+$\" onfail=\"ignorezone\" "
           "onfailmessage=\"bad %s\""
        << int(ctRegex) << "^\\d+$" << int(faIgnoreZone) << "bad %s" << true;
    // Comparing a value with an earlier one needs no text, so this check leaves ReadAsString off;
    // a regex check turns it on.
    QTest::newRow("checktype change") << "checktype=\"change\" onfail=\"abortfile\""
                                      << int(ctChange) << "" << int(faAbortFile) << "" << false;
    // The checktype is matched exactly, so Regex sets no check, but the onfail next to it is still
    // read.
    QTest::newRow("other checktype keeps none") << "checktype=\"Regex\" onfail=\"empty\""
                                                << int(ctNone) << "" << int(faEmpty) << "" << false;
    QTest::newRow("acceptif") << "acceptif=\"^A\"" << int(ctRegex) << "^A" << int(faIgnoreRec) << ""
                              << true;
    // The regex says what to accept, so ignoreif stores its pattern with a leading exclamation
    // mark: x becomes !x. If the pattern already has one, as in the next row, it is taken off, and
    // !x becomes x.
    QTest::newRow("ignoreif negates")
        << "ignoreif=\"x\"" << int(ctRegex) << "!x" << int(faIgnoreRec) << "" << true;
    QTest::newRow("ignoreif of a negation")
        << "ignoreif=\"!x\"" << int(ctRegex) << "x" << int(faIgnoreRec) << "" << true;
    // A fatal check always has a message to show: when none is given, %s is stored. The negative
    // name already says what to accept, so the pattern y is stored without a mark.
    QTest::newRow("fatalifnot default message")
        << "fatalifnot=\"y\"" << int(ctRegex) << "y" << int(faFatalError) << "%s" << true;
    // There is room for one check per field, and the later form wins here: fatalif replaces the
    // pattern a of acceptif with !b and turns the action from ignoring the record into a fatal
    // error.
    QTest::newRow("acceptif then fatalif")
        << "acceptif=\"a\" fatalif=\"b\" onfailmessage=\"m %s\"" << int(ctRegex) << "!b"
        << int(faFatalError) << "m %s" << true;
    // A short form also replaces checktype and onfail: the change check and its null action give
    // way to the regex !z with faIgnoreRec.
    QTest::newRow("check overrides checktype")
        << "checktype=\"change\" onfail=\"null\" "
           "ignoreif=\"z\""
        << int(ctRegex) << "!z" << int(faIgnoreRec) << "" << true;
    // With no check there is nothing to report, so the message stays empty. The row also shows the
    // action of a field that names none, faNull.
    QTest::newRow("message without check is not read")
        << "onfailmessage=\"m\"" << int(ctNone) << "" << int(faNull) << "" << false;
}

void TstFilter::checks()
{
    QFETCH(QString, attrs);
    QFETCH(int, checkType);
    QFETCH(QString, regex);
    QFETCH(int, onFail);
    QFETCH(QString, message);
    QFETCH(bool, asText);
    Host h;
    // Uses the integer field qte, so a ReadAsString that is true comes from the check and not from
    // the type of the field. The %s in some messages is no numbered marker and passes through
    // arg() unchanged.
    h.load(field(QStringLiteral("col=\"1\" ") + attrs).replace("name=\"title\"", "name=\"qte\""));
    const TImpZoneField *f = h.imp.Zones.GetItem(0)->fFields.GetItem(0);
    QCOMPARE(int(f->fCheckType), checkType);
    QCOMPARE(f->fCheckRegex, regex);
    QCOMPARE(int(f->fOnFail), onFail);
    QCOMPARE(f->fOnFailMessage, message);
    QCOMPARE(f->ReadAsString, asText);
}

// Forced and default values are converted to the type of the field while the filter is read, so
// what is stored is a typed value and not the text of the attribute.
void TstFilter::typedValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<Variant>("forced");
    QTest::addColumn<Variant>("deflt");
    QTest::newRow("integer") << "qte"
                             << "forcedvalue=\"12\" defaultvalue=\"-3\"" << Variant(12)
                             << Variant(-3);
    // The word null gives a null value in any letter case, for forced and default values alike.
    QTest::newRow("null in any case")
        << "qte"
        << "forcedvalue=\"NuLL\" defaultvalue=\"null\"" << Variant::null() << Variant::null();
    QTest::newRow("float") << "montant"
                           << "forcedvalue=\"1,5\" defaultvalue=\"2,25\"" << Variant(1.5)
                           << Variant(2.25);
    // The blanks around oui do not matter for a boolean, and neither does the capital in Non. The
    // text field further down keeps its blanks.
    QTest::newRow("boolean") << "gratuit"
                             << "forcedvalue=\" oui \" defaultvalue=\"Non\"" << Variant(true)
                             << Variant(false);
    QTest::newRow("date converts")
        << "jour"
        << "forcedvalue=\"20230115\" defaultvalue=\"15/01/2023\""
        << Variant(EncodeDate(2023, 1, 15)) << Variant(EncodeDate(2023, 1, 15));
    QTest::newRow("text kept") << "title"
                               << "forcedvalue=\" a \" defaultvalue=\"NULL\"" << Variant(" a ")
                               << Variant::null();
    // With readasstring the conversion is skipped altogether. The 12a that an integer field would
    // reject is stored as it is, and null stays a word of four letters and does not become a null
    // value, not even for a default.
    QTest::newRow("read as string keeps the text")
        << "qte"
        << "readasstring=\"1\" forcedvalue=\"12a\" defaultvalue=\"null\"" << Variant("12a")
        << Variant("null");
}

void TstFilter::typedValues()
{
    QFETCH(QString, name);
    QFETCH(QString, attrs);
    QFETCH(Variant, forced);
    QFETCH(Variant, deflt);
    Host h;
    h.load(field(QStringLiteral("col=\"1\" ") + attrs)
               .replace("name=\"title\"", QStringLiteral("name=\"%1\"").arg(name)));
    const TImpZoneField *f = h.imp.Zones.GetItem(0)->fFields.GetItem(0);
    // The type is compared before the value, so a 12 stored as text cannot pass for the integer
    // 12.
    QCOMPARE(f->forcedvalue.type(), forced.type());
    QCOMPARE(f->forcedvalue, forced);
    QCOMPARE(f->defaultvalue.type(), deflt.type());
    QCOMPARE(f->defaultvalue, deflt);
}

// Each row gives the attributes of one helper, the kind and moment it must be stored with, and
// whether it makes its field be read as text. Kinds that rewrite text do so; rounding, logging,
// table lookups and user-defined helpers leave the field with its own type.
void TstFilter::helperKinds_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("when");
    QTest::addColumn<bool>("asText");
    auto row = [](const char *name, const char *attrs, impHelpersType t, impHelpersWhen w,
                  bool text) {
        QTest::newRow(name) << QString::fromUtf8(attrs) << int(t) << int(w) << text;
    };
    row("regex", "type=\"regex\" find=\"a\" replace=\"b\" when=\"afterread\"", htRegex, hwAfterRead,
        true);
    row("lowercase", "type=\"lowercase\" when=\"beforepost\"", htLower, hwBeforePost, true);
    row("uppercase", "type=\"uppercase\" when=\"afterheaderread\"", htUpper, hwAfterHeaderRead,
        true);
    row("trim", "type=\"trim\" when=\"beforecheckactive\"", htTrim, hwBeforeCheckActive, true);
    row("round2", "type=\"round2\" when=\"beforepost\"", htRound2, hwBeforePost, false);
    row("round8", "type=\"round8\" when=\"beforepost\"", htRound8, hwBeforePost, false);
    row("eval", "type=\"eval\" when=\"afterread\"", htEval, hwAfterRead, true);
    row("regexeval", "type=\"regexeval\" find=\"a\" replace=\"b\" when=\"afterread\"", htRegexEval,
        hwAfterRead, true);
    row("regexelse", "type=\"regexelse\" find=\"a\" replace=\"b\" else=\"c\" when=\"afterread\"",
        htRegexElse, hwAfterRead, true);
    row("userdefined", "type=\"userdefined\" udname=\"u\" when=\"userdefined\"", htUserDefined,
        hwUserDefined, false);
    row("lookup", "type=\"lookup\" lookup=\"Pays\" keep=\"1\" when=\"afterread\"", htLookup,
        hwAfterRead, true);
    row("split", "type=\"split\" splitchars=\"-/\" count=\"2\" defaultto1=\"1\" when=\"afterread\"",
        htSplit, hwAfterRead, true);
    // Just the first character of fill is used, so 0ab pads with 0. In the next row the length abc
    // is not a number and becomes 0, without an error.
    row("lpad", "type=\"lpad\" fill=\"0ab\" length=\"5\" when=\"afterread\"", htLeftPad,
        hwAfterRead, true);
    row("rpad", "type=\"rpad\" fill=\" \" length=\"abc\" when=\"afterread\"", htRightPad,
        hwAfterRead, true);
    // TITLE is a placeholder: helperKinds() changes it to QTE, because the helper sits on qte and
    // title is declared after it.
    row("concat", "type=\"concat\" addfield=\"TITLE\" separator=\" / \" when=\"afterread\"",
        htConcat, hwAfterRead, true);
    row("log", "type=\"log\" prefix=\"p\" when=\"afterread\"", htLog, hwAfterRead, false);
    row("tablelookup", "type=\"tablelookup\" table=\"T\" key=\"k\" value=\"v\" when=\"afterread\"",
        htTableLookup, hwAfterRead, false);
}

void TstFilter::helperKinds()
{
    QFETCH(QString, attrs);
    QFETCH(int, kind);
    QFETCH(int, when);
    QFETCH(bool, asText);
    Host h;
    // One document serves all the rows. The table Pays has to be there for the lookup row, which
    // would be refused without it, and the other rows ignore it.
    h.load(QStringLiteral("<r><lookups><lookup name=\"Pays\" valuetype=\"string\"/></lookups>"
                          "<filter type=\"xls\"/><zones><zone name=\"V\" level=\"sales\">"
                          "<field name=\"qte\" col=\"1\"><helper %1/></field>"
                          "<field name=\"title\" col=\"2\"/>%2</zone></zones></r>")
               .arg(attrs.replace("TITLE", "QTE"), kNewrec));
    const TImpZoneField *f = h.imp.Zones.GetItem(0)->fFields.GetItem(0);
    QCOMPARE(f->fHelpers.Count(), 1);
    const TImpHelper *hp = f->fHelpers.GetItem(0);
    QCOMPARE(int(hp->fType), kind);
    QCOMPARE(int(hp->fWhen), when);
    QCOMPARE(f->ReadAsString, asText);
    QCOMPARE(hp->fParentZoneField, f);
    // Checks the attributes that belong to a single kind. Kinds without a case here have been
    // covered by the comparisons above.
    switch (hp->fType) {
    case htLookup:
        QCOMPARE(hp->fLookup, h.imp.LookupTables.FindByName(QStringLiteral("Pays")));
        QVERIFY(hp->fKeepIfLookupFail);
        break;
    case htSplit:
        QCOMPARE(hp->fSplitChars, QStringLiteral("-/"));
        QCOMPARE(hp->fSplitCount, QStringLiteral("2"));
        QVERIFY(hp->fSplitDefaultTo1);
        break;
    case htLeftPad:
        QCOMPARE(hp->fPadChar, QChar(u'0'));
        QCOMPARE(hp->fPadLength, 5);
        break;
    case htRightPad:
        QCOMPARE(hp->fPadLength, 0);
        break;
    case htConcat:
        // QTE finds qte, so letter case does not matter, and the second field is the one that
        // holds the helper. It can be found because a field is already in its zone when its
        // helpers are read.
        QCOMPARE(hp->fSecondZoneField, f);
        // The separator of a concat helper is stored in fReplace, the member that the regex kinds
        // use for their replacement.
        QCOMPARE(hp->fReplace, QStringLiteral(" / "));
        break;
    case htRegexElse:
        QCOMPARE(hp->fReplaceElse, QStringLiteral("c"));
        break;
    case htTableLookup:
        // Joining the three names lets one comparison cover them all: if two were swapped, the
        // text would no longer be Tkv.
        QCOMPARE(hp->fTable + hp->fKeyField + hp->fValueField, QStringLiteral("Tkv"));
        break;
    default:
        break;
    }
}

// B, C and D are copied from A in three ways: with one helper list replaced, without helpers, and
// with a helper added. A clone gives no level, col or newrec of its own and takes them from A, so
// A must come first in the file.
void TstFilter::clones()
{
    Host h;
    h.load(top("<filter type=\"xls\"/><zones>"
               "<zone name=\"A\" level=\"sales\" col=\"2\" ghregex=\"^Titre\">"
               "<field name=\"title\" col=\"1\"><helper type=\"trim\" when=\"afterread\"/></field>"
               "<field name=\"qte\" col=\"2\"/><field name=\"montant\" col=\"3\"/>"
               "<newrec><condition type=\"change\" field=\"Title\"/></newrec>"
               "<newrec operator=\"or\"><condition type=\"everynthline\" nthline=\"3\"/></newrec>"
               "</zone>"
               "<zone name=\"B\" clone=\"A\"><field name=\"Qte\" ghregex=\"q\"/>"
               "<field name=\"title\" clearhelpers=\"1\"><helper type=\"uppercase\" "
               "when=\"afterread\"/></field></zone>"
               "<zone name=\"C\" clonenohelper=\"A\"/>"
               "<zone name=\"D\" clone=\"A\"><field name=\"title\"><helper type=\"lowercase\" "
               "when=\"afterread\"/></field></zone>"
               "</zones>"));
    QCOMPARE(h.imp.Zones.Count(), 4);
    const TImpZone *a = h.imp.Zones.GetItem(0);
    // The two newrec elements of A add up to one list, and the operator comes from the second, as
    // the first names none.
    QCOMPARE(a->fNewrecOperator, nroOr);
    QCOMPARE(a->fNewrecConditions.Count(), 2);
    QCOMPARE(a->fNewrecConditions.GetItem(1)->NthLineModulo, 3);
    const TImpZone *b = h.imp.Zones.GetItem(1);
    QVERIFY(b->fIsClone);
    QCOMPARE(b->fname, QStringLiteral("B"));
    QCOMPARE(b->fLevel, h.sales);
    QCOMPARE(b->fStart, 2);
    // Qte in B matches the copied field qte whatever its letter case and changes it in place. The
    // count therefore stays at three and no column has to be repeated.
    QCOMPARE(b->fFields.Count(), 3);
    QCOMPARE(b->fFields.GetItem(1)->fghregex, QStringLiteral("q"));
    // clearhelpers drops the copied trim before the new helper is added, so uppercase is the only
    // one left. Zone D leaves the attribute out and gets trim followed by lowercase.
    QCOMPARE(b->fFields.GetItem(0)->fHelpers.Count(), 1);
    QCOMPARE(b->fFields.GetItem(0)->fHelpers.GetItem(0)->fType, htUpper);
    // The copied condition must point to the field of B. If it still pointed to the field of A,
    // the new zone would watch the values of another one.
    QCOMPARE(b->fNewrecConditions.GetItem(0)->fField, b->fFields.GetItem(0));
    QCOMPARE(b->fNewrecConditions.GetItem(1)->NthLineModulo, 3);
    const TImpZone *c = h.imp.Zones.GetItem(2);
    QCOMPARE(c->fFields.GetItem(0)->fHelpers.Count(), 0);
    const TImpZone *d = h.imp.Zones.GetItem(3);
    const TImpHelperList &dh = d->fFields.GetItem(0)->fHelpers;
    QCOMPARE(dh.Count(), 2);
    QCOMPARE(dh.GetItem(0)->fType, htTrim);
    QCOMPARE(dh.GetItem(1)->fType, htLower);
    QVERIFY(a->fHasStorableFields);
}

// A zone of type table builds its own definitions for fields that the host does not know. Zone P
// below has another type and adds no table, so there is one in the end.
void TstFilter::tableZone()
{
    Host h;
    // Registered without a level and before the load, so that the field MontantX finds it and no
    // definition is made for the table.
    h.imp.AddFieldDef(nullptr, QStringLiteral("montantx"), iftInteger, QString(), 0);
    h.load(top("<filter type=\"xls\"/><zones>"
               "<zone name=\"Ventes\" level=\"none\" type=\"table\">"
               "<field name=\"Code\" type=\"STR\" length=\"0\" col=\"1\"/>"
               "<field name=\"Prix\" type=\"flt\" col=\"2\"/>"
               "<field name=\"MontantX\" type=\"int\" col=\"3\"/>"
               "<newrec><condition type=\"always\"/></newrec></zone>"
               "<zone name=\"P\" level=\"none\" type=\"sheetswitch\" parent=\"P\">"
               "<field name=\"scratch\" col=\"1\"/><newrec><condition type=\"never\"/></newrec>"
               "</zone></zones>"));
    const TImpZone *z = h.imp.Zones.GetItem(0);
    QCOMPARE(z->fZoneType, ztTable);
    // A definition made for a table is named after the zone and the field, both lowered and joined
    // by a dot, which keeps equal field names of two tables apart.
    QCOMPARE(z->fFields.GetItem(0)->fFieldDef->fname, QStringLiteral("ventes.code"));
    // A length of 0 for a text field is replaced by 200, and the column of the table further down
    // gets the same size.
    QCOMPARE(z->fFields.GetItem(0)->fFieldDef->fMaxLength, 200);
    QCOMPARE(z->fFields.GetItem(1)->fFieldDef->fname, QStringLiteral("ventes.prix"));
    QCOMPARE(z->fFields.GetItem(1)->fFieldDef->ftype, iftFloat);
    // A host definition of the same name takes the field.
    QCOMPARE(z->fFields.GetItem(2)->fFieldDef->fname, QStringLiteral("montantx"));
    QVERIFY(!z->fHasStorableFields);
    QVERIFY(z->fImpTable);
    QCOMPARE(h.imp.Tables.Count(), 1);
    QCOMPARE(z->fImpTable->fname, QStringLiteral("Ventes"));
    // The columns follow the order of the fields and carry the names of their definitions, so the
    // third one is montantx without the zone prefix. The table itself keeps the zone name as
    // written, Ventes.
    QCOMPARE(z->fImpTable->vt.ColumnCount(), 3);
    QCOMPARE(z->fImpTable->vt.ColumnAt(0).name, QStringLiteral("ventes.code"));
    QCOMPARE(z->fImpTable->vt.ColumnAt(0).size, 200);
    QCOMPARE(z->fImpTable->vt.ColumnAt(1).type, iftFloat);
    QCOMPARE(z->fImpTable->vt.ColumnAt(2).name, QStringLiteral("montantx"));
    const TImpZone *p = h.imp.Zones.GetItem(1);
    QCOMPARE(p->fZoneType, ztSheetSwitch);
    // A zone may name itself as its parent: it is already in the list when the attribute is
    // resolved. Code that walks up the parents must therefore be ready for a zone that leads back
    // to itself.
    QCOMPARE(p->fParent, p);
}

// Without an operator attribute the conditions are joined with and. TITLE finds the field title,
// and a condition that looks at no field, such as never, is stored with a null fField that users
// of the list have to expect.
void TstFilter::conditions()
{
    Host h;
    h.load(zone(QString(), kField + "<field name=\"qte\" col=\"2\"/><newrec>"
                                    "<condition type=\"regex\" regex=\"^T\" field=\"TITLE\"/>"
                                    "<condition type=\"empty\" field=\"qte\"/>"
                                    "<condition type=\"notempty\" field=\"qte\"/>"
                                    "<condition type=\"never\"/></newrec>"));
    const TImpZone *z = h.imp.Zones.GetItem(0);
    QCOMPARE(z->fNewrecOperator, nroAnd);
    QCOMPARE(z->fNewrecConditions.Count(), 4);
    QCOMPARE(z->fNewrecConditions.GetItem(0)->fType, nrctRegex);
    QCOMPARE(z->fNewrecConditions.GetItem(0)->fregex, QStringLiteral("^T"));
    QCOMPARE(z->fNewrecConditions.GetItem(0)->fField, z->fFields.GetItem(0));
    QCOMPARE(z->fNewrecConditions.GetItem(1)->fType, nrctEmpty);
    QCOMPARE(z->fNewrecConditions.GetItem(2)->fType, nrctNotEmpty);
    QCOMPARE(z->fNewrecConditions.GetItem(3)->fField, nullptr);
}

void TstFilter::scripts()
{
#ifndef MIRVO_HAVE_PASCALSCRIPT
    QSKIP("the interpreter is not built");
#else
    Host h;
    // The helper code is in a CDATA section, which lets a script contain characters that XML would
    // otherwise treat as markup. The other scripts here have none and are written as plain text.
    h.load(top("<filter type=\"xls\"/><zones>"
               "<zone name=\"V\" level=\"sales\"><field name=\"title\" col=\"1\">"
               "<helper type=\"code\" when=\"beforepost\"><![CDATA[begin value := 'x'; end.]]>"
               "</helper></field>" +
               kNewrec +
               "<onpost>begin end.</onpost><onopen>begin end.</onopen></zone>"
               "<zone name=\"W\" clone=\"V\"/>"
               "<on_bof>begin end.</on_bof><on_bof>begin title := 'b'; end.</on_bof>"
               "<on_eof>begin end.</on_eof></zones>"));
    const TImpZone *v = h.imp.Zones.GetItem(0);
    QVERIFY(v->OnPostProg);
    // The name is a French phrase made to follow "Erreur de compilation pour", as the failing
    // script at the end of this test shows.
    QCOMPARE(v->OnPostProg->fname, QStringLiteral("la zone V.OnPost"));
    QCOMPARE(v->OnOpenProg->fname, QStringLiteral("la zone V.OnOpen"));
    QCOMPARE(v->fFields.GetItem(0)->fHelpers.GetItem(0)->OnHlpProg->fname,
             QStringLiteral("le helper \"code\" de V.title"));
    // A clone refers to the same compiled program as its source and not to a copy, so the two
    // zones share one object.
    QCOMPARE(h.imp.Zones.GetItem(1)->OnPostProg, v->OnPostProg);
    QCOMPARE(h.imp.OnBOFProg->fname, QStringLiteral("BOF"));
    QCOMPARE(h.imp.OnEOFProg->fname, QStringLiteral("EOF"));

    Host bad;
    try {
        bad.load(zone(QString(), kField + kNewrec + "<onpost>begin x := ; end.</onpost>"));
        QFAIL("compiled");
    } catch (const EImporterException &e) {
        QVERIFY(
            e.message().startsWith(QStringLiteral("Erreur de compilation pour la zone V.OnPost")));
    }
#endif
}

// The name is the same text in each row but one. Byte 0x80 is the euro sign in windows-1252, yet a
// control character in ISO-8859-1, so a reader that mixes up the two encodings is noticed. The
// last row has no declaration, just the byte-order mark.
void TstFilter::declaredEncodings_data()
{
    QTest::addColumn<QByteArray>("content");
    // A hexadecimal escape runs on for as long as hex digits follow. The t after \xe9 ends it; a
    // letter from a to f in that place would be taken into the number.
    QTest::newRow("windows-1252") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"
        "<r><option name=\"\xe9t\xe9\x80\" type=\"string\"/></r>");
    QTest::newRow("iso-8859-1") << QByteArray(
        "<?xml version='1.0' encoding='ISO-8859-1'?>"
        "<r><option name=\"\xe9t\xe9\x80\" type=\"string\"/></r>");
    QTest::newRow("utf-8") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                         "<r><option name=\"\xc3\xa9t\xc3\xa9\xe2\x82\xac\" "
                                         "type=\"string\"/></r>");
    QTest::newRow("utf-8 with byte-order mark")
        << QByteArray("\xef\xbb\xbf<r><option name=\"\xc3\xa9t\xc3\xa9\xe2\x82\xac\" "
                      "type=\"string\"/></r>");
}

void TstFilter::declaredEncodings()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("enc.mirvosalesfilter"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The bytes are written as they are. Host::load() would encode them as UTF-8, and they would
    // no longer fit the declared encoding.
    f.write(content);
    f.close();
    Host h;
    h.imp.LoadFilter(path);
    QCOMPARE(h.imp.Options.Count(), 1);
    const QString name = h.imp.Options.GetItem(0)->fname;
    // The expected text depends on the tag of the row, so renaming that row in
    // declaredEncodings_data() would make it expect the euro sign.
    if (QTest::currentDataTag() == QLatin1String("iso-8859-1"))
        QCOMPARE(name, QStringLiteral("\u00e9t\u00e9\u0080"));
    else
        QCOMPARE(name, QStringLiteral("\u00e9t\u00e9\u20ac"));
}

// The option name refers to two entities, one that points to a file and one defined in the
// document itself. The load must accept the document and keep the option, but the content of
// neither entity may turn up in its name.
void TstFilter::noExternalEntities()
{
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("secret.txt"));
    QFile s(secret);
    QVERIFY(s.open(QIODevice::WriteOnly));
    s.write("SECRET");
    s.close();
    Host h;
    h.load(
        QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://%1\">"
                       "<!ENTITY y \"inner\">]><r><option name=\"a&x;&y;\" type=\"string\"/></r>")
            .arg(secret));
    QCOMPARE(h.imp.Options.Count(), 1);
    const QString name = h.imp.Options.GetItem(0)->fname;
    // On failure the message prints the name that was read, which shows what was expanded.
    QVERIFY2(!name.contains(QStringLiteral("SECRET")), qPrintable(name));
    QVERIFY2(!name.contains(QStringLiteral("inner")), qPrintable(name));
}

// Starts the tests with a QCoreApplication, so they run without a display. Errors that a user
// would see are picked up by the RecordingNotifier in unreadableFile().
QTEST_GUILESS_MAIN(TstFilter)
#include "tst_filter.moc"
