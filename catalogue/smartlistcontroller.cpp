/*
 * Opens a list from a stored template and keeps its grid view dressed, captioned and styled.
 * SetupList drives the work: it reads the template, has the builder make the query, puts the
 * result in m_source, then restores the layout, dresses the columns and sets the focus. The view
 * reads its rows from m_source and asks styleOf for cell styles through a hook. The selection
 * getters, which give keys to the caller, and SaveLayout depend on m_open, m_primarykey and
 * m_templateName as SetupList left them.
 */
#include "catalogue/smartlistcontroller.h"

#include "catalogue/captiontext.h"
#include "catalogue/listopener.h"
#include "catalogue/smartlistglobals.h"
#include "catalogue/tsltable.h"

#include "core/gridexporter.h"
#include "core/tdmglyphs.h"

#include "platform/db/query.h"
#include "platform/grid/layoutstore.h"
#include "platform/notifier/notifier.h"

#include <QSettings>

// Layouts live with the program's other per-user values (organisation "Qorv", application
// "Mirvo"), under the key the window names.
SmartListController::SmartListController(grid::GridView &view, db::Connection &connection,
                                         Notifier &notifier)
    : m_view(view)
    , m_connection(connection)
    , m_notifier(notifier)
{
    // The hook holds a bare pointer to this controller, so the view must not ask for styles once
    // the controller is gone.
    m_view.setStyleHook([this](int row, int column) { return styleOf(row, column); });
}

// Each template has a layout of its own: prefix "P" and template "T" give "P\vlist|T". Needs
// m_templateName, so it is of use only after SetupList has read the template.
QString SmartListController::layoutKey() const
{
    return m_setup.formRegistryPrefix + QStringLiteral("\\vlist|") + m_templateName;
}

// Opens the list, or refreshes it when it is open already. Reopening the same template keeps the
// columns, sort and grouping the user has; another template starts from fresh columns. Returns
// false after a missing template, a template without fields or a failed query.
bool SmartListController::SetupList(const Setup &setup)
{
    m_setup = setup;
    m_builder.SetupSearchRows(setup.table, setup.fieldNameResourcePrefix);
    const TSLField *key = setup.table ? setup.table->PrimaryKeyField() : nullptr;
    m_primarykey = key ? key->fieldname : QString();

    // Selection and filter are taken now, while m_source and the view still hold the former rows.
    const bool wasOpen = m_open;
    const int lastKey = wasOpen ? GetSelectedPrimaryKey() : -1;
    const grid::GridView::FilterState filter = m_view.filterState();

    const auto found = ListOpener::ReadTemplate(m_connection, setup.idListTemplate);
    if (!found) {
        m_notifier.showError(ListOpener::UnknownTemplateMessage(setup.idListTemplate));
        return false;
    }
    ListQueryBuilder::Input input;
    input.templateFields = ListQueryBuilder::ReadTemplateFields(m_connection, setup.idListTemplate);
    if (input.templateFields.isEmpty()) {
        m_notifier.showError(ListQueryBuilder::NoFieldsMessage());
        return false;
    }
    // Has to be compared before m_templateName takes the new name.
    const bool sameTemplate = wasOpen && found->name == m_templateName;
    m_templateName = found->name;
    input.table = setup.table;
    input.mainTable = setup.mainTable;
    input.alias = setup.alias;
    input.keyField = m_primarykey;
    input.distinct = setup.distinct;
    input.fieldCallback = setup.addField;
    input.filterCallback = setup.addFilter;
    m_builder.Build(input);

    std::optional<db::Result> result =
        ListOpener::Open(m_connection, m_builder.query(), m_notifier, SmartListDeveloperFlag());
    if (!result) {
        // Marked closed with no source, so the next call rebuilds the columns even for the same
        // template.
        m_open = false;
        m_view.setSource(nullptr);
        return false;
    }
    m_source.setResult(std::move(*result));
    m_columnsRemade = !sameTemplate;
    if (!sameTemplate) {
        // Another template: its own columns and stored layout, nothing of the last one's.
        m_view.setSource(nullptr);
        // The old columns, sort, groups and totals go before the new source is set, as they may
        // name fields it does not have.
        m_view.clearColumns();
        m_view.setSort({});
        m_view.setGroupFields({});
        m_view.clearGroupTotals();
        m_view.setSource(&m_source);
        m_view.createColumnsFromSource();
        // The layout is restored once the columns exist and before dressColumns, which then drops
        // or hides what the query or the table definition rules out.
        QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
        m_layoutRestored = m_restoreLayout
                               ? m_restoreLayout(settings, layoutKey())
                               : grid::LayoutStore::restore(m_view, settings, layoutKey());
    } else if (m_view.source() != &m_source) {
        // The same template after something else took the view's source away: only the source is
        // put back.
        m_view.setSource(&m_source);
    }
    m_view.setKeyField(m_primarykey);
    dressColumns();
    // On a refresh the column is still there, so it is added only when missing.
    if (!setup.rowButtons.isEmpty() && m_view.columnIndex(rowButtonsField()) < 0) {
        grid::GridColumn buttons;
        buttons.fieldName = rowButtonsField();
        buttons.caption = QStringLiteral(" ");
        buttons.kind = grid::ColumnKind::Buttons;
        // Three buttons give 24 * 3 + 8 = 80.
        buttons.width = 24 * int(setup.rowButtons.size()) + 8;
        for (const TButtonDescription &button : setup.rowButtons)
            buttons.buttons.append(
                {TDMGlyphs::instance().ilGeneral(button.ImageIndex), button.Text});
        m_view.addColumn(buttons);
    }
    // Put back only now, when the new source and its columns are in place.
    if (wasOpen)
        m_view.setFilterState(filter);
    m_open = true;
    TranslateColumns();

    // Source row 0 is the fallback, or -1 for an empty list. With a former key, the row holding it
    // gets the focus wherever it now stands: key 42 found in source row 7 gives 7, and a key that
    // is gone leaves the fallback. Without one, the first row as the view orders it is taken.
    int focus = m_source.rowCount() > 0 ? 0 : -1;
    if (lastKey != -1) {
        const int keyField = m_source.fieldIndex(m_primarykey);
        for (int row = 0; keyField >= 0 && row < m_source.rowCount(); ++row) {
            if (!m_source.isNull(row, keyField) &&
                m_source.value(row, keyField).toInt() == lastKey) {
                focus = row;
                break;
            }
        }
    } else if (m_view.viewCount() > 0) {
        focus = m_view.sourceRow(0);
    }
    m_view.setFocusedRow(focus);
    return true;
}

