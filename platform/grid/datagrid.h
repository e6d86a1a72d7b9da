#pragma once

#include "platform/grid/gridnavigator.h"
#include "platform/grid/gridview.h"
#include "platform/grid/rowspayload.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;

namespace grid {

class GridBandHeader;
class GridDelegate;
class GridFilterRow;
class GridFooter;
class GridModel;
class GridTreeView;
class RowSource;

// The grid every window shows rows in. Its state and rules live in view() (a GridView: the
// columns, the view of row numbers, sort, filter, groups, totals, selection, focused key);
// the widget shows them: a tree view with a banded column header, the filter row, the footer
// of totals, group rows with their totals, a check column for the multi-selection, the
// group-by box, the filter box and the navigator.
//
// Typical use over a query:
//     auto *source = new grid::ResultRowSource(connection.exec(sql), this);
//     grid->view().setKeyField("idtitre");
//     grid->setSource(source);            // makes one column per field on first use
//     grid->view().setColumnCaption(grid->view().columnIndex(u"nom"), "Titre");
//     ...
//     source->setResult(connection.exec(sql)); // refresh: keeps the focused key and filter
class DataGrid : public QWidget
{
    Q_OBJECT

public:
    // When the filter box shows: never, while a filter is set, or always.
    enum class FilterBoxMode { Never, WhenFiltered, Always };

    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    GridView &view() { return *m_view; }
    const GridView &view() const { return *m_view; }
    GridModel *model() const { return m_model; }
    GridTreeView *treeView() const { return m_tree; }
    GridNavigator *navigator() const { return m_navigator; }
    GridFilterRow *filterRow() const { return m_filterRow; }
    GridFooter *footer() const { return m_footer; }
    GridBandHeader *bandHeader() const { return m_band; }

    // The rows (not owned). Without columns yet, one column per field is made.
    void setSource(RowSource *source);
    RowSource *source() const;

    // --- Options
    void setFilterRowVisible(bool visible);
    bool isFilterRowVisible() const;
    // Milliseconds between the last key stroke in the filter row and the filter (0: at once).
    void setFilterDelay(int milliseconds) { m_filterDelay = milliseconds; }
    int filterDelay() const { return m_filterDelay; }
    void setFilterBoxMode(FilterBoxMode mode);
    FilterBoxMode filterBoxMode() const { return m_filterBoxMode; }
    bool isFilterBoxShown() const;
    void setFooterVisible(bool visible);
    bool isFooterVisible() const;
    // Group totals in the group rows.
    void setGroupTotalsVisible(bool visible);
    bool areGroupTotalsVisible() const { return m_groupTotalsVisible; }
    void setGroupByBoxVisible(bool visible);
    bool isGroupByBoxVisible() const;
    // Groups always open (no collapsing), or opened and closed by the user.
    void setGroupsAlwaysExpanded(bool always);
    bool groupsAlwaysExpanded() const { return m_alwaysExpanded; }
    void expandAll();
    void collapseAll();
    // The check column of the multi-selection (rows, groups, and the header for all).
    void setMultiSelect(bool on);
    bool isMultiSelect() const;
    void setIncrementalSearch(bool on);
    // Cells of columns that are not read-only may be edited (the source must allow it).
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    // The last visible column takes the room left.
    void setColumnsFillWidth(bool fill);
    void setNavigatorVisible(bool visible);
    bool isNavigatorVisible() const;
    // Rows may be dragged out (as a RowsPayload).
    void setRowDragEnabled(bool enabled);
    // Rows dropped on the grid go to the handler, with Ctrl as read at the drop and the
    // source row under the drop (-1 when none). Without a handler drops are refused.
    using DropHandler = std::function<void(const RowsPayload &payload, bool copy, int row)>;
    void setDropHandler(DropHandler handler);
    // The window named as the source of dragged rows (the grid's window by default).
    void setDragSourceWindow(QObject *window) { m_dragWindow = window; }

