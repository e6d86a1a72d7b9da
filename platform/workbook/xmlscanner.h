#pragma once

#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace wb {

// A small forward-only XML reader for the parts of a workbook, fast enough for sheets of
// millions of cells. It reads UTF-8 in chunks, checks that elements nest, decodes the predefined
// and numeric character references, and refuses any document type declaration, so no DTD or
// external entity can ever come into play. Names are matched by their local part (the prefix
// is dropped), which is how the part schemas are read here.
class XmlScanner
{
public:
    using Fill = std::function<qint64(char *buffer, qint64 size)>;
    enum Token { StartElement, EndElement, Text, End };

    // partName names the part in error messages; maxTokenBytes caps one tag or text run.
    XmlScanner(Fill fill, const QString &partName, qint64 maxTokenBytes);

    Token next();

    // The current element's local name (StartElement, EndElement).
    std::string_view name() const { return m_name; }
    bool isEmptyElement() const { return m_emptyElement; }
    int depth() const { return int(m_stack.size()); }

    // An attribute of the current start element by its local name, undecoded; false if absent.
    bool rawAttribute(std::string_view localName, std::string_view *value) const;
    // The same, with character references decoded, as UTF-8 and as QString.
    bool attribute(std::string_view localName, std::string *value) const;
    QString attributeText(std::string_view localName) const;

    // The characters of a Text token, decoded.
    std::string_view text();
    // Appends the decoded text of the current element up to its end tag (StartElement only);
    // nested elements are walked and their text is appended too.
    void readElementText(std::string &out);
    // Skips the current element with everything inside it (StartElement only).
    void skipElement();

    [[noreturn]] void fail(const QString &what) const;

    static void decode(std::string_view raw, std::string &out, const XmlScanner *owner);

private:
    bool refill();
    size_t find(char c, size_t from);
    size_t find(std::string_view s, size_t from);
    void parseStartTag(size_t end);

    Fill m_fill;
    QString m_part;
    qint64 m_maxToken;
    std::vector<char> m_buf;
    size_t m_pos = 0;
    size_t m_end = 0;
    bool m_eof = false;
    bool m_started = false;
    bool m_seenRoot = false;
    bool m_pendingEnd = false;
    bool m_emptyElement = false;
    bool m_cdata = false;
    std::string_view m_name;
    std::string_view m_rawText;
    std::string m_text;
    std::vector<std::pair<std::string_view, std::string_view>> m_attributes;
    std::vector<std::string> m_stack;
    std::string m_endName;
};

} // namespace wb
