#pragma once

#include <QString>

// A compiled filter script as the description refers to it. The engine owns every compiled
// script (TImporter::AdoptScript); zones and helpers only point at them. The script bridge
// provides the concrete kind.
class TImpScript
{
public:
    explicit TImpScript(const QString &AName)
        : fname(AName)
    {
    }
    TImpScript(const TImpScript &) = delete;
    TImpScript &operator=(const TImpScript &) = delete;
    virtual ~TImpScript() = default;

    QString fname; // the name quoted by its messages, e.g. "la zone ventes.OnPost"
};
