#pragma once

#include "platform/grid/filtercondition.h"
#include "platform/grid/gridcolumn.h"
#include "platform/grid/rowsource.h"

#include <QFlags>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace grid {

// Styles a row or a cell takes from the style hook.
enum class CellStyleFlag : unsigned {
    None = 0,
    StruckOut = 1,     // struck-out text (a disabled line)
    Highlight = 2,     // olive background
    GreyItalic = 4,    // italic grey text
    BoldRed = 8,       // bold red text (an error)
    RedBackground = 16, // red background (a hard error)
    Bold = 32,
};
using CellStyle = QFlags<CellStyleFlag>;
Q_DECLARE_OPERATORS_FOR_FLAGS(CellStyle)

struct SortSpec
{
    QString fieldName;
    Qt::SortOrder order = Qt::AscendingOrder;
    friend bool operator==(const SortSpec &, const SortSpec &) = default;
};

struct GroupTotal
{
    QString fieldName;
    TotalKind kind = TotalKind::None;
    friend bool operator==(const GroupTotal &, const GroupTotal &) = default;
};

// One group of the view: rows [first, first + count) of the view, grouped by the group
// column of its level; sub-groups in `children` (none at the last level).
struct GroupNode
{
    int parent = -1;
    int level = 0;
    int row = 0; // position among the parent's children (or the top groups)
    int first = 0;
    int count = 0;
    std::vector<int> children;
};

// What a DataGrid shows, without widgets: the columns, the view (a vector of source row
// numbers, filtered, grouped and sorted), the filter (the filter row's conditions by column
// and a filter set by code with its display text, both kept over a refresh of the source),
// the groups, the footer and group totals, the multi-selection in selection order, the
// focused row (found again by key after a refresh) and the incremental search.
//
// Rows are named by their number in the source ("source row"); positions in the view are
// "view rows". Columns are named by their index in the column list, which is also the order
// the grid and the exports show them in.
class GridView : public QObject
{
    Q_OBJECT

public:
    explicit GridView(QObject *parent = nullptr);
    ~GridView() override;

    // The rows (not owned). A new source, like a reset of the source, keeps the columns,
    // sort, groups, filters and totals and comes back to the focused key.
    void setSource(RowSource *source);
    RowSource *source() const { return m_source; }

    // --- Columns
    int columnCount() const { return int(m_columns.size()); }
    const GridColumn &column(int column) const { return m_columns[size_t(column)]; }
    // Changes a column's settings; call columnChanged() afterwards (or use the setters).
    GridColumn &columnRef(int column) { return m_columns[size_t(column)]; }
    void columnChanged(int column);
    int addColumn(const GridColumn &column);
    void insertColumn(int at, const GridColumn &column);
    void removeColumn(int column);
    void moveColumn(int from, int to);
    // Puts the columns in a new order: `order` lists every column index once.
    void reorderColumns(const QList<int> &order);
    void clearColumns();
    // The column showing that field (without regard to case); -1 when none.
    int columnIndex(QStringView fieldName) const;
    // The column's field in the source; -1 when the source lacks it.
    int columnField(int column) const;
    // The column's kind: its own, or the field's when Auto.
    ColumnKind columnKind(int column) const;
    // Adds a column for each field of the source that no column shows yet, in field order.
    void createColumnsFromSource();
    void setColumnVisible(int column, bool visible);
    void setColumnCaption(int column, const QString &caption);
    void setColumnWidth(int column, int width);
    // Visible columns in order.
    QList<int> visibleColumns() const;

    // --- View
    int viewCount() const { return int(m_view.size()); }
    int sourceRow(int viewRow) const { return m_view[size_t(viewRow)]; }
    const std::vector<int> &viewRows() const { return m_view; }
    // The view position of a source row; -1 when the filter hides it.
    int viewRowOf(int sourceRow) const;
    int sourceRowCount() const;

    // --- Sorting (by field name, so that it survives a refresh)
    QList<SortSpec> sort() const { return m_sort; }
    void setSort(const QList<SortSpec> &sort);
    // Sorts by one column alone (a header click).
    void sortByColumn(int column, Qt::SortOrder order);

