/*
 * Turns the rows of a source into a cross table of sums and counts. The field list says which
 * fields form rows, columns and data, which are hidden and which values are excluded; its order
 * gives the nesting of the levels. layout() recomputes everything from the source on each call: it
 * filters the rows, accumulates totals for every group, emits headers according to the expansion
 * state and fills the cells. Setters change state only, so a new layout() is needed to see their
 * effect. After a change of source, syncFields() or rebuildFields() brings the field list in line.
 */
#include "platform/ui/pivotmodel.h"

#include "platform/ui/languagemanager.h"
#include "platform/ui/pivotsource.h"

#include <algorithm>
#include <map>
#include <memory>

namespace ui {

namespace {
const ResourceString rsGrandTotal("@Pivot.GrandTotal", "Total général");
const ResourceString rsTotal("@Pivot.Total", "Total %s");

// Joins the parts of a path in a key, so that "a","bc" and "ab","c" give different keys. Values
// are expected not to contain it.
const QChar Separator(0x1f);
} // namespace

// One distinct value at one level of the row or column fields; its children are the values found
// below it. The root stands for the whole area and has no value.
struct PivotModel::Node
{
    QString value;
    std::map<QString, std::unique_ptr<Node>> children;
};

PivotModel::PivotModel() = default;
PivotModel::~PivotModel() = default;

QString PivotModel::grandTotalText()
{
    return rsGrandTotal;
}

QString PivotModel::totalText(const QString &value)
{
    QString text = rsTotal;
    // The placeholder is replaced by the group's value: "Nord" gives "Total Nord" in French.
    return text.replace(QLatin1String("%s"), value);
}

void PivotModel::setSource(const PivotSource *source)
{
    m_source = source;
}

// Drops fields the source no longer has and appends new ones, while fields known by name keep
// their area, order, summary and exclusions. Without a source or without source fields, the list
// is emptied.
void PivotModel::syncFields()
{
    if (!m_source || m_source->fieldCount() == 0) {
        m_fields.clear();
        return;
    }
    QSet<QString> names;
    for (int f = 0; f < m_source->fieldCount(); ++f)
        names.insert(m_source->fieldName(f));
    m_fields.erase(
        std::remove_if(m_fields.begin(), m_fields.end(),
                       [&names](const Field &field) { return !names.contains(field.name); }),
        m_fields.end());
    for (int f = 0; f < m_source->fieldCount(); ++f) {
        const QString name = m_source->fieldName(f);
        if (fieldIndex(name) >= 0)
            continue;
        Field field;
        field.name = name;
        field.caption = m_source->fieldCaption(f);
        field.visible = m_source->isFieldVisible(f);
        // Numeric fields start out summed; others can only be counted sensibly.
        field.summary = m_source->isFieldNumeric(f) ? Summary::Sum : Summary::Count;
        m_fields.append(field);
    }
}

// Unlike syncFields(), this discards the user's arrangement and the expansion state and starts
// again from the source.
void PivotModel::rebuildFields()
{
    m_fields.clear();
    m_levelDefault.clear();
    m_pathState.clear();
    syncFields();
}

int PivotModel::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name == name)
            return i;
    }
    return -1;
}

QList<int> PivotModel::areaFields(Area area) const
{
    QList<int> list;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].area == area)
            list.append(i);
    }
    return list;
}

QList<int> PivotModel::visibleArea(Area area) const
{
    QList<int> list;
    for (int i : areaFields(area)) {
        if (m_fields[i].visible)
            list.append(i);
    }
    return list;
}

// `position` is the place among the area's other fields; a negative or too large one puts the
// field last. With A and C in rows and B in columns, moving B to rows at 1 gives A, B, C.
void PivotModel::moveField(const QString &name, Area area, int position)
{
    const int from = fieldIndex(name);
    if (from < 0)
        return;
    // Taken out before the area is listed, so the field does not count itself and the indexes
    // match the shortened list.
    Field field = m_fields.takeAt(from);
    field.area = area;
    // The position counts among the area's fields; the list keeps the areas' orders.
    const QList<int> others = areaFields(area);
    // The end of the whole list is also the end of the area, because an area's order is its
    // fields' relative order.
    int at = int(m_fields.size());
    if (position >= 0 && position < others.size())
        at = others[position];
    m_fields.insert(at, field);
    // Levels and paths refer to the old nesting, so the stored expansion state no longer applies.
    m_pathState.clear();
    m_levelDefault.clear();
}

void PivotModel::setSummary(const QString &name, Summary summary)
{
    const int i = fieldIndex(name);
    if (i >= 0)
        m_fields[i].summary = summary;
}

void PivotModel::setFieldVisible(const QString &name, bool visible)
{
    const int i = fieldIndex(name);
    if (i >= 0)
        m_fields[i].visible = visible;
}

