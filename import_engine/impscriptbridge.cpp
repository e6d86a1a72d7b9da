/*
 * Compiles the text of a filter's scripts and runs them for the import. While compiling, the
 * interpreter calls back for the routines and field variables a script may name; the finished
 * script then passes to the importer. Onpost and helper runs also install two hooks, one copying
 * values into script variables before execution and one copying them back after it. The routines
 * receive no context: they find the importer and the zone through the globals RunningImporter and
 * CurrentZone, so these must be right before a script starts.
 */
#include "import_engine/impscriptbridge.h"

#include "import_engine/eimporterexception.h"
#include "import_engine/timpfielddef.h"
#include "import_engine/timphelper.h"
#include "import_engine/timporter.h"
#include "import_engine/timppascalscript.h"
#include "import_engine/timpzone.h"
#include "import_engine/timpzonefield.h"

#include <QRegularExpression>

#include <vector>

namespace {

// Gets from the engine's general script type to the one that holds an interpreter script. A null
// pointer fails the cast too and would raise the same error, so the execute functions test for a
// missing program first and treat it as a successful run.
TImpPascalScript &pascal(TImpScript *AScript)
{
    auto *p = dynamic_cast<TImpPascalScript *>(AScript);
    if (!p)
        throw EImporterException(QStringLiteral("Not a compiled script"));
    return *p;
}

// Executes once and copies the error text and position out of the script object, so the caller's
// result does not depend on what a later run leaves there.
TImpScriptRun runScript(ps::Script &s)
{
    TImpScriptRun r;
    r.ok = s.execute();
    if (!r.ok) {
        r.errorText = s.errorText();
        r.row = s.errorRow();
        r.col = s.errorCol();
    }
    // The script object is reused for later runs, while the hooks belong to this one. Clearing
    // them keeps a later run that installs none, such as an onopen run, from repeating this run's
    // copying.
    s.setBeforeExecute(nullptr);
    s.setAfterExecute(nullptr);
    return r;
}

// The value of a field as GetString, GetInteger, GetFloat and GetDate read it.
Variant boundValue(const TImpZoneField &AField, impFieldType AType)
{
    const Variant &v = AField.Value;
    // An empty text counts as no value here, so it reaches a number or date variable as 0, just as
    // a Null does.
    const bool none = v.isNullOrEmpty();
    switch (AType) {
    case iftString:
        // This comes before the Null test: such a field is turned into text by VariantToText
        // whatever its value holds, as codeGetString does.
        if (AField.ReadAsString)
            return Variant(TImporter::VariantToText(v));
        return none ? Variant(QString()) : Variant(v.toString());
    case iftInteger:
        return Variant(qint32(none ? 0 : v.toInt()));
    case iftFloat:
        return Variant(none ? 0.0 : v.toDouble());
    case iftDate:
        // Script date variables are declared as double, so a date travels as the double form of
        // its DateTime.
        return Variant(none ? 0.0 : v.toDateTime().toDouble());
    default:
        return Variant();
    }
}

// Whether boundValue and the way back leave V as it is: a text for a text field, a Null or a
// value already of the field's kind for the others.
bool keepsBoundValue(const Variant &V, impFieldType AType)
{
    switch (AType) {
    case iftString:
        // A Null does not qualify, because binding turns it into a text; the field then has to be
        // written back as that text.
        return V.type() == VarType::Text;
    case iftInteger:
        return V.isNull() || V.type() == VarType::Int32;
    case iftFloat:
        return V.isNull() || V.type() == VarType::Double;
    case iftDate:
        return V.isNull() || V.type() == VarType::DateTime;
    default:
        return false;
    }
}

// The field types that get a script variable and take part in the copying. It has to agree with
// the types declared in RegisterScriptRoutines; Boolean fields have no variable and are reached
// through GetBoolean and PutBoolean.
bool boundType(impFieldType t)
{
    return t == iftString || t == iftInteger || t == iftFloat || t == iftDate;
}

} // namespace