    // --- Filtering
    void setCaseSensitive(bool caseSensitive);
    bool isCaseSensitive() const { return m_caseSensitive; }
    // The filter row's condition of a field; an empty value (for operators that need one)
    // removes it.
    void setColumnFilter(const QString &fieldName, FilterOperator op, const QString &value);
    void clearColumnFilter(const QString &fieldName);
    QList<FilterCondition> columnFilters() const { return m_columnFilters; }
    std::optional<FilterCondition> columnFilter(const QString &fieldName) const;
    // A filter set by the program, all conditions together, shown in the filter box with
    // `displayText` (made from the conditions when empty).
    void setCodeFilter(const QList<FilterCondition> &conditions, const QString &displayText);
    QList<FilterCondition> codeFilter() const { return m_codeFilter; }
    QString codeFilterText() const { return m_codeFilterText; }
    // Everything the filter holds, to put it back after rebuilding the columns.
    struct FilterState
    {
        QList<FilterCondition> columnFilters;
        QList<FilterCondition> codeFilter;
        QString codeFilterText;
        bool active = true;
    };
    FilterState filterState() const;
    void setFilterState(const FilterState &state);
    // The filter box's switch: an inactive filter is kept and shown but lets every row by.
    void setFilterActive(bool active);
    bool isFilterActive() const { return m_filterActive; }
    bool hasFilter() const { return !m_columnFilters.isEmpty() || !m_codeFilter.isEmpty(); }
    void clearFilter();
    // The whole filter as text ("[Titre] contient 'nuit' ET [Quantité] supérieur à 10").
    QString filterText() const;
    // Whether the filter lets a source row through.
    bool passesFilter(int sourceRow) const;

    // --- Groups
    void setGroupFields(const QStringList &fieldNames);
    QStringList groupFields() const { return m_groupFields; }
    bool isGrouped() const { return !m_groupColumnsResolved.empty(); }
    int groupLevelCount() const { return int(m_groupColumnsResolved.size()); }
    // The column that a level groups by.
    int groupColumn(int level) const { return m_groupColumnsResolved[size_t(level)]; }
    const std::vector<GroupNode> &groups() const { return m_groups; }
    const std::vector<int> &topGroups() const { return m_topGroups; }
    // "Titre : Nuit blanche (12)".
    QString groupText(int group) const;

    // --- Totals
    void setFooterTotal(int column, TotalKind kind);
    TotalKind footerTotal(int column) const { return m_columns[size_t(column)].footerTotal; }
    // The column's footer total over the view's rows (Null when the column has none).
    Variant footerValue(int column) const;
    QString footerText(int column) const;
    QList<GroupTotal> groupTotals() const { return m_groupTotals; }
    void setGroupTotals(const QList<GroupTotal> &totals);
    void addGroupTotal(const QString &fieldName, TotalKind kind);
    void removeGroupTotals(const QString &fieldName);
    void clearGroupTotals();
    // The group's total of a column: the first group total of that column; Null when none.
    Variant groupValue(int group, int column) const;
    QString groupValueText(int group, int column) const;
    TotalKind groupTotalKind(int column) const;
    // The sum or count of a column over the view rows [first, first + count).
    Variant total(int column, TotalKind kind, int first, int count) const;

    // --- Selection (multi-selection, in the order rows were selected)
    void setRowSelected(int sourceRow, bool selected);
    bool isRowSelected(int sourceRow) const;
    void toggleRowSelected(int sourceRow);
    void setGroupSelected(int group, bool selected);
    // All rows of the group selected / some of them.
    Qt::CheckState groupCheckState(int group) const;
    // Every row the filter lets through.
    void selectAll(bool selected);
    Qt::CheckState allCheckState() const;
    void clearSelection();
    const std::vector<int> &selectedRows() const { return m_selected; }
    int selectedCount() const { return int(m_selected.size()); }

    // --- Focused row and key
    void setKeyField(const QString &fieldName) { m_keyField = fieldName; }
    QString keyField() const { return m_keyField; }
    int focusedRow() const { return m_focused; }
    int focusedViewRow() const { return m_focused < 0 ? -1 : viewRowOf(m_focused); }
    void setFocusedRow(int sourceRow);
    // Focuses the first row whose key field holds that value (as text); false when none does.
    bool focusKey(const Variant &key);
    // The focused row's value of a field; Null when no row is focused or no such field.
    Variant focusedValue(QStringView fieldName) const;