void PivotModel::setExcluded(const QString &name, const QSet<QString> &excluded)
{
    const int i = fieldIndex(name);
    if (i >= 0)
        m_fields[i].excluded = excluded;
}

// Distinct texts of a source field, sorted with the empty one first. Exclusions are not applied,
// so values already excluded are listed as well.
QStringList PivotModel::fieldValues(const QString &name) const
{
    QStringList values;
    if (!m_source)
        return values;
    int field = -1;
    for (int f = 0; f < m_source->fieldCount(); ++f) {
        if (m_source->fieldName(f) == name)
            field = f;
    }
    if (field < 0)
        return values;
    QSet<QString> seen;
    for (int r = 0; r < m_source->rowCount(); ++r) {
        const QString text = m_source->text(r, field);
        if (!seen.contains(text)) {
            seen.insert(text);
            values.append(text);
        }
    }
    const bool numeric = m_source->isFieldNumeric(field);
    std::sort(values.begin(), values.end(), [numeric](const QString &a, const QString &b) {
        // Numbers compare by value, which puts 9 before 10; empty texts are handled below because
        // they have no number.
        if (numeric && !a.isEmpty() && !b.isEmpty())
            return a.toDouble() < b.toDouble();
        if (a.isEmpty() != b.isEmpty())
            return a.isEmpty();
        return a.localeAwareCompare(b) < 0;
    });
    return values;
}

QString PivotModel::stateKey(Area area, const QStringList &path) const
{
    // The form is "area:length:values". The length separates an empty path from a path holding one
    // empty value, and the leading area is what expandAll() and collapseAll() match on.
    return QStringLiteral("%1:%2:").arg(int(area)).arg(path.size()) + path.join(Separator);
}

// The first answer wins: the `all` override, then what was set for this very path, then the
// default of its level, and otherwise open.
bool PivotModel::expandedFor(Area area, int level, const QStringList &path, bool all) const
{
    if (all)
        return true;
    const auto said = m_pathState.constFind(stateKey(area, path));
    if (said != m_pathState.constEnd())
        return said.value();
    return m_levelDefault.value(QStringLiteral("%1:%2").arg(int(area)).arg(level), true);
}

void PivotModel::setExpanded(Area area, const QStringList &path, bool expanded)
{
    m_pathState.insert(stateKey(area, path), expanded);
}

bool PivotModel::isExpanded(Area area, const QStringList &path) const
{
    // A path with one value belongs to level 0, one with two values to level 1, and so on.
    return expandedFor(area, int(path.size()) - 1, path, false);
}

void PivotModel::expandAll()
{
    for (Area area : {Area::Row, Area::Column}) {
        const QList<int> fields = visibleArea(area);
        // The innermost level is left out, since it has no groups beneath it to open.
        for (int level = 0; level + 1 < fields.size(); ++level)
            m_levelDefault.insert(QStringLiteral("%1:%2").arg(int(area)).arg(level), true);
        // States set for single paths take precedence over level defaults, so they are removed for
        // the defaults to show.
        m_pathState.removeIf([area](const QHash<QString, bool>::iterator &it) {
            return it.key().startsWith(QString::number(int(area)) + QLatin1Char(':'));
        });
    }
}

void PivotModel::collapseAll()
{
    for (Area area : {Area::Row, Area::Column}) {
        const QList<int> fields = visibleArea(area);
        for (int level = 0; level + 1 < fields.size(); ++level)
            m_levelDefault.insert(QStringLiteral("%1:%2").arg(int(area)).arg(level), false);
        // As in expandAll(), a path opened by hand would otherwise stay open.
        m_pathState.removeIf([area](const QHash<QString, bool>::iterator &it) {
            return it.key().startsWith(QString::number(int(area)) + QLatin1Char(':'));
        });
    }
}

