/*
 * Writes cells into an existing .xlsx file in place. The constructor follows the package
 * relationships to the workbook part and from there to the worksheets, the style part and the
 * calculation chain. The setters check a value and queue it by sheet, and nothing reaches the disk
 * until save(). That call builds all changed parts in memory with the xlsxpatch functions and
 * StylePatch, then replaces them through libzip, which commits them together on closing. Other
 * entries of the package are not touched.
 */
#include "platform/workbook/xlsxpatcher.h"

#include "platform/workbook/stylepatch.h"
#include "platform/workbook/workbook.h"
#include "platform/workbook/workbookerror.h"
#include "platform/workbook/xmlscanner.h"
#include "platform/workbook/xmltag.h"
#include "platform/workbook/ziparchive.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <list>
#include <map>
#include <zip.h>

namespace wb {

namespace {

QString decoded(const QByteArray &raw)
{
    std::string out;
    XmlScanner::decode(std::string_view(raw.constData(), size_t(raw.size())), out, nullptr);
    return QString::fromStdString(out);
}

QString folderOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; a part in the root gives "_rels/" and its
// name.
QString relsPartOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return (slash < 0 ? QString() : part.left(slash + 1)) + QStringLiteral("_rels/")
           + part.mid(slash + 1) + QStringLiteral(".rels");
}

struct Relationship
{
    QString type;
    QString target;     // resolved part name
    // Target as it stands in the XML, before decoding and resolving. save() needs this form to
    // find the element again when it removes the relationship.
    QByteArray rawTarget;
};

// Relationships by Id, with targets resolved against the folder base. A missing part gives an
// empty result, not an error. External targets are left out, as they name no part of the package;
// of two entries with the same Id the later one stays.
QHash<QString, Relationship> relationships(const ZipArchive &zip, const QString &relsPart,
                                           const QString &base)
{
    QHash<QString, Relationship> out;
    if (!zip.hasEntry(relsPart))
        return out;
    const QByteArray xml = zip.read(relsPart);
    for (qsizetype pos = 0;;) {
        const XmlTag tag = XmlTag::next(xml, pos, "relationships");
        if (tag.isNull())
            break;
        pos = tag.end;
        if (!tag.opens("Relationship"))
            continue;
        QByteArray id, type, target, mode;
        tag.attribute(xml, "Id", &id);
        tag.attribute(xml, "Type", &type);
        tag.attribute(xml, "Target", &target);
        if (tag.attribute(xml, "TargetMode", &mode) && mode == "External")
            continue;
        out.insert(decoded(id),
                   {decoded(type), ZipArchive::resolveTarget(base, decoded(target)), target});
    }
    return out;
}

[[noreturn]] void cannotWrite(const QString &path, const QString &why)
{
    throw WorkbookError(ErrorCode::CannotWrite, path + QStringLiteral(": ") + why);
}

} // namespace

XlsxPatcher::XlsxPatcher(const QString &path, const ReadLimits &limits)
    : m_path(path)
    , m_limits(limits)
{
    const Workbook::Format format = Workbook::detect(path, limits);
    if (format != Workbook::Format::Xlsx)
        throw WorkbookError(ErrorCode::Unsupported,
                            path + QStringLiteral(": only .xlsx workbooks are written in place (")
                                + (format == Workbook::Format::Xls ? QStringLiteral(".xls")
                                                                   : QStringLiteral(".ods"))
                                + QStringLiteral(" file)"));
    const ZipArchive zip(path, limits);
    QString workbookPart;
    // Types are compared by their last segment, so the URI in front of it may vary. Without a
    // matching relationship the usual part name is tried.
    for (const Relationship &r : relationships(zip, QStringLiteral("_rels/.rels"), QString()))
        if (r.type.endsWith(QLatin1String("/officeDocument")))
            workbookPart = r.target;
    if (workbookPart.isEmpty())
        workbookPart = QStringLiteral("xl/workbook.xml");
    // From here on the name is the one findEntry reports, and the relationships part and the base
    // folder are derived from it.
    workbookPart = zip.findEntry(workbookPart);
    if (workbookPart.isEmpty())
        throw WorkbookError(ErrorCode::UnknownFormat,
                            path + QStringLiteral(": a zip file without a workbook part"));
    m_workbookRels = relsPartOf(workbookPart);
    const auto rels = relationships(zip, m_workbookRels, folderOf(workbookPart));
    for (const Relationship &r : rels) {
        if (r.type.endsWith(QLatin1String("/styles")))
            m_stylesPart = r.target;
        else if (r.type.endsWith(QLatin1String("/calcChain"))) {
            m_calcChainPart = r.target;
            m_calcChainTarget = QString::fromUtf8(r.rawTarget);
        }
    }
    const QByteArray xml = zip.read(workbookPart);
    for (qsizetype pos = 0;;) {
        const XmlTag tag = XmlTag::next(xml, pos, "workbook");
        if (tag.isNull())
            break;
        pos = tag.end;
        if (!tag.opens("sheet"))
            continue;
        QByteArray name, sheetId, id;
        tag.attribute(xml, "name", &name);
        tag.attribute(xml, "sheetId", &sheetId);
        tag.attribute(xml, "id", &id);
        const auto it = rels.constFind(decoded(id));
        if (it == rels.constEnd())
            throw WorkbookError(ErrorCode::Damaged,
                                QStringLiteral("sheet %1 has no relationship").arg(decoded(name)));
        // Sheets of other kinds, such as chart sheets, are skipped, so the sheet index taken by
        // the setters counts worksheets only. m_sheets and m_sheetNames grow together and share
        // that index.
        if (!it->type.endsWith(QLatin1String("/worksheet")))
            continue;
        if (int(m_sheets.size()) >= m_limits.maxSheets)
            throw WorkbookError(ErrorCode::TooLarge, QStringLiteral("too many sheets"));
        m_sheets.push_back({decoded(name), sheetId.trimmed(), it->target});
        m_sheetNames << decoded(name);
    }
}

