/*
 * Holds one export column and turns its current value into unquoted text according to the type
 * letter. The constructor lowers the token once, so a search by name has to pass its own token
 * through lowerToken to match. FValue starts as Null, and Write reads what was last put there.
 */
#include "core/texportfield.h"

#include "core/eexportererror.h"

TExportField::TExportField(QChar type, const QString &token, const QString &header)
    : FName(lowerToken(token))
    , FType(type)
    , FHeader(header)
    , FValue(Variant::null())
{
}

QString TExportField::lowerToken(const QString &token)
{
    QString lowered = token;
    for (QChar &c : lowered) {
        // Letters outside A to Z stay as they are, whatever the locale: "PRIXÉ" becomes "prixÉ".
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return lowered;
}

QString TExportField::Write() const
{
    if (FValue.isNull())
        return QString();
    switch (FType.unicode()) {
    case Float: {
        // Eight decimals, then no trailing zeros and no trailing point.
        QString text = QString::number(FValue.toDouble(), 'f', 8);
        // 12.5 comes as "12.50000000" and ends as "12.5"; 100 becomes "100." and then "100", its
        // own zeros kept because the loop stops at the point.
        if (text.contains(QLatin1Char('.'))) {
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            if (text.endsWith(QLatin1Char('.')))
                text.chop(1);
        }
        // A negative value that rounds to nothing is written as 0.
        return text == QLatin1String("-0") ? QStringLiteral("0") : text;
    }
    case Boolean:
        return FValue.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case Date: {
        const QDate date = FValue.toDateTime().date();
        return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    }
    case Integer:
        return QString::number(FValue.toInt64());
    case String:
        return FValue.toString();
    default:
        throw EExporterError(QStringLiteral("csvField.Write: unknown type ") + FType);
    }
}
