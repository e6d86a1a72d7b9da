/*
 * Turns the rows of a RowSource into the list a grid shows: filtered, sorted, grouped and
 * totalled. buildView() is the centre: filterRows() fills m_view with source row numbers, then
 * sortAndGroup() orders them and cuts them into GroupNodes, which are ranges of m_view. Changes of
 * sort, filter, grouping or source end there, while a single changed, inserted or removed row is
 * patched in place. Rows are named by source row unless a name says view row; viewRowOf()
 * converts. Field numbers, compiled conditions, totals and view positions are caches, dropped or
 * redone when what they depend on changes.
 */
#include "platform/grid/gridview.h"

#include "platform/grid/rowsource.h"
#include "platform/ui/languagemanager.h"
#include "platform/value/datetext.h"
#include "platform/value/numbertext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <unordered_map>

namespace grid {

namespace {

const ui::ResourceString FilterAnd("@Grid.FilterAnd", "ET");

// Texts sort as a reader expects: letters without regard to case or accents ("Été" with the
// E's), then, between texts equal that way, by their characters' codes, so that the order
// is total. ASCII is compared without decoding.
char32_t primaryWeight(char32_t cp)
{
    if (cp < 0x80)
        return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
    // Built once, on first use. A letter's decomposition starts with its base letter: É (0xC9)
    // gives E and an acute accent, so its entry is e (0x65), the weight of a plain e. Characters
    // without a decomposition only lose their case.
    static const std::vector<char32_t> latin = [] {
        std::vector<char32_t> table(0x250);
        for (char32_t c = 0; c < 0x250; ++c) {
            const QChar ch(static_cast<char16_t>(c));
            const QString decomposition = ch.decomposition();
            QChar base = decomposition.isEmpty() ? ch : decomposition.at(0);
            table[c] = base.toLower().unicode();
        }
        return table;
    }();
    if (cp < 0x250)
        return latin[cp];
    // Above the table only case is folded, not accents. QChar holds 16 bits, hence the limit;
    // higher codes are their own weight.
    if (cp <= 0xffff)
        return QChar(static_cast<char16_t>(cp)).toLower().unicode();
    return cp;
}

// Reads one code point of UTF-8 at `i` (advancing it); bad bytes read as themselves.
inline char32_t nextUtf8(const unsigned char *s, int length, int &i)
{
    // The first byte tells how many bytes follow and how many of its own bits count. For C3 A9,
    // extra is 1, C3 leaves 3, and (3 << 6) | 0x29 gives 0xE9, é. Each call consumes at least one
    // byte, so the loops over a text end even on bad bytes.
    const unsigned char c = s[i++];
    if (c < 0x80)
        return c;
    int extra = c >= 0xf0 ? 3 : (c >= 0xe0 ? 2 : (c >= 0xc0 ? 1 : 0));
    char32_t cp = extra == 3 ? (c & 0x07) : (extra == 2 ? (c & 0x0f) : (c & 0x1f));
    if (extra == 0)
        return c;
    // Stops at the end of the text or at a byte that continues nothing, so a cut sequence gives
    // the bits read so far and does not swallow the character after it.
    while (extra-- > 0 && i < length && (s[i] & 0xc0) == 0x80)
        cp = (cp << 6) | (s[i++] & 0x3f);
    return cp;
}

// Weights decide first. The first pair of characters that differ only by case or accent is noted
// in tie, which counts only if nothing else differs. Ete and Été have equal weights throughout, so
// tie decides: E (0x45) is below É (0xC9) and Ete comes first.
int compareUtf8(const char *a, int la, const char *b, int lb)
{
    const auto *ua = reinterpret_cast<const unsigned char *>(a);
    const auto *ub = reinterpret_cast<const unsigned char *>(b);
    int i = 0, j = 0;
    int tie = 0;
    while (i < la && j < lb) {
        const char32_t ca = nextUtf8(ua, la, i);
        const char32_t cb = nextUtf8(ub, lb, j);
        if (ca == cb)
            continue;
        const char32_t wa = primaryWeight(ca);
        const char32_t wb = primaryWeight(cb);
        if (wa != wb)
            return wa < wb ? -1 : 1;
        if (tie == 0)
            tie = ca < cb ? -1 : 1;
    }
    // A text that begins the other comes first, before tie is looked at: été sorts before etes
    // although é has the higher code.
    if (i < la || j < lb)
        return i < la ? 1 : -1;
    return tie;
}

// The same rule as compareUtf8(), on UTF-16 units: weight, then length, then the first difference
// of case or accent. The sizes can be compared directly because the loop takes one unit from each
// side at a time.
int compareText(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    int tie = 0;
    for (qsizetype k = 0; k < n; ++k) {
        const char32_t ca = a[k].unicode();
        const char32_t cb = b[k].unicode();
        if (ca == cb)
            continue;
        const char32_t wa = primaryWeight(ca);
        const char32_t wb = primaryWeight(cb);
        if (wa != wb)
            return wa < wb ? -1 : 1;
        if (tie == 0)
            tie = ca < cb ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return tie;
}

// Accepts English and French words, digits and single letters, whatever the language of the
// interface; case and outer blanks do not count. out is left alone when the text is none of them.
// Both filter values and cells typed by the user are read here, so a word added to a list changes
// both.
bool readBoolean(const QString &text, bool &out)
{
    static const QStringList yes = {QStringLiteral("1"),    QStringLiteral("true"),
                                    QStringLiteral("vrai"), QStringLiteral("oui"),
                                    QStringLiteral("o"),    QStringLiteral("x"),
                                    QStringLiteral("t"),    QStringLiteral("yes"),
                                    QStringLiteral("y")};
    static const QStringList no = {QStringLiteral("0"),    QStringLiteral("false"),
                                   QStringLiteral("faux"), QStringLiteral("non"),
                                   QStringLiteral("n"),    QStringLiteral("f"),
                                   QStringLiteral("no")};
    const QString t = text.trimmed().toLower();
    if (yes.contains(t)) {
        out = true;
        return true;
    }
    if (no.contains(t)) {
        out = false;
        return true;
    }
    return false;
}

// The default format is tried before the invariant one, so a text that both can read takes the
// default meaning. Where the decimal sign is a comma, 3,5 is read by the first call, and 3.5 can
// still be read by the second.
bool readNumber(const QString &text, double &out)
{
    const QString t = text.trimmed();
    return TryStrToFloat(t, out) || TryStrToFloat(t, out, FormatSettings::invariant());
}

// The date alone is tried first, so that dateOnly tells whether the text named a day or a moment;
// compiledFilter() needs this to compare whole days. When neither reading works, out and dateOnly
// keep their values.
bool readMoment(const QString &text, double &out, bool &dateOnly)
{
    DateTime moment;
    const QString t = text.trimmed();
    if (TryStrToDate(t, moment)) {
        dateOnly = true;
        out = moment.toDouble();
        return true;
    }
    if (TryStrToDateTime(t, moment)) {
        dateOnly = false;
        out = moment.toDouble();
        return true;
    }
    return false;
}

// A condition on one of these kinds never compares as a number, and findIncremental() matches
// their stored text instead of the formatted one.
bool isTextualKind(ColumnKind kind)
{
    return kind == ColumnKind::Text || kind == ColumnKind::Auto || kind == ColumnKind::Buttons;
}

} // namespace

// A filter condition ready for many rows.
struct GridView::Compiled
{
    // Empty tests for NULL or an empty text, Number compares doubles, Text uses the pattern, and
    // Order compares with text as less or greater.
    enum class Mode { Empty, Number, Text, Order };
    // Stays -1 when the source lacks the field; passesOne() then refuses the row before looking at
    // anything else.
    int field = -1;
    FilterOperator op = FilterOperator::Equal;
    Mode mode = Mode::Text;
    // Turns the outcome round for NotEqual, NotContains and IsNotEmpty. In Text mode a NULL passes
    // only when this is set.
    bool negate = false;
    bool dayOnly = false; // a date compared with a date-time column: the whole day
    double number = 0;
    QString text;
    TextPattern pattern;
};

// The values of one sort or group key, read once per source row of the view.
struct GridView::SortKey
{
    // Exact compares 64-bit integers, which also carry currency and booleans; Number compares
    // doubles; Utf8 compares bytes that the source holds; Text compares QStrings made for the key.
    enum class Mode { Exact, Number, Utf8, Text };
    int field = -1;
    bool descending = false;
    Mode mode = Mode::Text;
    // These vectors are indexed by source row, not by place in the view, so they stay right while
    // m_view is being reordered. Entries of rows that are filtered out keep their default.
    std::vector<qint64> exact;
    std::vector<double> number;
    std::vector<char> present;
    std::vector<QString> texts;
    std::vector<const char *> data; // Utf8: the text in place
    std::vector<int> length;
    // The values read from: the vectors above, or the source's decoded column.
    const qint64 *exactAt = nullptr;
    // The pointers lead into this key's own vectors or into the source's column. Moving a key
    // keeps them right; copying would not, as the copy's pointers would still lead into the first
    // key's vectors.
    const double *numberAt = nullptr;
    const char *presentAt = nullptr;
    // Exact keys of a decoded column: the range of its values.
    const RowSource::NumberColumn *column = nullptr;
};

GridView::GridView(QObject *parent)
    : QObject(parent)
{
}

GridView::~GridView() = default;

void GridView::setSource(RowSource *source)
{
    if (m_source == source)
        return;
    const bool hadFocus = m_focused >= 0;
    m_hasPendingKey = false;
    // The key has to be read while m_source is still the old one, because the focused row number
    // means nothing in the new source. sourceReset() below then looks for the key among the new
    // rows.
    if (hadFocus && m_source) {
        m_pendingKey = saveFocusKey();
        m_hasPendingKey = !m_pendingKey.isNull();
    }
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        connect(source, &RowSource::aboutToReset, this, &GridView::sourceAboutToReset);
        connect(source, &RowSource::reset, this, &GridView::sourceReset);
        connect(source, &RowSource::rowChanged, this, &GridView::sourceRowChanged);
        connect(source, &RowSource::rowInserted, this, &GridView::sourceRowInserted);
        connect(source, &RowSource::rowAboutToBeRemoved, this,
                &GridView::sourceRowAboutToBeRemoved);
        connect(source, &RowSource::rowRemoved, this, &GridView::sourceRowRemoved);
    }
    // Runs for a null source too, which leaves the view empty and the focus at -1.
    sourceReset();
}

int GridView::sourceRowCount() const
{
    return m_source ? m_source->rowCount() : 0;
}

// --- Columns

void GridView::resolveColumns()
{
    // Maps each column to its field number, -1 when it has no field name or the source lacks the
    // field. Column positions index m_fieldOf and are stored in m_groupColumnsResolved, so adding,
    // removing or moving a column, or changing the source's fields, has to come through here
    // before a cell is read.
    m_fieldOf.assign(m_columns.size(), -1);
    if (m_source) {
        for (size_t c = 0; c < m_columns.size(); ++c) {
            if (!m_columns[c].fieldName.isEmpty())
                m_fieldOf[c] = m_source->fieldIndex(m_columns[c].fieldName);
        }
    }
    // Group fields without a column or a field are left out, and levels are numbered over the
    // rest: with A, B, C and B unknown, C becomes level 1.
    m_groupColumnsResolved.clear();
    for (const QString &name : m_groupFields) {
        const int c = columnIndex(name);
        if (c >= 0 && columnField(c) >= 0)
            m_groupColumnsResolved.push_back(c);
    }
    // A condition is compiled according to the kind of its column, so the compiled form is out of
    // date once columns change.
    m_compiled.reset();
}

// The column's field name or kind may be new, so field numbers, compiled conditions and totals are
// dropped or redone. The rows are neither filtered nor sorted again until the next buildView().
void GridView::columnChanged(int)
{
    resolveColumns();
    invalidateTotals();
    emit columnsChanged();
}

int GridView::addColumn(const GridColumn &column)
{
    insertColumn(columnCount(), column);
    return columnCount() - 1;
}

// A position out of range is moved to the nearest end: 9 in a grid of three columns appends.
// Emptying m_footerValid is enough to drop the footer's cache, since footerValue() sees that its
// size no longer matches the columns and starts it again.
void GridView::insertColumn(int at, const GridColumn &column)
{
    at = std::clamp(at, 0, columnCount());
    m_columns.insert(m_columns.begin() + at, column);
    m_footerValid.clear();
    resolveColumns();
    m_groupTotalsValid = false;
    emit columnsChanged();
}

void GridView::removeColumn(int column)
{
    if (column < 0 || column >= columnCount())
        return;
    const QString name = m_columns[size_t(column)].fieldName;
    m_columns.erase(m_columns.begin() + column);
    // GroupNode::level is an index into the resolved group columns. When one of these goes, the
    // levels shift, so the groups are built anew before columnsChanged is sent.
    if (m_groupFields.removeAll(name) > 0) {
        resolveColumns();
        buildView();
    }
    m_footerValid.clear();
    resolveColumns();
    m_groupTotalsValid = false;
    emit columnsChanged();
}

// to is the index the column has afterwards: moving 1 to 3 in A B C D first leaves A C D, then
// gives A C D B. The same holds backwards, where 3 to 1 gives A D B C.
void GridView::moveColumn(int from, int to)
{
    if (from < 0 || from >= columnCount() || to < 0 || to >= columnCount() || from == to)
        return;
    GridColumn moved = m_columns[size_t(from)];
    m_columns.erase(m_columns.begin() + from);
    m_columns.insert(m_columns.begin() + to, moved);
    m_footerValid.clear();
    resolveColumns();
    m_groupTotalsValid = false;
    emit columnsChanged();
}

// order[i] is the present index of the column that goes to place i: {2, 0, 1} turns A B C into C A
// B. The right size, the range test and seen together prove a permutation; anything else returns
// before m_columns is touched.
void GridView::reorderColumns(const QList<int> &order)
{
    if (order.size() != columnCount())
        return;
    std::vector<GridColumn> columns;
    columns.reserve(m_columns.size());
    std::vector<bool> seen(m_columns.size(), false);
    for (int c : order) {
        if (c < 0 || c >= columnCount() || seen[size_t(c)])
            return;
        seen[size_t(c)] = true;
        columns.push_back(m_columns[size_t(c)]);
    }
    m_columns = std::move(columns);
    m_footerValid.clear();
    resolveColumns();
    m_groupTotalsValid = false;
    emit columnsChanged();
}

void GridView::clearColumns()
{
    m_columns.clear();
    m_footerValid.clear();
    resolveColumns();
    m_groupTotalsValid = false;
    emit columnsChanged();
}

// Field names ignore case, and of two columns on the same field the first is found. Sort keys and
// filter conditions look their column up here, so they follow that first column's kind.
int GridView::columnIndex(QStringView fieldName) const
{
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (QStringView(m_columns[c].fieldName).compare(fieldName, Qt::CaseInsensitive) == 0)
            return int(c);
    }
    return -1;
}

