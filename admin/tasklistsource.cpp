/*
 * Feeds the task grid from one query result: load() finds the columns that need special care,
 * text() masks the attributes, and setValue() passes a new attachment name to the writer and then
 * keeps it in m_edits. Reads look in m_edits before the stored result, so an edited name shows
 * without a new query.
 */
#include "admin/tasklistsource.h"

#include "admin/taskqueue.h"

#include "platform/db/dberror.h"

TaskListSource::TaskListSource(Writer writer, QObject *parent)
    : grid::ResultRowSource(parent)
    , m_writer(std::move(writer))
{
}

void TaskListSource::load(db::Result result)
{
    // Edits are keyed by row number, which may stand for another task in the new result, so they
    // are dropped first. The column indexes are looked up before the result is moved away.
    m_edits.clear();
    m_key = result.columnIndex(u"idtask");
    m_attributes = result.columnIndex(u"attributes");
    m_firstAttachment = result.columnIndex(u"attachment1filename");
    setResult(std::move(result));
}

int TaskListSource::slotOf(int field) const
{
    // With the columns of TaskQueue::listSql(), attachment1filename is column 11, so field 13
    // gives slot 3. The three name columns must stay side by side.
    if (m_firstAttachment < 0 || field < m_firstAttachment || field > m_firstAttachment + 2)
        return 0;
    return field - m_firstAttachment + 1;
}

bool TaskListSource::isOwnField(int field) const
{
    return field == m_attributes || slotOf(field) > 0;
}

bool TaskListSource::isNull(int row, int field) const
{
    if (m_edits.contains({row, field}))
        return m_edits.value({row, field}).isEmpty();
    return grid::ResultRowSource::isNull(row, field);
}

QString TaskListSource::text(int row, int field) const
{
    if (m_edits.contains({row, field}))
        return m_edits.value({row, field});
    if (field == m_attributes)
        return TaskQueue::maskedAttributes(grid::ResultRowSource::text(row, field));
    return grid::ResultRowSource::text(row, field);
}

Variant TaskListSource::value(int row, int field) const
{
    if (!isOwnField(field))
        return grid::ResultRowSource::value(row, field);
    if (isNull(row, field))
        return Variant::null();
    return Variant(text(row, field));
}

bool TaskListSource::utf8(int row, int field, const char *&data, int &length) const
{
    if (isOwnField(field))
        return false; // read through text()
    return grid::ResultRowSource::utf8(row, field, data, length);
}

bool TaskListSource::canEdit(int field) const
{
    return slotOf(field) > 0;
}

bool TaskListSource::setValue(int row, int field, const Variant &value, QString *error)
{
    const int slot = slotOf(field);
    if (slot == 0 || row < 0 || row >= rowCount())
        return false;
    const QString name = value.isNull() ? QString() : value.toString();
    try {
        // The write comes first: when it raises, m_edits and the grid keep the old name.
        m_writer(grid::ResultRowSource::value(row, m_key).toInt(), slot, name);
    } catch (const db::DbError &e) {
        if (error)
            *error = e.message();
        return false;
    }
    m_edits.insert({row, field}, name);
    emit rowChanged(row);
    return true;
}
