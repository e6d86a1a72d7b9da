#pragma once

#include "platform/value/variant.h"

#include <QChar>
#include <QString>

// One column of a TQorvExporter: its token, kind, caption and the value of the current record.
class TExportField
{
public:
    // Kinds of column.
    static constexpr char16_t String = u'S';
    static constexpr char16_t Float = u'F';
    static constexpr char16_t Integer = u'I';
    static constexpr char16_t Date = u'D';
    static constexpr char16_t Boolean = u'B';

    TExportField(QChar type, const QString &token, const QString &header);

    // The token with the ASCII letters A to Z lowered, as columns are found by it.
    static QString lowerToken(const QString &token);

    // The text of the value in delimited text, not yet quoted; empty for Null. Throws
    // ExporterError for a kind it does not know and passes on the value's conversion errors.
    QString Write() const;

    QString FName;
    QChar FType;
    QString FHeader;
    Variant FValue;
};