// With `allExpanded` the stored expansion state is ignored but not changed. Without a source the
// result is empty.
PivotModel::Layout PivotModel::layout(bool allExpanded) const
{
    Layout out;
    if (!m_source)
        return out;
    QHash<QString, int> sourceField;
    for (int f = 0; f < m_source->fieldCount(); ++f)
        sourceField.insert(m_source->fieldName(f), f);
    // Maps a model field to its source column by name, or -1 when the source lacks it; callers
    // treat such a field as empty text or skip it.
    const auto source = [&](int field) { return sourceField.value(m_fields[field].name, -1); };
    const QList<int> rowFields = visibleArea(Area::Row);
    const QList<int> columnFields = visibleArea(Area::Column);
    const QList<int> data = visibleArea(Area::Data);
    QList<int> filtered;
    for (int i = 0; i < m_fields.size(); ++i) {
        // Exclusions count whatever the field's area or visibility, so a hidden field can still
        // filter rows.
        if (!m_fields[i].excluded.isEmpty() && source(i) >= 0)
            filtered.append(i);
    }
    const auto numeric = [&](int field) {
        return source(field) >= 0 && m_source->isFieldNumeric(source(field));
    };

    // Every prefix of a row's row path with every prefix of its column path.
    QHash<QString, Aggregate> totals;
    Node rowRoot;
    Node columnRoot;
    // Builds the key from the first `r` row values and the first `c` column values. Writing the
    // counts in keeps a grand total (0 values) apart from a group whose single value is empty.
    // Filling and lookup must both use this function.
    const auto keyOf = [](const QStringList &rows, int r, const QStringList &columns, int c) {
        return QString::number(r) + QLatin1Char(':') + rows.mid(0, r).join(Separator) +
               QChar(0x1e) + QString::number(c) + QLatin1Char(':') +
               columns.mid(0, c).join(Separator);
    };
    QStringList rowPath;
    QStringList columnPath;
    for (int r = 0; r < m_source->rowCount(); ++r) {
        bool pass = true;
        for (int f : filtered) {
            if (m_fields[f].excluded.contains(m_source->text(r, source(f)))) {
                pass = false;
                break;
            }
        }
        if (!pass)
            continue;
        rowPath.clear();
        columnPath.clear();
        // The trees grow from rows that passed the filter, so a value whose rows are all excluded
        // gets no header.
        Node *node = &rowRoot;
        for (int f : rowFields) {
            const QString text = source(f) >= 0 ? m_source->text(r, source(f)) : QString();
            rowPath.append(text);
            auto &child = node->children[text];
            if (!child) {
                child = std::make_unique<Node>();
                child->value = text;
            }
            node = child.get();
        }
        node = &columnRoot;
        for (int f : columnFields) {
            const QString text = source(f) >= 0 ? m_source->text(r, source(f)) : QString();
            columnPath.append(text);
            auto &child = node->children[text];
            if (!child) {
                child = std::make_unique<Node>();
                child->value = text;
            }
            node = child.get();
        }
        // Adds the row to each group it belongs to, at all depths, including the empty prefixes
        // used by grand totals. Two row fields and one column field give 3 x 2 = 6 aggregates per
        // source row. Closed groups and subtotals can then be read directly, without adding up
        // cells.
        for (int rp = 0; rp <= rowPath.size(); ++rp) {
            for (int cp = 0; cp <= columnPath.size(); ++cp) {
                Aggregate &a = totals[keyOf(rowPath, rp, columnPath, cp)];
                // A new aggregate has no slots yet; it gets one sum and one count per visible data
                // field.
                if (a.sum.empty()) {
                    a.sum.assign(size_t(data.size()), 0.0);
                    a.count.assign(size_t(data.size()), 0);
                }
                for (int d = 0; d < data.size(); ++d) {
                    const int field = source(data[d]);
                    // Nulls are neither counted nor summed, so a group holding nothing else ends
                    // up with a blank cell instead of 0.
                    if (field < 0 || m_source->isNull(r, field))
                        continue;
                    // Counted for sums too: the count later tells whether the cell has anything to
                    // show.
                    ++a.count[size_t(d)];
                    double value = 0;
                    if (m_fields[data[d]].summary == Summary::Sum &&
                        m_source->number(r, field, value))
                        a.sum[size_t(d)] += value;
                }
            }
        }
    }

    // The headers of an area, its groups opened or closed.
    const auto emitHeaders = [&](Area area, const QList<int> &fields, const Node &root,
                                 QList<Header> &headers) {
        // A std::function, because the lambda calls itself. It goes depth first and writes a
        // group's header, then its children, then its total. With Nord open over A and B, and Sud
        // closed, the order is Nord, A, B, Total Nord, Sud.
        std::function<void(const Node &, int, const QStringList &)> walk =
            [&](const Node &node, int level, const QStringList &path) {
                std::vector<const Node *> children;
                for (const auto &[text, child] : node.children)
                    children.push_back(child.get());
                const bool isNumber = numeric(fields[level]);
                // The map orders texts by character code; display order is empty first, then by
                // number for numeric fields or by the locale's rules for the rest.
                std::sort(children.begin(), children.end(),
                          [isNumber](const Node *a, const Node *b) {
                              if (a->value.isEmpty() != b->value.isEmpty())
                                  return a->value.isEmpty();
                              if (isNumber)
                                  return a->value.toDouble() < b->value.toDouble();
                              return a->value.localeAwareCompare(b->value) < 0;
                          });
                for (const Node *child : children) {
                    QStringList p = path;
                    p.append(child->value);
                    Header h;
                    h.path = p;
                    h.text = child->value;
                    h.level = level;
                    // The innermost level has nothing to open, so it becomes a plain header.
                    if (level + 1 == fields.size()) {
                        headers.append(h);
                        continue;
                    }
                    h.expandable = true;
                    h.expanded = expandedFor(area, level, p, allExpanded);
                    // A closed group is emitted as a single line, and its path finds the aggregate
                    // of everything below it.
                    if (!h.expanded) {
                        headers.append(h);
                        continue;
                    }
                    // An open group's header is a caption only; its figures appear in its children
                    // and, with subtotals on, in the total after them.
                    h.hasValues = false;
                    headers.append(h);
                    walk(*child, level + 1, p);
                    if (m_subtotals) {
                        Header total;
                        // The total shares the group's path and so reads the same aggregate the
                        // closed header would.
                        total.path = p;
                        total.text = totalText(child->value);
                        total.level = level;
                        total.isTotal = true;
                        headers.append(total);
                    }
                }
            };
        Header grand;
        // The path stays empty, which addresses the aggregate over all values of this area.
        grand.text = grandTotalText();
        grand.level = -1;
        grand.isGrandTotal = true;
        // An area without fields still needs one line to carry figures, so the grand total is
        // emitted even when grand totals are switched off. It also keeps walk() from reading a
        // field that does not exist.
        if (fields.isEmpty()) {
            headers.append(grand);
            return;
        }
        walk(root, 0, {});
        if (m_grandTotals)
            headers.append(grand);
    };
    emitHeaders(Area::Row, rowFields, rowRoot, out.rows);
    QList<Header> columnHeads;
    emitHeaders(Area::Column, columnFields, columnRoot, columnHeads);
    for (const Header &head : std::as_const(columnHeads)) {
        // Captions of open groups take no column of their own; the full path in the column text
        // names the group instead.
        if (!head.hasValues)
            continue;
        // Each head is repeated per data field: 3 heads with 2 data fields give 6 columns, with
        // data indexes 0, 1, 0, 1, 0, 1. Without data fields a head still gives one column, marked
        // -1.
        const int count = data.isEmpty() ? 1 : int(data.size());
        for (int d = 0; d < count; ++d) {
            Header column = head;
            // A path of 2024 and T1 reads "2024 / T1"; the data field's caption is appended when
            // several data fields need telling apart.
            QString text = head.isTotal || head.isGrandTotal
                               ? head.text
                               : head.path.join(QStringLiteral(" / "));
            if (columnFields.isEmpty() && !data.isEmpty()) {
                // Without column fields the columns are the data fields themselves.
                text = m_fields[data[d]].caption;
                // These columns stand for data fields, so they are not marked as grand totals;
                // their empty path still reads the totals.
                column.isGrandTotal = false;
            } else if (data.size() > 1)
                text += QStringLiteral(" - ") + m_fields[data[d]].caption;
            column.text = text;
            out.columns.append(column);
            out.columnData.append(data.isEmpty() ? -1 : d);
        }
    }
    // Cells start as zero and not present; the separate flag distinguishes a real zero from a cell
    // without data.
    out.values.assign(size_t(out.rows.size()), std::vector<double>(size_t(out.columns.size())));
    out.present.assign(size_t(out.rows.size()), std::vector<char>(size_t(out.columns.size())));
    for (int r = 0; r < out.rows.size(); ++r) {
        const Header &row = out.rows[r];
        if (!row.hasValues)
            continue;
        for (int c = 0; c < out.columns.size(); ++c) {
            const int d = out.columnData[c];
            if (d < 0)
                continue;
            const Header &column = out.columns[c];
            // The whole paths serve as prefixes here, so leaves, closed groups, subtotals and
            // grand totals are looked up in the same way.
            const auto found = totals.constFind(
                keyOf(row.path, int(row.path.size()), column.path, int(column.path.size())));
            // A pair of groups that never meets in the source has no aggregate, and one with only
            // nulls has a zero count; both stay blank.
            if (found == totals.constEnd() || found->count[size_t(d)] == 0)
                continue;
            const bool isCount = m_fields[data[d]].summary == Summary::Count;
            out.values[size_t(r)][size_t(c)] =
                isCount ? double(found->count[size_t(d)]) : found->sum[size_t(d)];
            out.present[size_t(r)][size_t(c)] = 1;
        }
    }
    return out;
}

// Gives an empty text for an index out of range or a cell without data.
QString PivotModel::valueText(const Layout &layout, int row, int column) const
{
    if (row < 0 || row >= layout.rows.size() || column < 0 || column >= layout.columns.size() ||
        !layout.present[size_t(row)][size_t(column)])
        return QString();
    const double value = layout.values[size_t(row)][size_t(column)];
    // Whole values below 1e15 in size are written without decimals: 1200 gives "1200", while 12.5
    // gives "12.50".
    if (value == double(qint64(value)) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'f', 2);
}

} // namespace ui