// Takes any number: a column out of range gives -1 just like one without a field, so callers need
// a single test.
int GridView::columnField(int column) const
{
    return column >= 0 && size_t(column) < m_fieldOf.size() ? m_fieldOf[size_t(column)] : -1;
}

// The column must be in range. An Auto column takes its kind from the type of its field, and
// counts as text while it has none.
ColumnKind GridView::columnKind(int column) const
{
    const ColumnKind own = m_columns[size_t(column)].kind;
    if (own != ColumnKind::Auto)
        return own;
    const int field = columnField(column);
    return field >= 0 && m_source ? columnKindOf(m_source->fieldType(field)) : ColumnKind::Text;
}

// Adds a column for each field that has none yet and leaves the others alone, so it can be called
// again when the source has gained fields. columnIndex() also sees the columns added by this loop,
// so two field names that differ only by case give one column.
void GridView::createColumnsFromSource()
{
    if (!m_source)
        return;
    bool added = false;
    for (int field = 0; field < m_source->fieldCount(); ++field) {
        const QString name = m_source->fieldName(field);
        if (columnIndex(name) >= 0)
            continue;
        GridColumn column;
        column.fieldName = name;
        m_columns.push_back(column);
        added = true;
    }
    if (added) {
        m_footerValid.clear();
        resolveColumns();
        emit columnsChanged();
    }
}

// A neverShown column can be hidden but not shown. The rows are left as they are, because a hidden
// column still takes part in filters, sorts and totals.
void GridView::setColumnVisible(int column, bool visible)
{
    if (visible && m_columns[size_t(column)].neverShown)
        return;
    if (m_columns[size_t(column)].visible == visible)
        return;
    m_columns[size_t(column)].visible = visible;
    emit columnsChanged();
}

void GridView::setColumnCaption(int column, const QString &caption)
{
    if (m_columns[size_t(column)].caption == caption)
        return;
    m_columns[size_t(column)].caption = caption;
    emit columnsChanged();
}

void GridView::setColumnWidth(int column, int width)
{
    m_columns[size_t(column)].width = width; // the header already shows it
}

QList<int> GridView::visibleColumns() const
{
    QList<int> out;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].visible)
            out.append(int(c));
    }
    return out;
}

int GridView::fieldOf(const QString &fieldName) const
{
    return m_source ? m_source->fieldIndex(fieldName) : -1;
}

// --- View

int GridView::viewRowOf(int sourceRow) const
{
    // m_viewPos is m_view turned round, filled on first use after a change: the view {4, 1} over
    // five rows gives {-1, 1, -1, -1, 0}. Code that changes m_view must clear m_viewPosValid, or
    // rows are reported at their old places. A row that is filtered out gives -1.
    if (sourceRow < 0 || sourceRow >= sourceRowCount())
        return -1;
    if (!m_viewPosValid) {
        m_viewPos.assign(size_t(sourceRowCount()), -1);
        for (size_t v = 0; v < m_view.size(); ++v)
            m_viewPos[size_t(m_view[v])] = int(v);
        m_viewPosValid = true;
    }
    return m_viewPos[size_t(sourceRow)];
}

void GridView::rebuild()
{
    buildView();
}

// Rebuilds the view from the source rows: filter, sort, groups, then selection, totals and focus.
// It relies on resolveColumns() having run for the present columns and fields. viewAboutToChange
// goes out before m_view is emptied, and viewChanged once the groups and the state of the totals
// are settled, so a listener can bracket its own reset between the two.
void GridView::buildView()
{
    emit viewAboutToChange();
    m_view.clear();
    m_groups.clear();
    m_topGroups.clear();
    m_viewPosValid = false;
    const int rows = sourceRowCount();
    // makeKey() looks at row 0 to choose how to compare texts, so sorting needs at least one
    // source row.
    if (rows > 0) {
        const std::vector<Compiled> &filter = compiledFilter();
        m_view.reserve(size_t(rows));
        // Without a working filter the view starts as source rows 0, 1, 2 and so on; filterRows()
        // leaves ascending rows as well.
        if (filter.empty() || !m_filterActive) {
            m_view.resize(size_t(rows));
            std::iota(m_view.begin(), m_view.end(), 0);
        } else {
            filterRows(filter, rows);
        }
        sortAndGroup(rows);
    }
    // Selection keeps only the rows still shown.
    if (!m_selected.empty()) {
        // Called only to fill m_viewPos, which the loop reads directly. Without source rows it
        // fills nothing, but then r < rows fails first and m_viewPos is not read.
        viewRowOf(0);
        std::vector<int> kept;
        for (int r : m_selected) {
            if (r < rows && m_viewPos[size_t(r)] >= 0)
                kept.push_back(r);
            else if (r < int(m_selectedFlag.size()))
                m_selectedFlag[size_t(r)] = 0;
        }
        if (kept.size() != m_selected.size()) {
            m_selected = std::move(kept);
            emit selectionChanged();
        }
    }
    // The order matters: invalidateTotals() clears m_groupTotalsValid, so sums added up during the
    // grouping can be declared valid only after it. The preset flag is cleared so that a later
    // build without such sums does not take these for its own.
    invalidateTotals();
    if (m_groupTotalsPreset) {
        // The grouping added up the group totals already.
        m_groupTotalsValid = true;
        m_groupTotalsPreset = false;
    }
    emit viewChanged();
    // A focused row that the filter removed hands the focus to the first row shown, or to -1 in an
    // empty view.
    const int oldFocus = m_focused;
    // A view of every row shows the focused one; otherwise look for it.
    if (m_focused >= 0 && int(m_view.size()) != rows &&
        std::find(m_view.begin(), m_view.end(), m_focused) == m_view.end())
        m_focused = m_view.empty() ? -1 : m_view.front();
    if (m_focused != oldFocus)
        emit focusedRowChanged(m_focused);
}

