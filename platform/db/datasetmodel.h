#pragma once

#include <QAbstractTableModel>
#include <QHash>

namespace db {

class Dataset;

// A table model over a dataset for the grids: one column per field, the field name as header,
// NULL shown empty. Editing a cell goes through the dataset: edit() when it is not already
// being edited, then setValue(); the edit is posted when the grid moves to another row (or
// when the caller posts it). Errors of the dataset are kept in lastError() and the edit is
// refused.
class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit DatasetModel(Dataset *dataset, QObject *parent = nullptr);

    Dataset *dataset() const { return m_dataset; }
    QString lastError() const { return m_lastError; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Column headers are the field names until a caption is set for them.
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    Dataset *m_dataset;
    QString m_lastError;
    QHash<QString, QString> m_captions; // by lower-case field name, so a reopen keeps them
};

} // namespace db
