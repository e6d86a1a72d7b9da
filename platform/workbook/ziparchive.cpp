/*
 * Opens a zip file read-only through libzip and hands out single entries, turning libzip failures
 * into WorkbookError. Both read() and stream() go through a Stream, which looks up the stored
 * name, checks the entry's declared size and encryption, and then counts the bytes as they are
 * unpacked. A Stream reads from the archive's handle, so the archive has to stay open while one is
 * in use.
 */
#include "platform/workbook/ziparchive.h"

#include "platform/workbook/workbookerror.h"

#include <QFile>
#include <QStringList>
#include <zip.h>

namespace wb {

namespace {
QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text belongs to the error object, so it is copied into the QString before
    // zip_error_fini() releases it.
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}
} // namespace

ZipArchive::ZipArchive(const QString &path, const ReadLimits &limits)
    : m_limits(limits)
    , m_path(path)
{
    int code = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!m_zip) {
        // These codes mean the file could not be reached or read. Other codes, such as
        // ZIP_ER_NOZIP for a file that is no zip, are reported as Damaged.
        if (code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_NOENT)
            throw WorkbookError(ErrorCode::CannotOpen, path + QStringLiteral(": ") + zipErrorText(code));
        throw WorkbookError(ErrorCode::Damaged, path + QStringLiteral(": ") + zipErrorText(code));
    }
}

ZipArchive::~ZipArchive()
{
    // Closes the archive without writing anything back.
    if (m_zip)
        zip_discard(m_zip);
}

QString ZipArchive::findEntry(const QString &name) const
{
    const QByteArray utf8 = name.toUtf8();
    const zip_int64_t index = zip_name_locate(m_zip, utf8.constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    if (index < 0)
        return QString();
    const char *stored = zip_get_name(m_zip, zip_uint64_t(index), ZIP_FL_ENC_GUESS);
    return stored ? QString::fromUtf8(stored) : QString();
}

ZipArchive::Stream::Stream(const ZipArchive &archive, const QString &name)
    : m_name(name)
    , m_max(archive.m_limits.maxPartBytes)
{
    // The later calls use the stored spelling, because they match case exactly while findEntry()
    // does not. Messages keep the name the caller asked for.
    const QString stored = archive.findEntry(name);
    if (stored.isEmpty())
        throw WorkbookError(ErrorCode::Damaged, QStringLiteral("missing part %1").arg(name));
    const QByteArray utf8 = stored.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    // An entry whose declared size is over the cap is refused before anything is unpacked; one of
    // exactly m_max bytes passes.
    if (zip_stat(archive.m_zip, utf8.constData(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)
        && st.size > zip_uint64_t(m_max))
        throw WorkbookError(ErrorCode::TooLarge,
                            QStringLiteral("part %1 holds %2 bytes").arg(name).arg(st.size));
    if (zip_stat(archive.m_zip, utf8.constData(), 0, &st) == 0 && (st.valid & ZIP_STAT_ENCRYPTION_METHOD)
        && st.encryption_method != ZIP_EM_NONE)
        throw WorkbookError(ErrorCode::Unsupported, QStringLiteral("part %1 is encrypted").arg(name));
    m_file = zip_fopen(archive.m_zip, utf8.constData(), 0);
    if (!m_file)
        throw WorkbookError(ErrorCode::Damaged,
                            QStringLiteral("part %1: %2").arg(name, QString::fromUtf8(zip_strerror(archive.m_zip))));
}

ZipArchive::Stream::~Stream()
{
    if (m_file)
        zip_fclose(m_file);
}

qint64 ZipArchive::Stream::fill(char *buffer, qint64 size)
{
    const zip_int64_t n = zip_fread(m_file, buffer, zip_uint64_t(size));
    if (n < 0) {
        zip_error_t *error = zip_file_get_error(m_file);
        throw WorkbookError(ErrorCode::Damaged, QStringLiteral("part %1: %2")
                                                    .arg(m_name, QString::fromUtf8(zip_error_strerror(error))));
    }
    // The sum runs over all calls. With a cap of 100000 and two full reads of 65536, the second
    // brings it to 131072 and raises, so stream() never passes that chunk on.
    m_read += n;
    // the declared size may lie: count what really comes out
    if (m_read > m_max)
        throw WorkbookError(ErrorCode::TooLarge, QStringLiteral("part %1 exceeds %2 bytes").arg(m_name).arg(m_max));
    return n;
}

QByteArray ZipArchive::read(const QString &name) const
{
    QByteArray out;
    stream(name, [&out](const char *data, qint64 size) { out.append(data, size); });
    return out;
}

qint64 ZipArchive::stream(const QString &name, const Chunk &consumer) const
{
    // Chunks are delivered as they are read, so a consumer may already have received some when a
    // later read raises. The buffer is reused for each chunk; data to be kept must be copied.
    Stream s(*this, name);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 n = s.fill(buffer.data(), buffer.size());
        if (n == 0)
            break;
        consumer(buffer.constData(), n);
        total += n;
    }
    return total;
}

QString ZipArchive::resolveTarget(const QString &baseFolder, const QString &target)
{
    QString t = target;
    t.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts;
    // Backslashes are converted first, so a leading one also makes the target absolute and the
    // base folder is ignored.
    if (!t.startsWith(QLatin1Char('/')))
        parts = baseFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &p : t.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("."))
            continue;
        if (p == QLatin1String("..")) {
            // A ".." with nothing left to remove is dropped, so the result cannot climb above the
            // root: "../media/a.png" from "xl/worksheets" gives "xl/media/a.png", and "../../a"
            // from "xl" gives "a".
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << p;
    }
    return parts.join(QLatin1Char('/'));
}

} // namespace wb
