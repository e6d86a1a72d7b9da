#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace wb {

// One value written into a cell of a worksheet, 0-based row and column. `highlight` gives the
// cell the highlighted copy of its own format (bold, red); otherwise it keeps its format.
struct CellWrite
{
    int row = 0;
    int column = 0;
    bool isText = false;
    double number = 0;
    QString text;
    bool highlight = false;
};

// Byte-level edits of the parts of an .xlsx package: everything outside what they change is
// copied as it was.
namespace xlsxpatch {

// "A1" for row 0, column 0.
QString cellReference(int row, int column);
// Parses "AB12" into 0-based row and column; false for anything else.
bool parseReference(const QByteArray &reference, int *row, int *column);
// A number in the shortest form that reads back to the same double; raises for NaN and
// infinities, which a cell cannot hold.
QByteArray numberText(double value);
// Text escaped for element content.
QByteArray escapeText(const QString &text);

// The worksheet part with the written cells in place: a written cell replaces the cell at its
// position (a formula and its cached value dropped), or is inserted in column order, its row
// inserted in row order when absent; <dimension ref> is widened to cover them. Later writes to
// the same cell win. `highlightStyle` turns a cell's own format index (0 when it has none)
// into the index of its highlighted copy. The references of overwritten formulas are appended
// to `removedFormulas`. Raises WorkbookError (Damaged) on a part it cannot follow and
// (Unsupported) when a written cell anchors a shared or array formula of other cells.
QByteArray patchSheet(const QByteArray &sheetXml, std::vector<CellWrite> writes,
                      const std::function<int(int)> &highlightStyle,
                      QStringList *removedFormulas);

// The calculation chain without the entries of `refs` on the sheet whose sheetId is
// `sheetId`; the sheet index that an entry inherits from the one before it is kept right.
// `remaining` receives the number of entries left.
QByteArray removeCalcChainEntries(const QByteArray &calcChainXml, const QByteArray &sheetId,
                                  const QSet<QString> &refs, int *remaining);

// The part without the empty elements named `localName` whose attribute `attribute` equals
// `value` (a relationship, a content-type override), with the whitespace that preceded each.
QByteArray removeElements(const QByteArray &xml, const char *localName, const char *attribute,
                          const QByteArray &value, const char *partName);

} // namespace xlsxpatch

} // namespace wb
