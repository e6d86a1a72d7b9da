/*
 * Assembles a data grid from a tree, its header bars, a footer, a group box, a filter box and a
 * navigator, and keeps them in step with one GridView. User actions on these widgets change the
 * GridView or its RowSource; the view's signals and the model's reset then lead back here to
 * refresh what is shown. Row numbers are either source rows or view rows, the position after
 * sorting and filtering, and are converted between the two. m_syncing is raised while the code
 * itself moves the header or the current cell, so that the resulting signals are not taken for
 * user actions.
 */
#include "platform/grid/datagrid.h"

#include <QFontMetrics>

#include "platform/grid/gridbandheader.h"
#include "platform/grid/gridcolumnchooser.h"
#include "platform/grid/griddelegate.h"
#include "platform/grid/gridfilterrow.h"
#include "platform/grid/gridfooter.h"
#include "platform/grid/gridheaderview.h"
#include "platform/grid/gridmodel.h"
#include "platform/grid/gridtreeview.h"
#include "platform/grid/rowsource.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace grid {

namespace {

const ui::ResourceString GroupHint("@Grid.GroupHint",
                                   "Clic droit sur un en-tête de colonne pour grouper par cette "
                                   "colonne");
const ui::ResourceString GroupBy("@Grid.GroupBy", "Grouper par :");
const ui::ResourceString UngroupHint("@Grid.UngroupHint", "Ne plus grouper par cette colonne");
const ui::ResourceString FilterActive("@Grid.FilterActive", "Filtre actif");
const ui::ResourceString FilterClear("@Grid.FilterClear", "Effacer le filtre");
const ui::ResourceString MenuSortAscending("@Grid.SortAscending", "Trier par ordre croissant");
const ui::ResourceString MenuSortDescending("@Grid.SortDescending", "Trier par ordre décroissant");
const ui::ResourceString MenuSortClear("@Grid.SortClear", "Retirer le tri");
const ui::ResourceString MenuGroup("@Grid.Group", "Grouper par cette colonne");
const ui::ResourceString MenuUngroup("@Grid.Ungroup", "Ne plus grouper par cette colonne");
const ui::ResourceString MenuHide("@Grid.HideColumn", "Retirer cette colonne");
const ui::ResourceString MenuColumns("@Grid.Columns", "Colonnes...");
const ui::ResourceString MenuFit("@Grid.FitColumns", "Optimiser la largeur de toutes les colonnes");
const ui::ResourceString MenuFooter("@Grid.ShowFooter", "Voir la barre de totaux");
const ui::ResourceString MenuGroupTotals("@Grid.ShowGroupTotals", "Voir la barre des sous-totaux");
const ui::ResourceString MenuGroupBox("@Grid.ShowGroupBox", "Voir la zone de regroupement");
const ui::ResourceString MenuFilterRow("@Grid.ShowFilterRow", "Voir la ligne de filtre");
const ui::ResourceString MenuFilterBox("@Grid.ShowFilterBox", "Voir la zone de filtrage");
const ui::ResourceString MenuCount("@Grid.Count", "Compter");
const ui::ResourceString MenuSum("@Grid.Sum", "Additionner");
const ui::ResourceString MenuNoTotal("@Grid.NoTotal", "Retirer le total");
const ui::ResourceString DeleteRecord("@Grid.DeleteRecord", "Supprimer l'enregistrement ?");

} // namespace

