/*
 * Keeps a query's rows in memory, tracks one current row and writes edits back with generated
 * statements. m_rows maps each visible row either to the fetched m_result or to a value list in
 * m_stored, and posted rows move from the first to the second. edit() or insert() fills m_buffer,
 * setValue() changes it, and post() sends it or cancel() drops it. Every change of current row,
 * reload or removal is passed on to the detail datasets, which rerun their own query with the
 * master's new values.
 */
#include "platform/db/dataset.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/sqlfragment.h"
#include "platform/db/transaction.h"
#include "platform/db/valuecodec.h"

#include <algorithm>
#include <optional>

namespace db {

Dataset::Dataset(Connection &connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
{
}

// Both directions of the master/detail link are cut, so whichever dataset dies first leaves no
// dangling pointer in the other.
Dataset::~Dataset()
{
    if (m_master)
        std::erase(m_master->m_details, this);
    for (Dataset *detail : m_details)
        detail->m_master = nullptr;
}

void Dataset::setUpdateTable(const QString &table, const QStringList &keyFields,
                             const QString &schema)
{
    m_table = table;
    m_schema = schema;
    m_keyFields = keyFields;
}

// Names are kept in lower case to match lowerName. The loaded fields are updated at once and
// fetch() applies the list to later ones, so this works before or after open().
void Dataset::setReadOnlyFields(const QStringList &fields)
{
    m_readOnly.clear();
    for (const QString &field : fields)
        m_readOnly << field.toLower();
    for (Field &field : m_fields)
        field.readOnly = m_readOnly.contains(field.lowerName);
}

bool Dataset::isReadOnlyField(int field) const
{
    return !canModify() || field < 0 || field >= fieldCount() || m_fields[size_t(field)].readOnly;
}

// Passing null detaches the dataset. Nothing is fetched here: the new links take effect when the
// statement next runs.
void Dataset::setMaster(Dataset *master, const QList<QPair<QString, QString>> &fieldToParameter)
{
    if (m_master)
        std::erase(m_master->m_details, this);
    m_master = master;
    m_masterLinks = fieldToParameter;
    if (m_master)
        m_master->m_details.push_back(this);
}

bool Dataset::isNullVariant(const Variant &value)
{
    return value.isNull() || value.isEmpty();
}

QString Dataset::fieldName(int field) const
{
    return field >= 0 && field < fieldCount() ? m_fields[size_t(field)].name : QString();
}

int Dataset::fieldIndex(QStringView name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (QStringView(m_fields[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

unsigned int Dataset::fieldOid(int field) const
{
    return field >= 0 && field < fieldCount() ? m_fields[size_t(field)].oid : 0;
}

VarType Dataset::fieldType(int field) const
{
    return field >= 0 && field < fieldCount() ? m_fields[size_t(field)].type : VarType::Empty;
}

int Dataset::checkedField(QStringView name) const
{
    const int field = fieldIndex(name);
    if (field < 0)
        throw DbError::usage(QStringLiteral("unknown field \"%1\"").arg(name), m_query.sql());
    return field;
}

void Dataset::checkOpen() const
{
    if (m_state == State::Inactive)
        throw DbError::usage(QStringLiteral("the dataset is not open"), m_query.sql());
}

void Dataset::checkModifiable() const
{
    checkOpen();
    if (!canModify())
        throw DbError::usage(QStringLiteral("the dataset has no update table"), m_query.sql());
}

void Dataset::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

// Runs the statement and replaces all row data. A linked parameter is bound to null when the
// master is closed, has no current row or lacks the field, so no value from an earlier master row
// lingers in the query.
void Dataset::fetch()
{
    if (m_master) {
        for (const auto &link : m_masterLinks) {
            const int field = m_master->isOpen() ? m_master->fieldIndex(link.first) : -1;
            const bool hasRow = field >= 0 && m_master->currentRow() >= 0;
            m_query.bind(link.second, hasRow ? Param(m_master->value(field)) : Param());
        }
    }
    Result result = m_connection.exec(m_query);
    std::vector<Field> fields(size_t(result.columnCount()));
    for (int c = 0; c < result.columnCount(); ++c) {
        Field &field = fields[size_t(c)];
        field.name = result.columnName(c);
        field.lowerName = field.name.toLower();
        field.oid = result.columnOid(c);
        field.currency = result.isCurrencyColumn(c);
        field.type = result.columnType(c);
        field.readOnly = m_readOnly.contains(field.lowerName);
    }
    // The members change only after the statement has run and its fields are described, so an
    // exception from exec leaves the old rows for the caller to deal with.
    m_result = std::move(result);
    m_fields = std::move(fields);
    // Each row starts out pointing at the fetched row of the same number. No negative reference
    // remains, which is why m_stored can be emptied here.
    m_rows.resize(size_t(m_result.rowCount()));
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i] = qint32(i);
    m_stored.clear();
    m_buffer.clear();
    m_original.clear();
    m_modified.clear();
}

// Ends a load by choosing the current row and telling everyone. The wanted row is clamped: row 7
// of 5 rows becomes 4, and an empty set gives -1. Details come last because they read the master's
// current row.
void Dataset::resetTo(int row)
{
    m_current = m_rows.empty() ? -1 : qBound(0, row, rowCount() - 1);
    emit reset();
    emit currentRowChanged(m_current);
    for (Dataset *detail : m_details)
        detail->masterMoved();
}

// If the query fails, the dataset stays Inactive, and reset is still emitted so that every
// aboutToReset has its counterpart.
void Dataset::open()
{
    if (isOpen())
        close();
    emit aboutToReset();
    try {
        fetch();
    } catch (...) {
        m_current = -1;
        emit reset();
        throw;
    }
    setState(State::Browse);
    resetTo(0);
}

// Details close first, and a pending edit is dropped without being posted. The rows are gone
// before the state signal is sent, so a listener finds an empty dataset.
void Dataset::close()
{
    if (!isOpen())
        return;
    for (Dataset *detail : m_details)
        detail->close();
    emit aboutToReset();
    m_result = Result();
    m_fields.clear();
    m_rows.clear();
    m_stored.clear();
    m_buffer.clear();
    m_original.clear();
    m_modified.clear();
    m_current = -1;
    setState(State::Inactive);
    emit reset();
    emit currentRowChanged(-1);
}

void Dataset::refresh()
{
    if (!isOpen()) {
        open();
        return;
    }
    // A pending edit is posted before anything is reloaded. If that throws, the rows and the edit
    // are still in place.
    checkBrowseMode();
    // Remember the current row by its key.
    std::vector<int> keyColumns;
    // The key values must be copied now, because fetch() replaces the rows they come from. One key
    // field missing from the query discards the whole key, as a partial key could lead to the
    // wrong row.
    QList<Variant> keyValues;
    if (m_current >= 0) {
        for (const QString &key : m_keyFields) {
            const int field = fieldIndex(key);
            if (field < 0) {
                keyColumns.clear();
                break;
            }
            keyColumns.push_back(field);
            keyValues << value(m_current, field);
        }
    }
    const int position = m_current;
    emit aboutToReset();
    try {
        fetch();
    } catch (...) {
        // No stale rows stay on show: the dataset is closed.
        m_result = Result();
        m_fields.clear();
        m_rows.clear();
        m_stored.clear();
        m_current = -1;
        setState(State::Inactive);
        emit reset();
        emit currentRowChanged(-1);
        throw;
    }
    // The old position is the fallback. With the cursor on row 3 and its key now found at row 5,
    // the target is 5; if the key is gone it stays 3, and resetTo() clamps it when fewer rows came
    // back.
    int target = position;
    if (!keyColumns.empty()) {
        for (int row = 0; row < rowCount(); ++row) {
            bool same = true;
            for (size_t k = 0; k < keyColumns.size() && same; ++k)
                same = value(row, keyColumns[k]) == keyValues[qsizetype(k)];
            if (same) {
                target = row;
                break;
            }
        }
    }
    resetTo(target);
}

// A closed detail stays closed. An open one reloads, and the resetTo() inside refresh() passes the
// move on to its own details.
void Dataset::masterMoved()
{
    if (isOpen())
        refresh();
}

// The range is checked before a pending edit is posted, so a bad row number has no side effect.
// When the post fails, its exception leaves the current row where it was.
bool Dataset::setCurrentRow(int row)
{
    checkOpen();
    if (row < 0 || row >= rowCount())
        return false;
    if (row == m_current)
        return true;
    checkBrowseMode();
    if (row >= rowCount()) // an insert that was dropped
        row = rowCount() - 1;
    m_current = row;
    emit currentRowChanged(row);
    for (Dataset *detail : m_details)
        detail->masterMoved();
    return true;
}

void Dataset::checkBrowseMode()
{
    if (m_state == State::Edit || m_state == State::Insert) {
        if (isModified())
            post();
        else
            cancel();
    }
}

// The edit buffer stands in for the current row while editing, so views show unsaved values.
// Otherwise a negative reference picks a stored row: -1 is m_stored[0] and -3 is m_stored[2]. A
// row or field out of range gives an empty Variant.
Variant Dataset::value(int row, int field) const
{
    if (row < 0 || row >= rowCount() || field < 0 || field >= fieldCount())
        return Variant();
    if (row == m_current && (m_state == State::Edit || m_state == State::Insert))
        return m_buffer[size_t(field)];
    const qint32 ref = m_rows[size_t(row)];
    if (ref < 0)
        return m_stored[size_t(-1 - ref)][size_t(field)];
    return m_result.value(ref, field);
}

// Reads the row beneath any edit, ignoring m_buffer. The row must be a valid index, as it is not
// checked here.
std::vector<Variant> Dataset::rowValues(int row) const
{
    std::vector<Variant> values(m_fields.size());
    const qint32 ref = m_rows[size_t(row)];
    if (ref < 0)
        return m_stored[size_t(-1 - ref)];
    for (int c = 0; c < fieldCount(); ++c)
        values[size_t(c)] = m_result.value(ref, c);
    return values;
}

void Dataset::setValue(int field, const Variant &value)
{
    if (m_state != State::Edit && m_state != State::Insert)
        throw DbError::usage(QStringLiteral("the dataset is not being edited"), m_query.sql());
    if (field < 0 || field >= fieldCount())
        throw DbError::usage(QStringLiteral("no field %1").arg(field), m_query.sql());
    if (m_fields[size_t(field)].readOnly)
        throw DbError::usage(
            QStringLiteral("the field \"%1\" is read-only").arg(m_fields[size_t(field)].name),
            m_query.sql());
    m_buffer[size_t(field)] = value;
    // A field counts as modified once it is set, even to the value it already had, and post() will
    // then send it.
    m_modified[size_t(field)] = true;
    emit rowChanged(m_current);
}

bool Dataset::isModified(int field) const
{
    return field >= 0 && size_t(field) < m_modified.size() && m_modified[size_t(field)];
}

bool Dataset::isModified() const
{
    return std::find(m_modified.begin(), m_modified.end(), true) != m_modified.end();
}

Variant Dataset::oldValue(int field) const
{
    if (field < 0 || field >= fieldCount() || m_current < 0)
        return Variant();
    if (m_state == State::Edit || m_state == State::Insert)
        return m_original[size_t(field)];
    return value(m_current, field);
}

// All names are resolved first, so an unknown field throws before any move. Null and empty values
// match each other and nothing else. The match is made through setCurrentRow(), which posts a
// pending edit if the found row is another one.
bool Dataset::locate(const QStringList &fields, const QList<Variant> &values, bool caseInsensitive)
{
    checkOpen();
    if (fields.size() != values.size())
        throw DbError::usage(QStringLiteral("locate: %1 fields and %2 values")
                                 .arg(fields.size())
                                 .arg(values.size()));
    std::vector<int> columns;
    for (const QString &name : fields)
        columns.push_back(checkedField(name));
    for (int row = 0; row < rowCount(); ++row) {
        bool same = true;
        for (size_t k = 0; k < columns.size() && same; ++k) {
            const Variant cell = value(row, columns[k]);
            const Variant &wanted = values[qsizetype(k)];
            if (isNullVariant(cell) || isNullVariant(wanted))
                same = isNullVariant(cell) && isNullVariant(wanted);
            else if (caseInsensitive &&
                     (cell.type() == VarType::Text || wanted.type() == VarType::Text))
                same = cell.toString().compare(wanted.toString(), Qt::CaseInsensitive) == 0;
            else
                same = cell == wanted;
        }
        if (same)
            return setCurrentRow(row);
    }
    return false;
}

// Calling this during an edit or insert changes nothing, so values already typed are kept.
// m_original stays as read until the edit ends, because post() and remove() take the key from it.
void Dataset::edit()
{
    checkModifiable();
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (m_current < 0)
        throw DbError::usage(QStringLiteral("no row to edit"), m_query.sql());
    m_buffer = rowValues(m_current);
    m_original = m_buffer;
    m_modified.assign(m_fields.size(), false);
    setState(State::Edit);
}

void Dataset::insert()
{
    checkModifiable();
    checkBrowseMode();
    // Counted only after the pending edit is settled, since dropping an untouched insert removes a
    // row.
    const int row = rowCount();
    emit rowAboutToBeInserted(row);
    m_stored.push_back(std::vector<Variant>(m_fields.size(), Variant::null()));
    // The reference is the negated size after the push: with 2 rows stored before, the new one is
    // m_stored[2] and its reference is -3.
    m_rows.push_back(-qint32(m_stored.size()));
    m_buffer = m_stored.back();
    m_original = m_buffer;
    m_modified.assign(m_fields.size(), false);
    m_current = row;
    // A detail's new row belongs to the master's current row.
    if (m_master && m_master->isOpen() && m_master->currentRow() >= 0) {
        for (const auto &link : m_masterLinks) {
            const int from = m_master->fieldIndex(link.first);
            const int to = fieldIndex(link.second);
            if (from >= 0 && to >= 0) {
                m_buffer[size_t(to)] = m_master->value(from);
                // Marking the field makes post() send it. It also makes isModified() true, so
                // leaving the new row posts it even if nothing else was filled in.
                m_modified[size_t(to)] = true;
            }
        }
    }
    // Set directly instead of through setState(), so listeners hear of the new row before they
    // hear of the new state.
    m_state = State::Insert;
    emit rowInserted(row);
    emit stateChanged(m_state);
    emit currentRowChanged(row);
}

QString Dataset::tableSql() const
{
    return SqlFragment::identifier(m_schema, m_table).text();
}

// Picks the parameter type from the column's type, not from the value's. Null and empty values
// both become a null parameter, and Int2 columns share the Int4 type.
Param Dataset::paramFor(int field, const Variant &value) const
{
    if (isNullVariant(value))
        return Param();
    Param::Type type = Param::Type::Unknown;
    switch (m_fields[size_t(field)].oid) {
    case ValueCodec::BoolOid:
        type = Param::Type::Bool;
        break;
    case ValueCodec::Int2Oid:
    case ValueCodec::Int4Oid:
        type = Param::Type::Int4;
        break;
    case ValueCodec::Int8Oid:
        type = Param::Type::Int8;
        break;
    case ValueCodec::Float4Oid:
    case ValueCodec::Float8Oid:
        type = Param::Type::Float8;
        break;
    case ValueCodec::NumericOid:
        type = Param::Type::Numeric;
        break;
    case ValueCodec::DateOid:
        type = Param::Type::Date;
        break;
    case ValueCodec::TimestampOid:
        type = Param::Type::Timestamp;
        break;
    case ValueCodec::TextOid:
        type = Param::Type::Text;
        break;
    default:
        break; // the server reads the text as the column's own type
    }
    return Param::typed(value, type);
}

// Builds the condition from the values in row and binds them to statement. number continues the
// caller's count: after v1 and v2, the first key parameter is k3. A null key is refused because
// "=" never matches null in SQL, so the row could not be found.
QString Dataset::whereByKey(Query &statement, const std::vector<Variant> &row, int &number) const
{
    QString where;
    for (const QString &key : m_keyFields) {
        const int field = fieldIndex(key);
        if (field < 0)
            throw DbError::usage(
                QStringLiteral("the key field \"%1\" is not in the query").arg(key), m_query.sql());
        const Variant &keyValue = row[size_t(field)];
        if (isNullVariant(keyValue))
            throw DbError::usage(QStringLiteral("the key field \"%1\" is null").arg(key),
                                 m_query.sql());
        const QString name = QStringLiteral("k%1").arg(++number);
        where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) +
                 quoteIdentifier(m_fields[size_t(field)].name) + QStringLiteral("=:") + name;
        statement.bind(name, paramFor(field, keyValue));
    }
    return where;
}

// Copies back only the returned columns that the query also has, matched by name. Other fields,
// such as joined ones, keep the value they had in the buffer.
void Dataset::applyReturned(const Result &returned, std::vector<Variant> &row) const
{
    if (returned.rowCount() < 1)
        return;
    for (int c = 0; c < returned.columnCount(); ++c) {
        const int field = fieldIndex(returned.columnName(c));
        if (field >= 0)
            row[size_t(field)] = returned.value(0, c);
    }
}

Result Dataset::execOneRow(const Query &statement, const QString &otherwise)
{
    // Outside a transaction of the caller, a statement that would touch more than one row (a
    // key that is not one) is undone instead of left half-right.
    std::optional<Transaction> guard;
    if (!m_connection.inTransaction())
        guard.emplace(m_connection);
    Result result = m_connection.exec(statement);
    // RETURNING gives rows to count; a DELETE without it is counted by its affected rows. Zero
    // means the row was not found and raises the caller's message. A throw leaves the guard
    // uncommitted.
    const qint64 count = result.rowCount() > 0 ? result.rowCount() : result.affectedRows();
    if (count != 1)
        throw DbError(DbError::Kind::Server,
                      count > 1 ? QStringLiteral("the key matches %1 rows").arg(count) : otherwise,
                      statement.sql());
    if (guard)
        guard->commit();
    return result;
}

// Sends the modified fields and leaves the edit state only when exactly one row was written. If
// the statement throws, the buffer and state remain, so the user can correct the values and post
// again or cancel.
void Dataset::post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        throw DbError::usage(QStringLiteral("the dataset is not being edited"), m_query.sql());
    std::vector<Variant> row = m_buffer;
    Query statement;
    QString sql;
    QStringList columns;
    QStringList markers;
    int number = 0;
    for (int c = 0; c < fieldCount(); ++c) {
        if (!m_modified[size_t(c)] || m_fields[size_t(c)].readOnly)
            continue;
        const QString name = QStringLiteral("v%1").arg(++number);
        columns << quoteIdentifier(m_fields[size_t(c)].name);
        markers << QLatin1Char(':') + name;
        statement.bind(name, paramFor(c, row[size_t(c)]));
    }
    if (m_state == State::Edit) {
        // An edit with nothing to write sends no statement and emits no posted signal.
        if (columns.isEmpty()) {
            cancel();
            return;
        }
        QStringList assignments;
        for (qsizetype i = 0; i < columns.size(); ++i)
            assignments << columns[i] + QLatin1Char('=') + markers[i];
        // Changing name and price of a row keyed by id gives SET name=:v1,price=:v2 WHERE id=:k3.
        // The key comes from m_original, so the row is found even when the key field itself was
        // edited.
        sql = QStringLiteral("UPDATE ") + tableSql() + QStringLiteral(" SET ") +
              assignments.join(QLatin1Char(',')) + whereByKey(statement, m_original, number);
    } else if (columns.isEmpty()) {
        // SQL does not accept an empty column list, so a row with no value set needs this form.
        sql = QStringLiteral("INSERT INTO ") + tableSql() + QStringLiteral(" DEFAULT VALUES");
    } else {
        sql = QStringLiteral("INSERT INTO ") + tableSql() + QStringLiteral(" (") +
              columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
              markers.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    sql += QStringLiteral(" RETURNING *");
    statement.setSql(sql);
    Result returned = execOneRow(statement, m_state == State::Insert
                                                ? QStringLiteral("the row was not inserted")
                                                : QStringLiteral("the row was changed or deleted "
                                                                 "by another user"));
    applyReturned(returned, row);
    // A row already in m_stored is overwritten in its slot. A fetched row is pushed as a new entry
    // and its reference turned negative, because m_result cannot be changed.
    const qint32 ref = m_rows[size_t(m_current)];
    if (ref < 0) {
        m_stored[size_t(-1 - ref)] = std::move(row);
    } else {
        m_stored.push_back(std::move(row));
        m_rows[size_t(m_current)] = -qint32(m_stored.size());
    }
    const bool wasInsert = m_state == State::Insert;
    m_buffer.clear();
    m_original.clear();
    m_modified.clear();
    // The state must leave Edit or Insert before rowChanged is emitted, otherwise value() would
    // read the buffer just emptied.
    setState(State::Browse);
    emit rowChanged(m_current);
    emit posted();
    // insert() does not notify the details, so they reload here, once the new row and its server
    // defaults are known.
    if (wasInsert) {
        for (Dataset *detail : m_details)
            detail->masterMoved();
    }
}

void Dataset::cancel()
{
    if (m_state == State::Edit) {
        m_buffer.clear();
        m_original.clear();
        m_modified.clear();
        setState(State::Browse);
        emit rowChanged(m_current);
        return;
    }
    if (m_state != State::Insert)
        return;
    const int row = m_current;
    m_buffer.clear();
    m_original.clear();
    m_modified.clear();
    // The state changes before the removal signals so that value() no longer uses the emptied
    // buffer. Its own signal waits until the row is gone.
    m_state = State::Browse;
    emit rowAboutToBeRemoved(row);
    m_rows.erase(m_rows.begin() + row);
    // The inserted row is the last entry of m_stored, since no other row can be stored while an
    // insert is pending. Removing it therefore shifts no other reference.
    m_stored.pop_back();
    m_current = m_rows.empty() ? -1 : qMin(row, rowCount() - 1);
    emit rowRemoved(row);
    emit stateChanged(m_state);
    emit currentRowChanged(m_current);
    for (Dataset *detail : m_details)
        detail->masterMoved();
}

void Dataset::remove()
{
    checkModifiable();
    // A row being inserted is not in the table yet, so dropping it locally is enough.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_current < 0)
        throw DbError::usage(QStringLiteral("no row to delete"), m_query.sql());
    // During an edit the key must come from the values as read, because the buffer may hold a
    // changed key that the server does not know.
    const std::vector<Variant> row = m_state == State::Edit ? m_original : rowValues(m_current);
    Query statement;
    int number = 0;
    const QString where = whereByKey(statement, row, number);
    statement.setSql(QStringLiteral("DELETE FROM ") + tableSql() + where);
    execOneRow(statement, QStringLiteral("the row was changed or deleted by another user"));
    if (m_state == State::Edit) {
        m_buffer.clear();
        m_original.clear();
        m_modified.clear();
        setState(State::Browse);
    }
    const int removed = m_current;
    emit rowAboutToBeRemoved(removed);
    // Only the reference goes. A stored row's values stay in m_stored until the next load or
    // close, because erasing them would shift the indexes of later entries.
    m_rows.erase(m_rows.begin() + removed);
    // The row after the deleted one takes its place: of 5 rows, deleting row 2 leaves 2 current,
    // while deleting row 4 moves to 3.
    m_current = m_rows.empty() ? -1 : qMin(removed, rowCount() - 1);
    emit rowRemoved(removed);
    emit currentRowChanged(m_current);
    for (Dataset *detail : m_details)
        detail->masterMoved();
}

} // namespace db
