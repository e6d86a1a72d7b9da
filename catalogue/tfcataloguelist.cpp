/*
 * Runs one catalogue list window for whichever entity its spec describes; the spec's kind and
 * feature flags decide which commands exist and how they are worded. Commands are actions kept by
 * name, reached from the context menu, the grid's navigator and, for some kinds, the keyboard. The
 * frame shows the rows and supplies the keys, while the controller does the database work.
 * aRefresh() rebuilds the list and then has updateCommands() bring actions and buttons in line
 * with it. Rows are first loaded when the window is shown, not when it is constructed.
 */
#include "catalogue/tfcataloguelist.h"

#include "catalogue/smartlistentity.h"
#include "catalogue/tffusion.h"
#include "catalogue/tfimprimefichebenef.h"
#include "catalogue/tflisttemplateseditor.h"
#include "catalogue/tfrmsmartlist.h"
#include "catalogue/tsltable.h"

#include "core/userconfig.h"
#include "core/windowregistry.h"

#include "platform/db/dberror.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/gridnavigator.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// The keys are shared by all kinds of list: rsAdd is looked up as "@CatalogueLists.rsAdd",
// whichever window uses it.
#define LIST_STRING(item, french) const ui::ResourceString item("@CatalogueLists." #item, french)

LIST_STRING(rsAdd, "Ajouter");
LIST_STRING(rsModify, "Modifier");
LIST_STRING(rsDelete, "Supprimer");
LIST_STRING(rsRefresh, "Actualiser");
LIST_STRING(rsMerge, "Fusionner");
LIST_STRING(rsDuplicate, "Dupliquer");
LIST_STRING(rsRecalcCastings, "Recalculer castings");
LIST_STRING(rsPrint, "Imprimer fiche");
LIST_STRING(rsShowDormant, "Voir en sommeil");
LIST_STRING(rsTemplates, "Modèles de listes");
LIST_STRING(rsEditTemplates, "Modifier les modèles de liste");
LIST_STRING(rsMergeTitles, "Fusionner ces titres");
LIST_STRING(rsDuplicateTitle, "Dupliquer ce titre");
LIST_STRING(rsMergeSupports, "Fusionner ces supports");
LIST_STRING(rsRecalcCastingsHint, "Recalculer les castings");
LIST_STRING(rsDuplicateContract, "Dupliquer ce contrat");
LIST_STRING(rsPrintBenef, "Imprimer la fiche de ce bénéficiaire");
LIST_STRING(rsDuplicateDirectory, "Dupliquer cette fiche annuaire");
LIST_STRING(rsDuplicateSale, "Dupliquer cette vente");
// The %s is replaced by plain text substitution in aEditListTemplates(), so a translation has to
// keep it.
LIST_STRING(rsTemplateNotFound, "Template %s not found");

#undef LIST_STRING

using K = CatalogueListSpec::Kind;

} // namespace