// Builds the widgets first, then the connections, then runs viewReset() once so that everything
// matches the still empty view.
DataGrid::DataGrid(QWidget *parent)
    : QWidget(parent)
    , m_view(new GridView(this))
    , m_model(new GridModel(m_view, this))
    , m_tree(new GridTreeView(this))
{
    // Only a default: an empty text makes runNavigator() delete without asking.
    m_deleteConfirmation = DeleteRecord;
    // Comes before the connections below on purpose. The tree gets its selection model here, and
    // it hooks up its own reset handler before viewReset() is connected, so it has already reset
    // when viewReset() expands and spans rows.
    m_tree->setModel(m_model);
    m_delegate = new GridDelegate(m_model, m_tree->header(), m_tree);
    m_tree->setItemDelegate(m_delegate);
    m_tree->setRootIsDecorated(false);
    m_tree->setIndentation(14);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView *header = m_tree->header();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_band = new GridBandHeader(m_model, header, header->viewport());
    m_band->hide();
    m_filterRow = new GridFilterRow(m_model, header, header->viewport());
    m_filterRow->hide();
    // The cast is unchecked, so GridTreeView must keep installing a GridHeaderView as its header.
    static_cast<GridHeaderView *>(header)->setBars(m_band, m_filterRow);
    m_footer = new GridFooter(m_model, header, this);
    m_footer->hide();

    m_groupBox = new QFrame(this);
    m_groupBox->setFrameShape(QFrame::StyledPanel);
    auto *groupLayout = new QHBoxLayout(m_groupBox);
    groupLayout->setContentsMargins(4, 2, 4, 2);
    groupLayout->addWidget(new QLabel(GroupBy, m_groupBox));
    m_groupChips = new QHBoxLayout;
    groupLayout->addLayout(m_groupChips);
    m_groupHint = new QLabel(GroupHint, m_groupBox);
    m_groupHint->setEnabled(false);
    groupLayout->addWidget(m_groupHint);
    groupLayout->addStretch(1);
    m_groupBox->hide();

    m_filterBox = new QFrame(this);
    m_filterBox->setFrameShape(QFrame::StyledPanel);
    auto *filterLayout = new QHBoxLayout(m_filterBox);
    filterLayout->setContentsMargins(4, 2, 4, 2);
    m_filterActive = new QCheckBox(m_filterBox);
    m_filterActive->setToolTip(FilterActive);
    m_filterActive->setChecked(true);
    m_filterClear = new QToolButton(m_filterBox);
    m_filterClear->setText(QStringLiteral("\u2715"));
    m_filterClear->setToolTip(FilterClear);
    m_filterClear->setAutoRaise(true);
    m_filterText = new QLabel(m_filterBox);
    m_filterText->setTextFormat(Qt::PlainText);
    filterLayout->addWidget(m_filterClear);
    filterLayout->addWidget(m_filterActive);
    filterLayout->addWidget(m_filterText, 1);
    m_filterBox->hide();

    m_navigator = new GridNavigator(this);
    m_filterTimer = new QTimer(this);
    m_filterTimer->setSingleShot(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_groupBox);
    layout->addWidget(m_tree, 1);
    m_footerRow = new QHBoxLayout;
    // The footer sits outside the tree's frame; margins of the frame's width line it up with the
    // columns inside.
    m_footerRow->setContentsMargins(m_tree->frameWidth(), 0, m_tree->frameWidth(), 0);
    m_footerRow->addWidget(m_footer);
    layout->addLayout(m_footerRow);
    layout->addWidget(m_filterBox);
    layout->addWidget(m_navigator);

    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::viewReset);
    // The bars follow the columns when the rows scroll sideways.
    connect(m_tree->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Put off to the next turn of the event loop, when the header has taken its new offset;
        // laying out at once could use the old one.
        QTimer::singleShot(0, this, [this] {
            m_filterRow->relayout();
            m_band->update();
            m_footer->update();
        });
    });
    // The selection model belongs to the model set above. Setting another model on the tree would
    // replace it and leave this connection on the old one.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { currentChanged(current); });
    // Brings a focus change made in the view, for example by setFocusedRow(), to the tree's
    // current cell and the navigator.
    connect(m_view, &GridView::focusedRowChanged, this, [this](int row) {
        syncCurrentFromView();
        updateNavigator();
        emit focusedRowChanged(row);
    });
    connect(m_view, &GridView::selectionChanged, this, [this] {
        m_tree->viewport()->update();
        m_tree->header()->viewport()->update();
        emit selectionChanged();
    });
    connect(m_view, &GridView::totalsChanged, this, [this] {
        m_tree->viewport()->update();
        m_footer->update();
    });
    connect(m_view, &GridView::filterChanged, this, &DataGrid::updateFilterBox);
    connect(header, &QHeaderView::sectionClicked, this, &DataGrid::headerClicked);
    // Stores widths dragged by the user. Without the m_syncing test applyWidths() would write its
    // own adjustments back, so a column of width 10, shown at the minimum of 16, would be stored
    // as 16.
    connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        const int column = m_model->viewColumn(section);
        if (column >= 0 && !m_syncing)
            m_view->setColumnWidth(column, size);
    });
    // headerMoved() moves sections itself, so it waits until the header has finished the move it
    // is reporting.
    connect(header, &QHeaderView::sectionMoved, this, [this] {
        QTimer::singleShot(0, this, &DataGrid::headerMoved);
    });
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint &p) {
        const int column = m_model->viewColumn(header->logicalIndexAt(p));
        if (column < 0)
            return;
        const QPoint global = header->mapToGlobal(p);
        // An installed handler that returns true has shown its own menu and replaces the built-in
        // one.
        if (m_headerMenu && m_headerMenu(column, global))
            return;
        QMenu *menu = makeHeaderMenu(column, this);
        // popup() returns at once, so the menu must outlive this function. Deleting it on close
        // keeps menus from piling up as children of the grid.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(global);
    });
    connect(m_footer, &GridFooter::menuRequested, this, [this](int column, const QPoint &global) {
        // Group -1 stands for the footer, here as in makeTotalsMenu() and applyTotal().
        if (m_totalsMenu && m_totalsMenu(column, -1, global))
            return;
        QMenu *menu = makeTotalsMenu(column, -1, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(global);
    });
    connect(m_tree, &QWidget::customContextMenuRequested, this, &DataGrid::contextMenuAt);
    connect(m_tree, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        // Negative for a group row, which has no source row to report.
        const int row = m_model->sourceRowOf(index);
        if (row >= 0)
            emit rowDoubleClicked(row);
    });
    // Extends the selection with Ctrl and Shift. A plain click selects nothing here, and clicks in
    // the check column are left alone.
    connect(m_tree, &GridTreeView::rowClicked, this,
            [this](const QModelIndex &index, Qt::KeyboardModifiers modifiers) {
                if (!isMultiSelect() || m_model->viewColumn(index.column()) < 0)
                    return;
                const int row = m_model->sourceRowOf(index);
                if (row < 0)
                    return;
                if (modifiers & Qt::ControlModifier) {
                    m_view->toggleRowSelected(row);
                } else if (modifiers & Qt::ShiftModifier) {
                    // The range starts at the last entry of selectedRows(), or at the clicked row
                    // itself when nothing is selected. It is measured in view rows, so it covers
                    // what lies between the two on screen whatever the sort order.
                    const int anchor = m_view->selectedRows().empty()
                                           ? m_view->viewRowOf(row)
                                           : m_view->viewRowOf(m_view->selectedRows().back());
                    const int target = m_view->viewRowOf(row);
                    if (anchor < 0 || target < 0)
                        return;
                    const int step = target >= anchor ? 1 : -1;
                    // Stops one step past the target so that both ends are included: from 5 to 2
                    // it visits 5, 4, 3 and 2. Rows selected earlier stay selected.
                    for (int v = anchor; v != target + step; v += step)
                        m_view->setRowSelected(m_view->sourceRow(v), true);
                }
            });
    connect(m_tree, &GridTreeView::spacePressed, this, [this](const QModelIndex &index) {
        if (!isMultiSelect())
            return;
        const int group = m_model->groupOf(index);
        // A partly checked group becomes fully checked; only a full one is cleared.
        if (group >= 0)
            m_view->setGroupSelected(group, m_view->groupCheckState(group) != Qt::Checked);
        else if (const int row = m_model->sourceRowOf(index); row >= 0)
            m_view->toggleRowSelected(row);
    });
    connect(m_delegate, &GridDelegate::rowButtonClicked, this, &DataGrid::rowButtonClicked);
    connect(m_model, &GridModel::editFailed, this, &DataGrid::report);
    connect(m_filterRow, &GridFilterRow::conditionEdited, this, &DataGrid::filterEdited);
    connect(m_filterTimer, &QTimer::timeout, this, &DataGrid::applyPendingFilter);
    connect(m_navigator, &GridNavigator::buttonClicked, this, &DataGrid::navigatorClicked);
    connect(m_filterActive, &QCheckBox::toggled, this,
            [this](bool on) { m_view->setFilterActive(on); });
    connect(m_filterClear, &QToolButton::clicked, this, [this] { m_view->clearFilter(); });
    // The viewport, not the tree, receives the mouse and drag events that eventFilter() handles.
    m_tree->viewport()->installEventFilter(this);
    setEditable(false);
    viewReset();
}

