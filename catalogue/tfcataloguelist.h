#pragma once

#include "catalogue/cataloguelistcontroller.h"
#include "catalogue/cataloguelistspec.h"
#include "catalogue/cataloguesheets.h"
#include "catalogue/listquerybuilder.h"

#include <QHash>
#include <QPointer>

#include <QWidget>

#include <memory>

class Notifier;
class QAction;
class QMenu;
class TSLTable;
class TfrmSmartList;

namespace db {
class Connection;
}

// A catalogue list window: the list frame over its entity's description and the user's
// current template, the sheets it opens for new and chosen rows, its delete and its own
// commands, and the context menu of a data cell with the template sub-menu. The seven
// windows differ only by their CatalogueListSpec.
class TFCatalogueList : public QWidget
{
    Q_OBJECT

public:
    TFCatalogueList(const CatalogueListSpec &spec, db::Connection &connection,
                    Notifier *notifier = nullptr, QWidget *parent = nullptr);
    ~TFCatalogueList() override;

    CatalogueListController &controller() { return m_controller; }
    QSize sizeHint() const override { return QSize(1000, 560); }
    TfrmSmartList *frmSmartList1() const { return m_frame; }

    // Finds the template (falling back to "default") and builds the list.
    void aRefresh();
    // The navigator's dispatch: 6 adds, 8 deletes, 9 opens, 12 refreshes, the own buttons
    // run their commands.
    void navigatorClicked(int button, bool &done);
    // The context menu of a data cell, filled for the current selection.
    QMenu *makeContextMenu();

    QAction *action(const QString &name) const;
    // Opens the template editor on the current template.
    void aEditListTemplates();
    // The last editor opened (while it is open).
    QWidget *templateEditor() const { return m_editor; }
    // The beneficiary summary's preview while it is shown.
    QWidget *summaryPreview() const { return m_lastPreview; }
    // The flags and connection handed to the directory sheets.
    void setDirectoryFlags(bool isBrondel, bool isMirvo, bool isPemtic);

protected:
    // The window's own filter (the artists' is set by the base); called in every build.
    void setFilter(TAddFilterCallback filter) { m_filter = std::move(filter); }
    // An action of the window's own, listed in its context menu.
    void registerAction(QAction *action);
    // Called after every build of the list.
    virtual void listRefreshed() {}
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QAction *addAction(const QString &name, const QString &text, int image = -1);
    void addRow();
    void openRow();
    void deleteRows();
    void duplicate();
    // Merges the selected titles or supports through their dialog.
    void mergeRows();
    // Shows the focused beneficiary's summary in the print preview.
    void printSummary();
    void chooseTemplate(const QString &name);
    void updateCommands();
    int selectedCount() const;
    void openSheet(int id);

    const CatalogueListSpec &m_spec;
    db::Connection &m_connection;
    Notifier &m_notifier;
    CatalogueListController m_controller;
    TfrmSmartList *m_frame;
    std::unique_ptr<TSLTable> m_table;
    QPointer<QMenu> m_contextMenu;
    QPointer<QWidget> m_editor;
    QPointer<QWidget> m_lastPreview; // the summary's preview while it is shown
    QHash<QString, QAction *> m_actions;
    QHash<int, QString> m_navButtons; // own navigator button number -> action name
    bool m_shown = false;
    TAddFilterCallback m_filter;
    CatalogueSheetRequest m_sheet; // the flags and connection of the sheets opened
};
