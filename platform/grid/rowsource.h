#pragma once

#include "platform/value/variant.h"

#include <QObject>
#include <QString>
#include <QStringView>

#include <limits>
#include <vector>

namespace grid {

// The rows a DataGrid shows, read in place: the grid keeps only row numbers and asks the
// source for a value when it paints, edits, sorts, filters, totals or exports it. Sources
// that hold PostgreSQL's text (a db::Result) hand out the bytes and numbers without a
// Variant, so that sorting and filtering a million rows makes no per-row objects.
class RowSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The numbers of a whole field, decoded once: integers, Booleans and amounts exactly in
    // `exact` (amounts in ten-thousandths), other numbers and moments in `number`; `present`
    // is 0 for NULL and for values that are not numbers.
    struct NumberColumn
    {
        bool isExact = false;
        std::vector<qint64> exact;
        std::vector<double> number;
        std::vector<char> present;
        // The range of the present exact values; low > high when there are none.
        qint64 low = std::numeric_limits<qint64>::max();
        qint64 high = std::numeric_limits<qint64>::min();
    };

    // The texts of a whole field copied once into one buffer, in row order: row r's UTF-8
    // text is bytes[offsets[r], offsets[r + 1]) (empty for NULL, with null[r] set). `folded`
    // is the same bytes with the ASCII letters in lower case, made only when asked for.
    struct TextColumn
    {
        std::vector<char> bytes;
        std::vector<qint64> offsets;
        std::vector<char> null;
        std::vector<char> folded;
    };

    virtual int rowCount() const = 0;
    virtual int fieldCount() const = 0;
    virtual QString fieldName(int field) const = 0;
    virtual VarType fieldType(int field) const = 0;
    // The field's PostgreSQL type (0 when the source does not know it).
    virtual unsigned int fieldOid(int field) const;
    // The field of that name without regard to case; -1 when there is none.
    virtual int fieldIndex(QStringView name) const;

    virtual bool isNull(int row, int field) const = 0;
    virtual Variant value(int row, int field) const = 0;

    // The value's UTF-8 text in place (PostgreSQL's text form) when the source holds it;
    // false otherwise (the grid then reads text()).
    virtual bool utf8(int row, int field, const char *&data, int &length) const;
    // The value as text ("" for NULL); numbers and dates in PostgreSQL's text form.
    virtual QString text(int row, int field) const;
    // The value as a number (dates as days); false for NULL or a value that is not one.
    virtual bool number(int row, int field, double &out) const;
    // Integers, Booleans (1/0) and amounts (ten-thousandths) exactly; false otherwise.
    virtual bool exact(int row, int field, qint64 &out) const;

    // A field's numbers decoded once and kept while the rows stay the same (sorting, grouping
    // and totals of large results read them from there); nullptr when the source keeps none.
    virtual const NumberColumn *numberColumn(int field) const;
    // A field's texts copied once and kept while the rows stay the same (scans of a whole
    // column read them from there), with the folded copy when `folded`; nullptr when the
    // source keeps none.
    virtual const TextColumn *textColumn(int field, bool folded) const;
    // The UTF-8 texts of many rows of one field at once (scans of a whole column).
    virtual void utf8Cells(int field, const int *rows, int count, const char **data, int *length,
                           char *isNull) const;

    // Editing. A source that cannot change refuses with canEdit() false.
    virtual bool canEdit(int field) const;
    // Changes a field of a row; false, with the reason in `error`, when refused.
    virtual bool setValue(int row, int field, const Variant &value, QString *error);
    virtual bool canInsert() const { return false; }
    // Appends a new row (the grid focuses it); -1 when refused.
    virtual int insertRow(QString *error);
    virtual bool removeRow(int row, QString *error);
    // Writes a pending change (post) or drops it (cancel); true when nothing was pending.
    virtual bool post(QString *error);
    virtual void cancel() {}
    virtual bool isEditing() const { return false; }
    // Reads the rows again (a db::Dataset source); false when the source cannot.
    virtual bool refresh(QString *error);

signals:
    void aboutToReset();
    void reset(); // every row may have changed
    void rowChanged(int row);
    void rowInserted(int row); // always at the end
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
};

} // namespace grid