DataGrid::~DataGrid() = default;

void DataGrid::setSource(RowSource *source)
{
    m_view->setSource(source);
    // Columns are made from the source on the first call only, and only if none were defined
    // before. The flag is then set in any case, so later sources keep the columns as they are.
    if (!m_columnsMade && m_view->columnCount() == 0) {
        m_view->createColumnsFromSource();
    }
    m_columnsMade = true;
}

RowSource *DataGrid::source() const
{
    return m_view->source();
}

// --- Options

void DataGrid::setFilterRowVisible(bool visible)
{
    m_filterRow->setVisible(visible);
    m_tree->relayoutBars();
    m_filterRow->relayout();
}

bool DataGrid::isFilterRowVisible() const
{
    // isHidden() tells what was asked for this widget. isVisible() would also be false while the
    // window around it is not shown yet, and the header menu would show a wrong check mark. The
    // other getters of this kind do the same.
    return !m_filterRow->isHidden();
}

void DataGrid::setFilterBoxMode(FilterBoxMode mode)
{
    m_filterBoxMode = mode;
    updateFilterBox();
}

// Tells whether the box is on screen now, which is not the same as the mode: with WhenFiltered it
// is false as long as there is no filter.
bool DataGrid::isFilterBoxShown() const
{
    return !m_filterBox->isHidden();
}

void DataGrid::setFooterVisible(bool visible)
{
    m_footer->setVisible(visible);
}

bool DataGrid::isFooterVisible() const
{
    return !m_footer->isHidden();
}

void DataGrid::setGroupTotalsVisible(bool visible)
{
    // Kept here as well because makeHeaderMenu() needs it for its check mark.
    m_groupTotalsVisible = visible;
    m_model->setGroupTotalsShown(visible);
    m_tree->viewport()->update();
}

