/*
 * Implements the routines that import scripts call to read and write fields, globals and options,
 * use lookup tables, apply regular expressions and stop parts of the import. Names are lowered and
 * their first character picks the source: "%" a global, "+" an option to read, "#" a level,
 * otherwise a field found from the current zone. Reading is lenient about fields, giving an empty
 * value for an unknown or wrongly typed one, while writing raises EImporterException. All of it
 * works on RunningImporter and CurrentZone, which must be set before a script runs.
 */
#include "import_engine/impscriptroutines.h"

#include "import_engine/eimporterexception.h"
#include "import_engine/timpfielddef.h"
#include "import_engine/timplevel.h"
#include "import_engine/timporter.h"

#include "shared/rudid32.h"

#include <QHash>
#include <QRegularExpression>

#include <unordered_set>

// The importer that the routines act on. It is a plain pointer with no ownership, and a routine
// that needs it raises an error while it is null.
TImporter *RunningImporter = nullptr;
// The starting point for looking up unprefixed field names. The execute functions set it before a
// script starts, codeReload moves it, and it is null during file scripts.
TImpZone *CurrentZone = nullptr;
// Carries the value of a helper's script between ExecuteCodeHelper and its hooks.
Variant HelperValue;

namespace {

TImporter &engine()
{
    if (!RunningImporter)
        throw EImporterException(QStringLiteral("No import is running"));
    return *RunningImporter;
}

// The routine's name serves the error message alone, so the script's writer can see which call
// needed a zone.
TImpZone &currentZone(const char *routine)
{
    if (!CurrentZone)
        throw EImporterException(QStringLiteral("%1: no current zone").arg(QLatin1String(routine)));
    return *CurrentZone;
}

// Does not return: callers go on after it as if the types matched.
void typeError(const QString &AName, impFieldType AWanted, impFieldType AActual)
{
    throw EImporterException(QStringLiteral("Type de champ incorrect pour %1. Attendu : %2, "
                                            "Effectif : %3")
                                 .arg(AName, FieldTypeName(AWanted), FieldTypeName(AActual)));
}

// Takes the name without its "%" and already lowered. The type must match exactly, with no
// conversion between, say, integer and float; writeGlobal depends on this to store through the
// right kind of pointer.
TImpGlobalField &globalField(const QString &ALowerName, impFieldType AWanted)
{
    TImpGlobalField *g = engine().GlobalFields.findByName(ALowerName);
    if (!g)
        throw EImporterException(QStringLiteral("Champ global inconnu : %1").arg(ALowerName));
    if (g->ftype != AWanted)
        typeError(ALowerName, AWanted, g->ftype);
    return *g;
}

// The same strict rule for options, whose name comes without its "+". The routines here read
// options but do not write them.
TImpOption &option(const QString &ALowerName, impFieldType AWanted)
{
    TImpOption *o = engine().Options.findByName(ALowerName);
    if (!o)
        throw EImporterException(QStringLiteral("Option inconnue : %1").arg(ALowerName));
    if (o->ftype != AWanted)
        throw EImporterException(
            QStringLiteral("Type inconnu pour l'option %1. Attendu : %2, effectif : %3")
                .arg(ALowerName, FieldTypeName(AWanted), FieldTypeName(o->ftype)));
    return *o;
}

// The value of a global value or option of type AType, or Null when it holds none.
Variant prefixedValue(const QString &AName, impFieldType AType)
{
    // Drops the one prefix character, so "%total" looks up the global "total". Whatever does not
    // start with "%" is taken as an option, so callers must check isPrefixed first.
    if (AName.startsWith(QLatin1Char('%')))
        return globalField(AName.mid(1), AType).ReadValue();
    return option(AName.mid(1), AType).value;
}

bool isPrefixed(const QString &AName)
{
    return AName.startsWith(QLatin1Char('%')) || AName.startsWith(QLatin1Char('+'));
}

// Expects the level name without "#"; the whole name is there just for the message. A missing
// level raises an error, unlike a missing field, which the read routines treat as empty.
TImpLevel &level(const QString &ALevelName, const QString &AWholeName, const char *routine)
{
    TImpLevel *l = engine().Levels.FindLevel(ALevelName);
    if (!l)
        throw EImporterException(QStringLiteral("%1: unknown level \"#%2\" (wanted \"%3\")")
                                     .arg(QLatin1String(routine), ALevelName, AWholeName));
    return *l;
}

// Which of a field's remembered values a name asks for through the part after its dot.
enum class Qualifier { Current, Old, LastLine, LastNonEmpty };

// Compares lower-case words, so the name must have been lowered before. An unknown word is no
// error: "qty.other" reads the current value, just as "qty" does.
Qualifier qualifier(const QString &AText)
{
    if (AText == QLatin1String("old"))
        return Qualifier::Old;
    if (AText == QLatin1String("lastline"))
        return Qualifier::LastLine;
    if (AText == QLatin1String("lastnonempty"))
        return Qualifier::LastNonEmpty;
    return Qualifier::Current;
}

// Returns a reference into the field, so the result is valid only as long as the field keeps that
// value. Where "lastnonempty" is not allowed it falls back to the current value: GetString honours
// it, GetInteger does not.
const Variant &chosenValue(const TImpZoneField &f, Qualifier q, bool lastNonEmptyAllowed)
{
    switch (q) {
    case Qualifier::Old:
        return f.OldValue;
    case Qualifier::LastLine:
        return f.LastLineValue;
    case Qualifier::LastNonEmpty:
        if (lastNonEmptyAllowed)
            return f.LastNonEmptyValue;
        break;
    case Qualifier::Current:
        break;
    }
    return f.Value;
}

// A null field means that the name was not found; the caller decides whether that matters.
struct FieldRef
{
    TImpZoneField *field = nullptr;
    Qualifier qualifier = Qualifier::Current;
};

// A field name of a read routine: "field[.qualifier]" of the current zone tree, or, where
// allowed, "#level.field[.qualifier]".
FieldRef readField(const QString &AName, bool levelAllowed, const char *routine)
{
    QString name;
    QString rest;
    // Splits twice: "#head.ref.old" gives the level "head" and the rest "ref.old", then the field
    // "ref" and the qualifier "old".
    if (levelAllowed && AName.startsWith(QLatin1Char('#'))) {
        QString levelName;
        SplitZoneFieldName(AName.mid(1), levelName, rest);
        const TImpLevel &l = level(levelName, AName, routine);
        QString q;
        SplitZoneFieldName(rest, name, q);
        return {FindLevelZoneField(&engine(), &l, name), qualifier(q)};
    }
    SplitZoneFieldName(AName, name, rest);
    // Needs a current zone, unlike the "#" form above, which finds its zones through the level.
    return {FindFieldInZoneTree(&currentZone(routine), name), qualifier(rest)};
}

// The shared rule of the four typed read routines other than GetString.
Variant readTyped(const QString &ANameIn, impFieldType AType, const char *routine)
{
    const QString name = LowerAZ(ANameIn);
    // A name of nothing but characters that TrimControls removes counts as no name and reads as
    // Null.
    if (TrimControls(name).isEmpty())
        return Variant::null();
    if (isPrefixed(name))
        return prefixedValue(name, AType);
    const FieldRef ref = readField(name, false, routine);
    // Fields are not converted between types: GetInteger on a float field gives Null here and so 0
    // to the script. A global or option of the wrong type raises an error instead.
    if (!ref.field || !ref.field->fFieldDef || ref.field->fFieldDef->ftype != AType)
        return Variant::null();
    return chosenValue(*ref.field, ref.qualifier, false);
}

// Writes straight into a variable through an untyped pointer. The global's IsVariant and ftype
// must describe what the pointer really points to, or the cast would write the wrong kind of
// object into that memory.
void writeGlobal(TImpGlobalField &g, const Variant &AValue)
{
    if (!g.fValuePtr)
        return;
    // Tested before the type, because such a global is stored as a Variant whatever its ftype
    // says.
    if (g.IsVariant) {
        *static_cast<Variant *>(g.fValuePtr) = AValue;
        return;
    }
    switch (g.ftype) {
    case iftString:
        *static_cast<QString *>(g.fValuePtr) = AValue.toString();
        break;
    case iftInteger:
        *static_cast<qint32 *>(g.fValuePtr) = AValue.toInt();
        break;
    case iftFloat:
        *static_cast<double *>(g.fValuePtr) = AValue.toDouble();
        break;
    // A date global is a plain double in memory, so the DateTime is reduced to its double form
    // first.
    case iftDate:
        *static_cast<double *>(g.fValuePtr) = AValue.toDateTime().toDouble();
        break;
    case iftBoolean:
        *static_cast<bool *>(g.fValuePtr) = AValue.toBool();
        break;
    case iftNull:
        break;
    }
}

// The shared rule of PutInteger, PutBoolean and PutFloat (whole name, no "#", no qualifier).
void writePlainField(const QString &ANameIn, impFieldType AType, const Variant &AValue,
                     const char *routine, const char *typeName, bool globalAllowed)
{
    const QString name = LowerAZ(ANameIn);
    // An empty name is ignored without an error, although an unknown one raises.
    if (TrimControls(name).isEmpty())
        return;
    if (globalAllowed && name.startsWith(QLatin1Char('%'))) {
        writeGlobal(globalField(name.mid(1), AType), AValue);
        return;
    }
    // The name is looked up whole, so "qty.old" is not taken apart and does not reach the field
    // "qty".
    TImpZoneField *f = FindFieldInZoneTree(&currentZone(routine), name);
    if (!f)
        throw EImporterException(
            QStringLiteral("%1: %2 not found").arg(QLatin1String(routine), name));
    if (!f->fFieldDef || f->fFieldDef->ftype != AType)
        throw EImporterException(QStringLiteral("%1: %2 is not of type %3")
                                     .arg(QLatin1String(routine), name, QLatin1String(typeName)));
    f->Value = AValue;
    // Marks the field as having a value to post, the same mark that the after hook of an onpost
    // script sets.
    f->IsPostable = true;
}

TImpLookupTable *lookupTable(const QString &AName, const char *routine)
{
    TImpLookupTable *t = engine().LookupTables.FindByName(AName);
    if (!t)
        engine().Log(
            QStringLiteral("%1: Lookup table %2 not found").arg(QLatin1String(routine), AName),
            false, 0);
    return t;
}

QRegularExpression regex(const QString &AExpression, const QString &AOptions)
{
    // Scripts run line after line with the same few expressions: keep them compiled.
    static QHash<QString, QRegularExpression> cache;
    // Of the options, only a lower-case "i" is looked at. It makes matching ignore case; without
    // it, the dot also matches line ends.
    const bool ignoreCase = AOptions.contains(QLatin1Char('i'));
    // The first character keeps both variants of an expression apart: "a.c" is cached as "ia.c" or
    // "sa.c".
    const QString key = (ignoreCase ? QLatin1Char('i') : QLatin1Char('s')) + AExpression;
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QRegularExpression re(AExpression, ignoreCase ? QRegularExpression::CaseInsensitiveOption
                                                  : QRegularExpression::DotMatchesEverythingOption);
    // Checked before the insertion, so the cache holds valid expressions only and a bad one raises
    // each time it is used.
    if (!re.isValid())
        throw EImporterException(QStringLiteral("Invalid regular expression \"%1\": %2")
                                     .arg(AExpression, re.errorString()));
    // Limits memory when scripts build expressions from data. Emptying the whole cache costs a
    // recompilation of what is still in use and nothing else.
    if (cache.size() > 256)
        cache.clear();
    cache.insert(key, re);
    return re;
}

// The replacement text of one match: "\n" or "$n" is group n, "\\" and "$$" the character.
QString expandReplacement(const QString &AReplaceWith, const QRegularExpressionMatch &m)
{
    // With group 1 holding "7", "x$1" gives "x7" and "$$1" gives "$1". A marker at the very end,
    // or before any other character, is copied as it is.
    QString out;
    const qsizetype n = AReplaceWith.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = AReplaceWith.at(i);
        if ((c == QLatin1Char('\\') || c == QLatin1Char('$')) && i + 1 < n) {
            const QChar next = AReplaceWith.at(i + 1);
            if (next == c) {
                out += c;
                ++i;
                continue;
            }
            if (next.unicode() >= '0' && next.unicode() <= '9') {
                qsizetype j = i + 1;
                int group = 0;
                // Takes digits until the number reaches 100 or more, which keeps it from
                // overflowing: "$1234" reads group 123 and leaves the "4" as text.
                while (j < n && AReplaceWith.at(j).unicode() >= '0' &&
                       AReplaceWith.at(j).unicode() <= '9' && group < 100) {
                    group = group * 10 + (AReplaceWith.at(j).unicode() - '0');
                    ++j;
                }
                // A group beyond the last captured one adds nothing, yet its digits are still
                // consumed.
                if (group <= m.lastCapturedIndex())
                    out += m.captured(group);
                // The loop's own increment then lands on the first character after the number.
                i = j - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Discards the current record of a zone and of the zones below it. Children are handled before
// their parent, so a zone is closed after everything that depends on it.
void abortZoneTree(TImpZone *AZone, std::unordered_set<TImpZone *> &seen)
{
    if (!seen.insert(AZone).second)
        return; // a parent chain that loops is walked once
    for (TImpZone *z : engine().Zones) {
        if (z->fParent == AZone)
            abortZoneTree(z, seen);
    }
    // Set before CloseZone, so the record is already marked as ignored while the zone is being
    // closed.
    AZone->IgnoreCurrentRec = true;
    AZone->CloseZone(false);
}

} // namespace

// Searches the zones of one level for a field of that name, given in lower case to match. A zone's
// own field ends the search at once; one found through a parent is held as a fallback, because a
// later zone of the level may have the field itself.
TImpZoneField *FindLevelZoneField(const TImporter *AImporter, const TImpLevel *ALevel,
                                  const QString &AFieldName)
{
    TImpZoneField *result = nullptr;
    for (const TImpZone *z : AImporter->Zones) {
        if (z->fLevel != ALevel)
            continue;
        for (TImpZoneField *f : z->fFields) {
            if (f->fFieldDef && f->fFieldDef->fname == AFieldName)
                return f;
        }
        result = FindFieldInZoneTree(z->fParent, AFieldName);
    }
    return result;
}

// Reads text, but also integer fields, which come back as digits: 42 gives "42". Float, date and
// Boolean fields give an empty text unless they are marked ReadAsString.
QString codeGetString(const QString &ANameIn)
{
    const QString name = LowerAZ(ANameIn);
    if (name.isEmpty())
        return QString();
    if (isPrefixed(name)) {
        const Variant v = prefixedValue(name, iftString);
        return v.isNullOrEmpty() ? QString() : v.toString();
    }
    const FieldRef ref = readField(name, true, "codeGetString");
    if (!ref.field || !ref.field->fFieldDef)
        return QString();
    // Such a field is read as text whatever its type, so this has to come before the type test
    // that would turn a float or date away.
    if (ref.field->ReadAsString)
        return TImporter::VariantToText(ref.field->Value);
    const impFieldType t = ref.field->fFieldDef->ftype;
    if (t != iftString && t != iftInteger)
        return QString();
    const Variant &v = chosenValue(*ref.field, ref.qualifier, true);
    if (v.isNullOrEmpty())
        return QString();
    return t == iftInteger ? QString::number(v.toInt64()) : v.toString();
}

// This and the next three readers turn a missing value into 0 or False, so a script that must tell
// "no value" from 0 has to ask IsNull.
qint32 codeGetInteger(const QString &AName)
{
    const Variant v = readTyped(AName, iftInteger, "codeGetInteger");
    return v.isNullOrEmpty() ? 0 : v.toInt();
}

double codeGetFloat(const QString &AName)
{
    const Variant v = readTyped(AName, iftFloat, "codeGetFloat");
    return v.isNullOrEmpty() ? 0.0 : v.toDouble();
}

// Gives the double form of the date, which matches the double variables that scripts use for
// dates.
double codeGetDate(const QString &AName)
{
    const Variant v = readTyped(AName, iftDate, "codeGetDate");
    return v.isNullOrEmpty() ? 0.0 : v.toDateTime().toDouble();
}

bool codeGetBoolean(const QString &AName)
{
    const Variant v = readTyped(AName, iftBoolean, "codeGetBoolean");
    return v.isNullOrEmpty() ? false : v.toBool();
}

// Writes text and Boolean fields. Besides plain names it accepts "%global", "#level.field" and
// "field.codetype".
void codePutString(const QString &ANameIn, const QString &AValue)
{
    const QString name = LowerAZ(ANameIn);
    if (TrimControls(name).isEmpty())
        return;
    if (name.startsWith(QLatin1Char('%'))) {
        writeGlobal(globalField(name.mid(1), iftString), Variant(AValue));
        return;
    }
    TImpZoneField *f = nullptr;
    QString fieldName;
    QString qualifierText;
    const bool viaLevel = name.startsWith(QLatin1Char('#'));
    if (viaLevel) {
        QString levelName;
        SplitZoneFieldName(name.mid(1), levelName, fieldName);
        f = FindLevelZoneField(&engine(), &level(levelName, name, "codePutString"), fieldName);
    } else {
        // ExtractField counts parts from 1: "ref.codetype" gives the field "ref" and the qualifier
        // "codetype".
        fieldName = ExtractField(name, 1, QLatin1Char('.'));
        qualifierText = ExtractField(name, 2, QLatin1Char('.'));
        f = FindFieldInZoneTree(&currentZone("codePutString"), fieldName);
    }
    if (!f)
        throw EImporterException(
            QStringLiteral("codePutString: field \"%1\" not found").arg(fieldName));
    // A field without a definition counts as iftNull and so fails the type test below.
    const impFieldType t = f->fFieldDef ? f->fFieldDef->ftype : iftNull;
    if (t != iftString && t != iftBoolean)
        throw EImporterException(
            QStringLiteral("codePutString: %1 is not of type String").arg(fieldName));
    // This qualifier sets the field's code type and leaves its value alone. It is filled for plain
    // names only, so a "#level" name cannot get here.
    if (qualifierText == QLatin1String("codetype"))
        f->fCodeType = AValue;
    else if (t == iftBoolean)
        f->Value = StrToBoolOrNull(AValue);
    else
        f->Value = Variant(AValue);
    // Through a level the value changes but IsPostable stays as it was; codePutDate treats "#"
    // names in the same way.
    if (!viaLevel)
        f->IsPostable = true;
}

void codePutInteger(const QString &AName, qint32 AValue)
{
    writePlainField(AName, iftInteger, Variant(AValue), "codePutInteger", "Integer", true);
}

// Passes false for globals, so a "%" has no special meaning here and the name is looked up as a
// field.
void codePutBoolean(const QString &AName, bool AValue)
{
    writePlainField(AName, iftBoolean, Variant(AValue), "codePutBoolean", "Boolean", false);
}

void codePutFloat(const QString &AName, double AValue)
{
    writePlainField(AName, iftFloat, Variant(AValue), "codePutFloat", "Float", true);
}

void codePutDate(const QString &ANameIn, double AValue)
{
    const QString name = LowerAZ(ANameIn);
    // Names without "#" follow the shared rule, globals included. The rest of the method serves
    // the level form, which needs no current zone.
    if (!name.startsWith(QLatin1Char('#'))) {
        writePlainField(name, iftDate, Variant(DateTime(AValue)), "codePutDate", "Date", true);
        return;
    }
    QString levelName;
    QString fieldName;
    SplitZoneFieldName(name.mid(1), levelName, fieldName);
    TImpZoneField *f =
        FindLevelZoneField(&engine(), &level(levelName, name, "codePutDate"), fieldName);
    if (!f)
        throw EImporterException(QStringLiteral("codePutDate: %1 not found").arg(fieldName));
    if (!f->fFieldDef || f->fFieldDef->ftype != iftDate)
        throw EImporterException(
            QStringLiteral("codePutDate: %1 is not of type Date").arg(fieldName));
    f->Value = Variant(DateTime(AValue));
}

// Takes the level name without "#". An unknown level gives 0 and not an error, so a script cannot
// tell it from a level whose serial is 0.
qint32 codeGetLastSerial(const QString &ALevel)
{
    const QString name = LowerAZ(ALevel);
    const TImpLevel *l = engine().Levels.FindLevel(name);
    return l ? l->Serial : 0;
}

qint32 codeEval(const QString &AText)
{
    return StrToIntZero(AText);
}

double codeDEval(const QString &AText)
{
    return StrToFloatZero(AText);
}

double codePower(double AValue, qint32 AExponent)
{
    return IntPower(AValue, AExponent);
}

// True for an empty name, an unknown field, a Null and an empty text. The field's type does not
// matter, unlike in the Get routines.
bool codeIsNull(const QString &ANameIn)
{
    const QString name = LowerAZ(ANameIn);
    if (name.isEmpty())
        return true;
    if (name.startsWith(QLatin1Char('%'))) {
        // Looks the global up directly and not through globalField, which would insist on one
        // expected type.
        TImpGlobalField *g = engine().GlobalFields.findByName(name.mid(1));
        if (!g)
            throw EImporterException(QStringLiteral("Champ global inconnu : %1").arg(name.mid(1)));
        // A plain variable always holds a value; a variant may hold none.
        return g->IsVariant && g->fValuePtr &&
               static_cast<Variant *>(g->fValuePtr)->isNullOrEmpty();
    }
    const FieldRef ref = readField(name, false, "codeIsNull");
    if (!ref.field)
        return true;
    return chosenValue(*ref.field, ref.qualifier, false).isNullOrEmpty();
}

// The match may lie anywhere in the text: "\d+" is found in "AB12". A script that wants the whole
// text tested has to anchor its expression.
bool codeTestRegex(const QString &AStr, const QString &AExpression, const QString &AOptions)
{
    return regex(AExpression, AOptions).match(AStr).hasMatch();
}

// Copies the text between matches and puts the expanded replacement in place of each one. For
// "a1b22" with "\d+" and "<$0>" it adds "a", "<1>", "b" and "<22>". Without a match, the last step
// copies the whole text unchanged.
QString codeReplaceRegex(const QString &AStr, const QString &AExpression,
                         const QString &AReplaceWith, const QString &AOptions)
{
    const QRegularExpression re = regex(AExpression, AOptions);
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(AStr);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += AStr.mid(last, m.capturedStart() - last);
        out += expandReplacement(AReplaceWith, m);
        last = m.capturedEnd();
    }
    out += AStr.mid(last);
    return out;
}

// Gives False when the host has no reload handler or no zone has that exact name; the name is not
// lowered, so letter case counts.
bool codeReload(const QString &AZoneName, qint32 AIndex)
{
    TImporter &imp = engine();
    if (!imp.OnReload)
        return false;
    TImpZone *z = imp.Zones.FindFirst([&](const TImpZone &x) { return x.fname == AZoneName; });
    if (!z)
        return false;
    // Set before the handler runs and not put back here, so field names used later in the same
    // script start from the reloaded zone.
    CurrentZone = z;
    return imp.OnReload(&imp, z, AIndex);
}

void codeResave()
{
    // Asked for first, so a script without a current zone gets an error even when the host has no
    // handler.
    TImpZone &z = currentZone("resave");
    TImporter &imp = engine();
    if (imp.OnResave)
        imp.OnResave(&imp, &z);
}

// Differs from codeLog in the second argument of Log alone, which is true here.
void codeDebug(const QString &ALog)
{
    engine().Log(ALog, true, 0);
}

void codeLog(const QString &ALog)
{
    engine().Log(ALog, false, 0);
}

void codeAbortThisLine()
{
    TImpZone &z = currentZone("codeAbortThisLine");
    TImporter &imp = engine();
    imp.Log(QStringLiteral("* %1.codeAbortThisLine (Line=%2)")
                .arg(z.fLevel ? z.fLevel->fname : QString())
                .arg(imp.currligne),
            true, 0);
    imp.Log(QStringLiteral("Serial-- %1 [codeAbortThisLine]").arg(z.fLevel ? z.fLevel->Serial : 0),
            true, 0);
    // Remembers the zones already visited for this one call, starting from the current zone.
    std::unordered_set<TImpZone *> seen;
    abortZoneTree(&z, seen);
}

// Raises nothing: it logs the text, keeps it as the last error and sets a flag that the import has
// to check.
void codeAbortWholeFile(const QString &S)
{
    TImporter &imp = engine();
    imp.Log(S, false, 0);
    imp.status_lasterror = S;
    imp.AbortFile = true;
}

// Also sets FatalError, which sets it apart from codeAbortWholeFile; the text goes to the log and
// not to status_lasterror.
void codeFatal(const QString &S)
{
    TImporter &imp = engine();
    imp.Log(S, false, 0);
    imp.AbortFile = true;
    imp.FatalError = true;
}

void codeAbortZone(const QString &AZoneName)
{
    TImpZone &current = currentZone("abortzone");
    TImporter &imp = engine();
    imp.Log(QStringLiteral("* %1.AbortZone(%2)").arg(current.fname, AZoneName), false, 0);
    // An empty name means the current zone. Any other must equal the zone's name exactly,
    // including letter case.
    TImpZone *z = AZoneName.isEmpty() ? &current : imp.Zones.FindFirst([&](const TImpZone &x) {
        return x.fname == AZoneName;
    });
    // An unknown zone is logged and the script goes on, so a misspelt name excludes nothing.
    if (!z) {
        imp.Log(
            QStringLiteral("* %1.AbortZone(%2) : Zone inconnue !").arg(current.fname, AZoneName),
            false, 0);
        return;
    }
    // Closes this zone alone, with true where codeAbortThisLine passes false, then marks it
    // invalid and excluded. Zones below it are not visited here.
    z->CloseZone(true);
    z->isvalid = false;
    z->ZoneIsExcluded = true;
}

// A missing table gives -1, which a script can tell from an existing empty table with its count of
// 0.
qint32 codeLookup_Count(const QString &ALookupName)
{
    const TImpLookupTable *t = lookupTable(ALookupName, "codeLookup_Count");
    return t ? t->Count() : -1;
}

void codeLookup_Clear(const QString &ALookupName)
{
    if (TImpLookupTable *t = lookupTable(ALookupName, "codeLookup_Clear"))
        t->Clear();
}

bool codeLookup_HasKey(const QString &ALookupName, const QString &AKey)
{
    const TImpLookupTable *t = lookupTable(ALookupName, "codeLookup_HasKey");
    return t && t->IndexOf(AKey) >= 0;
}

Variant codeLookup_Get(const QString &ALookupName, const QString &AKey)
{
    const TImpLookupTable *t = lookupTable(ALookupName, "codeLookup_Get");
    // The -1 for a missing table looks the same as a stored -1, so a script that may hold such
    // values should ask Lookup_HasKey first.
    return t ? t->GetValue(AKey) : Variant(qint32(-1));
}

QString codeLookup_GetKey(const QString &ALookupName, qint32 AIndex)
{
    const TImpLookupTable *t = lookupTable(ALookupName, "codeLookup_GetKey");
    if (!t)
        return QString();
    // A negative index raises an error, while one past the end is logged and gives an empty text.
    // With 3 entries, 0 to 2 are valid and 3 logs "max=2".
    if (AIndex < 0)
        throw EImporterException(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    if (AIndex > t->Count() - 1) {
        // Reported in the import's log: a modal box would stop an unattended run.
        engine().Log(QStringLiteral("Lookup_GetKey hors limite : [%1] %2 (max=%3)")
                         .arg(ALookupName)
                         .arg(AIndex)
                         .arg(t->Count() - 1),
                     false, 0);
        return QString();
    }
    const QString &key = t->KeyAt(AIndex);
    // Returns the part before the first "=": an entry "FR=France" gives "FR", and one without "="
    // is returned whole.
    const qsizetype eq = key.indexOf(QLatin1Char('='));
    return eq < 0 ? key : key.left(eq);
}

void codeLookup_Set(const QString &ALookupName, const QString &AKey, const Variant &AValue)
{
    if (TImpLookupTable *t = lookupTable(ALookupName, "codeLookup_Set"))
        t->SetValue(AKey, AValue);
}

void codeLookup_Dump(const QString &ALookupName)
{
    const TImpLookupTable *t = lookupTable(ALookupName, "codeLookup_Dump");
    if (!t)
        return;
    TImporter &imp = engine();
    // Logged explicitly, as the loop below would write nothing and leave an empty table looking
    // like a dump that did not run.
    if (t->Count() == 0) {
        imp.Log(QStringLiteral("Lookup table %1 is empty").arg(ALookupName), false, 0);
        return;
    }
    for (int i = 0; i < t->Count(); ++i) {
        const Variant &v = t->ValueAt(i);
        // A Null value is written as an empty text after the " = ", so its key still shows in the
        // log.
        imp.Log(t->KeyAt(i) + QStringLiteral(" = ") +
                    (v.isNullOrEmpty() ? QString() : v.toString()),
                false, 0);
    }
}