TFCatalogueList::TFCatalogueList(const CatalogueListSpec &spec, db::Connection &connection,
                                 Notifier *notifier, QWidget *parent)
    : QWidget(parent)
    , m_spec(spec)
    , m_connection(connection)
    , m_notifier(notifier ? *notifier : Notifier::current())
    , m_controller(spec, connection, m_notifier)
    , m_frame(new TfrmSmartList(this, &connection, &m_notifier))
{
    setObjectName(spec.componentName);
    setWindowTitle(spec.caption->text());
    m_sheet.connection = &connection;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    if (spec.kind != K::Directory)
        SetupSmartListFrame(*m_frame);
    // navigatorClicked() receives the standard buttons as well as those added by ownButton below.
    m_frame->SetCBNavButtons(
        [this](TfrmSmartList &, int button, bool &done) { navigatorClicked(button, done); });

    addAction(QStringLiteral("aAjouter"), rsAdd, 2);
    addAction(QStringLiteral("aModifier"), rsModify, 3);
    addAction(QStringLiteral("aSupprimer"), rsDelete, 4);
    addAction(QStringLiteral("aRefresh"), rsRefresh, 5);
    connect(action(QStringLiteral("aAjouter")), &QAction::triggered, this, [this] { addRow(); });
    connect(action(QStringLiteral("aModifier")), &QAction::triggered, this, [this] { openRow(); });
    connect(action(QStringLiteral("aSupprimer")), &QAction::triggered, this,
            [this] { deleteRows(); });
    connect(action(QStringLiteral("aRefresh")), &QAction::triggered, this, [this] { aRefresh(); });

    // Makes one command reachable in two ways, as an action and as a navigator button, and links
    // them in m_navButtons. AddNavButton() counts only the added buttons, whereas clicks are
    // numbered after the standard ones; a button it numbers 1 is stored as StandardCount + 1.
    auto ownButton = [this](const QString &name, const QString &text, const QString &hint,
                            int image) {
        QAction *a = addAction(name, text, image);
        a->setToolTip(hint);
        const int number = grid::GridNavigator::StandardCount + m_frame->AddNavButton(hint, image);
        m_navButtons.insert(number, name);
        return a;
    };
    // A kind other than Titles gets the wording for supports, and mergeRows() makes the same
    // choice. Another kind with this feature would need both places changed.
    if (spec.has(CatalogueListSpec::Merge)) {
        QAction *merge = ownButton(QStringLiteral("aMerge"), rsMerge,
                                   spec.kind == K::Titles ? rsMergeTitles : rsMergeSupports, 74);
        connect(merge, &QAction::triggered, this, [this] { mergeRows(); });
    }
    if (spec.has(CatalogueListSpec::Duplicate)) {
        // The last text is the fallback: a kind not named here would get the directory's hint.
        const QString hint = spec.kind == K::Titles      ? rsDuplicateTitle.text()
                             : spec.kind == K::Contracts ? rsDuplicateContract.text()
                             : spec.kind == K::Sales     ? rsDuplicateSale.text()
                                                         : rsDuplicateDirectory.text();
        connect(ownButton(QStringLiteral("aClone"), rsDuplicate, hint, 46), &QAction::triggered,
                this, [this] { duplicate(); });
    }
    if (spec.has(CatalogueListSpec::RecalcCastings)) {
        connect(ownButton(QStringLiteral("aRecalculerCastings"), rsRecalcCastings,
                          rsRecalcCastingsHint, 21),
                &QAction::triggered, this, [this] {
                    QApplication::setOverrideCursor(Qt::WaitCursor);
                    m_controller.recalculateCastings();
                    QApplication::restoreOverrideCursor();
                });
    }
    if (spec.has(CatalogueListSpec::Print)) {
        connect(ownButton(QStringLiteral("aImprimeFicheBenef"), rsPrint, rsPrintBenef, 29),
                &QAction::triggered, this, [this] { printSummary(); });
    }
    // Made with addAction() alone, so it has no navigator button. The controller learns the new
    // state before the refresh, so that the rebuilt list can take it into account.
    if (spec.has(CatalogueListSpec::ShowDormant)) {
        QAction *dormant = addAction(QStringLiteral("aVoirEnSommeil"), rsShowDormant, 81);
        dormant->setCheckable(true);
        connect(dormant, &QAction::toggled, this, [this](bool on) {
            m_controller.setShowDormant(on);
            aRefresh();
        });
    }
    connect(addAction(QStringLiteral("aEditListTemplates"), rsEditTemplates), &QAction::triggered,
            this, [this] { aEditListTemplates(); });

    // popup() returns at once, so the menu has to outlive this handler; m_contextMenu holds it
    // until the next menu replaces it.
    connect(m_frame->GList(), &grid::DataGrid::cellContextMenuRequested, this,
            [this](int, int, const QPoint &pos) {
                QMenu *menu = makeContextMenu();
                menu->popup(pos);
            });
    // Selection and focus are both watched, because updateCommands() combines the number of
    // selected rows with the focused row.
    connect(m_frame->GList(), &grid::DataGrid::selectionChanged, this,
            [this] { updateCommands(); });
    connect(m_frame->GList(), &grid::DataGrid::focusedRowChanged, this,
            [this](int) { updateCommands(); });
    connect(&ui::LanguageManager::instance(), &ui::LanguageManager::languageChanged, this, [this] {
        setWindowTitle(m_spec.caption->text());
    });

    // Other kinds leave m_filter empty, and aRefresh() passes it to the frame as it is.
    if (spec.kind == K::Artists)
        m_filter = [this](ListQueryBuilder &builder) { m_controller.addFilter(builder); };
    // The template name is loaded now, before the first aRefresh() asks which template to use.
    // updateCommands() comes last because it expects the add, modify and delete actions to exist.
    m_controller.loadTemplateName();
    updateCommands();
}