// The script is owned locally until it has compiled, so a failed compilation frees it and the
// importer adopts nothing.
TImpScript *CompileScript(TImporter *Importer, const QString &AName, const QString &AText)
{
    auto compiled = std::make_unique<TImpPascalScript>(AName);
    // The plain pointer stays valid after the move at the end, since moving the unique_ptr changes
    // the owner and not the object.
    TImpPascalScript *raw = compiled.get();
    ps::Script &s = raw->script();
    s.setSource(AText);
    // The right side of "and" or "or" is skipped once the left side decides, so a script can put a
    // test in front of a call that depends on it.
    s.setShortCircuit(true);
    // The hook must be in place before compile, which needs the routine and variable names to
    // resolve the source. It keeps plain pointers to the importer and the script, so both must
    // exist whenever it is called.
    s.setCompileHook(
        [Importer, raw](ps::Script &sc) { RegisterScriptRoutines(Importer, raw, sc); });
    if (!s.compile()) {
        const int lineCount = int(AText.split(QLatin1Char('\n')).size());
        QString text;
        for (const ps::Message &m : s.messages()) {
            text += QString::number(m.row) + QStringLiteral(": ") + m.text;
            // Rows count from 1. A message may point outside the text, and then it is listed
            // without a source line: for a script of 3 lines, row 4 gives just "4: message".
            if (m.row >= 1 && m.row <= lineCount)
                text += QStringLiteral(" : ") + s.line(m.row);
            text += QStringLiteral("\r\n");
        }
        throw EImporterException(
            QStringLiteral("Erreur de compilation pour %1\r\n%2").arg(AName, text));
    }
    return Importer->AdoptScript(std::move(compiled));
}

