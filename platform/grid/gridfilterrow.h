#pragma once

#include "platform/grid/gridcolumn.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <vector>

class QHeaderView;
class QLineEdit;
class QToolButton;

namespace grid {

class GridModel;

// The filter row under the column header: for each column an operator button and the value
// typed, under its column. It reports edits; the grid decides when they apply.
class GridFilterRow : public QWidget
{
    Q_OBJECT

public:
    GridFilterRow(GridModel *model, QHeaderView *header, QWidget *parent = nullptr);

    // The editor of a GridView column; nullptr when the column is not shown.
    QLineEdit *editor(int column) const;
    QToolButton *operatorButton(int column) const;
    FilterOperator currentOperator(int column) const;
    // Sets what a column's editor shows, without reporting it.
    void showCondition(int column, FilterOperator op, const QString &value);
    // Makes the editors again for the model's columns and shows the view's conditions.
    void rebuild();
    // Shows the view's current conditions in the editors.
    void sync();
    void relayout();
    QSize sizeHint() const override;

    static QString operatorSymbol(FilterOperator op);

signals:
    void conditionEdited(int column, grid::FilterOperator op, const QString &value);

private:
    struct Cell
    {
        QPointer<QToolButton> button;
        QPointer<QLineEdit> edit;
        FilterOperator op = FilterOperator::Equal;
    };
    void setOperator(int column, FilterOperator op, bool report);
    FilterOperator defaultOperator(int column) const;

    GridModel *m_model;
    QHeaderView *m_header;
    QHash<int, Cell> m_cells; // by GridView column
    std::vector<int> m_shown;  // the model's columns the editors were made for
};

} // namespace grid