// Defined here, where TSLTable is a complete type, so that destroying m_table can delete it
// properly.
TFCatalogueList::~TFCatalogueList() = default;

// The name serves both as object name and as the key for action(); adding a second action under
// the same name replaces the first in the lookup. The window is the parent and so owns the action.
QAction *TFCatalogueList::addAction(const QString &name, const QString &text, int image)
{
    auto *a = new QAction(text, this);
    a->setObjectName(name);
    Q_UNUSED(image);
    m_actions.insert(name, a);
    return a;
}

// Lets an action made elsewhere join the lookup. Its object name must be set beforehand, and one
// named "aMassModify" then appears in the context menu.
void TFCatalogueList::registerAction(QAction *a)
{
    m_actions.insert(a->objectName(), a);
}

// Gives null for a name that was never added, which is how the other methods find out whether an
// optional command exists.
QAction *TFCatalogueList::action(const QString &name) const
{
    return m_actions.value(name);
}

// The flags are only stored in the prepared request, so they affect sheets opened afterwards and
// not those already open.
void TFCatalogueList::setDirectoryFlags(bool isBrondel, bool isMirvo, bool isPemtic)
{
    m_sheet.isBrondel = isBrondel;
    m_sheet.isMirvo = isMirvo;
    m_sheet.isPemtic = isPemtic;
}

void TFCatalogueList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window gets a show event each time it reappears. Without this test the list would be
    // reloaded each time and the shortcuts created twice, which Qt treats as ambiguous and no
    // longer activates normally.
    if (!m_shown) {
        m_shown = true;
        aRefresh();
        // The supports and projects lists: Enter opens the focused row, Insert adds a record.
        if (m_spec.kind == K::Supports || m_spec.kind == K::Projects) {
            // Qt reports the main Return key and the keypad's Enter as different keys, so both are
            // bound.
            for (const auto &[key, name] : {std::pair{Qt::Key_Return, "aModifier"},
                                            {Qt::Key_Enter, "aModifier"},
                                            {Qt::Key_Insert, "aAjouter"}}) {
                auto *shortcut = new QShortcut(QKeySequence(key), m_frame->GList());
                // The keys work only while the grid or one of its children has the focus, so Enter
                // keeps its usual meaning elsewhere.
                shortcut->setContext(Qt::WidgetWithChildrenShortcut);
                connect(shortcut, &QShortcut::activated, this, [this, name = name] {
                    if (QAction *a = action(QString::fromLatin1(name)); a->isEnabled())
                        a->trigger();
                });
            }
        }
    }
}

void TFCatalogueList::closeEvent(QCloseEvent *event)
{
    // Stores the template in use when the window closes; the constructor reads the name back
    // through loadTemplateName().
    m_controller.storeTemplateName();
    QWidget::closeEvent(event);
}

// Rebuilds the list: the controller finds the template, the entity makes a fresh field table, and
// the frame takes both. A database error while finding the template is shown and leaves the
// present list untouched.
void TFCatalogueList::aRefresh()
{
    int id = -1;
    try {
        id = m_controller.findTemplate();
    } catch (const db::DbError &error) {
        m_notifier.showError(error.serverText().isEmpty() ? error.message() : error.serverText());
        return;
    }
    const SmartListEntity *entity = SmartListEntity::byMainTable(m_spec.entityMainTable);
    // The frame keeps the table of its last build until the new one is made.
    std::unique_ptr<TSLTable> table(entity->createTable());
    const TAddFilterCallback &filter = m_filter;
    // List name and general prefix are joined by a backslash, so lists with different names keep
    // their settings apart.
    m_frame->SetupList(id, table.get(), entity->mainTable, entity->alias,
                       RegistryPrefix() + QStringLiteral("\\") + m_spec.listName, entity->addField,
                       filter, {}, {}, {}, entity->captionUnit, {}, false);
    m_table = std::move(table);
    // Focus and selection may have changed with the rebuild, so the commands are set again before
    // listRefreshed() runs.
    updateCommands();
    listRefreshed();
}