void DataGrid::setGroupByBoxVisible(bool visible)
{
    m_groupBox->setVisible(visible);
}

bool DataGrid::isGroupByBoxVisible() const
{
    return !m_groupBox->isHidden();
}

void DataGrid::setGroupsAlwaysExpanded(bool always)
{
    m_alwaysExpanded = always;
    // Stops the user from folding groups; collapseAll() has its own test because a call from code
    // is not stopped by this.
    m_tree->setItemsExpandable(!always);
    if (always)
        m_tree->expandAll();
}

void DataGrid::expandAll()
{
    m_tree->expandAll();
}

void DataGrid::collapseAll()
{
    if (!m_alwaysExpanded)
        m_tree->collapseAll();
}

void DataGrid::setMultiSelect(bool on)
{
    // The check column is the multi-select state itself; no separate flag has to be kept in line
    // with it.
    m_model->setCheckColumn(on);
}

bool DataGrid::isMultiSelect() const
{
    return m_model->hasCheckColumn();
}

void DataGrid::setIncrementalSearch(bool on)
{
    m_tree->setIncrementalSearch(on);
}

void DataGrid::setEditable(bool editable)
{
    m_editable = editable;
    // Triggers cover only what the user does in the tree. A direct call to edit() ignores them,
    // which is why runNavigator() tests m_editable too.
    m_tree->setEditTriggers(editable ? QAbstractItemView::DoubleClicked |
                                           QAbstractItemView::EditKeyPressed |
                                           QAbstractItemView::AnyKeyPressed
                                     : QAbstractItemView::NoEditTriggers);
}

void DataGrid::setColumnsFillWidth(bool fill)
{
    m_fill = fill;
    m_tree->header()->setStretchLastSection(fill);
}

void DataGrid::setNavigatorVisible(bool visible)
{
    m_navigator->setVisible(visible);
}

bool DataGrid::isNavigatorVisible() const
{
    return !m_navigator->isHidden();
}

void DataGrid::setRowDragEnabled(bool enabled)
{
    m_tree->setDragEnabled(enabled);
    // The mode depends on two independent things, dragging being enabled and a drop handler being
    // present, which gives the four cases.
    m_tree->setDragDropMode(enabled ? (m_dropHandler ? QAbstractItemView::DragDrop
                                                     : QAbstractItemView::DragOnly)
                                    : (m_dropHandler ? QAbstractItemView::DropOnly
                                                     : QAbstractItemView::NoDragDrop));
}

void DataGrid::setDropHandler(DropHandler handler)
{
    m_dropHandler = std::move(handler);
    m_tree->viewport()->setAcceptDrops(bool(m_dropHandler));
    // Passes the current drag setting back in, only to have the mode worked out again with the new
    // handler. An empty handler turns dropping off.
    setRowDragEnabled(m_tree->dragEnabled());
}

// --- View changes

void DataGrid::spanGroupRows()
{
    // A group's row number counts within its parent, so the span is set with the parent's index.
    // Spans do not survive a reset of the tree, hence the call from viewReset().
    const auto &groups = m_view->groups();
    for (size_t g = 0; g < groups.size(); ++g)
        m_tree->setFirstColumnSpanned(groups[g].row, m_model->indexOfGroup(int(g)).parent(), true);
}

// Brings the tree, the bars and the boxes in line with the view. Runs after each model reset and
// once from the constructor, so it must also cope with a view that has no source or columns.
void DataGrid::viewReset()
{
    spanGroupRows();
    applyWidths();
    // Fold marks make sense only when there are groups and the user may fold them.
    m_tree->setRootIsDecorated(m_view->isGrouped() && !m_alwaysExpanded);
    if (m_alwaysExpanded)
        m_tree->expandAll();
    // The group rows span the first data column's text.
    m_band->setVisible(m_band->hasBands());
    m_tree->relayoutBars();
    QHeaderView *header = m_tree->header();
    const QList<SortSpec> sort = m_view->sort();
    // Only the first sort field gets the header's arrow. The section stays -1, and the arrow
    // hidden, when nothing is sorted or the field has no column.
    const int sortColumn = sort.isEmpty() ? -1 : m_view->columnIndex(sort.first().fieldName);
    const int section = sortColumn < 0 ? -1 : m_model->modelColumn(sortColumn);
    header->setSortIndicatorShown(section >= 0);
    if (section >= 0)
        header->setSortIndicator(section, sort.first().order);
    syncCurrentFromView();
    updateNavigator();
    updateFilterBox();
    updateGroupBox();
}

