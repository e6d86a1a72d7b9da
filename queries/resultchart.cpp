/*
 * Offers a result's fields for charting and draws the fields chosen. The choosers hold field
 * names, which `show` looks up as columns of the view and, for the series, follows on to fields of
 * the row source. Category texts come from the view as displayed, while the plotted numbers come
 * from the source.
 */
#include "queries/resultchart.h"

#include "platform/grid/gridview.h"
#include "platform/grid/rowsource.h"
#include "platform/ui/chartpanel.h"

#include <QComboBox>

bool ResultChart::isNumeric(const grid::RowSource *rows, int field)
{
    switch (rows->fieldType(field)) {
    case VarType::Int32:
    case VarType::Int64:
    case VarType::Double:
    case VarType::Currency:
        return true;
    default:
        return false;
    }
}

void ResultChart::fillChoosers(const grid::RowSource *rows, QComboBox *category, QComboBox *serie1,
                               QComboBox *serie2)
{
    // Cleared before the null test, so without a source the boxes lose even their empty choice.
    for (QComboBox *box : {category, serie1, serie2})
        box->clear();
    if (!rows)
        return;
    for (QComboBox *box : {category, serie1, serie2})
        box->addItem(QString());
    int numbers = 0;
    for (int f = 0; f < rows->fieldCount(); ++f) {
        category->addItem(rows->fieldName(f));
        if (isNumeric(rows, f)) {
            serie1->addItem(rows->fieldName(f));
            serie2->addItem(rows->fieldName(f));
            ++numbers;
        }
    }
    // Index 0 is the empty choice, so 1 is the single numeric field.
    if (numbers == 1)
        serie1->setCurrentIndex(1);
}

bool ResultChart::show(ui::ChartPanel &chart, const grid::GridView &view, const QString &category,
                       const QString &serie1, const QString &serie2)
{
    const grid::RowSource *rows = view.source();
    const int categoryColumn = view.columnIndex(category);
    if (!rows || rows->rowCount() == 0 || category.isEmpty() || serie1.isEmpty() ||
        categoryColumn < 0)
        return false;
    QList<int> columns;
    QList<ui::ChartPanel::Series> series;
    for (const QString &name : {serie1, serie2}) {
        const int column = name.isEmpty() ? -1 : view.columnIndex(name);
        // A name that leads to no column or field is passed over. `columns` and `series` grow
        // together, so an index means the same in both.
        if (column < 0 || view.columnField(column) < 0)
            continue;
        columns.append(column);
        series.append({view.column(column).displayCaption(), {}});
    }
    if (series.isEmpty())
        return false;
    QStringList categories;
    for (int v = 0; v < view.viewCount(); ++v) {
        const int row = view.sourceRow(v);
        categories.append(view.displayText(row, categoryColumn));
        for (int i = 0; i < columns.size(); ++i) {
            double value = 0;
            // A cell without a number is plotted as 0, which keeps one value per category in each
            // series.
            if (!rows->number(row, view.columnField(columns[i]), value))
                value = 0;
            series[i].values.append(value);
        }
    }
    chart.setKind(ui::ChartPanel::Kind::Columns);
    chart.setData(categories, series);
    return true;
}
