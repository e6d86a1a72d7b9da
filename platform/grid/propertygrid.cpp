/*
 * Shows named values as a form of captions and editors, and takes the user's changes into memory
 * and, when one is bound, into the current row of a dataset. Adding or clearing rows or changing
 * the header width rebuilds all widgets through build(), which ends in reload() to fill them. An
 * edit runs from the editor's signal to commit(), which writes the dataset, then the entry, and
 * then emits valueChanged; showValue() carries values the other way. Values live in the entries
 * and so outlast the widgets. While m_loading is set, commit() ignores whatever reaches it.
 */
#include "platform/grid/propertygrid.h"

#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/grid/rowsource.h"
#include "platform/notifier/notifier.h"
#include "platform/value/datetext.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace grid {

namespace {

// A line editor that shows the formatted value and, while it has the focus, the plain one.
class PropertyLineEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    std::function<void(bool focused)> onFocus;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        QLineEdit::focusInEvent(event);
        if (onFocus)
            onFocus(true);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        // The base class emits editingFinished from here, so it must run first: the handler then
        // parses the plain text the user typed. Calling onFocus(false) earlier would put the
        // formatted text in its place.
        QLineEdit::focusOutEvent(event);
        if (onFocus)
            onFocus(false);
    }
};

} // namespace

// A row's description, its current value and the widgets that show it. The widget pointers turn
// null when build() deletes the widgets. Entries are held by unique_ptr, so their addresses stay
// the same while m_rows grows.
struct PropertyGrid::Entry
{
    PropertyRow row;
    Variant value = Variant::null();
    bool touched = false;
    QPointer<QWidget> editor;
    QPointer<QLabel> label;
    QList<Variant> lookupKeys; // Lookup: the key of each item of the combo
};

PropertyGrid::PropertyGrid(QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::StyledPanel);
    m_body = new QWidget(scroll);
    m_layout = new QGridLayout(m_body);
    m_layout->setContentsMargins(4, 4, 4, 4);
    m_layout->setHorizontalSpacing(6);
    m_layout->setVerticalSpacing(2);
    scroll->setWidget(m_body);
    outer->addWidget(scroll);
}

PropertyGrid::~PropertyGrid()
{
    // The editors go while the rows they report to still exist (a focused one reports
    // losing the focus).
    for (QWidget *w : m_made)
        delete w;
    m_made.clear();
}

// Names are compared without regard to case, and the first match wins if two rows share a name.
// The pointer holds until clearRows().
PropertyGrid::Entry *PropertyGrid::find(const QString &name) const
{
    for (const auto &entry : m_rows) {
        if (entry->row.name.compare(name, Qt::CaseInsensitive) == 0)
            return entry.get();
    }
    return nullptr;
}

// `index` must be an existing position; the -1 that rowIndex() returns for an unknown name must
// not get here.
const PropertyRow &PropertyGrid::row(int index) const
{
    return m_rows[size_t(index)]->row;
}

int PropertyGrid::rowIndex(const QString &name) const
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i]->row.name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

void PropertyGrid::addRow(const PropertyRow &row)
{
    auto entry = std::make_unique<Entry>();
    entry->row = row;
    m_rows.push_back(std::move(entry));
    // Each added row recreates all the editors, so widget pointers fetched earlier through
    // editor() or captionLabel() go stale.
    build();
}

void PropertyGrid::clearRows()
{
    // The entries go before their editors. A focused editor that reports back while build()
    // deletes it finds no row under its name and does nothing.
    m_rows.clear();
    build();
}

void PropertyGrid::setHeaderWidth(int width)
{
    m_headerWidth = width;
    build();
}