// Picks the comparison from the field's type and the column's kind. A column of kind Text is
// compared as text even over an integer field, so 10 comes before 9. Where cells are read one by
// one, only the rows in m_view are read, so the key has to be made after the filter has run.
GridView::SortKey GridView::makeKey(int field, bool descending, ColumnKind kind) const
{
    const int rows = sourceRowCount();
    SortKey key;
    key.field = field;
    key.descending = descending;
    const VarType type = m_source->fieldType(field);
    const bool exactType = type == VarType::Int32 || type == VarType::Int64 ||
                           type == VarType::Currency || type == VarType::Boolean;
    // Row 0 stands for the whole field: if the source gives its text as UTF-8 in place, the key
    // keeps pointers instead of copies.
    const char *probe = nullptr;
    int probeLength = 0;
    if (exactType && kind != ColumnKind::Text)
        key.mode = SortKey::Mode::Exact;
    else if ((type == VarType::Double || type == VarType::DateTime) && kind != ColumnKind::Text)
        key.mode = SortKey::Mode::Number;
    else
        key.mode = m_source->utf8(0, field, probe, probeLength) ? SortKey::Mode::Utf8
                                                                : SortKey::Mode::Text;
    if (key.mode == SortKey::Mode::Exact || key.mode == SortKey::Mode::Number) {
        // A decoded column is used as it is, without reading cells. Its isExact has to agree with
        // the mode, because compareKey() reads exactAt in one mode and numberAt in the other.
        const RowSource::NumberColumn *column = m_source->numberColumn(field);
        if (column && column->isExact == (key.mode == SortKey::Mode::Exact)) {
            key.exactAt = column->exact.data();
            key.numberAt = column->number.data();
            key.presentAt = column->present.data();
            key.column = column;
            return key;
        }
    }
    key.present.assign(size_t(rows), 0);
    key.presentAt = key.present.data();
    switch (key.mode) {
    case SortKey::Mode::Exact:
        key.exact.assign(size_t(rows), 0);
        key.exactAt = key.exact.data();
        for (int r : m_view)
            key.present[size_t(r)] = m_source->exact(r, field, key.exact[size_t(r)]);
        break;
    case SortKey::Mode::Number:
        key.number.assign(size_t(rows), 0);
        key.numberAt = key.number.data();
        for (int r : m_view)
            key.present[size_t(r)] = m_source->number(r, field, key.number[size_t(r)]);
        break;
    case SortKey::Mode::Utf8:
        // The key keeps the source's own pointers, so the source must not move its texts while the
        // key is in use. sortAndGroup() drops its keys before it returns.
        key.data.assign(size_t(rows), nullptr);
        key.length.assign(size_t(rows), 0);
        for (int r : m_view) {
            key.present[size_t(r)] = !m_source->isNull(r, field);
            m_source->utf8(r, field, key.data[size_t(r)], key.length[size_t(r)]);
        }
        break;
    case SortKey::Mode::Text:
        key.texts.assign(size_t(rows), QString());
        for (int r : m_view) {
            key.present[size_t(r)] = !m_source->isNull(r, field);
            key.texts[size_t(r)] = m_source->text(r, field);
        }
        break;
    }
    return key;
}

// a and b are source rows. NULLs equal each other and rank below any value; the change of sign at
// the end turns that round too, so they come first ascending and last descending. sortByOneKey()
// and the buckets in sortAndGroup() place NULLs by the same rule on their own, so a change here
// has to be made there as well.
int GridView::compareKey(const SortKey &key, int a, int b)
{
    const bool pa = key.presentAt[a];
    const bool pb = key.presentAt[b];
    int c = 0;
    if (!pa || !pb) {
        c = pa == pb ? 0 : (pa ? 1 : -1); // NULL first
    } else {
        switch (key.mode) {
        case SortKey::Mode::Exact: {
            const qint64 x = key.exactAt[a], y = key.exactAt[b];
            c = x == y ? 0 : (x < y ? -1 : 1);
            break;
        }
        case SortKey::Mode::Number: {
            const double x = key.numberAt[a], y = key.numberAt[b];
            c = x == y ? 0 : (x < y ? -1 : 1);
            break;
        }
        case SortKey::Mode::Utf8:
            c = compareUtf8(key.data[size_t(a)], key.length[size_t(a)], key.data[size_t(b)],
                            key.length[size_t(b)]);
            break;
        case SortKey::Mode::Text:
            c = compareText(key.texts[size_t(a)], key.texts[size_t(b)]);
            break;
        }
    }
    return key.descending ? -c : c;
}

namespace {

// An order-preserving 64-bit image of a number.
inline quint64 orderedBits(double value)
{
    // Read as unsigned, negative doubles would lie above the positive ones and run backwards.
    // Setting the top bit of positives and inverting negatives puts this right: the top 16 bits of
    // -2, -1 and 1 become 3FFF, 400F and BFF0, in ascending order.
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & (quint64(1) << 63)) ? ~bits : bits | (quint64(1) << 63);
}

// The first sixteen primary weights of a text, one byte each, in two words; a weight that
// does not fit in a byte ends the prefix (the full comparison decides then).
inline void textPrefix(const char *data, int length, quint64 &high, quint64 &low)
{
    // Weights fill a word from its top byte down, so comparing two words compares the texts from
    // the left: Abc gives 61 62 63 and five zero bytes. The zeros that pad a shorter text put it
    // first, as compareUtf8() does.
    const auto *s = reinterpret_cast<const unsigned char *>(data);
    quint64 prefix = 0;
    int i = 0;
    int shift = 56;
    high = low = 0;
    bool second = false;
    while (i < length) {
        if (shift < 0) {
            if (second)
                break;
            high = prefix;
            prefix = 0;
            shift = 56;
            second = true;
        }
        const unsigned char c = s[i];
        char32_t weight;
        if (c < 0x80) {
            weight = c >= 'A' && c <= 'Z' ? c + 32 : c;
            ++i;
        } else {
            weight = primaryWeight(nextUtf8(s, length, i));
        }
        // 0xff stands for any weight of 0xff or more, such as 0x20AC for the euro sign. It still
        // ranks above the smaller weights. Two texts that agree up to here and both reach it get
        // equal images, and are left to compareKey().
        if (weight >= 0xff) {
            prefix |= quint64(0xff) << shift;
            shift = -1;
            break;
        }
        prefix |= quint64(weight) << shift;
        shift -= 8;
    }
    // A text that ends within the first word has filled only high, and low stays 0.
    if (second)
        low = prefix;
    else
        high = prefix;
}

} // namespace

// Sorts m_view by one key, then by source row, with the NULLs set aside. A key in Mode::Text must
// not come here: the default case reads the UTF-8 pointers, which such a key leaves empty.
// sortAndGroup() sees to that.
void GridView::sortByOneKey(const SortKey &key)
{
    // Rows as (64-bit image of the key, row): most comparisons end on the image, which
    // lies next to the row in memory.
    struct Item
    {
        quint64 image;
        quint64 more; // texts: the next eight weights
        int row;
    };
    std::vector<Item> items;
    std::vector<int> nulls;
    items.reserve(m_view.size());
    for (int r : m_view) {
        if (!key.presentAt[r]) {
            nulls.push_back(r);
            continue;
        }
        quint64 image = 0;
        quint64 more = 0;
        switch (key.mode) {
        case SortKey::Mode::Exact:
            // Flipping the top bit lets signed integers compare as unsigned: -1 becomes
            // 0x7FFFFFFFFFFFFFFF and 0 becomes the next number up.
            image = quint64(key.exactAt[r]) ^ (quint64(1) << 63);
            break;
        case SortKey::Mode::Number:
            image = orderedBits(key.numberAt[r]);
            break;
        default:
            textPrefix(key.data[size_t(r)], key.length[size_t(r)], image, more);
            break;
        }
        items.push_back(Item{image, more, r});
    }
    const bool text = key.mode == SortKey::Mode::Utf8;
    const bool descending = key.descending;
    // Images are compared in the direction of the sort here, whereas compareKey() applies
    // key.descending itself. For numbers, equal images mean equal values; for texts they may only
    // mean equal beginnings, so the full comparison follows. The row number ends ties, ascending
    // in both directions, so that the same rows give the same order at each build.
    std::sort(items.begin(), items.end(), [&](const Item &a, const Item &b) {
        if (a.image != b.image)
            return descending ? a.image > b.image : a.image < b.image;
        if (a.more != b.more)
            return descending ? a.more > b.more : a.more < b.more;
        if (text) {
            const int c = compareKey(key, a.row, b.row);
            if (c != 0)
                return c < 0;
        }
        return a.row < b.row;
    });
    std::sort(nulls.begin(), nulls.end());
    m_view.clear();
    if (!descending)
        m_view.insert(m_view.end(), nulls.begin(), nulls.end());
    for (const Item &item : items)
        m_view.push_back(item.row);
    if (descending)
        m_view.insert(m_view.end(), nulls.begin(), nulls.end());
}

