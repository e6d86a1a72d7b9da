#pragma once

#include "platform/workbook/cellsink.h"
#include "platform/workbook/readlimits.h"
#include "platform/workbook/sheet.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace wb {

class WorkbookReader;

// A workbook read from a file: .xlsx/.xlsm/.xltx, .ods or .xls, told apart by the content
// (a zip package or a compound file), not by the extension. Sheets are read when first asked
// for and kept; readCells() streams a sheet without keeping it. Every failure raises
// WorkbookError; the cells' number formats live as long as the Workbook.
class Workbook
{
public:
    enum class Format { Xlsx, Ods, Xls };

    static Workbook open(const QString &path, const ReadLimits &limits = ReadLimits());
    // The format of a file by its first bytes and, for a zip, its parts; raises when it is none.
    static Format detect(const QString &path, const ReadLimits &limits = ReadLimits());

    Workbook(Workbook &&) noexcept;
    Workbook &operator=(Workbook &&) noexcept;
    ~Workbook();

    Format format() const { return m_format; }
    bool dateSystem1904() const;

    int sheetCount() const { return int(m_names.size()); }
    const QStringList &sheetNames() const { return m_names; }
    QString sheetName(int index) const;

    const Sheet &sheet(int index);
    void readCells(int index, CellSink &sink);

private:
    Workbook(Format format, std::unique_ptr<WorkbookReader> reader);

    Format m_format;
    std::unique_ptr<WorkbookReader> m_reader;
    QStringList m_names;
    std::vector<std::unique_ptr<Sheet>> m_sheets;
};

} // namespace wb
