/*
 * Runs SQL typed or loaded by the user and shows the outcome as a grid, a chart or a pivot, with
 * export, printing, a script log and a table list beside it. The SQL text, the result, the
 * transaction state and the messages live in the controller; the widgets push edits and commands
 * to it and redraw when its signals come back. The constructor wires those signals before the
 * first load, since the views are filled by them. A single-query mode hides the editor and the
 * main, chart and transaction bars, loads one file and runs it by itself. A new result resets the
 * chart first, then feeds the grid, which in turn feeds the pivot and the chart choosers.
 */
#include "queries/tfrequetesql.h"

#include "queries/columndescriptions.h"
#include "queries/gridprintout.h"
#include "queries/paramsdialog.h"
#include "queries/queryfileerror.h"
#include "queries/resultchart.h"
#include "queries/sqleditor.h"

#include "platform/grid/datagrid.h"
#include "platform/grid/gridnavigator.h"
#include "platform/grid/gridview.h"
#include "platform/grid/resultrowsource.h"
#include "platform/notifier/notifier.h"
#include "platform/report/previewdialog.h"
#include "platform/ui/chartpanel.h"
#include "platform/ui/languagemanager.h"
#include "platform/ui/pivotview.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Converted to QString where a text is set. Button captions are read once, in the constructor,
// while the transaction label and the hints are read again whenever the state is shown.
const ui::ResourceString rsCaption("@PgSQLquery.Caption", "Requête SQL");
const ui::ResourceString rsClear("@PgSQLquery.Bclear", "Effacer");
const ui::ResourceString rsLoad("@PgSQLquery.cbQuery", "Charger");
const ui::ResourceString rsReload("@PgSQLquery.Reload", "Reload");
const ui::ResourceString rsRefresh("@PgSQLquery.BRefreshQueryList", "Actualiser");
const ui::ResourceString rsExecute("@PgSQLquery.BExecuter", "Exécuter");
const ui::ResourceString rsExecuteScript("@PgSQLquery.BExecuteScript", "Exécuter comme script");
const ui::ResourceString rsInterrupt("@PgSQLquery.BInterrupt", "Interrompre");
const ui::ResourceString rsBegin("@PgSQLquery.BBeginTransaction", "Démarrer une transaction");
const ui::ResourceString rsCommit("@PgSQLquery.BCommit", "Valider");
const ui::ResourceString rsRollback("@PgSQLquery.BRollback", "Annuler");
const ui::ResourceString rsNoTransaction("@PgSQLquery.NoTransaction", "Pas de transaction");
const ui::ResourceString rsOpenTransaction("@PgSQLquery.OpenTransaction", "Transaction ouverte");
const ui::ResourceString rsFailedTransaction("@PgSQLquery.FailedTransaction",
                                             "Transaction en échec (à annuler)");
const ui::ResourceString rsViewTables("@PgSQLquery.BViewTables", "Voir Tables");
const ui::ResourceString rsOfficial("@PgSQLquery.Official", "Officielle");
const ui::ResourceString rsLogTitle("@PgSQLquery.LogTitle", "Journal du script");
const ui::ResourceString rsMain("@PgSQLquery.BarMain", "Main");
const ui::ResourceString rsGraph("@PgSQLquery.BarGraph", "Graph");
const ui::ResourceString rsTools("@PgSQLquery.BarTools", "Tools");
const ui::ResourceString rsTransactionBar("@PgSQLquery.BarTransaction", "Transaction");
const ui::ResourceString rsMessageTitle("@PgSQLquery.MessageTitle", "Message");
const ui::ResourceString rsBusyHint("@PgSQLquery.BusyHint",
                                    "Une exécution est en cours : Interrompre l'arrête");
const ui::ResourceString rsIdleHint("@PgSQLquery.IdleHint", "Aucune exécution en cours");
const ui::ResourceString rsNoTransactionHint("@PgSQLquery.NoTransactionHint",
                                             "Aucune transaction n'est ouverte");
const ui::ResourceString rsTransactionHint("@PgSQLquery.TransactionHint",
                                           "Une transaction est déjà ouverte");
