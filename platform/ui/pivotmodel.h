#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace ui {

class PivotSource;

// A pivot table over the rows of a PivotSource, without widgets: fields in the filter, row,
// column and data areas; the data fields summed or counted for every combination of the row
// and column fields' values; groups of the row and column areas opened and closed; subtotals
// and grand totals switched on and off. layout() gives the table as it shows, header texts,
// values and all, for the view and for the exports.
class PivotModel
{
public:
    enum class Area { Filter, Row, Column, Data };
    enum class Summary { Sum, Count };

    struct Field
    {
        QString name; // the source field's name
        QString caption;
        Area area = Area::Filter;
        bool visible = true;
        Summary summary = Summary::Sum;
        QSet<QString> excluded; // header texts the filter leaves out
    };

    // One row or column header of the layout.
    struct Header
    {
        QStringList path; // the values of the area's fields down to this header
        QString text;     // what the header shows
        int level = 0;    // the field's position in its area (-1 for the grand total)
        bool isTotal = false;
        bool isGrandTotal = false;
        bool expandable = false; // a field that is not the innermost of its area
        bool expanded = false;
        bool hasValues = true; // false for the heading of an opened group
    };

    struct Layout
    {
        QList<Header> rows;
        QList<Header> columns; // one per column path and data field
        QList<int> columnData; // the data field (index into dataFields()) of each column
        // values[row][column]; present[row][column] false where no source row contributed.
        std::vector<std::vector<double>> values;
        std::vector<std::vector<char>> present;
    };

    PivotModel();
    ~PivotModel();

    // The rows (not owned); the fields are kept by name, see syncFields().
    void setSource(const PivotSource *source);
    const PivotSource *source() const { return m_source; }
    // Fields whose source field is gone are removed; every source field without one gets one
    // in the filter area, visible when the source field is visible. No source: no fields.
    void syncFields();
    // Every field removed and made again from the source.
    void rebuildFields();

    const QList<Field> &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const;
    // The fields of an area in their order (indexes into fields()).
    QList<int> areaFields(Area area) const;
    QList<int> dataFields() const { return areaFields(Area::Data); }
    // Puts a field in an area at a position (-1: at the end).
    void moveField(const QString &name, Area area, int position = -1);
    void setSummary(const QString &name, Summary summary);
    void setFieldVisible(const QString &name, bool visible);
    void setExcluded(const QString &name, const QSet<QString> &excluded);
    // The distinct header texts of a field over all rows, sorted.
    QStringList fieldValues(const QString &name) const;

    // Subtotals of the row and column groups, together.
    void setSubtotalsVisible(bool visible) { m_subtotals = visible; }
    bool subtotalsVisible() const { return m_subtotals; }
    // The row and column grand totals, together.
    void setGrandTotalsVisible(bool visible) { m_grandTotals = visible; }
    bool grandTotalsVisible() const { return m_grandTotals; }

    // Every visible field of the row and column areas except the innermost of its area:
    // all its groups opened / closed.
    void expandAll();
    void collapseAll();
    void setExpanded(Area area, const QStringList &path, bool expanded);
    bool isExpanded(Area area, const QStringList &path) const;

    // The table as it shows; with allExpanded every group opened.
    Layout layout(bool allExpanded = false) const;
    // The text of a value of a data field ("" where absent).
    QString valueText(const Layout &layout, int row, int column) const;

    // Header texts: "Total général", "Total" and the caption of a count.
    static QString grandTotalText();
    static QString totalText(const QString &value);

private:
    struct Node;
    struct Aggregate
    {
        std::vector<double> sum;
        std::vector<qint64> count;
    };
    QString stateKey(Area area, const QStringList &path) const;
    bool expandedFor(Area area, int level, const QStringList &path, bool all) const;
    QList<int> visibleArea(Area area) const;

    const PivotSource *m_source = nullptr;
    QList<Field> m_fields;
    bool m_subtotals = true;
    bool m_grandTotals = true;
    // Per area and level: whether groups are open unless said otherwise; per path: said.
    QHash<QString, bool> m_levelDefault;
    QHash<QString, bool> m_pathState;
};

} // namespace ui
