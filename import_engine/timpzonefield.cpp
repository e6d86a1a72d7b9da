/*
 * Prepares a field for a new sheet or file.
 */
#include "import_engine/timpzonefield.h"

#include <QRegularExpression>

void TImpZoneField::ResetRunTimeData()
{
    static const QRegularExpression nameplusn(QStringLiteral("^[A-Za-z0-9]+\\+\\d+$"));

    // Without a header pattern there is nothing to wait for.
    ghfound = fghregex.isEmpty();
    IsPostable = false;
    fWasDisabled = false;
    fStart = fOriginalStart;
    // A name plus a number, such as "Total2+3", gets the name+n marker.
    if (nameplusn.match(fIsActiveCol).hasMatch())
        fIsActiveStart = -2;
    Value = Variant::null();
    OldValue = Variant::null();
}