const ui::ResourceString rsData("@PgSQLquery.LevelData", "Données");
const ui::ResourceString rsChart("@PgSQLquery.LevelChart", "Graphique");
const ui::ResourceString rsCategory("@PgSQLquery.cbCategories", "Catégorie");
const ui::ResourceString rsSerie1("@PgSQLquery.CBSerie1", "Série 1");
const ui::ResourceString rsSerie2("@PgSQLquery.CBSerie2", "Série 2");
const ui::ResourceString rsViewGraph("@PgSQLquery.BViewGraph", "Graphique");
const ui::ResourceString rsExport("@PgSQLquery.Exporter", "Exporter");
const ui::ResourceString rsExportExcel("@PgSQLquery.BExportExcel", "Exporter en Excel");
const ui::ResourceString rsExportCsv("@PgSQLquery.BExportCSVMemo", "Exporter en CSV");
const ui::ResourceString rsTogglePivot("@PgSQLquery.BTogglePivot", "Voir pivot");
const ui::ResourceString rsPrint("@PgSQLquery.bPrint", "Imprimer");
const ui::ResourceString rsExcelTitle("@PgSQLquery.ExcelTitle",
                                      "Exporter les données au format Excel");
const ui::ResourceString rsCsvTitle("@PgSQLquery.CsvTitle", "Exporter les données au format CSV");
const ui::ResourceString rsNoResultHint("@PgSQLquery.NoResultHint",
                                        "Pas de résultat : exécutez d'abord une requête");
const ui::ResourceString
    rsGraphHint("@PgSQLquery.GraphHint",
                "Choisissez une catégorie et une série 1, sur un résultat non vide");
} // namespace