// The declaration text fixes the parameter order and types that the lambda relies on: c.text(0) is
// the first declared parameter, and the setter used must suit the declared result. Change both
// together. The lambdas capture nothing, so one compiled script can serve whichever zone is
// current when it runs.
void RegisterScriptRoutines(TImporter *Importer, TImpScript *AScript, ps::Script &s)
{
    using C = ps::NativeCall;
    s.addRoutine(QStringLiteral("function GetString(name:String):String;"),
                 [](C &c) { c.setText(codeGetString(c.text(0))); });
    s.addRoutine(QStringLiteral("function GetInteger(name:String):Integer;"),
                 [](C &c) { c.setInteger(codeGetInteger(c.text(0))); });
    s.addRoutine(QStringLiteral("function GetFloat(name:String):Double;"),
                 [](C &c) { c.setReal(codeGetFloat(c.text(0))); });
    // The result is declared TDateTime but set as a real, the same double form that the date
    // variables use.
    s.addRoutine(QStringLiteral("function GetDate(name:String):TDateTime;"),
                 [](C &c) { c.setReal(codeGetDate(c.text(0))); });
    s.addRoutine(QStringLiteral("function GetBoolean(name:String):Boolean;"),
                 [](C &c) { c.setBoolean(codeGetBoolean(c.text(0))); });
    s.addRoutine(QStringLiteral("procedure PutString(name,value:String);"),
                 [](C &c) { codePutString(c.text(0), c.text(1)); });
    s.addRoutine(QStringLiteral("procedure PutInteger(name:String; value:Integer);"),
                 [](C &c) { codePutInteger(c.text(0), c.integer(1)); });
    s.addRoutine(QStringLiteral("procedure PutBoolean(name:String; value:Boolean);"),
                 [](C &c) { codePutBoolean(c.text(0), c.boolean(1)); });
    s.addRoutine(QStringLiteral("procedure PutFloat(name:String; value:Double);"),
                 [](C &c) { codePutFloat(c.text(0), c.real(1)); });
    s.addRoutine(QStringLiteral("procedure PutDate(name:String; value:TDateTime);"),
                 [](C &c) { codePutDate(c.text(0), c.real(1)); });
    s.addRoutine(QStringLiteral("function GetLastSerial(level:String):Integer;"),
                 [](C &c) { c.setInteger(codeGetLastSerial(c.text(0))); });
    // Eval and DEval convert a text to a number; they do not evaluate an expression.
    s.addRoutine(QStringLiteral("function Eval(name:String):Integer;"),
                 [](C &c) { c.setInteger(codeEval(c.text(0))); });
    s.addRoutine(QStringLiteral("function DEval(name:String):Double;"),
                 [](C &c) { c.setReal(codeDEval(c.text(0))); });
    s.addRoutine(QStringLiteral("function power(value:double; exponent:Integer):Double;"),
                 [](C &c) { c.setReal(codePower(c.real(0), c.integer(1))); });
    s.addRoutine(QStringLiteral("function IsNull(name:String):Boolean;"),
                 [](C &c) { c.setBoolean(codeIsNull(c.text(0))); });
    s.addRoutine(QStringLiteral("function TestRegex(str,expression,options:String):Boolean;"),
                 [](C &c) { c.setBoolean(codeTestRegex(c.text(0), c.text(1), c.text(2))); });
    s.addRoutine(
        QStringLiteral("function ReplaceRegex(str,expression,replacewith,options:String):string;"),
        [](C &c) { c.setText(codeReplaceRegex(c.text(0), c.text(1), c.text(2), c.text(3))); });
    s.addRoutine(QStringLiteral("function reload(zonename:String; index:integer):Boolean;"),
                 [](C &c) { c.setBoolean(codeReload(c.text(0), c.integer(1))); });
    // Takes no zone name: like AbortThisLine, it acts on the current zone and raises an error when
    // there is none.
    s.addRoutine(QStringLiteral("procedure resave;"), [](C &) { codeResave(); });
    s.addRoutine(QStringLiteral("procedure debug(alog:String);"),
                 [](C &c) { codeDebug(c.text(0)); });
    s.addRoutine(QStringLiteral("procedure AbortThisLine;"), [](C &) { codeAbortThisLine(); });
    s.addRoutine(QStringLiteral("procedure AbortWholeFile(s:string);"),
                 [](C &c) { codeAbortWholeFile(c.text(0)); });
    s.addRoutine(QStringLiteral("procedure Fatal(s:string);"), [](C &c) { codeFatal(c.text(0)); });
    s.addRoutine(QStringLiteral("procedure abortzone(zonename:String);"),
                 [](C &c) { codeAbortZone(c.text(0)); });
    s.addRoutine(QStringLiteral("procedure log(alog:String);"), [](C &c) { codeLog(c.text(0)); });
    s.addRoutine(QStringLiteral("function lookup_count(ALookupName:String):Integer;"),
                 [](C &c) { c.setInteger(codeLookup_Count(c.text(0))); });
    s.addRoutine(QStringLiteral("procedure lookup_clear(ALookupName:String);"),
                 [](C &c) { codeLookup_Clear(c.text(0)); });
    s.addRoutine(QStringLiteral("function Lookup_HasKey(ALookupname,AKey:String):Boolean;"),
                 [](C &c) { c.setBoolean(codeLookup_HasKey(c.text(0), c.text(1))); });
    // The one routine here that returns a Variant, so it hands over the stored value with
    // setResult instead of a typed setter.
    s.addRoutine(QStringLiteral("function Lookup_Get(ALookupname,AKey:String):Variant;"),
                 [](C &c) { c.setResult(codeLookup_Get(c.text(0), c.text(1))); });
    s.addRoutine(
        QStringLiteral("function Lookup_GetKey(ALookupname:String; indice:Integer):String;"),
        [](C &c) { c.setText(codeLookup_GetKey(c.text(0), c.integer(1))); });
    s.addRoutine(QStringLiteral("procedure Lookup_Set(ALookupname,AKey:String; AValue:Variant);"),
                 [](C &c) { codeLookup_Set(c.text(0), c.text(1), c.variant(2)); });
    s.addRoutine(QStringLiteral("procedure lookup_dump(ALookupName:String);"),
                 [](C &c) { codeLookup_Dump(c.text(0)); });

    // The variables are fixed at compile time: a field defined after this point has no variable in
    // this script, and ExecuteZoneOnPost passes over it.
    for (const TImpFieldDef *d : Importer->FieldDefs) {
        switch (d->ftype) {
        case iftString:
            s.addVariable(d->fname, QStringLiteral("string"));
            break;
        case iftInteger:
            s.addVariable(d->fname, QStringLiteral("integer"));
            break;
        case iftFloat:
        case iftDate:
            // Floats and dates share one variable type, so the way back has to consult the field
            // type to know which kind to store.
            s.addVariable(d->fname, QStringLiteral("double"));
            break;
        case iftBoolean:
        case iftNull:
            break;
        }
    }
    // Declared for every script, though only ExecuteCodeHelper fills it and reads it back.
    s.addVariable(QStringLiteral("value"), QStringLiteral("variant"));
    // Called last but still inside the compile hook, so what the host adds is known to the source
    // about to be compiled.
    if (Importer->OnAddCode)
        Importer->OnAddCode(Importer, AScript);
}

