#include "platform/workbook/stylepatch.h"

#include "platform/workbook/workbookerror.h"
#include "platform/workbook/xmltag.h"

namespace wb {

namespace {

const char Part[] = "styles";

// The font with <b/> and <color indexed="10"/> in place of its own weight and colour.
QByteArray highlightedFont(const QByteArray &font, const QByteArray &prefix)
{
    const XmlTag open = XmlTag::next(font, 0, Part);
    QByteArray body;
    if (open.kind == XmlTag::Start) {
        qsizetype pos = open.end;
        qsizetype copied = open.end;
        for (;;) {
            const XmlTag tag = XmlTag::next(font, pos, Part);
            if (tag.isNull() || (tag.kind == XmlTag::End && tag.qualifiedName == open.qualifiedName)) {
                body += font.mid(copied, (tag.isNull() ? font.size() : tag.begin) - copied);
                break;
            }
            if (tag.kind != XmlTag::End && (tag.is("b") || tag.is("color"))) {
                const qsizetype end = XmlTag::elementEnd(font, tag, Part);
                body += font.mid(copied, tag.begin - copied);
                copied = end;
                pos = end;
                continue;
            }
            pos = tag.end;
        }
    }
    QByteArray openText = font.mid(open.begin, open.end - open.begin);
    if (open.kind == XmlTag::Empty) {
        openText.chop(2);
        openText += ">";
    }
    return openText + "<" + prefix + "b/><" + prefix + "color indexed=\"10\"/>" + body + "</"
           + open.qualifiedName + ">";
}

} // namespace

StylePatch::StylePatch(const QByteArray &stylesXml)
    : m_xml(stylesXml)
{
    XmlTag fonts, cellXfs;
    for (qsizetype pos = 0;;) {
        const XmlTag tag = XmlTag::next(m_xml, pos, Part);
        if (tag.isNull())
            break;
        if (tag.opens("fonts") && fonts.isNull()) {
            fonts = tag;
            const qsizetype end = XmlTag::elementEnd(m_xml, tag, Part);
            for (qsizetype p = tag.end; p < end;) {
                const XmlTag font = XmlTag::next(m_xml, p, Part);
                if (font.isNull() || font.begin >= end)
                    break;
                if (font.opens("font")) {
                    const qsizetype fontEnd = XmlTag::elementEnd(m_xml, font, Part);
                    if (m_fontCount == 0)
                        m_font0 = m_xml.mid(font.begin, fontEnd - font.begin);
                    ++m_fontCount;
                    p = fontEnd;
                    continue;
                }
                if (font.closes("fonts"))
                    m_fontsEnd = font.begin;
                p = font.end;
            }
            pos = end;
            continue;
        }
        if (tag.opens("cellXfs") && cellXfs.isNull()) {
            cellXfs = tag;
            const qsizetype end = XmlTag::elementEnd(m_xml, tag, Part);
            for (qsizetype p = tag.end; p < end;) {
                const XmlTag xf = XmlTag::next(m_xml, p, Part);
                if (xf.isNull() || xf.begin >= end)
                    break;
                if (xf.opens("xf")) {
                    const qsizetype xfEnd = XmlTag::elementEnd(m_xml, xf, Part);
                    m_xfs << m_xml.mid(xf.begin, xfEnd - xf.begin);
                    p = xfEnd;
                    continue;
                }
                if (xf.closes("cellXfs"))
                    m_cellXfsEnd = xf.begin;
                p = xf.end;
            }
            pos = end;
            continue;
        }
        pos = tag.end;
    }
    if (fonts.isNull() || fonts.kind == XmlTag::Empty || m_fontCount == 0 || m_fontsEnd < 0)
        throw WorkbookError(ErrorCode::Damaged, QStringLiteral("styles: no font to copy"));
    if (cellXfs.isNull() || cellXfs.kind == XmlTag::Empty || m_xfs.isEmpty() || m_cellXfsEnd < 0)
        throw WorkbookError(ErrorCode::Damaged, QStringLiteral("styles: no cell format to copy"));
    if (cellXfs.begin < fonts.begin)
        throw WorkbookError(ErrorCode::Damaged, QStringLiteral("styles: cell formats before fonts"));
    m_prefix = fonts.prefix();
    m_fontsTag = m_xml.mid(fonts.begin, fonts.end - fonts.begin);
    m_fontsTagBegin = fonts.begin;
    m_cellXfsTag = m_xml.mid(cellXfs.begin, cellXfs.end - cellXfs.begin);
    m_cellXfsTagBegin = cellXfs.begin;
}

int StylePatch::highlighted(int xf)
{
    if (xf < 0 || xf >= m_xfs.size())
        xf = 0;
    const auto known = m_copies.constFind(xf);
    if (known != m_copies.constEnd())
        return *known;
    const QByteArray &original = m_xfs.at(xf);
    const XmlTag open = XmlTag::next(original, 0, Part);
    QByteArray openText = original.left(open.end);
    openText = XmlTag::withAttribute(openText, "fontId", QByteArray::number(m_fontCount));
    openText = XmlTag::withAttribute(openText, "applyFont", "1");
    const QByteArray copy = openText + original.mid(open.end);
    const int index = int(m_xfs.size() + m_added.size());
    m_added << copy;
    m_copies.insert(xf, index);
    return index;
}

QByteArray StylePatch::result() const
{
    if (m_added.isEmpty())
        return m_xml;
    QByteArray countText;
    QByteArray out;
    // the part in order: fonts tag, fonts, new font, ... cellXfs tag, formats, new formats
    out += m_xml.left(m_fontsTagBegin);
    {
        const XmlTag tag = XmlTag::next(m_fontsTag, 0, Part);
        QByteArray text = m_fontsTag;
        if (tag.attribute(m_fontsTag, "count", &countText))
            text = XmlTag::withAttribute(text, "count", QByteArray::number(m_fontCount + 1));
        out += text;
    }
    const qsizetype fontsTagEnd = m_fontsTagBegin + m_fontsTag.size();
    out += m_xml.mid(fontsTagEnd, m_fontsEnd - fontsTagEnd);
    out += highlightedFont(m_font0, m_prefix);
    out += m_xml.mid(m_fontsEnd, m_cellXfsTagBegin - m_fontsEnd);
    {
        const XmlTag tag = XmlTag::next(m_cellXfsTag, 0, Part);
        QByteArray text = m_cellXfsTag;
        if (tag.attribute(m_cellXfsTag, "count", &countText))
            text = XmlTag::withAttribute(text, "count",
                                         QByteArray::number(m_xfs.size() + m_added.size()));
        out += text;
    }
    const qsizetype cellXfsTagEnd = m_cellXfsTagBegin + m_cellXfsTag.size();
    out += m_xml.mid(cellXfsTagEnd, m_cellXfsEnd - cellXfsTagEnd);
    for (const QByteArray &xf : m_added)
        out += xf;
    out += m_xml.mid(m_cellXfsEnd);
    return out;
}

} // namespace wb