// Builds the widgets, connects the controller, restores the stored layout and only then loads, so
// that the signals of the first load find a finished window. In single-query mode a QueryFileError
// from the load is not caught here: it reaches whoever creates the window.
TFRequeteSQL::TFRequeteSQL(db::Connection &connection, SqlConsoleController::Settings settings,
                           WindowContext::RecordOpener doubleClick,
                           WindowContext::LookupQuery lookups, QWidget *parent)
    : QWidget(parent)
    , m_controller(std::make_unique<SqlConsoleController>(connection, std::move(settings),
                                                          std::move(lookups)))
    , m_doubleClick(std::move(doubleClick))
{
    // An accepted close deletes the window, so a pointer kept to it elsewhere dangles afterwards.
    // A close refused in closeEvent leaves it alive.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(rsCaption);
    SqlConsoleController *c = m_controller.get();
    // Called back by the controller when a query needs parameter values. Capturing this is sound
    // because the window owns the controller, so the callback does not outlive it.
    c->setParamsPrompt(
        [this](QList<TSQLParam> &params, const TLookupList &lookupList, db::Query &query) {
            return ParamsDialog::prompt(params, lookupList, m_controller->sharedConnection(), query,
                                        this);
        });

    // --- Bars
    m_barMain = new QToolBar(rsMain, this);
    m_barMain->setToolButtonStyle(Qt::ToolButtonTextOnly);
    addAction(m_barMain, "Bclear", rsClear, [this] { BclearClick(); });
    m_barMain->addWidget(new QLabel(QString(rsLoad) + QStringLiteral(" "), this));
    m_queries = new QComboBox(this);
    // Editable for searching only: NoInsert keeps typed text from becoming a row, and the
    // completer below matches it anywhere in a row, so "vent" also finds "Les ventes".
    m_queries->setEditable(true);
    m_queries->setInsertPolicy(QComboBox::NoInsert);
    m_queries->setMaxVisibleItems(20);
    m_queries->setMinimumWidth(420);
    m_queries->view()->setMinimumWidth(500); // the drop-down list
    m_queries->completer()->setFilterMode(Qt::MatchContains);
    m_queries->completer()->setCompletionMode(QCompleter::PopupCompletion);
    m_barMain->addWidget(m_queries);
    addAction(m_barMain, "Reload", rsReload, [this] { BLoadClick(); });
    addAction(m_barMain, "BRefreshQueryList", rsRefresh,
              [this] { m_controller->RefreshQueryList(); });
    m_barMain->addSeparator();
    QAction *execute = addAction(m_barMain, "BExecuter", rsExecute, [this] { BExecuterClick(); });
    execute->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // Ctrl+E works while the focus is in this window or one of its children, so two consoles open
    // side by side do not compete for the key.
    execute->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(m_barMain, "BExecuteScript", rsExecuteScript, [this] { BExecuteScriptClick(); });
    addAction(m_barMain, "BInterrupt", rsInterrupt, [this] { BInterruptClick(); });
    m_barTransaction = new QToolBar(rsTransactionBar, this);
    m_barTransaction->setToolButtonStyle(Qt::ToolButtonTextOnly);
    addAction(m_barTransaction, "BBeginTransaction", rsBegin,
              [this] { m_controller->beginTransaction(); });
    addAction(m_barTransaction, "BCommit", rsCommit, [this] { m_controller->commit(); });
    addAction(m_barTransaction, "BRollback", rsRollback, [this] { m_controller->rollback(); });
    m_transactionLabel = new QLabel(this);
    m_transactionLabel->setContentsMargins(8, 0, 8, 0);
    m_barTransaction->addWidget(m_transactionLabel);

    m_barGraph = new QToolBar(rsGraph, this);
    m_barGraph->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Takes the member pointer by reference, so the box made here is stored in the field the
    // caller names. The fields are null until these three calls have run.
    const auto combo = [this](const QString &caption, QComboBox *&box, int rows) {
        m_barGraph->addWidget(new QLabel(caption + QStringLiteral(" "), this));
        box = new QComboBox(this);
        box->setMaxVisibleItems(rows);
        box->setMinimumWidth(120);
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        m_barGraph->addWidget(box);
    };
    combo(rsCategory, m_categories, 20);
    combo(rsSerie1, m_serie1, 20);
    combo(rsSerie2, m_serie2, 20);
    addAction(m_barGraph, "BViewGraph", rsViewGraph, [this] { BViewGraphClick(); });
    m_barTools = new QToolBar(rsTools, this);
    m_barTools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *exportButton = new QToolButton(this);
    m_exportButton = exportButton;
    exportButton->setText(rsExport);
    // The button has no action of its own: a click opens the menu straight away.
    exportButton->setPopupMode(QToolButton::InstantPopup);
    auto *exportMenu = new QMenu(exportButton);
    exportButton->setMenu(exportMenu);
    m_barTools->addWidget(exportButton);
    // These two live in a menu, not on a bar, so they bypass the addAction helper. They still go
    // into m_actions, because showBusy looks them up by name to enable them.
    for (const auto &[name, text, run] :
         {std::tuple<const char *, QString, std::function<void()>>{"BExportExcel", rsExportExcel,
                                                                   [this] { BExportExcelClick(); }},
          {"BExportCSVMemo", rsExportCsv, [this] { BExportCSVMemoClick(); }}}) {
        auto *a = exportMenu->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, run);
        m_actions.insert(QLatin1String(name), a);
    }
    // No callback is given, as a checkable action must pass on its state: toggled carries the bool
    // that triggered would not report through a callback without arguments. It also fires when
    // code checks the action, not just on a click.
    QAction *pivot = addAction(m_barTools, "BTogglePivot", rsTogglePivot, {});
    pivot->setCheckable(true);
    connect(pivot, &QAction::toggled, this, &TFRequeteSQL::BTogglePivotClick);
    addAction(m_barTools, "bPrint", rsPrint, [this] { bPrintClick(); });
    QAction *tables = addAction(m_barTools, "BViewTables", rsViewTables, {});
    tables->setCheckable(true);
    connect(tables, &QAction::toggled, this, &TFRequeteSQL::BViewTablesClick);

    // --- Title panel (single-query mode)
    m_titlePanel = new QWidget(this);
    auto *titleLayout = new QHBoxLayout(m_titlePanel);
    auto *titles = new QVBoxLayout;
    m_title = new QLabel(m_titlePanel);
    QFont big = m_title->font();
    // Relative to the inherited font, so it follows the user's setting: 10 points become 14.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    m_title->setFont(big);
    m_subTitle = new QLabel(m_titlePanel);
    m_subTitle->setWordWrap(true);
    titles->addWidget(m_title);
    titles->addWidget(m_subTitle);
    titleLayout->addLayout(titles, 1);
    auto *executeAgain = new QPushButton(rsExecute, m_titlePanel);
    connect(executeAgain, &QPushButton::clicked, this, &TFRequeteSQL::BExecuterClick);
    titleLayout->addWidget(executeAgain, 0, Qt::AlignTop);
    m_titlePanel->hide();

    // --- Editor, result, log, tables
    m_editor = new SqlEditor(this);
    m_editor->setFont(QFont(QStringLiteral("Courier New")));
    m_grid = new grid::DataGrid(this);
    m_grid->setFilterRowVisible(true);
    m_grid->setFilterDelay(500);
    m_grid->view().setCaseSensitive(false);
    m_grid->setIncrementalSearch(true);
    m_grid->setMultiSelect(true);
    m_grid->setFooterVisible(true);
    m_grid->setGroupTotalsVisible(true);
    // The result is read-only: the navigator moves and tells the row count.
    m_grid->navigator()->setVisibleButtons({grid::GridNavigator::First, grid::GridNavigator::Prior,
                                            grid::GridNavigator::Next, grid::GridNavigator::Last});
    m_grid->navigator()->setInfoFormat(QStringLiteral("[RecordCount]"));
    m_log = new QPlainTextEdit(this);
    m_log->setReadOnly(true);
    m_log->setPlaceholderText(rsLogTitle);
    // Bounds the memory of a long script: past 100000 lines the oldest are dropped from the
    // display.
    m_log->setMaximumBlockCount(100000);
    m_log->hide();
    m_chart = new ui::ChartPanel(this);
    m_levels = new QTabWidget(this);
    m_levels->addTab(m_grid, rsData);
    m_levels->addTab(m_chart, rsChart);
    // Stays hidden until a chart has been drawn. BViewGraphClick shows the tabs and
    // ResetResultViews hides them again, so an empty chart page cannot be chosen from them.
    m_levels->tabBar()->hide();
    m_pivot = new ui::PivotView(this);
    m_pivot->hide();
    // The chart's choosers above the result they chart.
    auto *levelsPage = new QWidget(this);
    auto *levelsLayout = new QVBoxLayout(levelsPage);
    levelsLayout->setContentsMargins(0, 0, 0, 0);
    levelsLayout->setSpacing(0);
    levelsLayout->addWidget(m_barGraph);
    levelsLayout->addWidget(m_levels, 1);
    m_levelsPage = levelsPage;
    auto *results = new QSplitter(Qt::Vertical, this);
    m_results = results;
    results->addWidget(levelsPage);
    results->addWidget(m_pivot);
    results->addWidget(m_log);
    // The indexes follow the order of the addWidget calls above: 0 is the result page, 1 the
    // pivot. The log, index 2, keeps the default factor of 0, so extra height goes to the others
    // first.
    results->setStretchFactor(0, 3);
    results->setStretchFactor(1, 1);
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->addWidget(m_editor);
    m_splitter->addWidget(results);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 2);
    m_tables = new QTreeWidget(this);
    m_tables->setColumnCount(2);
    m_tables->setHeaderHidden(true);
    m_tables->setMinimumWidth(280);
    m_tables->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_tables->hide();
    connect(m_tables, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { GTablesClick(item); });
    auto *horizontal = new QSplitter(Qt::Horizontal, this);
    horizontal->addWidget(m_splitter);
    horizontal->addWidget(m_tables);
    horizontal->setStretchFactor(0, 4);
    horizontal->setStretchFactor(1, 1);

    // --- Status bar
    auto *status = new QHBoxLayout;
    // Minimum widths of the rows, time and message panels. A 0 marks the one that takes the
    // remaining width: it gets stretch 1 and no centring, the other two get stretch 0.
    const int widths[] = {100, 70, 0};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        if (widths[i] > 0) {
            m_panels[i]->setMinimumWidth(widths[i]);
            m_panels[i]->setAlignment(Qt::AlignCenter);
        }
        status->addWidget(m_panels[i], widths[i] > 0 ? 0 : 1);
    }
    m_panels[2]->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so the mouse release is caught in eventFilter.
    m_panels[2]->installEventFilter(this);

    // The main bar on a row of its own, the chart's and the tools' below it.
    auto *bars = new QVBoxLayout;
    bars->setSpacing(0);
    bars->addWidget(m_barMain);
    auto *second = new QHBoxLayout;
    second->setSpacing(0);
    second->addWidget(m_barTransaction);
    second->addWidget(m_barTools);
    second->addStretch();
    bars->addLayout(second);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bars);
    layout->addWidget(m_titlePanel);
    layout->addWidget(horizontal, 1);
    layout->addLayout(status);

    // Must come before the load at the end of the constructor: that load reaches the list, the
    // editor and the titles through these signals alone.
    connect(c, &SqlConsoleController::listChanged, this, &TFRequeteSQL::fillQueryList);
    connect(c, &SqlConsoleController::loaded, this, &TFRequeteSQL::showLoaded);
    connect(c, &SqlConsoleController::statusChanged, this, &TFRequeteSQL::showStatus);
    connect(c, &SqlConsoleController::busyChanged, this, &TFRequeteSQL::showBusy);
    connect(c, &SqlConsoleController::resultsChanged, this, &TFRequeteSQL::showResults);
    connect(c, &SqlConsoleController::transactionChanged, this, &TFRequeteSQL::showTransaction);
    connect(c, &SqlConsoleController::tablesChanged, this, &TFRequeteSQL::showTables);
    // Relies on one signal for each added line, since only the last line is appended. Two lines
    // added under a single signal would show just the second.
    connect(c, &SqlConsoleController::logChanged, this, [this] {
        // Each change is one line more, or the log emptied for a new script.
        const QStringList &lines = m_controller->log();
        m_log->setVisible(!lines.isEmpty());
        if (lines.isEmpty())
            m_log->clear();
        else
            m_log->appendPlainText(lines.last());
    });
    // activated comes from a choice by the user, not from setCurrentIndex, so restoring the
    // selection after a refresh does not reload the query and overwrite the SQL being edited.
    connect(m_queries, &QComboBox::activated, this, [this](int) { BLoadClick(); });
    connect(m_grid, &grid::DataGrid::rowDoubleClicked, this, &TFRequeteSQL::VSqlDblClick);
    // Keeps the controller's SQL in step with each edit. showLoaded blocks this signal while it
    // sets the text, so a load is not sent back as if it had been typed.
    connect(m_editor, &QsciScintilla::textChanged, this,
            [this] { m_controller->setSqlText(m_editor->sqlText()); });

    // Gives an empty string when the dialog is cancelled, which exportTo takes as giving up. The
    // extension comes without a dot: "csv" makes the filter "*.csv".
    m_chooseSave = [this](const QString &title, const QString &extension) {
        return QFileDialog::getSaveFileName(this, title, QString(),
                                            QStringLiteral("*.") + extension);
    };

    // The size for a first opening. It has to precede the restore below, which replaces it when a
    // geometry is stored; with nothing stored, restoreGeometry fails and leaves this size.
    resize(1100, 700);
    const QString storage = c->settings().storageGroup;
    // An empty group means that this window neither reads nor writes its layout; closeEvent makes
    // the same test and uses the same two keys.
    if (!storage.isEmpty()) {
        const QSettings stored(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
        restoreGeometry(stored.value(storage + QStringLiteral("/geometry")).toByteArray());
        // The heights of the result, the pivot and the log.
        m_results->restoreState(stored.value(storage + QStringLiteral("/results")).toByteArray());
    }

    // With the editor hidden, the SQL comes from the file alone: BExecuterClick tests for this and
    // leaves the controller's text as loaded. The result page, the tools bar and the title panel's
    // own execute button stay available.
    if (c->isSingleQuery()) {
        m_barMain->hide();
        m_barGraph->hide();
        m_barTransaction->hide();
        action(QStringLiteral("BViewTables"))->setVisible(false);
        m_titlePanel->show();
        m_editor->hide();
        c->LoadQueryFile(c->settings().singleQueryFileName);
        // Runs once the window is up, so that the parameters dialog has its owner.
        QTimer::singleShot(0, this, &TFRequeteSQL::BExecuterClick);
    } else {
        c->RefreshQueryList();
    }
    // Sets the first state of the panels and actions directly, without waiting for a signal. It
    // needs the actions to be registered already, as they are looked up by name.
    showStatus();
    showBusy(false);
    showTransaction();
}

