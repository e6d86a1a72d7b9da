#pragma once

#include "catalogue/listquerybuilder.h"
#include "catalogue/tbuttondescription.h"

#include "platform/grid/gridview.h"
#include "platform/grid/resultrowsource.h"

#include <QString>

#include <functional>

class Notifier;
class QSettings;
class TSLTable;

namespace db {
class Connection;
}

// The state and rules of a list frame, without widgets: builds and opens the list of a
// template into a grid view, keeps the focused key and the user's grid filter over a
// refresh, restores each template's layout, hides the style columns, styles rows and cells
// from them, and captions the columns by field name in the current language.
class SmartListController
{
public:
    SmartListController(grid::GridView &view, db::Connection &connection, Notifier &notifier);

    struct Setup
    {
        int idListTemplate = -1;
        const TSLTable *table = nullptr;
        QString mainTable; // the FROM table: the window's constant
        QString alias;
        QString formRegistryPrefix;
        TAddFieldCallback addField;
        TAddFilterCallback addFilter;
        QString fieldNameResourcePrefix;
        TRowButtons rowButtons;
        bool distinct = false;
        // Called for every data column once the columns are made (by its view index).
        std::function<void(int column)> setupColumn;
    };

    // Builds and opens the list; false when the template is unknown, has no field or the
    // statement failed (the user was told, the list stays closed on failure).
    bool SetupList(const Setup &setup);
    // The same with the arguments of the last call.
    bool Refresh() { return SetupList(m_setup); }
    bool isOpen() const { return m_open; }

    // The key of the focused row; -1 when no row is focused or the value is NULL.
    int GetSelectedPrimaryKey() const;
    int GetSelectedField(const QString &fieldname) const;
    // The keys of the selected rows in selection order, joined by ",".
    QString GetSelectionAsString() const;

    // Captions and hints of the columns in the current language, matched by field name.
    void TranslateColumns();
    // Stores the layout of the current template (never its filter).
    void SaveLayout() const;
    QString layoutKey() const;

    // Writes the visible columns of the rows the grid's filter lets through, in the grid's
    // order, to a workbook, each column by its field's type (GridExporter).
    void ExportTyped(const QString &fileName);
    // The field name of the per-row button column (none when the list has no row buttons).
    static QString rowButtonsField() { return QStringLiteral("sl_rowbuttons"); }

    // How a template's layout is read and written (by default the view's own part of it; the
    // frame adds its filter box).
    // Restoring tells whether a layout was stored.
    using LayoutRestore = std::function<bool(QSettings &settings, const QString &key)>;
    using LayoutIo = std::function<void(QSettings &settings, const QString &key)>;
    void setLayoutIo(LayoutRestore restore, LayoutIo save)
    {
        m_restoreLayout = std::move(restore);
        m_saveLayout = std::move(save);
    }

    // Whether the last SetupList made the columns anew (another template), and found a stored
    // layout for them.
    bool columnsRemade() const { return m_columnsRemade; }
    bool layoutRestored() const { return m_layoutRestored; }

    QString primarykey() const { return m_primarykey; }
    QString templateName() const { return m_templateName; }
    const ListQueryBuilder &builder() const { return m_builder; }

private:
    grid::CellStyle styleOf(int sourceRow, int column) const;
    bool flagSet(int sourceRow, const QString &fieldName) const;
    void dressColumns();

    grid::GridView &m_view;
    db::Connection &m_connection;
    Notifier &m_notifier;
    grid::ResultRowSource m_source;
    ListQueryBuilder m_builder;
    Setup m_setup;
    QString m_primarykey;
    QString m_templateName;
    bool m_open = false;
    LayoutRestore m_restoreLayout;
    bool m_columnsRemade = false;
    bool m_layoutRestored = false;
    LayoutIo m_saveLayout;
};
