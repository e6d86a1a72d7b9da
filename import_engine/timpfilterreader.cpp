/*
 * Reads an XML filter and builds the importer's model from it: lookups, subzones, options,
 * transformers, file settings, zones with their fields, helpers and new-record conditions, and
 * compiled scripts. Load parses the file and then runs the passes in a fixed order, because later
 * ones resolve names against what earlier ones put into m_imp. List entries are added before their
 * attributes are checked, so an exception leaves m_imp partly filled. Levels and the field
 * definitions of ordinary zones must be declared before Load; the reader creates definitions for
 * table zones alone. Errors are raised as EImporterException, or as EConvertError for some values
 * that do not convert.
 */
#include "import_engine/timpfilterreader.h"

#include "import_engine/eimporterexception.h"
#include "import_engine/timpfielddef.h"
#include "import_engine/timphelper.h"
#include "import_engine/timplevel.h"
#include "import_engine/timporter.h"
#include "import_engine/timpscript.h"
#include "import_engine/timpzone.h"
#include "import_engine/timpzonefield.h"

#ifdef MIRVO_HAVE_PASCALSCRIPT
#include "import_engine/impscriptbridge.h"
#endif

#include "platform/notifier/notifier.h"
#include "platform/value/econverterror.h"
#include "platform/value/numbertext.h"

#include "shared/rudid32.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <pugixml.hpp>