// The order matters: the members, the controller with its result among them, are destroyed after
// this body but before QWidget deletes the child widgets. Left to QWidget, the grid would outlive
// the rows it points to.
TFRequeteSQL::~TFRequeteSQL()
{
    delete m_grid; // before the rows it shows
    m_grid = nullptr;
}

// Creates an action, registers it by name and puts it on the bar. With an empty run nothing is
// connected, and the caller connects the signal it needs. The name must be unique, since a second
// action under the same one would replace the first in m_actions.
QAction *TFRequeteSQL::addAction(QToolBar *bar, const char *name, const QString &text,
                                 const std::function<void()> &run)
{
    auto *a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    if (run)
        connect(a, &QAction::triggered, this, run);
    bar->addAction(a);
    // Adding it to the window as well as the bar gives the Ctrl+E shortcut the whole window as its
    // scope, and keeps it working when the bar is hidden. The call is qualified because this
    // helper hides QWidget's function of the same name.
    QWidget::addAction(a);
    m_actions.insert(QLatin1String(name), a);
    return a;
}

// Gives null for an unknown name. The callers here use the result unchecked, so a name changed in
// the constructor must also be changed in showBusy and showTransaction.
QAction *TFRequeteSQL::action(const QString &name) const
{
    return m_actions.value(name);
}