int TFCatalogueList::selectedCount() const
{
    return m_frame->GList()->view().selectedCount();
}

// Works out what is enabled from three facts: how many rows are selected, whether one is focused,
// and whether the entity has a sheet. With a sheet, a focused row and nothing selected, modify and
// delete are both enabled, since their methods fall back on the focused row.
void TFCatalogueList::updateCommands()
{
    const int selected = selectedCount();
    const bool sheet = CatalogueSheets::hasSheet(m_spec.sheetKey);
    const bool focused = m_frame->GetSelectedPrimaryKey() >= 0;
    action(QStringLiteral("aAjouter"))->setEnabled(sheet);
    // A double-click or the navigator opens the focused row; the menu asks for one selected.
    action(QStringLiteral("aModifier"))->setEnabled(sheet && (focused || selected == 1));
    action(QStringLiteral("aSupprimer"))->setEnabled(selected > 0 || focused);
    // Merging tells the user when fewer than two rows are selected (the menu enables it
    // with two or more).
    if (QAction *merge = action(QStringLiteral("aMerge")))
        merge->setEnabled(true);
    if (QAction *print = action(QStringLiteral("aImprimeFicheBenef")))
        print->setEnabled(focused);
    // With nothing selected the focused row is enough, because that is the row duplicate() copies.
    // Otherwise the controller decides from the number selected.
    if (QAction *clone = action(QStringLiteral("aClone")))
        clone->setEnabled(m_controller.duplicateEnabled(selected) ||
                          (selected == 0 && focused));
    grid::GridNavigator *navigator = m_frame->GList()->navigator();
    navigator->setButtonEnabled(grid::GridNavigator::Insert, sheet);
    navigator->setButtonEnabled(grid::GridNavigator::Edit, sheet);
    m_frame->bCreate()->setEnabled(sheet);
    // Navigator buttons do not follow their actions by themselves, so the states are copied over.
    // This has to come after the actions above have been set.
    for (auto it = m_navButtons.constBegin(); it != m_navButtons.constEnd(); ++it)
        navigator->setButtonEnabled(it.key(), action(it.value())->isEnabled());
}

// Setting done for each button keeps the grid from also running its own insert, edit or delete on
// the row.
void TFCatalogueList::navigatorClicked(int button, bool &done)
{
    done = true;
    switch (button) {
    case grid::GridNavigator::Insert:
        addRow();
        return;
    case grid::GridNavigator::Delete:
        deleteRows();
        return;
    case grid::GridNavigator::Edit:
        openRow();
        return;
    case grid::GridNavigator::Refresh:
        aRefresh();
        return;
    default:
        break;
    }
    // A number that is not in the map finds no action, and the click has no effect.
    const QString name = m_navButtons.value(button);
    if (QAction *a = action(name); a && a->isEnabled())
        a->trigger();
}

// Works on a copy of m_sheet, so the connection and flags set once serve each request while key
// and id vary. An id of -1 asks for a new record.
void TFCatalogueList::openSheet(int id)
{
    CatalogueSheetRequest request = m_sheet;
    request.key = m_spec.sheetKey;
    request.id = id;
    CatalogueSheets::open(request);
}

void TFCatalogueList::addRow()
{
    // Without a sheet for the key nothing opens (the command is disabled).
    if (CatalogueSheets::hasSheet(m_spec.sheetKey))
        openSheet(-1);
}

// Acts on the focused row, whatever is selected; a negative key means there is none.
void TFCatalogueList::openRow()
{
    const int id = m_frame->GetSelectedPrimaryKey();
    if (id >= 0 && CatalogueSheets::hasSheet(m_spec.sheetKey))
        openSheet(id);
}

