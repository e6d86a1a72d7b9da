/*
 * Restores a database from an SQL dump packed in a zip archive. restore reads the whole dump into
 * memory through readDump, blanks its owner lines, then hands the text to a script runner that
 * reports progress and failed statements. Trouble with the archive or the dump is thrown as
 * BlankDatabaseError, while a failing statement is shown and counted.
 */
#include "core/blankdatabase.h"

#include "core/coretexts.h"

#include "platform/db/scripterror.h"
#include "platform/db/scriptrunner.h"
#include "platform/notifier/notifier.h"
#include "platform/workbook/workbookerror.h"
#include "platform/workbook/ziparchive.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <memory>

namespace {

// Copies the archive's dump into `target`.
void extractDump(const QString &archivePath, const QString &target)
{
    // Held by pointer so that the archive outlives the try block that opens it.
    std::unique_ptr<wb::ZipArchive> archive;
    try {
        archive = std::make_unique<wb::ZipArchive>(archivePath, wb::ReadLimits{});
    } catch (const wb::WorkbookError &e) {
        throw BlankDatabaseError(
            QString(CoreTexts::CannotOpenArchive).arg(archivePath, e.detail()));
    }
    const QString entry = archive->findEntry(BlankDatabase::dumpName());
    if (entry.isEmpty())
        throw BlankDatabaseError(
            QString(CoreTexts::ArchiveLacks).arg(archivePath, BlankDatabase::dumpName()));
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw BlankDatabaseError(QString(CoreTexts::CannotWrite).arg(target, out.errorString()));
    try {
        // The dump is written piece by piece as it is unpacked. A short write throws
        // BlankDatabaseError, which the catch below does not match, so the message about writing
        // is kept.
        archive->stream(entry, [&out, &target](const char *data, qint64 size) {
            if (out.write(data, size) != size)
                throw BlankDatabaseError(
                    QString(CoreTexts::CannotWrite).arg(target, out.errorString()));
        });
    } catch (const wb::WorkbookError &e) {
        throw BlankDatabaseError(
            QString(CoreTexts::CannotReadInArchive).arg(entry, archivePath, e.detail()));
    }
}

} // namespace

QString BlankDatabase::question()
{
    return CoreTexts::AskImportBlankDatabase;
}

BlankDatabase::BlankDatabase(db::Connection &connection, Notifier &notifier)
    : m_connection(connection)
    , m_notifier(notifier)
{
}

QString BlankDatabase::readDump(const QString &archivePath)
{
    QTemporaryDir folder; // removed with what it holds when this returns
    if (!folder.isValid())
        throw BlankDatabaseError(
            QString(CoreTexts::CannotMakeTempFolder).arg(folder.errorString()));
    const QString dumpPath = folder.filePath(dumpName());
    // The output file is closed when extractDump returns, so all its data is written before the
    // file is opened again for reading.
    extractDump(archivePath, dumpPath);
    QFile dump(dumpPath);
    if (!dump.open(QIODevice::ReadOnly))
        throw BlankDatabaseError(QString(CoreTexts::CannotRead).arg(dumpPath, dump.errorString()));
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Decoding takes place in this conversion to QString, so hasError() means something only after
    // it.
    QString text = utf8(dump.readAll());
    if (utf8.hasError())
        throw BlankDatabaseError(QString(CoreTexts::NotUtf8).arg(dumpName()));
    return text;
}

QString BlankDatabase::blankOwnerLines(const QString &dump)
{
    // Line by line: "." stops at the end of a line, so only the line itself is emptied.
    static const QRegularExpression owner(QStringLiteral("^Alter .* owner to .*$"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::MultilineOption);
    QString text = dump;
    return text.replace(owner, QString());
}

int BlankDatabase::restore(const QString &archivePath)
{
    // Read before the progress window opens, so a bad archive fails with no window to close and no
    // statement run.
    const QString dump = blankOwnerLines(readDump(archivePath));
    if (m_progress.open)
        m_progress.open(CoreTexts::ImportingBlankDatabase);
    db::ScriptRunner runner(m_connection);
    runner.setProgress([this](const db::ScriptRunner::Progress &progress) {
        // For example, 512 of 2048 bytes gives 25. The test on bytesTotal avoids a division by
        // zero.
        if (m_progress.move && progress.bytesTotal > 0)
            m_progress.move(int(progress.bytesDone * 100 / progress.bytesTotal));
    });
    runner.setErrorHandler([this](const db::ScriptError &error) {
        m_notifier.showError(error.message() + QLatin1Char('\n') + error.statement());
        // True tells the runner to go on with the next statement.
        return true;
    });
    int failed = 0;
    try {
        failed = runner.run(dump);
    } catch (...) {
        // Closes the progress window on the failure path too, then passes the exception on
        // unchanged.
        if (m_progress.close)
            m_progress.close();
        throw;
    }
    if (m_progress.close)
        m_progress.close();
    return failed;
}