// Appends in order of call, which patchSheet relies on to let the last write to a cell win. Index
// and position are checked here, so a bad one is reported by the setter and not by save().
void XlsxPatcher::queue(int sheet, CellWrite write)
{
    if (sheet < 0 || sheet >= int(m_sheets.size()))
        throw WorkbookError(ErrorCode::NoSuchSheet, QString::number(sheet));
    if (write.row < 0 || write.column < 0 || write.row >= m_limits.maxRows
        || write.column >= m_limits.maxColumns)
        throw WorkbookError(ErrorCode::TooLarge,
                            QStringLiteral("cell %1, %2").arg(write.row).arg(write.column));
    m_writes[sheet].push_back(std::move(write));
}

void XlsxPatcher::setNumber(int sheet, int row, int column, double value, bool highlight)
{
    CellWrite w;
    w.row = row;
    w.column = column;
    w.number = value;
    w.highlight = highlight;
    xlsxpatch::numberText(value); // refuses what a cell cannot hold, before anything is saved
    queue(sheet, std::move(w));
}

// The text is stored as text whatever it looks like: "007" keeps its zeros and "=A1" does not
// become a formula. The length limit counts UTF-16 units.
void XlsxPatcher::setText(int sheet, int row, int column, const QString &text, bool highlight)
{
    CellWrite w;
    w.row = row;
    w.column = column;
    w.isText = true;
    if (text.size() > m_limits.maxStringLength)
        throw WorkbookError(ErrorCode::TooLarge, QStringLiteral("text of %1 characters").arg(text.size()));
    w.text = text;
    w.highlight = highlight;
    queue(sheet, std::move(w));
}

