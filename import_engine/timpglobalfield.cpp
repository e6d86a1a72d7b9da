/*
 * Resets and reads a host variable through an untyped pointer. Both methods test IsVariant first
 * and then let ftype choose the cast, so the two must describe the variable's real C++ type, or
 * the access is undefined behaviour. A null pointer makes the reset do nothing and the read give
 * Null.
 */
#include "import_engine/timpglobalfield.h"

void TImpGlobalField::ResetValue()
{
    if (!fValuePtr)
        return;
    if (IsVariant) {
        auto &v = *static_cast<Variant *>(fValuePtr);
        switch (ftype) {
        case iftString:
            v = Variant(QString());
            break;
        case iftInteger:
            v = Variant(qint32(0));
            break;
        case iftFloat:
            v = Variant(0.0);
            break;
        case iftBoolean:
            v = Variant(false);
            break;
        // Inside a Variant a date restarts as the integer 0 and iftNull as the integer 1, so
        // neither holds a date or Null after a reset.
        case iftDate:
            v = Variant(qint32(0));
            break;
        case iftNull:
            v = Variant(qint32(1));
            break;
        }
        return;
    }
    switch (ftype) {
    case iftString:
        *static_cast<QString *>(fValuePtr) = QString();
        break;
    case iftInteger:
        *static_cast<qint32 *>(fValuePtr) = 0;
        break;
    case iftFloat:
    case iftDate:
        *static_cast<double *>(fValuePtr) = 0.0;
        break;
    case iftBoolean:
        *static_cast<bool *>(fValuePtr) = false;
        break;
    // No plain storage belongs to iftNull, so the host's variable stays untouched.
    case iftNull:
        break;
    }
}

Variant TImpGlobalField::ReadValue() const
{
    if (!fValuePtr)
        return Variant::null();
    if (IsVariant)
        return *static_cast<const Variant *>(fValuePtr);
    switch (ftype) {
    case iftString:
        return Variant(*static_cast<const QString *>(fValuePtr));
    case iftInteger:
        return Variant(*static_cast<const qint32 *>(fValuePtr));
    case iftFloat:
        return Variant(*static_cast<const double *>(fValuePtr));
    // The same double as for iftFloat, wrapped so that the variant carries a date and not a
    // number.
    case iftDate:
        return Variant(DateTime(*static_cast<const double *>(fValuePtr)));
    case iftBoolean:
        return Variant(*static_cast<const bool *>(fValuePtr));
    case iftNull:
        break;
    }
    return Variant::null();
}
