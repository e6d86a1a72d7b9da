/*
 * Draws and edits grid cells whose field has a lookup, a text hook, a colour hook or an input
 * hook, and hands the other cells to the grid's own delegate. Hooks and lookups are kept in hashes
 * under the lower-cased field name, and fieldOf gives the same form for a cell, which is how
 * painting and editing find them. Lookup texts are built on first use from the lookup dataset,
 * then kept until that dataset signals a change. Drawing, the drop-down and lookupText all read
 * this one cache.
 */
#include "catalogue/sheetgriddelegate.h"

#include "platform/db/dataset.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/gridmodel.h"
#include "platform/grid/gridtreeview.h"

#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QLineEdit>

namespace {

// NULL and empty both give an empty string, so cache keys, drop-down data and cell values compare
// as plain text whatever type the fields have.
QString keyText(const Variant &value)
{
    return value.isNullOrEmpty() ? QString() : value.toString();
}

} // namespace

SheetGridDelegate::SheetGridDelegate(grid::DataGrid *grid)
    : grid::GridDelegate(grid->model(), grid->treeView()->header(), grid->treeView())
    , m_grid(grid)
{
    // The view does not take ownership of a delegate set on it.
    grid->treeView()->setItemDelegate(this);
    // The view now works with this delegate, so its button clicks are passed on for the grid's own
    // signal to keep firing.
    connect(this, &grid::GridDelegate::rowButtonClicked, grid, &grid::DataGrid::rowButtonClicked);
}

void SheetGridDelegate::addLookup(const QString &field, db::Dataset *rows, const QString &key,
                                  const QStringList &shown)
{
    const QString name = field.toLower();
    Lookup lookup;
    lookup.rows = rows;
    lookup.key = key;
    lookup.shown = shown;
    m_lookups.insert(name, lookup);
    // The names read as texts.
    grid::GridView &view = m_grid->view();
    const int column = view.columnIndex(field);
    // An alignment already set on the column is kept.
    if (column >= 0 && !view.column(column).alignment) {
        view.columnRef(column).alignment = Qt::AlignLeft;
        view.columnChanged(column);
    }
    // Without a dataset the lookup stays registered but has no texts, so its cells show the bare
    // key.
    if (!rows)
        return;
    // Finds the lookup again by name at each signal: a pointer to the hash entry could dangle once
    // a later addLookup makes the hash grow. The text itself is rebuilt at the next paint or edit,
    // so a burst of changes costs one rebuild.
    auto stale = [this, name] {
        auto it = m_lookups.find(name);
        if (it != m_lookups.end())
            it->stale = true;
        m_grid->treeView()->viewport()->update();
    };
    connect(rows, &db::Dataset::reset, this, stale);
    connect(rows, &db::Dataset::rowChanged, this, stale);
    connect(rows, &db::Dataset::rowInserted, this, stale);
    connect(rows, &db::Dataset::rowRemoved, this, stale);
}

void SheetGridDelegate::setTextHook(const QString &field, TextHook hook)
{
    m_texts.insert(field.toLower(), std::move(hook));
}

void SheetGridDelegate::setColorHook(const QString &field, ColorHook hook)
{
    m_colors.insert(field.toLower(), std::move(hook));
}

void SheetGridDelegate::setInputHook(const QString &field, InputHook hook)
{
    m_inputs.insert(field.toLower(), std::move(hook));
}

const SheetGridDelegate::Lookup *SheetGridDelegate::lookupOf(const QString &field) const
{
    const auto it = m_lookups.constFind(field.toLower());
    return it == m_lookups.constEnd() ? nullptr : &*it;
}

// Rebuilds the key to text cache of a stale lookup. It works from const paint and edit code
// because the cache and its flag are mutable.
void SheetGridDelegate::fill(const Lookup &lookup) const
{
    if (!lookup.stale)
        return;
    lookup.texts.clear();
    // Cleared before the checks below, so a closed dataset or a missing key field leaves an empty
    // cache that is not tried again until the dataset signals a change.
    lookup.stale = false;
    db::Dataset *rows = lookup.rows;
    if (!rows || !rows->isOpen())
        return;
    const int key = rows->fieldIndex(lookup.key);
    if (key < 0)
        return;
    // Names the dataset does not have are left out instead of failing the whole lookup.
    QList<int> shown;
    for (const QString &name : lookup.shown) {
        const int field = rows->fieldIndex(name);
        if (field >= 0)
            shown.append(field);
    }
    for (int row = 0; row < rows->rowCount(); ++row) {
        QStringList parts;
        for (int field : shown) {
            const QString part = keyText(rows->value(row, field));
            // Empty fields leave no stray separator: "A", "" and "C" give "A - C".
            if (!part.isEmpty())
                parts.append(part);
        }
        // When two rows hold the same key, the later one replaces the text of the earlier.
        lookup.texts.insert(keyText(rows->value(row, key)), parts.join(QStringLiteral(" - ")));
    }
}

QString SheetGridDelegate::lookupText(const QString &field, const Variant &key) const
{
    const Lookup *lookup = lookupOf(field);
    if (!lookup)
        return QString();
    fill(*lookup);
    return lookup->texts.value(keyText(key));
}

