#pragma once

#include <QString>

// One named number of an expression evaluator.
class TssNamedValue
{
public:
    TssNamedValue(const QString &AName, double AValue)
        : FName(AName)
        , FValue(AValue)
    {
    }

    QString FName;
    double FValue = 0.0;
};
