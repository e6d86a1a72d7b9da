/*
 * Finds tags in a byte array by offset, without building a tree. The scan in next() returns a
 * single tag with its offsets, kind and qualified name; elementEnd() repeats that scan to find
 * where an element closes, and attribute() goes back to the same bytes for a value. By contrast,
 * withAttribute() takes the text of one tag and returns a changed copy. Offsets hold only for the
 * exact bytes they were found in, so after an edit the tags have to be looked up again.
 */
#include "platform/workbook/xmltag.h"

#include "platform/workbook/workbookerror.h"

namespace wb {

namespace {

[[noreturn]] void damaged(const char *partName, const char *what)
{
    throw WorkbookError(ErrorCode::Damaged,
                        QStringLiteral("%1: %2").arg(QLatin1String(partName), QLatin1String(what)));
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Offset after the ">" that ends the tag starting at `lt`, quotes respected; -1 when none.
qsizetype tagEnd(const QByteArray &xml, qsizetype lt)
{
    // The quote character that is currently open, or 0 outside a value. Only the same character
    // closes it, so an apostrophe inside double quotes changes nothing and a ">" inside a value
    // does not end the tag.
    char quote = 0;
    for (qsizetype i = lt + 1; i < xml.size(); ++i) {
        const char c = xml.at(i);
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return -1;
}

} // namespace

QByteArray XmlTag::localName() const
{
    const qsizetype colon = qualifiedName.indexOf(':');
    return colon < 0 ? qualifiedName : qualifiedName.mid(colon + 1);
}

QByteArray XmlTag::prefix() const
{
    // The colon stays in the result, so prefix() followed by localName() gives back qualifiedName
    // with or without a prefix, and a new tag name can be built by plain joining.
    const qsizetype colon = qualifiedName.indexOf(':');
    return colon < 0 ? QByteArray() : qualifiedName.left(colon + 1);
}

bool XmlTag::attribute(const QByteArray &xml, const char *local, QByteArray *value) const
{
    // An end tag carries no attributes. For the other kinds `xml` must be the array the tag was
    // found in, since begin and end index into it.
    if (isNull() || kind == End)
        return false;
    const QByteArray wanted(local);
    qsizetype i = begin + 1 + qualifiedName.size();
    // Offset of the closing ">". The "/" of an empty element lies before it and is skipped like a
    // space in the loop below.
    const qsizetype stop = end - 1;
    while (i < stop) {
        while (i < stop && (isSpace(xml.at(i)) || xml.at(i) == '/'))
            ++i;
        const qsizetype nameBegin = i;
        while (i < stop && xml.at(i) != '=' && !isSpace(xml.at(i)))
            ++i;
        const QByteArray name = xml.mid(nameBegin, i - nameBegin);
        while (i < stop && xml.at(i) != '=')
            ++i;
        ++i;
        while (i < stop && isSpace(xml.at(i)))
            ++i;
        if (i >= stop)
            return false;
        const char quote = xml.at(i);
        if (quote != '"' && quote != '\'')
            return false;
        const qsizetype valueBegin = i + 1;
        const qsizetype valueEnd = xml.indexOf(quote, valueBegin);
        if (valueEnd < 0 || valueEnd > stop)
            return false;
        // Matching on the local part means that asking for "id" also finds r:id; the first match
        // in document order wins.
        const qsizetype colon = name.indexOf(':');
        const QByteArray nameLocal = colon < 0 ? name : name.mid(colon + 1);
        // xmlns:x="..." declares a prefix; it is no attribute named x
        if (nameLocal == wanted && !name.startsWith("xmlns")) {
            *value = xml.mid(valueBegin, valueEnd - valueBegin);
            return true;
        }
        i = valueEnd + 1;
    }
    return false;
}

XmlTag XmlTag::next(const QByteArray &xml, qsizetype from, const char *partName)
{
    qsizetype i = from;
    for (;;) {
        const qsizetype lt = xml.indexOf('<', i);
        if (lt < 0)
            return XmlTag();
        // Comments and CDATA are tested before tagEnd() runs, because their content may hold ">"
        // or a lone quote, which would give it a wrong end. Each is left by its own terminator
        // instead.
        if (xml.mid(lt, 4) == "<!--") {
            const qsizetype close = xml.indexOf("-->", lt + 4);
            if (close < 0)
                damaged(partName, "unterminated comment");
            i = close + 3;
            continue;
        }
        if (xml.mid(lt, 9) == "<![CDATA[") {
            const qsizetype close = xml.indexOf("]]>", lt + 9);
            if (close < 0)
                damaged(partName, "unterminated CDATA section");
            i = close + 3;
            continue;
        }
        const qsizetype end = tagEnd(xml, lt);
        if (end < 0)
            damaged(partName, "unterminated tag");
        const char first = lt + 1 < xml.size() ? xml.at(lt + 1) : 0;
        if (first == '?' || first == '!') {
            i = end;
            continue;
        }
        XmlTag tag;
        tag.begin = lt;
        tag.end = end;
        qsizetype nameBegin = lt + 1;
        if (first == '/') {
            tag.kind = End;
            ++nameBegin;
        } else {
            // The byte just before ">" tells an empty element from a start tag: with begin 0 and
            // end 4 for an element "a" closed in its own tag, offset 2 holds "/".
            qsizetype k = end - 2;
            tag.kind = xml.at(k) == '/' ? Empty : Start;
        }
        qsizetype nameEnd = nameBegin;
        while (nameEnd < end - 1 && !isSpace(xml.at(nameEnd)) && xml.at(nameEnd) != '/'
               && xml.at(nameEnd) != '>')
            ++nameEnd;
        tag.qualifiedName = xml.mid(nameBegin, nameEnd - nameBegin);
        return tag;
    }
}

qsizetype XmlTag::elementEnd(const QByteArray &xml, const XmlTag &start, const char *partName)
{
    if (start.kind == Empty)
        return start.end;
    int depth = 1;
    qsizetype i = start.end;
    for (;;) {
        const XmlTag tag = next(xml, i, partName);
        if (tag.isNull())
            damaged(partName, "element left open");
        // Only tags with the same qualified name move the depth. One such element nested inside
        // takes it from 1 to 2, its end tag back to 1, and the next one to 0, which is the end
        // looked for. Empty tags open nothing and leave it alone.
        if (tag.qualifiedName == start.qualifiedName) {
            if (tag.kind == Start)
                ++depth;
            else if (tag.kind == End && --depth == 0)
                return tag.end;
        }
        i = tag.end;
    }
}

QByteArray XmlTag::withAttribute(const QByteArray &tagText, const QByteArray &name,
                                 const QByteArray &value)
{
    // find name="..." as a whole attribute name
    qsizetype from = 0;
    while (true) {
        const qsizetype at = tagText.indexOf(name, from);
        if (at < 0)
            break;
        qsizetype k = at + name.size();
        while (k < tagText.size() && isSpace(tagText.at(k)))
            ++k;
        // A space must stand before the name, so "id" does not match the tail of "r:id". Unlike
        // attribute(), this compares the name as written, prefix included.
        const bool wholeName = at > 0 && isSpace(tagText.at(at - 1));
        if (wholeName && k < tagText.size() && tagText.at(k) == '=') {
            ++k;
            while (k < tagText.size() && isSpace(tagText.at(k)))
                ++k;
            const char quote = tagText.at(k);
            const qsizetype close = tagText.indexOf(quote, k + 1);
            if (close > k) {
                QByteArray out = tagText;
                // Only the bytes between the quotes change and the existing quote character stays.
                // The value goes in as given, so the caller must already have escaped it.
                out.replace(k + 1, close - k - 1, value);
                return out;
            }
        }
        from = at + 1;
    }
    // The new attribute goes before ">" or "/>", and before spaces preceding it. In an 11-byte
    // empty tag c with r="A1", insertAt is 9, right after the closing quote.
    qsizetype insertAt = tagText.size() - 1;
    if (tagText.endsWith("/>"))
        insertAt = tagText.size() - 2;
    while (insertAt > 0 && isSpace(tagText.at(insertAt - 1)))
        --insertAt;
    QByteArray out = tagText;
    out.insert(insertAt, " " + name + "=\"" + value + "\"");
    return out;
}

} // namespace wb