// Tries the sources in order: the field's text hook, then its lookup, then the grid's own display
// text. A hook that returns no value lets the next source answer for that row.
QString SheetGridDelegate::cellText(int sourceRow, const QString &field) const
{
    grid::GridView &view = m_grid->view();
    const int column = view.columnIndex(field);
    if (column < 0)
        return QString();
    const Variant value = view.value(sourceRow, column);
    const auto text = m_texts.constFind(field.toLower());
    if (text != m_texts.constEnd()) {
        if (const std::optional<QString> own = (*text)(sourceRow, value))
            return *own;
    }
    if (lookupOf(field) && !value.isNullOrEmpty()) {
        const QString shown = lookupText(field, value);
        // The key stands in both when its row is unknown and when all the shown fields of the row
        // are empty.
        return shown.isEmpty() ? keyText(value) : shown;
    }
    return view.displayText(sourceRow, column);
}

// Empty for group rows and for cells outside the view's columns, which makes callers fall back to
// the base delegate.
QString SheetGridDelegate::fieldOf(const QModelIndex &index) const
{
    const grid::GridModel *model = m_grid->model();
    if (model->groupOf(index) >= 0 || model->sourceRowOf(index) < 0)
        return QString();
    const int column = model->viewColumn(index.column());
    if (column < 0)
        return QString();
    return m_grid->view().column(column).fieldName.toLower();
}

// The base class fills the option first; this then replaces only the text or colour of cells that
// have a hook or a lookup.
void SheetGridDelegate::initStyleOption(QStyleOptionViewItem *option,
                                        const QModelIndex &index) const
{
    grid::GridDelegate::initStyleOption(option, index);
    const grid::GridModel *model = m_grid->model();
    const int group = model->groupOf(index);
    if (group >= 0 && index.column() == 0) {
        // A group of a field with its own texts names its rows by them.
        const grid::GridView &view = m_grid->view();
        // The group's text is taken from its first row, as the rows of a group share the grouped
        // value. A group of 3 rows reads "Caption : text (3)".
        const grid::GroupNode &node = view.groups()[size_t(group)];
        const int column = view.groupColumn(node.level);
        const QString grouped = view.column(column).fieldName.toLower();
        if (m_texts.contains(grouped) || m_lookups.contains(grouped))
            option->text = QStringLiteral("%1 : %2 (%3)")
                               .arg(view.column(column).displayCaption(),
                                    cellText(view.sourceRow(node.first), grouped))
                               .arg(node.count);
        return;
    }
    const QString field = fieldOf(index);
    if (field.isEmpty())
        return;
    const int row = m_grid->model()->sourceRowOf(index);
    if (m_texts.contains(field) || m_lookups.contains(field))
        option->text = cellText(row, field);
    const auto color = m_colors.constFind(field);
    if (color != m_colors.constEnd()) {
        const grid::GridView &view = m_grid->view();
        if (const std::optional<QColor> own = (*color)(row, view.value(row, view.columnIndex(field)))) {
            option->palette.setColor(QPalette::Text, *own);
            // Set for the selected state too, otherwise the row's own colour would vanish on
            // selection.
            option->palette.setColor(QPalette::HighlightedText, *own);
        }
    }
}

// Lookup fields get an editable drop-down; its item data holds the key as text, which
// setEditorData and setModelData rely on.
QWidget *SheetGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    const Lookup *lookup = lookupOf(fieldOf(index));
    if (!lookup)
        return grid::GridDelegate::createEditor(parent, option, index);
    fill(*lookup);
    auto *combo = new QComboBox(parent);
    combo->setEditable(true);
    // Typed text only searches; it must not become an item, as it would have no key.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // The blank first item lets the user clear the key.
    combo->addItem(QString(), QString());
    // In the order of the lookup's rows.
    if (db::Dataset *rows = lookup->rows; rows && rows->isOpen()) {
        const int key = rows->fieldIndex(lookup->key);
        for (int row = 0; key >= 0 && row < rows->rowCount(); ++row) {
            const QString k = keyText(rows->value(row, key));
            combo->addItem(lookup->texts.value(k), k);
        }
    }
    combo->completer()->setFilterMode(Qt::MatchContains);
    combo->completer()->setCompletionMode(QCompleter::PopupCompletion);
    return combo;
}

void SheetGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo || !lookupOf(fieldOf(index))) {
        grid::GridDelegate::setEditorData(editor, index);
        return;
    }
    const grid::GridView &view = m_grid->view();
    const int row = m_grid->model()->sourceRowOf(index);
    const QString key = keyText(view.value(row, view.columnIndex(fieldOf(index))));
    // A key with no item in the list selects the blank one at index 0.
    const int found = combo->findData(key);
    combo->setCurrentIndex(found < 0 ? 0 : found);
}

void SheetGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                     const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo || !lookupOf(fieldOf(index))) {
        const auto input = m_inputs.constFind(fieldOf(index));
        auto *line = qobject_cast<QLineEdit *>(editor);
        // An input hook applies to fields without a lookup, and only when their editor is a line
        // edit.
        if (input != m_inputs.constEnd() && line) {
            model->setData(index, (*input)(line->text()), Qt::EditRole);
            return;
        }
        grid::GridDelegate::setModelData(editor, model, index);
        return;
    }
    // The typed text picks the row it names; otherwise the current item stands.
    int chosen = combo->findText(combo->currentText(), Qt::MatchFixedString);
    // The comparison above ignores case but needs the whole text. A partial text matches no item,
    // so the item selected before typing is kept.
    if (chosen < 0)
        chosen = combo->currentIndex();
    model->setData(index, chosen < 0 ? QString() : combo->itemData(chosen).toString(),
                   Qt::EditRole);
}
