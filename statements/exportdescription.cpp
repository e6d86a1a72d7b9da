/*
 * Reads export descriptions, small XML documents, either all together to list their display names
 * or one at a time to fill the record. Both paths fetch the bytes without a byte-order mark and
 * parse them with pugixml; listing reports a broken file through the notifier and goes on, while
 * reading a single one throws ParseError. A full read goes through format, summary, statement and
 * fields in that order, because the format type and the summary flag decide which later attributes
 * are required. Field names are matched against one fixed key table, whose index is also the index
 * into Columns.
 */
#include "statements/exportdescription.h"

#include "shared/rudid32.h"

#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>

namespace {

const ui::ResourceString ReadProblem("@FormatExport.Msg_ReadProblem",
                                     "Problème à la lecture de %1 (%2)");
const ui::ResourceString NoDelim("@FormatExport.Msg_NoDelim",
                                 "Il manque <format type\"csv\" delim=\"...\">");
const ui::ResourceString NoSummary("@FormatExport.Msg_NoSummary", "Il manque <summary ...>");
const ui::ResourceString NoSummaryName(
    "@FormatExport.Msg_NoSummaryName",
    "Il manque <summary tabname=\"...\"> ou <summary filename=\"...\">");
const ui::ResourceString NoSummaryFile("@FormatExport.Msg_NoSummaryFile",
                                       "Il manque <summary filename=\"...\">");
const ui::ResourceString NoStatement("@FormatExport.Msg_NoStatement",
                                     "Il manque <statement ...>");
const ui::ResourceString NoStatementFile("@FormatExport.Msg_NoStatementFile",
                                         "Il manque <statement filename=\"...\">");
const ui::ResourceString NoPos("@FormatExport.Msg_NoPos", "Il manque <field name=\"%1\" pos=\"...\">");
const ui::ResourceString NotXml("@FormatExport.Msg_NotXml", "%1 : XML mal formé (%2)");
const ui::ResourceString BadName("@FormatExport.Msg_BadName",
                                 "%1 n'est pas une description d'export du dossier du programme");

struct KeyType
{
    const char *key;
    char type;
};

// Columns, key(), type() and indexOf() share this order, so moving an entry changes which column
// its index names. One entry too many does not compile; one too few compiles and leaves a null key
// at the end.
constexpr KeyType Keys[ExportDescription::ColumnCount] = {
    {"brutad", 'f'},          {"qte", 'f'},             {"nomsupport", 's'},
    {"datevente", 'd'},       {"idtmpven", 'i'},        {"idcontrat", 'i'},
    {"baseprix", 'i'},        {"brut", 'f'},            {"coeff", 'f'},
    {"equivalence", 'f'},     {"montant", 'f'},         {"pays", 's'},
    {"prix", 'f'},            {"prixu", 'f'},           {"prorata", 's'},
    {"proratad", 'f'},        {"proratan", 'f'},        {"provenance", 's'},
    {"qteaj", 'f'},           {"refsupport", 's'},      {"retours", 'f'},
    {"supportcourt", 'b'},    {"taux", 'f'},            {"typesupport", 's'},
    {"pubindicator", 'b'},    {"isstream", 'b'},        {"typedistrib", 's'},
    {"issynchro", 'b'},       {"titles", 's'},          {"debug", 's'},
    {"nombenef", 's'},        {"nomcontrat", 's'},      {"libbaseprix", 's'},
    {"nomprojet", 's'},       {"labelprojet", 's'},     {"interpreteprojet", 's'},
    {"montantnet", 'f'},      {"labelsupport", 's'},    {"interpretesupport", 's'},
    {"labeltitre", 's'},      {"interpretetitre", 's'}, {"nomtitre", 's'},
    {"isrctitre", 's'},       {"upcsupport", 's'},      {"tors_artist", 's'},
    {"drm", 'f'},             {"nomdistributeur", 's'}, {"ajustsup", 'f'},
};

// Longest header, English header and number format that is kept, in characters. Longer text is cut
// without a message.
constexpr int ShortTextLength = 30;

QString attr(const pugi::xml_node &node, const char *name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

bool has(const pugi::xml_node &node, const char *name)
{
    // pugixml gives an empty handle for an absent attribute, so an attribute with an empty value
    // still counts as present. An empty `delim` is therefore accepted and decodes to a semicolon,
    // while a missing one is a problem.
    return !node.attribute(name).empty();
}

// The file's bytes without a UTF-8 byte-order mark.
QByteArray readWithoutMark(const QString &path, QString *error)
{
    QFile file(path);
    // `*error` is written only on failure, so callers pass an empty string and test it afterwards.
    // An empty file gives empty bytes and no error here.
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return QByteArray();
    }
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return bytes;
}

} // namespace

