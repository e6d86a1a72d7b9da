#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <string>
#include <vector>

// The loaded rows of the bulk importer, held compactly: the texts of every cell of every row
// in one UTF-8 buffer, and each cell as an offset into it. A loaded file takes about its own
// size plus four bytes a cell, instead of an object per cell. Cells past a row's last one
// read as empty texts.
class BulkRowStore
{
public:
    // What the buffer may hold at most: offsets are 32 bits.
    static constexpr std::size_t MaxTextBytes = 0xFFFFFFF0u;

    void clear();
    // Reserves room for about that many bytes of text and cells, so that a large load does
    // not grow its buffers by doubling.
    void reserve(std::size_t textBytes, std::size_t cells);
    // Starts a new row; cells added next belong to it.
    void beginRow();
    // Appends a cell to the current row. Raises std::length_error past MaxTextBytes.
    void addCell(QStringView text);

    int rowCount() const { return int(m_rowFirstCell.size()); }
    int cellCount(int row) const;
    // The cell's text; empty past the row's cells or outside the rows.
    QString cell(int row, int index) const;
    bool isCellEmpty(int row, int index) const;

    // Bytes held by the store's buffers.
    std::size_t memoryUsed() const;
    // Gives back what the buffers reserved beyond their contents.
    void squeeze();

private:
    bool cellRange(int row, int index, std::uint32_t *begin, std::uint32_t *end) const;

    std::string m_text;
    std::vector<std::uint32_t> m_cellStart;    // one per cell, its first byte in m_text
    std::vector<std::uint32_t> m_rowFirstCell; // one per row, its first cell in m_cellStart
};
