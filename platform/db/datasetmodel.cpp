/*
 * Lets Qt views show and edit a dataset without copying its cells: reads are converted to QVariant
 * on demand, and edits are converted back and handed to the dataset. The dataset's signals drive
 * the model's own notifications, with the before and after signals of a reset, insert or removal
 * mapped to the matching begin and end calls. An edit selects the row, enters edit state and
 * stores the value, in that order. A DbError raised on the way becomes a false return and a text
 * in lastError().
 */
#include "platform/db/datasetmodel.h"

#include "platform/db/dataset.h"
#include "platform/db/dberror.h"

namespace db {

namespace {

// Display and edit values: the field's own kind where Qt has one, texts otherwise.
QVariant toQVariant(const Variant &value)
{
    switch (value.type()) {
    case VarType::Empty:
    case VarType::Null:
        return QVariant();
    case VarType::Boolean:
        return value.toBool();
    case VarType::Int32:
        return value.toInt();
    case VarType::Int64:
        return value.toInt64();
    case VarType::Double:
        return value.toDouble();
    case VarType::Currency:
        // QVariant has no decimal kind of its own, so amounts go out as double; fromQVariant()
        // turns a double back into Currency when the field is one.
        return value.toCurrency().toDouble();
    case VarType::DateTime: {
        const DateTime moment = value.toDateTime();
        // Only the time part decides: a value at exactly midnight goes out as a plain date, one at
        // 00:00:01 as date and time, whatever the column was declared as.
        if (moment.timePart().toDouble() == 0.0)
            return moment.date();
        return moment.toDateTime();
    }
    case VarType::Text:
        return value.toString();
    }
    return QVariant();
}

// The kind of the incoming QVariant picks the result. The field type matters in two cases only: a
// double for a currency field, and an empty text for a field that is not text. Other text is
// passed on as text, even for a number field.
Variant fromQVariant(const QVariant &value, VarType type)
{
    if (!value.isValid() || value.isNull())
        return Variant::null();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Variant(value.toBool());
    case QMetaType::Int:
        return Variant(qint32(value.toInt()));
    case QMetaType::LongLong:
        return Variant(qint64(value.toLongLong()));
    case QMetaType::Double:
        if (type == VarType::Currency)
            return Variant(Currency::fromDouble(value.toDouble()));
        return Variant(value.toDouble());
    case QMetaType::QDate:
        return Variant(DateTime::fromDate(value.toDate()));
    case QMetaType::QDateTime:
        return Variant(DateTime::fromDateTime(value.toDateTime()));
    default:
        break;
    }
    const QString text = value.toString();
    // Clearing a cell means NULL for a number or date field, while a text field keeps the empty
    // string as a value of its own.
    if (text.isEmpty() && type != VarType::Text)
        return Variant::null();
    return Variant(text);
}

} // namespace

DatasetModel::DatasetModel(Dataset *dataset, QObject *parent)
    : QAbstractTableModel(parent)
    , m_dataset(dataset)
{
    // The begin calls must run before the dataset changes its counts and the end calls after, or
    // views and persistent indexes go out of step with the rows. An insert or removal covers one
    // row, so it is both first and last.
    connect(dataset, &Dataset::aboutToReset, this, [this] { beginResetModel(); });
    connect(dataset, &Dataset::reset, this, [this] { endResetModel(); });
    connect(dataset, &Dataset::rowAboutToBeInserted, this,
            [this](int row) { beginInsertRows(QModelIndex(), row, row); });
    connect(dataset, &Dataset::rowInserted, this, [this] { endInsertRows(); });
    connect(dataset, &Dataset::rowAboutToBeRemoved, this,
            [this](int row) { beginRemoveRows(QModelIndex(), row, row); });
    connect(dataset, &Dataset::rowRemoved, this, [this] { endRemoveRows(); });
    connect(dataset, &Dataset::rowChanged, this, [this](int row) {
        // Without a row or without columns there is no valid index pair to report.
        if (row >= 0 && columnCount() > 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_dataset->rowCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_dataset->fieldCount();
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return toQVariant(m_dataset->value(index.row(), index.column()));
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal) {
        const QString name = m_dataset->fieldName(section);
        // Without a caption the field name is shown in its own spelling; only the lookup key is
        // lower-cased.
        return m_captions.value(name.toLower(), name);
    }
    return section + 1;
}

bool DatasetModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                                 int role)
{
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) ||
        section < 0 || section >= columnCount())
        return false;
    // Keyed by field name, not by section, so a caption follows its field when the column order
    // changes.
    m_captions.insert(m_dataset->fieldName(section).toLower(), value.toString());
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && !m_dataset->isReadOnlyField(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

// This method does not emit dataChanged itself; the only source of that signal is the rowChanged
// handler set up in the constructor.
bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || m_dataset->isReadOnlyField(index.column()))
        return false;
    try {
        m_dataset->setCurrentRow(index.row());
        // The dataset may stay on another row; going on would write the value into that row
        // instead.
        if (m_dataset->currentRow() != index.row())
            return false;
        m_dataset->edit();
        m_dataset->setValue(index.column(),
                            fromQVariant(value, m_dataset->fieldType(index.column())));
    } catch (const DbError &error) {
        // Qt does not support exceptions passing through its event handling, from which views call
        // setData(), so the error is kept as text.
        m_lastError = error.message();
        return false;
    }
    m_lastError.clear();
    return true;
}

} // namespace db
