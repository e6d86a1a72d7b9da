/*
 * Builds the query editor window and ties its widgets to a QueryEditorController, which holds the
 * edited query and runs it. User edits are copied into the controller's edit() and marked as
 * modified; its loaded signal brings the model back through showModel(), with m_filling stopping
 * the fill from being taken for an edit. Execution goes from bExecuteClick() to the controller and
 * returns by signals: executingChanged() switches buttons and clock, and ApplyColumnDescriptions()
 * feeds the grid, the chart choosers, the pivot and the export button from the same rows.
 */
#include "queries/tfqorvqueryeditor.h"

#include "queries/columndescriptions.h"
#include "queries/paramsdialog.h"
#include "queries/queryfileerror.h"
#include "queries/resultchart.h"
#include "queries/resultexport.h"
#include "queries/resultpivotsource.h"
#include "queries/sqleditor.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/gridnavigator.h"
#include "platform/grid/gridview.h"
#include "platform/grid/resultrowsource.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/chartpanel.h"
#include "platform/ui/languagemanager.h"
#include "platform/ui/pivotview.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const ui::ResourceString rsCaption("@qorvQueryEditor.Caption", "Éditeur de requêtes");
const ui::ResourceString rsQueries("@qorvQueryEditor.lcbQueries", "Requêtes");
const ui::ResourceString rsResultsTab("@qorvQueryEditor.lgResults", "Résultats");
const ui::ResourceString rsDesignTab("@qorvQueryEditor.lgDesignMode", "Conception");
const ui::ResourceString rsFileName("@qorvQueryEditor.FileName", "Nom du fichier");
const ui::ResourceString rsName("@qorvQueryEditor.Name", "Nom");
const ui::ResourceString rsDescription("@qorvQueryEditor.Description", "Description");
const ui::ResourceString rsCategory("@qorvQueryEditor.Category", "Category");
const ui::ResourceString rsEnglish("@qorvQueryEditor.English", "EN");
const ui::ResourceString rsNew("@qorvQueryEditor.bNew", "Effacer");
const ui::ResourceString rsSave("@qorvQueryEditor.bSave", "Enregistrer");
const ui::ResourceString rsStructure("@qorvQueryEditor.BShowStructure", "Structure");
const ui::ResourceString rsParams("@qorvQueryEditor.VParams", "Paramètres");
const ui::ResourceString rsFields("@qorvQueryEditor.VFields", "Champs");
const ui::ResourceString rsInterrupt("@qorvQueryEditor.bInterrupt", "Interrompre");
const ui::ResourceString rsExecute("@qorvQueryEditor.bExecute", "Exécuter");
const ui::ResourceString rsModify("@qorvQueryEditor.Modify", "Basculer en mode modification");
const ui::ResourceString rsFit("@qorvQueryEditor.Fit", "Adaptation des colonnes");
const ui::ResourceString rsFitting("@qorvQueryEditor.Fitting", "Adaptation des colonnes...");
const ui::ResourceString rsLoadingResults("@qorvQueryEditor.LoadingResults",
                                          "Chargement des résultats...");
const ui::ResourceString rsPivotTab("@qorvQueryEditor.lgPivot", "Pivot");
const ui::ResourceString rsChartTab("@qorvQueryEditor.lgChart", "Graphique");
const ui::ResourceString rsCategoryChooser("@qorvQueryEditor.cbCategories", "Catégorie");
const ui::ResourceString rsSerie1("@qorvQueryEditor.CBSerie1", "Série 1");
const ui::ResourceString rsSerie2("@qorvQueryEditor.CBSerie2", "Série 2");
const ui::ResourceString rsExports("@qorvQueryEditor.bExports", "Exporter...");
const ui::ResourceString rsExportExcel("@qorvQueryEditor.ExporterauformatExcel1",
                                       "Exporter au format Excel");
const ui::ResourceString rsExportCsv("@qorvQueryEditor.ExporterauformatCSV1",
                                     "Exporter au format CSV");
const ui::ResourceString rsExcelTitle("@qorvQueryEditor.ExcelTitle",
                                      "Exporter les données au format Excel");
const ui::ResourceString rsCsvTitle("@qorvQueryEditor.CsvTitle",
                                    "Exporter les données au format CSV");
const ui::ResourceString rsNoRowsHint("@qorvQueryEditor.NoRowsHint",
                                      "Rien à exporter : la requête n'a rendu aucune ligne");
const ui::ResourceString rsAddRow("@qorvQueryEditor.AddRow", "Ajouter une ligne");
const ui::ResourceString rsDeleteRow("@qorvQueryEditor.DeleteRow", "Supprimer la ligne");
const ui::ResourceString rsNothingToSave("@qorvQueryEditor.NothingToSave",
                                         "Aucune modification à enregistrer");
const ui::ResourceString rsSaveTitle("@qorvQueryEditor.SaveTitle", "Enregistrer la requête");
const ui::ResourceString rsColName("@qorvQueryEditor.colName", "Nom");
const ui::ResourceString rsColType("@qorvQueryEditor.colType", "Type");
const ui::ResourceString rsColLabel("@qorvQueryEditor.colLabel", "Libellé");
const ui::ResourceString rsColDefault("@qorvQueryEditor.colDefault", "Défaut");
const ui::ResourceString rsColFormat("@qorvQueryEditor.colFormat", "Format");
const ui::ResourceString rsColTotal("@qorvQueryEditor.colTotal", "total");
const ui::ResourceString rsColCount("@qorvQueryEditor.colCount", "Compter");
const ui::ResourceString rsColGroup("@qorvQueryEditor.colGroup", "Grouper");
const ui::ResourceString rsColKey("@qorvQueryEditor.colKey", "Key ?");
const ui::ResourceString rsColModif("@qorvQueryEditor.colModif", "Modif ?");
const ui::ResourceString rsColInvisible("@qorvQueryEditor.colInvisible", "Invisible ?");

// Columns of VFields from the fifth on are check boxes, in the order of TSQLColumn's flags.
constexpr int FirstFlag = 4;

