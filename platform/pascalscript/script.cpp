/*
 * Compiles a script and runs it for a host program, and carries values between the two. The host
 * registers routines and variables, then compile() runs the hook, parses the source, checks it and
 * builds the program that execute() runs with a fresh Rt. Registered variables live in the
 * program's globals, so their values can be read or set only while a compiled program exists.
 * Compile problems are collected as messages, while a failed run leaves one error text with its
 * position.
 */
#include "platform/pascalscript/script.h"

#include "platform/pascalscript/checker.h"
#include "platform/pascalscript/evaluator.h"
#include "platform/pascalscript/nodes.h"
#include "platform/pascalscript/parser.h"

#include <QHash>

#include <optional>

namespace ps {

struct Script::Impl
{
    QString source;
    QStringList lines;
    bool shortCircuit = false;
    // Empty means that FormatSettings::current() is asked at each use.
    std::optional<FormatSettings> settings;
    Limits limits;
    std::function<void(Script &)> compileHook;
    std::function<void(Script &)> before, after;

    std::vector<NativeEntry> natives;
    std::vector<RegisteredVariable> variables;
    // The sizes of both lists before the hook first ran; a later compile() cuts the lists back to
    // them.
    size_t nativesBeforeHook = 0;
    size_t variablesBeforeHook = 0;
    bool inCompile = false;
    bool hookRan = false;

    QList<Message> messages;
    // The checker is built from the syntax tree, and the program from both. Members are destroyed
    // in reverse order, so each goes before the ones it was built from; keep this order.
    std::unique_ptr<ProgramAst> ast;
    std::unique_ptr<Checker> checker;
    std::unique_ptr<Program> program;
    // Maps a name to its index in `variables`. It is filled only at the end of a successful
    // compile().
    QHash<QString, int> variableSlots;

    QString errorText;
    int errorRow = 0, errorCol = 0;

