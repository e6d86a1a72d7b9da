/*
 * Converts a saved query between its XML file and the fields of the object. Loading empties the
 * object, parses the bytes and walks the root's children, adding to FParams and FColumns in file
 * order. Saving builds the whole document in memory and then writes it through QSaveFile, to the
 * loaded file's name when no other is given. The two directions must stay in step: attribute
 * names, and the parameter types that carry a default, appear both in LoadFromFile and in the
 * writing code.
 */
#include "queries/tqorvrequete.h"

#include "queries/queryfileerror.h"

#include "shared/rudid32.h"

#include <QFile>
#include <QSaveFile>

#include <pugixml.hpp>

namespace {

// A missing attribute reads as an empty text, so callers that must tell it from an empty one test
// node.attribute(name) first.
QString attr(const pugi::xml_node &node, const char *name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

// True only for a whole number above zero: "1" and " 2 " count, while "0", "-1", "true" and a
// missing attribute give false.
bool flag(const pugi::xml_node &node, const char *name)
{
    bool ok = false;
    const int value = attr(node, name).trimmed().toInt(&ok);
    return ok && value > 0;
}

// The text of an element: its CDATA sections and other text, in order.
QString textContent(const pugi::xml_node &node)
{
    // Sections are joined without a gap, which undoes the split made by cdata(): "a]]" and ">b"
    // come back as "a]]>b". Comments and nested elements add nothing.
    QByteArray text;
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    }
    return QString::fromUtf8(text);
}

// Gives the text that LoadFromFile can read back, with a point as decimal sign. Fifteen
// significant digits hide binary noise: 0.1 + 0.2 is written "0.3".
QString defaultText(const TSQLParam &param)
{
    const Variant &value = param.defaultValue;
    if (value.isNullOrEmpty())
        return QString();
    if (param.typ == QLatin1String("int"))
        return QString::number(value.toInt());
    if (param.typ == QLatin1String("dbl"))
        return QString::number(value.toDouble(), 'g', 15);
    if (param.typ == QLatin1String("str"))
        return value.toString();
    return QString();
}

// The SQL inside CDATA sections; "]]>" is split across two sections.
QString cdata(const QString &sql)
{
    QString body = sql;
    // Line ends go down to LF before they go up to CR LF; replacing LF directly would turn an
    // existing CR LF into CR CR LF.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    // "a]]>b" becomes "a]]", the end of one section, the start of the next, then ">b", so no
    // section holds its own end mark.
    body.replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>"));
    return QStringLiteral("<![CDATA[\r\n") + body + QStringLiteral("\r\n]]>");
}

} // namespace

void TqorvRequete::Clear()
{
    FFileName.clear();
    FName.clear();
    FDescription.clear();
    FCategory.clear();
    FName_EN.clear();
    FDescription_EN.clear();
    FCategory_EN.clear();
    FColumns.clear();
    FParams.clear();
    FQuery.clear();
}