// The directory deletes only its focused entry, with a question of its own. The other kinds delete
// the selected rows and turn to the focused one only when nothing is selected: with three rows
// selected and the focus on a fourth, the three are deleted.
void TFCatalogueList::deleteRows()
{
    if (m_spec.kind == K::Directory) {
        const int id = m_frame->GetSelectedPrimaryKey();
        if (id < 0)
            return;
        if (m_notifier.confirm(m_spec.deleteQuestion->text(), ConfirmButtons::YesCancel,
                               ConfirmStyle::Warning) != ConfirmResult::Yes)
            return;
        if (m_controller.deleteDirectoryEntry(id))
            aRefresh();
        return;
    }
    QList<int> keys = m_frame->selectedKeys();
    if (keys.isEmpty() && m_frame->GetSelectedPrimaryKey() >= 0)
        keys.append(m_frame->GetSelectedPrimaryKey());
    // The emptiness test comes first, so the user is not asked to confirm when there is nothing to
    // delete.
    if (keys.isEmpty() || !m_controller.confirmDelete())
        return;
    const bool deleted = m_controller.deleteKeys(keys);
    // The titles list is refreshed in every case: its castings were recomputed.
    if (deleted || m_spec.kind == K::Titles)
        aRefresh();
}

// Copies the focused row, with a different ending for each kind: titles refresh in every case,
// contracts only on success, and directory entries and sales can also open the copy's sheet.
void TFCatalogueList::duplicate()
{
    const int id = m_frame->GetSelectedPrimaryKey();
    if (id < 0)
        return;
    switch (m_spec.kind) {
    case K::Titles:
        m_controller.duplicateTitle(id);
        aRefresh();
        break;
    case K::Contracts:
        if (m_controller.duplicateContract(id))
            aRefresh();
        break;
    case K::Directory:
        // The result carries the new key only when a copy was made; without one, neither the sheet
        // nor the refresh follows.
        if (const auto copy = m_controller.duplicateDirectoryEntry(id)) {
            if (CatalogueSheets::hasSheet(m_spec.sheetKey))
                openSheet(*copy);
            aRefresh();
        }
        break;
    case K::Sales:
        // The copy's sheet opens; the list is not searched again.
        if (const auto copy = m_controller.duplicateSale(id);
            copy && CatalogueSheets::hasSheet(m_spec.sheetKey))
            openSheet(*copy);
        break;
    default:
        break;
    }
}

// Counts selected rows only, so a focused row that is not selected does not take part. Fewer than
// two rows brings a message instead of the dialog.
void TFCatalogueList::mergeRows()
{
    const auto kind = m_spec.kind == K::Titles ? FusionController::Kind::Titles
                                               : FusionController::Kind::Supports;
    const QList<int> keys = m_frame->selectedKeys();
    if (keys.size() < 2) {
        m_notifier.showMessage(FusionController::tooFewMessage(kind));
        return;
    }
    TFFusion dialog(kind, m_connection, &m_notifier, this);
    // The rows are loaded before the dialog is shown, so a database error ends the command without
    // opening it.
    try {
        dialog.setIdList(keys);
    } catch (const db::DbError &error) {
        m_notifier.showError(error.serverText().isEmpty() ? error.message() : error.serverText());
        return;
    }
    // Accepting is not enough: a kept key of zero or less also counts as no merge.
    if (dialog.exec() != QDialog::Accepted || dialog.idKept() <= 0)
        return;
    // The list is rebuilt before the sheet of the kept record opens, so the list no longer shows
    // its earlier state behind it.
    aRefresh();
    if (CatalogueSheets::hasSheet(m_spec.sheetKey))
        openSheet(dialog.idKept());
}

void TFCatalogueList::printSummary()
{
    const int id = m_frame->GetSelectedPrimaryKey();
    if (id < 0)
        return;
    // Declared outside the try block because construction may throw, while the preview has to live
    // on until exec() returns.
    std::unique_ptr<TFImprimeFicheBenef> preview;
    try {
        preview = std::make_unique<TFImprimeFicheBenef>(m_connection, id, this);
    } catch (const db::DbError &error) {
        m_notifier.showError(error.serverText().isEmpty() ? error.message() : error.serverText());
        return;
    } catch (const std::exception &error) {
        m_notifier.showError(QString::fromUtf8(error.what()));
        return;
    }
    m_lastPreview = preview.get();
    preview->exec();
}

