/*
 * Lists the view's columns with check boxes and passes each change of a check straight to the
 * view. Items and columns are tied by field name, not by position.
 */
#include "platform/grid/gridcolumnchooser.h"

#include "platform/grid/gridview.h"
#include "platform/ui/languagemanager.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

namespace grid {

namespace {
const ui::ResourceString ChooserTitle("@Grid.ColumnChooser", "Colonnes");
}

GridColumnChooser::GridColumnChooser(GridView *view, QWidget *parent)
    : QDialog(parent)
    , m_view(view)
    , m_list(new QListWidget(this))
{
    setWindowTitle(ChooserTitle);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Filled before itemChanged is connected, because setting the check states would otherwise
    // call setColumnVisible for each item while the list is built.
    fill();
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        // The index is looked up at the time of the click; a field that no longer has a column
        // gives a negative index and the change is ignored.
        const int column = m_view->columnIndex(item->data(Qt::UserRole).toString());
        if (column >= 0)
            m_view->setColumnVisible(column, item->checkState() == Qt::Checked);
    });
}

void GridColumnChooser::fill()
{
    m_list->clear();
    for (int c = 0; c < m_view->columnCount(); ++c) {
        const GridColumn &column = m_view->column(c);
        // Leaves out columns without a field name, those marked neverShown and those whose field
        // the source lacks.
        if (column.fieldName.isEmpty() || column.neverShown || m_view->columnField(c) < 0)
            continue;
        // Passing the list as parent appends the item and hands its ownership to the list.
        auto *item = new QListWidgetItem(column.displayCaption(), m_list);
        item->setData(Qt::UserRole, column.fieldName);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(column.visible ? Qt::Checked : Qt::Unchecked);
    }
}

} // namespace grid
