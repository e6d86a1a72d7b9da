#pragma once

#include <QAbstractTableModel>

class BulkImporterModel;

// The bulk importer's grid as an item model: one column per grid column, captioned as the
// importer names it; every cell editable; the header-style row in bold on a tinted ground.
class BulkGridTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit BulkGridTableModel(BulkImporterModel &importer, QObject *parent = nullptr);

    // Call around every change of the importer's grid made behind the model's back.
    void beginChange();
    void endChange();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    BulkImporterModel &m_importer;
};