// Orders m_view by the sort and the group columns, then builds m_groups and m_topGroups over it.
// The least important key comes first: with groups on City and Year and a sort on Name, rows are
// ordered by Name, then by Year, then by City, and each step keeps the former order among equals.
void GridView::sortAndGroup(int rows)
{
    Q_UNUSED(rows)
    // The sort first, then each group level from the last to the first as a stable
    // partition, so that the rows end ordered by groups and, inside, by the sort.
    std::vector<SortKey> sortKeys;
    QStringList groupNames;
    for (int c : m_groupColumnsResolved)
        groupNames.append(m_columns[size_t(c)].fieldName.toLower());
    QStringList used;
    for (const SortSpec &spec : m_sort) {
        const int c = columnIndex(spec.fieldName);
        const int field = fieldOf(spec.fieldName);
        const QString lower = spec.fieldName.toLower();
        // Fields the source lacks, repeated fields and group fields make no sort key. A group
        // field named in the sort only gives its groups their direction, further down.
        if (field < 0 || used.contains(lower) || groupNames.contains(lower))
            continue;
        sortKeys.push_back(makeKey(field, spec.order == Qt::DescendingOrder,
                                   c >= 0 ? columnKind(c)
                                          : columnKindOf(m_source->fieldType(field))));
        used.append(lower);
    }
    // A single key takes the way through 64-bit images. A Text key has no UTF-8 bytes to make an
    // image from, so it takes the general comparison.
    if (sortKeys.size() == 1 && sortKeys.front().mode != SortKey::Mode::Text) {
        sortByOneKey(sortKeys.front());
    } else if (!sortKeys.empty()) {
        // The first key that differs decides; the row number ends ties, since std::sort gives
        // equal elements no fixed order.
        std::sort(m_view.begin(), m_view.end(), [&](int a, int b) {
            for (const SortKey &key : sortKeys) {
                const int c = compareKey(key, a, b);
                if (c != 0)
                    return c < 0;
            }
            return a < b;
        });
    }
    if (m_groupColumnsResolved.empty())
        return;
    std::vector<SortKey> groupKeys;
    for (int c : m_groupColumnsResolved) {
        // Groups ascend unless the sort names their field as descending.
        bool descending = false;
        for (const SortSpec &spec : m_sort) {
            if (spec.fieldName.compare(m_columns[size_t(c)].fieldName, Qt::CaseInsensitive) == 0)
                descending = spec.order == Qt::DescendingOrder;
        }
        groupKeys.push_back(makeKey(columnField(c), descending, columnKind(c)));
    }
    // The sums the group totals ask for when one level of integer keys groups the rows:
    // added up in the same pass that puts the rows in buckets, each group's in the order of
    // its rows, so that they equal what total() would find.
    struct PresetSum
    {
        const RowSource::NumberColumn *column = nullptr;
        bool currency = false;
        std::vector<qint64> exact;  // by slot
        std::vector<double> number; // by slot
    };
    std::vector<PresetSum> presets;
    // Tried for a single level only, because then each non-empty slot is one group. If one of the
    // totals is not a sum over a decoded column, the presets are given up as a whole and
    // computeGroupTotals() does the work when a value is asked for.
    if (groupKeys.size() == 1 && groupKeys.front().mode == SortKey::Mode::Exact &&
        !m_groupTotals.isEmpty()) {
        for (const GroupTotal &t : m_groupTotals) {
            const int column = columnIndex(t.fieldName);
            const int field = column >= 0 ? columnField(column) : -1;
            const RowSource::NumberColumn *numbers =
                field >= 0 && t.kind == TotalKind::Sum ? m_source->numberColumn(field) : nullptr;
            if (!numbers) {
                presets.clear();
                break;
            }
            PresetSum preset;
            preset.column = numbers;
            preset.currency = m_source->fieldType(field) == VarType::Currency;
            presets.push_back(std::move(preset));
        }
    }
    // The first level's buckets: where each begins in the view and how many rows it holds.
    std::vector<int> topBegin, topCount;
    for (auto level = groupKeys.rbegin(); level != groupKeys.rend(); ++level) {
        const SortKey &key = *level;
        // The levels are taken backwards, so the last one handled is the first level, and its
        // buckets become the top groups.
        const bool top = level + 1 == groupKeys.rend();
        if (key.mode != SortKey::Mode::Exact) {
            // The sort has to be stable: the order left by the sort keys and the deeper levels
            // must survive among rows with equal keys.
            std::stable_sort(m_view.begin(), m_view.end(),
                             [&](int a, int b) { return compareKey(key, a, b) < 0; });
            continue;
        }
        // Integer keys: buckets of equal values, the rows of each in their order. Slot 0 or
        // the last holds NULL (first ascending, last descending).
        int slotCount = 0;
        int nullSlot = 0;
        // The range of the whole column when it is known (slots no shown row fills stay
        // empty), else of the shown rows.
        qint64 low = std::numeric_limits<qint64>::max(), high = std::numeric_limits<qint64>::min();
        if (key.column && key.column->isExact) {
            low = key.column->low;
            high = key.column->high;
        } else {
            for (int r : m_view) {
                if (key.presentAt[r]) {
                    low = std::min(low, key.exactAt[r]);
                    high = std::max(high, key.exactAt[r]);
                }
            }
        }
        // Keys within a small range (identifiers of a table, flags): the value gives the
        // slot. Others go through a hash table of the distinct values, sorted, and each
        // row's slot is kept.
        const bool dense = low > high || high - low < qint64(4 * m_view.size() + 1024);
        std::vector<int> slot;
        if (dense) {
            // One slot for each value of the range and one for NULL. Values 5 to 8 make five
            // slots: ascending, NULL has slot 0 and the values have 1 to 4; descending, 8 has slot
            // 0, 5 has slot 3 and NULL has 4.
            slotCount = int(low > high ? 0 : high - low + 1) + 1;
            nullSlot = key.descending ? slotCount - 1 : 0;
        } else {
            // Buckets are numbered in the order their values are first met, and each row notes its
            // bucket, with -1 for NULL. Once the distinct values are sorted, the last loop turns
            // these numbers into slots.
            slot.resize(m_view.size());
            std::unordered_map<qint64, int> bucketOfValue;
            std::vector<qint64> values;
            for (size_t i = 0; i < m_view.size(); ++i) {
                const int r = m_view[i];
                if (!key.presentAt[r]) {
                    slot[i] = -1;
                    continue;
                }
                const auto [it, added] =
                    bucketOfValue.try_emplace(key.exactAt[r], int(values.size()));
                if (added)
                    values.push_back(key.exactAt[r]);
                slot[i] = it->second;
            }
            std::vector<int> byValue(values.size());
            for (size_t b = 0; b < values.size(); ++b)
                byValue[b] = int(b);
            std::sort(byValue.begin(), byValue.end(), [&](int x, int y) {
                return key.descending ? values[size_t(x)] > values[size_t(y)]
                                      : values[size_t(x)] < values[size_t(y)];
            });
            slotCount = int(values.size()) + 1;
            // byValue lists the buckets by rank, and slotOf turns that list round. If the values
            // are met as 900, 7, 50, then byValue is {1, 2, 0} and their ascending slots are 3, 1
            // and 2, with NULL in slot 0.
            std::vector<int> slotOf(values.size());
            for (size_t rank = 0; rank < byValue.size(); ++rank)
                slotOf[size_t(byValue[rank])] = key.descending ? int(rank) : int(rank) + 1;
            nullSlot = key.descending ? slotCount - 1 : 0;
            for (int &k : slot)
                k = k < 0 ? nullSlot : slotOf[size_t(k)];
        }
        // Everything the slot depends on taken by value, so that the passes below keep it in
        // registers while they write.
        const bool descending = key.descending;
        const qint64 *exactAt = key.exactAt;
        const char *presentAt = key.presentAt;
        // viewAt leads into m_view, which therefore has to keep its order until the last pass has
        // read it. The rows are written to sorted, which replaces m_view at the end.
        const int *viewAt = m_view.data();
        const int *slotOfRow = slot.data();
        auto slotAt = [=](size_t i) {
            if (!dense)
                return slotOfRow[i];
            const int r = viewAt[i];
            if (!presentAt[r])
                return nullSlot;
            return descending ? int(high - exactAt[r]) : int(exactAt[r] - low) + 1;
        };
        // Counts are noted one place to the right. Slots holding 2, 0 and 3 rows give 0, 2, 0, 3,
        // which the running sum turns into 0, 2, 2, 5: start[k] is where slot k begins, and the
        // last entry is the number of rows.
        std::vector<int> start(size_t(slotCount) + 1, 0); // then where each slot begins
        // A row's value added to its slot's sum, as total() adds them.
        auto add = [](PresetSum &preset, int r, int k) {
            const RowSource::NumberColumn &column = *preset.column;
            if (column.isExact)
                preset.exact[size_t(k)] += column.present[size_t(r)] ? column.exact[size_t(r)] : 0;
            else if (column.present[size_t(r)])
                preset.number[size_t(k)] += column.number[size_t(r)];
        };
        // Sums are kept by slot and for the first level only. Just the vector that fits the
        // column's isExact is sized, as add() writes to no other.
        if (top) {
            for (PresetSum &preset : presets) {
                if (preset.column->isExact)
                    preset.exact.assign(size_t(slotCount), 0);
                else
                    preset.number.assign(size_t(slotCount), 0);
            }
        }
        // With few slots, each row's slot is noted in two bytes while counting, so that the
        // pass writing the rows into place reads that instead of the keys again.
        std::vector<quint16> narrowSlot;
        // With 0x10000 slots the highest number is 0xFFFF, the largest that 16 bits can hold.
        if (dense && slotCount <= 0x10000)
            narrowSlot.resize(m_view.size());
        quint16 *narrowAt = narrowSlot.empty() ? nullptr : narrowSlot.data();
        if (top && presets.size() == 1) {
            // One sum (the usual case): counted and added up in the same pass.
            for (size_t i = 0; i < m_view.size(); ++i) {
                const int k = slotAt(i);
                if (narrowAt)
                    narrowAt[i] = quint16(k);
                ++start[size_t(k) + 1];
                add(presets.front(), m_view[i], k);
            }
        } else {
            for (size_t i = 0; i < m_view.size(); ++i) {
                const int k = slotAt(i);
                if (narrowAt)
                    narrowAt[i] = quint16(k);
                ++start[size_t(k) + 1];
            }
            if (top) {
                for (PresetSum &preset : presets) {
                    for (size_t i = 0; i < m_view.size(); ++i)
                        add(preset, m_view[i], slotAt(i));
                }
            }
        }
        for (int k = 0; k < slotCount; ++k)
            start[size_t(k) + 1] += start[size_t(k)];
        // Copied now, because the pass that writes the rows moves start forward: afterwards
        // start[k] is where slot k ends.
        if (top) {
            topBegin.assign(start.begin(), start.end() - 1);
            topCount.resize(size_t(slotCount));
            for (int k = 0; k < slotCount; ++k)
                topCount[size_t(k)] = start[size_t(k) + 1] - start[size_t(k)];
        }
        std::vector<int> sorted(m_view.size());
        // Rows are taken in their present order and each goes to the next free place of its slot.
        // This makes the partition stable, as the levels need.
        int *next = start.data();
        int *out = sorted.data();
        const size_t count = m_view.size();
        if (narrowAt) {
            for (size_t i = 0; i < count; ++i)
                out[next[narrowAt[i]]++] = viewAt[i];
        } else {
            for (size_t i = 0; i < count; ++i)
                out[next[slotAt(i)]++] = viewAt[i];
        }
        m_view = std::move(sorted);
    }
    // Groups: runs of equal keys, level by level.
    auto addGroup = [&](int parent, int level, int begin, int count) {
        GroupNode node;
        node.parent = parent;
        node.level = level;
        node.first = begin;
        node.count = count;
        node.row =
            parent < 0 ? int(m_topGroups.size()) : int(m_groups[size_t(parent)].children.size());
        // The id is the index in m_groups. A parent is reached through its id and not through a
        // reference, because push_back() may move the nodes. Parents are added before their
        // children, so they have the lower ids.
        const int id = int(m_groups.size());
        m_groups.push_back(node);
        if (parent < 0)
            m_topGroups.push_back(id);
        else
            m_groups[size_t(parent)].children.push_back(id);
        return id;
    };
    // Cuts count rows, from first on, into runs of equal keys at this level, then each run at the
    // next level. It relies on equal keys lying side by side within the parent's range, which the
    // passes above bring about. std::function is there so that the lambda can call itself.
    std::function<void(int, int, int, int)> split = [&](int parent, int level, int first,
                                                         int count) {
        const SortKey &key = groupKeys[size_t(level)];
        const bool exact = key.mode == SortKey::Mode::Exact;
        auto same = [&](int a, int b) {
            if (!exact)
                return compareKey(key, a, b) == 0;
            // Two NULLs belong to the same group whatever number is stored beside them.
            return key.presentAt[a] == key.presentAt[b] &&
                   (!key.presentAt[a] || key.exactAt[a] == key.exactAt[b]);
        };
        int begin = first;
        const int end = first + count;
        while (begin < end) {
            int stop = begin + 1;
            while (stop < end && same(m_view[size_t(begin)], m_view[size_t(stop)]))
                ++stop;
            const int id = addGroup(parent, level, begin, stop - begin);
            if (level + 1 < int(groupKeys.size()))
                split(id, level + 1, begin, stop - begin);
            begin = stop;
        }
    };
    if (!topBegin.empty()) {
        // The first level's groups are its non-empty buckets.
        std::vector<int> slotOfGroup;
        // Slots already lie in group order, so walking through them adds the groups from first to
        // last. Empty slots make no group: the NULL slot of a column without NULLs, or a value
        // within the range that no shown row has.
        for (size_t k = 0; k < topBegin.size(); ++k) {
            if (topCount[k] == 0)
                continue;
            const int id = addGroup(-1, 0, topBegin[k], topCount[k]);
            slotOfGroup.push_back(int(k));
            if (groupKeys.size() > 1)
                split(id, 1, topBegin[k], topCount[k]);
        }
        if (!presets.empty()) {
            // Laid out as computeGroupTotals() does, by total and then by group id. With a single
            // level the n-th group added is the n-th entry of slotOfGroup, so the positions agree.
            // The flag set at the end lets buildView() declare these values valid.
            m_groupTotalValues.assign(presets.size(), {});
            for (size_t t = 0; t < presets.size(); ++t) {
                const PresetSum &preset = presets[t];
                auto &values = m_groupTotalValues[t];
                values.reserve(slotOfGroup.size());
                for (int k : slotOfGroup) {
                    if (!preset.column->isExact)
                        values.push_back(Variant(preset.number[size_t(k)]));
                    else if (preset.currency)
                        values.push_back(Variant(Currency::fromRaw(preset.exact[size_t(k)])));
                    else
                        values.push_back(Variant(qint64(preset.exact[size_t(k)])));
                }
            }
            m_groupTotalsPreset = true;
        }
    } else {
        // The first level was not put in buckets, so its runs are found by comparing neighbours.
        split(-1, 0, 0, int(m_view.size()));
    }
}

