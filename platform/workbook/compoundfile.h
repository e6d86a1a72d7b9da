#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace wb {

// A compound file (the container of .xls workbooks) held in memory: its sector tables, its
// directory and the content of its streams, every chain and index checked against the file.
class CompoundFile
{
public:
    static bool hasSignature(const QByteArray &head);

    // Raises WorkbookError(Damaged) when the structure is broken.
    explicit CompoundFile(const QByteArray &data);

    bool hasStream(const QString &name) const;
    // The content of a stream found by name without regard to case; raises when it is missing.
    QByteArray stream(const QString &name) const;

private:
    struct Entry
    {
        QString name;
        int type = 0;
        quint32 start = 0;
        quint64 size = 0;
    };
    const Entry *find(const QString &name) const;
    QByteArray readChain(quint32 start, quint64 size, bool mini) const;
    QByteArray sector(quint32 index) const;

    QByteArray m_data;
    int m_sectorSize = 512;
    quint32 m_miniCutoff = 4096;
    std::vector<quint32> m_fat;
    std::vector<quint32> m_miniFat;
    std::vector<Entry> m_entries;
    QByteArray m_miniStream;
};

} // namespace wb
