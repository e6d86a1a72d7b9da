#pragma once

#include "catalogue/smartlistcontroller.h"
#include "catalogue/tbuttondescription.h"

#include <QWidget>

#include <functional>

class Notifier;
class QMenu;
class QPushButton;
class QStackedWidget;
class TSLTable;

namespace db {
class Connection;
}
namespace grid {
class DataGrid;
}

class TfrmSmartList;

// Navigator buttons, double-click (9) and the "Create" button (6) of a list; the callback sets
// ADone when it handled the click.
using TNavButtonsCallback =
    std::function<void(TfrmSmartList &Sender, int AButtonIndex, bool &ADone)>;
// Per-column set-up once the columns are made (the grid view's column index).
using TSetupColumnCallback = std::function<void(TfrmSmartList &Sender, int AItem)>;
// A click on a per-row button (its index in the row buttons).
using TRowButtonsCallback = std::function<void(TfrmSmartList &Sender, int AButtonIndex)>;

// The frame every catalogue list window embeds: a grid of the list of a template, built from
// the entity's description and the window's callbacks, with its navigator, multi-selection,
// column and totals menus, the two workbook exports and each template's stored layout. While
// the list is not open it shows its "Create" button instead of the grid.
class TfrmSmartList : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmSmartList(QWidget *parent = nullptr, db::Connection *connection = nullptr,
                           Notifier *notifier = nullptr);
    ~TfrmSmartList() override;

    // Builds, opens and dresses the list; called on every refresh and template change.
    // `AMainTable` is the entity's main table, the statement's FROM table.
    bool SetupList(int AidListTemplate, const TSLTable *ASLTable, const QString &AMainTable,
                   const QString &Amaintablealias, const QString &AFormRegistryPrefix,
                   TAddFieldCallback ACBAddField, TAddFilterCallback ACBAddFilter,
                   TNavButtonsCallback ACBNavButtons, TSetupColumnCallback ACBSetupColumn,
                   TRowButtonsCallback ACBRowButtons, const QString &AFieldNameResourcePrefix,
                   const TRowButtons &ARowButtons, bool ADoDistinct);
    // The last SetupList again.
    bool Refresh();
    void SetCBNavButtons(TNavButtonsCallback ACBNavButtons)
    {
        m_navButtons = std::move(ACBNavButtons);
    }
    // The collection index of the own navigator button with that hint (added when missing);
    // its number in navigator clicks is 16 + the index.
    int AddNavButton(const QString &Ahint, int AImageIndex);

    // The focused row's key or field as an integer; -1 when no row is focused.
    int GetSelectedPrimaryKey() const;
    int GetSelectedField(const QString &fieldname) const;
    int GetPrimaryKeyindex() const;
    // The keys of the selected rows, in selection order, joined by ",".
    QString GetSelectionAsString() const;
    QList<int> selectedKeys() const;

    grid::DataGrid *GList() const { return m_grid; }
    QPushButton *bCreate() const { return m_create; }
    SmartListController &controller() { return m_controller; }
    bool isListShown() const;
    QString primarykey() const { return m_controller.primarykey(); }

    // The file the exports write to; by default the save dialog "Exporter la liste au format
    // Excel" (extension "xlsx"). An empty name cancels.
    void setSaveFileNameProvider(std::function<QString()> provider)
    {
        m_askFileName = std::move(provider);
    }
    // The column header's menu and the totals menu (footer: group -1), as the right button
    // opens them.
    QMenu *makeColumnMenu(int column, QWidget *parent);
    QMenu *makeAggregatesMenu(int column, int group, QWidget *parent);
    // "Exporter en Excel (XLS)": every row of the view as shown, with the display texts.
    void ExportShown(const QString &fileName);

    // Re-translates the column headers and the frame's own texts.
    void languageChanged();

private:
    void navigatorClicked(int button, bool &done);
    void updateShown();
    QString askFileName();

    db::Connection *m_connection;
    Notifier *m_notifier;
    QStackedWidget *m_stack;
    grid::DataGrid *m_grid;
    QPushButton *m_create;
    SmartListController m_controller;
    SmartListController::Setup m_setup;
    TNavButtonsCallback m_navButtons;
    TRowButtonsCallback m_rowButtons;
    std::function<QString()> m_askFileName;
    int m_abiSaveCustomization = -1;
    int m_abiResizeAllColumns = -1;
};

// Gives a list frame the shared images and look (the navigator's images, the column and
// export entries' images).
void SetupSmartListFrame(TfrmSmartList &AFrame);