// The flags leave out Qt::ItemIsEditable, so the cell can be ticked but takes no typed text.
QTableWidgetItem *checkItem(bool checked)
{
    auto *item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// QTableWidget::item() gives nullptr for a cell that was never filled; such a cell reads as empty
// text.
QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

// A cell without an item counts as unchecked.
bool cellChecked(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item && item->checkState() == Qt::Checked;
}

// The table is the context object of both connections, so the callbacks stop with it. The bar has
// no parent here; it gets one when the caller puts it in a layout.
QWidget *rowButtons(QTableWidget *table, const std::function<void()> &add,
                    const std::function<void()> &remove)
{
    auto *bar = new QWidget;
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *plus = new QToolButton(bar);
    plus->setText(QStringLiteral("+"));
    plus->setToolTip(rsAddRow);
    auto *minus = new QToolButton(bar);
    minus->setText(QStringLiteral("−"));
    minus->setToolTip(rsDeleteRow);
    QObject::connect(plus, &QToolButton::clicked, table, add);
    QObject::connect(minus, &QToolButton::clicked, table, remove);
    layout->addWidget(plus);
    layout->addWidget(minus);
    layout->addStretch();
    return bar;
}

} // namespace

// The order matters: the prompt is set before a query can run, the widgets exist before the
// controller's signals are connected, and the first query is loaded last so that its signals find
// everything in place.
TFqorvQueryEditor::TFqorvQueryEditor(db::Connection &connection,
                                     QueryEditorController::Settings settings,
                                     WindowContext::RecordOpener doubleClick, QWidget *parent)
    : QWidget(parent)
    , m_controller(std::make_unique<QueryEditorController>(connection, std::move(settings)))
    , m_doubleClick(std::move(doubleClick))
{
    // An accepted close deletes the window, so it must be created with new and not be used after
    // closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(rsCaption);
    m_controller->setParamsPrompt(
        [this](QList<TSQLParam> &params, const TLookupList &lookups, db::Query &query) {
            return ParamsDialog::prompt(params, lookups, m_controller->connection(), query, this);
        });

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(rsQueries, this));
    m_queries = new QComboBox(this);
    m_queries->setEditable(true);
    // Typed text serves as a search over the list. Without NoInsert, pressing Enter would add that
    // text as an entry with no file behind it.
    m_queries->setInsertPolicy(QComboBox::NoInsert);
    m_queries->setMaxVisibleItems(30);
    // The typed text matches anywhere in an entry, so part of a category finds a query as well as
    // the start of its name.
    m_queries->completer()->setFilterMode(Qt::MatchContains);
    m_queries->completer()->setCompletionMode(QCompleter::PopupCompletion);
    m_queries->setFocusPolicy(Qt::StrongFocus);
    top->addWidget(m_queries, 1);

    m_tabs = new QTabWidget(this);
    m_tabs->setTabPosition(QTabWidget::South);
    m_grid = new grid::DataGrid;
    m_grid->setFooterVisible(true);
    m_grid->setGroupTotalsVisible(true);
    m_grid->setFilterRowVisible(true);
    m_grid->setFilterDelay(500);
    m_grid->view().setCaseSensitive(false);
    m_grid->setIncrementalSearch(true);
    m_grid->setMultiSelect(true);
    m_grid->navigator()->setVisibleButtons({grid::GridNavigator::First, grid::GridNavigator::Prior,
                                            grid::GridNavigator::Next, grid::GridNavigator::Last,
                                            grid::GridNavigator::Post, grid::GridNavigator::Cancel,
                                            grid::GridNavigator::Refresh});
    m_grid->navigator()->setInfoFormat(QStringLiteral("[RecordCount]"));
    // The value returned here is an offset: button() and the navigator handler address the
    // window's own buttons as StandardCount plus this value.
    m_modifyButton = m_grid->navigator()->addButton(rsModify);
    m_fitButton = m_grid->navigator()->addButton(rsFit);
    // Both by their names: they have no picture of their own.
    for (int own : {m_modifyButton, m_fitButton}) {
        QToolButton *button = m_grid->navigator()->button(grid::GridNavigator::StandardCount + own);
        button->setText(button->toolTip());
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    // Setting done marks a button as dealt with here. Refresh executes the query again, except in
    // modification mode, where done stays unset and the query is not run from here.
    m_grid->setNavigatorHandler([this](int button, bool &done) {
        if (button == grid::GridNavigator::StandardCount + m_modifyButton) {
            done = true;
            VSqlNavigatorButtonsButtonClick(m_modifyButton);
        } else if (button == grid::GridNavigator::StandardCount + m_fitButton) {
            done = true;
            VSqlNavigatorButtonsButtonClick(m_fitButton);
        } else if (button == grid::GridNavigator::Refresh && !m_controller->isModifying()) {
            done = true;
            bExecuteClick();
        }
    });
    // The results must stay tab 0 and the design page tab 1, because other methods use these
    // numbers directly. The pivot and chart tabs are reached through their saved indexes.
    m_tabs->addTab(m_grid, rsResultsTab);
    m_tabs->addTab(buildDesign(), rsDesignTab);
    m_pivot = new ui::PivotView;
    m_pivotTab = m_tabs->addTab(m_pivot, rsPivotTab);
    auto *chartPage = new QWidget;
    auto *chartBar = new QHBoxLayout;
    // The box parameter is a reference to the member pointer, so each call both creates a combo
    // box and stores it in m_categories, m_serie1 or m_serie2.
    const auto chooser = [&](const QString &caption, QComboBox *&box) {
        chartBar->addWidget(new QLabel(caption));
        box = new QComboBox;
        box->setMaxVisibleItems(20);
        box->setMinimumWidth(140);
        chartBar->addWidget(box);
    };
    chooser(rsCategoryChooser, m_categories);
    chooser(rsSerie1, m_serie1);
    chooser(rsSerie2, m_serie2);
    auto *viewGraph = new QPushButton(rsChartTab);
    chartBar->addWidget(viewGraph);
    chartBar->addStretch();
    m_chart = new ui::ChartPanel;
    auto *chartLayout = new QVBoxLayout(chartPage);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->addLayout(chartBar);
    chartLayout->addWidget(m_chart, 1);
    m_chartTab = m_tabs->addTab(chartPage, rsChartTab);
    connect(viewGraph, &QPushButton::clicked, this, &TFqorvQueryEditor::BViewGraphClick);
    // The pivot is not refreshed while its tab is hidden, so opening the tab has to bring it up to
    // date.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == m_pivotTab)
            SyncPivotFields();
    });
    // exportTo() asks for its target through this function. The extension becomes the dialog's
    // filter, "xlsx" giving "*.xlsx", and a cancelled dialog gives an empty string.
    m_chooseSave = [this](const QString &title, const QString &extension) {
        return QFileDialog::getSaveFileName(this, title, QString(),
                                            QStringLiteral("*.") + extension);
    };

    auto *bottom = new QHBoxLayout;
    m_status = new QLabel(this);
    m_time = new QLabel(QStringLiteral("00:00.000"), this);
    m_interrupt = new QPushButton(rsInterrupt, this);
    m_interrupt->hide();
    m_execute = new QPushButton(rsExecute, this);
    m_exports = new QPushButton(rsExports, this);
    auto *exports = new QMenu(m_exports);
    exports->addAction(rsExportExcel, this, &TFqorvQueryEditor::ExporterauformatExcel1Click);
    exports->addAction(rsExportCsv, this, &TFqorvQueryEditor::ExporterauformatCSV1Click);
    m_exports->setMenu(exports);
    // Export stays off until ApplyColumnDescriptions() meets a result with at least one row; the
    // tooltip says why.
    m_exports->setEnabled(false);
    m_exports->setToolTip(rsNoRowsHint);
    bottom->addWidget(m_exports);
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_time);
    bottom->addWidget(m_interrupt);
    bottom->addWidget(m_execute);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(bottom);

    // The timer only redraws the elapsed time, once a second. executingChanged() starts and stops
    // it; the time itself comes from the controller.
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this,
            [this] { m_time->setText(m_controller->elapsedText()); });

    // These connections need m_save, m_new, m_structure and m_editor, which buildDesign() creates,
    // and must precede the first load below, whose signals fill the widgets.
    QueryEditorController *c = m_controller.get();
    connect(c, &QueryEditorController::listChanged, this, &TFqorvQueryEditor::fillQueryList);
    connect(c, &QueryEditorController::typesChanged, this, &TFqorvQueryEditor::fillTypes);
    connect(c, &QueryEditorController::loaded, this, &TFqorvQueryEditor::showModel);
    connect(c, &QueryEditorController::modifiedChanged, this, [this](bool modified) {
        m_save->setEnabled(modified);
        m_save->setToolTip(modified ? QString() : QString(rsNothingToSave));
    });
    connect(c, &QueryEditorController::statusChanged, m_status, &QLabel::setText);
    connect(c, &QueryEditorController::executingChanged, this,
            &TFqorvQueryEditor::executingChanged);
    connect(c, &QueryEditorController::resultsChanged, this, &TFqorvQueryEditor::showResults);
    connect(m_execute, &QPushButton::clicked, this, &TFqorvQueryEditor::bExecuteClick);
    connect(m_interrupt, &QPushButton::clicked, this, &TFqorvQueryEditor::bInterruptClick);
    connect(m_save, &QPushButton::clicked, this, &TFqorvQueryEditor::bSaveClick);
    connect(m_new, &QPushButton::clicked, this, &TFqorvQueryEditor::bNewClick);
    connect(m_structure, &QToolButton::toggled, this, &TFqorvQueryEditor::toggleStructure);
    // The signal also fires when showModel() sets the text; without the m_filling test, loading a
    // query would be reported to the controller as typing.
    connect(m_editor, &QsciScintilla::textChanged, this, [this] {
        if (!m_filling)
            m_controller->setSqlText(m_editor->sqlText());
    });
    // Unlike currentIndexChanged, activated comes only from a user's choice, so fillQueryList()
    // can set the index without loading anything. Choosing the query already being edited does
    // nothing.
    connect(m_queries, &QComboBox::activated, this, [this](int index) {
        const QString file = m_queries->itemData(index).toString();
        if (file.isEmpty() || file == m_controller->requete().FFileName)
            return;
        if (!m_controller->chooseQuery(file, [this](const QString &n) { return askName(n); }))
            fillQueryList(); // back to the query being edited
    });
    connect(m_grid, &grid::DataGrid::rowDoubleClicked, this, [this](int row) {
        grid::RowSource *rows = m_controller->shownRows();
        if (!m_doubleClick || !rows)
            return;
        // Each field of the row is offered to the callback, which gets the name and the value. An
        // exception is shown for its field and the loop goes on with the next.
        for (int field = 0; field < rows->fieldCount(); ++field) {
            try {
                m_doubleClick(rows->fieldName(field), rows->value(row, field));
            } catch (const std::exception &error) {
                Notifier::current().showError(QString::fromUtf8(error.what()));
            }
        }
    });

    // The context limits a shortcut to the time when the focus is in this widget or one of its
    // children, so several editors in one main window don't compete for the same keys.
    const auto shortcut = [this](const QKeySequence &keys, std::function<void()> run) {
        auto *s = new QShortcut(keys, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, std::move(run));
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_E), [this] { bExecuteClick(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { bSaveClick(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { bNewClick(); });
    // Switches between the results and the design page; from the pivot or the chart it goes to the
    // design page.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), [this] {
        if (m_tabs->currentIndex() == 1) {
            m_tabs->setCurrentIndex(0);
        } else {
            m_tabs->setCurrentIndex(1);
            m_editor->setFocus();
        }
    });
    shortcut(QKeySequence(Qt::Key_F12),
             [this] { m_editBottom->setVisible(!m_editBottom->isVisible()); });

    // With a single query named, the window is a viewer: the chooser, its label (item 0 of the top
    // row) and the design tab are hidden, and LoadQuery() executes the query at once. Otherwise
    // the list is filled and an empty query is started.
    const QString single = m_controller->settings().singleQueryFileName;
    if (!single.isEmpty()) {
        m_queries->hide();
        top->itemAt(0)->widget()->hide();
        m_tabs->setTabVisible(1, false);
        LoadQuery(single);
    } else {
        m_controller->refreshList();
        m_controller->newQuery({});
    }
    m_tabs->setCurrentIndex(single.isEmpty() ? 1 : 0);
    // Nothing has been edited by the user yet. From here on modifiedChanged and showModel() decide
    // the state of the button.
    m_save->setEnabled(false);
    resize(1200, 760);
    // An empty storage group means that the geometry is neither restored nor saved. The restore
    // comes after resize(), so a stored size wins over 1200 x 760. closeEvent() writes the same
    // key, the group followed by "/geometry".
    const QString storage = m_controller->settings().storageGroup;
    if (!storage.isEmpty())
        restoreGeometry(QSettings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"))
                            .value(storage + QStringLiteral("/geometry"))
                            .toByteArray());
    // The wheel over the chooser would load one query after the other.
    m_queries->installEventFilter(this);
}