TImpScriptRun ExecuteZoneOnOpen(TImpZone *AZone)
{
    // Set even when the zone has no program, and not restored afterwards: the zone stays current
    // until another execution or codeReload changes it.
    CurrentZone = AZone;
    if (!AZone->OnOpenProg)
        return {};
    return runScript(pascal(AZone->OnOpenProg).script());
}

// Field values are bound to variables in two stages. The list of bindings is built once for a
// script and zone, then the hooks use it on each run to copy values by slot, which spares a name
// lookup for each field and record.
TImpScriptRun ExecuteZoneOnPost(TImpZone *AZone)
{
    CurrentZone = AZone;
    if (!AZone->OnPostProg)
        return {};
    TImpPascalScript &compiled = pascal(AZone->OnPostProg);
    ps::Script &s = compiled.script();
    // The field that the routines would find for each bound variable, looked up once per
    // zone; names that the routines would split or redirect ("a.b", "#", "%") go through the
    // routines themselves.
    using Binding = TImpPascalScript::Binding;
    // The list holds plain pointers to the zone's fields, so it is right only while those fields
    // exist and the field list is unchanged. Running the same script for another zone rebuilds it.
    if (compiled.boundZone != AZone) {
        compiled.bindings.clear();
        for (const TImpZoneField *f : AZone->fFields) {
            const TImpFieldDef *d = f->fFieldDef;
            if (!d || !boundType(d->ftype) || !s.hasVariable(d->fname))
                continue;
            // Only a name that the routines would look up unchanged may be resolved in advance.
            // "qty" qualifies; "Qty" and "a.b" do not, because lowering or splitting would make
            // the routines search for something else.
            const bool plain = !d->fname.isEmpty() && !d->fname.contains(QLatin1Char('.')) &&
                               !d->fname.startsWith(QLatin1Char('#')) &&
                               !d->fname.startsWith(QLatin1Char('%')) &&
                               TrimControls(d->fname) == d->fname && LowerAZ(d->fname) == d->fname;
            Binding b;
            b.own = f;
            // The target is the field the name lookup leads to, which need not be the zone's own
            // field. Null means that each copy goes through the Get and Put routines.
            b.target = plain ? FindFieldInZoneTree(AZone, d->fname) : nullptr;
            // Matches the name as a whole identifier in any letter case: "qty" is found in "Qty :=
            // 1" but not in "qty2". A hit inside a string or a script comment counts as well,
            // which merely causes a copy that could have been spared.
            const QRegularExpression word(QStringLiteral("(?<![A-Za-z0-9_])%1(?![A-Za-z0-9_])")
                                              .arg(QRegularExpression::escape(d->fname)),
                                          QRegularExpression::CaseInsensitiveOption);
            // A binding without a target counts as mentioned, so its value is copied both ways
            // whatever the source says.
            b.mentioned = !b.target || word.match(s.source()).hasMatch();
            b.slot = s.slotOf(d->fname);
            compiled.bindings.push_back(b);
        }
        compiled.boundZone = AZone;
    }
    std::vector<Binding> *bindings = &compiled.bindings;
    // The hook captures a pointer to the list inside the compiled script, not to a local, so the
    // pointer remains good for the whole run.
    s.setBeforeExecute([bindings](ps::Script &sc) {
        for (Binding &b : *bindings) {
            const TImpFieldDef *d = b.own->fFieldDef;
            // These routines resolve the name from CurrentZone, which was set to this zone at the
            // top, and they apply their own rules for prefixes and dots.
            if (!b.target) {
                switch (d->ftype) {
                case iftString:
                    sc.setTextAt(b.slot, codeGetString(d->fname));
                    break;
                case iftInteger:
                    sc.setIntegerAt(b.slot, codeGetInteger(d->fname));
                    break;
                case iftFloat:
                    sc.setRealAt(b.slot, codeGetFloat(d->fname));
                    break;
                case iftDate:
                    sc.setRealAt(b.slot, codeGetDate(d->fname));
                    break;
                default:
                    break;
                }
            } else if (b.mentioned) {
                // A variable the script does not mention is not filled at all; the after hook
                // therefore must not read its slot and takes the field's value instead.
                const Variant v = boundValue(*b.target, d->ftype);
                switch (d->ftype) {
                case iftString:
                    sc.setTextAt(b.slot, v.toString());
                    break;
                case iftInteger:
                    sc.setIntegerAt(b.slot, v.toInt());
                    break;
                case iftFloat:
                case iftDate:
                    sc.setRealAt(b.slot, v.toDouble());
                    break;
                default:
                    break;
                }
            }
        }
    });
    s.setAfterExecute([bindings](ps::Script &sc) {
        for (const Binding &b : *bindings) {
            const TImpZoneField *f = b.own;
            const TImpFieldDef *d = f->fFieldDef;
            TImpZoneField *t = b.target;
            // A variable the script never names goes back as it was bound in.
            if (t == f && !b.mentioned && keepsBoundValue(t->Value, d->ftype)) {
                // The value can stay untouched, but the field still has to be marked as the full
                // copy would have marked it: postable when it holds a value, left alone when it is
                // Null.
                if (!t->Value.isNull())
                    t->IsPostable = true;
                continue;
            }
            // Read after the run, so a value the script stored through a Put routine under a
            // computed name is kept. It also brings the value to the field's kind: an integer
            // field that holds a text is rewritten as an integer.
            const Variant held = t && !b.mentioned ? boundValue(*t, d->ftype) : Variant();
            switch (d->ftype) {
            case iftString:
                if (t) {
                    t->Value = b.mentioned ? Variant(sc.textAt(b.slot)) : held;
                    t->IsPostable = true;
                } else {
                    codePutString(d->fname, sc.textAt(b.slot));
                }
                break;
            case iftInteger: {
                // A Null integer arrived as 0: left alone it is still no value; assigned,
                // even 0, it is the script's value.
                const qint32 v = t && !b.mentioned ? held.toInt() : sc.integerAt(b.slot);
                // Leaving here also leaves IsPostable as it was. With a Null field, an untouched
                // variable ends here, while "qty := 0" sets the assigned mark and goes on to store
                // 0.
                if (f->Value.isNull() && v == 0 && !sc.assignedAt(b.slot))
                    break;
                if (t) {
                    t->Value = Variant(v);
                    t->IsPostable = true;
                } else {
                    codePutInteger(d->fname, v);
                }
                break;
            }
            case iftFloat:
            case iftDate: {
                // A Null number or date arrived as 0; left alone it is still no value,
                // assigned (0 too) it is posted as the script left it.
                const double v = t && !b.mentioned ? held.toDouble() : sc.realAt(b.slot);
                if (f->Value.isNull() && v == 0.0 && !sc.assignedAt(b.slot))
                    break;
                if (t) {
                    // The variable is a double for both types; without the DateTime wrapper a date
                    // field would end up holding a plain number.
                    t->Value = d->ftype == iftFloat ? Variant(v) : Variant(DateTime(v));
                    t->IsPostable = true;
                } else if (d->ftype == iftFloat) {
                    codePutFloat(d->fname, v);
                } else {
                    codePutDate(d->fname, v);
                }
                break;
            }
            default:
                break;
            }
        }
    });
    return runScript(s);
}

