/*
 * Maps a file and records each line as a byte range, so text is decoded only when Line is called.
 * Open first drops the previous mapping, then picks one encoding for the whole file and scans for
 * line ends. The ranges point into the mapping and mean nothing after Close, which also runs on
 * destruction.
 */
#include "import_engine/timpmemorymaptext.h"

#include "import_engine/eimporterexception.h"
#include "import_engine/timptextreader.h"

#include "shared/windows1252.h"

#include <limits>

TImpMemoryMapText::~TImpMemoryMapText()
{
    Close();
}

void TImpMemoryMapText::Open(const QString &AFileName)
{
    Close();
    m_file.setFileName(AFileName);
    if (!m_file.open(QIODevice::ReadOnly))
        throw EImporterException(
            QStringLiteral("Cannot open %1: %2").arg(AFileName, m_file.errorString()));
    m_size = m_file.size();
    if (m_size > std::numeric_limits<int>::max() * qint64(64)) {
        Close();
        throw EImporterException(QStringLiteral("File too large: %1").arg(AFileName));
    }
    // A zero-length range cannot be mapped; an empty file stays open with no lines.
    if (m_size == 0)
        return;
    m_data = m_file.map(0, m_size);
    if (!m_data) {
        // The error text is taken before Close, because closing the file clears it.
        const QString why = m_file.errorString();
        Close();
        throw EImporterException(QStringLiteral("Cannot map %1: %2").arg(AFileName, why));
    }
    qint64 i = 0;
    if (m_size >= 3 && m_data[0] == 0xEF && m_data[1] == 0xBB && m_data[2] == 0xBF)
        i = 3;
    // FF FE or FE FF is not valid UTF-8 and would otherwise switch the file to Windows-1252.
    const bool wideBom = m_size >= 2 && ((m_data[0] == 0xFF && m_data[1] == 0xFE) ||
                                         (m_data[0] == 0xFE && m_data[1] == 0xFF));
    m_cp1252 = !wideBom && !TImpTextReader::IsValidUtf8(QByteArrayView(
                               reinterpret_cast<const char *>(m_data), qsizetype(m_size)));
    qint64 begin = i;
    while (i < m_size) {
        const uchar c = m_data[i];
        if (c == '\n' || c == '\r') {
            m_lines.push_back({begin, i});
            // A CR LF pair ends one line, not two: "a\r\nb" gives the ranges 0 to 1 and 3 to 4,
            // ends excluded.
            if (c == '\r' && i + 1 < m_size && m_data[i + 1] == '\n')
                ++i;
            begin = i + 1;
        }
        ++i;
    }
    // Keeps a last line that has no line end; a file ending in a line break gains no extra empty
    // line.
    if (begin < m_size)
        m_lines.push_back({begin, m_size});
}

void TImpMemoryMapText::Close()
{
    if (m_data)
        m_file.unmap(const_cast<uchar *>(m_data));
    m_data = nullptr;
    m_size = 0;
    m_cp1252 = false;
    m_lines.clear();
    if (m_file.isOpen())
        m_file.close();
}

QString TImpMemoryMapText::Line(int i) const
{
    if (i < 0 || i >= Count())
        return QString();
    const Span &s = m_lines[std::size_t(i)];
    if (m_cp1252)
        return DecodeWindows1252(QByteArray::fromRawData(
            reinterpret_cast<const char *>(m_data + s.begin), qsizetype(s.end - s.begin)));
    return QString::fromUtf8(reinterpret_cast<const char *>(m_data + s.begin),
                             qsizetype(s.end - s.begin));
}