// Returning true swallows the wheel event before the combo box sees it; other events go on as
// usual.
bool TFqorvQueryEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_queries && event->type() == QEvent::Wheel)
        return true;
    return QWidget::eventFilter(watched, event);
}

// The members, among them the controller and the pivot source, are destroyed before QWidget's
// destructor deletes the child widgets. The grid and the pivot would therefore outlive the rows
// they read, so work is stopped first, the pivot model lets go of its source and the grid is
// deleted by hand.
TFqorvQueryEditor::~TFqorvQueryEditor()
{
    m_controller->stop();
    m_pivot->model().setSource(nullptr);
    delete m_grid; // before the rows it shows
    m_grid = nullptr;
}

// Creates the design page and stores its editors in members. The page is returned without a parent
// and passes to the tab widget in addTab(). It must be built once, before the constructor connects
// the buttons made here.
QWidget *TFqorvQueryEditor::buildDesign()
{
    auto *page = new QWidget;
    m_editor = new SqlEditor;
    m_editBottom = new QWidget;

    auto *info = new QGridLayout;
    // Creates the French and English editors of one caption. An edit in one of them copies all six
    // texts into the model. The lambda reads the members when it runs, so it doesn't matter that
    // later rows are still to be created. textEdited is not emitted by setText(), so showModel()
    // can fill these editors without marking a change.
    const auto pair = [this, info](int row, const QString &caption, QLineEdit *&fr,
                                   QLineEdit *&en) {
        fr = new QLineEdit;
        en = new QLineEdit;
        info->addWidget(new QLabel(caption), row, 0);
        info->addWidget(fr, row, 1);
        info->addWidget(new QLabel(rsEnglish), row, 2);
        info->addWidget(en, row, 3);
        for (QLineEdit *edit : {fr, en})
            connect(edit, &QLineEdit::textEdited, this, [this] {
                m_controller->edit().name = m_name->text();
                m_controller->edit().nameEn = m_nameEn->text();
                m_controller->edit().desc = m_desc->text();
                m_controller->edit().descEn = m_descEn->text();
                m_controller->edit().category = m_category->text();
                m_controller->edit().categoryEn = m_categoryEn->text();
                m_controller->markEditorsModified();
            });
    };
    m_fileName = new QLineEdit;
    auto *browse = new QToolButton;
    browse->setText(QStringLiteral("…"));
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_fileName, 1);
    fileRow->addWidget(browse);
    info->addWidget(new QLabel(rsFileName), 0, 0);
    info->addLayout(fileRow, 0, 1, 1, 3);
    // As with the names, only typing arrives here; chooseFileName() sets the text from code and
    // has to update the model itself.
    connect(m_fileName, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_controller->edit().fileName = text;
        m_controller->markEditorsModified();
    });
    connect(browse, &QToolButton::clicked, this, &TFqorvQueryEditor::chooseFileName);
    pair(1, rsName, m_name, m_nameEn);
    pair(2, rsDescription, m_desc, m_descEn);
    pair(3, rsCategory, m_category, m_categoryEn);

    m_new = new QPushButton(rsNew);
    m_save = new QPushButton(rsSave);
    m_structure = new QToolButton;
    m_structure->setText(rsStructure);
    m_structure->setCheckable(true);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_new);
    buttons->addWidget(m_save);
    buttons->addWidget(m_structure);

    // The columns are name, type, label and default value. The type is a combo box set as a cell
    // widget, so it is read from the widget and not from an item.
    m_params = new QTableWidget(0, 4);
    m_params->setHorizontalHeaderLabels({rsColName, rsColType, rsColLabel, rsColDefault});
    m_params->horizontalHeader()->setStretchLastSection(true);
    m_params->verticalHeader()->hide();
    // cellChanged also fires when code sets an item, which is why the row-adding methods raise
    // m_filling while they work.
    connect(m_params, &QTableWidget::cellChanged, this, &TFqorvQueryEditor::paramsEdited);
    // The ten columns are four of text and type, 0 to 3, followed by six check boxes, 4 to 9.
    // addFieldRow() and fieldsEdited() rely on this order.
    m_fields = new QTableWidget(0, 10);
    m_fields->setHorizontalHeaderLabels({rsColName, rsColType, rsColFormat, rsColLabel, rsColTotal,
                                         rsColCount, rsColGroup, rsColKey, rsColModif,
                                         rsColInvisible});
    m_fields->verticalHeader()->hide();
    m_fields->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(m_fields, &QTableWidget::cellChanged, this, &TFqorvQueryEditor::fieldsEdited);

    const auto box = [](const QString &title, QTableWidget *table, QWidget *bar) {
        auto *w = new QWidget;
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new QLabel(title));
        l->addWidget(table, 1);
        l->addWidget(bar);
        return w;
    };
    auto *paramsBox = box(rsParams, m_params,
                          rowButtons(
                              m_params,
                              [this] {
                                  // addParamRow() works with m_filling raised and so reports
                                  // nothing; the explicit paramsEdited() puts the new row in the
                                  // model.
                                  addParamRow({});
                                  paramsEdited();
                              },
                              [this] {
                                  // currentRow() is -1 when no cell is current. Removing a row
                                  // emits no cellChanged, so the model is updated by hand.
                                  if (m_params->currentRow() >= 0) {
                                      m_params->removeRow(m_params->currentRow());
                                      paramsEdited();
                                  }
                              }));
    auto *fieldsBox = box(rsFields, m_fields,
                          rowButtons(
                              m_fields,
                              [this] {
                                  // As for the parameters, the silent insertion is followed by an
                                  // explicit update of the model.
                                  addFieldRow({});
                                  fieldsEdited();
                              },
                              [this] {
                                  // Without a current row nothing is removed and the query is not
                                  // marked as modified.
                                  if (m_fields->currentRow() >= 0) {
                                      m_fields->removeRow(m_fields->currentRow());
                                      fieldsEdited();
                                  }
                              }));
    // Names and buttons on a row of their own, the parameters and the columns below.
    auto *topRow = new QHBoxLayout;
    topRow->addLayout(info, 1);
    auto *buttonsRow = new QVBoxLayout;
    buttons->setDirection(QBoxLayout::LeftToRight);
    buttonsRow->addLayout(buttons);
    buttonsRow->addStretch();
    topRow->addLayout(buttonsRow);
    auto *grids = new QHBoxLayout;
    grids->addWidget(paramsBox, 2);
    grids->addWidget(fieldsBox, 3);
    auto *bottomLayout = new QVBoxLayout(m_editBottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addLayout(topRow);
    bottomLayout->addLayout(grids, 1);

    auto *vertical = new QSplitter(Qt::Vertical);
    vertical->addWidget(m_editor);
    vertical->addWidget(m_editBottom);
    vertical->setStretchFactor(0, 1);
    vertical->setStretchFactor(1, 1);

    // The tree starts empty and hidden. toggleStructure() reads the tables when the Structure
    // button is pressed.
    m_tables = new QTreeWidget;
    m_tables->setColumnCount(2);
    m_tables->setHeaderLabels({rsColName, rsColType});
    m_tables->hide();
    auto *horizontal = new QSplitter(Qt::Horizontal);
    horizontal->addWidget(vertical);
    horizontal->addWidget(m_tables);
    horizontal->setStretchFactor(0, 4);
    horizontal->setStretchFactor(1, 1);
    m_tables->setMinimumWidth(260);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(horizontal);
    return page;
}