void DataGrid::applyWidths()
{
    QHeaderView *header = m_tree->header();
    // Keeps the sectionResized handler from storing these widths as if the user had dragged them.
    m_syncing = true;
    for (int section = 0; section < m_model->columnCount(); ++section) {
        const int column = m_model->viewColumn(section);
        if (column < 0) {
            // The first column also holds the tree's indentation of grouped rows.
            const int indent = m_view->isGrouped() ? m_tree->indentation() * (m_view->groupLevelCount() + 1) : 0;
            header->resizeSection(section, 28 + indent);
            header->setSectionResizeMode(section, QHeaderView::Fixed);
        } else {
            // The mode is set on every pass because a section that held the check column, and was
            // fixed, may now hold a data column.
            header->setSectionResizeMode(section, QHeaderView::Interactive);
            header->resizeSection(section, qMax(16, m_view->column(column).width));
        }
    }
    m_syncing = false;
}

// Turns a section dragged in the header into a new column order in the view. The header only
// supplies the wish; the order itself is kept by the view.
void DataGrid::headerMoved()
{
    QHeaderView *header = m_tree->header();
    QList<int> visibleOrder;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = m_model->viewColumn(header->logicalIndex(visual));
        if (column >= 0)
            visibleOrder.append(column);
    }
    QList<int> order;
    int next = 0;
    // Hidden columns keep their place and the visible ones fill the remaining places in header
    // order. With columns 0 to 3, 1 hidden, and 3 dragged to the front, the header gives 3, 0, 2
    // and the result is 3, 1, 0, 2.
    for (int c = 0; c < m_view->columnCount(); ++c) {
        if (m_view->column(c).visible && next < visibleOrder.size())
            order.append(visibleOrder[next++]);
        else
            order.append(c);
    }
    // The header goes back to its natural order: the model's columns now follow the view.
    m_syncing = true;
    // These moves emit sectionMoved as well and queue further runs of this method, which then find
    // the sections in place and have nothing to move back.
    for (int section = 0; section < header->count(); ++section)
        header->moveSection(header->visualIndex(section), section);
    m_syncing = false;
    m_view->reorderColumns(order);
}

// Makes the tree's current cell follow the view's focused row. m_syncing keeps currentChanged()
// from treating this as a move by the user.
void DataGrid::syncCurrentFromView()
{
    const int row = m_view->focusedRow();
    const QModelIndex index = m_model->indexOfRow(row);
    m_syncing = true;
    if (!index.isValid()) {
        m_tree->selectionModel()->clearCurrentIndex();
    } else {
        // Every enclosing group has to be open, or the row could not be scrolled to.
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
            m_tree->expand(p);
        // Stays in the column the user was in. Without a current cell the column is -1 and becomes
        // 0; after columns were removed it is cut to the last one.
        const int column = qMax(0, m_tree->currentIndex().column());
        const QModelIndex cell = index.siblingAtColumn(qMin(column, m_model->columnCount() - 1));
        m_tree->selectionModel()->setCurrentIndex(
            cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_tree->scrollTo(cell);
    }
    m_syncing = false;
}

void DataGrid::currentChanged(const QModelIndex &current)
{
    // Set while the code moves the current cell itself, which must not post edits or change the
    // focus.
    if (m_syncing)
        return;
    const int row = m_model->sourceRowOf(current);
    // A group row leaves the view's focused row as it was.
    if (row < 0 || row == m_view->focusedRow())
        return;
    // Must come before the focus moves, while the edited row is still the focused one.
    postPending();
    m_syncing = true;
    m_view->setFocusedRow(row);
    m_syncing = false;
    updateNavigator();
    emit focusedRowChanged(row);
}

// Expects a row number of the source, not a position in the sorted and filtered view.
void DataGrid::setFocusedRow(int sourceRow)
{
    m_view->setFocusedRow(sourceRow);
}

void DataGrid::headerClicked(int section)
{
    const int column = m_model->viewColumn(section);
    if (column < 0) {
        // With some or no rows checked this checks all; only when all are checked does it clear
        // them.
        m_view->selectAll(m_view->allCheckState() != Qt::Checked);
        return;
    }
    if (m_view->column(column).kind == ColumnKind::Buttons)
        return;
    const QList<SortSpec> sort = m_view->sort();
    Qt::SortOrder order = Qt::AscendingOrder;
    // The first click sorts ascending, a second on the same column descending, a third ascending
    // again. Only the first sort field is compared, so a column sorted in second place starts with
    // ascending.
    if (!sort.isEmpty() &&
        sort.first().fieldName.compare(m_view->column(column).fieldName, Qt::CaseInsensitive) == 0 &&
        sort.first().order == Qt::AscendingOrder)
        order = Qt::DescendingOrder;
    m_view->sortByColumn(column, order);
}

// --- Filter

void DataGrid::filterEdited(int column, FilterOperator op, const QString &value)
{
    // One entry per column: the latest text replaces the one still waiting, while entries of other
    // columns stay queued.
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [column](const PendingFilter &p) { return p.column == column; }),
                    m_pending.end());
    m_pending.append(PendingFilter{column, op, value});
    if (m_filterDelay <= 0)
        applyPendingFilter();
    else
        m_filterTimer->start(m_filterDelay);
}