// Looks up the current template's id from its name before opening the editor, so a name that no
// longer exists ends in a message.
void TFCatalogueList::aEditListTemplates()
{
    int id = -1;
    try {
        id = m_controller.templateId(m_controller.templateName());
    } catch (const db::DbError &error) {
        m_notifier.showError(error.serverText().isEmpty() ? error.message() : error.serverText());
        return;
    }
    if (id < 0) {
        m_notifier.showMessage(rsTemplateNotFound.text().replace(QStringLiteral("%s"),
                                                                 m_controller.templateName()));
        return;
    }
    const SmartListEntity *entity = SmartListEntity::byMainTable(m_spec.entityMainTable);
    // The editor has no parent and does not block this window, so it is left to delete itself on
    // closing.
    auto *editor = new TFListTemplatesEditor(nullptr, m_connection, m_spec.templateTable,
                                             m_spec.niceName->text(), entity->name,
                                             entity->captionUnit, entity->createTable, id, true,
                                             &m_notifier);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor = editor;
    // With a window host the editor becomes one of its child windows; without one it is shown as a
    // window of its own.
    if (ChildWindowHost *host = WindowRegistry::instance().host())
        host->showChild(editor);
    else
        editor->show();
}

void TFCatalogueList::chooseTemplate(const QString &name)
{
    // The name has to be set first, since aRefresh() asks the controller for the template to use.
    m_controller.setTemplateName(name);
    aRefresh();
}

// Builds a new menu at each call, so the template names and command states are current, and
// deletes the previous one first. The entries are the shared actions themselves, so a state set
// here also applies wherever else the action is used.
QMenu *TFCatalogueList::makeContextMenu()
{
    delete m_contextMenu;
    m_contextMenu = new QMenu(this);
    updateCommands();
    const int selected = selectedCount();
    QMenu *menu = m_contextMenu;
    menu->addAction(action(QStringLiteral("aAjouter")));
    QAction *open = action(QStringLiteral("aModifier"));
    // Replaces the state just set by updateCommands(), under which a focused row would have been
    // enough.
    open->setEnabled(CatalogueSheets::hasSheet(m_spec.sheetKey) &&
                     m_controller.openEnabled(selected));
    menu->addAction(open);
    menu->addAction(action(QStringLiteral("aSupprimer")));
    menu->addAction(action(QStringLiteral("aRefresh")));
    // Optional commands the window does not have are skipped, and the separator is added only in
    // front of the first one found.
    bool separated = false;
    for (const char *name : {"aMerge", "aClone", "aRecalculerCastings", "aImprimeFicheBenef",
                             "aVoirEnSommeil", "aMassModify"}) {
        QAction *a = action(QString::fromLatin1(name));
        if (!a)
            continue;
        if (!separated)
            menu->addSeparator();
        separated = true;
        menu->addAction(a);
    }
    // Here the number of selected rows alone decides; the allowance for a merely focused row does
    // not apply in the menu.
    if (QAction *clone = action(QStringLiteral("aClone")))
        clone->setEnabled(m_controller.duplicateEnabled(selected));
    if (QAction *merge = action(QStringLiteral("aMerge"))) {
        merge->setEnabled(m_controller.mergeEnabled(selected));
        // The stricter state lasts only while the menu is open. Afterwards the action is enabled
        // again, so that the navigator's button can still lead to the message about too few rows.
        connect(menu, &QMenu::aboutToHide, merge, [merge] { merge->setEnabled(true); });
    }
    menu->addSeparator();
    QMenu *templates = menu->addMenu(rsTemplates);
    templates->setObjectName(QStringLiteral("barListTemplates"));
    try {
        // Each template becomes a checkable entry, with the current one ticked. The name is copied
        // into the handler because the loop's variable is gone by the time the entry is chosen.
        for (const auto &[id, name] : m_controller.templates()) {
            QAction *choice = templates->addAction(name);
            choice->setData(id);
            choice->setCheckable(true);
            choice->setChecked(name == m_controller.templateName());
            connect(choice, &QAction::triggered, this, [this, name = name] { chooseTemplate(name); });
        }
    } catch (const db::DbError &error) {
        // The menu is still completed and returned after a failed read, so its other commands
        // remain usable.
        m_notifier.showError(error.serverText().isEmpty() ? error.message() : error.serverText());
    }
    templates->addSeparator();
    templates->addAction(action(QStringLiteral("aEditListTemplates")));
    return menu;
}
