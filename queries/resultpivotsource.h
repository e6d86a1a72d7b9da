#pragma once

#include "platform/ui/pivotsource.h"

namespace grid {
class GridView;
class RowSource;
} // namespace grid

// A result's rows as the pivot reads them: every row of the source (not only those the grid's
// filter lets through), the captions and visibility of the grid's columns.
class ResultPivotSource : public ui::PivotSource
{
public:
    ResultPivotSource(const grid::RowSource *rows, const grid::GridView *view)
        : m_rows(rows)
        , m_view(view)
    {
    }

    int rowCount() const override;
    int fieldCount() const override;
    QString fieldName(int field) const override;
    QString fieldCaption(int field) const override;
    bool isFieldVisible(int field) const override;
    bool isFieldNumeric(int field) const override;
    QString text(int row, int field) const override;
    bool number(int row, int field, double &out) const override;
    bool isNull(int row, int field) const override;

private:
    const grid::RowSource *m_rows;
    const grid::GridView *m_view;
};
