#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

namespace wb {

// The highlighted cell formats added to a workbook's style part: one font, a copy of font 0
// made bold and red (colour index 10 of the palette), and for each cell format a written cell
// had, one copy of that <xf> with the new font, its number format, fill, border and alignment
// kept. Formats are added only when asked for, each once.
class StylePatch
{
public:
    // Reads the counts of the style part; raises WorkbookError (Damaged) when it has no fonts or
    // cell formats to copy.
    explicit StylePatch(const QByteArray &stylesXml);

    // The index of the highlighted copy of cell format `xf` (an index out of range counts as 0).
    int highlighted(int xf);
    bool changed() const { return !m_added.isEmpty(); }
    // The style part with the font and the formats added and the counts updated.
    QByteArray result() const;

private:
    QByteArray m_xml;
    qsizetype m_fontsEnd = -1;      // offset of </fonts>
    QByteArray m_fontsTag;          // the fonts start tag as it stands
    qsizetype m_fontsTagBegin = -1;
    int m_fontCount = 0;
    QByteArray m_font0;
    qsizetype m_cellXfsEnd = -1;    // offset of </cellXfs>
    QByteArray m_cellXfsTag;
    qsizetype m_cellXfsTagBegin = -1;
    QList<QByteArray> m_xfs;        // the cell formats as they stand
    QByteArray m_prefix;
    QHash<int, int> m_copies;       // original format -> its copy
    QList<QByteArray> m_added;
};

} // namespace wb