// Rebuilds the rows and keeps the selection by file name, since positions may shift. If the file
// is gone, findData gives -1 and no row is selected. A query "Ventes" of category "Stock" that is
// official reads "Ventes  —  Stock  [Officielle]" in French.
void TFRequeteSQL::fillQueryList()
{
    const QSignalBlocker blocker(m_queries);
    const QString current = m_queries->currentData().toString();
    m_queries->clear();
    for (const QueryListRow &row : m_controller->queryList()) {
        QString text = row.name;
        if (!row.category.isEmpty())
            text += QStringLiteral("  —  ") + row.category;
        if (row.isOfficial)
            text += QStringLiteral("  [") + QString(rsOfficial) + QLatin1Char(']');
        m_queries->addItem(text, row.filename);
        m_queries->setItemData(m_queries->count() - 1, row.desc, Qt::ToolTipRole);
    }
    m_queries->setCurrentIndex(m_queries->findData(current));
}

void TFRequeteSQL::BclearClick()
{
    m_controller->clear();
}

// Serves both a choice in the list and the Reload action. It goes by the file of the current row,
// not by the typed text, and does nothing when there is none. A QueryFileError becomes a message,
// and the window stays usable.
void TFRequeteSQL::BLoadClick()
{
    const QString file = m_queries->currentData().toString();
    if (file.isEmpty())
        return;
    try {
        m_controller->LoadQueryFile(file);
    } catch (const QueryFileError &error) {
        Notifier::current().showError(error.message());
    }
}

