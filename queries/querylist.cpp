/*
 * Builds the rows of the query choosers from a folder of XML files. A file is read whole and
 * parsed from memory, then the `query` elements under its root become rows. Open and parse
 * failures meet in one message and cost only the file concerned. Nothing is kept between calls, so
 * a changed folder shows at the next scan.
 */
#include "queries/querylist.h"

#include "queries/queryfileerror.h"

#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QDir>
#include <QFile>

#include <pugixml.hpp>

namespace {
const ui::ResourceString rsReadProblem("@qorvQueryEditor.ReadProblem",
                                       "Problème à la lecture de %s (%s)");
} // namespace

QList<QueryListRow> scanQueryFolder(const QString &folder, const QString &extension,
                                    const QString &officialPrefix, bool inEnglish)
{
    QList<QueryListRow> rows;
    // QDir takes an empty path for the current directory, so without this test an unset folder
    // would list whatever lies there.
    if (folder.isEmpty())
        return rows;
    const QDir dir(folder);
    const QStringList files =
        dir.entryList({QStringLiteral("*.") + extension}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const QString path = dir.filePath(file);
        QFile input(path);
        pugi::xml_document document;
        QString problem;
        // Both kinds of failure end up in `problem`; it must stay empty for the document to be
        // walked below.
        if (!input.open(QIODevice::ReadOnly)) {
            problem = input.errorString();
        } else {
            const QByteArray contents = input.readAll();
            const pugi::xml_parse_result parsed =
                document.load_buffer(contents.constData(), size_t(contents.size()),
                                     pugi::parse_default, pugi::encoding_utf8);
            if (!parsed)
                problem = QueryFileError::atOffset(file, contents, parsed.offset,
                                                   QString::fromUtf8(parsed.description()))
                              .message();
        }
        if (!problem.isEmpty()) {
            // The file's name, then the problem, each placed once.
            QString text = rsReadProblem;
            const qsizetype first = text.indexOf(QLatin1String("%s"));
            if (first >= 0)
                text.replace(first, 2, file);
            // The search resumes behind the inserted name, so a "%s" within it is left alone. In
            // the French text the first placeholder is at 25; with "a.sql" (5 characters) the
            // second is sought from 30.
            const qsizetype second =
                text.indexOf(QLatin1String("%s"), first < 0 ? 0 : first + file.size());
            if (second >= 0)
                text.replace(second, 2, problem);
            Notifier::current().showError(text);
            continue;
        }
        for (pugi::xml_node query : document.document_element().children("query")) {
            // Only a missing attribute skips the element: name="" still gives a row, with an empty
            // name.
            if (!query.attribute("name"))
                continue;
            QueryListRow row;
            row.isOfficial = file.startsWith(officialPrefix);
            row.filename = path;
            const QString english = QString::fromUtf8(query.attribute("name_en").value());
            // A name_en made of blanks counts as missing and falls back to `name`.
            row.name = inEnglish && !english.trimmed().isEmpty()
                           ? english.trimmed()
                           : QString::fromUtf8(query.attribute("name").value()).trimmed();
            row.desc = QString::fromUtf8(query.attribute("desc").value()).trimmed();
            row.category = QString::fromUtf8(query.attribute("category").value()).trimmed();
            rows.append(row);
        }
    }
    return rows;
}
