/*
 * Shows a list in a grid, or a lone create button while the controller has no open list. SetupList
 * stores the window's callbacks and the list's description in m_setup, and Refresh hands that same
 * setup to the controller, adjusts the grid and picks the page to show. Clicks on the navigator,
 * the rows and the create button end in the stored callbacks, which receive the frame itself and
 * can read the focused row or the selection from it. The controller works on the grid's own view,
 * so the grid has to exist before it.
 */
#include "catalogue/tfrmsmartlist.h"

#include "catalogue/smartlistglobals.h"
#include "catalogue/tsltable.h"

#include "core/globalresourcestrings.h"
#include "core/qorvexporter.h"
#include "core/tdmglyphs.h"

#include "platform/grid/datagrid.h"
#include "platform/grid/layoutstore.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// The item name is also the last part of the resource key: rsAdd gets "@frameSmartList.rsAdd".
// Renaming a constant therefore changes the key its text is looked up by.
#define SMARTLIST_STRING(item, french)                                                             \
    const ui::ResourceString item("@frameSmartList." #item, french)

SMARTLIST_STRING(rsAdd, "Ajouter");
SMARTLIST_STRING(rsDelete, "Supprimer");
SMARTLIST_STRING(rsEdit, "Ouvrir/modifier");
SMARTLIST_STRING(rsRefresh, "Actualiser");
SMARTLIST_STRING(rsSaveCustomization, "Enregistrer la configuration des colonnes");
SMARTLIST_STRING(rsResizeAllColumns, "Optimiser la largeur de toutes les colonnes");
SMARTLIST_STRING(rsThisColumn, "Cette colonne...");
SMARTLIST_STRING(rsRemoveColumn, "Retirer cette colonne");
SMARTLIST_STRING(rsColumns, "Colonnes...");
SMARTLIST_STRING(rsShowFooter, "Voir la barre de totaux");
SMARTLIST_STRING(rsShowGroupFooters, "Voir la barre des sous-totaux");
SMARTLIST_STRING(rsShowGroupBox, "Voir la zone de regroupement");
SMARTLIST_STRING(rsShowFilterBox, "Voir la zone de filtrage");
SMARTLIST_STRING(rsExportXls, "Exporter en Excel (XLS)");
SMARTLIST_STRING(rsExportTyped, "Export Excel (nouveau)");
SMARTLIST_STRING(rsCount, "Compter");
SMARTLIST_STRING(rsSum, "Additionner");
SMARTLIST_STRING(rsRemoveTotal, "Retirer le total");
SMARTLIST_STRING(rsExportTitle, "Exporter la liste au format Excel");

#undef SMARTLIST_STRING

// An index without an image gives a null icon, so a button or menu entry is still made, just
// without a picture.
QIcon glyph(int index)
{
    return TDMGlyphs::instance().hasImage(index) ? TDMGlyphs::instance().ilGeneral(index) : QIcon();
}

} // namespace

