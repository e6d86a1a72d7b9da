#pragma once

#include <QAbstractItemModel>
#include <QPointer>

namespace grid {

class GridView;

// The item model a DataGrid's tree view shows of a GridView: rows of the view, or groups
// with their rows as children; an optional check column first (the multi-selection), then
// the visible columns in order. Values are converted when the view asks for them.
class GridModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // Roles beyond Qt's: the source row of a data row (-1 for a group row), the group's
    // number (-1 for a data row) and the GridView column of a model column (-1 for the check
    // column).
    // GroupTotalRole: the group row's total under a column (empty when none).
    enum Role { SourceRowRole = Qt::UserRole + 1, GroupRole, ColumnRole, GroupTotalRole };

    explicit GridModel(GridView *view, QObject *parent = nullptr);

    GridView *view() const { return m_view; }

    void setCheckColumn(bool on);
    // Group rows show their group totals (true by default).
    void setGroupTotalsShown(bool shown);
    bool hasCheckColumn() const { return m_checkColumn; }
    // The GridView column of a model column; -1 for the check column.
    int viewColumn(int modelColumn) const;
    int modelColumn(int viewColumn) const;
    // The model index of a source row (column 0); invalid when the view hides it.
    QModelIndex indexOfRow(int sourceRow) const;
    QModelIndex indexOfGroup(int group) const;
    int sourceRowOf(const QModelIndex &index) const;
    int groupOf(const QModelIndex &index) const;
    // The object that dragged rows name as their source window.
    void setDragSource(QObject *source) { m_dragSource = source; }
    QString lastError() const { return m_lastError; }

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;

signals:
    void editFailed(const QString &message);

private:
    void beginReset();
    void endReset();
    void rebuildColumns();
    bool isGroupIndex(const QModelIndex &index) const;

    GridView *m_view;
    bool m_checkColumn = false;
    bool m_groupTotalsShown = true;
    std::vector<int> m_columns; // model column -> view column (-1 check column)
    bool m_resetting = false;
    QPointer<QObject> m_dragSource;
    QString m_lastError;
};

} // namespace grid