void PropertyGrid::build()
{
    for (QWidget *w : m_made)
        delete w;
    m_made.clear();
    // Rows shown as another's pair are laid out with it.
    QStringList paired;
    for (const auto &entry : m_rows) {
        if (!entry->row.pairedWith.isEmpty())
            paired.append(entry->row.pairedWith.toLower());
    }
    for (int r = 0; r < m_layout->rowCount(); ++r)
        m_layout->setRowStretch(r, 0);
    int line = 0;
    QString category;
    bool first = true;
    for (const auto &entryPtr : m_rows) {
        Entry &entry = *entryPtr;
        if (paired.contains(entry.row.name.toLower()))
            continue;
        // A header appears whenever the category differs from that of the previous laid-out row,
        // so rows of one category must be added together or its header repeats. Rows shown as a
        // pair do not take part in this.
        if (first || entry.row.category != category) {
            category = entry.row.category;
            first = false;
            if (!category.isEmpty()) {
                auto *header = new QLabel(category, m_body);
                QFont font = header->font();
                font.setBold(true);
                header->setFont(font);
                header->setAutoFillBackground(true);
                header->setBackgroundRole(QPalette::Midlight);
                header->setFrameShape(QFrame::StyledPanel);
                header->setContentsMargins(4, 3, 4, 3);
                m_layout->addWidget(header, line++, 0, 1, 4);
                m_made.append(header);
            }
        }
        auto place = [&](Entry &e, int column) {
            auto *label = new QLabel(e.row.displayCaption(), m_body);
            label->setToolTip(e.row.hint);
            // Equal minimum and maximum fix the left captions at the header width, which lines up
            // the editors; captions of paired rows size themselves.
            label->setMinimumWidth(column == 0 ? m_headerWidth : 0);
            label->setMaximumWidth(column == 0 ? m_headerWidth : QWIDGETSIZE_MAX);
            e.label = label;
            QWidget *editor = makeEditor(e);
            label->setBuddy(editor);
            m_layout->addWidget(label, line, column);
            m_layout->addWidget(editor, line, column + 1);
            m_made.append(label);
            m_made.append(editor);
        };
        place(entry, 0);
        // A pair name that matches no row leaves the right half of the line empty.
        Entry *pair = entry.row.pairedWith.isEmpty() ? nullptr : find(entry.row.pairedWith);
        if (pair)
            place(*pair, 2);
        ++line;
    }
    // The empty line below the last row takes the spare height, which keeps the rows together at
    // the top.
    m_layout->setRowStretch(line, 1);
    m_layout->setColumnStretch(1, 1);
    m_layout->setColumnStretch(3, 1);
    reload();
}