void DataGrid::applyPendingFilter()
{
    m_filterTimer->stop();
    // The list is emptied before any filter is set. An edit that arrives meanwhile is queued
    // afresh instead of changing the list under the loop.
    const QList<PendingFilter> pending = std::exchange(m_pending, {});
    for (const PendingFilter &p : pending) {
        // The columns may have become fewer during the delay; an entry past the end is dropped.
        if (p.column < m_view->columnCount())
            m_view->setColumnFilter(m_view->column(p.column).fieldName, p.op, p.value);
    }
}

void DataGrid::updateFilterBox()
{
    // Depends on a filter being present, not on its being active.
    const bool shown = m_filterBoxMode == FilterBoxMode::Always ||
                       (m_filterBoxMode == FilterBoxMode::WhenFiltered && m_view->hasFilter());
    m_filterBox->setVisible(shown);
    m_filterText->setText(m_view->filterText());
    // setChecked() would otherwise emit toggled and call setFilterActive() for a change that came
    // from the view.
    const QSignalBlocker blocker(m_filterActive);
    m_filterActive->setChecked(m_view->isFilterActive());
    m_filterActive->setEnabled(m_view->hasFilter());
    m_filterClear->setEnabled(m_view->hasFilter());
}

// Rebuilds one button per group field; the hint appears only when there is no grouping.
void DataGrid::updateGroupBox()
{
    while (QLayoutItem *item = m_groupChips->takeAt(0)) {
        // takeAt() hands over the layout item but does not delete its widget, so both have to be
        // deleted.
        delete item->widget();
        delete item;
    }
    for (const QString &field : m_view->groupFields()) {
        const int column = m_view->columnIndex(field);
        if (column < 0)
            continue;
        auto *chip = new QToolButton(m_groupBox);
        chip->setText(m_view->column(column).displayCaption() + QStringLiteral("  \u2715"));
        chip->setToolTip(UngroupHint);
        // Captures the field name rather than the column number, which may have changed by the
        // time of the click.
        connect(chip, &QToolButton::clicked, this, [this, field] {
            QStringList fields = m_view->groupFields();
            fields.removeAll(field);
            m_view->setGroupFields(fields);
        });
        m_groupChips->addWidget(chip);
    }
    m_groupHint->setVisible(m_view->groupFields().isEmpty());
}

// --- Menus

QMenu *DataGrid::makeHeaderMenu(int column, QWidget *parent)
{
    // Check marks and enabled states are read once, while the menu is built, and the actions hold
    // the column number. Build a new menu for each use instead of keeping one.
    auto *menu = new QMenu(parent);
    const QString field = m_view->column(column).fieldName;
    menu->addAction(MenuSortAscending, this,
                    [this, column] { m_view->sortByColumn(column, Qt::AscendingOrder); });
    menu->addAction(MenuSortDescending, this,
                    [this, column] { m_view->sortByColumn(column, Qt::DescendingOrder); });
    menu->addAction(MenuSortClear, this, [this] { m_view->setSort({}); })
        ->setEnabled(!m_view->sort().isEmpty());
    menu->addSeparator();
    const bool grouped = m_view->groupFields().contains(field, Qt::CaseInsensitive);
    menu->addAction(grouped ? MenuUngroup : MenuGroup, this, [this, field, grouped] {
        QStringList fields = m_view->groupFields();
        if (grouped)
            fields.removeAll(field);
        else
            fields.append(field);
        m_view->setGroupFields(fields);
    });
    menu->addSeparator();
    menu->addAction(MenuHide, this, [this, column] { m_view->setColumnVisible(column, false); });
    menu->addAction(MenuColumns, this, &DataGrid::showColumnChooser);
    menu->addAction(MenuFit, this, &DataGrid::fitColumnsToContent);
    menu->addSeparator();
    auto toggle = [menu](const QString &text, bool checked, auto slot) {
        QAction *action = menu->addAction(text);
        action->setCheckable(true);
        // Set before the connection is made, so that showing the present state does not run the
        // slot.
        action->setChecked(checked);
        QObject::connect(action, &QAction::toggled, menu, slot);
    };
    toggle(MenuFooter, isFooterVisible(), [this](bool on) { setFooterVisible(on); });
    toggle(MenuGroupTotals, m_groupTotalsVisible, [this](bool on) { setGroupTotalsVisible(on); });
    toggle(MenuGroupBox, isGroupByBoxVisible(), [this](bool on) { setGroupByBoxVisible(on); });
    toggle(MenuFilterRow, isFilterRowVisible(), [this](bool on) { setFilterRowVisible(on); });
    toggle(MenuFilterBox, m_filterBoxMode != FilterBoxMode::Never, [this](bool on) {
        // Switching on always gives WhenFiltered, even if the mode was Always before.
        setFilterBoxMode(on ? FilterBoxMode::WhenFiltered : FilterBoxMode::Never);
    });
    return menu;
}

