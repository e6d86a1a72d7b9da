#pragma once

#include "platform/pascalscript/runtime.h"

#include <QString>

namespace ps {

// A routine of the run-time library. Its arguments arrive converted to the parameter types;
// var parameters arrive as the variables themselves.
using BuiltinFn = void (*)(Rt &rt, Value **args, int n, Value &result);

struct Builtin
{
    const char *name; // lower case
    int minArgs;
    int maxArgs;
    // One code per parameter: S string, I integer, R real, D date, C char, V any value,
    // A array constructor, O ordinal, N number, L string or array, v var string,
    // w var Word, o var ordinal, l var string or dynamic array.
    const char *params;
    // Result: S string, I Integer, J Int64, R real, D date, C char, B Boolean, V variant,
    // N the first argument's type, 0 none.
    char result;
    BuiltinFn fn; // null for the routines that the evaluator builds itself (Inc, Dec, ...)
};

const Builtin *findBuiltin(const QString &lowerName);

// Flags of StringReplace, as the constants rfReplaceAll and rfIgnoreCase.
enum ReplaceFlag { ReplaceAll = 1, IgnoreCase = 2 };

} // namespace ps