// Creates the widget for the row's editor kind and connects it, leaving the value to showValue().
// The handlers capture the row's name and look the entry up on each call, because an entry can be
// gone before its widget.
QWidget *PropertyGrid::makeEditor(Entry &entry)
{
    const PropertyRow &row = entry.row;
    const QString name = row.name;
    QWidget *editor = nullptr;
    switch (row.editor) {
    case EditorKind::CheckBox: {
        auto *check = new QCheckBox(m_body);
        // clicked and, for the combos, activated fire on user action only, so setChecked() and
        // setCurrentIndex() in showValue() do not come back as edits.
        connect(check, &QCheckBox::clicked, this, [this, name](bool on) {
            if (Entry *e = find(name))
                commit(*e, Variant(on));
        });
        editor = check;
        break;
    }
    case EditorKind::Choice: {
        auto *combo = new QComboBox(m_body);
        for (const PropertyChoice &choice : row.choices)
            combo->addItem(choice.text);
        connect(combo, &QComboBox::activated, this, [this, name](int index) {
            Entry *e = find(name);
            if (e && index >= 0 && index < e->row.choices.size())
                commit(*e, e->row.choices[index].value);
        });
        editor = combo;
        break;
    }
    case EditorKind::Lookup: {
        auto *combo = new QComboBox(m_body);
        auto *model = new QStandardItemModel(combo);
        auto *view = new QTreeView(combo);
        view->setRootIsDecorated(false);
        view->setUniformRowHeights(true);
        view->setAllColumnsShowFocus(true);
        combo->setModel(model);
        combo->setView(view);
        // lookupKeys runs parallel to the combo's items: one key is appended for each source row,
        // in the same order. The rows are copied here, so later changes in the source show only
        // after the next build().
        entry.lookupKeys.clear();
        if (RowSource *source = row.lookupSource) {
            const int key = source->fieldIndex(row.lookupKey);
            QList<int> fields;
            QStringList headers;
            for (const QString &f : row.lookupFields) {
                const int field = source->fieldIndex(f);
                if (field >= 0) {
                    fields.append(field);
                    headers.append(source->fieldName(field));
                }
            }
            model->setColumnCount(int(fields.size()));
            model->setHorizontalHeaderLabels(headers);
            for (int r = 0; r < source->rowCount(); ++r) {
                QList<QStandardItem *> items;
                for (int field : fields)
                    items.append(new QStandardItem(source->text(r, field)));
                model->appendRow(items);
                // When the source lacks the key field, a null keeps the positions aligned.
                entry.lookupKeys.append(key >= 0 ? source->value(r, key) : Variant::null());
            }
        }
        view->header()->setVisible(model->columnCount() > 1);
        view->setMinimumWidth(120 * qMax(1, model->columnCount()));
        // Typing completes with the first row whose shown text starts with what was typed.
        combo->setEditable(true);
        // NoInsert keeps typed text from becoming an item that has no entry in lookupKeys. The
        // completer and the line edit exist only once the combo is editable, so setEditable() has
        // to come first.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->completer()->setCaseSensitivity(Qt::CaseInsensitive);
        combo->completer()->setCompletionMode(QCompleter::InlineCompletion);
        // A combo selects its first item by itself when it is filled; this starts it with none.
        combo->setCurrentIndex(-1);
        connect(combo, &QComboBox::activated, this, [this, name](int index) {
            Entry *e = find(name);
            if (e && index >= 0 && index < e->lookupKeys.size())
                commit(*e, e->lookupKeys[index]);
        });
        // Handles typed text, which activated may not report. Blank text commits null, text equal
        // to an item commits that item's key, and anything else is put back. An unchanged value is
        // not committed, so merely passing through the field does not start an edit of the
        // dataset.
        connect(combo->lineEdit(), &QLineEdit::editingFinished, this, [this, name, combo] {
            Entry *e = find(name);
            if (!e || m_loading)
                return;
            const QString text = combo->currentText();
            if (text.trimmed().isEmpty()) {
                if (!e->value.isNullOrEmpty())
                    commit(*e, Variant::null());
                return;
            }
            // MatchFixedString compares the whole text without regard to case: "nuit blanche"
            // finds "Nuit blanche", while "nuit" alone does not.
            const int index = combo->findText(text, Qt::MatchFixedString);
            if (index >= 0 && index < e->lookupKeys.size()) {
                if (!(e->lookupKeys[index] == e->value))
                    commit(*e, e->lookupKeys[index]);
            } else {
                showValue(*e); // not a row of the list: back to the value
            }
        });
        editor = combo;
        break;
    }
    default: {
        auto *edit = new PropertyLineEdit(m_body);
        if (row.editor == EditorKind::Mask && !row.format.isEmpty())
            edit->setInputMask(row.format);
        if (row.editor == EditorKind::Integer || row.editor == EditorKind::Float ||
            row.editor == EditorKind::Money || row.editor == EditorKind::Percent)
            edit->setAlignment(Qt::AlignRight);
        edit->onFocus = [this, name, edit](bool focused) {
            Entry *e = find(name);
            // A masked field shows the same text with and without the focus.
            if (!e || e->row.editor == EditorKind::Mask)
                return;
            m_loading = true;
            edit->setText(focused ? propertyEditText(e->row, e->value)
                                  : propertyText(e->row, e->value));
            m_loading = false;
        };
        connect(edit, &QLineEdit::editingFinished, this, [this, name, edit] {
            Entry *e = find(name);
            if (!e || m_loading || e->row.readOnly)
                return;
            QString text = edit->text();
            if (e->row.editor == EditorKind::Mask && !edit->hasAcceptableInput() &&
                !text.trimmed().isEmpty()) {
                report(QStringLiteral("'%1' does not fit the mask").arg(edit->displayText()));
                return;
            }
            Variant value;
            QString error;
            // Text that cannot be converted leaves the entry's value alone, and losing the focus
            // then shows that value again.
            if (!propertyValue(e->row, text, value, &error)) {
                report(error);
                return;
            }
            // The separate null test makes a change to or from null count even where == finds the
            // two values equal.
            if (!(value == e->value) || value.isNull() != e->value.isNull())
                commit(*e, value);
        });
        if (row.editor == EditorKind::Date) {
            QAction *pick = edit->addAction(style()->standardIcon(QStyle::SP_ArrowDown),
                                            QLineEdit::TrailingPosition);
            // The menu is made anew for each click and deletes itself on closing, taking the
            // calendar along. A picked date goes straight to commit() without passing through the
            // text.
            connect(pick, &QAction::triggered, this, [this, name, edit] {
                auto *menu = new QMenu(edit);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                auto *calendar = new QCalendarWidget(menu);
                if (Entry *e = find(name); e && !e->value.isNullOrEmpty())
                    calendar->setSelectedDate(e->value.toDateTime().date());
                auto *action = new QWidgetAction(menu);
                action->setDefaultWidget(calendar);
                menu->addAction(action);
                connect(calendar, &QCalendarWidget::clicked, this, [this, name, menu](QDate d) {
                    if (Entry *e = find(name))
                        commit(*e, Variant(DateTime::fromDate(d)));
                    menu->close();
                });
                menu->popup(edit->mapToGlobal(QPoint(0, edit->height())));
            });
        }
        editor = edit;
        break;
    }
    }
    editor->setEnabled(!row.readOnly);
    editor->setToolTip(row.hint);
    editor->setAccessibleName(row.displayCaption());
    entry.editor = editor;
    return editor;
}

