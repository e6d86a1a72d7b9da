#pragma once

#include "platform/workbook/readlimits.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <functional>

struct zip;
struct zip_file;

namespace wb {

// Reads named entries of a zip file, with the caps of ReadLimits on the bytes read. Only the
// entries a reader asks for by name are ever decompressed.
class ZipArchive
{
public:
    ZipArchive(const QString &path, const ReadLimits &limits);
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    // The stored name of an entry, found without regard to case; empty when there is none.
    QString findEntry(const QString &name) const;
    bool hasEntry(const QString &name) const { return !findEntry(name).isEmpty(); }

    // The whole entry (at most maxPartBytes); raises when it is missing or damaged.
    QByteArray read(const QString &name) const;

    // Streams the entry in chunks to the consumer; returns the bytes read.
    using Chunk = std::function<void(const char *data, qint64 size)>;
    qint64 stream(const QString &name, const Chunk &consumer) const;

    // A pull reader over one entry: fill() reads up to size bytes, 0 at the end.
    class Stream
    {
    public:
        Stream(const ZipArchive &archive, const QString &name);
        ~Stream();
        Stream(const Stream &) = delete;
        Stream &operator=(const Stream &) = delete;
        qint64 fill(char *buffer, qint64 size);

    private:
        zip_file *m_file = nullptr;
        QString m_name;
        qint64 m_read = 0;
        qint64 m_max = 0;
    };

    // Static helpers.
    // Joins a relationship target to the folder of the part that names it ("/x" is absolute).
    static QString resolveTarget(const QString &baseFolder, const QString &target);

private:
    zip *m_zip = nullptr;
    ReadLimits m_limits;
    QString m_path;
};

} // namespace wb