void TFRequeteSQL::showLoaded()
{
    // Without the blocker, setText would raise textChanged and write the text back to the
    // controller it has just come from.
    const QSignalBlocker blocker(m_editor);
    m_editor->setText(m_controller->sqlText());
    m_title->setText(m_controller->title());
    m_subTitle->setText(m_controller->subTitle());
}

void TFRequeteSQL::BExecuterClick()
{
    // isHidden is true only after an explicit hide, as in single-query mode, and not merely
    // because the window is not on screen yet. isVisible would mix up the two cases.
    if (!m_editor->isHidden())
        m_controller->setSqlText(m_editor->sqlText());
    m_controller->execute();
}

void TFRequeteSQL::BExecuteScriptClick()
{
    m_controller->setSqlText(m_editor->sqlText());
    m_controller->executeScript();
}

void TFRequeteSQL::BInterruptClick()
{
    m_controller->interrupt();
}

void TFRequeteSQL::showStatus()
{
    m_panels[0]->setText(m_controller->rowsText());
    m_panels[1]->setText(m_controller->elapsedText());
    // The first line; a click shows the whole message.
    const QString message = m_controller->message();
    // A message "ERREUR: x\nLIGNE 1" shows as "ERREUR: x" in the panel; the tooltip and SBClick
    // give both lines.
    m_panels[2]->setText(message.section(QLatin1Char('\n'), 0, 0));
    m_panels[2]->setToolTip(message);
}

// Sets the enabled state of the actions from two facts: whether a run is going on and whether a
// result exists. It is therefore also called when only the result has changed. Interrupt is the
// reverse of the others: enabled during a run and at no other time.
void TFRequeteSQL::showBusy(bool busy)
{
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    const QString hint = busy ? QString(rsBusyHint) : QString();
    for (const char *name :
         {"BExecuter", "BExecuteScript", "Bclear", "Reload", "BRefreshQueryList", "BViewTables"}) {
        QAction *a = action(QLatin1String(name));
        a->setEnabled(!busy);
        a->setToolTip(busy ? hint : a->text());
    }
    m_queries->setEnabled(!busy);
    QAction *interrupt = action(QStringLiteral("BInterrupt"));
    interrupt->setEnabled(busy);
    interrupt->setToolTip(busy ? interrupt->text() : QString(rsIdleHint));
    // Tests that a result exists, not that it has rows, so an empty result can still be exported
    // or printed. During a run this is false even if an earlier result is still there.
    const bool rows = !busy && m_controller->results();
    for (const char *name :
         {"BExportExcel", "BExportCSVMemo", "bPrint", "BTogglePivot", "BViewGraph"}) {
        QAction *a = action(QLatin1String(name));
        a->setEnabled(rows);
        a->setToolTip(busy ? hint : rows ? a->text() : QString(rsNoResultHint));
    }
    action(QStringLiteral("BViewGraph"))
        ->setToolTip(rows ? QString(rsGraphHint) : QString(rsNoResultHint));
    m_exportButton->setEnabled(rows);
    m_exportButton->setToolTip(rows ? QString() : QString(rsNoResultHint));
    // The transaction buttons depend on the busy state too, and transactionChanged alone would not
    // refresh them when a run starts or ends.
    showTransaction();
}

