#include "platform/workbook/sheet.h"

#include <algorithm>

namespace wb {

Sheet::Sheet(const QString &name)
    : m_name(name)
{
}

void Sheet::cell(int row, int column, const Cell &cell)
{
    if (m_rows.empty() || m_rows.back().row != row) {
        if (!m_rows.empty() && m_rows.back().row > row)
            m_sorted = false;
        m_rows.push_back({row, {}});
    }
    Row &r = m_rows.back();
    if (!r.cells.empty() && r.cells.back().column >= column)
        m_sorted = false;
    int textIndex = -1;
    if (!cell.text().isEmpty()) {
        // consecutive equal texts (and shared strings, which share their data) are kept once
        if (m_lastTextIndex >= 0 && cell.text().constData() == m_lastText.constData()) {
            textIndex = m_lastTextIndex;
        } else {
            textIndex = int(m_texts.size());
            m_texts.append(cell.text());
            m_lastText = cell.text();
            m_lastTextIndex = textIndex;
        }
    }
    r.cells.push_back({column, textIndex, &cell.numberFormat(), cell.number(), cell.valueKind(),
                       cell.isFormula()});
    ++m_cellCount;
    if (m_firstColumn < 0 || column < m_firstColumn)
        m_firstColumn = column;
    m_lastColumn = std::max(m_lastColumn, column);
}

void Sheet::finish()
{
    m_lastText = QString();
    m_lastTextIndex = -1;
    if (m_sorted)
        return;
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const Row &a, const Row &b) { return a.row < b.row; });
    // merge rows that came in several pieces, then order and de-duplicate the cells
    std::vector<Row> merged;
    for (Row &r : m_rows) {
        if (!merged.empty() && merged.back().row == r.row)
            merged.back().cells.insert(merged.back().cells.end(), r.cells.begin(), r.cells.end());
        else
            merged.push_back(std::move(r));
    }
    m_cellCount = 0;
    for (Row &r : merged) {
        std::stable_sort(r.cells.begin(), r.cells.end(),
                         [](const Stored &a, const Stored &b) { return a.column < b.column; });
        std::vector<Stored> unique;
        for (const Stored &s : r.cells) {
            if (!unique.empty() && unique.back().column == s.column)
                unique.back() = s;
            else
                unique.push_back(s);
        }
        r.cells = std::move(unique);
        m_cellCount += qint64(r.cells.size());
    }
    m_rows = std::move(merged);
    m_sorted = true;
}

const Sheet::Row *Sheet::findRow(int row) const
{
    auto it = std::lower_bound(m_rows.begin(), m_rows.end(), row,
                               [](const Row &r, int value) { return r.row < value; });
    return it != m_rows.end() && it->row == row ? &*it : nullptr;
}

Cell Sheet::toCell(const Stored &s) const
{
    Cell c;
    switch (s.kind) {
    case CellKind::Text:
        c = Cell::text(s.textIndex >= 0 ? m_texts.at(s.textIndex) : QString(), s.format);
        break;
    case CellKind::Number: c = Cell::number(s.number, s.format); break;
    case CellKind::Boolean: c = Cell::boolean(s.number != 0, s.format); break;
    case CellKind::Error:
        c = Cell::error(s.textIndex >= 0 ? m_texts.at(s.textIndex) : QString(), s.format);
        break;
    default: c = Cell::blank(s.format); break;
    }
    return s.formula ? c.asFormula() : c;
}

Cell Sheet::cellAt(int row, int column) const
{
    const Row *r = findRow(row);
    if (!r)
        return Cell();
    auto it = std::lower_bound(r->cells.begin(), r->cells.end(), column,
                               [](const Stored &s, int value) { return s.column < value; });
    if (it == r->cells.end() || it->column != column)
        return Cell();
    return toCell(*it);
}

bool Sheet::hasRow(int row) const
{
    return findRow(row) != nullptr;
}

int Sheet::firstRow() const
{
    return m_rows.empty() ? -1 : m_rows.front().row;
}

int Sheet::lastRow() const
{
    return m_rows.empty() ? -1 : m_rows.back().row;
}

std::vector<int> Sheet::rows() const
{
    std::vector<int> out;
    out.reserve(m_rows.size());
    for (const Row &r : m_rows)
        out.push_back(r.row);
    return out;
}

std::vector<int> Sheet::columns(int row) const
{
    std::vector<int> out;
    if (const Row *r = findRow(row))
        for (const Stored &s : r->cells)
            out.push_back(s.column);
    return out;
}

} // namespace wb
