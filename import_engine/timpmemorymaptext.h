#pragma once

#include <QFile>
#include <QString>

#include <vector>

// A text file mapped into memory and cut into lines (carriage return, line feed or both), read
// as UTF-8 one line at a time; the file is not copied. A UTF-8 byte-order mark at its start is
// skipped. A file that is no valid UTF-8 is read as Windows-1252 (FellBack()).
class TImpMemoryMapText
{
public:
    TImpMemoryMapText() = default;
    TImpMemoryMapText(const TImpMemoryMapText &) = delete;
    TImpMemoryMapText &operator=(const TImpMemoryMapText &) = delete;
    ~TImpMemoryMapText();

    // Raises EImporterException when the file cannot be opened or mapped.
    void Open(const QString &AFileName);
    void Close();
    bool IsOpen() const { return m_file.isOpen(); }

    int Count() const { return int(m_lines.size()); }
    bool FellBack() const { return m_cp1252; }
    // Line i as UTF-8 text; empty outside 0 to Count() - 1.
    QString Line(int i) const;

private:
    struct Span
    {
        qint64 begin;
        qint64 end;
    };
    QFile m_file;
    const uchar *m_data = nullptr;
    qint64 m_size = 0;
    bool m_cp1252 = false;
    std::vector<Span> m_lines;
};