// Puts the entry's value into its editor without committing anything. An entry that build() has
// not given an editor is skipped.
void PropertyGrid::showValue(Entry &entry)
{
    QWidget *editor = entry.editor;
    if (!editor)
        return;
    m_loading = true;
    const Variant &value = entry.value;
    if (auto *check = qobject_cast<QCheckBox *>(editor)) {
        bool on = false;
        // A value that cannot be read as a boolean shows as unchecked and the exception stops
        // here, which also lets m_loading be reset below.
        try {
            on = !value.isNullOrEmpty() && value.toBool();
        } catch (...) {
        }
        check->setChecked(on);
    } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        int index = -1;
        if (!value.isNullOrEmpty()) {
            if (entry.row.editor == EditorKind::Choice) {
                for (int i = 0; i < entry.row.choices.size(); ++i) {
                    if (entry.row.choices[i].value == value)
                        index = i;
                }
            } else {
                for (int i = 0; i < entry.lookupKeys.size(); ++i) {
                    if (entry.lookupKeys[i] == value) {
                        index = i;
                        break;
                    }
                }
            }
        }
        combo->setCurrentIndex(index);
        // If the index was already -1, setting it again changes nothing and rejected text would
        // stay in the line, so the text is cleared explicitly.
        if (index < 0 && combo->isEditable())
            combo->setEditText(QString());
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        // With the focus the field holds the plain text to edit, otherwise the formatted one,
        // matching what onFocus switches between.
        edit->setText(entry.row.editor == EditorKind::Mask
                          ? (value.isNullOrEmpty() ? QString() : value.toString())
                          : (edit->hasFocus() ? propertyEditText(entry.row, value)
                                              : propertyText(entry.row, value)));
    }
    m_loading = false;
}

// Takes a user's change. The dataset comes first, so that a refused write leaves the entry, the
// editor and listeners with the old value.
void PropertyGrid::commit(Entry &entry, const Variant &value)
{
    if (m_loading)
        return;
    if (m_dataset) {
        const int field = m_dataset->fieldIndex(entry.row.boundField());
        // With no matching field, a closed dataset or no current row, the value stays in the entry
        // alone, and the next reload() with a dataset bound reads it afresh.
        if (field >= 0 && m_dataset->isOpen() && m_dataset->currentRow() >= 0) {
            try {
                // edit() is called only from Browse; in another state, such as an edit begun by an
                // earlier field, the value joins the change under way.
                if (m_dataset->state() == db::Dataset::State::Browse)
                    m_dataset->edit();
                m_dataset->setValue(field, value);
            } catch (const db::DbError &error) {
                report(error.message());
                showValue(entry);
                return;
            }
        }
    }
    entry.value = value;
    entry.touched = true;
    showValue(entry);
    emit valueChanged(entry.row.name, value);
}

Variant PropertyGrid::value(const QString &name) const
{
    const Entry *entry = find(name);
    return entry ? entry->value : Variant::null();
}

// For values set by code: updates the entry and its editor, but neither writes to the dataset nor
// emits valueChanged. An unknown name is ignored.
void PropertyGrid::setValue(const QString &name, const Variant &value)
{
    Entry *entry = find(name);
    if (!entry)
        return;
    entry->value = value;
    showValue(*entry);
}

QHash<QString, Variant> PropertyGrid::values() const
{
    QHash<QString, Variant> out;
    for (const auto &entry : m_rows)
        out.insert(entry->row.name, entry->value);
    return out;
}

QWidget *PropertyGrid::editor(const QString &name) const
{
    const Entry *entry = find(name);
    return entry ? entry->editor.data() : nullptr;
}

QLabel *PropertyGrid::captionLabel(const QString &name) const
{
    const Entry *entry = find(name);
    return entry ? entry->label.data() : nullptr;
}

void PropertyGrid::bind(db::Dataset *dataset)
{
    // Dropping the old connections first also keeps binding the same dataset twice from doubling
    // every reload.
    if (m_dataset)
        disconnect(m_dataset, nullptr, this, nullptr);
    m_dataset = dataset;
    if (dataset) {
        connect(dataset, &db::Dataset::currentRowChanged, this, &PropertyGrid::reload);
        connect(dataset, &db::Dataset::reset, this, &PropertyGrid::reload);
        // Changes to rows other than the current one do not concern the form.
        connect(dataset, &db::Dataset::rowChanged, this, [this](int row) {
            if (m_dataset && row == m_dataset->currentRow())
                reload();
        });
    }
    // After bind(nullptr) this shows the last values again, since reload() replaces them only
    // while a dataset is bound.
    reload();
}

void PropertyGrid::reload()
{
    for (const auto &entryPtr : m_rows) {
        Entry &entry = *entryPtr;
        if (m_dataset) {
            const int field = m_dataset->fieldIndex(entry.row.boundField());
            // Null stands in when the field is unknown, the dataset is closed or it has no current
            // row, so values of a former row do not linger.
            entry.value = field >= 0 && m_dataset->isOpen() && m_dataset->currentRow() >= 0
                              ? m_dataset->value(m_dataset->currentRow(), field)
                              : Variant::null();
        }
        showValue(entry);
    }
}

void PropertyGrid::report(const QString &message)
{
    // The signal lets the owner react; the notifier shows the message whether or not anyone is
    // connected.
    emit errorOccurred(message);
    Notifier::current().showError(message);
}

} // namespace grid