// The controller decides what is enabled, through canBegin and canEnd; the state only picks the
// texts. In the tooltips a run in progress takes precedence over the transaction state. Whatever
// is neither None nor Open is shown as failed.
void TFRequeteSQL::showTransaction()
{
    using State = SqlConsoleController::TransactionState;
    const State state = m_controller->transactionState();
    m_transactionLabel->setText(state == State::None   ? QString(rsNoTransaction)
                                : state == State::Open ? QString(rsOpenTransaction)
                                                       : QString(rsFailedTransaction));
    m_transactionLabel->setStyleSheet(state == State::None ? QString()
                                      : state == State::Open
                                          ? QStringLiteral("color: #1a5fb4; font-weight: bold")
                                          : QStringLiteral("color: #c01c28; font-weight: bold"));
    QAction *begin = action(QStringLiteral("BBeginTransaction"));
    begin->setEnabled(m_controller->canBegin());
    begin->setToolTip(m_controller->isBusy() ? QString(rsBusyHint)
                      : state != State::None ? QString(rsTransactionHint)
                                             : begin->text());
    for (const char *name : {"BCommit", "BRollback"}) {
        QAction *a = action(QLatin1String(name));
        a->setEnabled(m_controller->canEnd());
        a->setToolTip(m_controller->isBusy() ? QString(rsBusyHint)
                      : state == State::None ? QString(rsNoTransactionHint)
                                             : a->text());
    }
}

// Drops what was drawn from the previous result: its chart, and field names that the next result
// may not have. showResults calls it first, before the choosers are filled again.
void TFRequeteSQL::ResetResultViews()
{
    m_levels->setCurrentIndex(0);
    m_levels->tabBar()->hide();
    m_chart->clear();
    for (QComboBox *box : {m_categories, m_serie1, m_serie2})
        box->clear();
}

// Called for a new result and also when there is none, with rows null. The grid is set up before
// the pivot source, which is built on both the rows and the grid's view.
void TFRequeteSQL::showResults()
{
    ResetResultViews();
    grid::ResultRowSource *rows = m_controller->results();
    ColumnDescriptions::apply(*m_grid, rows, m_controller->SQLcolumns());
    // Assigned in place, so the address given to the pivot model stays the same from one result to
    // the next. Without a result the model gets null instead of a source with no rows behind it.
    m_pivotSource = ResultPivotSource(rows, &m_grid->view());
    m_pivot->model().setSource(rows ? &m_pivotSource : nullptr);
    // A hidden pivot is skipped because BTogglePivotClick sets the source and rebuilds the fields
    // when it is shown.
    if (m_pivot->isVisible()) {
        m_pivot->model().syncFields();
        m_pivot->refresh();
    }
    if (!rows) {
        showBusy(m_controller->isBusy());
        return;
    }
    // Every field as a category; the numbers as series.
    ResultChart::fillChoosers(rows, m_categories, m_serie1, m_serie2);
    // The busy state may be unchanged, but the export, print, pivot and chart actions also depend
    // on whether there is a result. The branch without rows calls it for the same reason.
    showBusy(m_controller->isBusy());
}

void TFRequeteSQL::BViewGraphClick()
{
    // False means that no chart was made from these choices; the tab in view then stays as it is.
    // The values come through the grid's view, not straight from the result.
    if (!ResultChart::show(*m_chart, m_grid->view(), m_categories->currentText(),
                           m_serie1->currentText(), m_serie2->currentText()))
        return;
    m_levels->tabBar()->show();
    m_levels->setCurrentIndex(1);
}

// The pivot and the result page replace each other. The chart choosers sit on the result page, so
// they disappear with it while the pivot is shown.
void TFRequeteSQL::BTogglePivotClick(bool shown)
{
    if (!shown) {
        m_pivot->hide();
        m_levelsPage->show();
        return;
    }
    m_pivot->model().setSource(m_controller->results() ? &m_pivotSource : nullptr);
    m_pivot->model().rebuildFields();
    m_pivot->refresh();
    m_levelsPage->hide();
    m_pivot->show();
}

// Writes what the user is looking at: the pivot when it is switched on, otherwise the grid's view.
// The dialog may return a name without an extension, so the name goes through withExtension before
// anything is written.
void TFRequeteSQL::exportTo(ResultExport::Format format)
{
    const bool workbook = format == ResultExport::Format::Workbook;
    QString file = m_chooseSave(workbook ? QString(rsExcelTitle) : QString(rsCsvTitle),
                                workbook ? QStringLiteral("xlsx") : QStringLiteral("csv"));
    if (file.isEmpty())
        return;
    file = ResultExport::withExtension(file, format);
    try {
        if (!m_pivot->isHidden()) {
            // The field areas are not part of the table written.
            m_pivot->setFieldAreasVisible(false);
            ResultExport::pivot(m_pivot->model(), file, format);
            m_pivot->setFieldAreasVisible(true);
        } else {
            ResultExport::grid(m_grid->view(), file, format);
        }
    } catch (const std::exception &error) {
        // An exception skips the line that shows the areas again, so it is repeated here. When the
        // grid export failed, the areas had not been hidden and the call changes nothing.
        m_pivot->setFieldAreasVisible(true);
        Notifier::current().showError(QString::fromUtf8(error.what()));
    }
}

