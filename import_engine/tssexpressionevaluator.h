#pragma once

#include "import_engine/tssnamedvalues.h"

#include <QString>

#include <functional>

class TssExpressionEvaluator;

// Asked for an identifier's value (OnGetValue) or to apply a function (OnUserFunction, Value
// comes in as the argument): the handler sets Value and clears Undefined when it knows it.
using TssGetValueEvent = std::function<void(
    TssExpressionEvaluator *Sender, const QString &Identifier, double &Value, bool &Undefined)>;

// Computes an arithmetic expression in double precision while reading it: numbers, + - * /,
// "^" (power, binding like * and /), parentheses, named values, values asked on demand,
// forty built-in functions and functions of the program. Errors are EssExpressionError; the
// evaluator stays usable after one. A division by zero gives an infinite value (or NaN for
// 0/0), as the floating-point arithmetic does.
class TssExpressionEvaluator
{
public:
    TssExpressionEvaluator();
    TssExpressionEvaluator(const TssExpressionEvaluator &) = delete;
    TssExpressionEvaluator &operator=(const TssExpressionEvaluator &) = delete;

    const QString &Expression() const { return FExpression; }
    void SetExpression(const QString &AValue);
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool AValue);
    TssNamedValues &NamedValues() { return FNamedValues; }
    void SetNamedValues(const TssNamedValues &AValues);

    // Evaluates Expression at each call.
    double Value();

    // Whether FuncName names a built-in function (letters A to Z in any case).
    static bool IsBuiltIn(const QString &FuncName);

    std::function<void()> OnChange;
    TssGetValueEvent OnGetValue;
    TssGetValueEvent OnUserFunction;

private:
    void GetChar();
    void SkipWhite();
    void Match(QChar c);
    [[noreturn]] void Expected(const QString &s);
    double Expr();
    double Term();
    double Factor();
    double Number();
    double Identifier();
    double BuiltIn(int index);
    void changed();

    QString FExpression;
    QChar FLook;
    int FPtr = 0;
    int FDepth = 0; // nesting of factors being read
    bool FCaseSensitive = false;
    TssNamedValues FNamedValues;
    TssNamedValues FTempVariables;
};
