#pragma once

#include "platform/pascalscript/value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace ps {

class Program;
class NativeCall;

// One compiler message: the row (from 1) and column (from 1) where it was found, and its text.
struct Message
{
    int row = 0;
    int col = 0;
    QString text;
};

// A native routine's implementation: reads its arguments from `call` and sets its result.
// Failing: throw ps::RuntimeError (or any std::exception); the execution ends with its text.
using NativeRoutine = std::function<void(NativeCall &call)>;

// A script: source text, registered routines and variables, compilation and execution.
//
//   ps::Script s;
//   s.setSource(text);
//   s.setShortCircuit(true);
//   s.setCompileHook([](ps::Script &sc) {
//       sc.addRoutine("function GetField(const name: string): variant;", callback);
//       sc.addVariable("value", "variant");
//   });
//   if (!s.compile()) for (auto &m : s.messages()) ... m.row, m.text, s.line(m.row)
//   if (!s.execute()) ... s.errorText(), s.errorRow(), s.errorCol()
class Script
{
public:
    Script();
    ~Script();
    Script(const Script &) = delete;
    Script &operator=(const Script &) = delete;

    void setSource(const QString &source);
    QString source() const;
    // The line `row` of the source, rows counted from 1; empty when there is no such row.
    QString line(int row) const;

    // Boolean `and`/`or` evaluate their right operand only when needed (off by default).
    void setShortCircuit(bool on);
    bool shortCircuit() const;

    // The settings of variant conversions and of the library's number and date texts:
    // FormatSettings::current() at each execution unless others are set here.
    void setFormatSettings(const FormatSettings &settings);
    void useCurrentFormatSettings();
    void setLimits(const Limits &limits);
    const Limits &limits() const;

    // Runs inside compile(), before the source is checked; the place for addRoutine and
    // addVariable. Both may also be called before compile().
    void setCompileHook(std::function<void(Script &)> hook);

    // Registers a native routine from its Pascal declaration, for example
    // "function GetString(name: String): String;" or "procedure log(alog: String);".
    // Parameters may be value or const parameters. False (with a message) when the
    // declaration cannot be read or the name is taken.
    bool addRoutine(const QString &declaration, NativeRoutine routine);
    // Registers a variable of type "string", "integer", "double" or "variant" (any case).
    bool addVariable(const QString &name, const QString &typeName);

    // Compiles the source; false when there are errors (see messages()).
    bool compile();
    bool isCompiled() const;
    QList<Message> messages() const;

    // Runs the compiled program: the program's own variables back to zero (registered ones
    // keep their values), hook before, main block, hook after (also after a failed run).
    // False when the execution failed; errorText(), errorRow() and errorCol() tell why and
    // where (the row and column of the statement that failed).
    void setBeforeExecute(std::function<void(Script &)> hook);
    void setAfterExecute(std::function<void(Script &)> hook);
    bool execute();
    QString errorText() const;
    int errorRow() const;
    int errorCol() const;

    // Registered variables by name (any case). Reading an unknown name gives an empty value;
    // writing one returns false. Values are converted to the variable's type.
    bool hasVariable(const QString &name) const;
    QString text(const QString &name) const;
    qint32 integer(const QString &name) const;
    double real(const QString &name) const;
    Variant variant(const QString &name) const;
    bool setText(const QString &name, const QString &v);
    bool setInteger(const QString &name, qint32 v);
    bool setReal(const QString &name, double v);
    bool setVariant(const QString &name, const Variant &v);
    // The same by the variable's slot, found once with slotOf (-1 for an unknown name), for a
    // caller that reads and writes the same variables on every execution.
    int slotOf(const QString &name) const;
    QString textAt(int slot) const;
    qint32 integerAt(int slot) const;
    double realAt(int slot) const;
    bool setTextAt(int slot, const QString &v);
    bool setIntegerAt(int slot, qint32 v);
    bool setRealAt(int slot, double v);
    // Whether the last execution wrote the registered variable at `slot` (an assignment, a
    // var argument, Inc, a for loop...), whatever value it wrote: a host tells a value the
    // script set from one it left as the host gave it.
    bool assignedAt(int slot) const;

private:
    friend class Program;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The arguments and result of one call of a native routine. Arguments arrive converted to
// the declared parameter types; the result is converted to the declared result type.
class NativeCall
{
public:
    NativeCall(const Value *args, int count, Value &result, const FormatSettings &fs)
        : m_args(args), m_count(count), m_result(result), m_fs(fs)
    {}
    int count() const { return m_count; }
    QString text(int i) const;
    qint32 integer(int i) const;
    double real(int i) const;
    bool boolean(int i) const;
    Variant variant(int i) const;
    void setResult(const Variant &v);
    void setText(const QString &v);
    void setInteger(qint64 v);
    void setReal(double v);
    void setBoolean(bool v);
    const FormatSettings &formatSettings() const { return m_fs; }

private:
    const Value *m_args;
    int m_count;
    Value &m_result;
    const FormatSettings &m_fs;
};

} // namespace ps