// The work is done on the first show only. Lookups added between construction and that moment are
// therefore already known when the types are prepared. The lower part of the design page starts
// hidden, and F12 brings it back.
void TFqorvQueryEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    PrepareTypesCombo();
    m_editBottom->hide();
    m_editor->setFocus();
}

void TFqorvQueryEditor::closeEvent(QCloseEvent *event)
{
    // A running query is interrupted and the controller stopped before the user is asked about
    // unsaved changes. If confirmDiscard() returns false the close is refused and the geometry is
    // not saved.
    if (m_controller->isExecuting())
        m_controller->interrupt();
    m_controller->stop();
    if (!m_controller->confirmDiscard([this](const QString &n) { return askName(n); })) {
        event->ignore();
        return;
    }
    const QString storage = m_controller->settings().storageGroup;
    if (!storage.isEmpty())
        QSettings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"))
            .setValue(storage + QStringLiteral("/geometry"), saveGeometry());
    event->accept();
}

void TFqorvQueryEditor::AddLookup(const QString &Atyp, const QString &Aname, const QString &Asql)
{
    m_controller->AddLookup(Atyp, Aname, Asql);
}

void TFqorvQueryEditor::PrepareTypesCombo()
{
    m_controller->PrepareTypesCombo();
}

// In single-query mode a load also executes. bExecuteClick() sends the editor's text to the
// controller, so the loaded signal must have put the new text in the editor through showModel() by
// then.
void TFqorvQueryEditor::LoadQuery(const QString &AFileName)
{
    m_controller->LoadQuery(AFileName);
    if (!m_controller->settings().singleQueryFileName.isEmpty())
        bExecuteClick();
}

