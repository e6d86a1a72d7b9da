/*
 * Builds the list of sales-import filters by scanning the program's folder and then the user's.
 * Each matching file is parsed as XML and the attributes of its filter elements fill one row,
 * found again by file name, so the program's folder has to be read first for a user's file to
 * replace its row. The rows are sorted only once both folders are in.
 */
#include "core/filterlist.h"

#include "shared/rudid32.h"

#include "platform/notifier/notifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>

#include <algorithm>
#include <stdexcept>

namespace {

// The widths of the list's text fields.
constexpr int NameLength = 200;
constexpr int TypeLength = 3;
constexpr int CommentLength = 500;

// The flag tells a missing attribute from an empty one, which the returned text cannot: name="" is
// accepted as a name, while no name at all drops the element.
QString attribute(const pugi::xml_node &node, const char *name, bool *present = nullptr)
{
    const pugi::xml_attribute attr = node.attribute(name);
    if (present)
        *present = bool(attr);
    return attr ? QString::fromUtf8(attr.value()) : QString();
}

} // namespace

FilterList::FilterList(Notifier &notifier)
    : m_notifier(notifier)
{
}

// The comparison is exact, case included. The pointer leads into m_rows, so it must not be kept
// across a refresh, which clears them.
const FilterList::Filter *FilterList::findCanonical(const QString &fileName) const
{
    for (const Filter &row : m_rows) {
        if (row.canonicalname == fileName)
            return &row;
    }
    return nullptr;
}

void FilterList::RefreshFilterList(const QString &programFolder, const QString &userFolder)
{
    m_rows.clear();
    readFolder(QDir(programFolder).filePath(QStringLiteral("Filters")), false);
    if (!userFolder.isEmpty()) {
        const QString folder = QDir(userFolder).filePath(QStringLiteral("Filters"));
        if (QFileInfo(folder).isDir())
            readFolder(folder, true);
    }
    // Stable, so names that differ only in case, such as "Jazz" and "jazz", keep the order in
    // which they were read.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const Filter &a, const Filter &b) {
        return QString::compare(a.Name, b.Name, Qt::CaseInsensitive) < 0;
    });
}

void FilterList::readFolder(const QString &folder, bool overloaded)
{
    const QDir dir(folder);
    // Windows matched these names without regard to case; so do we. A file that cannot be read
    // is listed too, so that reading it reports why.
    const QStringList files =
        dir.entryList({namePattern()}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &file : files)
        readFile(dir.path() + QLatin1Char('/'), file, overloaded);
}

void FilterList::readFile(const QString &folder, const QString &fileName, bool overloaded)
{
    // The handler covers one file, so a failure here leaves the other files to be read. Opening
    // and parsing come before any change to m_rows: a malformed file adds or alters nothing.
    try {
        QFile file(folder + fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        const QByteArray content = file.readAll();
        pugi::xml_document document;
        const pugi::xml_parse_result parsed =
            document.load_buffer(content.constData(), size_t(content.size()));
        if (!parsed)
            throw std::runtime_error(parsed.description());
        // Only direct children of the root count, and the root's own name is not checked. When a
        // file holds several usable elements they share one row, and the last one gives its name.
        for (const pugi::xml_node &node : document.document_element().children("filter")) {
            bool hasTemplate = false;
            const QString isTemplate = attribute(node, "istemplate", &hasTemplate);
            if (hasTemplate && StrToIntZero(isTemplate) > 0)
                continue;
            bool hasName = false;
            const QString name = attribute(node, "name", &hasName);
            if (!hasName)
                continue;
            Filter *row = nullptr;
            for (Filter &existing : m_rows) {
                if (existing.canonicalname == fileName) {
                    row = &existing;
                    break;
                }
            }
            if (!row) {
                m_rows.append(Filter{});
                // Taken after the append, which may move the rows in memory; no row pointer is
                // kept from one element to the next.
                row = &m_rows.last();
                row->canonicalname = fileName.left(NameLength);
            }
            // The whole path: a path cut to a field width would name no file.
            row->Filename = folder + fileName;
            row->Name = name.left(NameLength);
            row->overloaded = overloaded;
            bool present = false;
            const QString type = attribute(node, "type", &present);
            if (present)
                row->Type = type.left(TypeLength);
            const QString comment = attribute(node, "comment", &present);
            if (present)
                row->comment = comment.left(CommentLength);
        }
    } catch (const std::exception &e) {
        m_notifier.showError(folder + fileName + QStringLiteral(": ") +
                             QString::fromUtf8(e.what()));
    }
}
