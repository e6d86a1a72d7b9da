#include "platform/workbook/workbook.h"

#include "platform/workbook/compoundfile.h"
#include "platform/workbook/odsreader.h"
#include "platform/workbook/workbookerror.h"
#include "platform/workbook/xlsreader.h"
#include "platform/workbook/xlsxreader.h"
#include "platform/workbook/ziparchive.h"

#include <QFile>

namespace wb {

Workbook::Workbook(Format format, std::unique_ptr<WorkbookReader> reader)
    : m_format(format)
    , m_reader(std::move(reader))
    , m_names(m_reader->sheetNames())
{
    m_sheets.resize(size_t(m_names.size()));
}

Workbook::Workbook(Workbook &&) noexcept = default;
Workbook &Workbook::operator=(Workbook &&) noexcept = default;
Workbook::~Workbook() = default;

Workbook::Format Workbook::detect(const QString &path, const ReadLimits &limits)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw WorkbookError(ErrorCode::CannotOpen, path + QStringLiteral(": ") + file.errorString());
    const QByteArray head = file.read(8);
    file.close();
    if (CompoundFile::hasSignature(head))
        return Format::Xls;
    if (!head.startsWith("PK\x03\x04") && !head.startsWith("PK\x05\x06"))
        throw WorkbookError(ErrorCode::UnknownFormat, path);
    const ZipArchive zip(path, limits);
    if (zip.hasEntry(QStringLiteral("mimetype"))) {
        const QByteArray type = zip.read(QStringLiteral("mimetype")).left(200).trimmed();
        if (type.startsWith("application/vnd.oasis.opendocument.spreadsheet"))
            return Format::Ods;
    }
    if (zip.hasEntry(QStringLiteral("[Content_Types].xml")) || zip.hasEntry(QStringLiteral("xl/workbook.xml")))
        return Format::Xlsx;
    if (zip.hasEntry(QStringLiteral("content.xml")))
        return Format::Ods;
    throw WorkbookError(ErrorCode::UnknownFormat, path + QStringLiteral(": a zip file that holds no workbook"));
}

Workbook Workbook::open(const QString &path, const ReadLimits &limits)
{
    const Format format = detect(path, limits);
    switch (format) {
    case Format::Xls: return Workbook(format, std::make_unique<XlsReader>(path, limits));
    case Format::Ods: return Workbook(format, std::make_unique<OdsReader>(path, limits));
    case Format::Xlsx: break;
    }
    return Workbook(format, std::make_unique<XlsxReader>(path, limits));
}

bool Workbook::dateSystem1904() const
{
    return m_reader->dateSystem1904();
}

QString Workbook::sheetName(int index) const
{
    if (index < 0 || index >= m_names.size())
        throw WorkbookError(ErrorCode::NoSuchSheet, QString::number(index));
    return m_names.at(index);
}

const Sheet &Workbook::sheet(int index)
{
    if (index < 0 || index >= int(m_sheets.size()))
        throw WorkbookError(ErrorCode::NoSuchSheet, QString::number(index));
    if (!m_sheets[size_t(index)]) {
        auto s = std::make_unique<Sheet>(m_names.at(index));
        m_reader->readSheet(index, *s);
        s->finish();
        m_sheets[size_t(index)] = std::move(s);
    }
    return *m_sheets[size_t(index)];
}

void Workbook::readCells(int index, CellSink &sink)
{
    if (index < 0 || index >= int(m_sheets.size()))
        throw WorkbookError(ErrorCode::NoSuchSheet, QString::number(index));
    m_reader->readSheet(index, sink);
}

} // namespace wb
