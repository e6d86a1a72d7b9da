#pragma once

#include "platform/grid/resultrowsource.h"

#include <QHash>
#include <QString>

#include <functional>

// The rows of the task list for the grid: the attribute text shown with the password member
// masked, and the three attachment file names editable, each change written at once through
// the writer.
class TaskListSource : public grid::ResultRowSource
{
    Q_OBJECT

public:
    // Writes one attachment file name (slot 1 to 3) of a task; raises db::DbError on failure.
    using Writer = std::function<void(int id, int slot, const QString &fileName)>;

    explicit TaskListSource(Writer writer, QObject *parent = nullptr);

    // Takes the rows of a new reading of the list.
    void load(db::Result result);

    bool isNull(int row, int field) const override;
    Variant value(int row, int field) const override;
    bool utf8(int row, int field, const char *&data, int &length) const override;
    QString text(int row, int field) const override;
    bool canEdit(int field) const override;
    bool setValue(int row, int field, const Variant &value, QString *error) override;

private:
    bool isOwnField(int field) const;
    int slotOf(int field) const;

    Writer m_writer;
    int m_key = -1;
    int m_attributes = -1;
    int m_firstAttachment = -1;
    // Edited file names by row and field, until the next reading.
    QHash<QPair<int, int>, QString> m_edits;
};