void TqorvRequete::LoadFromFile(const QString &AFilename)
{
    // Emptied before the file is opened: after a failed load the object holds nothing of the
    // previous query, only the new FFileName.
    Clear();
    FFileName = AFilename;
    QFile file(AFilename);
    if (!file.open(QIODevice::ReadOnly))
        throw QueryFileError(QStringLiteral("Impossible d'ouvrir le fichier %1 (%2)")
                                 .arg(AFilename, file.errorString()));
    const QByteArray contents = file.readAll();
    // load_buffer parses a copy of its own, so contents is still intact when the byte offset of an
    // error is reported against it. The encoding is fixed to UTF-8 rather than guessed.
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(
        contents.constData(), size_t(contents.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed)
        throw QueryFileError::atOffset(AFilename, contents, parsed.offset,
                                       QString::fromUtf8(parsed.description()));
    const pugi::xml_node root = document.document_element();
    // Neither the root's name nor its version is looked at, and children with other names are
    // passed over.
    for (pugi::xml_node node : root.children()) {
        const QLatin1String name(node.name());
        if (name == QLatin1String("param")) {
            TSQLParam param;
            param.name = attr(node, "name").toLower();
            // The lowered name serves as caption until a label is found. Presence is what counts:
            // label="" leaves the caption empty.
            param.libelle = param.name;
            param.typ = attr(node, "type").toLower();
            if (node.attribute("label"))
                param.libelle = attr(node, "label");
            // For types other than int, dbl and str the attribute is ignored and defaultValue
            // stays as constructed. A number that cannot be read becomes 0, not an error.
            if (node.attribute("default")) {
                const QString text = attr(node, "default");
                if (param.typ == QLatin1String("int")) {
                    param.defaultValue = text.trimmed().toInt();
                } else if (param.typ == QLatin1String("dbl")) {
                    QString number = text.trimmed();
                    number.replace(QLatin1Char(','), QLatin1Char('.'));
                    param.defaultValue = number.toDouble();
                } else if (param.typ == QLatin1String("str")) {
                    param.defaultValue = text;
                }
            }
            FParams.append(param);
        } else if (name == QLatin1String("field")) {
            TSQLColumn column;
            // A field without a name still takes its place in FColumns, with its other attributes
            // ignored.
            if (node.attribute("name")) {
                column.name = attr(node, "name").toLower();
                column.libelle = column.name;
                column.typ = attr(node, "type").toLower();
                if (node.attribute("label"))
                    column.libelle = attr(node, "label");
                column.format = attr(node, "format").toLower();
                column.total = flag(node, "total");
                column.count = flag(node, "count");
                column.group = flag(node, "groupe");
                column.iskey = flag(node, "iskey");
                column.allowModification = flag(node, "allowModification");
                column.isInvisible = flag(node, "isInvisible");
            }
            FColumns.append(column);
        } else if (name == QLatin1String("query")) {
            // If several query elements occur, the last one's SQL wins, whereas a name or
            // description it lacks keeps the value set earlier.
            FQuery = textContent(node);
            const auto take = [&node](const char *attribute, QString &field) {
                if (node.attribute(attribute))
                    field = attr(node, attribute);
            };
            take("name", FName);
            take("desc", FDescription);
            take("category", FCategory);
            take("name_en", FName_EN);
            take("desc_en", FDescription_EN);
            take("category_en", FCategory_EN);
        }
    }
}

QByteArray TqorvRequete::toFileContents() const
{
    QStringList lines;
    lines << QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>")
          << QStringLiteral("<queries version=\"1\">")
          << QStringLiteral("\t<query name=\"%1\"").arg(XmlEscape(FName))
          << QStringLiteral("\t\tdesc=\"%1\"").arg(XmlEscape(FDescription))
          << QStringLiteral("\t\tname_en=\"%1\"").arg(XmlEscape(FName_EN))
          << QStringLiteral("\t\tdesc_en=\"%1\"").arg(XmlEscape(FDescription_EN))
          << QStringLiteral("\t\tcategory=\"%1\"").arg(XmlEscape(FCategory))
          << QStringLiteral("\t\tcategory_en=\"%1\"").arg(XmlEscape(FCategory_EN))
          << QStringLiteral("\t>") << cdata(FQuery) << QStringLiteral("\t</query>");
    for (const TSQLParam &param : FParams) {
        // One arg call with several texts substitutes in a single pass, so a name that contains
        // "%2" is kept as typed; chained calls would take it for a placeholder.
        QString line =
            QStringLiteral("\t<param name=\"%1\" type=\"%2\" label=\"%3\"")
                .arg(XmlEscape(param.name), XmlEscape(param.typ), XmlEscape(param.libelle));
        const QString value = defaultText(param);
        // The type test repeats the list in defaultText(), so a type it cannot write gets no
        // default attribute instead of an empty one.
        if (!param.defaultValue.isNullOrEmpty() &&
            (param.typ == QLatin1String("int") || param.typ == QLatin1String("dbl") ||
             param.typ == QLatin1String("str")))
            line += QStringLiteral(" default=\"%1\"").arg(XmlEscape(value));
        lines << line + QStringLiteral(" />");
    }
    const auto bit = [](bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
    for (const TSQLColumn &column : FColumns) {
        // The arguments follow the placeholders, not the member order of TSQLColumn. Attribute
        // names must match those LoadFromFile reads, including "groupe" for group.
        lines << QStringLiteral("\t<field name=\"%1\" type=\"%2\" format=\"%3\" label=\"%4\" "
                                "total=\"%5\" count=\"%6\" groupe=\"%7\" iskey=\"%8\" "
                                "allowModification=\"%9\" isInvisible=\"%10\" />")
                     .arg(XmlEscape(column.name), XmlEscape(column.typ), XmlEscape(column.format),
                          XmlEscape(column.libelle), bit(column.total), bit(column.count),
                          bit(column.group), bit(column.iskey), bit(column.allowModification),
                          bit(column.isInvisible));
    }
    lines << QStringLiteral("</queries>");
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

void TqorvRequete::SaveToFile(const QString &AFilename) const
{
    const QString target = AFilename.isEmpty() ? FFileName : AFilename;
    QSaveFile file(target);
    // QSaveFile writes to a temporary file and commit() puts it in place, so a failure at any step
    // leaves the existing file untouched. The steps stop at the first failure, which is the one
    // errorString() describes.
    if (!file.open(QIODevice::WriteOnly) || file.write(toFileContents()) < 0 || !file.commit())
        throw QueryFileError(QStringLiteral("Impossible d'écrire le fichier %1 (%2)")
                                 .arg(target, file.errorString()));
}

QString TqorvRequete::editorText(const QString &sql)
{
    QStringList lines = sql.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        // CR goes first, otherwise a last line holding only CR would not count as empty below.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    // Leading lines of blanks go too, while at the end a line with blanks stays. "\r\n  \r\nselect
    // 1\r\n" gives "select 1"; a text of blank lines only gives an empty text.
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}
