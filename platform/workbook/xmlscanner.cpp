/*
 * A pull parser for XML that reads bytes through a callback and keeps just the current token and
 * some read-ahead in one buffer. next() returns a start tag, an end tag, a piece of text or the
 * end, and checks nesting against a stack of open elements; readElementText and skipElement are
 * loops over it. Names, attributes and raw text are views, so a caller must use or copy them
 * before the next call of next(). Reading more input moves the buffer, which is why positions are
 * carried across a refill as offsets from m_pos.
 */
#include "platform/workbook/xmlscanner.h"

#include "platform/workbook/workbookerror.h"

#include <cstring>

namespace wb {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// "r:id" becomes "id". Prefixes are dropped without looking at the namespace they stand for.
std::string_view localPart(std::string_view name)
{
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Splits a code point into six-bit groups behind a lead byte: 0xE9 gives C3 A9 and 0x20AC gives E2
// 82 AC. The caller has already ruled out surrogates and values above 0x10FFFF.
void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

XmlScanner::XmlScanner(Fill fill, const QString &partName, qint64 maxTokenBytes)
    : m_fill(std::move(fill))
    , m_part(partName)
    , m_maxToken(std::max<qint64>(maxTokenBytes, 1 << 16))
{
    // The token limit is raised to at least this size, so the buffer never starts out above it.
    m_buf.resize(1 << 16);
}

void XmlScanner::fail(const QString &what) const
{
    throw WorkbookError(ErrorCode::Damaged, QStringLiteral("%1: %2").arg(m_part, what));
}

// Drops the bytes before m_pos, moves the rest to the front and reads more behind it. After a call
// that returns true, earlier indices and views into the buffer are stale. Returns false once the
// input has ended.
bool XmlScanner::refill()
{
    if (m_eof)
        return false;
    if (m_pos > 0) {
        std::memmove(m_buf.data(), m_buf.data() + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
    }
    // After the move the buffer is full only if a single token fills it. It then doubles, from 64
    // KiB to 128 KiB and so on, until the token limit is reached.
    if (m_end == m_buf.size()) {
        if (qint64(m_buf.size()) >= m_maxToken)
            throw WorkbookError(ErrorCode::TooLarge,
                                QStringLiteral("%1: a tag or text passes %2 bytes").arg(m_part).arg(m_maxToken));
        m_buf.resize(std::min<size_t>(m_buf.size() * 2, size_t(m_maxToken)));
    }
    const qint64 n = m_fill(m_buf.data() + m_end, qint64(m_buf.size() - m_end));
    if (n <= 0) {
        // Remembered, so that the source is not asked again after it ended or failed.
        m_eof = true;
        return false;
    }
    m_end += size_t(n);
    return true;
}

// Returns an index into the buffer as it stands after any refill, so callers must read m_pos again
// as well. Returns npos if the input ends first.
size_t XmlScanner::find(char c, size_t from)
{
    for (;;) {
        const void *hit = from < m_end ? std::memchr(m_buf.data() + from, c, m_end - from) : nullptr;
        if (hit)
            return size_t(static_cast<const char *>(hit) - m_buf.data());
        // keep looking from where the old data ended
        const size_t searched = m_end - m_pos;
        // With m_pos 100 and m_end 500, 400 bytes have been searched; the refill moves them to the
        // front and the search goes on at 400.
        if (!refill())
            return std::string_view::npos;
        from = m_pos + searched;
    }
}

// Unlike the search for one character, this one starts again at the original offset after a
// refill, since "-->" may be split with "--" at the end of the old data.
size_t XmlScanner::find(std::string_view s, size_t from)
{
    for (;;) {
        std::string_view hay(m_buf.data() + m_pos, m_end - m_pos);
        const size_t at = hay.find(s, from - m_pos);
        if (at != std::string_view::npos)
            return m_pos + at;
        const size_t offset = from - m_pos;
        if (!refill())
            return std::string_view::npos;
        from = m_pos + offset;
    }
}

XmlScanner::Token XmlScanner::next()
{
    // An empty element such as <c/> was reported as a start; its end is delivered here, so callers
    // see the same pair of tokens as for <c></c>. The name moves to m_endName because m_name is a
    // view that must survive the pop.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_emptyElement = false;
        m_endName = m_stack.back();
        m_stack.pop_back();
        m_name = localPart(m_endName);
        return EndElement;
    }
    m_attributes.clear();
    m_emptyElement = false;
    if (!m_started) {
        m_started = true;
        // The byte order mark can be judged only with its first bytes in the buffer, and a source
        // may return fewer at a time. A very short part simply ends the loop.
        while (m_end - m_pos < 4 && refill()) {
        }
        const auto *b = reinterpret_cast<const unsigned char *>(m_buf.data() + m_pos);
        const size_t have = m_end - m_pos;
        // Markup is compared byte by byte as UTF-8, so the UTF-8 mark is skipped and a UTF-16 mark
        // is refused.
        if (have >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
            m_pos += 3;
        else if (have >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)))
            throw WorkbookError(ErrorCode::Unsupported, m_part + QStringLiteral(": UTF-16 part"));
    }
    for (;;) {
        if (m_pos >= m_end && !refill()) {
            // Input may end only after the root has been closed. Further calls keep returning End.
            if (!m_stack.empty())
                fail(QStringLiteral("truncated inside <%1>").arg(QString::fromStdString(m_stack.back())));
            if (!m_seenRoot)
                fail(QStringLiteral("no root element"));
            return End;
        }
        // Text runs to the next '<' or to the end of the input. A comment or CDATA section inside
        // an element splits its text into several tokens, which readElementText joins again.
        if (m_buf[m_pos] != '<') {
            const size_t lt = find('<', m_pos);
            const size_t stop = lt == std::string_view::npos ? m_end : lt;
            m_rawText = std::string_view(m_buf.data() + m_pos, stop - m_pos);
            m_pos = stop;
            m_cdata = false;
            if (m_stack.empty()) {
                for (char ch : m_rawText)
                    if (!isSpace(ch))
                        fail(QStringLiteral("text outside the root element"));
                continue;
            }
            return Text;
        }
        // markup: make sure the next few characters are there
        while (m_end - m_pos < 9 && refill()) {
        }
        // Nine characters are enough to recognise "<![CDATA[" and "<!DOCTYPE". Near the end of the
        // input the view may be shorter, and the comparisons then just fail.
        std::string_view head(m_buf.data() + m_pos, std::min<size_t>(9, m_end - m_pos));
        if (head.size() < 2)
            fail(QStringLiteral("truncated markup"));
        if (head.substr(0, 4) == "<!--") {
            // The search starts behind the opening "<!--", so its dashes cannot be taken for part
            // of the closing mark.
            const size_t end = find("-->", m_pos + 4);
            if (end == std::string_view::npos)
                fail(QStringLiteral("unterminated comment"));
            m_pos = end + 3;
            continue;
        }
        if (head.substr(0, 9) == "<![CDATA[") {
            const size_t end = find("]]>", m_pos + 9);
            if (end == std::string_view::npos)
                fail(QStringLiteral("unterminated CDATA section"));
            if (m_stack.empty())
                fail(QStringLiteral("CDATA outside the root element"));
            m_rawText = std::string_view(m_buf.data() + m_pos + 9, end - m_pos - 9);
            m_cdata = true;
            m_pos = end + 3;
            return Text;
        }
        if (head[1] == '!') {
            // Without a document type no part can declare entities, which is what lets decode()
            // manage with the predefined ones.
            if (head.size() >= 9 && head.substr(2, 7) == "DOCTYPE")
                throw WorkbookError(ErrorCode::Refused,
                                    m_part + QStringLiteral(": document type declarations are refused"));
            fail(QStringLiteral("unexpected markup"));
        }
        if (head[1] == '?') {
            const size_t end = find("?>", m_pos + 2);
            if (end == std::string_view::npos)
                fail(QStringLiteral("unterminated processing instruction"));
            m_pos = end + 2;
            continue;
        }
        // a start or end tag: find its '>' outside quoted values
        size_t i = m_pos + 1;
        // Holds the quote character while inside a value, so that the '>' in <a b="x>y"> does not
        // end the tag.
        char quote = 0;
        for (;;) {
            if (i >= m_end) {
                const size_t offset = i - m_pos;
                if (!refill())
                    fail(QStringLiteral("truncated tag"));
                i = m_pos + offset;
                continue;
            }
            const char c = m_buf[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            } else if (c == '<') {
                fail(QStringLiteral("'<' inside a tag"));
            }
            ++i;
        }
        const size_t end = i; // at '>'
        if (m_buf[m_pos + 1] == '/') {
            std::string_view raw(m_buf.data() + m_pos + 2, end - m_pos - 2);
            while (!raw.empty() && isSpace(raw.back()))
                raw.remove_suffix(1);
            // The names are compared with their prefix, so <x:c> is not closed by </c>. Blanks
            // before the '>' were removed above.
            if (m_stack.empty() || m_stack.back() != raw)
                fail(QStringLiteral("unexpected end tag </%1>").arg(QString::fromUtf8(raw.data(), qsizetype(raw.size()))));
            // Moved out before the pop, because m_name points into this string. The depth has
            // already dropped when the caller sees the end tag.
            m_endName = std::move(m_stack.back());
            m_stack.pop_back();
            m_name = localPart(m_endName);
            m_pos = end + 1;
            return EndElement;
        }
        if (m_stack.empty() && m_seenRoot)
            fail(QStringLiteral("a second root element"));
        // Must come before m_pos moves on, since the tag is parsed from m_pos up to end.
        parseStartTag(end);
        m_pos = end + 1;
        m_seenRoot = true;
        return StartElement;
    }
}

// Splits a start tag into its name and attributes. The tag lies completely in the buffer, with end
// at its '>', so nothing here refills and the views it stores stay valid until the next token is
// read.
void XmlScanner::parseStartTag(size_t end)
{
    size_t i = m_pos + 1;
    const size_t nameStart = i;
    while (i < end && !isSpace(m_buf[i]) && m_buf[i] != '/')
        ++i;
    if (i == nameStart)
        fail(QStringLiteral("element without a name"));
    const std::string_view qname(m_buf.data() + nameStart, i - nameStart);
    // A slash belonging to a value, as in <a b="x/">, has its quote after it and is not mistaken
    // for the mark of an empty element.
    bool empty = end > m_pos + 1 && m_buf[end - 1] == '/';
    const size_t attrEnd = empty ? end - 1 : end;
    while (i < attrEnd) {
        while (i < attrEnd && isSpace(m_buf[i]))
            ++i;
        if (i >= attrEnd)
            break;
        const size_t an = i;
        while (i < attrEnd && m_buf[i] != '=' && !isSpace(m_buf[i]))
            ++i;
        const std::string_view aname(m_buf.data() + an, i - an);
        while (i < attrEnd && isSpace(m_buf[i]))
            ++i;
        if (i >= attrEnd || m_buf[i] != '=' || aname.empty())
            fail(QStringLiteral("malformed attribute in <%1>").arg(QString::fromUtf8(qname.data(), qsizetype(qname.size()))));
        ++i;
        while (i < attrEnd && isSpace(m_buf[i]))
            ++i;
        if (i >= attrEnd || (m_buf[i] != '"' && m_buf[i] != '\''))
            fail(QStringLiteral("unquoted attribute value"));
        const char q = m_buf[i++];
        const size_t vs = i;
        while (i < attrEnd && m_buf[i] != q)
            ++i;
        if (i >= attrEnd)
            fail(QStringLiteral("unterminated attribute value"));
        // The value is stored undecoded, so attributes that nobody asks for cost no copy.
        // attribute() decodes it on demand.
        m_attributes.emplace_back(localPart(aname), std::string_view(m_buf.data() + vs, i - vs));
        ++i;
    }
    // The stack keeps its own copy of the full name for matching the end tag, and m_name points
    // into that copy, not the buffer.
    m_stack.emplace_back(qname);
    m_name = localPart(std::string_view(m_stack.back()));
    m_emptyElement = empty;
    m_pendingEnd = empty;
}

// Gives the value as written, with references such as &amp; left in. If a name occurs twice the
// first one is returned, and *value is left alone when there is none.
bool XmlScanner::rawAttribute(std::string_view localName, std::string_view *value) const
{
    for (const auto &a : m_attributes) {
        if (a.first == localName) {
            *value = a.second;
            return true;
        }
    }
    return false;
}

bool XmlScanner::attribute(std::string_view localName, std::string *value) const
{
    std::string_view raw;
    if (!rawAttribute(localName, &raw))
        return false;
    value->clear();
    decode(raw, *value, this);
    return true;
}

// A missing attribute gives a null QString and is not an error, so callers can compare the result
// directly. Where the difference from an empty value matters, attribute() tells them apart.
QString XmlScanner::attributeText(std::string_view localName) const
{
    std::string v;
    if (!attribute(localName, &v))
        return QString();
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

// Plain text is returned straight from the buffer. It is decoded into m_text only when it holds a
// reference or a carriage return; in a CDATA section '&' is an ordinary character, so that is
// returned as it is.
std::string_view XmlScanner::text()
{
    if (m_cdata || (m_rawText.find('&') == std::string_view::npos
                    && m_rawText.find('\r') == std::string_view::npos))
        return m_rawText;
    m_text.clear();
    decode(m_rawText, m_text, this);
    return m_text;
}

// To be called right after a StartElement; it consumes everything up to the matching end tag,
// including text in nested elements. The text is appended to out without clearing it, which is how
// readers join several runs, and the size limit counts what out already held.
void XmlScanner::readElementText(std::string &out)
{
    const int level = depth();
    for (;;) {
        const Token t = next();
        if (t == Text) {
            const std::string_view s = text();
            if (qint64(out.size() + s.size()) > m_maxToken)
                throw WorkbookError(ErrorCode::TooLarge, m_part + QStringLiteral(": text too long"));
            out.append(s);
        } else if (t == EndElement && depth() < level) {
            return;
        } else if (t == End) {
            fail(QStringLiteral("truncated"));
        }
    }
}

// Depth marks the matching end as in readElementText. The skipped content still passes through
// next(), so bad nesting inside it is reported.
void XmlScanner::skipElement()
{
    const int level = depth();
    for (;;) {
        const Token t = next();
        if (t == EndElement && depth() < level)
            return;
        if (t == End)
            fail(QStringLiteral("truncated"));
    }
}

// Turns references into characters and line ends into '\n', appending to out. owner may be null;
// it serves just to name the part in the error.
void XmlScanner::decode(std::string_view raw, std::string &out, const XmlScanner *owner)
{
    // Decoding does not lengthen the text, since a reference is longer than the bytes it stands
    // for, so this reservation is enough.
    out.reserve(out.size() + raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r') {
            out += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
            continue;
        }
        if (c != '&') {
            out += c;
            continue;
        }
        const size_t semi = raw.find(';', i + 1);
        // The longest code point, "&#x10FFFF;", has its ';' nine characters after the '&', so
        // twelve leaves room for a few leading zeros. A stray '&' far from any ';' fails here.
        if (semi == std::string_view::npos || semi - i > 12) {
            if (owner)
                owner->fail(QStringLiteral("bad character reference"));
            throw WorkbookError(ErrorCode::Damaged, QStringLiteral("bad character reference"));
        }
        const std::string_view ref = raw.substr(i + 1, semi - i - 1);
        if (ref == "lt")
            out += '<';
        else if (ref == "gt")
            out += '>';
        else if (ref == "amp")
            out += '&';
        else if (ref == "quot")
            out += '"';
        else if (ref == "apos")
            out += '\'';
        else if (ref.size() >= 2 && ref[0] == '#') {
            char32_t cp = 0;
            const bool hex = ref[1] == 'x' || ref[1] == 'X';
            // At least one digit must follow "#" or "#x". For "#x41" the loop below computes 4,
            // then 4 * 16 + 1 = 65, the letter A.
            bool ok = ref.size() > (hex ? 2u : 1u);
            for (size_t k = hex ? 2 : 1; ok && k < ref.size(); ++k) {
                const char d = ref[k];
                int v = -1;
                if (d >= '0' && d <= '9')
                    v = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    v = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    v = d - 'A' + 10;
                ok = v >= 0;
                cp = cp * (hex ? 16 : 10) + char32_t(std::max(v, 0));
                // Stopping as soon as the value leaves the Unicode range also keeps cp from
                // overflowing on further digits.
                if (cp > 0x10FFFF)
                    ok = false;
            }
            // Zero is not a legal XML character, and surrogates are halves of a UTF-16 pair that
            // have no UTF-8 form.
            if (!ok || cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) {
                if (owner)
                    owner->fail(QStringLiteral("bad character reference"));
                throw WorkbookError(ErrorCode::Damaged, QStringLiteral("bad character reference"));
            }
            appendUtf8(out, cp);
        } else {
            // only the predefined entities exist: nothing is ever looked up elsewhere
            if (owner)
                owner->fail(QStringLiteral("unknown entity &%1;").arg(QString::fromUtf8(ref.data(), qsizetype(ref.size()))));
            throw WorkbookError(ErrorCode::Damaged, QStringLiteral("unknown entity"));
        }
        // Continues behind the ';' once the loop adds one. The decoded character is not scanned
        // again, so "&amp;lt;" gives the text "&lt;".
        i = semi;
    }
}

} // namespace wb