// The initializers depend on each other: m_controller takes the grid's view, the connection and
// the notifier, so those members must stay declared before it in the class. A null connection
// falls back to SmartListConnection; if that is null too, the conditional throws std::logic_error
// while the controller is being built, and the QWidget base then deletes the child widgets already
// made.
TfrmSmartList::TfrmSmartList(QWidget *parent, db::Connection *connection, Notifier *notifier)
    : QWidget(parent)
    , m_connection(connection ? connection : SmartListConnection)
    , m_notifier(notifier ? notifier : &Notifier::current())
    , m_stack(new QStackedWidget(this))
    , m_grid(new grid::DataGrid(this))
    , m_create(new QPushButton(this))
    , m_controller(m_grid->view(),
                   m_connection ? *m_connection
                                : throw std::logic_error("TFrmSmartList not instantiated"),
                   *m_notifier)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    auto *createPage = new QWidget;
    auto *createLayout = new QVBoxLayout(createPage);
    m_create->setIconSize(QSize(TDMGlyphs::LargeSize, TDMGlyphs::LargeSize));
    m_create->setMinimumHeight(40);
    createLayout->addStretch();
    createLayout->addWidget(m_create, 0, Qt::AlignHCenter);
    createLayout->addStretch();
    // The order of these two calls sets the page numbers that updateShown and isListShown rely on:
    // 0 is the grid, 1 the create page. The stack also becomes the parent of createPage, which was
    // made without one.
    m_stack->addWidget(m_grid);
    m_stack->addWidget(createPage);

    grid::GridNavigator *navigator = m_grid->navigator();
    navigator->setVisibleButtons({grid::GridNavigator::Insert, grid::GridNavigator::Delete,
                                  grid::GridNavigator::Edit, grid::GridNavigator::Refresh});
    navigator->setInfoFormat(QStringLiteral("[RecordCount]"));
    m_grid->setMultiSelect(true);
    m_grid->view().setCaseSensitive(false);
    m_grid->setFilterRowVisible(true);
    m_grid->setFilterDelay(0);
    m_grid->setIncrementalSearch(true);
    m_grid->setColumnsFillWidth(true);
    m_grid->setGroupByBoxVisible(false);
    m_grid->setRowDragEnabled(true);

    // The controller is given only the grid's view, while a layout belongs to the whole grid, so
    // loading and saving come back here. Both lambdas use m_grid, which as a child widget outlives
    // the m_controller member.
    m_controller.setLayoutIo(
        [this](QSettings &settings, const QString &key) {
            return grid::LayoutStore::restore(*m_grid, settings, key);
        },
        [this](QSettings &settings, const QString &key) {
            grid::LayoutStore::save(*m_grid, settings, key);
        });

    m_grid->setNavigatorHandler([this](int button, bool &done) { navigatorClicked(button, done); });
    // A double-click counts as the Edit button but goes straight to the callback; done is dropped
    // because there is no default action to hold back.
    connect(m_grid, &grid::DataGrid::rowDoubleClicked, this, [this](int) {
        bool done = false;
        if (m_navButtons)
            m_navButtons(*this, grid::GridNavigator::Edit, done);
    });
    connect(m_grid, &grid::DataGrid::rowButtonClicked, this, [this](int row, int button) {
        // The focus moves first, so that a callback asking for GetSelectedPrimaryKey gets the row
        // whose button was clicked.
        m_grid->setFocusedRow(row);
        if (m_rowButtons)
            m_rowButtons(*this, button);
    });
    connect(m_grid, &grid::DataGrid::errorOccurred, this,
            [this](const QString &message) { m_notifier->showError(message); });
    // Creating from the empty page takes the same callback route as the navigator's Insert button,
    // so a window handles both in one place.
    connect(m_create, &QPushButton::clicked, this, [this] {
        bool done = false;
        if (m_navButtons)
            m_navButtons(*this, grid::GridNavigator::Insert, done);
    });
    // exec blocks until the menu closes. The menu is parented to the frame, so without deleteLater
    // each opening would leave one more menu alive until the frame goes.
    m_grid->setHeaderMenuHandler([this](int column, const QPoint &pos) {
        QMenu *menu = makeColumnMenu(column, this);
        menu->exec(pos);
        menu->deleteLater();
        return true;
    });
    m_grid->setTotalsMenuHandler([this](int column, int group, const QPoint &pos) {
        QMenu *menu = makeAggregatesMenu(column, group, this);
        menu->exec(pos);
        menu->deleteLater();
        return true;
    });
    connect(&ui::LanguageManager::instance(), &ui::LanguageManager::languageChanged, this,
            &TfrmSmartList::languageChanged);

    // Both indices must be known before languageChanged runs, because it addresses these buttons
    // as StandardCount plus index; the initial -1 would point at a standard button instead.
    m_abiSaveCustomization = AddNavButton(rsSaveCustomization, TDMGlyphs::SaveLayout);
    m_abiResizeAllColumns = AddNavButton(rsResizeAllColumns, TDMGlyphs::OptimizeWidths);
    languageChanged();
    updateShown();
}

TfrmSmartList::~TfrmSmartList() = default;