    // --- Navigator: a handler sees every click first and sets done when it handled it;
    // otherwise the grid moves, inserts, deletes (after a confirmation), edits, posts,
    // cancels or refreshes.
    using NavigatorHandler = std::function<void(int button, bool &done)>;
    void setNavigatorHandler(NavigatorHandler handler) { m_navigatorHandler = std::move(handler); }
    // The question asked before the navigator's delete; empty: no question.
    void setDeleteConfirmation(const QString &text) { m_deleteConfirmation = text; }

    // --- Menus: a handler replaces the grid's own menu; it returns false to let the grid
    // show its own. Header: `column` is the GridView column. Totals: `group` is -1 for the
    // footer and the group's number for a group row.
    using HeaderMenuHandler = std::function<bool(int column, const QPoint &globalPos)>;
    void setHeaderMenuHandler(HeaderMenuHandler handler) { m_headerMenu = std::move(handler); }
    using TotalsMenuHandler = std::function<bool(int column, int group, const QPoint &globalPos)>;
    void setTotalsMenuHandler(TotalsMenuHandler handler) { m_totalsMenu = std::move(handler); }
    // The grid's own menus (callers may add to them before showing them).
    QMenu *makeHeaderMenu(int column, QWidget *parent);
    QMenu *makeTotalsMenu(int column, int group, QWidget *parent);
    // The totals commands of those menus: on the footer (group -1), count or sum replaces the
    // column's total; on a group row, count replaces the column's group totals and sum
    // replaces all group totals; None removes the column's footer total or all group totals.
    void applyTotal(int column, int group, TotalKind kind);

    void showColumnChooser();
    // Fits every visible column to its header and shown rows.
    void fitColumnsToContent();
    // Applies the filter row's pending edits now (rather than after the delay).
    void applyPendingFilter();

    // --- Focus
    int focusedRow() const { return m_view->focusedRow(); }
    void setFocusedRow(int sourceRow);
    // Runs a navigator button as a click does.
    void clickNavigator(int button);

signals:
    void rowDoubleClicked(int sourceRow);
    void rowButtonClicked(int sourceRow, int button);
    // A right click on a data cell (column: the GridView column).
    void cellContextMenuRequested(int sourceRow, int column, const QPoint &globalPos);
    void focusedRowChanged(int sourceRow);
    void selectionChanged();
    // An edit or a navigator action the source refused, with its message.
    void errorOccurred(const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void viewReset();
    void spanGroupRows();
    void applyWidths();
    void syncCurrentFromView();
    void currentChanged(const QModelIndex &current);
    void headerClicked(int section);
    void headerMoved();
    void navigatorClicked(int button);
    void runNavigator(int button);
    void updateNavigator();
    void updateFilterBox();
    void updateGroupBox();
    void filterEdited(int column, FilterOperator op, const QString &value);
    void contextMenuAt(const QPoint &pos);
    void postPending();
    void report(const QString &message);

    GridView *m_view;
    GridModel *m_model;
    GridTreeView *m_tree;
    GridDelegate *m_delegate;
    GridBandHeader *m_band;
    GridFilterRow *m_filterRow;
    GridFooter *m_footer;
    GridNavigator *m_navigator;
    QHBoxLayout *m_footerRow;
    QFrame *m_groupBox;
    QHBoxLayout *m_groupChips;
    QLabel *m_groupHint;
    QFrame *m_filterBox;
    QCheckBox *m_filterActive;
    QLabel *m_filterText;
    QToolButton *m_filterClear;
    QTimer *m_filterTimer;
    struct PendingFilter
    {
        int column;
        FilterOperator op;
        QString value;
    };
    QList<PendingFilter> m_pending;

    int m_filterDelay = 0;
    FilterBoxMode m_filterBoxMode = FilterBoxMode::WhenFiltered;
    bool m_groupTotalsVisible = true;
    bool m_alwaysExpanded = false;
    bool m_editable = false;
    bool m_syncing = false;
    bool m_fill = false;
    bool m_columnsMade = false;
    QObject *m_dragWindow = nullptr;
    DropHandler m_dropHandler;
    NavigatorHandler m_navigatorHandler;
    HeaderMenuHandler m_headerMenu;
    TotalsMenuHandler m_totalsMenu;
    QString m_deleteConfirmation;
};

} // namespace grid