    // --- Incremental search: the first view row from `fromViewRow` on (wrapping) whose text
    // in the column begins with `prefix`, without regard to case; -1 when none.
    int findIncremental(int column, const QString &prefix, int fromViewRow) const;

    // --- Cells
    Variant value(int sourceRow, int column) const;
    bool isNull(int sourceRow, int column) const;
    QString displayText(int sourceRow, int column) const;
    bool canEdit(int column) const;
    // Reads the text as the column's kind and writes it into the source (empty: NULL).
    bool setCellText(int sourceRow, int column, const QString &text, QString *error);
    bool setCellValue(int sourceRow, int column, const Variant &value, QString *error);

    using StyleHook = std::function<CellStyle(int sourceRow, int column)>;
    void setStyleHook(StyleHook hook) { m_styleHook = std::move(hook); }
    CellStyle cellStyle(int sourceRow, int column) const;

    // Builds the view again from the source (after a change the view cannot see).
    void rebuild();

signals:
    void viewAboutToChange();
    void viewChanged(); // rows, order or groups changed
    void columnsChanged();
    void totalsChanged();
    void filterChanged();
    void selectionChanged();
    void focusedRowChanged(int sourceRow);
    void rowChanged(int sourceRow);

private:
    struct Compiled;
    struct SortKey;

    void resolveColumns();
    void sourceAboutToReset();
    void sourceReset();
    void sourceRowChanged(int row);
    void sourceRowInserted(int row);
    void sourceRowAboutToBeRemoved(int row);
    void sourceRowRemoved(int row);
    void buildView();
    void sortAndGroup(int rows);
    void sortByOneKey(const SortKey &key);
    void filterRows(const std::vector<Compiled> &filter, int rows);
    bool passesOne(const Compiled &condition, int sourceRow) const;
    SortKey makeKey(int field, bool descending, ColumnKind kind) const;
    static int compareKey(const SortKey &key, int a, int b);
    void invalidateTotals();
    void computeGroupTotals() const;
    void restoreFocus();
    QString saveFocusKey() const;
    const std::vector<Compiled> &compiledFilter() const;
    bool passes(const std::vector<Compiled> &filter, int sourceRow) const;
    int fieldOf(const QString &fieldName) const;
    QString conditionText(const FilterCondition &condition) const;

    QPointer<RowSource> m_source;
    std::vector<GridColumn> m_columns;
    std::vector<int> m_fieldOf;
    std::vector<int> m_view;
    // Source row -> view row (-1 when hidden), built when first asked for after a change.
    mutable std::vector<int> m_viewPos;
    mutable bool m_viewPosValid = false;

    QList<SortSpec> m_sort;
    bool m_caseSensitive = false;
    QList<FilterCondition> m_columnFilters;
    QList<FilterCondition> m_codeFilter;
    QString m_codeFilterText;
    bool m_filterActive = true;
    // The filter compiled for the current source and columns; null when it must be redone.
    mutable std::shared_ptr<std::vector<Compiled>> m_compiled;

    QStringList m_groupFields;
    std::vector<int> m_groupColumnsResolved;
    std::vector<GroupNode> m_groups;
    std::vector<int> m_topGroups;
    QList<GroupTotal> m_groupTotals;
    mutable bool m_groupTotalsValid = false;
    bool m_groupTotalsPreset = false; // sortAndGroup() filled m_groupTotalValues
    mutable std::vector<std::vector<Variant>> m_groupTotalValues; // [total][group]
    mutable std::vector<Variant> m_footerValues;
    mutable std::vector<bool> m_footerValid;

    std::vector<int> m_selected;
    std::vector<char> m_selectedFlag;

    QString m_keyField;
    int m_focused = -1;
    QString m_pendingKey;
    bool m_hasPendingKey = false;
    int m_removedViewRow = -1;
    StyleHook m_styleHook;
};

} // namespace grid
