/*
 * Fills a pattern under fixed, user-independent settings, built once and reused, and appends the
 * result.
 */
#include "statements/txmlstringlist.h"

#include "platform/value/format.h"
#include "platform/value/formatsettings.h"

void TXMLStringList::AddF(const QString &format, const QList<Variant> &args)
{
    static const FormatSettings invariant = FormatSettings::invariant();
    append(Format(format, args, invariant));
}