bool TfrmSmartList::SetupList(int AidListTemplate, const TSLTable *ASLTable,
                              const QString &AMainTable, const QString &Amaintablealias,
                              const QString &AFormRegistryPrefix, TAddFieldCallback ACBAddField,
                              TAddFilterCallback ACBAddFilter, TNavButtonsCallback ACBNavButtons,
                              TSetupColumnCallback ACBSetupColumn,
                              TRowButtonsCallback ACBRowButtons,
                              const QString &AFieldNameResourcePrefix,
                              const TRowButtons &ARowButtons, bool ADoDistinct)
{
    // An empty navigator callback keeps the one already set, for instance through SetCBNavButtons.
    // The row callback below is replaced even by an empty one.
    if (ACBNavButtons)
        m_navButtons = std::move(ACBNavButtons);
    m_rowButtons = std::move(ACBRowButtons);
    m_setup.idListTemplate = AidListTemplate;
    // Only the pointer is kept, and each later Refresh passes it on, so the table must live as
    // long as the frame can refresh.
    m_setup.table = ASLTable;
    m_setup.mainTable = AMainTable;
    m_setup.alias = Amaintablealias;
    m_setup.formRegistryPrefix = AFormRegistryPrefix;
    m_setup.addField = std::move(ACBAddField);
    m_setup.addFilter = std::move(ACBAddFilter);
    m_setup.fieldNameResourcePrefix = AFieldNameResourcePrefix;
    m_setup.rowButtons = ARowButtons;
    m_setup.distinct = ADoDistinct;
    // Cleared first so that a call without a column callback doesn't inherit the previous list's.
    // The wrapper adds the frame as sender, since the controller supplies just the column index.
    m_setup.setupColumn = {};
    if (ACBSetupColumn)
        m_setup.setupColumn = [this, callback = std::move(ACBSetupColumn)](int column) {
            callback(*this, column);
        };
    return Refresh();
}

bool TfrmSmartList::Refresh()
{
    const bool opened = m_controller.SetupList(m_setup);
    // The grid accepts editing only for lists that have row buttons; this is set again on each
    // refresh because another template may bring different ones.
    m_grid->setEditable(!m_setup.rowButtons.isEmpty());
    // A template without a stored layout opens with its columns fitted to their contents.
    if (opened && m_controller.columnsRemade() && !m_controller.layoutRestored())
        m_grid->fitColumnsToContent();
    // Runs after a failed opening as well, so the visible page follows the controller's state and
    // not the previous list's.
    updateShown();
    return opened;
}

void TfrmSmartList::updateShown()
{
    m_stack->setCurrentIndex(m_controller.isOpen() ? 0 : 1);
}

bool TfrmSmartList::isListShown() const
{
    // Reads the page and not the controller, so the answer dates from the last updateShown.
    return m_stack->currentIndex() == 0;
}

int TfrmSmartList::AddNavButton(const QString &Ahint, int AImageIndex)
{
    return m_grid->navigator()->addButton(Ahint, glyph(AImageIndex));
}

// The frame's own two buttons are dealt with first and never reach the window's callback. Other
// buttons go to the callback, and only Refresh has a default here. Own buttons are numbered from
// StandardCount: with 16 standard numbers, index 1 arrives as 17.
void TfrmSmartList::navigatorClicked(int button, bool &done)
{
    if (button == grid::GridNavigator::StandardCount + m_abiResizeAllColumns) {
        m_grid->fitColumnsToContent();
        done = true;
        return;
    }
    if (button == grid::GridNavigator::StandardCount + m_abiSaveCustomization) {
        m_controller.SaveLayout();
        done = true;
        return;
    }
    if (m_navButtons)
        m_navButtons(*this, button, done);
    // A callback that sets done replaces the default refresh; one that leaves it false still gets
    // the last setup run again.
    if (!done && button == grid::GridNavigator::Refresh) {
        Refresh();
        done = true;
    }
}

int TfrmSmartList::GetSelectedPrimaryKey() const
{
    return m_controller.GetSelectedPrimaryKey();
}

int TfrmSmartList::GetSelectedField(const QString &fieldname) const
{
    return m_controller.GetSelectedField(fieldname);
}

int TfrmSmartList::GetPrimaryKeyindex() const
{
    // Looks the column up by the key's field name, so this is a position in the view and not a key
    // value.
    return m_grid->view().columnIndex(m_controller.primarykey());
}

QString TfrmSmartList::GetSelectionAsString() const
{
    return m_controller.GetSelectionAsString();
}

