/*
 * Default behaviour for a row source that holds nothing but typed values. text(), number() and
 * exact() are derived from value(), while the in-place UTF-8 and whole-column calls report that
 * nothing is held, which sends the caller back to the per-cell methods. Editing calls refuse, and
 * post() succeeds because nothing is ever pending here.
 */
#include "platform/grid/rowsource.h"

namespace grid {

// With names that differ only in case, the lowest field number wins.
int RowSource::fieldIndex(QStringView name) const
{
    for (int field = 0; field < fieldCount(); ++field) {
        if (QStringView(fieldName(field)).compare(name, Qt::CaseInsensitive) == 0)
            return field;
    }
    return -1;
}

unsigned int RowSource::fieldOid(int) const
{
    return 0;
}

bool RowSource::utf8(int, int, const char *&, int &) const
{
    return false;
}

// NULL and an empty value give the same result; isNull() tells them apart.
QString RowSource::text(int row, int field) const
{
    const Variant v = value(row, field);
    if (v.isNullOrEmpty())
        return QString();
    return v.toString(FormatSettings::invariant());
}

bool RowSource::number(int row, int field, double &out) const
{
    const Variant v = value(row, field);
    if (v.isNullOrEmpty())
        return false;
    switch (v.type()) {
    case VarType::Boolean:
    case VarType::Int32:
    case VarType::Int64:
    case VarType::Double:
    case VarType::Currency:
    case VarType::DateTime:
        out = v.toDouble();
        return true;
    default:
        return false;
    }
}

// Stricter than number(): doubles and moments are refused. Amounts come out as their raw scaled
// count, so 12.5 gives 125000.
bool RowSource::exact(int row, int field, qint64 &out) const
{
    const Variant v = value(row, field);
    switch (v.type()) {
    case VarType::Boolean:
        out = v.toBool() ? 1 : 0;
        return true;
    case VarType::Int32:
    case VarType::Int64:
        out = v.toInt64();
        return true;
    case VarType::Currency:
        out = v.toCurrency().raw();
        return true;
    default:
        return false;
    }
}

const RowSource::NumberColumn *RowSource::numberColumn(int) const
{
    return nullptr;
}

const RowSource::TextColumn *RowSource::textColumn(int, bool) const
{
    return nullptr;
}

void RowSource::utf8Cells(int field, const int *rows, int count, const char **data, int *length,
                          char *isNull) const
{
    // Slot i of each output array belongs to rows[i], whatever the order of the rows. A null
    // pointer with isNull unset means that the text has to be read through text().
    for (int i = 0; i < count; ++i) {
        isNull[i] = this->isNull(rows[i], field);
        if (!utf8(rows[i], field, data[i], length[i])) {
            data[i] = nullptr;
            length[i] = 0;
        }
    }
}

bool RowSource::canEdit(int) const
{
    return false;
}

bool RowSource::setValue(int, int, const Variant &, QString *)
{
    return false;
}

int RowSource::insertRow(QString *)
{
    return -1;
}

bool RowSource::removeRow(int, QString *)
{
    return false;
}

bool RowSource::post(QString *)
{
    return true;
}

bool RowSource::refresh(QString *)
{
    return false;
}

} // namespace grid