// --- Source events

QString GridView::saveFocusKey() const
{
    // A null QString means that there is no key to look for, and callers test it with isNull(). A
    // value that is present is therefore never returned as a null string, even if the source gives
    // its text as one. A NULL key is not kept.
    if (!m_source || m_focused < 0 || m_focused >= m_source->rowCount() || m_keyField.isEmpty())
        return QString();
    const int field = fieldOf(m_keyField);
    if (field < 0 || m_source->isNull(m_focused, field))
        return QString();
    QString key = m_source->text(m_focused, field);
    if (key.isNull())
        key = QStringLiteral("");
    return key;
}

void GridView::sourceAboutToReset()
{
    // The old rows can still be read at this point; sourceReset() uses the key once the new ones
    // are in place.
    m_pendingKey = saveFocusKey();
    m_hasPendingKey = !m_pendingKey.isNull();
}

void GridView::sourceReset()
{
    // The steps depend on each other. Field numbers come first, as the build reads cells by them.
    // The flags are sized to the new row count. m_focused goes to -1 so that buildView() does not
    // take an old row number for a new row. The focus comes last, because the key is searched for
    // in the finished view.
    resolveColumns();
    m_selected.clear();
    m_selectedFlag.assign(size_t(sourceRowCount()), 0);
    m_focused = -1;
    buildView();
    restoreFocus();
    emit columnsChanged();
    emit selectionChanged();
}

void GridView::restoreFocus()
{
    // The first row shown gets the focus when no key was kept or no shown row has it.
    int target = m_view.empty() ? -1 : m_view.front();
    if (m_hasPendingKey) {
        const int field = fieldOf(m_keyField);
        if (field >= 0) {
            const QByteArray key = m_pendingKey.toUtf8();
            for (int r : m_view) {
                const char *data = nullptr;
                int length = 0;
                // UTF-8 bytes are compared in place, which spares a QString for each row. In that
                // case isNull() keeps a NULL cell of length 0 from matching a key of length 0.
                const bool match = m_source->utf8(r, field, data, length)
                                       ? (length == key.size() &&
                                          std::memcmp(data, key.constData(), size_t(length)) == 0 &&
                                          !m_source->isNull(r, field))
                                       : m_source->text(r, field) == m_pendingKey;
                if (match) {
                    target = r;
                    break;
                }
            }
        }
    }
    m_hasPendingKey = false;
    m_focused = target;
    // Sent even when the number is the same as before, since after a reset it may stand for
    // another row.
    emit focusedRowChanged(m_focused);
}

// The row keeps its place even if its new values no longer fit the filter, the sort or its group;
// the next buildView() moves it. Totals are dropped at once, because any column of the row may
// have changed.
void GridView::sourceRowChanged(int row)
{
    invalidateTotals();
    emit rowChanged(row);
    emit totalsChanged();
}

// The row is added at the end of the view without asking the filter or the sort. The other row
// numbers are not shifted and the flags grow at their end, so row has to be the last one of the
// source.
void GridView::sourceRowInserted(int row)
{
    emit viewAboutToChange();
    m_selectedFlag.resize(size_t(sourceRowCount()), 0);
    m_view.push_back(row);
    m_viewPosValid = false;
    if (isGrouped()) {
        // A new row stays at the end, outside the groups, until the next rebuild.
        m_groups.clear();
        m_topGroups.clear();
        m_groupColumnsResolved.clear();
    }
    invalidateTotals();
    emit viewChanged();
    m_focused = row;
    emit focusedRowChanged(row);
}

void GridView::sourceRowAboutToBeRemoved(int row)
{
    // Taken while the old numbering still holds; sourceRowRemoved() needs it to choose the next
    // focused row.
    m_removedViewRow = viewRowOf(row);
    emit viewAboutToChange();
}

void GridView::sourceRowRemoved(int row)
{
    // Source rows behind the removed one move up by one, and each list of row numbers has to
    // follow: with row 3 removed, {5, 3, 1} becomes {4, 1}. The order of the list is kept.
    auto renumber = [row](std::vector<int> &rows) {
        std::vector<int> out;
        out.reserve(rows.size());
        for (int r : rows) {
            if (r != row)
                out.push_back(r > row ? r - 1 : r);
        }
        rows = std::move(out);
    };
    renumber(m_view);
    const size_t before = m_selected.size();
    renumber(m_selected);
    if (row < int(m_selectedFlag.size()))
        m_selectedFlag.erase(m_selectedFlag.begin() + row);
    m_viewPosValid = false;
    m_groups.clear();
    m_topGroups.clear();
    resolveColumns();
    invalidateTotals();
    emit viewChanged();
    // A shorter list means that the removed row was selected. A mere change of numbers is not
    // announced.
    if (before != m_selected.size())
        emit selectionChanged();
    // The focus goes to the row that took the removed one's place, or to the last row: if view row
    // 3 of four goes, three are left and index 2 is taken. max() covers a removed row that was not
    // shown, whose view row is -1, and the test for an empty view keeps size() - 1 from wrapping
    // round.
    if (m_focused == row)
        m_focused = m_view.empty() ? -1
                                   : m_view[std::min(size_t(std::max(0, m_removedViewRow)),
                                                     m_view.size() - 1)];
    else if (m_focused > row)
        --m_focused;
    emit focusedRowChanged(m_focused);
}

// --- Sorting

void GridView::setSort(const QList<SortSpec> &sort)
{
    if (sort == m_sort)
        return;
    m_sort = sort;
    buildView();
}

// Replaces the whole sort by this one column; a column out of range changes nothing.
void GridView::sortByColumn(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    setSort({SortSpec{m_columns[size_t(column)].fieldName, order}});
}

// --- Filtering

void GridView::setCaseSensitive(bool caseSensitive)
{
    if (m_caseSensitive == caseSensitive)
        return;
    m_caseSensitive = caseSensitive;
    // The compiled patterns carry the case rule they were made with, so they are dropped before
    // the view is built again.
    m_compiled.reset();
    buildView();
}

// Replaces any former condition on the field, whatever the case of its name. No new one is added
// when the operator needs a value and the value is empty, so an empty value clears the column's
// filter. The view is rebuilt only if the list has changed.
void GridView::setColumnFilter(const QString &fieldName, FilterOperator op, const QString &value)
{
    QList<FilterCondition> filters = m_columnFilters;
    filters.erase(std::remove_if(filters.begin(), filters.end(),
                                 [&](const FilterCondition &c) {
                                     return c.fieldName.compare(fieldName, Qt::CaseInsensitive) ==
                                            0;
                                 }),
                  filters.end());
    if (!operatorNeedsValue(op) || !value.isEmpty())
        filters.append(FilterCondition{fieldName, op, value});
    if (filters == m_columnFilters)
        return;
    m_columnFilters = filters;
    m_compiled.reset();
    buildView();
    emit filterChanged();
}

void GridView::clearColumnFilter(const QString &fieldName)
{
    // Relies on Equal needing a value: without one, setColumnFilter() only takes the old condition
    // out.
    setColumnFilter(fieldName, FilterOperator::Equal, QString());
}