TImpScriptRun ExecuteFileScript(TImpScript *AScript)
{
    // With no current zone, a file script that names a zone field gets an error, while "%"
    // globals, "+" options and, in GetString, "#level.field" still work because they need just the
    // importer.
    CurrentZone = nullptr;
    if (!AScript)
        return {};
    return runScript(pascal(AScript).script());
}

// The value passes through the global HelperValue: AValue goes in, the hooks move it to and from
// the script variable "value", and the result goes back to AValue.
TImpScriptRun ExecuteCodeHelper(TImpHelper *AHelper, Variant &AValue)
{
    // Field names in a helper's script address the zone of the field being transformed.
    if (AHelper->fParentZoneField && AHelper->fParentZoneField->fZone)
        CurrentZone = AHelper->fParentZoneField->fZone;
    // Stored before the test for a program, so HelperValue is current even for a helper without a
    // script; AValue is then left unchanged.
    HelperValue = AValue;
    if (!AHelper->OnHlpProg)
        return {};
    ps::Script &s = pascal(AHelper->OnHlpProg).script();
    s.setBeforeExecute([](ps::Script &sc) { sc.setVariant(QStringLiteral("value"), HelperValue); });
    s.setAfterExecute([](ps::Script &sc) { HelperValue = sc.variant(QStringLiteral("value")); });
    const TImpScriptRun r = runScript(s);
    // Copied back whether or not the run succeeded, so the caller has to look at the returned
    // outcome before relying on the value.
    AValue = HelperValue;
    return r;
}
