#pragma once

#include "platform/workbook/readlimits.h"
#include "platform/workbook/workbookreader.h"
#include "platform/workbook/ziparchive.h"

#include <QHash>
#include <deque>
#include <functional>

namespace wb {

// OpenDocument spreadsheets (.ods): styles.xml and content.xml are streamed through
// QXmlStreamReader. Number, percentage, currency, date, time, Boolean and text data styles become
// number-format codes; repeated rows and columns are expanded only where they hold values.
class OdsReader : public WorkbookReader
{
public:
    OdsReader(const QString &path, const ReadLimits &limits);
    ~OdsReader() override;

    QStringList sheetNames() const override;
    void readSheet(int index, CellSink &sink) override;

private:
    class Xml;
    // Streams one part; the handler sees each start element and returns false to stop early.
    void parse(const QString &part, const std::function<bool(Xml &)> &handler);
    void readDataStyle(Xml &xml);
    void readCellStyle(Xml &xml);
    const NumberFormat *formatForCode(const QString &code);
    const NumberFormat *formatForStyle(const QString &cellStyle);
    const NumberFormat *fallbackFormat(const QString &valueType);
    void readTable(Xml &xml, CellSink &sink);

    ReadLimits m_limits;
    ZipArchive m_zip;
    QStringList m_sheetNames;
    QHash<QString, QString> m_dataStyles;    // data style name -> format code
    QHash<QString, QString> m_cellDataStyle; // cell style name -> data style name
    QHash<QString, QString> m_cellParent;    // cell style name -> parent style name
    QHash<QString, const NumberFormat *> m_formatByCode;
    std::deque<NumberFormat> m_formats;
};

} // namespace wb