std::optional<FilterCondition> GridView::columnFilter(const QString &fieldName) const
{
    for (const FilterCondition &c : m_columnFilters) {
        if (c.fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    }
    return std::nullopt;
}

// Rebuilds the view even when the conditions are the same as before. A displayText that is not
// empty stands for these conditions in filterText().
void GridView::setCodeFilter(const QList<FilterCondition> &conditions, const QString &displayText)
{
    m_codeFilter = conditions;
    m_codeFilterText = displayText;
    m_compiled.reset();
    buildView();
    emit filterChanged();
}

GridView::FilterState GridView::filterState() const
{
    return FilterState{m_columnFilters, m_codeFilter, m_codeFilterText, m_filterActive};
}

// Puts the four parts of the state back with a single rebuild, where the separate setters would
// rebuild the view one change at a time.
void GridView::setFilterState(const FilterState &state)
{
    m_columnFilters = state.columnFilters;
    m_codeFilter = state.codeFilter;
    m_codeFilterText = state.codeFilterText;
    m_filterActive = state.active;
    m_compiled.reset();
    buildView();
    emit filterChanged();
}

void GridView::setFilterActive(bool active)
{
    if (m_filterActive == active)
        return;
    // The conditions stay as they are, compiled form included, so switching the filter on again
    // only costs the pass over the rows.
    m_filterActive = active;
    buildView();
    emit filterChanged();
}

void GridView::clearFilter()
{
    if (!hasFilter())
        return;
    m_columnFilters.clear();
    m_codeFilter.clear();
    m_codeFilterText.clear();
    // Switched on again, so that the next condition takes effect even if the filter had been
    // turned off.
    m_filterActive = true;
    m_compiled.reset();
    buildView();
    emit filterChanged();
}

// Gives the caption in brackets, the operator's text and, where the operator needs one, the value
// in quotes. A field without a column is shown under its own name.
QString GridView::conditionText(const FilterCondition &condition) const
{
    const int c = columnIndex(condition.fieldName);
    const QString caption = c >= 0 ? m_columns[size_t(c)].displayCaption() : condition.fieldName;
    QString text = QStringLiteral("[%1] %2").arg(caption, operatorText(condition.op));
    if (operatorNeedsValue(condition.op))
        text += QStringLiteral(" '%1'").arg(condition.value);
    return text;
}

// Column conditions come first, then the code filter, either as its display text in one piece or
// condition by condition. The text is the same whether the filter is active or not.
QString GridView::filterText() const
{
    QStringList parts;
    for (const FilterCondition &c : m_columnFilters)
        parts.append(conditionText(c));
    if (!m_codeFilter.isEmpty()) {
        if (!m_codeFilterText.isEmpty()) {
            parts.append(m_codeFilterText);
        } else {
            for (const FilterCondition &c : m_codeFilter)
                parts.append(conditionText(c));
        }
    }
    return parts.join(QStringLiteral(" %1 ").arg(FilterAnd.text()));
}

// Compiled on first use and kept until m_compiled is reset. The result depends on the conditions,
// the case rule, the columns and the source's fields, so a change to any of these has to reset it;
// resolveColumns() does so for the last two. A row must pass each of the conditions, those of the
// columns and those set by code.
const std::vector<GridView::Compiled> &GridView::compiledFilter() const
{
    if (m_compiled)
        return *m_compiled;
    auto compiled = std::make_shared<std::vector<Compiled>>();
    const Qt::CaseSensitivity cs = m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    QList<FilterCondition> all = m_columnFilters;
    all.append(m_codeFilter);
    for (const FilterCondition &condition : all) {
        Compiled out;
        out.field = fieldOf(condition.fieldName);
        out.op = condition.op;
        if (out.field < 0) {
            // A condition on a field the rows lack lets no row through.
            out.mode = Compiled::Mode::Empty;
            out.op = FilterOperator::IsEmpty;
            out.negate = true;
            out.field = -1;
            compiled->push_back(out);
            continue;
        }
        const int c = columnIndex(condition.fieldName);
        const ColumnKind kind =
            c >= 0 ? columnKind(c) : columnKindOf(m_source->fieldType(out.field));
        const FilterOperator op = condition.op;
        if (op == FilterOperator::IsEmpty || op == FilterOperator::IsNotEmpty) {
            out.mode = Compiled::Mode::Empty;
            out.negate = op == FilterOperator::IsNotEmpty;
            compiled->push_back(out);
            continue;
        }
        // Only these six operators can compare as numbers. The others look at the text of a cell,
        // whatever the kind of its column.
        const bool ordering = op == FilterOperator::Equal || op == FilterOperator::NotEqual ||
                              op == FilterOperator::Less || op == FilterOperator::LessOrEqual ||
                              op == FilterOperator::Greater ||
                              op == FilterOperator::GreaterOrEqual;
        bool numeric = false;
        if (ordering && !isTextualKind(kind)) {
            if (kind == ColumnKind::Boolean) {
                bool b = false;
                if (readBoolean(condition.value, b)) {
                    out.number = b ? 1 : 0;
                    numeric = true;
                }
            } else if (kind == ColumnKind::Date || kind == ColumnKind::DateTime ||
                       kind == ColumnKind::Time) {
                bool dateOnly = false;
                numeric = readMoment(condition.value, out.number, dateOnly);
                // A bare day against a column with times makes passesOne() drop the time of day:
                // 45000.75 becomes 45000, so Equal finds the whole day and LessOrEqual takes in
                // its evening. A column of kind Date is compared as it is.
                out.dayOnly = dateOnly && kind != ColumnKind::Date;
            } else {
                numeric = readNumber(condition.value, out.number);
            }
        }
        // A value that cannot be read as the column's kind is not refused: equality falls back to
        // matching the text, and less or greater to comparing texts.
        if (numeric) {
            out.mode = Compiled::Mode::Number;
        } else if (op == FilterOperator::Equal || op == FilterOperator::NotEqual) {
            out.mode = Compiled::Mode::Text;
            out.pattern = TextPattern(condition.value, true, true, cs);
            out.negate = op == FilterOperator::NotEqual;
        } else if (ordering) {
            out.mode = Compiled::Mode::Order;
            out.text = condition.value;
        } else {
            out.mode = Compiled::Mode::Text;
            // The two flags tie the pattern to the start and the end of the text. Equal and
            // NotEqual above tie both, while NotContains leaves both open and is negated.
            const bool start = op == FilterOperator::BeginsWith;
            const bool end = op == FilterOperator::EndsWith;
            out.pattern = TextPattern(condition.value, start, end, cs);
            out.negate = op == FilterOperator::NotContains;
        }
        compiled->push_back(std::move(out));
    }
    m_compiled = compiled;
    return *m_compiled;
}

// Each condition shrinks m_view in place: kept never passes the index being read, so no row still
// to be tested is overwritten. The rows stay in ascending order, which the merge below relies on.
// Each branch has to decide as passesOne() does, since passesFilter() uses that method for a
// single row.
void GridView::filterRows(const std::vector<Compiled> &filter, int rows)
{
    // Condition by condition over the rows still kept, texts read a block of rows at a time.
    m_view.resize(size_t(rows));
    std::iota(m_view.begin(), m_view.end(), 0);
    constexpr int Block = 1024;
    const char *data[Block];
    int length[Block];
    char isNull[Block];
    for (const Compiled &c : filter) {
        size_t kept = 0;
        const RowSource::TextColumn *texts = nullptr;
        QByteArray run;
        bool plain = false;
        if (c.mode == Compiled::Mode::Text && c.field >= 0) {
            // When the pattern comes down to one run of bytes, the whole column can be searched at
            // once. The folded texts are asked for only if that search has to ignore case.
            plain = c.pattern.plainAsciiRun(run);
            texts = m_source->textColumn(c.field, plain && c.pattern.caseSensitivity() ==
                                                               Qt::CaseInsensitive);
        }
        if (texts && plain) {
            // One search through the whole column's bytes: each find names its row, and the
            // search goes on at the next row.
            const bool fold = c.pattern.caseSensitivity() == Qt::CaseInsensitive;
            // Plain and folded bytes share one table of offsets, so a row's text has to lie at the
            // same place in both. offsets has rows + 1 entries: row r runs from offsets[r] up to
            // offsets[r + 1].
            const char *bytes = fold ? texts->folded.data() : texts->bytes.data();
            const qint64 *offsets = texts->offsets.data();
            const qint64 end = offsets[rows];
            std::vector<int> hits; // rows holding the run, in ascending order
            const qint64 size = run.size();
            qint64 at = 0;
            int row = 0;
            while (at + size <= end) {
                const void *hit =
                    memmem(bytes + at, size_t(end - at), run.constData(), size_t(size));
                if (!hit)
                    break;
                const qint64 position = static_cast<const char *>(hit) - bytes;
                // The first offset above the position belongs to the row after the find. Rows ab
                // and cd are the bytes abcd with offsets 0, 2, 4: bc is found at 1, entry 1 is the
                // first offset above it, so row is 0. The find would end at 3, beyond offset 2, so
                // it spans two rows and is no hit.
                const qint64 *after = std::upper_bound(offsets + row, offsets + rows + 1, position);
                row = int(after - offsets) - 1;
                if (position + size <= offsets[row + 1])
                    hits.push_back(row);
                // A later find in the same row would cross its end as well.
                at = offsets[row + 1];
            }
            // No earlier condition has dropped a row, so the hits themselves are the result.
            if (!c.negate && m_view.size() == size_t(rows)) {
                kept = hits.size();
                std::copy(hits.begin(), hits.end(), m_view.begin());
            } else {
                // The rows still kept are in ascending order too: one merge.
                size_t h = 0;
                for (int r : m_view) {
                    // h only moves forward: as both lists ascend, a hit below r cannot match a
                    // later row either.
                    while (h < hits.size() && hits[h] < r)
                        ++h;
                    const bool holds = h < hits.size() && hits[h] == r;
                    // A NULL passes a negated condition and no other, as in passesOne().
                    const bool keep = texts->null[size_t(r)] ? c.negate : holds != c.negate;
                    if (keep)
                        m_view[kept++] = r;
                }
            }
        } else if (texts) {
            const char *bytes = texts->bytes.data();
            const qint64 *offsets = texts->offsets.data();
            for (int r : m_view) {
                const bool keep =
                    texts->null[size_t(r)]
                        ? c.negate
                        : c.pattern.matchesUtf8(bytes + offsets[r],
                                                int(offsets[r + 1] - offsets[r])) != c.negate;
                if (keep)
                    m_view[kept++] = r;
            }
        } else if (c.mode == Compiled::Mode::Text && c.field >= 0) {
            for (size_t at = 0; at < m_view.size(); at += Block) {
                // The last block may be shorter: 2500 rows are read as 1024, 1024 and 452.
                const int count = int(std::min<size_t>(Block, m_view.size() - at));
                m_source->utf8Cells(c.field, m_view.data() + at, count, data, length, isNull);
                for (int i = 0; i < count; ++i) {
                    const int r = m_view[at + size_t(i)];
                    // A cell that is not NULL but comes without bytes is read again as a QString.
                    bool keep;
                    if (isNull[i])
                        keep = c.negate;
                    else if (data[i])
                        keep = c.pattern.matchesUtf8(data[i], length[i]) != c.negate;
                    else
                        keep = c.pattern.matches(m_source->text(r, c.field)) != c.negate;
                    if (keep)
                        m_view[kept++] = r;
                }
            }
        } else {
            // Empty, Number and Order conditions are tested row by row, and so are those on a
            // field the source lacks.
            for (int r : m_view) {
                if (passesOne(c, r))
                    m_view[kept++] = r;
            }
        }
        m_view.resize(kept);
    }
}

// The conditions are joined by and, so the first one that fails ends the test, and an empty list
// lets the row pass.
bool GridView::passes(const std::vector<Compiled> &filter, int row) const
{
    for (const Compiled &c : filter) {
        if (!passesOne(c, row))
            return false;
    }
    return true;
}

// NULL has its own rule in each mode: it counts as empty, it differs from any number, it passes
// only a negated text condition, and it is neither less nor greater than a text.
bool GridView::passesOne(const Compiled &c, int row) const
{
    {
        if (c.field < 0)
            return false;
        switch (c.mode) {
        case Compiled::Mode::Empty: {
            // A text of length 0 counts as empty just as NULL does. With negate set the same test
            // serves IsNotEmpty.
            bool empty = m_source->isNull(row, c.field);
            if (!empty) {
                const char *data = nullptr;
                int length = 0;
                empty = m_source->utf8(row, c.field, data, length)
                            ? length == 0
                            : m_source->text(row, c.field).isEmpty();
            }
            if (empty == c.negate)
                return false;
            break;
        }
        case Compiled::Mode::Number: {
            double v = 0;
            // A cell without a number passes only NotEqual, and only if it is NULL. A value that
            // is present but cannot be read as a number is refused whatever the operator.
            if (!m_source->number(row, c.field, v))
                return c.op == FilterOperator::NotEqual && m_source->isNull(row, c.field)
                           ? true
                           : false;
            if (c.dayOnly)
                v = std::floor(v);
            bool ok = false;
            switch (c.op) {
            case FilterOperator::Equal: ok = v == c.number; break;
            case FilterOperator::NotEqual: ok = v != c.number; break;
            case FilterOperator::Less: ok = v < c.number; break;
            case FilterOperator::LessOrEqual: ok = v <= c.number; break;
            case FilterOperator::Greater: ok = v > c.number; break;
            case FilterOperator::GreaterOrEqual: ok = v >= c.number; break;
            default: break;
            }
            if (!ok)
                return false;
            break;
        }
        case Compiled::Mode::Text: {
            if (m_source->isNull(row, c.field)) {
                if (!c.negate)
                    return false;
                break;
            }
            const char *data = nullptr;
            int length = 0;
            const bool match = m_source->utf8(row, c.field, data, length)
                                   ? c.pattern.matchesUtf8(data, length)
                                   : c.pattern.matches(m_source->text(row, c.field));
            if (match == c.negate)
                return false;
            break;
        }
        case Compiled::Mode::Order: {
            if (m_source->isNull(row, c.field))
                return false;
            // This is QString's order by character codes, not the order of weights that the sort
            // uses.
            const int k = m_source->text(row, c.field).compare(
                c.text, m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
            bool ok = false;
            switch (c.op) {
            case FilterOperator::Less: ok = k < 0; break;
            case FilterOperator::LessOrEqual: ok = k <= 0; break;
            case FilterOperator::Greater: ok = k > 0; break;
            case FilterOperator::GreaterOrEqual: ok = k >= 0; break;
            default: break;
            }
            if (!ok)
                return false;
            break;
        }
        }
    }
    return true;
}

// Tests one row against the present filter without touching the view. A row can be in the view and
// still fail here, because sourceRowChanged() and sourceRowInserted() do not apply the filter.
bool GridView::passesFilter(int sourceRow) const
{
    if (!m_source || sourceRow < 0 || sourceRow >= sourceRowCount())
        return false;
    return !m_filterActive || passes(compiledFilter(), sourceRow);
}

// --- Groups

void GridView::setGroupFields(const QStringList &fieldNames)
{
    if (fieldNames == m_groupFields)
        return;
    m_groupFields = fieldNames;
    // buildView() groups by m_groupColumnsResolved, not by the field names, so the names have to
    // be resolved first.
    resolveColumns();
    buildView();
    emit columnsChanged();
}

// The rows of a group share the key of its level, so the first one supplies the value. The result
// reads like City : Lyon (12), where 12 counts the rows of the group, nested groups included. The
// group number must be valid.
QString GridView::groupText(int group) const
{
    const GroupNode &node = m_groups[size_t(group)];
    const int column = m_groupColumnsResolved[size_t(node.level)];
    const int row = m_view[size_t(node.first)];
    return QStringLiteral("%1 : %2 (%3)")
        .arg(m_columns[size_t(column)].displayCaption(), displayText(row, column))
        .arg(node.count);
}

// --- Totals

void GridView::invalidateTotals()
{
    m_footerValid.assign(m_columns.size(), false);
    m_footerValues.assign(m_columns.size(), Variant::null());
    m_groupTotalsValid = false;
}

// Covers count view rows from first on, cut off at the end of the view: the footer passes the
// whole view, a group its own range. Count leaves NULLs out. A sum over no values is 0 rather than
// NULL, which is returned only for the kind None, a column without a field or a missing source.
Variant GridView::total(int column, TotalKind kind, int first, int count) const
{
    const int field = columnField(column);
    if (kind == TotalKind::None || field < 0 || !m_source)
        return Variant::null();
    const int end = std::min(first + count, int(m_view.size()));
    if (kind == TotalKind::Count) {
        qint64 n = 0;
        for (int v = first; v < end; ++v)
            n += !m_source->isNull(m_view[size_t(v)], field);
        return Variant(qint64(n));
    }
    // Integers and currency are added as 64-bit integers, so no rounding builds up;
    // Currency::fromRaw() takes the sum in the units in which the cells were added.
    const VarType type = m_source->fieldType(field);
    if (const RowSource::NumberColumn *column = m_source->numberColumn(field)) {
        const char *present = column->present.data();
        if (column->isExact) {
            qint64 sum = 0;
            const qint64 *values = column->exact.data();
            for (int v = first; v < end; ++v) {
                const int r = m_view[size_t(v)];
                sum += present[r] ? values[r] : 0;
            }
            if (type == VarType::Currency)
                return Variant(Currency::fromRaw(sum));
            return Variant(qint64(sum));
        }
        // Doubles are added in the order of the view. Another order could change the last digits,
        // which is why the sums made while grouping follow the same order.
        double sum = 0;
        const double *values = column->number.data();
        for (int v = first; v < end; ++v) {
            const int r = m_view[size_t(v)];
            if (present[r])
                sum += values[r];
        }
        return Variant(sum);
    }
    // The same sums without a decoded column, read cell by cell. Both ways have to give the same
    // result, since which one is used depends only on the source.
    if (type == VarType::Int32 || type == VarType::Int64 || type == VarType::Currency) {
        qint64 sum = 0;
        for (int v = first; v < end; ++v) {
            qint64 x = 0;
            if (m_source->exact(m_view[size_t(v)], field, x))
                sum += x;
        }
        if (type == VarType::Currency)
            return Variant(Currency::fromRaw(sum));
        return Variant(qint64(sum));
    }
    double sum = 0;
    for (int v = first; v < end; ++v) {
        double x = 0;
        if (m_source->number(m_view[size_t(v)], field, x))
            sum += x;
    }
    return Variant(sum);
}

void GridView::setFooterTotal(int column, TotalKind kind)
{
    if (m_columns[size_t(column)].footerTotal == kind)
        return;
    m_columns[size_t(column)].footerTotal = kind;
    // The size test covers a cache that a column change has emptied; footerValue() sizes that one
    // again.
    if (size_t(column) < m_footerValid.size())
        m_footerValid[size_t(column)] = false;
    emit totalsChanged();
}

// Each total is worked out on first request and kept until it is invalidated, so painting the
// footer again does not add up the rows again. A cache whose size differs from the number of
// columns has been emptied on purpose and is started afresh.
Variant GridView::footerValue(int column) const
{
    if (column < 0 || column >= columnCount())
        return Variant::null();
    if (m_footerValid.size() != m_columns.size()) {
        m_footerValid.assign(m_columns.size(), false);
        m_footerValues.assign(m_columns.size(), Variant::null());
    }
    if (!m_footerValid[size_t(column)]) {
        m_footerValues[size_t(column)] =
            total(column, m_columns[size_t(column)].footerTotal, 0, viewCount());
        m_footerValid[size_t(column)] = true;
    }
    return m_footerValues[size_t(column)];
}

// A count is shown as a bare number, because the column's display format is meant for its values.
// A column without a total gives no text.
QString GridView::footerText(int column) const
{
    const Variant v = footerValue(column);
    if (v.isNull())
        return QString();
    if (m_columns[size_t(column)].footerTotal == TotalKind::Count)
        return v.toString();
    const GridColumn &c = m_columns[size_t(column)];
    return formatValue(v, columnKind(column), c.displayFormat, QString());
}

// m_groupTotalValues is indexed by position in this list, so each change to the list has to clear
// m_groupTotalsValid, or values would be read under the wrong total.
void GridView::setGroupTotals(const QList<GroupTotal> &totals)
{
    m_groupTotals = totals;
    m_groupTotalsValid = false;
    emit totalsChanged();
}

void GridView::addGroupTotal(const QString &fieldName, TotalKind kind)
{
    m_groupTotals.append(GroupTotal{fieldName, kind});
    m_groupTotalsValid = false;
    emit totalsChanged();
}

// Removes each total on the field, whatever its kind.
void GridView::removeGroupTotals(const QString &fieldName)
{
    m_groupTotals.erase(std::remove_if(m_groupTotals.begin(), m_groupTotals.end(),
                                       [&](const GroupTotal &t) {
                                           return t.fieldName.compare(fieldName,
                                                                      Qt::CaseInsensitive) == 0;
                                       }),
                        m_groupTotals.end());
    m_groupTotalsValid = false;
    emit totalsChanged();
}

void GridView::clearGroupTotals()
{
    m_groupTotals.clear();
    m_groupTotalsValid = false;
    emit totalsChanged();
}

// The first total on the field counts, as in groupValue(), so that groupValueText() formats the
// value by the kind it was made with.
TotalKind GridView::groupTotalKind(int column) const
{
    if (column < 0 || column >= columnCount())
        return TotalKind::None;
    for (const GroupTotal &t : m_groupTotals) {
        if (t.fieldName.compare(m_columns[size_t(column)].fieldName, Qt::CaseInsensitive) == 0)
            return t.kind;
    }
    return TotalKind::None;
}

// Fills one value for each group of each level, in the order of m_groups, so that the total's
// position and the group id find it. The rows of a nested group are added up again for its
// parents. A total on a field without a column gives NULL throughout.
void GridView::computeGroupTotals() const
{
    m_groupTotalValues.assign(size_t(m_groupTotals.size()), {});
    for (int t = 0; t < m_groupTotals.size(); ++t) {
        const int column = columnIndex(m_groupTotals[t].fieldName);
        auto &values = m_groupTotalValues[size_t(t)];
        values.reserve(m_groups.size());
        for (const GroupNode &node : m_groups)
            values.push_back(column < 0 ? Variant::null()
                                        : total(column, m_groupTotals[t].kind, node.first,
                                                node.count));
    }
    m_groupTotalsValid = true;
}

// The first request after a change works out the totals of all groups at once; later ones only
// look them up. A column without a group total gives NULL and starts no computation.
Variant GridView::groupValue(int group, int column) const
{
    if (group < 0 || size_t(group) >= m_groups.size() || column < 0 || column >= columnCount())
        return Variant::null();
    for (int t = 0; t < m_groupTotals.size(); ++t) {
        if (m_groupTotals[t].fieldName.compare(m_columns[size_t(column)].fieldName,
                                               Qt::CaseInsensitive) != 0)
            continue;
        if (!m_groupTotalsValid)
            computeGroupTotals();
        return m_groupTotalValues[size_t(t)][size_t(group)];
    }
    return Variant::null();
}

QString GridView::groupValueText(int group, int column) const
{
    const Variant v = groupValue(group, column);
    if (v.isNull())
        return QString();
    if (groupTotalKind(column) == TotalKind::Count)
        return v.toString();
    return formatValue(v, columnKind(column), m_columns[size_t(column)].displayFormat,
                       QString());
}

// --- Selection

void GridView::setRowSelected(int sourceRow, bool selected)
{
    if (sourceRow < 0 || sourceRow >= int(m_selectedFlag.size()))
        return;
    if (bool(m_selectedFlag[size_t(sourceRow)]) == selected)
        return;
    m_selectedFlag[size_t(sourceRow)] = selected;
    if (selected)
        m_selected.push_back(sourceRow);
    else
        m_selected.erase(std::find(m_selected.begin(), m_selected.end(), sourceRow));
    emit selectionChanged();
}

bool GridView::isRowSelected(int sourceRow) const
{
    return sourceRow >= 0 && sourceRow < int(m_selectedFlag.size()) &&
           m_selectedFlag[size_t(sourceRow)];
}

void GridView::toggleRowSelected(int sourceRow)
{
    setRowSelected(sourceRow, !isRowSelected(sourceRow));
}

// Covers the rows of nested groups too, as they lie within the node's range, and sends one signal
// for the whole group instead of one for each row.
void GridView::setGroupSelected(int group, bool selected)
{
    if (group < 0 || size_t(group) >= m_groups.size())
        return;
    const GroupNode &node = m_groups[size_t(group)];
    bool changed = false;
    for (int v = node.first; v < node.first + node.count; ++v) {
        const int r = m_view[size_t(v)];
        if (bool(m_selectedFlag[size_t(r)]) == selected)
            continue;
        m_selectedFlag[size_t(r)] = selected;
        if (selected)
            m_selected.push_back(r);
        changed = true;
    }
    // The flags are already cleared, so a single pass over the list drops the group's rows, where
    // removing them one at a time would search the list for each.
    if (!selected && changed) {
        m_selected.erase(std::remove_if(m_selected.begin(), m_selected.end(),
                                        [this](int r) { return !m_selectedFlag[size_t(r)]; }),
                         m_selected.end());
    }
    if (changed)
        emit selectionChanged();
}

// Flags are 0 or 1, so their sum is the number of selected rows: 3 in a group of 5 gives
// PartiallyChecked. The group number must be valid.
Qt::CheckState GridView::groupCheckState(int group) const
{
    const GroupNode &node = m_groups[size_t(group)];
    int count = 0;
    for (int v = node.first; v < node.first + node.count; ++v)
        count += m_selectedFlag[size_t(m_view[size_t(v)])];
    if (count == 0)
        return Qt::Unchecked;
    return count == node.count ? Qt::Checked : Qt::PartiallyChecked;
}

// Selecting adds the rows shown to those already selected and leaves out rows that are filtered
// away. Deselecting drops the whole selection.
void GridView::selectAll(bool selected)
{
    if (!selected) {
        clearSelection();
        return;
    }
    bool changed = false;
    for (int r : m_view) {
        if (!m_selectedFlag[size_t(r)]) {
            m_selectedFlag[size_t(r)] = 1;
            m_selected.push_back(r);
            changed = true;
        }
    }
    if (changed)
        emit selectionChanged();
}

// Comparing sizes is enough as long as the selected rows are among those shown; buildView() drops
// the others at each rebuild.
Qt::CheckState GridView::allCheckState() const
{
    if (m_selected.empty())
        return Qt::Unchecked;
    return m_selected.size() == m_view.size() ? Qt::Checked : Qt::PartiallyChecked;
}

void GridView::clearSelection()
{
    if (m_selected.empty())
        return;
    // Only the flags of listed rows are cleared, so the cost follows the size of the selection and
    // not that of the source.
    for (int r : m_selected)
        m_selectedFlag[size_t(r)] = 0;
    m_selected.clear();
    emit selectionChanged();
}

// --- Focus

void GridView::setFocusedRow(int sourceRow)
{
    if (sourceRow < -1 || sourceRow >= sourceRowCount() || sourceRow == m_focused)
        return;
    m_focused = sourceRow;
    emit focusedRowChanged(sourceRow);
}

// Looks among the rows shown, so a key whose row is filtered out is not found. The key is written
// in the invariant format for comparison with the source's text. The result is true also when the
// row already had the focus, in which case no signal is sent.
bool GridView::focusKey(const Variant &key)
{
    const int field = fieldOf(m_keyField);
    if (field < 0 || key.isNullOrEmpty())
        return false;
    const QString text = key.toString(FormatSettings::invariant());
    for (int r : m_view) {
        if (!m_source->isNull(r, field) && m_source->text(r, field) == text) {
            setFocusedRow(r);
            return true;
        }
    }
    return false;
}

// Asks the source by field name, so the field needs no column in the grid.
Variant GridView::focusedValue(QStringView fieldName) const
{
    if (!m_source || m_focused < 0)
        return Variant::null();
    const int field = m_source->fieldIndex(fieldName);
    if (field < 0)
        return Variant::null();
    return m_source->value(m_focused, field);
}

// --- Incremental search

int GridView::findIncremental(int column, const QString &prefix, int fromViewRow) const
{
    if (column < 0 || column >= columnCount() || prefix.isEmpty() || m_view.empty())
        return -1;
    const int field = columnField(column);
    if (field < 0)
        return -1;
    const bool textual = isTextualKind(columnKind(column));
    const TextPattern pattern(prefix, true,
                              false, Qt::CaseInsensitive);
    const int count = int(m_view.size());
    const int start = std::clamp(fromViewRow, 0, count - 1);
    for (int i = 0; i < count; ++i) {
        const int v = (start + i) % count;
        const int r = m_view[size_t(v)];
        // Text columns are matched by their stored text. The others are matched by what the cell
        // shows, so a number or a date has to be typed in its displayed form.
        if (textual) {
            if (m_source->isNull(r, field))
                continue;
            const char *data = nullptr;
            int length = 0;
            const bool match = m_source->utf8(r, field, data, length)
                                   ? pattern.matchesUtf8(data, length)
                                   : m_source->text(r, field).startsWith(prefix,
                                                                         Qt::CaseInsensitive);
            if (match)
                return v;
        } else if (displayText(r, column).startsWith(prefix, Qt::CaseInsensitive)) {
            return v;
        }
    }
    return -1;
}

// --- Cells

Variant GridView::value(int sourceRow, int column) const
{
    const int field = columnField(column);
    if (field < 0 || !m_source)
        return Variant::null();
    return m_source->value(sourceRow, field);
}

// A column without a field counts as NULL in each row.
bool GridView::isNull(int sourceRow, int column) const
{
    const int field = columnField(column);
    return field < 0 || !m_source || m_source->isNull(sourceRow, field);
}

QString GridView::displayText(int sourceRow, int column) const
{
    const int field = columnField(column);
    if (field < 0 || !m_source)
        return QString();
    const GridColumn &c = m_columns[size_t(column)];
    return formatValue(m_source->value(sourceRow, field), columnKind(column), c.displayFormat,
                       c.nullText);
}

// The field is tested first: if there is one, column is a valid index into m_columns. The column's
// readOnly and the source each have a veto.
bool GridView::canEdit(int column) const
{
    const int field = columnField(column);
    return field >= 0 && m_source && !m_columns[size_t(column)].readOnly &&
           m_source->canEdit(field);
}

// Turns typed text into a value of the column's kind and passes it to setCellValue(). Blank text
// becomes NULL for each kind, text columns included. If the text cannot be read, the reason goes
// to error, when one is given, and the source is not asked to store anything.
bool GridView::setCellText(int sourceRow, int column, const QString &text, QString *error)
{
    const QString t = text.trimmed();
    Variant v = Variant::null();
    if (!t.isEmpty()) {
        try {
            switch (columnKind(column)) {
            case ColumnKind::Integer:
                v = Variant(StrToInt64(t));
                break;
            case ColumnKind::Float:
                v = Variant(StrToFloat(t));
                break;
            case ColumnKind::Currency:
                v = Variant(StrToCurr(t));
                break;
            case ColumnKind::Date:
                v = Variant(StrToDate(t));
                break;
            case ColumnKind::DateTime:
                v = Variant(StrToDateTime(t));
                break;
            case ColumnKind::Time:
                v = Variant(StrToTime(t));
                break;
            case ColumnKind::Boolean: {
                bool b = false;
                if (!readBoolean(t, b)) {
                    if (error)
                        *error = QStringLiteral("'%1' is not a valid boolean value").arg(t);
                    return false;
                }
                v = Variant(b);
                break;
            }
            default:
                // Text keeps its outer blanks; the trimmed copy serves to recognise blank input
                // and to read the other kinds.
                v = Variant(text);
                break;
            }
        } catch (const std::exception &e) {
            // The StrTo functions report a text they cannot read by throwing. The exception ends
            // here and reaches the caller as a message.
            if (error)
                *error = QString::fromUtf8(e.what());
            return false;
        }
    }
    return setCellValue(sourceRow, column, v, error);
}

// A read-only column, or one without a field, is refused before the source is asked. Cached totals
// are not touched here; they are dropped when the source sends rowChanged.
bool GridView::setCellValue(int sourceRow, int column, const Variant &value, QString *error)
{
    if (!canEdit(column)) {
        if (error)
            *error = QStringLiteral("read-only column");
        return false;
    }
    return m_source->setValue(sourceRow, columnField(column), value, error);
}

// Without a hook a cell gets the default style. The hook receives the source row, not the view
// row.
CellStyle GridView::cellStyle(int sourceRow, int column) const
{
    return m_styleHook ? m_styleHook(sourceRow, column) : CellStyle();
}

} // namespace grid