QList<int> TfrmSmartList::selectedKeys() const
{
    QList<int> keys;
    const QString text = GetSelectionAsString();
    // "12,7" becomes 12 and 7 in that order. Skipping empty parts makes an empty selection an
    // empty list; without it, the empty text would yield one key of 0.
    for (const QString &key : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        keys.append(key.toInt());
    return keys;
}

QString TfrmSmartList::askFileName()
{
    // A provider set by the caller replaces the dialog altogether, and its answer is returned
    // unchanged, without the default suffix.
    if (m_askFileName)
        return m_askFileName();
    QFileDialog dialog(this, rsExportTitle);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    dialog.setNameFilter(QStringLiteral("*.xlsx"));
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
}

// Built anew for each opening, so the check marks show the grid's current state. The caller must
// dispose of the menu. A column index outside the view leaves out the column submenu but keeps the
// general entries.
QMenu *TfrmSmartList::makeColumnMenu(int column, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    grid::GridView &view = m_grid->view();
    if (column >= 0 && column < view.columnCount()) {
        const grid::GridColumn &col = view.column(column);
        QMenu *thisColumn = menu->addMenu(rsThisColumn);
        // The disabled entry serves as a heading naming the column, by its field name when it has
        // no caption.
        thisColumn->addAction(col.caption.isEmpty() ? col.fieldName : col.caption)
            ->setEnabled(false);
        // Captures the index and not the col reference, which the view could invalidate before the
        // entry is chosen. The column is hidden, not deleted.
        thisColumn->addAction(rsRemoveColumn, this,
                              [this, column] { m_grid->view().setColumnVisible(column, false); });
    }
    menu->addAction(glyph(TDMGlyphs::CustomizeColumns), rsColumns, m_grid,
                    &grid::DataGrid::showColumnChooser);
    // The check mark is set before the signal is connected, otherwise building the menu would
    // already call the setter. With the menu as context, the connection ends when the menu is
    // deleted.
    auto toggle = [menu](const QString &text, bool checked, std::function<void(bool)> set) {
        QAction *action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(checked);
        QObject::connect(action, &QAction::toggled, menu, std::move(set));
    };
    toggle(rsShowFooter, m_grid->isFooterVisible(),
           [this](bool on) { m_grid->setFooterVisible(on); });
    toggle(rsShowGroupFooters, m_grid->areGroupTotalsVisible(),
           [this](bool on) { m_grid->setGroupTotalsVisible(on); });
    toggle(rsShowGroupBox, m_grid->isGroupByBoxVisible(),
           [this](bool on) { m_grid->setGroupByBoxVisible(on); });
    // The grid's mode is not a plain on/off: any mode other than Never shows as checked, and
    // switching on selects WhenFiltered.
    toggle(rsShowFilterBox, m_grid->filterBoxMode() != grid::DataGrid::FilterBoxMode::Never,
           [this](bool on) {
               m_grid->setFilterBoxMode(on ? grid::DataGrid::FilterBoxMode::WhenFiltered
                                           : grid::DataGrid::FilterBoxMode::Never);
           });
    menu->addSeparator();
    // An export that fails tells why and leaves the target as it was.
    auto exportTo = [this](const std::function<void(const QString &)> &write) {
        const QString file = askFileName();
        if (file.isEmpty())
            return;
        try {
            write(file);
        } catch (const std::exception &error) {
            m_notifier->showError(QString::fromUtf8(error.what()));
        }
    };
    // exportTo is a local of this method, while the action fires after it has returned, so the
    // lambda holds its own copy.
    menu->addAction(glyph(TDMGlyphs::ExportToWorkbook), rsExportXls, this, [this, exportTo] {
        exportTo([this](const QString &file) { ExportShown(file); });
    });
    menu->addAction(rsExportTyped, this, [this, exportTo] {
        exportTo([this](const QString &file) { m_controller.ExportTyped(file); });
    });
    return menu;
}

// A negative group means the footer, any other value a group's totals. An invalid column gives an
// empty menu and not a null pointer, so the caller can show and delete it as usual.
QMenu *TfrmSmartList::makeAggregatesMenu(int column, int group, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    grid::GridView &view = m_grid->view();
    if (column < 0 || column >= view.columnCount())
        return menu;
    grid::TotalKind current = grid::TotalKind::None;
    if (group < 0)
        current = view.footerTotal(column);
    else if (!view.groupTotals().isEmpty())
        current = view.groupTotals().first().kind;
    // Decides whether Sum can be chosen: a text or date column offers it greyed out, while Count
    // and removal stay available for every kind.
    const grid::ColumnKind kind = view.columnKind(column);
    const bool numeric = kind == grid::ColumnKind::Integer || kind == grid::ColumnKind::Float ||
                         kind == grid::ColumnKind::Currency;
    const std::pair<const ui::ResourceString *, grid::TotalKind> entries[] = {
        {&rsCount, grid::TotalKind::Count},
        {&rsSum, grid::TotalKind::Sum},
        {&rsRemoveTotal, grid::TotalKind::None}};
    for (const auto &[text, total] : entries) {
        QAction *action = menu->addAction(text->text());
        action->setCheckable(true);
        action->setChecked(current == total);
        action->setEnabled(total != grid::TotalKind::Sum || numeric);
        // The init-capture makes an ordinary copy of total, since C++17 does not let a lambda
        // capture a structured binding directly.
        connect(action, &QAction::triggered, this,
                [this, column, group, total = total] { m_grid->applyTotal(column, group, total); });
    }
    return menu;
}

// Works in two steps: the visible columns are declared as text fields, then the rows are written
// as display texts. All fields must be added before WriteHeader.
void TfrmSmartList::ExportShown(const QString &fileName)
{
    const grid::GridView &view = m_grid->view();
    TQorvExporter exporter;
    exporter.FWantExcel = true;
    exporter.FFileName = fileName;
    const QList<int> columns = view.visibleColumns();
    QList<int> exported;
    for (int column : columns) {
        // Button columns hold no data and are skipped, so positions in exported can differ from
        // those in columns. With columns 4, 0, 2 and buttons in 0, exported is 4, 2 and field 1
        // stands for column 2.
        if (view.column(column).kind == grid::ColumnKind::Buttons)
            continue;
        const QString caption = view.column(column).caption.isEmpty()
                                    ? view.column(column).fieldName
                                    : view.column(column).caption;
        exporter.AddString(caption, caption);
        exported.append(column);
    }
    // With nothing but button columns visible, the method returns before SaveFile and no file is
    // written.
    if (exported.isEmpty())
        return;
    exporter.WriteHeader();
    for (int viewRow = 0; viewRow < view.viewCount(); ++viewRow) {
        // The loop counts rows in view order, while displayText wants the source row, hence the
        // conversion for each row.
        const int row = view.sourceRow(viewRow);
        // Field i must belong to exported[i], which holds because both grew together in the loop
        // above. The name is read back from the exporter's field, so it is the one the exporter
        // itself uses.
        for (int i = 0; i < exported.size(); ++i)
            exporter.SetValue(exporter.FFields[size_t(i)]->FName,
                              Variant(view.displayText(row, exported[i])));
        exporter.NewLine();
    }
    exporter.SaveFile();
}

// Called once by the constructor and then at each language change. Qt keeps the text it was given,
// so every caption and hint has to be set again.
void TfrmSmartList::languageChanged()
{
    m_create->setText(GlobalResourceStrings::button_create);
    grid::GridNavigator *navigator = m_grid->navigator();
    navigator->setButtonHint(grid::GridNavigator::Insert, rsAdd);
    navigator->setButtonHint(grid::GridNavigator::Delete, rsDelete);
    navigator->setButtonHint(grid::GridNavigator::Edit, rsEdit);
    navigator->setButtonHint(grid::GridNavigator::Refresh, rsRefresh);
    navigator->setButtonHint(grid::GridNavigator::StandardCount + m_abiSaveCustomization,
                             rsSaveCustomization);
    navigator->setButtonHint(grid::GridNavigator::StandardCount + m_abiResizeAllColumns,
                             rsResizeAllColumns);
    if (m_controller.isOpen())
        m_controller.TranslateColumns();
}

// Acts on a finished frame through its accessors and can be repeated, as it only sets icons. The
// create button takes the large Insert image, matching the icon size set in the constructor.
void SetupSmartListFrame(TfrmSmartList &AFrame)
{
    grid::GridNavigator *navigator = AFrame.GList()->navigator();
    const std::pair<int, int> images[] = {{grid::GridNavigator::Insert, TDMGlyphs::Insert},
                                          {grid::GridNavigator::Delete, TDMGlyphs::Delete},
                                          {grid::GridNavigator::Edit, TDMGlyphs::Edit},
                                          {grid::GridNavigator::Refresh, 5}};
    for (const auto &[button, image] : images) {
        // A missing image leaves the navigator's own.
        if (TDMGlyphs::instance().hasImage(image))
            navigator->setButtonIcon(button, TDMGlyphs::instance().ilGeneral(image));
    }
    AFrame.bCreate()->setIcon(TDMGlyphs::instance().ilLarge(TDMGlyphs::Insert));
}
