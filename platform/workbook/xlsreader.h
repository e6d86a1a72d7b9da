#pragma once

#include "platform/workbook/readlimits.h"
#include "platform/workbook/workbookreader.h"

#include <QByteArray>
#include <deque>
#include <vector>

namespace wb {

// Excel 97-2003 workbooks (.xls, BIFF8 in a compound file). The workbook globals (sheets, date
// system, shared strings, formats and cell styles) are read when the file opens; a sheet's cell
// records (LABELSST, LABEL, RSTRING, NUMBER, RK, MULRK, BOOLERR, FORMULA with its cached number,
// string, Boolean or error, BLANK, MULBLANK) are read on request. Records continued in CONTINUE
// records are joined.
class XlsReader : public WorkbookReader
{
public:
    XlsReader(const QString &path, const ReadLimits &limits);
    // The same from the content of a compound file already in memory.
    XlsReader(const QByteArray &fileContent, const ReadLimits &limits);

    QStringList sheetNames() const override;
    void readSheet(int index, CellSink &sink) override;
    bool dateSystem1904() const override { return m_date1904; }

private:
    struct SheetEntry
    {
        QString name;
        quint32 offset;
    };
    void load(const QByteArray &fileContent);
    void readGlobals();
    const NumberFormat *formatOfXf(quint16 xf) const;

    ReadLimits m_limits;
    QByteArray m_stream;
    bool m_date1904 = false;
    std::vector<SheetEntry> m_sheets;
    std::vector<QString> m_sst;
    std::deque<NumberFormat> m_formats;
    std::vector<const NumberFormat *> m_xfFormats;
};

} // namespace wb
