#pragma once

#include "import_engine/qorvimporter.h"

// A global value of the host that filters and scripts read and write by name. The value lives
// in the host's variable: a Variant when IsVariant, otherwise a plain variable of the type's
// kind (QString for iftString, qint32 for iftInteger, double for iftFloat and iftDate, bool for
// iftBoolean).
class TImpGlobalField
{
public:
    // Sets the host's variable to the declared type's initial value.
    void ResetValue();

    // The current value as a variant (a plain date variable gives a DateTime).
    Variant ReadValue() const;

    QString fname;
    impFieldType ftype = iftString;
    void *fValuePtr = nullptr;
    bool IsVariant = false;
};