// Brings the columns in line with the current result and the table definition. It runs on each
// successful opening, so it must give the same outcome when repeated on columns it has dressed
// before.
void SmartListController::dressColumns()
{
    // Goes backwards because removeColumn shifts the columns after the removed one, which have
    // been handled by then.
    for (int column = m_view.columnCount() - 1; column >= 0; --column) {
        grid::GridColumn &col = m_view.columnRef(column);
        // The buttons column has no source field and would be removed by the next test.
        if (col.kind == grid::ColumnKind::Buttons)
            continue;
        // Left over from a stored layout or an earlier query that had this field.
        if (m_source.fieldIndex(col.fieldName) < 0) {
            m_view.removeColumn(column);
            continue;
        }
        if (col.fieldName.compare(QLatin1String("list_highlight1"), Qt::CaseInsensitive) == 0) {
            // This field only carries the row flag that styleOf reads.
            col.neverShown = true;
            col.visible = false;
        } else {
            col.checkBox =
                m_source.fieldType(m_source.fieldIndex(col.fieldName)) == VarType::Boolean;
            for (int i = 0; m_setup.table && i < m_setup.table->Count(); ++i) {
                const TSLField *field = m_setup.table->GetField(i);
                // Fields that only steer the style of others, and fields marked hidden, stay in
                // the result for styleOf and the getters but are not offered as columns.
                if (field->styleFieldNames().contains(col.fieldName, Qt::CaseInsensitive) ||
                    (field->ishidden &&
                     field->fieldname.compare(col.fieldName, Qt::CaseInsensitive) == 0)) {
                    col.neverShown = true;
                    col.visible = false;
                    break;
                }
                // Covers a field declared boolean in the table whose database type is another one,
                // such as a number.
                if (field->fieldtype == TSlFieldType::slftBoolean &&
                    field->fieldname.compare(col.fieldName, Qt::CaseInsensitive) == 0)
                    col.checkBox = true;
            }
            col.readOnly = true;
        }
        m_view.columnChanged(column);
        // The caller's setup comes last, so it can override what was set above, read-only
        // included.
        if (m_setup.setupColumn && !col.neverShown)
            m_setup.setupColumn(column);
    }
}

// Gives each data column its caption and hint. The keys come from the table's field when it names
// them, otherwise from the column name: "titre" gives "titre_short" and "titre_long".
void SmartListController::TranslateColumns()
{
    for (int column = 0; column < m_view.columnCount(); ++column) {
        const grid::GridColumn &col = m_view.column(column);
        if (col.kind == grid::ColumnKind::Buttons)
            continue;
        QString name = col.fieldName;
        QString shortKey, longKey, topic;
        if (const TSLField *field = m_setup.table ? m_setup.table->FindField(name) : nullptr) {
            shortKey = field->descr_short;
            longKey = field->descr_long;
            topic = field->grs_helptopic;
        }
        // Done after FindField, which gets the full name. Only the part up to the first dot goes:
        // "t.titre" becomes "titre".
        if (name.contains(QLatin1Char('.')))
            name = name.section(QLatin1Char('.'), 1);
        if (shortKey.isEmpty())
            shortKey = name + QStringLiteral("_short");
        if (longKey.isEmpty())
            longKey = name + QStringLiteral("_long");
        // The first text that is not empty wins: the field's topic, then the key under the list's
        // own prefix, then the key among the global strings.
        auto text = [&](const QString &key) {
            QString value;
            if (!topic.isEmpty())
                value = CaptionText(QStringLiteral("@GlobalResourceStrings.") + topic);
            if (value.isEmpty())
                value = CaptionText(QLatin1Char('@') + m_setup.fieldNameResourcePrefix +
                                    QLatin1Char('.') + key);
            if (value.isEmpty())
                value = CaptionText(QStringLiteral("@GlobalResourceStrings.") + key);
            return value;
        };
        const QString caption = text(shortKey);
        // Without a text the column keeps the caption it has.
        if (!caption.isEmpty())
            m_view.setColumnCaption(column, caption);
        const QString hint = text(longKey);
        if (!hint.isEmpty()) {
            m_view.columnRef(column).hint = hint;
            m_view.columnChanged(column);
        }
    }
}