    const FormatSettings &formats() const
    {
        return settings ? *settings : FormatSettings::current();
    }
    // Slots are found under the registered spelling first, so that the usual call costs
    // no lower-casing.
    int slotOf(const QString &name) const
    {
        const auto it = variableSlots.constFind(name);
        if (it != variableSlots.constEnd())
            return *it;
        return variableSlots.value(name.toLower(), -1);
    }
    // A variable's index in `variables` is also its index in the program's globals, which is what
    // makes one slot number serve both.
    Value *variable(const QString &name)
    {
        if (!program)
            return nullptr;
        const int slot = slotOf(name);
        return slot < 0 ? nullptr : &program->globals()[size_t(slot)];
    }
    Value *variableAt(int slot)
    {
        // A slot beyond the registered variables gives null, as does the -1 that slotOf returns
        // for an unknown name.
        if (!program || slot < 0 || size_t(slot) >= variables.size())
            return nullptr;
        return &program->globals()[size_t(slot)];
    }
    const Type *variableType(const QString &name) const
    {
        const int slot = slotOf(name);
        return slot < 0 ? nullptr : variables[size_t(slot)].type.get();
    }
    // Routines and variables share one set of names, compared without regard to case. The argument
    // must already be in lower case.
    bool nameTaken(const QString &lower) const
    {
        for (const NativeEntry &n : natives)
            if (n.decl->lower == lower)
                return true;
        for (const RegisteredVariable &v : variables)
            if (v.name.toLower() == lower)
                return true;
        return false;
    }
};

Script::Script() : d(std::make_unique<Impl>()) {}
Script::~Script() = default;

void Script::setSource(const QString &source)
{
    d->source = source;
    d->lines = source.split(QLatin1Char('\n'));
    // Drops the carriage return of CRLF endings from the separate lines; the source itself is kept
    // as given.
    for (QString &l : d->lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    // The old program no longer matches the text, so execute() fails until compile() has run
    // again.
    d->program.reset();
}

QString Script::source() const { return d->source; }

QString Script::line(int row) const
{
    // Rows count from 1, and a row outside the text gives an empty string. Messages from
    // registration carry row 0 and thus have no line.
    return row >= 1 && row <= d->lines.size() ? d->lines[row - 1] : QString();
}

// Passed to the program when it is built, so a change takes effect with the next compile().
void Script::setShortCircuit(bool on) { d->shortCircuit = on; }
bool Script::shortCircuit() const { return d->shortCircuit; }
void Script::setFormatSettings(const FormatSettings &settings) { d->settings = settings; }
void Script::useCurrentFormatSettings() { d->settings.reset(); }
// Copied when execute() starts; a run already going keeps the limits it began with.
void Script::setLimits(const Limits &limits) { d->limits = limits; }
const Limits &Script::limits() const { return d->limits; }
void Script::setCompileHook(std::function<void(Script &)> hook) { d->compileHook = std::move(hook); }
void Script::setBeforeExecute(std::function<void(Script &)> hook) { d->before = std::move(hook); }
void Script::setAfterExecute(std::function<void(Script &)> hook) { d->after = std::move(hook); }

bool Script::addRoutine(const QString &declaration, NativeRoutine routine)
{
    // Failures are recorded as messages. Those left inside the compile hook make compile() fail,
    // while earlier ones are cleared when it starts.
    auto fail = [&](int col, const QString &text) {
        d->messages.append({0, col, QStringLiteral("%1 (in \"%2\")").arg(text, declaration)});
        return false;
    };
    // The program is built from the list of routines as it stood at compile time. The hook may
    // still add to it, because compile() drops the old program before calling it.
    if (d->program)
        return fail(0, QStringLiteral("Routines cannot be added to a compiled script"));
    std::unique_ptr<RoutineDecl> decl;
    try {
        decl = Parser(declaration).parseHeading();
        for (const Param &p : decl->params) {
            if (p.mode == Param::Mode::Var)
                return fail(p.col, QStringLiteral("Native routines take no var parameters"));
            if (p.type.isArray)
                return fail(p.col, QStringLiteral("Array parameters are not supported"));
            // paramTypes grows in step with params, one resolved type for each. A CompileError
            // raised on the way ends up as a message through the handler below.
            decl->paramTypes.push_back(Checker::resolveType(p.type, nullptr));
        }
        if (decl->isFunction && decl->result.isArray)
            return fail(decl->col, QStringLiteral("Array results are not supported"));
        decl->resultType = decl->isFunction ? Checker::resolveType(decl->result, nullptr)
                                            : types::voidType();
    } catch (const CompileError &e) {
        return fail(e.col, e.text);
    }
    // The name is known only once the heading has been parsed. It is compared with the registered
    // names alone.
    if (d->nameTaken(decl->lower))
        return fail(decl->col, QStringLiteral("Identifier redeclared: '%1'").arg(decl->name));
    d->natives.push_back({std::move(decl), std::move(routine)});
    return true;
}

bool Script::addVariable(const QString &name, const QString &typeName)
{
    auto fail = [&](const QString &text) {
        d->messages.append({0, 0, text});
        return false;
    };
    if (d->program)
        return fail(QStringLiteral("Variables cannot be added to a compiled script"));
    // The list is in lower case because the type name is lower-cased before the search, so
    // 'Integer' is accepted.
    static const QStringList allowed = {"string", "integer", "double", "variant"};
    const QString lowerType = typeName.toLower();
    if (!allowed.contains(lowerType))
        return fail(QStringLiteral("Unknown type '%1' for variable '%2'").arg(typeName, name));
    // Names that are no identifier of the language (a field "état") are kept for the host,
    // though a script cannot name them.
    if (name.trimmed().isEmpty())
        return fail(QStringLiteral("Invalid variable name '%1'").arg(name));
    if (d->nameTaken(name.toLower()))
        return fail(QStringLiteral("Identifier redeclared: '%1'").arg(name));
    // The spelling is kept as registered, since slotOf tries it first.
    d->variables.push_back({name, types::byName(lowerType)});
    return true;
}

bool Script::compile()
{
    // Dropped in reverse order of construction, before the lists they were built from change.
    d->program.reset();
    d->checker.reset();
    d->ast.reset();
    d->messages.clear();
    d->variableSlots.clear();
    // A hook that calls compile() gets false here instead of starting the hook again without end.
    if (d->inCompile)
        return false;
    // A second compilation runs the hook again: drop what the first one registered.
    if (d->hookRan) {
        // Without this the names from the hook's first run would still be taken, and registering
        // them again would fail as redeclared.
        d->natives.resize(d->nativesBeforeHook);
        d->variables.resize(d->variablesBeforeHook);
    } else {
        d->nativesBeforeHook = d->natives.size();
        d->variablesBeforeHook = d->variables.size();
    }
    d->hookRan = true;
    if (d->compileHook) {
        d->inCompile = true;
        d->compileHook(*this);
        d->inCompile = false;
    }
    // A registration that failed in the hook stops the compilation before the source is parsed.
    if (!d->messages.isEmpty())
        return false;
    try {
        d->ast = std::make_unique<ProgramAst>(Parser(d->source).parseProgram());
        std::vector<NativeSignature> sigs;
        // Only pointers are passed on; `natives` goes on owning the declarations.
        for (NativeEntry &n : d->natives)
            sigs.push_back({n.decl.get()});
        d->checker = std::make_unique<Checker>(*d->ast, sigs, d->variables, &Program::fold);
        d->checker->run();
        d->program = std::make_unique<Program>(*d->ast, *d->checker, d->natives, d->shortCircuit);
    } catch (const CompileError &e) {
        d->messages.append({e.row, e.col, e.text});
        d->program.reset();
        return false;
    }
    for (size_t i = 0; i < d->variables.size(); ++i) {
        // "Total" is entered as "total" and as "Total", both with the same slot. A script's host
        // asking for "TOTAL" misses on the first search and succeeds on the lower-cased one.
        d->variableSlots.insert(d->variables[i].name.toLower(), int(i));
        d->variableSlots.insert(d->variables[i].name, int(i));
    }
    return true;
}

bool Script::isCompiled() const { return d->program != nullptr; }
QList<Message> Script::messages() const { return d->messages; }

bool Script::execute()
{
    d->errorText.clear();
    d->errorRow = d->errorCol = 0;
    if (!d->program) {
        d->errorText = QStringLiteral("The script is not compiled");
        return false;
    }
    // Each run starts with its own step count and position. It is declared outside the try block
    // so that the handlers can still read the row and column reached.
    Rt rt;
    // Rt holds only the address, so the settings have to stay in place until the run ends.
    rt.formats = &d->formats();
    rt.limits = d->limits;
    bool ok = true;
    try {
        // Called inside the try block, so an exception from the hook is reported like a script
        // error and the program does not start.
        if (d->before)
            d->before(*this);
        d->program->run(rt);
    } catch (const RuntimeError &e) {
        ok = false;
        d->errorText = e.message();
        // Row 0 means that the error brought no position, and the statement last started is used.
        // Row and column are chosen by the same test, so they come from one source.
        d->errorRow = e.row ? e.row : rt.row;
        d->errorCol = e.row ? e.col : rt.col;
    } catch (const std::bad_alloc &) {
        // Must stand before the handler for std::exception, its base class, which would otherwise
        // catch it.
        ok = false;
        d->errorText = QStringLiteral("Out of memory");
        d->errorRow = rt.row;
        d->errorCol = rt.col;
    } catch (const std::exception &e) {
        ok = false;
        d->errorText = QString::fromUtf8(e.what());
        d->errorRow = rt.row;
        d->errorCol = rt.col;
    }
    // Runs after a failed run too, even one that the first hook stopped. Its own exception is
    // reported only if all went well so far, so the first error is the one kept.
    if (d->after) {
        try {
            d->after(*this);
        } catch (const std::exception &e) {
            if (ok) {
                ok = false;
                d->errorText = QString::fromUtf8(e.what());
            }
        }
    }
    return ok;
}

QString Script::errorText() const { return d->errorText; }
int Script::errorRow() const { return d->errorRow; }
int Script::errorCol() const { return d->errorCol; }

// A registered variable is found only once compile() has succeeded, since the slots are filled
// there.
bool Script::hasVariable(const QString &name) const { return d->variableType(name) != nullptr; }

QString Script::text(const QString &name) const
{
    Value *v = d->variable(name);
    return v ? v->toText(d->formats()) : QString();
}

// An unknown name becomes slot -1, for which integerAt returns 0. Such an answer looks like a
// stored 0; hasVariable tells them apart.
qint32 Script::integer(const QString &name) const { return integerAt(d->slotOf(name)); }

double Script::real(const QString &name) const { return realAt(d->slotOf(name)); }

Variant Script::variant(const QString &name) const
{
    Value *v = d->variable(name);
    return v ? v->toVariant() : Variant();
}

// Lets a host look a name up once and then use the slot. compile() rebuilds the slots, so ask
// again after it.
int Script::slotOf(const QString &name) const { return d->slotOf(name); }

QString Script::textAt(int slot) const
{
    Value *v = d->variableAt(slot);
    return v ? v->toText(d->formats()) : QString();
}

qint32 Script::integerAt(int slot) const
{
    Value *v = d->variableAt(slot);
    return v ? qint32(wrap32(v->toInt(d->formats()))) : 0;
}

double Script::realAt(int slot) const
{
    Value *v = d->variableAt(slot);
    return v ? v->toReal(d->formats()) : 0.0;
}

namespace {
bool store(Value *target, const Type *type, const Value &v, const FormatSettings &fs)
{
    // Comes first because the type may be null too when the name is unknown.
    if (!target)
        return false;
    *target = convertTo(v, *type, fs);
    return true;
}
} // namespace

bool Script::setText(const QString &name, const QString &v)
{
    return setTextAt(d->slotOf(name), v);
}

bool Script::setInteger(const QString &name, qint32 v) { return setIntegerAt(d->slotOf(name), v); }

bool Script::setReal(const QString &name, double v) { return setRealAt(d->slotOf(name), v); }

bool Script::setVariant(const QString &name, const Variant &v)
{
    return store(d->variable(name), d->variableType(name), Value::fromVariant(v), d->formats());
}

bool Script::setTextAt(int slot, const QString &v)
{
    Value *target = d->variableAt(slot);
    // The target is tested before `variables` is indexed: a bad slot gives null, and the && then
    // keeps the index from being used. The value is converted to the variable's type, so a text
    // set on an integer variable is not stored as text.
    return target && store(target, d->variables[size_t(slot)].type.get(), Value::fromString(v),
                           d->formats());
}

bool Script::setIntegerAt(int slot, qint32 v)
{
    Value *target = d->variableAt(slot);
    return target &&
           store(target, d->variables[size_t(slot)].type.get(), Value::fromInt(v), d->formats());
}

bool Script::setRealAt(int slot, double v)
{
    Value *target = d->variableAt(slot);
    return target &&
           store(target, d->variables[size_t(slot)].type.get(), Value::fromReal(v), d->formats());
}

// Without a program nothing has been assigned, so the answer is false.
bool Script::assignedAt(int slot) const { return d->program && d->program->assigned(slot); }

// ---- NativeCall

QString NativeCall::text(int i) const { return m_args[i].toText(m_fs); }
// Arguments are converted when read, to the type of the accessor called. The index counts from 0
// and is not checked here, so it must be below the number of arguments.
qint32 NativeCall::integer(int i) const { return qint32(wrap32(m_args[i].toInt(m_fs))); }
double NativeCall::real(int i) const { return m_args[i].toReal(m_fs); }
bool NativeCall::boolean(int i) const { return m_args[i].toBool(m_fs); }
Variant NativeCall::variant(int i) const { return m_args[i].toVariant(); }
// Each setter replaces the whole result, so the last call counts. The value keeps the kind of the
// setter used.
void NativeCall::setResult(const Variant &v) { m_result = Value::fromVariant(v); }
void NativeCall::setText(const QString &v) { m_result = Value::fromString(v); }
void NativeCall::setInteger(qint64 v) { m_result = Value::fromInt(v); }
void NativeCall::setReal(double v) { m_result = Value::fromReal(v); }
void NativeCall::setBoolean(bool v) { m_result = Value::fromBool(v); }

} // namespace ps