// Works in two stages. All new parts are built while the archive is open for reading, and an error
// there leaves the file untouched. Only then is it opened with libzip and changed. The queue is
// cleared at the very end, so after an exception the writes are still pending.
void XlsxPatcher::save()
{
    if (m_writes.isEmpty())
        return;
    const QFileInfo info(m_path);
    if (!info.isWritable())
        cannotWrite(m_path, QStringLiteral("the file is read-only"));
    // libzip writes the new archive to a temporary file beside the old one and then renames it, so
    // the folder must be writable too.
    if (!QFileInfo(info.absolutePath()).isWritable())
        cannotWrite(m_path, QStringLiteral("the folder is read-only"));

    // the new parts, by stored entry name
    std::map<QString, QByteArray> replaced;
    QStringList deleted;
    {
        // The inner block closes this reader before libzip opens the same file for changing.
        const ZipArchive zip(m_path, m_limits);
        std::unique_ptr<StylePatch> styles;
        // The style part is read at the first highlighted cell and then shared by all sheets, so
        // their new formats collect in one StylePatch. Without highlighting it is neither needed
        // nor rewritten.
        const std::function<int(int)> highlight = [&](int xf) {
            if (!styles) {
                if (m_stylesPart.isEmpty() || !zip.hasEntry(m_stylesPart))
                    throw WorkbookError(ErrorCode::Unsupported,
                                        m_path + QStringLiteral(": no style part to add a format to"));
                styles = std::make_unique<StylePatch>(zip.read(m_stylesPart));
            }
            return styles->highlighted(xf);
        };
        QByteArray calcChain;
        bool calcChainChanged = false;
        // Overwritten by each removal. The chain is shared by all sheets and passed from one
        // removal to the next, so the last count covers the whole chain.
        int calcChainLeft = 1;
        const bool hasCalcChain = !m_calcChainPart.isEmpty() && zip.hasEntry(m_calcChainPart);
        for (auto it = m_writes.cbegin(); it != m_writes.cend(); ++it) {
            const SheetEntry &sheet = m_sheets[size_t(it.key())];
            const QString stored = zip.findEntry(sheet.part);
            if (stored.isEmpty())
                throw WorkbookError(ErrorCode::Damaged, QStringLiteral("missing part %1").arg(sheet.part));
            QStringList removed;
            replaced[stored] = xlsxpatch::patchSheet(zip.read(stored), it.value(), highlight, &removed);
            if (hasCalcChain && !removed.isEmpty()) {
                // Read from the archive just once; reading it again for a second sheet would bring
                // back the entries removed for the first.
                if (!calcChainChanged)
                    calcChain = zip.read(m_calcChainPart);
                calcChain = xlsxpatch::removeCalcChainEntries(
                    calcChain, sheet.sheetId, QSet<QString>(removed.cbegin(), removed.cend()),
                    &calcChainLeft);
                calcChainChanged = true;
            }
        }
        if (styles && styles->changed())
            replaced[zip.findEntry(m_stylesPart)] = styles->result();
        if (calcChainChanged) {
            const QString stored = zip.findEntry(m_calcChainPart);
            if (calcChainLeft > 0) {
                replaced[stored] = calcChain;
            } else {
                // no entry left: the part goes, with its relationship and content type
                deleted << stored;
                const QString rels = zip.findEntry(m_workbookRels);
                // The two places name the part differently. For "xl/calcChain.xml" the
                // relationship may hold the Target "calcChain.xml", matched in its raw form, while
                // the content type holds "/xl/calcChain.xml". A workbook may lack the chain, since
                // Excel builds it anew.
                replaced[rels] = xlsxpatch::removeElements(zip.read(rels), "Relationship", "Target",
                                                           m_calcChainTarget.toUtf8(), "relationships");
                const QString types = zip.findEntry(QStringLiteral("[Content_Types].xml"));
                if (!types.isEmpty())
                    replaced[types] = xlsxpatch::removeElements(
                        zip.read(types), "Override", "PartName",
                        QStringLiteral("/%1").arg(m_calcChainPart).toUtf8(), "content types");
            }
        }
    }

    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(m_path).constData(), 0, &code);
    // Without an archive handle the message has to come from the error code.
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        cannotWrite(m_path, text);
    }
    // Does not return, as cannotWrite throws. The message is copied before zip_discard because it
    // belongs to the archive; discarding drops the changes and leaves the file as it was.
    const auto fail = [&](const QString &why) {
        const QString text = why + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        cannotWrite(m_path, text);
    };
    for (const auto &[name, bytes] : replaced) {
        const zip_int64_t index = zip_name_locate(archive, name.toUtf8().constData(), ZIP_FL_ENC_GUESS);
        if (index < 0)
            fail(QStringLiteral("entry %1 not found").arg(name));
        // the bytes live in `replaced` until zip_close has read them
        zip_source_t *source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!source)
            fail(QStringLiteral("entry %1").arg(name));
        if (zip_file_replace(archive, zip_uint64_t(index), source, ZIP_FL_ENC_UTF_8) < 0) {
            // The archive takes over the source only when the replacement succeeds, so after a
            // failure it must be freed here.
            zip_source_free(source);
            fail(QStringLiteral("entry %1").arg(name));
        }
    }
    for (const QString &name : deleted) {
        const zip_int64_t index = zip_name_locate(archive, name.toUtf8().constData(), ZIP_FL_ENC_GUESS);
        if (index < 0 || zip_delete(archive, zip_uint64_t(index)) < 0)
            fail(QStringLiteral("entry %1").arg(name));
    }
    // Replacements and deletions are only recorded until this call, which writes the file. If it
    // fails the archive stays open, so fail can still read the error and discard it.
    if (zip_close(archive) < 0)
        fail(QStringLiteral("saving"));
    m_writes.clear();
}

} // namespace wb