void SmartListController::SaveLayout() const
{
    // A list that failed to open has no source, and its view must not overwrite the stored layout.
    if (!m_open)
        return;
    QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
    // Uses the caller's function when there is one, under the same key SetupList restores from, so
    // the save and restore functions have to be set as a pair.
    if (m_saveLayout)
        m_saveLayout(settings, layoutKey());
    else
        grid::LayoutStore::save(m_view, settings, layoutKey());
}

// A field missing from the result and a NULL both count as not set.
bool SmartListController::flagSet(int sourceRow, const QString &fieldName) const
{
    const int field = m_source.fieldIndex(fieldName);
    return field >= 0 && !m_source.isNull(sourceRow, field) &&
           m_source.value(sourceRow, field).toBool();
}

// Works out the row's style, then the cell's, then the highlight field. Each step replaces the
// style found so far instead of adding to it: a struck-out row with an error flag on one cell
// shows that cell bold red and not struck out.
grid::CellStyle SmartListController::styleOf(int sourceRow, int column) const
{
    grid::CellStyle style;
    if (!m_setup.table || sourceRow < 0)
        return style;
    const TSLTable &table = *m_setup.table;
    for (int i = 0; i < table.Count(); ++i) {
        const TSLField *field = table.GetField(i);
        if (!field->disableline_fieldname.isEmpty()) {
            if (m_source.fieldIndex(field->disableline_fieldname) < 0)
                continue;
            if (flagSet(sourceRow, field->disableline_fieldname))
                style = grid::CellStyleFlag::StruckOut;
            // The first table field whose flag column is in the result settles the row, whether
            // its flag is set or not; later fields are not looked at.
            break;
        }
        if (!field->highlightline_fieldname.isEmpty() &&
            m_source.fieldIndex(field->highlightline_fieldname) >= 0) {
            if (flagSet(sourceRow, field->highlightline_fieldname))
                style = grid::CellStyleFlag::Highlight;
            break;
        }
    }
    const QString columnField = m_view.column(column).fieldName;
    for (int i = 0; i < table.Count(); ++i) {
        const TSLField *field = table.GetField(i);
        if (field->fieldname.compare(columnField, Qt::CaseInsensitive) != 0)
            continue;
        // Tried in this order, and the first flag column present in the result decides alone. When
        // its flag is not set, the cell keeps the row's style.
        const std::pair<QString, grid::CellStyleFlag> cells[] = {
            {field->greyoutitem_fieldname, grid::CellStyleFlag::GreyItalic},
            {field->erroritem_fieldname, grid::CellStyleFlag::BoldRed},
            {field->harderroritem_fieldname, grid::CellStyleFlag::RedBackground}};
        for (const auto &[name, flag] : cells) {
            if (!name.isEmpty() && m_source.fieldIndex(name) >= 0) {
                if (flagSet(sourceRow, name))
                    style = flag;
                break;
            }
        }
        break;
    }
    // Last, so it wins over both the row's and the cell's style.
    if (flagSet(sourceRow, QStringLiteral("List_Highlight1")))
        style = grid::CellStyleFlag::Highlight;
    return style;
}

int SmartListController::GetSelectedPrimaryKey() const
{
    return GetSelectedField(m_primarykey);
}

// Reads the focused row, not the selection. The answer is -1 when the list is closed, no row has
// the focus, the field is missing or its value is NULL, so a stored -1 cannot be told from no
// answer.
int SmartListController::GetSelectedField(const QString &fieldname) const
{
    const int row = m_view.focusedRow();
    const int field = m_source.fieldIndex(fieldname);
    if (!m_open || row < 0 || field < 0 || m_source.isNull(row, field))
        return -1;
    return m_source.value(row, field).toInt();
}

// Keys follow the order of selectedRows, and rows with a NULL key are left out: keys 3, NULL and
// 12 give "3,12". The text is empty when nothing is selected or the result lacks the key field.
QString SmartListController::GetSelectionAsString() const
{
    const int field = m_source.fieldIndex(m_primarykey);
    QStringList keys;
    for (int row : m_view.selectedRows()) {
        if (field >= 0 && !m_source.isNull(row, field))
            keys.append(QString::number(m_source.value(row, field).toInt()));
    }
    return keys.join(QLatin1Char(','));
}

void SmartListController::ExportTyped(const QString &fileName)
{
    GridExporter::exportView(m_view, fileName);
}