QString ExportDescription::key(int index)
{
    // An index outside 0 to 47 gives an empty string instead of reading beyond the table.
    return index >= 0 && index < ColumnCount ? QString::fromLatin1(Keys[index].key) : QString();
}

QChar ExportDescription::type(int index)
{
    return index >= 0 && index < ColumnCount ? QLatin1Char(Keys[index].type) : QChar();
}

int ExportDescription::indexOf(const QString &name)
{
    // The comparison is case-sensitive and the keys are lower case, which is why LireFormatExport
    // lowers the field's name before it calls this.
    for (int i = 0; i < ColumnCount; ++i)
        if (name == QLatin1String(Keys[i].key))
            return i;
    return -1;
}

QChar ExportDescription::decodeDelimiter(const QString &value)
{
    // Exactly a dollar sign and two digits: "$09" gives code 9, a tab, and "$59" a semicolon. The
    // digit tests refuse "$+9", which toInt would take as 9. "$00" and "$5" fall through to the
    // last line, which returns the dollar sign itself.
    if (value.size() == 3 && value.startsWith(QLatin1Char('$'))) {
        bool ok = false;
        const int code = value.mid(1).toInt(&ok, 10);
        if (ok && code > 0 && value.at(1).isDigit() && value.at(2).isDigit())
            return QChar(code);
    }
    if (value == QLatin1String("tab"))
        return QLatin1Char('\t');
    if (value.isEmpty())
        return QLatin1Char(';');
    return value.at(0);
}

QList<ExportDescription::Item> ExportDescription::ChargerFormatsExport(const QString &folder,
                                                                      Notifier &notifier)
{
    QList<Item> items;
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral("*.fed")}, QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QString &name : names) {
        QString displayName;
        QString error;
        const QByteArray bytes = readWithoutMark(dir.filePath(name), &error);
        if (error.isEmpty()) {
            const qsizetype end = bytes.indexOf('\n');
            const QString firstLine = QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
            // Only content whose first line starts with an XML declaration, in upper or lower
            // case, is parsed. Anything else is passed over without a message.
            if (firstLine.toLower().startsWith(QLatin1String("<?xml"))) {
                pugi::xml_document document;
                const pugi::xml_parse_result parsed =
                    document.load_buffer(bytes.constData(), size_t(bytes.size()));
                if (!parsed)
                    error = QString::fromUtf8(parsed.description());
                else {
                    // The name is taken from the `format` element directly under the root,
                    // whatever the root is called. A blank name trims to nothing, and the entry is
                    // then left out below.
                    const pugi::xml_node format = document.document_element().child("format");
                    if (has(format, "name"))
                        displayName = attr(format, "name").trimmed();
                }
            }
        }
        if (!error.isEmpty()) {
            notifier.showMessage(QString(ReadProblem).arg(name, error));
            continue;
        }
        if (!displayName.isEmpty())
            items.append({displayName, name});
    }
    return items;
}

