/*
 * Appends rows of cells to one UTF-8 buffer and finds them again through two tables that hold only
 * starts: a cell ends where the next one begins, and the last one ends with the buffer. Rows and
 * cells can therefore only be added at the end, in reading order. The readers check row and index
 * before using the tables, so a position outside them reads as an empty cell.
 */
#include "import_engine/bulk/bulkrowstore.h"

#include <QByteArray>

#include <algorithm>
#include <stdexcept>

void BulkRowStore::clear()
{
    m_text.clear();
    m_cellStart.clear();
    m_rowFirstCell.clear();
    squeeze();
}

void BulkRowStore::reserve(std::size_t textBytes, std::size_t cells)
{
    m_text.reserve(std::min(textBytes, MaxTextBytes));
    m_cellStart.reserve(cells);
}

void BulkRowStore::beginRow()
{
    m_rowFirstCell.push_back(std::uint32_t(m_cellStart.size()));
}

void BulkRowStore::addCell(QStringView text)
{
    if (m_rowFirstCell.empty())
        beginRow();
    const QByteArray utf8 = text.toUtf8();
    // Checked before the cell is recorded, so a refused cell leaves the earlier ones readable and
    // every offset fits in 32 bits.
    if (m_text.size() + std::size_t(utf8.size()) > MaxTextBytes)
        throw std::length_error("the loaded rows exceed the importer's capacity");
    m_cellStart.push_back(std::uint32_t(m_text.size()));
    m_text.append(utf8.constData(), std::size_t(utf8.size()));
}

int BulkRowStore::cellCount(int row) const
{
    if (row < 0 || row >= rowCount())
        return 0;
    // With row starts 0 and 3 and five cells in all, row 0 has 3 - 0 = 3 cells and row 1, the
    // last, has 5 - 3 = 2.
    const std::size_t next = std::size_t(row) + 1 < m_rowFirstCell.size()
                                 ? m_rowFirstCell[std::size_t(row) + 1]
                                 : m_cellStart.size();
    return int(next - m_rowFirstCell[std::size_t(row)]);
}

bool BulkRowStore::cellRange(int row, int index, std::uint32_t *begin, std::uint32_t *end) const
{
    if (index < 0 || index >= cellCount(row))
        return false;
    const std::size_t cell = std::size_t(m_rowFirstCell[std::size_t(row)]) + std::size_t(index);
    *begin = m_cellStart[cell];
    *end = cell + 1 < m_cellStart.size() ? m_cellStart[cell + 1] : std::uint32_t(m_text.size());
    return true;
}

QString BulkRowStore::cell(int row, int index) const
{
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    if (!cellRange(row, index, &begin, &end))
        return QString();
    return QString::fromUtf8(m_text.data() + begin, qsizetype(end - begin));
}

bool BulkRowStore::isCellEmpty(int row, int index) const
{
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    return !cellRange(row, index, &begin, &end) || begin == end;
}

std::size_t BulkRowStore::memoryUsed() const
{
    return m_text.capacity() + m_cellStart.capacity() * sizeof(std::uint32_t) +
           m_rowFirstCell.capacity() * sizeof(std::uint32_t);
}

void BulkRowStore::squeeze()
{
    m_text.shrink_to_fit();
    m_cellStart.shrink_to_fit();
    m_rowFirstCell.shrink_to_fit();
}