namespace {

using pugi::xml_node;

using E = EImporterException;

// Tells a missing attribute from an empty one, which attr cannot do: it gives an empty string for
// both. Several rules depend on the difference, such as strsep, where missing means the double
// quote and empty means no quoting character.
bool has(const xml_node &n, const char *name)
{
    return bool(n.attribute(name));
}

QString attr(const xml_node &n, const char *name)
{
    return QString::fromUtf8(n.attribute(name).value());
}

// True for a positive whole number only: "1" is true, while "0", an empty or missing attribute and
// words such as "true" or "yes" are false, since StrToIntZero gives 0 for a text that is no
// number.
bool flag(const xml_node &n, const char *name)
{
    return StrToIntZero(attr(n, name)) > 0;
}

// A missing attribute and one that is no number both give 0. Callers that must tell them apart
// test has() first.
int number(const xml_node &n, const char *name)
{
    return StrToIntZero(attr(n, name));
}

// The text of an element: its character data and CDATA sections, joined.
QString elementText(const xml_node &n)
{
    // The pieces are joined as bytes and decoded once. Direct children alone count, so a script
    // can mix plain text with CDATA sections, for instance to hold "<" unescaped, while text
    // inside a nested element is left out.
    QByteArray text;
    for (const xml_node &c : n.children()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            text += c.value();
    }
    return QString::fromUtf8(text);
}

// "\t", "\r" and "\n" as the characters they stand for, in that order.
QString unescapeControls(QString s)
{
    // The backslash itself has no escape: a filter that writes a backslash followed by t, even
    // within a path, gets a tab.
    s.replace(QLatin1String("\\t"), QLatin1String("\t"));
    s.replace(QLatin1String("\\r"), QLatin1String("\r"));
    s.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return s;
}

// Toggles a leading "!": "abc" becomes "!abc" and "!abc" becomes "abc". This lets ignoreif and
// fatalif be stored as the opposite of acceptif and fatalifnot, with one kind of check for all
// four.
QString negated(const QString &AExpression)
{
    return AExpression.startsWith(QLatin1Char('!')) ? AExpression.mid(1)
                                                    : QLatin1Char('!') + AExpression;
}

// The encoding named by an XML declaration, lowered; empty without one.
QByteArray declaredEncoding(const QByteArray &data)
{
    // Data that starts with a byte order mark, or is UTF-16, does not begin with these bytes. It
    // counts as undeclared, and the parser's own detection then settles the encoding.
    if (!data.startsWith("<?xml"))
        return QByteArray();
    const qsizetype end = data.indexOf("?>");
    if (end < 0)
        return QByteArray();
    static const QRegularExpression re(QStringLiteral("encoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(data.left(end)));
    return m.hasMatch() ? m.captured(1).toLower().toLatin1() : QByteArray();
}

// The file's bytes as UTF-8 for the XML parser: UTF-8 and UTF-16 files go as they are; a file
// that declares another encoding known to the text codecs is converted.
QByteArray asUtf8(const QByteArray &data, bool &converted)
{
    converted = false;
    const QByteArray enc = declaredEncoding(data);
    if (enc.isEmpty() || enc == "utf-8" || enc == "utf8" || enc.startsWith("utf-16"))
        return data;
    QStringDecoder decoder(enc.constData());
    // An encoding name the codecs do not know is no error here: the bytes go on unchanged and the
    // parser decides what to make of them.
    if (!decoder.isValid())
        return data;
    const QString text = decoder(data);
    // The converted text still carries a declaration naming the old encoding. The flag makes Load
    // name UTF-8 to the parser outright, so that the stale declaration is not consulted.
    converted = true;
    return text.toUtf8();
}

} // namespace

TImpFilterReader::TImpFilterReader(TImporter &AImporter)
    : m_imp(AImporter)
{
}

// Converts an attribute text to the type of an option or field. The null word is tested before the
// type, so even a string value cannot be the text "null". Failures differ by type: a bad integer
// raises from StrToInt and an impossible date from the encoding, an unreadable float or date gives
// Null, and an unknown boolean word gives false. Callers that want a strict result must check for
// Null themselves, as readFieldAttributes does.
Variant TImpFilterReader::TypedValue(const QString &AText, impFieldType AType)
{
    if (LowerAZ(AText) == QLatin1String("null"))
        return Variant::null();
    switch (AType) {
    case iftString:
        return Variant(AText);
    case iftInteger:
        return Variant(StrToInt(AText));
    case iftFloat:
        return StrToFloatOrNull(AText);
    case iftBoolean:
        return StrToBoolOrNull(AText);
    case iftDate:
        return StrToDateOrNull(AText);
    case iftNull:
        break;
    }
    return Variant::null();
}

// Turns a field's col text into a start and, for spans, a length. A positive start is a column or
// position; the other values mark forms that need the text itself: -1 for "auto", 0 for a leading
// sign, -3 for a text with "|" or "~", -2 for a name plus a number such as "AB+2". The sign test
// must precede the dash test, or "-2" would be split as a range with an empty left side.
TImpFilterReader::ColumnRef TImpFilterReader::DecodeFieldCol(const QString &c)
{
    static const QRegularExpression nameplus(QStringLiteral("^[A-Za-z0-9]+\\+\\d+$"));
    ColumnRef r;
    if (c == QLatin1String("auto")) {
        r.start = -1;
    } else if (c.startsWith(QLatin1Char('+')) || c.startsWith(QLatin1Char('-'))) {
        r.start = 0;
    } else if (c.contains(QLatin1Char('|')) || c.contains(QLatin1Char('~'))) {
        r.start = -3;
    } else if (nameplus.match(c).hasMatch()) {
        r.start = -2;
    } else if (const qsizetype comma = c.indexOf(QLatin1Char(',')); comma >= 0) {
        // The number after the comma is a length, not an end: "5,3" covers positions 5 to 7.
        r.start = StrToIntZero(c.left(comma));
        r.length = StrToIntZero(c.mid(comma + 1));
    } else if (const qsizetype dash = c.indexOf(QLatin1Char('-')); dash >= 0) {
        r.start = StrToIntZero(c.left(dash));
        const QString end = c.mid(dash + 1);
        // Both ends count: "5-8" gives start 5 and length 8 - 5 + 1 = 4. An open range such as
        // "5-" gives length 0.
        r.length = end.isEmpty() ? 0 : StrToIntZero(end) - r.start + 1;
    } else {
        r.start = ColumnRefToIndex(c);
    }
    return r;
}

// Zones need a start alone, so the end of a range is dropped: "3-7" gives 3 and "C" gives 3 as
// well. A leading sign is refused by readZoneColumns before this is called, which is why the dash
// is looked for past the first character.
TImpFilterReader::ColumnRef TImpFilterReader::DecodeZoneCol(const QString &c)
{
    ColumnRef r;
    if (c == QLatin1String("auto"))
        r.start = -1;
    else if (const qsizetype dash = c.indexOf(QLatin1Char('-')); dash > 0)
        r.start = StrToIntZero(c.left(dash));
    else
        r.start = ColumnRefToIndex(c);
    return r;
}

// Like DecodeFieldCol, but without the relative forms, since callers refuse a leading sign or
// comma first. Another difference is that a text with "|" or "~" gives start 0 here and not -3,
// because ColumnRefToIndex finds neither letters nor a number in it.
TImpFilterReader::ColumnRef TImpFilterReader::DecodeIsActiveCol(const QString &c)
{
    static const QRegularExpression nameplus(QStringLiteral("^[A-Za-z0-9]+\\+\\d+$"));
    ColumnRef r;
    if (c == QLatin1String("auto")) {
        r.start = -1;
    } else if (nameplus.match(c).hasMatch()) {
        r.start = -2;
    } else if (c.contains(QLatin1Char('|')) || c.contains(QLatin1Char('~'))) {
        r.start = ColumnRefToIndex(c);
    } else if (const qsizetype comma = c.indexOf(QLatin1Char(',')); comma > 0) {
        r.start = StrToIntZero(c.left(comma));
        r.length = StrToIntZero(c.mid(comma + 1));
    } else if (const qsizetype dash = c.indexOf(QLatin1Char('-')); dash > 0) {
        r.start = StrToIntZero(c.left(dash));
        const QString end = c.mid(dash + 1);
        // As for fields, "3-5" gives start 3 and length 3, and "3-" gives length 0.
        r.length = end.isEmpty() ? 0 : StrToIntZero(end) - r.start + 1;
    } else {
        r.start = ColumnRefToIndex(c);
    }
    return r;
}

// All script elements of a filter are compiled through here: zone events, code helpers and the
// file events. In a build without the script engine, a filter that holds any of them fails to
// load; it is not imported with its scripts left out. AName tells the user which script is meant.
TImpScript *TImpFilterReader::compile(const QString &AName, const QString &AText)
{
#ifdef MIRVO_HAVE_PASCALSCRIPT
    return CompileScript(&m_imp, AName, AText);
#else
    Q_UNUSED(AText);
    throw E(QStringLiteral("Scripts are not available in this build: %1").arg(AName));
#endif
}

void TImpFilterReader::Load(const QString &AFileName)
{
    // Declared outside the try block because root and the nodes passed to the read methods are
    // mere handles into this document. The parser works on its own copy of the buffer, so the byte
    // arrays inside the block may go.
    pugi::xml_document doc;
    try {
        QFile file(AFileName);
        if (!file.open(QIODevice::ReadOnly))
            throw E(file.errorString());
        const QByteArray raw = file.readAll();
        // readAll returns what it could get even when reading breaks off, so the error state is
        // tested separately; otherwise a truncated filter would go to the parser.
        if (file.error() != QFile::NoError)
            throw E(file.errorString());
        bool converted = false;
        const QByteArray data = asUtf8(raw, converted);
        // pugixml neither reads a document type declaration nor loads external entities.
        const pugi::xml_parse_result res =
            doc.load_buffer(data.constData(), size_t(data.size()), pugi::parse_default,
                            converted ? pugi::encoding_utf8 : pugi::encoding_auto);
        if (!res)
            throw E(QStringLiteral("%1 (position %2)")
                        .arg(QString::fromUtf8(res.description()))
                        .arg(qlonglong(res.offset)));
        if (!doc.document_element())
            throw E(QStringLiteral("No root element"));
    } catch (const E &e) {
        // The user is notified here of failures to open, read or parse the file, and the exception
        // then goes on to the caller. Errors raised by the passes further down leave Load without
        // this notice.
        Notifier::current().showError(
            QStringLiteral("Erreur à la lecture de %1 : %2").arg(AFileName, e.message()));
        throw;
    }

    const xml_node root = doc.document_element();
    // The order of the passes matters. Lookup helpers search the tables, zones and fields search
    // the subzones, readFilter refuses an xls type when transformers exist, and keepcrlf in a
    // field needs the reconcile setting of the filter element.
    readLookups(root);
    readSubZones(root);
    readOptions(root);
    readTransformers(root);
    if (const xml_node filter = root.child("filter"))
        readFilter(filter);
    // Zones are added in document order, over all zones elements. A clone or parent attribute can
    // therefore not name a zone that stands further down.
    for (const xml_node &zones : root.children("zones")) {
        for (const xml_node &zone : zones.children("zone"))
            readZone(zone);
    }
    readFileScripts(root);
    // Must come last: it needs the final type and the complete field list of each zone.
    finishZones();
}

void TImpFilterReader::readLookups(const xml_node &root)
{
    for (const xml_node &lookups : root.children("lookups")) {
        for (const xml_node &node : lookups.children("lookup")) {
            TImpLookupTable *t = m_imp.LookupTables.AddNew();
            if (!has(node, "name"))
                throw E(QStringLiteral("Chaque lookup doit avoir un \"name\""));
            t->FName = attr(node, "name");
            if (!has(node, "valuetype"))
                throw E(QStringLiteral("Le lookup \"%1\" n'a pas de \"valuetype\"").arg(t->FName));
            // Matched as written, so "String" is refused here, whereas the type of an option is
            // lowered first.
            const QString vt = attr(node, "valuetype");
            if (vt == QLatin1String("string"))
                t->fValueType = iftString;
            else if (vt == QLatin1String("integer"))
                t->fValueType = iftInteger;
            else if (vt == QLatin1String("boolean"))
                t->fValueType = iftBoolean;
            else if (vt == QLatin1String("float"))
                t->fValueType = iftFloat;
            else if (vt == QLatin1String("date"))
                t->fValueType = iftDate;
            else
                throw E(QStringLiteral("valuetype \"%1\" inconnue pour le lookup %2")
                            .arg(vt, t->FName));

            for (const xml_node &entry : node.children("entry")) {
                if (!has(entry, "key"))
                    throw E(
                        QStringLiteral("Lookup %1 : une entrée n'a pas de \"key\"").arg(t->FName));
                const QString key = attr(entry, "key");
                if (!has(entry, "value"))
                    throw E(QStringLiteral("Lookup %1 : une entrée n'a pas de \"value\"")
                                .arg(t->FName));
                const QString text = attr(entry, "value");
                Variant value;
                try {
                    // Close to TypedValue, but without its leading null test: a string entry
                    // "null" stays that text, and an integer entry "null" goes to StrToInt like
                    // any other text. An unreadable float or date is stored as Null without an
                    // error.
                    switch (t->fValueType) {
                    case iftString:
                        value = Variant(text);
                        break;
                    case iftInteger:
                        value = Variant(StrToInt(text));
                        break;
                    case iftFloat:
                        value = StrToFloatOrNull(text);
                        break;
                    case iftBoolean:
                        value = StrToBoolOrNull(text);
                        break;
                    // Only iftDate can arrive here, as the chain above admits five types and the
                    // other four have their own case.
                    default:
                        value = StrToDateOrNull(text);
                        break;
                    }
                } catch (const EConvertError &e) {
                    // Raised again with the table and the key, so that the faulty entry can be
                    // found among many.
                    throw E(QStringLiteral("Lookup %1 : problème de valeur : %2 (clé %3)")
                                .arg(t->FName, e.message(), key));
                }
                t->SetValue(key, value);
            }
        }
    }
}

void TImpFilterReader::readSubZones(const xml_node &root)
{
    for (const xml_node &subzones : root.children("subzones")) {
        for (const xml_node &node : subzones.children("subzone")) {
            TImpSubZone *s = m_imp.SubZones.AddNew();
            if (!has(node, "name"))
                throw E(QStringLiteral("Chaque subzone doit avoir un \"name\""));
            s->fname = attr(node, "name");
            if (!has(node, "col"))
                throw E(QStringLiteral("La subzone %1 doit avoir un \"col\"").arg(s->fname));
            // This must be a number: a column letter such as "B" gives 0, because the text does
            // not go through ColumnRefToIndex.
            s->fCol = number(node, "col");
            if (!has(node, "regex"))
                throw E(QStringLiteral("La subzone %1 doit avoir une \"regex\"").arg(s->fname));
            s->fRegex = attr(node, "regex");
            // The filter must state this either way. flag alone would quietly take a missing
            // attribute as 0.
            if (!has(node, "skipline"))
                throw E(QStringLiteral("Vous devez préciser \"skipline=1 ou 0\" pou la subzone %1")
                            .arg(s->fname));
            s->fSkipLine = flag(node, "skipline");
        }
    }
}

void TImpFilterReader::readOptions(const xml_node &root)
{
    for (const xml_node &node : root.children("option")) {
        TImpOption *o = m_imp.Options.AddNew();
        if (!has(node, "name"))
            throw E(QStringLiteral("Chaque option doit avoir un \"name\""));
        o->fname = attr(node, "name");
        if (!has(node, "type"))
            throw E(QStringLiteral("Chaque option doit avoir un \"type\""));
        // Lowered for the comparison, so "String" and "STRING" are accepted as well. The lowered
        // text is also what the error message quotes.
        const QString type = LowerAZ(attr(node, "type"));
        if (type == QLatin1String("string"))
            o->ftype = iftString;
        else if (type == QLatin1String("integer"))
            o->ftype = iftInteger;
        else if (type == QLatin1String("boolean"))
            o->ftype = iftBoolean;
        else if (type == QLatin1String("float"))
            o->ftype = iftFloat;
        else if (type == QLatin1String("date"))
            o->ftype = iftDate;
        else
            throw E(QStringLiteral("type \"%1\" inconnue pour l'option %2").arg(type, o->fname));
        o->required = flag(node, "required");
        o->checkregex = attr(node, "checkregex");
        // Without the attribute the default is Null. With it, the rules of TypedValue apply: "2,5"
        // for a float option gives 2.5, an unreadable float or date gives Null, and an integer
        // text that is no number raises EConvertError out of Load.
        o->defaultvalue = has(node, "defaultvalue")
                              ? TypedValue(attr(node, "defaultvalue"), o->ftype)
                              : Variant::null();
        // Scripts read the value: it starts from the default.
        o->value = o->defaultvalue;
        o->desc = attr(node, "description");
        o->desc_en = attr(node, "description_en");
        o->hint = attr(node, "hint");
        o->hint_en = attr(node, "hint_en");
    }
}

void TImpFilterReader::readTransformers(const xml_node &root)
{
    for (const xml_node &node : root.children("transformer")) {
        TImpTransformer *t = m_imp.Transformers.AddNew();
        if (!has(node, "section"))
            throw E(QStringLiteral("Chaque transformer doit avoir une \"section\""));
        // Raised to upper case first, so "body" and "Body" both match.
        const QString section = UpperAZ(attr(node, "section"));
        if (section == QLatin1String("HEADER") || section == QLatin1String("H"))
            t->ASection = istHeaders;
        else if (section == QLatin1String("BODY") || section == QLatin1String("B"))
            t->ASection = istBody;
        else if (section == QLatin1String("HEADER+BODY") || section == QLatin1String("H+B") ||
                 section == QLatin1String("BOTH") || section == QLatin1String("HB"))
            t->ASection = istHeadersOrBody;
        else
            throw E(QStringLiteral(
                "La section d'un transformer doit être HEADER, BODY ou HEADER+BODY"));
        if (!has(node, "find"))
            throw E(QStringLiteral("Le transformer doit avoir un \"find\""));
        t->AFind = attr(node, "find");
        // Set for the two replace forms, which leave Action alone.
        t->Action = itaNone;
        // Just one of the three attributes takes effect: action comes before replace, and replace
        // before replaceall. Presence decides and not content, so an empty replace counts as
        // given.
        if (has(node, "action")) {
            const QString action = LowerAZ(attr(node, "action"));
            if (action != QLatin1String("skipline"))
                throw E(QStringLiteral("Transformer : Action inconnue : %1").arg(action));
            t->Action = itaSkipLine;
        } else if (has(node, "replace")) {
            t->AReplace = unescapeControls(attr(node, "replace"));
        } else if (has(node, "replaceall")) {
            t->AReplaceAll = unescapeControls(attr(node, "replaceall"));
        } else {
            throw E(QStringLiteral(
                "Le transformer doit avoir un \"replace\" ou un \"replaceall\" ou une \"action\""));
        }
    }
}

namespace {

// The `engine` of a text filter; false for a value that changes nothing.
bool textEngine(const QString &value, impEngine &engine, QString &encoding)
{
    // LowerAZ keeps the length, so the position of the dot found in v also fits value, from which
    // the encoding is cut. "FileRead.cp1252" gives eeFileRead and the encoding "CP1252".
    const QString v = LowerAZ(value);
    const qsizetype dot = v.indexOf(QLatin1Char('.'));
    const QString head = dot < 0 ? v : v.left(dot);
    auto setEncoding = [&]() {
        // A missing or unknown suffix ends as UTF8, so "stream" and "stream.xyz" are treated
        // alike. A suffix that begins with CP is taken as it stands, without a check of what
        // follows.
        const QString enc = dot < 0 ? QString() : UpperAZ(value.mid(dot + 1));
        if (enc == QLatin1String("UNICODE") || enc == QLatin1String("ANSI") ||
            enc == QLatin1String("ASCII") || enc.startsWith(QLatin1String("CP")))
            encoding = enc;
        else
            encoding = QStringLiteral("UTF8");
    };
    if (head == QLatin1String("fileread")) {
        engine = eeFileRead;
        setEncoding();
        return true;
    }
    if (head == QLatin1String("stream")) {
        engine = eeStreamReader;
        setEncoding();
        return true;
    }
    // Compared as a whole: a suffix after a dot is not accepted for this engine, and the encoding
    // stays as it was.
    if (v == QLatin1String("memorymap")) {
        engine = eeMemoryMap;
        return true;
    }
    return false;
}

// A name that is not known gives eeCx, the same engine as a missing attribute, so a misspelt name
// raises no error.
impEngine workbookEngine(const QString &value)
{
    const QString v = LowerAZ(value);
    if (v == QLatin1String("xlsrw"))
        return eeXlsRW;
    if (v == QLatin1String("auto"))
        return eeAuto;
    return eeCx;
}

} // namespace

// Sets the file type, the engine and the settings that hang on them. The type branch must run
// before the reconcile and removenulls checks further down, because they test the engine it chose.
void TImpFilterReader::readFilter(const xml_node &f)
{
    if (!has(f, "type"))
        throw E(QStringLiteral("Type de fichier non défini : <filter type=\"???\">"));
    const QString type = LowerAZ(attr(f, "type"));
    if (type == QLatin1String("xls")) {
        m_imp.FileType = ftExcel;
        if (m_imp.Transformers.Count() > 0)
            throw E(QStringLiteral("Les transformers ne sont pas admis pour les formats Excel"));
        m_imp.Engine = has(f, "engine") ? workbookEngine(attr(f, "engine")) : eeCx;
    } else if (type == QLatin1String("csv")) {
        m_imp.FileType = ftCSV;
        // The result is ignored on purpose of the defaults: without the attribute, or with a value
        // textEngine does not know, the importer keeps the engine and encoding it already had.
        if (has(f, "engine"))
            textEngine(attr(f, "engine"), m_imp.Engine, m_imp.Encoding);
        m_imp.xlsEngine = has(f, "xlsengine") ? workbookEngine(attr(f, "xlsengine")) : eeCx;
        if (!has(f, "delim"))
            throw E(QStringLiteral("Pas de délimiteur indiqué pour un import CSV"));
        const QString d = attr(f, "delim");
        // Emptied first, so that candidates are present after the "auto" form alone.
        m_imp.PossibleDelim.clear();
        // A dollar sign and two decimal digits give a character code: "$59" is the semicolon and
        // "$09" the tab. "$00" fails the test for a positive number and falls to the last branch,
        // which takes the "$" itself as delimiter.
        if (d.size() == 3 && d.startsWith(QLatin1Char('$')) && StrToIntZero(d.mid(1)) > 0) {
            m_imp.csvDelim = QChar(StrToIntZero(d.mid(1)));
        } else if (d == QLatin1String("tab") || d == QLatin1String("\\t")) {
            m_imp.csvDelim = QChar(9);
        } else if (d.startsWith(QLatin1String("auto"))) {
            m_imp.csvDelim = QChar(0);
            // Skips "auto" and one character after it, whatever that is: "auto:;|" leaves the
            // candidates ";|", and plain "auto" leaves none. The delimiter itself is 0 here, as it
            // is for an empty delim.
            m_imp.PossibleDelim = d.mid(5);
        } else if (d.isEmpty()) {
            m_imp.csvDelim = QChar(0);
        } else {
            // Further characters are ignored, so a delimiter is a single character.
            m_imp.csvDelim = d.at(0);
        }
        // Three cases: a missing attribute means the double quote, an empty one means that there
        // is no quoting character, and otherwise the first character is used.
        if (!has(f, "strsep"))
            m_imp.strsep = QChar(u'"');
        else if (attr(f, "strsep").isEmpty())
            m_imp.strsep.reset();
        else
            m_imp.strsep = attr(f, "strsep").at(0);
    } else if (type == QLatin1String("fix")) {
        m_imp.FileType = ftFix;
        if (has(f, "engine"))
            textEngine(attr(f, "engine"), m_imp.Engine, m_imp.Encoding);
        else
            m_imp.Engine = eeMemoryMap;
    } else {
        throw E(QStringLiteral("Type de fichier inconnu : %1").arg(type));
    }

    if (has(f, "maxheader"))
        m_imp.MaxHeader = number(f, "maxheader");
    if (has(f, "reconcile")) {
        // The presence of the attribute is what counts: reconcile="0" is refused too when the
        // engine is another one. The same holds for removenulls.
        if (m_imp.Engine != eeFileRead)
            throw E(QStringLiteral("reconcile ne fonctionne qu'avec le moteur \"fileread\""));
        m_imp.ReconcileLines = flag(f, "reconcile");
    }
    if (has(f, "removenulls")) {
        if (m_imp.Engine != eeFileRead)
            throw E(QStringLiteral("removenulls ne fonctionne qu'avec le moteur \"fileread\""));
        m_imp.RemoveNulls = flag(f, "removenulls");
        m_imp.Log(QStringLiteral("  WARNING: removenulls might not work as expected"));
    }
    // These two are assigned in any case, so a missing attribute switches them off, whereas a
    // missing maxheader or reconcile keeps the importer's value.
    m_imp.Unquote = flag(f, "unquote");
    m_imp.FirstMatchingZoneOnly = flag(f, "firstmatchingzoneonly");
}

// Reads one zone element, its columns, fields, conditions and scripts. For a clone, the attributes
// present in the element replace what was copied and the others stay; several attributes that are
// mandatory elsewhere may then be missing.
void TImpFilterReader::readZone(const xml_node &node)
{
    // The zone is in the list from here on, which is why the search below has to skip it. Its type
    // stays ztData unless the zone belongs to the level "none".
    TImpZone *zone = m_imp.Zones.AddNew(&m_imp);
    zone->fZoneType = ztData;

    auto earlier = [&](auto pred) -> TImpZone * {
        for (TImpZone *z : m_imp.Zones) {
            if (z != zone && pred(*z))
                return z;
        }
        return nullptr;
    };

    if (has(node, "name")) {
        const QString name = attr(node, "name");
        const QString up = UpperAZ(name);
        // Names must differ by more than ASCII case: "Body" and "BODY" clash. References are
        // stricter, as clone and parent compare the name exactly. Zones without a name share the
        // placeholder and are not tested.
        if (earlier([&](const TImpZone &z) { return UpperAZ(z.fname) == up; }))
            throw E(QStringLiteral("Zone %1 redeclared").arg(name));
        zone->fname = name;
    } else {
        zone->fname = QStringLiteral("*noname*");
    }
    const QString &zn = zone->fname;

    // Done before the other attributes are read, since copying later would overwrite them. When
    // both attributes are present, clone wins and the helpers are copied too.
    if (has(node, "clone") || has(node, "clonenohelper")) {
        const bool withHelpers = has(node, "clone");
        const QString source = attr(node, withHelpers ? "clone" : "clonenohelper");
        TImpZone *src = earlier([&](const TImpZone &z) { return z.fname == source; });
        if (!src)
            throw E(
                QStringLiteral("Zone %1 : %2=%3 : zone inconnue")
                    .arg(zn,
                         withHelpers ? QStringLiteral("clone") : QStringLiteral("clonenohelper"),
                         source));
        zone->CloneFrom(*src, withHelpers);
    }

    if (has(node, "level")) {
        const QString level = attr(node, "level");
        zone->fLevel = m_imp.Levels.FindLevel(level);
        if (!zone->fLevel)
            throw E(QStringLiteral("Niveau incorrect pour la zone %1 : %2").arg(zn, level));
    } else if (!zone->fIsClone) {
        throw E(QStringLiteral("Zone sans attribut \"level\" : %1").arg(zn));
    }
    // A clone may come without a level attribute, so the pointer is tested before use.
    if (zone->fLevel)
        zone->fLevel->AtLeastOneZoneForThisLevel = true;
    // The type attribute is looked at for the level "none" only; on other levels it has no effect.
    // It is mandatory there, except for a clone, which without it keeps the type it already has.
    if (zone->fLevel && zone->fLevel->fname == QLatin1String("none") &&
        (has(node, "type") || !zone->fIsClone)) {
        if (!has(node, "type"))
            throw E(QStringLiteral("Manque le \"type\" pour la zone 0 %1").arg(zn));
        const QString type = attr(node, "type");
        if (type == QLatin1String("sheetswitch"))
            zone->fZoneType = ztSheetSwitch;
        else if (type == QLatin1String("table"))
            zone->fZoneType = ztTable;
        else if (type == QLatin1String("none"))
            zone->fZoneType = ztNone;
        else
            throw E(QStringLiteral("Type de zone \"%1\" inconnu, zone %2").arg(type, zn));
    }

    readZoneColumns(node, zone);

    if (has(node, "parent")) {
        const QString parent = attr(node, "parent");
        // The search covers the zones read so far and this zone itself, which is already in the
        // list. A zone can thus name itself as its parent, a case that FindFieldInZoneTree
        // provides for.
        zone->fParent = m_imp.Zones.FindFirst([&](const TImpZone &z) { return z.fname == parent; });
        if (!zone->fParent)
            throw E(QStringLiteral("parent non trouvée pour la zone %1").arg(zn));
    }
    if (has(node, "zonegroup"))
        zone->fZoneGroupIdentifier = attr(node, "zonegroup");

    // Fields go before the newrec elements, whose conditions look up their field among those of
    // the zone.
    for (const xml_node &field : node.children("field"))
        readField(field, zone);
    for (const xml_node &newrec : node.children("newrec"))
        readNewrec(newrec, zone);
    if (const xml_node onpost = node.child("onpost"))
        zone->OnPostProg =
            compile(QStringLiteral("la zone %1.OnPost").arg(zn), elementText(onpost));
    if (const xml_node onopen = node.child("onopen"))
        zone->OnOpenProg =
            compile(QStringLiteral("la zone %1.OnOpen").arg(zn), elementText(onopen));
    // Tested on the list and not on the element: an empty newrec element does not satisfy it. A
    // zone that should open no record by itself must say so with a condition of type "never".
    if (zone->fNewrecConditions.Count() == 0)
        throw E(QStringLiteral("Il manque une newrec condition pour la zone %1").arg(zn));
}

// Reads where a zone is found and when it is active. The checks come before the decoding because
// the decoders do not report errors: a form they do not know would simply give 0.
void TImpFilterReader::readZoneColumns(const xml_node &node, TImpZone *zone)
{
    const QString &zn = zone->fname;
    // Read before col, since col="auto" requires it. That test looks at the member and not the
    // attribute, so an expression the zone already has is enough.
    if (has(node, "ghregex"))
        zone->fghregex = attr(node, "ghregex");
    if (has(node, "col")) {
        const QString col = attr(node, "col");
        // The text is kept beside the decoded start. An empty col replaces the text but leaves the
        // start unchanged.
        zone->fCol = col;
        if (!col.isEmpty()) {
            if (col == QLatin1String("auto") && zone->fghregex.isEmpty())
                throw E(
                    QStringLiteral("\"ghregex\" obligatoire pour col=\"auto\", zone %1").arg(zn));
            if (col.startsWith(QLatin1Char('-')))
                throw E(QStringLiteral("\"col\" ne peut pas commencer par un tiret \"-\", zone %1")
                            .arg(zn));
            if (col.startsWith(QLatin1Char('+')))
                throw E(QStringLiteral(
                            "Une zone ne peut pas avoir un \"col\" commençant par \"+\" (zone %1)")
                            .arg(zn));
            zone->fStart = DecodeZoneCol(col).start;
        }
    }
    if (has(node, "subzone")) {
        const QString sub = attr(node, "subzone");
        zone->fSubZone = m_imp.SubZones.FindsubZoneByName(sub);
        if (!zone->fSubZone)
            throw E(QStringLiteral("zone %1 : subzone %2 inconnue").arg(zn, sub));
    }
    if (has(node, "isactivecol")) {
        const QString col = attr(node, "isactivecol");
        zone->fIsActiveCol = col;
        // A zone cannot use "auto" here, although a field can when it has a ghregex.
        if (col == QLatin1String("auto"))
            throw E(QStringLiteral("IsActiveCol ne peut pas être \"auto\", zone %1").arg(zn));
        if (col.startsWith(QLatin1Char('-')))
            throw E(
                QStringLiteral("\"isactivecol\" ne peut pas commencer par un tiret \"-\", zone %1")
                    .arg(zn));
        if (col.startsWith(QLatin1Char(',')))
            throw E(QStringLiteral("\"isactivecol\" ne peut pas commencer par une virgule, zone %1")
                        .arg(zn));
        if (col.startsWith(QLatin1Char('+')))
            throw E(
                QStringLiteral("IsActiveCol ne peut pas commencer par un \"+\", zone %1").arg(zn));
        // Presence is required, not content: an empty isactiveregex passes. The regex and the row
        // delta are stored even when the column text is empty.
        if (!has(node, "isactiveregex"))
            throw E(QStringLiteral("Il manque isactiveregex=\"\" pour la zone %1").arg(zn));
        if (!col.isEmpty()) {
            const ColumnRef r = DecodeIsActiveCol(col);
            zone->fIsActiveStart = r.start;
            zone->fIsActiveLength = r.length;
        }
        zone->fIsActiveRegex = attr(node, "isactiveregex");
        // A missing attribute gives 0.
        zone->fIsActiveRowDelta = number(node, "isactiverowdelta");
    }
}

// Finds or creates the field, links it to its definition, then applies attributes and helpers. In
// a clone, naming a field that already exists amends it: attributes in the element replace the old
// ones, and new helpers are added after the existing ones unless clearhelpers removes those first.
// Elsewhere the second mention is an error.
void TImpFilterReader::readField(const xml_node &node, TImpZone *zone)
{
    const QString &zn = zone->fname;
    if (!has(node, "name"))
        throw E(QStringLiteral("Champ sans nom dans la zone %1").arg(zn));
    const QString name = attr(node, "name");
    TImpZoneField *field = zone->FindFieldByName(name);
    if (field) {
        if (!zone->fIsClone)
            throw E(QStringLiteral("Zone %1 : champ %2 redéclaré").arg(zn, name));
        if (flag(node, "clearhelpers"))
            field->fHelpers.Clear();
    } else {
        const QString lname = LowerAZ(name);
        // Held by owned until the zone's list takes it over, so the throws before that point
        // release it. The raw pointer stays valid across the move, because the object itself does
        // not change its place.
        auto owned = std::make_unique<TImpZoneField>();
        field = owned.get();
        // Fields of a table zone are not declared by the host, so the element must give a type and
        // the definition is made here.
        if (zone->fZoneType == ztTable) {
            if (!has(node, "type"))
                throw E(QStringLiteral("Zone %1 : manque un type pour le champ %2").arg(zn, lname));
            const QString type = LowerAZ(attr(node, "type"));
            impFieldType ft = iftString;
            int length = 0;
            if (type == QLatin1String("str")) {
                ft = iftString;
                // Missing, 0 and unreadable lengths all end as 200.
                length = has(node, "length") ? number(node, "length") : 200;
                if (length == 0)
                    length = 200;
            } else if (type == QLatin1String("int")) {
                ft = iftInteger;
            } else if (type == QLatin1String("flt")) {
                ft = iftFloat;
            } else if (type == QLatin1String("dat")) {
                ft = iftDate;
            } else if (type == QLatin1String("boo")) {
                ft = iftBoolean;
            } else {
                throw E(QStringLiteral("Zone %1 : type inconnu \"%2\" pour le champ %3")
                            .arg(zn, type, lname));
            }
            // The zone name is put in front, so that tables can have fields of the same name:
            // field Code of zone Rates is registered as "rates.code".
            field->fFieldDef = m_imp.AddFieldDef(nullptr, LowerAZ(zn) + QLatin1Char('.') + lname,
                                                 ft, static_cast<void *>(nullptr), length);
        }
        field->fZone = zone;
        zone->fFields.Add(std::move(owned));
        // The loop does not stop at a match. On an ordinary level, a definition of the same name
        // at another level raises, even after a fitting one was found, so a field name used there
        // must belong to one level. On the level "none" any level will do and the last match
        // stays.
        for (TImpFieldDef *def : m_imp.FieldDefs) {
            if (def->fname != lname)
                continue;
            const bool noneLevel = zone->fLevel && zone->fLevel->fname == QLatin1String("none");
            if (noneLevel || def->flevel == zone->fLevel)
                field->fFieldDef = def;
            else
                throw E(QStringLiteral("Niveau incorrect pour le champ %1 dans la zone %2")
                            .arg(lname, zn));
        }
        if (!field->fFieldDef)
            throw E(QStringLiteral("Champ %1 inconnu (zone %2)").arg(lname, zn));
    }
    // Attributes go first: many helpers and checks set ReadAsString, which a readasstring="0" read
    // after them would undo.
    readFieldAttributes(node, zone, field);
    for (const xml_node &helper : node.children("helper"))
        readHelper(helper, zone, field);
}

// Applies the attributes that are present and leaves the other members alone, which is what lets a
// field of a clone be changed in part. The order inside matters as well: ghregex comes before the
// "auto" tests, and readasstring before the forced and default values.
void TImpFilterReader::readFieldAttributes(const xml_node &node, TImpZone *zone,
                                           TImpZoneField *field)
{
    const QString &zn = zone->fname;
    const QString &fn = field->fFieldDef->fname;

    if (has(node, "ghregex"))
        field->fghregex = attr(node, "ghregex");

    if (has(node, "col")) {
        const QString col = attr(node, "col");
        field->fCol = col;
        if (!col.isEmpty()) {
            if (col == QLatin1String("auto") && field->fghregex.isEmpty())
                throw E(QStringLiteral("\"ghregex\" obligatoire pour col=\"auto\", zone %1.%2")
                            .arg(zn, fn));
            // A sign alone is refused, while "+2" or "-2" is a valid relative column.
            if (col == QLatin1String("-"))
                throw E(QStringLiteral(
                            "\"col\" commençant par \"-\" doit être suivi d'un nombre, champ %1.%2")
                            .arg(zn, fn));
            if (col == QLatin1String("+"))
                throw E(QStringLiteral(
                            "\"col\" commençant par \"+\" doit être suivi d'un nombre, champ %1.%2")
                            .arg(zn, fn));
            if (col.startsWith(QLatin1Char(',')))
                throw E(QStringLiteral("\"col\" ne peut pas commencer par une virgule, champ %1.%2")
                            .arg(zn, fn));
            const ColumnRef r = DecodeFieldCol(col);
            // For the relative and composite forms this is a mere marker of 0 or less; the number
            // or names behind it remain in fCol.
            field->fOriginalStart = r.start;
            field->fLength = r.length;
        }
    } else if (!zone->fIsClone) {
        throw E(QStringLiteral("Il manque \"col=...\" zone %1, champ %2").arg(zn, fn));
    }

    if (has(node, "subzone")) {
        const QString sub = attr(node, "subzone");
        field->fSubZone = m_imp.SubZones.FindsubZoneByName(sub);
        if (!field->fSubZone)
            throw E(QStringLiteral("zone %1, champ %2 : subzone %3 inconnue").arg(zn, fn, sub));
    }

    if (has(node, "isactivecol")) {
        const QString col = attr(node, "isactivecol");
        field->fIsActiveCol = col;
        if (col == QLatin1String("auto") && field->fghregex.isEmpty())
            throw E(QStringLiteral(
                        "\"ghregex\" obligatoire pour isactivecol=\"auto\", zone %1, champ %2")
                        .arg(zn, fn));
        if (col.startsWith(QLatin1Char('-')))
            throw E(QStringLiteral(
                        "\"isactivecol\" ne peut pas commencer par un tiret \"-\", champ %1.%2")
                        .arg(zn, fn));
        if (col.startsWith(QLatin1Char(',')))
            throw E(
                QStringLiteral("\"isactivecol\" ne peut pas commencer par une virgule, champ %1.%2")
                    .arg(zn, fn));
        if (col.startsWith(QLatin1Char('+')))
            throw E(QStringLiteral("IsActiveCol ne peut pas commencer par un \"+\", champ %1.%2")
                        .arg(zn, fn));
        // As for zones, the expression must be present but may be empty.
        if (!has(node, "isactiveregex"))
            throw E(QStringLiteral("Il manque isactiveregex=\"\", champ %1.%2").arg(zn, fn));
        if (!col.isEmpty()) {
            const ColumnRef r = DecodeIsActiveCol(col);
            field->fIsActiveStart = r.start;
            field->fIsActiveLength = r.length;
        }
        field->fIsActiveRegex = attr(node, "isactiveregex");
        field->fIsActiveRowDelta = number(node, "isactiverowdelta");
    }

    if (has(node, "readasstring"))
        field->ReadAsString = flag(node, "readasstring");
    if (has(node, "sticky"))
        field->fIsSticky = flag(node, "sticky");
    // A default or forced value that the field's type cannot hold fails the filter, naming
    // the field, instead of leaving the field without the value the filter meant.
    auto typed = [&](const QString &AText, const char *AWhat) {
        const impFieldType type = field->fFieldDef->ftype;
        const auto bad = [&]() {
            return EConvertError(QStringLiteral("%1 incorrecte pour le champ %2.%3 : '%4'")
                                     .arg(QString::fromUtf8(AWhat), zn, fn, AText));
        };
        Variant value;
        try {
            value = TypedValue(AText, type);
        } catch (const std::exception &) {
            // Whatever the conversion raised is replaced by a message that names the zone, the
            // field and the text.
            throw bad();
        }
        // TypedValue reports an unreadable float or date by Null alone. Null is accepted here when
        // the text is the null word or blank, or when the type is iftNull: "abc" for a float field
        // fails, while "null" passes. An unknown boolean word has become false by now and is not
        // caught.
        if (value.isNull() && type != iftNull && LowerAZ(AText) != QLatin1String("null") &&
            !AText.trimmed().isEmpty())
            throw bad();
        return value;
    };
    // ReadAsString has the state it was given so far. A check or helper that sets it further on
    // does not change how this value is converted.
    if (has(node, "forcedvalue")) {
        const QString v = attr(node, "forcedvalue");
        if (LowerAZ(v) == QLatin1String("null"))
            field->forcedvalue = Variant::null();
        else if (field->ReadAsString)
            field->forcedvalue = Variant(v);
        else
            field->forcedvalue = typed(v, "Valeur forcée");
    }
    if (has(node, "defaultvalue")) {
        const QString v = attr(node, "defaultvalue");
        // In a field read as string, a default of "null" stays that text, whereas a forced value
        // of "null" becomes Null in either case.
        field->defaultvalue = field->ReadAsString ? Variant(v) : typed(v, "Valeur par défaut");
    }
    if (has(node, "optional"))
        field->Optional = flag(node, "optional");
    if (has(node, "excludezone"))
        field->fExcludeZone = flag(node, "excludezone");
    if (has(node, "keepcrlf")) {
        // Relies on readFilter having run. Here too presence counts, so keepcrlf="0" is refused
        // without reconcile.
        if (!m_imp.ReconcileLines)
            throw E(
                QStringLiteral("keepcrlf is only valid when reconcile=\"1\" : %1.%2").arg(zn, fn));
        field->keepcrlf = flag(node, "keepcrlf");
    }
    if (has(node, "fillbeforeheadersfound"))
        field->FillBeforeHeadersFound = flag(node, "fillbeforeheadersfound");
    if (has(node, "keytype")) {
        const QString kt = attr(node, "keytype");
        if (kt == QLatin1String("primary"))
            field->KeyType = ktPrimary;
        else if (kt == QLatin1String("unique"))
            field->KeyType = ktUnique;
        else if (kt == QLatin1String("fallback"))
            field->KeyType = ktFallback;
        else
            throw E(QStringLiteral("Invalid KeyType \"%1\" (valid are \"primary\", \"unique\" and "
                                   "\"fallback\") : %2.%3")
                        .arg(kt, zn, fn));
        if (has(node, "codetype"))
            field->fCodeType = attr(node, "codetype");
    } else if (has(node, "codetype")) {
        throw E(QStringLiteral("codetype \"%1\" indicated without KeyType : %2.%3")
                    .arg(attr(node, "codetype"), zn, fn));
    }
    if (has(node, "allowemptypkey"))
        field->AllowEmptyPKey = flag(node, "allowemptypkey");

    if (has(node, "checktype")) {
        const QString ct = attr(node, "checktype");
        if (ct == QLatin1String("regex"))
            field->fCheckType = ctRegex;
        else if (ct == QLatin1String("change"))
            field->fCheckType = ctChange;
        if (ct == QLatin1String("regex")) {
            if (!has(node, "checkregex"))
                throw E(QStringLiteral("Il manque \"checkregex\" pour le champ %1.%2").arg(zn, fn));
            field->fCheckRegex = attr(node, "checkregex");
            // The expression is matched against text, so the field must not be converted first.
            field->ReadAsString = true;
        }
        // Mandatory for either check type. The short forms further down (acceptif, ignoreif,
        // fatalifnot, fatalif) bring their own action and need no onfail.
        if (!has(node, "onfail"))
            throw E(QStringLiteral("Il manque l'action OnFail champ %1.%2").arg(zn, fn));
        const QString of = attr(node, "onfail");
        if (of == QLatin1String("null"))
            field->fOnFail = faNull;
        else if (of == QLatin1String("empty"))
            field->fOnFail = faEmpty;
        else if (of == QLatin1String("ignorerec"))
            field->fOnFail = faIgnoreRec;
        else if (of == QLatin1String("ignorezone"))
            field->fOnFail = faIgnoreZone;
        else if (of == QLatin1String("ignoretab"))
            field->fOnFail = faIgnoreTab;
        else if (of == QLatin1String("abortfile"))
            field->fOnFail = faAbortFile;
        else if (of == QLatin1String("fatalerror"))
            field->fOnFail = faFatalError;
        else
            throw E(QStringLiteral("OnFail : action iconnue %1, champ %2.%3").arg(of, zn, fn));
    }
    // A message given together with none of these attributes is ignored.
    const bool withMessage =
        has(node, "checktype") || has(node, "fatalifnot") || has(node, "fatalif");
    if (withMessage && has(node, "onfailmessage"))
        field->fOnFailMessage = attr(node, "onfailmessage");
    // Common part of the four short forms. They write the same members, so if several are present
    // the last one tested wins, in the order acceptif, ignoreif, fatalifnot, fatalif, and each
    // also replaces a checktype given above.
    auto check = [&](const QString &expression, impFailAction action) {
        field->fCheckType = ctRegex;
        field->fCheckRegex = expression;
        field->fOnFail = action;
        field->ReadAsString = true;
        if (action == faFatalError)
            field->fOnFailMessage =
                has(node, "onfailmessage") ? attr(node, "onfailmessage") : QStringLiteral("%s");
    };
    if (has(node, "acceptif"))
        check(attr(node, "acceptif"), faIgnoreRec);
    // The stored expression is the one a kept record satisfies: ignoreif="^X" is stored as "!^X"
    // with the action faIgnoreRec, so a value beginning with X drops the record.
    if (has(node, "ignoreif"))
        check(negated(attr(node, "ignoreif")), faIgnoreRec);
    if (has(node, "fatalifnot"))
        check(attr(node, "fatalifnot"), faFatalError);
    if (has(node, "fatalif"))
        check(negated(attr(node, "fatalif")), faFatalError);
    if (has(node, "saveif"))
        field->fSaveRegex = attr(node, "saveif");
}

// Adds one helper to the field, in document order. The type decides which further attributes are
// required, and when is required for all types. Helpers that work on text also set ReadAsString on
// the field, which affects the whole field and not just this helper.
void TImpFilterReader::readHelper(const xml_node &node, TImpZone *zone, TImpZoneField *field)
{
    TImpHelper *h = field->fHelpers.AddNew();
    h->fParentZoneField = field;
    const QString context = zone->fname + QLatin1Char('.') + field->fFieldDef->fname;

    if (!has(node, "type"))
        throw E(QStringLiteral("Helper sans \"type\" pour %1").arg(context));
    const QString kind = attr(node, "type");
    // Demands that the attribute is present, not that it has content. Callers that cannot use an
    // empty text must test for it, as pad does.
    auto need = [&](const char *name, const QString &message) {
        if (!has(node, name))
            throw E(message);
        return attr(node, name);
    };
    // Shared by regex, regexeval and regexelse; the last one alone asks for the additional "else"
    // text.
    auto regexKind = [&](impHelpersType t, bool withElse) {
        h->fType = t;
        h->fFind = need("find",
                        QStringLiteral("Helper %1 sans attribut \"find\" : %2").arg(kind, context));
        h->fReplace =
            need("replace",
                 QStringLiteral("Helper %1 sans attribut \"replace\" : %2").arg(kind, context));
        if (withElse)
            h->fReplaceElse = need(
                "else", QStringLiteral("Helper %1 sans attribut \"else\" : %2").arg(kind, context));
        field->ReadAsString = true;
    };
    auto pad = [&](impHelpersType t) {
        h->fType = t;
        const QString fill =
            need("fill", QStringLiteral("Manque l'attribut \"fill\" pour le helper \"%1\" pour %2")
                             .arg(kind, context));
        // at(0) below needs at least one character. Any further ones are ignored, so fill="0x"
        // pads with "0".
        if (fill.isEmpty())
            throw E(QStringLiteral("L'attribut \"fill\" est vide pour le helper \"%1\" pour %2")
                        .arg(kind, context));
        h->fPadChar = fill.at(0);
        // A length that is no number gives 0 and raises no error.
        h->fPadLength = StrToIntZero(need(
            "length", QStringLiteral("Manque l'attribut \"length\" pour le helper \"%1\" pour %2")
                          .arg(kind, context)));
        field->ReadAsString = true;
    };
    auto plain = [&](impHelpersType t, bool asText) {
        h->fType = t;
        if (asText)
            field->ReadAsString = true;
    };

    if (kind == QLatin1String("regex")) {
        regexKind(htRegex, false);
    } else if (kind == QLatin1String("lowercase")) {
        plain(htLower, true);
    } else if (kind == QLatin1String("uppercase")) {
        plain(htUpper, true);
    } else if (kind == QLatin1String("trim")) {
        plain(htTrim, true);
    } else if (kind == QLatin1String("round2")) {
        // Rounding works on a number, so the field keeps its normal conversion, unlike with the
        // text helpers.
        plain(htRound2, false);
    } else if (kind == QLatin1String("round8")) {
        plain(htRound8, false);
    } else if (kind == QLatin1String("eval")) {
        plain(htEval, true);
    } else if (kind == QLatin1String("regexeval")) {
        regexKind(htRegexEval, false);
    } else if (kind == QLatin1String("regexelse")) {
        regexKind(htRegexElse, true);
    } else if (kind == QLatin1String("userdefined")) {
        h->fType = htUserDefined;
        h->fUDName =
            need("udname",
                 QStringLiteral("Helper userdefined sans attribut \"udname\" : %1").arg(context));
    } else if (kind == QLatin1String("lookup")) {
        h->fType = htLookup;
        const QString name = need(
            "lookup", QStringLiteral("Helper lookup sans attribut \"lookup\" : %1").arg(context));
        // Resolved to the table while loading, so a wrong name fails the filter here and not
        // during an import. This needs readLookups to have run.
        h->fLookup = m_imp.LookupTables.FindByName(name);
        if (!h->fLookup)
            throw E(QStringLiteral("Helper lookup %1 : table de lookup %2 non trouvée")
                        .arg(context, name));
        h->fKeepIfLookupFail = flag(node, "keep");
        field->ReadAsString = true;
    } else if (kind == QLatin1String("split")) {
        h->fType = htSplit;
        h->fSplitChars =
            need("splitchars",
                 QStringLiteral("Manque l'attribut \"splitchars\" pour le helper \"split\" pour %1")
                     .arg(context));
        // Kept as text and not checked here, unlike the length of the pad helpers.
        h->fSplitCount = need(
            "count", QStringLiteral("Manque l'attribut \"count\" pour le helper \"split\" pour %1")
                         .arg(context));
        h->fSplitDefaultTo1 = flag(node, "defaultto1");
        field->ReadAsString = true;
    } else if (kind == QLatin1String("lpad")) {
        pad(htLeftPad);
    } else if (kind == QLatin1String("rpad")) {
        pad(htRightPad);
    } else if (kind == QLatin1String("concat")) {
        h->fType = htConcat;
        const QString add =
            need("addfield", QStringLiteral("Attribute \"addfield\" is missing for helper \"%1\" "
                                            "pour %2")
                                 .arg(kind, context));
        // Fields are added one by one, so addfield cannot name a field that stands further down in
        // the zone, unless the zone already had it as a clone.
        h->fSecondZoneField = zone->FindFieldByName(add);
        if (!h->fSecondZoneField)
            throw E(QStringLiteral("Unknown \"addfield\" field \"%1\" for %2").arg(add, context));
        // The separator is optional; without it the stored text is empty. It shares the member
        // that the regex helpers use for their replacement.
        h->fReplace = attr(node, "separator");
        field->ReadAsString = true;
    } else if (kind == QLatin1String("code")) {
        h->fType = htCode;
        h->OnHlpProg =
            compile(QStringLiteral("le helper \"code\" de ") + context, elementText(node));
    } else if (kind == QLatin1String("log")) {
        h->fType = htLog;
        h->fLogPrefix = attr(node, "prefix");
    } else if (kind == QLatin1String("tablelookup")) {
        // The names are stored without a check: the tables themselves are not created until
        // finishZones, after all zones have been read. A misspelt table name therefore does not
        // stop the load.
        h->fType = htTableLookup;
        h->fTable = need(
            "table",
            QStringLiteral("Helper TableLookup: manque l'attribut \"table\" : %1").arg(context));
        h->fKeyField =
            need("key",
                 QStringLiteral("Helper TableLookup: manque l'attribut \"key\" : %1").arg(context));
        h->fValueField = need(
            "value",
            QStringLiteral("Helper TableLookup: manque l'attribut \"value\" : %1").arg(context));
    } else {
        throw E(QStringLiteral("Type de helper inconnu \"%1\" pour %2").arg(kind, context));
    }

    if (!has(node, "when"))
        throw E(QStringLiteral("Helper sans \"when\" pour %1").arg(context));
    // Compared exactly, in lower case. Each type can be combined with each of the five moments; no
    // combination is refused here.
    const QString when = attr(node, "when");
    if (when == QLatin1String("afterheaderread"))
        h->fWhen = hwAfterHeaderRead;
    else if (when == QLatin1String("afterread"))
        h->fWhen = hwAfterRead;
    else if (when == QLatin1String("beforepost"))
        h->fWhen = hwBeforePost;
    else if (when == QLatin1String("beforecheckactive"))
        h->fWhen = hwBeforeCheckActive;
    else if (when == QLatin1String("userdefined"))
        h->fWhen = hwUserDefined;
    else
        throw E(QStringLiteral("Helper.when \"%1\" inconnu pour %2").arg(when, context));
}

// Adds conditions to a zone. The zone holds a single operator, so when it has several newrec
// elements their conditions add up and the operator of the last one applies to them all.
void TImpFilterReader::readNewrec(const xml_node &node, TImpZone *zone)
{
    const QString &zn = zone->fname;
    const QString op = has(node, "operator") ? attr(node, "operator") : QStringLiteral("and");
    if (op == QLatin1String("and"))
        zone->fNewrecOperator = nroAnd;
    else if (op == QLatin1String("or"))
        zone->fNewrecOperator = nroOr;
    else
        throw E(QStringLiteral("newrec operator doit être \"and\" ou \"or\", zone %1").arg(zn));

    for (const xml_node &c : node.children("condition")) {
        TImpNewrecCondition *cond = zone->fNewrecConditions.AddNew();
        if (!has(c, "type"))
            throw E(QStringLiteral("Il manque un attribut \"type\" à une newrec condition, zone %1")
                        .arg(zn));
        const QString type = attr(c, "type");
        // Cleared for always, never and everynthline, which do not look at a field. If such a
        // condition names a field all the same, the name must still be a known one.
        bool needsField = true;
        if (type == QLatin1String("regex")) {
            cond->fType = nrctRegex;
        } else if (type == QLatin1String("always")) {
            cond->fType = nrctAlways;
            needsField = false;
        } else if (type == QLatin1String("never")) {
            cond->fType = nrctNever;
            needsField = false;
        } else if (type == QLatin1String("change")) {
            cond->fType = nrctChange;
        } else if (type == QLatin1String("empty")) {
            cond->fType = nrctEmpty;
        } else if (type == QLatin1String("notempty")) {
            cond->fType = nrctNotEmpty;
        } else if (type == QLatin1String("everynthline")) {
            cond->fType = nrctEveryNthLine;
            needsField = false;
        } else {
            throw E(QStringLiteral("type inconnu pour la newrec condition, zone %1").arg(zn));
        }
        if (cond->fType == nrctRegex) {
            if (!has(c, "regex"))
                throw E(QStringLiteral(
                            "Il manque l'attribut \"regex\" pour la newrec condition, zone %1")
                            .arg(zn));
            cond->fregex = attr(c, "regex");
        }
        if (has(c, "field")) {
            // Lowered because definition names are kept in lower case. Fields of the zone alone
            // are searched, not those of its parents.
            const QString fname = LowerAZ(attr(c, "field"));
            cond->fField = zone->fFields.FindFirst(
                [&](const TImpZoneField &f) { return f.fFieldDef && f.fFieldDef->fname == fname; });
            if (!cond->fField)
                throw E(QStringLiteral("Champ inconnu pour Newrec condition, zone %1").arg(zn));
        } else if (needsField) {
            throw E(
                QStringLiteral("Il manque un attribut \"field\" à une newrec condition, zone %1")
                    .arg(zn));
        }
        if (cond->fType == nrctEveryNthLine) {
            // The run divides by the period: a missing or non-positive one is refused here.
            cond->NthLineModulo = number(c, "nthline");
            if (cond->NthLineModulo <= 0)
                throw E(QStringLiteral("La newrec condition \"everynthline\" doit avoir un "
                                       "\"nthline\" supérieur à 0, zone %1")
                            .arg(zn));
        }
    }
}

// Reads the scripts for the start and the end of a file. Each assignment replaces the one before,
// so the last on_eof and the last on_bof in the document take effect. The earlier ones are
// compiled too, and an error in them still fails the load.
void TImpFilterReader::readFileScripts(const xml_node &root)
{
    for (const xml_node &zones : root.children("zones")) {
        for (const xml_node &eof : zones.children("on_eof"))
            m_imp.OnEOFProg = compile(QStringLiteral("EOF"), elementText(eof));
    }
    for (const xml_node &zones : root.children("zones")) {
        for (const xml_node &bof : zones.children("on_bof"))
            m_imp.OnBOFProg = compile(QStringLiteral("BOF"), elementText(bof));
    }
}

// Derives what depends on complete zones: whether a zone has fields the host can store, and the
// in-memory table behind each table zone.
void TImpFilterReader::finishZones()
{
    for (TImpZone *zone : m_imp.Zones) {
        zone->fHasStorableFields = false;
        for (TImpZoneField *f : zone->fFields) {
            // A definition counts as storable when the host gave it a link or a target field name;
            // one such field is enough for the zone.
            if (f->fFieldDef && (f->fFieldDef->fFieldLink || !f->fFieldDef->fFieldName.isEmpty()))
                zone->fHasStorableFields = true;
        }
        // A table zone without fields gets no table, as there would be no columns to create.
        if (zone->fZoneType != ztTable || zone->fFields.Count() == 0)
            continue;
        TImpTable *table = m_imp.Tables.AddNew();
        table->fname = zone->fname;
        for (TImpZoneField *f : zone->fFields) {
            const impFieldType t = f->fFieldDef->ftype;
            // Columns are added in the order of the fields, under the name and type of the
            // definition.
            table->vt.AddColumn(f->fFieldDef->fname, t, t == iftString ? 200 : 0);
        }
        zone->fImpTable = table;
    }
}
