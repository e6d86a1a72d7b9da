/*
 * Shows the importer's grid to Qt views without keeping a copy: sizes, texts and captions are
 * asked of the importer at each call, and edits go straight to it. Changes made elsewhere must lie
 * between beginChange and endChange, or the views would go on with old row and column counts.
 */
#include "import_engine/bulk/bulkgridtablemodel.h"

#include "import_engine/bulk/bulkimportermodel.h"

#include <QBrush>
#include <QColor>
#include <QFont>

BulkGridTableModel::BulkGridTableModel(BulkImporterModel &importer, QObject *parent)
    : QAbstractTableModel(parent)
    , m_importer(importer)
{
}

void BulkGridTableModel::beginChange()
{
    beginResetModel();
}

void BulkGridTableModel::endChange()
{
    endResetModel();
}

int BulkGridTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : m_importer.rowCount();
}

int BulkGridTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_importer.columnCount();
}

QVariant BulkGridTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const bool header = index.row() == m_importer.headerStyleRow();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return m_importer.cell(index.row(), index.column());
    case Qt::FontRole:
        if (header) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return QVariant();
    case Qt::BackgroundRole:
        return header ? QVariant(QBrush(QColor(0xFF, 0xF2, 0xCC))) : QVariant();
    default:
        return QVariant();
    }
}

bool BulkGridTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    m_importer.setCell(index.row(), index.column(), value.toString());
    // Bold and tint depend on the row and not on its text, so only the text roles are announced.
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags BulkGridTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

QVariant BulkGridTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Numbered from 0 on purpose: row 0 holds the keys, so the number beside a row equals the
    // source line it shows.
    if (orientation == Qt::Vertical)
        return section;
    if (section < 0 || section >= m_importer.columnCount())
        return QVariant();
    return m_importer.column(section).caption;
}