QMenu *DataGrid::makeTotalsMenu(int column, int group, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // For a group row the first group total decides which entry is checked, whatever column was
    // clicked.
    const TotalKind current =
        group < 0 ? m_view->footerTotal(column)
                  : (m_view->groupTotals().isEmpty() ? TotalKind::None
                                                     : m_view->groupTotals().first().kind);
    auto add = [&](const QString &text, TotalKind kind, bool enabled) {
        QAction *action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(current == kind);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this,
                [this, column, group, kind] { applyTotal(column, group, kind); });
    };
    add(MenuCount, TotalKind::Count, true);
    // Adding up is offered for numeric columns only; counting works for any.
    add(MenuSum, TotalKind::Sum, isNumericKind(m_view->columnKind(column)));
    add(MenuNoTotal, TotalKind::None, true);
    return menu;
}

// Only the sign of group matters: the view's group totals take no group number, so a choice made
// on one group row is not limited to that group.
void DataGrid::applyTotal(int column, int group, TotalKind kind)
{
    const QString field = m_view->column(column).fieldName;
    if (group < 0) {
        m_view->setFooterTotal(column, kind);
        return;
    }
    switch (kind) {
    case TotalKind::Count:
        // Count replaces the totals of this field and leaves those of other fields, whereas Sum
        // and None below clear the totals of all fields.
        m_view->removeGroupTotals(field);
        m_view->addGroupTotal(field, TotalKind::Count);
        break;
    case TotalKind::Sum:
        m_view->clearGroupTotals();
        m_view->addGroupTotal(field, TotalKind::Sum);
        break;
    case TotalKind::None:
        m_view->clearGroupTotals();
        break;
    }
}

