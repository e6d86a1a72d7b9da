#pragma once

#include "platform/value/variant.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace grid {

class RowSource;

// The editor of a property row.
enum class EditorKind {
    Text,
    Integer,
    Float,   // FormatFloat mask in `format` ("#,##0.00")
    Money,   // the same, "#,##0.00 €" by default; the value is a Currency
    Percent, // the number as typed, shown with "0.00 %" by default
    Date,    // FormatDateTime mask in `format` (the short date by default)
    Time,    // a time of day or a duration held in a Double (days): "hh:nn:ss" by default
    Lookup,  // one row of `lookupSource`: the key's value, found by the columns shown
    CheckBox,
    Choice,  // texts that stand for stored values
    Mask,    // text through the input mask in `format` (QLineEdit's mask syntax)
};

struct PropertyChoice
{
    QString text;
    Variant value;
};

// One row of a PropertyGrid: its name (the dataset field it shows when the grid is bound,
// unless fieldName says otherwise), caption, category and editor.
struct PropertyRow
{
    QString name;
    QString caption;
    QString category;
    EditorKind editor = EditorKind::Text;
    QString format;
    QString hint;
    bool readOnly = false;
    QString fieldName;
    QList<PropertyChoice> choices;
    // Lookup: the rows (not owned), the key field whose value the row holds and the fields
    // shown in the drop-down (the first is the one the closed editor shows and the typed
    // search looks in).
    QPointer<RowSource> lookupSource;
    QString lookupKey;
    QStringList lookupFields;
    // The name of another row shown beside this one, on the same line.
    QString pairedWith;

    QString boundField() const { return fieldName.isEmpty() ? name : fieldName; }
    QString displayCaption() const { return caption.isEmpty() ? name : caption; }
};

// The text a row's editor shows for a value (empty for NULL).
QString propertyText(const PropertyRow &row, const Variant &value);
// The text an editor shows while typing (no grouping, no symbol).
QString propertyEditText(const PropertyRow &row, const Variant &value);
// Reads what was typed as the row's value (empty: NULL); false with the reason when it does
// not read.
bool propertyValue(const PropertyRow &row, const QString &text, Variant &value, QString *error);

} // namespace grid
