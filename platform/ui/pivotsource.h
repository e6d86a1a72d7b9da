#pragma once

#include <QString>

namespace ui {

// The rows a PivotModel sums up, read in place.
class PivotSource
{
public:
    virtual ~PivotSource() = default;
    virtual int rowCount() const = 0;
    virtual int fieldCount() const = 0;
    virtual QString fieldName(int field) const = 0;
    virtual QString fieldCaption(int field) const { return fieldName(field); }
    virtual bool isFieldVisible(int field) const { return field >= 0; }
    // Numbers sort as numbers when the field's values head rows or columns.
    virtual bool isFieldNumeric(int field) const = 0;
    // The value as the header of a row or column shows it ("" for NULL).
    virtual QString text(int row, int field) const = 0;
    // The value as a number; false for NULL or a value that is not one.
    virtual bool number(int row, int field, double &out) const = 0;
    virtual bool isNull(int row, int field) const = 0;
};

} // namespace ui