void DataGrid::contextMenuAt(const QPoint &pos)
{
    const QModelIndex index = m_tree->indexAt(pos);
    if (!index.isValid())
        return;
    // The position of a scroll area's context menu is given in viewport coordinates, so the tree's
    // own mapToGlobal() would be off by the header and frame.
    const QPoint global = m_tree->viewport()->mapToGlobal(pos);
    const int column = m_model->viewColumn(index.column());
    const int group = m_model->groupOf(index);
    if (group >= 0) {
        if (column < 0)
            return;
        if (m_totalsMenu && m_totalsMenu(column, group, global))
            return;
        QMenu *menu = makeTotalsMenu(column, group, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(global);
        return;
    }
    const int row = m_model->sourceRowOf(index);
    // Rows have no built-in menu; the signal leaves it to the owner. The column is negative when
    // the click was in the check column.
    if (row >= 0)
        emit cellContextMenuRequested(row, column, global);
}

void DataGrid::showColumnChooser()
{
    // Opened without blocking, so the grid stays usable behind it; it deletes itself when closed.
    auto *chooser = new GridColumnChooser(m_view, this);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->show();
}

// Fits each data column to its content and, where a footer total is shown, to that text too.
// m_syncing is not set, so the new widths are stored in the view like those the user drags.
void DataGrid::fitColumnsToContent()
{
    const QFontMetrics metrics(font());
    for (int section = 0; section < m_model->columnCount(); ++section) {
        const int column = m_model->viewColumn(section);
        if (column < 0)
            continue;
        m_tree->resizeColumnToContents(section);
        // The footer's total must show whole too.
        if (isFooterVisible() && m_view->footerTotal(column) != TotalKind::None) {
            const int total = metrics.horizontalAdvance(m_view->footerText(column)) + 16;
            // Only widens: a column whose cells are wider than the total keeps their width.
            if (m_tree->columnWidth(section) < total)
                m_tree->setColumnWidth(section, total);
        }
    }
}

// --- Navigator

void DataGrid::clickNavigator(int button)
{
    // Takes the same path as a real click, the installed handler included.
    navigatorClicked(button);
}

void DataGrid::navigatorClicked(int button)
{
    bool done = false;
    if (m_navigatorHandler)
        m_navigatorHandler(button, done);
    // The handler gets done by reference; setting it to true replaces the built-in action, leaving
    // it false adds to it.
    if (!done)
        runNavigator(button);
    // Needed even when the focus stayed, since posting or cancelling ends the edit and changes
    // which buttons are enabled.
    updateNavigator();
}

void DataGrid::runNavigator(int button)
{
    RowSource *source = m_view->source();
    const int count = m_view->viewCount();
    const int current = m_view->focusedViewRow();
    // Rows that fit in the viewport, taking the first row's height or 20 when there is none: 400
    // pixels at 20 each make a page of 20. The outer minimum of 1 lets paging move even in a very
    // low window.
    const int page = qMax(1, m_tree->viewport()->height() /
                                 qMax(1, m_tree->sizeHintForRow(0) > 0 ? m_tree->sizeHintForRow(0)
                                                                       : 20));
    // Takes a view row, limits it to the existing ones and hands the view a source row. Prior on
    // the first row asks for -1 and stays on 0. The empty view returns early because the range 0
    // to -1 would not be valid.
    auto moveTo = [&](int viewRow) {
        if (count == 0)
            return;
        postPending();
        m_view->setFocusedRow(m_view->sourceRow(qBound(0, viewRow, count - 1)));
    };
    QString error;
    switch (button) {
    case GridNavigator::First:
        moveTo(0);
        break;
    case GridNavigator::PriorPage:
        moveTo(current - page);
        break;
    case GridNavigator::Prior:
        moveTo(current - 1);
        break;
    case GridNavigator::Next:
        moveTo(current + 1);
        break;
    case GridNavigator::NextPage:
        moveTo(current + page);
        break;
    case GridNavigator::Last:
        moveTo(count - 1);
        break;
    case GridNavigator::Insert:
    case GridNavigator::Append:
        if (!source || !source->canInsert())
            break;
        postPending();
        // A negative result is a failure; it is reported only if the source gave a text, so a
        // source can refuse silently.
        if (source->insertRow(&error) < 0 && !error.isEmpty())
            report(error);
        break;
    case GridNavigator::Delete: {
        const int row = m_view->focusedRow();
        if (!source || row < 0 || !source->canInsert())
            break;
        // The question is skipped when the text was set to empty. Any answer but Yes leaves the
        // row.
        if (!m_deleteConfirmation.isEmpty() &&
            Notifier::current().confirm(m_deleteConfirmation, ConfirmButtons::YesCancel) !=
                ConfirmResult::Yes)
            break;
        if (!source->removeRow(row, &error) && !error.isEmpty())
            report(error);
        break;
    }
    case GridNavigator::Edit:
        // edit() opens the editor whatever the edit triggers are, so a read-only grid has to be
        // tested for here.
        if (m_editable && m_tree->currentIndex().isValid())
            m_tree->edit(m_tree->currentIndex());
        break;
    case GridNavigator::Post:
        if (source && !source->post(&error))
            report(error);
        break;
    case GridNavigator::Cancel:
        if (source)
            source->cancel();
        break;
    case GridNavigator::Refresh:
        if (source) {
            // Offers the pending edit to the source before it is asked to read its rows again.
            postPending();
            if (!source->refresh(&error) && !error.isEmpty())
                report(error);
        }
        break;
    default:
        break;
    }
}

void DataGrid::updateNavigator()
{
    const int current = m_view->focusedViewRow();
    // Positions are shown from 1, so view row 0 reads as 1 and no focused row, -1, reads as 0.
    m_navigator->setPosition(current + 1, m_view->viewCount());
    RowSource *source = m_view->source();
    const bool editing = source && source->isEditing();
    m_navigator->setButtonEnabled(GridNavigator::Post, editing);
    m_navigator->setButtonEnabled(GridNavigator::Cancel, editing);
}

// Posts the row being edited, if there is one, before an action that leaves it. A failure is
// reported but not returned, so callers carry on either way.
void DataGrid::postPending()
{
    RowSource *source = m_view->source();
    if (!source || !source->isEditing())
        return;
    QString error;
    if (!source->post(&error))
        report(error);
}

void DataGrid::report(const QString &message)
{
    // The signal goes out first, so listeners know of the error before the message is shown.
    emit errorOccurred(message);
    Notifier::current().showError(message);
}

// --- Drag and drop

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_tree->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Set on the press, before the tree can start a drag from it. window() is asked for at
        // this moment because the grid may have been placed in another window since it was built.
        m_model->setDragSource(m_dragWindow ? m_dragWindow : window());
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (m_dropHandler && RowsPayload::canRead(drag->mimeData()))
            drag->acceptProposedAction();
        else
            drag->ignore();
        // Returning true keeps these events from the tree, whose own handling would ask the model
        // and could change the answer given here.
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const auto payload = RowsPayload::fromMimeData(drop->mimeData());
        if (!m_dropHandler || !payload) {
            drop->ignore();
            return true;
        }
        // Either Ctrl at the moment of the drop or the drag's own request makes it a copy.
        const bool copy = drop->modifiers().testFlag(Qt::ControlModifier) ||
                          RowsPayload::copyRequested();
        // A source row, negative when the drop was on a group row; the handler has to expect that.
        const int row = m_model->sourceRowOf(m_tree->indexAt(drop->position().toPoint()));
        // The drag is answered before the handler runs, so the answer does not depend on what the
        // handler does.
        drop->acceptProposedAction();
        m_dropHandler(*payload, copy, row);
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace grid