bool ExportDescription::LireFormatExport(const QString &folder, const QString &fileName,
                                         Notifier &notifier)
{
    *this = ExportDescription();
    // The name must equal its own last path component, so "a/b.fed" is refused, and the
    // leading-dot test stops ".." and hidden files. Without these tests the path built below could
    // lead out of `folder`.
    if (fileName.isEmpty() || fileName != QFileInfo(fileName).fileName()
        || fileName.startsWith(QLatin1Char('.')))
        throw ParseError(QString(BadName).arg(fileName).toStdString());
    QString error;
    const QByteArray bytes = readWithoutMark(QDir(folder).filePath(fileName), &error);
    if (!error.isEmpty())
        throw ParseError(QString(ReadProblem).arg(fileName, error).toStdString());
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(bytes.constData(), size_t(bytes.size()));
    if (!parsed)
        throw ParseError(QString(NotXml)
                             .arg(fileName, QString::fromUtf8(parsed.description()))
                             .toStdString());

    bool ok = true;
    // Shows the message and marks the result false without leaving, so one call can report several
    // missing attributes and still fill the rest of the record.
    const auto problem = [&](const QString &text) {
        notifier.showMessage(text);
        ok = false;
    };
    const pugi::xml_node root = document.document_element();
    const pugi::xml_node format = root.child("format");
    // Without a `format` element the record keeps its defaults and the result is true, with no
    // message.
    if (!format)
        return true;
    // Three characters are kept, so "xlsx" becomes "xls" and satisfies isXls().
    if (has(format, "type"))
        FormatType = attr(format, "type").left(3);
    if (has(format, "summary"))
        WithSummary = StrToIntZero(attr(format, "summary")) > 0;
    if (isCsv()) {
        if (!has(format, "delim"))
            problem(NoDelim);
        else
            Delimiter = decodeDelimiter(attr(format, "delim"));
    }
    if (WithSummary) {
        const pugi::xml_node summary = root.child("summary");
        if (!summary) {
            problem(NoSummary);
        } else if (isXls()) {
            // The tab name wins: when both attributes are there, the file name is not read. For a
            // type other than xls or csv neither one is looked for.
            if (has(summary, "tabname"))
                SummaryTabName = attr(summary, "tabname");
            else if (has(summary, "filename"))
                SummaryFileName = attr(summary, "filename");
            else
                problem(NoSummaryName);
        } else if (isCsv()) {
            if (has(summary, "filename"))
                SummaryFileName = attr(summary, "filename");
            else
                problem(NoSummaryFile);
        }
    }
    const pugi::xml_node statement = root.child("statement");
    if (!statement) {
        problem(NoStatement);
        // The fields are children of `statement`, so nothing is left to read without it; the other
        // problems let the reading go on.
        return false;
    }
    if (has(statement, "filename"))
        StatementFileName = attr(statement, "filename");
    else
        problem(NoStatementFile);
    if (isXls()) {
        if (has(statement, "tabname"))
            StatementTabName = attr(statement, "tabname");
    } else {
        // Outside xls the tab name is fixed. In xls a missing one stays empty and is not a
        // problem.
        StatementTabName = QStringLiteral("Statement");
    }
    for (pugi::xml_node field = statement.child("field"); field;
         field = field.next_sibling("field")) {
        if (!has(field, "name"))
            continue;
        const QString name = attr(field, "name").toLower();
        const int index = indexOf(name);
        if (index < 0)
            continue;
        // Unnamed and unknown fields were skipped above without a message. When a key comes twice,
        // both fields write to the same Column, and the later one replaces just the attributes it
        // carries.
        Column &column = Columns[size_t(index)];
        if (has(field, "pos"))
            column.Pos = StrToIntZero(attr(field, "pos"));
        else
            problem(QString(NoPos).arg(name));
        if (has(field, "header"))
            column.Header = attr(field, "header").left(ShortTextLength);
        if (has(field, "header_en"))
            column.HeaderEn = attr(field, "header_en").left(ShortTextLength);
        if (has(field, "dototal"))
            column.DoTotal = StrToIntZero(attr(field, "dototal")) > 0;
        if (has(field, "format")) {
            column.Format = attr(field, "format").left(ShortTextLength);
            // Tested after the cut to 30 characters, so a percent sign further on does not count.
            if (column.Format.contains(QLatin1Char('%')))
                column.IsPercent = true;
        }
        if (has(field, "width"))
            column.Width = StrToIntZero(attr(field, "width"));
    }
    return ok;
}