// A prompt set here replaces the file dialog wherever askName() is used: saving, starting a new
// query, changing query, closing and the browse button.
void TFqorvQueryEditor::setNamePrompt(QueryEditorController::NamePrompt prompt)
{
    m_namePrompt = std::move(prompt);
}

// The dialog opens on the current name, or in the user's folder when there is none. A cancelled
// dialog gives an empty string.
QString TFqorvQueryEditor::askName(const QString &current)
{
    if (m_namePrompt)
        return m_namePrompt(current);
    const QueryEditorController::Settings &s = m_controller->settings();
    const QString start = current.isEmpty() ? s.userPath : current;
    return QFileDialog::getSaveFileName(this, rsSaveTitle, start,
                                        QStringLiteral("*.") + s.defaultExtension);
}

void TFqorvQueryEditor::chooseFileName()
{
    const QString chosen = askName(m_controller->edit().fileName);
    if (chosen.isEmpty())
        return;
    QString name = chosen;
    // The default extension is added only when the name has no suffix: with "sql" as the default,
    // "sales" becomes "sales.sql" while "sales.txt" stays as it is.
    if (QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + m_controller->settings().defaultExtension;
    m_fileName->setText(name);
    // setText() doesn't emit textEdited, so the model is updated and marked here. Without this the
    // name would show in the editor but not reach the controller.
    m_controller->edit().fileName = name;
    m_controller->markEditorsModified();
}

// Rebuilds the chooser from the controller's list and selects the query being edited. The shown
// text is the name with its category, the file name is the item's data, and the description is its
// tooltip. It also serves to undo a choice that was refused.
void TFqorvQueryEditor::fillQueryList()
{
    // Clearing and filling would otherwise emit index changes to anything listening to the
    // chooser.
    const QSignalBlocker blocker(m_queries);
    m_queries->clear();
    int current = -1;
    for (const QueryEditorController::ListRow &row : m_controller->list()) {
        QString text = row.name;
        if (!row.category.isEmpty())
            text += QStringLiteral("  —  ") + row.category;
        m_queries->addItem(text, row.filename);
        const int at = m_queries->count() - 1;
        m_queries->setItemData(at, row.desc, Qt::ToolTipRole);
        if (row.filename == m_controller->requete().FFileName)
            current = at;
    }
    // The index is -1 when the edited query is not in the list, as with a query without a listed
    // file. The edit line is then cleared so that it doesn't show another query's name.
    m_queries->setCurrentIndex(current);
    if (current < 0)
        m_queries->setEditText(QString());
}

void TFqorvQueryEditor::fillTypes()
{
    // The type cells offer the current types.
    for (int row = 0; row < m_params->rowCount(); ++row) {
        auto *combo = qobject_cast<QComboBox *>(m_params->cellWidget(row, 1));
        if (!combo)
            continue;
        // The chosen type is remembered by its code and found again after the refill, since its
        // position may have changed.
        const QString typ = combo->currentData().toString();
        // Without the blocker, the refill would trigger paramsEdited() and mark an untouched query
        // as modified.
        const QSignalBlocker blocker(combo);
        combo->clear();
        for (const QueryEditorController::TypeRow &type : m_controller->types())
            combo->addItem(type.name, type.typ);
        int at = combo->findData(typ);
        // A type that the list doesn't hold is added under its own code, so it stays selected and
        // survives the next save. With an empty code the index stays -1 and nothing is selected.
        if (at < 0 && !typ.isEmpty()) {
            combo->addItem(typ, typ);
            at = combo->count() - 1;
        }
        combo->setCurrentIndex(at);
    }
}

// Appends one row to the parameters without reporting an edit. It serves both showModel() and the
// "+" button; the latter passes an empty parameter and reports the change itself.
void TFqorvQueryEditor::addParamRow(const QueryEditorController::ParamRow &param)
{
    // The previous value is put back at the end instead of false: during showModel() the flag is
    // already raised and must stay so for the rows that follow.
    const bool filling = m_filling;
    m_filling = true;
    const int row = m_params->rowCount();
    m_params->insertRow(row);
    m_params->setItem(row, 0, new QTableWidgetItem(param.name));
    auto *combo = new QComboBox;
    for (const QueryEditorController::TypeRow &type : m_controller->types())
        combo->addItem(type.name, type.typ);
    int at = combo->findData(param.type);
    // An unknown type becomes an entry of its own: with five types in the list it is added as the
    // sixth and selected at index 5.
    if (at < 0 && !param.type.isEmpty()) {
        combo->addItem(param.type, param.type);
        at = combo->count() - 1;
    }
    // A parameter without a type, such as a newly added one, gets the first entry.
    combo->setCurrentIndex(param.type.isEmpty() ? 0 : at);
    // Connected after the initial choice, so only later changes of the type reach paramsEdited().
    connect(combo, &QComboBox::currentIndexChanged, this, &TFqorvQueryEditor::paramsEdited);
    m_params->setCellWidget(row, 1, combo);
    m_params->setItem(row, 2, new QTableWidgetItem(param.label));
    m_params->setItem(row, 3, new QTableWidgetItem(param.defaultText));
    m_filling = filling;
}

// Appends one column description in the same way as addParamRow(), with the same care for
// m_filling. The type list is fixed here and doesn't depend on the controller.
void TFqorvQueryEditor::addFieldRow(const TSQLColumn &column)
{
    const bool filling = m_filling;
    m_filling = true;
    const int row = m_fields->rowCount();
    m_fields->insertRow(row);
    m_fields->setItem(row, 0, new QTableWidgetItem(column.name));
    auto *combo = new QComboBox;
    for (const char *typ : {"dat", "dbl", "int", "str"})
        combo->addItem(QLatin1String(typ), QLatin1String(typ));
    int at = combo->findData(column.typ);
    // A type other than the four is kept as an extra entry, selected at index 4, so that reading
    // the table back returns it unchanged.
    if (at < 0 && !column.typ.isEmpty()) {
        combo->addItem(column.typ, column.typ);
        at = combo->count() - 1;
    }
    // Index 3 is "str", the type given to a column that has none.
    combo->setCurrentIndex(column.typ.isEmpty() ? 3 : at);
    connect(combo, &QComboBox::currentIndexChanged, this, &TFqorvQueryEditor::fieldsEdited);
    m_fields->setCellWidget(row, 1, combo);
    m_fields->setItem(row, 2, new QTableWidgetItem(column.format));
    m_fields->setItem(row, 3, new QTableWidgetItem(column.libelle));
    // The order must match the headers and the offsets read in fieldsEdited(): total goes to
    // column 4, isInvisible to column 9.
    const bool flags[] = {
        column.total,      column.count, column.group, column.iskey, column.allowModification,
        column.isInvisible};
    for (int i = 0; i < 6; ++i)
        m_fields->setItem(row, FirstFlag + i, checkItem(flags[i]));
    m_filling = filling;
}

// Replaces the model's whole parameter list with the content of the table, whichever cell changed.
// While a row is being filled the call is ignored, since the row would be read half empty.
void TFqorvQueryEditor::paramsEdited()
{
    if (m_filling)
        return;
    QList<QueryEditorController::ParamRow> rows;
    for (int row = 0; row < m_params->rowCount(); ++row) {
        auto *combo = qobject_cast<QComboBox *>(m_params->cellWidget(row, 1));
        rows.append({cellText(m_params, row, 0),
                     combo ? combo->currentData().toString() : QString(),
                     cellText(m_params, row, 2), cellText(m_params, row, 3)});
    }
    m_controller->edit().params = rows;
    m_controller->markEditorsModified();
}

// Reads the whole table back into the model, as paramsEdited() does for the parameters. A new flag
// needs a header, an entry in addFieldRow() and a line here, all at the same offset.
void TFqorvQueryEditor::fieldsEdited()
{
    if (m_filling)
        return;
    QList<TSQLColumn> columns;
    for (int row = 0; row < m_fields->rowCount(); ++row) {
        TSQLColumn column;
        auto *combo = qobject_cast<QComboBox *>(m_fields->cellWidget(row, 1));
        column.name = cellText(m_fields, row, 0);
        column.typ = combo ? combo->currentData().toString() : QString();
        column.format = cellText(m_fields, row, 2);
        column.libelle = cellText(m_fields, row, 3);
        column.total = cellChecked(m_fields, row, FirstFlag);
        column.count = cellChecked(m_fields, row, FirstFlag + 1);
        column.group = cellChecked(m_fields, row, FirstFlag + 2);
        column.iskey = cellChecked(m_fields, row, FirstFlag + 3);
        column.allowModification = cellChecked(m_fields, row, FirstFlag + 4);
        column.isInvisible = cellChecked(m_fields, row, FirstFlag + 5);
        columns.append(column);
    }
    m_controller->edit().fields = columns;
    m_controller->markEditorsModified();
}

void TFqorvQueryEditor::showModel()
{
    // edit below refers to the controller's own data. If the fill were taken for an edit,
    // paramsEdited() would overwrite the list being copied with the few rows already shown, so the
    // flag stays raised until both tables are complete.
    m_filling = true;
    const QueryEditorController::Edit &edit = m_controller->edit();
    m_fileName->setText(edit.fileName);
    m_name->setText(edit.name);
    m_nameEn->setText(edit.nameEn);
    m_desc->setText(edit.desc);
    m_descEn->setText(edit.descEn);
    m_category->setText(edit.category);
    m_categoryEn->setText(edit.categoryEn);
    m_editor->setText(edit.sql);
    // Setting the row count to 0 removes the old rows together with their combo boxes.
    m_params->setRowCount(0);
    for (const QueryEditorController::ParamRow &row : edit.params)
        addParamRow(row);
    m_fields->setRowCount(0);
    for (const TSQLColumn &column : edit.fields)
        addFieldRow(column);
    m_filling = false;
    // The button is set directly here, so it is right after a load even when the modified state
    // has not changed.
    m_save->setEnabled(m_controller->isModified());
    m_save->setToolTip(m_controller->isModified() ? QString() : QString(rsNothingToSave));
    // The edited file may be another one now, so the chooser has to follow.
    fillQueryList();
}

// The editor's text is handed over first, so what runs is what is on screen. The outcome comes
// back through the controller's signals.
void TFqorvQueryEditor::bExecuteClick()
{
    m_controller->setSqlText(m_editor->sqlText());
    m_controller->execute();
}

void TFqorvQueryEditor::bInterruptClick()
{
    m_controller->interrupt();
}

// Returns false after a file error, which is shown here. Other exceptions are not caught.
bool TFqorvQueryEditor::bSaveClick()
{
    try {
        return m_controller->save([this](const QString &n) { return askName(n); });
    } catch (const QueryFileError &error) {
        Notifier::current().showError(error.message());
        return false;
    }
}

void TFqorvQueryEditor::bNewClick()
{
    // When newQuery() returns false, the tab and the focus stay where they are.
    if (m_controller->newQuery([this](const QString &n) { return askName(n); })) {
        m_tabs->setCurrentIndex(1);
        m_editor->setFocus();
    }
}

// Follows the start and the end of an execution: one of the Execute and Interrupt buttons is
// shown, and the clock runs in between.
void TFqorvQueryEditor::executingChanged(bool executing)
{
    m_execute->setVisible(!executing);
    m_interrupt->setVisible(executing);
    // Written at both changes: at the end this gives the final time, which the last tick of the
    // timer can miss by up to a second.
    m_time->setText(m_controller->elapsedText());
    if (executing) {
        m_timer->start();
        setCursor(Qt::BusyCursor);
    } else {
        m_timer->stop();
        unsetCursor();
        // The results come to the front only when finalResult() is 0 and a result exists;
        // otherwise the user stays on the current tab, for instance on the text to correct.
        if (m_controller->finalResult() == 0 && m_controller->results())
            m_tabs->setCurrentIndex(0);
    }
}

void TFqorvQueryEditor::showResults()
{
    ApplyColumnDescriptions();
}

// Brings the grid, the exports, the chart and the pivot in line with the controller's current
// rows. rows is nullptr when there is no result, and each step below has to cope with that. The
// status text is borrowed for progress and put back afterwards.
void TFqorvQueryEditor::ApplyColumnDescriptions()
{
    grid::RowSource *rows = m_controller->shownRows();
    const QString saved = m_status->text();
    if (rows) {
        m_status->setText(rsLoadingResults);
        // repaint() draws at once. The work below runs in the same thread, so an ordinary update
        // would not appear before it is over.
        m_status->repaint();
        // The fitting message appears only for results under FitLimit rows; a result of exactly
        // that size doesn't get it.
        if (rows->rowCount() < ColumnDescriptions::FitLimit) {
            m_status->setText(rsFitting);
            m_status->repaint();
        }
    }
    m_fitted = ColumnDescriptions::apply(*m_grid, rows, m_controller->requete().FColumns);
    const bool modifying = m_controller->isModifying();
    if (modifying) {
        grid::GridView &view = m_grid->view();
        // In modification mode only the fields named by editableFields() can be typed in. The
        // view's field name is lowered before the comparison, so that list has to hold lower-case
        // names.
        for (int c = 0; c < view.columnCount(); ++c) {
            view.columnRef(c).readOnly =
                !m_controller->editableFields().contains(view.column(c).fieldName.toLower());
            view.columnChanged(c);
        }
    }
    // Set at each result, so leaving modification mode locks the grid again once the results are
    // shown anew.
    m_grid->setEditable(modifying);
    m_status->setText(saved);
    // A result with columns but no rows also leaves nothing to export.
    const bool hasRows = rows && rows->rowCount() > 0;
    m_exports->setEnabled(hasRows);
    m_exports->setToolTip(hasRows ? QString() : QString(rsNoRowsHint));
    // The chart keeps nothing of the previous result.
    m_chart->clear();
    ResultChart::fillChoosers(rows, m_categories, m_serie1, m_serie2);
    // The pivot reads through the grid's view as well as the rows, so its source is made anew
    // after the view has been set up. Without rows the model gets nullptr instead of this source.
    m_pivotSource = std::make_unique<ResultPivotSource>(rows, &m_grid->view());
    m_pivot->model().setSource(rows ? m_pivotSource.get() : nullptr);
    SyncPivotFields();
    // Emitted last, when the grid, the choosers and the pivot all show the new result.
    emit resultsShown();
}

// Called after each new result and when the pivot tab is opened. The field list is brought up to
// date in both cases.
void TFqorvQueryEditor::SyncPivotFields()
{
    m_pivot->model().syncFields();
    // The table is summed up when it shows: a large result costs nothing while it does not.
    if (m_tabs->currentIndex() == m_pivotTab)
        m_pivot->refresh();
}

// The chart is drawn on demand: a new result clears it and refills the choosers, and nothing is
// plotted until this button is clicked.
void TFqorvQueryEditor::BViewGraphClick()
{
    ResultChart::show(*m_chart, m_grid->view(), m_categories->currentText(),
                      m_serie1->currentText(), m_serie2->currentText());
}

// Exports what the user is looking at: the pivot when its tab is in front, and the grid from any
// other tab, the design page and the chart included.
void TFqorvQueryEditor::exportTo(bool workbook)
{
    const ResultExport::Format format =
        workbook ? ResultExport::Format::Workbook : ResultExport::Format::Text;
    QString file = m_chooseSave(workbook ? QString(rsExcelTitle) : QString(rsCsvTitle),
                                workbook ? QStringLiteral("xlsx") : QStringLiteral("csv"));
    if (file.isEmpty())
        return;
    // The extension follows the format chosen in the menu, so the name from the dialog is adjusted
    // before the file is written.
    file = ResultExport::withExtension(file, format);
    const bool pivot = m_tabs->currentIndex() == m_pivotTab;
    try {
        if (pivot) {
            // The field areas are hidden while the pivot is exported.
            m_pivot->setFieldAreasVisible(false);
            ResultExport::pivot(m_pivot->model(), file, format);
        } else {
            ResultExport::grid(m_grid->view(), file, format);
        }
    } catch (const std::exception &error) {
        Notifier::current().showError(QString::fromUtf8(error.what()));
    }
    // Placed after the handler so that the field areas come back after a failed export too. For a
    // grid export it changes nothing, as they were not hidden.
    m_pivot->setFieldAreasVisible(true);
}

void TFqorvQueryEditor::ExporterauformatExcel1Click()
{
    exportTo(true);
}

void TFqorvQueryEditor::ExporterauformatCSV1Click()
{
    exportTo(false);
}

// Takes the value returned by addButton(), without StandardCount; the navigator handler has
// already made the difference.
void TFqorvQueryEditor::VSqlNavigatorButtonsButtonClick(int ownButton)
{
    if (ownButton == m_modifyButton) {
        // The button switches the mode on and off.
        if (m_controller->isModifying())
            m_controller->leaveModification();
        else
            m_controller->switchToModification();
    } else if (ownButton == m_fitButton) {
        m_grid->fitColumnsToContent();
    }
}

// Reads the database's tables and columns each time the panel is opened, so it shows tables
// created since. The queries run on the controller's connection and block the window until done:
// one for the list, then one per table.
void TFqorvQueryEditor::toggleStructure(bool shown)
{
    m_tables->setVisible(shown);
    if (!shown)
        return;
    m_tables->clear();
    db::Connection &connection = m_controller->connection();
    try {
        // With myvars.schema set to "sales, public", split_part() gives "sales": its table
        // "orders" is shown as "orders", and one of public as "public.orders". The second argument
        // true makes a missing setting NULL, and coalesce() then falls back on current_schema().
        const db::Result tables = connection.exec(QStringLiteral(
            // The product's schema is the first entry of myvars.schema (a search path).
            "SELECT CASE WHEN table_schema = coalesce(nullif(trim(split_part("
            "current_setting('myvars.schema', true), ',', 1)), ''), current_schema()) "
            "THEN table_name ELSE table_schema || '.' || table_name END, "
            "table_schema, table_name FROM information_schema.tables "
            "WHERE table_schema NOT IN ('pg_catalog', 'information_schema') "
            "ORDER BY 1"));
        for (int row = 0; row < tables.rowCount(); ++row) {
            m_status->setText(tables.text(row, 0));
            auto *table = new QTreeWidgetItem(m_tables, {tables.text(row, 0)});
            db::Query columns("SELECT column_name,data_type,character_maximum_length FROM "
                              "information_schema.columns WHERE table_name=:tablename and "
                              "table_schema=:schema ORDER BY ordinal_position");
            // Column 0 is a name for display and may carry a schema prefix. The lookup therefore
            // uses the bare table name in column 2 and the schema in column 1.
            columns.bind(QStringLiteral("tablename"), tables.text(row, 2));
            columns.bind(QStringLiteral("schema"), tables.text(row, 1));
            const db::Result fields = connection.exec(columns);
            for (int f = 0; f < fields.rowCount(); ++f) {
                QString type = fields.text(f, 1);
                // A "character varying" of length 50 is shown as "varchar(50)", and one without a
                // length as "TEXT". Other types keep the server's name.
                if (type == QLatin1String("character varying"))
                    type = fields.isNull(f, 2)
                               ? QStringLiteral("TEXT")
                               : QStringLiteral("varchar(%1)").arg(fields.text(f, 2));
                new QTreeWidgetItem(table, {fields.text(f, 0), type});
            }
        }
        m_tables->collapseAll();
        m_tables->resizeColumnToContents(0);
        m_status->clear();
    } catch (const db::DbError &error) {
        // The tables read before the error stay in the tree, and the status line keeps the name of
        // the last one reached.
        Notifier::current().showError(error.message());
    }
}
