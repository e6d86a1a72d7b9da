/*
 * Presents a dataset as grid rows by passing calls and signals straight through, keeping no copy
 * of rows, fields or edit state. Row numbers are the dataset's own, so editing or removing a row
 * first makes it the dataset's current row. Changes end at post() or cancel(), and a DbError
 * thrown by a modifying call or by refresh() becomes a failed return value plus an optional
 * message.
 */
#include "platform/grid/datasetrowsource.h"

#include "platform/db/dataset.h"
#include "platform/db/dberror.h"

namespace grid {

DatasetRowSource::DatasetRowSource(db::Dataset *dataset, QObject *parent)
    : RowSource(parent)
    , m_dataset(dataset)
{
    // Signals are chained to signals, so listeners of this source hear each dataset change at the
    // moment the dataset announces it, including the two warnings that come before a reset or a
    // removal.
    connect(dataset, &db::Dataset::aboutToReset, this, &RowSource::aboutToReset);
    connect(dataset, &db::Dataset::reset, this, &RowSource::reset);
    connect(dataset, &db::Dataset::rowChanged, this, &RowSource::rowChanged);
    connect(dataset, &db::Dataset::rowInserted, this, &RowSource::rowInserted);
    connect(dataset, &db::Dataset::rowAboutToBeRemoved, this, &RowSource::rowAboutToBeRemoved);
    connect(dataset, &db::Dataset::rowRemoved, this, &RowSource::rowRemoved);
}

int DatasetRowSource::rowCount() const
{
    return m_dataset->rowCount();
}

int DatasetRowSource::fieldCount() const
{
    return m_dataset->fieldCount();
}

QString DatasetRowSource::fieldName(int field) const
{
    return m_dataset->fieldName(field);
}

VarType DatasetRowSource::fieldType(int field) const
{
    return m_dataset->fieldType(field);
}

unsigned int DatasetRowSource::fieldOid(int field) const
{
    return m_dataset->fieldOid(field);
}

int DatasetRowSource::fieldIndex(QStringView name) const
{
    return m_dataset->fieldIndex(name);
}

bool DatasetRowSource::isNull(int row, int field) const
{
    // An empty value counts as null too, so a field holding an empty string is reported as null
    // here while value() still returns it as stored.
    return m_dataset->value(row, field).isNullOrEmpty();
}

Variant DatasetRowSource::value(int row, int field) const
{
    return m_dataset->value(row, field);
}

bool DatasetRowSource::canEdit(int field) const
{
    return m_dataset->canModify() && !m_dataset->isReadOnlyField(field);
}

bool DatasetRowSource::setValue(int row, int field, const Variant &value, QString *error)
{
    try {
        m_dataset->setCurrentRow(row);
        // The dataset may stay on another row without throwing. Going on would change that row
        // instead, so the call fails here and leaves error untouched.
        if (m_dataset->currentRow() != row)
            return false;
        // Only the first change of a row opens an edit. In Edit or Insert state the value joins
        // the change already under way.
        if (m_dataset->state() == db::Dataset::State::Browse)
            m_dataset->edit();
        m_dataset->setValue(field, value);
    } catch (const db::DbError &e) {
        if (error)
            *error = e.message();
        return false;
    }
    return true;
}

bool DatasetRowSource::canInsert() const
{
    return m_dataset->canModify();
}

int DatasetRowSource::insertRow(QString *error)
{
    try {
        m_dataset->insert();
    } catch (const db::DbError &e) {
        if (error)
            *error = e.message();
        return -1;
    }
    // The new row's number is wherever the dataset placed its current row, which need not be the
    // end.
    return m_dataset->currentRow();
}

bool DatasetRowSource::removeRow(int row, QString *error)
{
    try {
        m_dataset->setCurrentRow(row);
        if (m_dataset->currentRow() != row)
            return false;
        m_dataset->remove();
    } catch (const db::DbError &e) {
        if (error)
            *error = e.message();
        return false;
    }
    return true;
}

bool DatasetRowSource::post(QString *error)
{
    // With nothing being edited this succeeds without calling the dataset, so callers may post
    // whenever they leave a row.
    if (!isEditing())
        return true;
    try {
        m_dataset->post();
    } catch (const db::DbError &e) {
        if (error)
            *error = e.message();
        return false;
    }
    return true;
}

void DatasetRowSource::cancel()
{
    m_dataset->cancel();
}

bool DatasetRowSource::isEditing() const
{
    const auto state = m_dataset->state();
    return state == db::Dataset::State::Edit || state == db::Dataset::State::Insert;
}

bool DatasetRowSource::refresh(QString *error)
{
    try {
        m_dataset->refresh();
    } catch (const db::DbError &e) {
        if (error)
            *error = e.message();
        return false;
    }
    return true;
}

} // namespace grid
