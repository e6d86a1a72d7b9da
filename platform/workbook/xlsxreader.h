#pragma once

#include "platform/workbook/readlimits.h"
#include "platform/workbook/workbookreader.h"
#include "platform/workbook/ziparchive.h"

#include <QHash>
#include <QString>
#include <deque>
#include <memory>
#include <vector>

namespace wb {

class XmlScanner;

// Office Open XML workbooks (.xlsx, .xlsm, .xltx): the package relationships, the workbook, its
// shared strings and styles are read when the file opens; each sheet is streamed on request.
class XlsxReader : public WorkbookReader
{
public:
    XlsxReader(const QString &path, const ReadLimits &limits);
    ~XlsxReader() override;

    QStringList sheetNames() const override;
    void readSheet(int index, CellSink &sink) override;
    bool dateSystem1904() const override { return m_date1904; }

private:
    struct Relationship
    {
        QString type;
        QString target; // resolved part name
    };
    QHash<QString, Relationship> readRelationships(const QString &partName);
    void readWorkbook(const QString &partName);
    void readStyles(const QString &partName);
    void readSharedStrings(const QString &partName);
    const NumberFormat *formatForId(int numFmtId, const QHash<int, QString> &custom);
    std::unique_ptr<XmlScanner> scanner(ZipArchive::Stream &stream, const QString &partName) const;

    ReadLimits m_limits;
    ZipArchive m_zip;
    bool m_date1904 = false;
    QStringList m_sheetNames;
    QStringList m_sheetParts;
    std::vector<QString> m_sharedStrings;
    std::deque<NumberFormat> m_formats;
    QHash<int, const NumberFormat *> m_formatById;
    std::vector<const NumberFormat *> m_cellFormats; // by cellXfs index
};

} // namespace wb
