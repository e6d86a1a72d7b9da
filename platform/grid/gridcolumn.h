#pragma once

#include "platform/value/variant.h"

#include <QIcon>
#include <QList>
#include <QString>

#include <optional>

namespace grid {

// How a column shows and edits its values. Auto takes the kind from the field's type when the
// source is set.
enum class ColumnKind { Auto, Text, Integer, Float, Currency, Date, DateTime, Time, Boolean, Buttons };

// A total over the rows of the view (footer) or of a group: None, Count (values that are not
// NULL) or Sum.
enum class TotalKind { None, Count, Sum };

// The comparison of a filter condition (see FilterCondition).
enum class FilterOperator {
    Equal,
    NotEqual,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    Contains,
    NotContains,
    BeginsWith,
    EndsWith,
    IsEmpty,    // NULL or an empty text
    IsNotEmpty,
};

// One button of the per-row button column.
struct RowButton
{
    QIcon icon;
    QString hint;
};

// A column of a DataGrid: the field it shows (by name, without regard to case; the grid finds
// the field again after every refresh), its caption, kind and display format, and how it
// takes part in the layout. A column whose field the source lacks shows nothing and has
// field() == -1 in the grid (GridView::columnField).
struct GridColumn
{
    QString fieldName;
    QString caption; // empty: the field's name
    QString hint;    // the header's tool tip
    ColumnKind kind = ColumnKind::Auto;
    // FormatFloat mask for Integer, Float and Currency ("#,##0.00"), FormatDateTime mask for
    // Date, DateTime and Time ("dd/mm/yyyy hh:nn"); empty: the kind's default text.
    QString displayFormat;
    QString nullText;      // shown for NULL ("-∞" for an open end, for example)
    bool checkBox = false; // Boolean values as a check box
    bool readOnly = false;
    bool visible = true;
    // Never shown: the column chooser leaves it out and a stored layout does not show it
    // (columns that only carry a row's style).
    bool neverShown = false;
    int width = 100;
    QString band; // banded header: consecutive visible columns of one band share a band cell
    TotalKind footerTotal = TotalKind::None;
    // The operator the filter row starts with for this column; unset: "contains" for texts,
    // "=" for the other kinds.
    std::optional<FilterOperator> filterOperator;
    QList<RowButton> buttons; // Buttons kind only
    Qt::Alignment alignment = {}; // none: numbers right, the rest left

    QString displayCaption() const { return caption.isEmpty() ? fieldName : caption; }
};

// The kind a field of that type shows as.
ColumnKind columnKindOf(VarType type);
bool isNumericKind(ColumnKind kind);

// The text of a value as a column of that kind and format shows it (nullText for NULL).
QString formatValue(const Variant &value, ColumnKind kind, const QString &displayFormat,
                    const QString &nullText);

} // namespace grid
