#pragma once

#include "platform/grid/rowsource.h"

namespace db {
class Dataset;
}

namespace grid {

// The rows of a db::Dataset (not owned). Edits go through the dataset as db::DatasetModel
// sends them: edit() of the row when it is not being edited, then setValue(); the grid posts
// when the focus leaves the row, and the navigator's post and cancel reach the dataset.
// Errors of the dataset come back as refusals with its message.
class DatasetRowSource : public RowSource
{
    Q_OBJECT

public:
    explicit DatasetRowSource(db::Dataset *dataset, QObject *parent = nullptr);

    db::Dataset *dataset() const { return m_dataset; }

    int rowCount() const override;
    int fieldCount() const override;
    QString fieldName(int field) const override;
    VarType fieldType(int field) const override;
    unsigned int fieldOid(int field) const override;
    int fieldIndex(QStringView name) const override;
    bool isNull(int row, int field) const override;
    Variant value(int row, int field) const override;

    bool canEdit(int field) const override;
    bool setValue(int row, int field, const Variant &value, QString *error) override;
    bool canInsert() const override;
    int insertRow(QString *error) override;
    bool removeRow(int row, QString *error) override;
    bool post(QString *error) override;
    void cancel() override;
    bool isEditing() const override;
    bool refresh(QString *error) override;

private:
    db::Dataset *m_dataset;
};

} // namespace grid