void TFRequeteSQL::BExportExcelClick()
{
    exportTo(ResultExport::Format::Workbook);
}

void TFRequeteSQL::BExportCSVMemoClick()
{
    exportTo(ResultExport::Format::Text);
}

report::Document TFRequeteSQL::printDocument() const
{
    // A query without a title is printed under the window's caption.
    const QString title = m_controller->title().isEmpty() ? windowTitle() : m_controller->title();
    return GridPrintout::document(m_grid->view(), title);
}

void TFRequeteSQL::bPrintClick()
{
    report::PreviewDialog preview(printDocument(), this);
    // Returns only once the preview is closed, which is why it can live on the stack.
    preview.exec();
}

// Offers the opener each grid column that is bound to a field, with that field's name and its
// value in the row. Columns bound to fields 2, -1 and 0 give two calls, for 2 and then 0.
// sourceRow counts in the result, not in the displayed order, so sorting or filtering does not
// shift it.
void TFRequeteSQL::VSqlDblClick(int sourceRow)
{
    grid::ResultRowSource *rows = m_controller->results();
    if (!m_doubleClick || !rows || sourceRow < 0)
        return;
    const grid::GridView &view = m_grid->view();
    for (int c = 0; c < view.columnCount(); ++c) {
        const int field = view.columnField(c);
        if (field < 0)
            continue;
        // Caught inside the loop, so a failure on one column is reported and the remaining columns
        // are still offered.
        try {
            m_doubleClick(rows->fieldName(field), rows->value(sourceRow, field));
        } catch (const std::exception &error) {
            Notifier::current().showError(QString::fromUtf8(error.what()));
        }
    }
}

void TFRequeteSQL::BViewTablesClick(bool shown)
{
    // Asks for the tables each time the panel goes from hidden to shown, so reopening it refreshes
    // the list. The rows arrive through tablesChanged, in showTables.
    if (shown && m_tables->isHidden())
        m_controller->fillTables();
    m_tables->setVisible(shown);
}

void TFRequeteSQL::showTables()
{
    m_tables->clear();
    for (const SqlConsoleController::TableInfo &table : m_controller->tables()) {
        // The tree owns this item and the item owns its column rows, so the clear above frees them
        // together. A table "clients" with a count of 42 reads "clients (42)".
        auto *item = new QTreeWidgetItem(
            m_tables, {QStringLiteral("%1 (%2)").arg(table.name).arg(table.count)});
        item->setFirstColumnSpanned(true);
        QFont bold = item->font(0);
        bold.setBold(true);
        item->setFont(0, bold);
        for (const SqlConsoleController::TableColumn &column : table.columns)
            new QTreeWidgetItem(item, {column.name, column.type});
    }
    m_tables->collapseAll();
}

// Keeps at most one table open. Clicks on a column row are ignored, otherwise they would collapse
// the table being read. Clicking a table that is already open leaves it open.
void TFRequeteSQL::GTablesClick(QTreeWidgetItem *item)
{
    if (!item || item->parent())
        return;
    m_tables->collapseAll();
    item->setExpanded(true);
}

void TFRequeteSQL::SBClick()
{
    const QString text = m_controller->message();
    if (!text.isEmpty())
        Notifier::current().showMessage(text, rsMessageTitle);
}

// Reacts to the release of any mouse button on the message panel and consumes it; other events
// take their normal course.
bool TFRequeteSQL::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panels[2] && event->type() == QEvent::MouseButtonRelease) {
        SBClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The controller has the first say: if it refuses, the window stays open and nothing is stored.
// The layout is saved before accepting, because acceptance leads to the deletion of the window.
void TFRequeteSQL::closeEvent(QCloseEvent *event)
{
    if (!m_controller->confirmClose()) {
        event->ignore();
        return;
    }
    const QString storage = m_controller->settings().storageGroup;
    if (!storage.isEmpty()) {
        QSettings stored(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
        stored.setValue(storage + QStringLiteral("/geometry"), saveGeometry());
        stored.setValue(storage + QStringLiteral("/results"), m_results->saveState());
    }
    event->accept();
}
