/*
 * Shows one sales batch in a tabbed window where the user matches its territories, releases and
 * titles; m_matching holds the batch data, while SupportMatcher and TitleMatcher do the matching
 * of releases and titles. The constructor opens the batch, builds the widgets and then loads the
 * data, and m_usable decides whether the commands can be used. Territory choices stay in the
 * drop-downs until readProposals copies them into m_matching, so the territory commands call it
 * before they act. The long matching loops run on the GUI thread and let events through between
 * steps, so m_running, m_stop and m_closeWhenDone control what a click or a close may do
 * meanwhile.
 */
#include "importers/tfmatchsales.h"

#include "importers/dialogidentificationasker.h"
#include "importers/supportmatcher.h"
#include "importers/titlematcher.h"

#include "core/userconfig.h"

#include "platform/db/connection.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/gridnavigator.h"
#include "platform/grid/gridview.h"
#include "platform/grid/layoutstore.h"
#include "platform/grid/resultrowsource.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using ui::ResourceString;

// These texts become QString where a widget takes them, so a label or button keeps the text it was
// given when the window was built.
const ResourceString Caption("@MatchSales.Caption", "Match sales");
const ResourceString PageTerritories("@MatchSales.PageTerritories", "Territories");
const ResourceString PageSupports("@MatchSales.PageSupports", "Supports");
const ResourceString PageTitles("@MatchSales.PageTitles", "Match titles");
const ResourceString PageCreatedReleases("@MatchSales.PageCreatedReleases", "Created releases");
const ResourceString PageCreatedTitles("@MatchSales.PageCreatedTitles", "Created titles");
const ResourceString ColFileCountry("@MatchSales.ColFileCountry", "Pays dans le fichier");
const ResourceString ColSaved("@MatchSales.ColSaved", "Correspondances enregistrées");
const ResourceString ColNew("@MatchSales.ColNew", "Nouvelles correspondances");
const ResourceString ForceGroup("@MatchSales.lgForceTerritories", "Forcer un territoire");
const ResourceString BForce("@MatchSales.bForceTerritories", "Forcer");
const ResourceString ForceHint("@MatchSales.ForceHint",
                               "Mettre le même territoire par défaut pour toutes les nouvelles "
                               "correspondances vides");
const ResourceString BGuess("@MatchSales.bGuessTerritories", "Deviner");
const ResourceString GuessHint("@MatchSales.GuessHint",
                               "Deviner les territoires en fonction des codes ISO "
                               "internationaux");
const ResourceString BApply("@MatchSales.bApplyTerritoriesMatch", "Apply");
const ResourceString BReleasesAuto("@MatchSales.bReleasesMatchAuto", "Match automatique");
const ResourceString BReleasesCreate("@MatchSales.BReleasesMatchAndCreate",
                                     "Match auto and create all unknown Releases");
const ResourceString BReleasesManual("@MatchSales.BReleasesManualMatch", "Start manual match");
const ResourceString BTitlesAuto("@MatchSales.bTitlesMatchAuto", "Match auto");
const ResourceString BTitlesCreate("@MatchSales.BTitlesMatchAndCreate",
                                   "Match and create all unknown titles");
const ResourceString BTitlesManual("@MatchSales.BTitlesManualMatch", "Start titles match");
const ResourceString BClose("@MatchSales.bClose", "Close");
const ResourceString RunningHint("@MatchSales.RunningHint",
                                 "Une correspondance est en cours dans cette fenêtre");

// One grid column to caption: field is the name used to look the column up in the view, text is
// its caption in UTF-8.
struct Caption2
{
    const char16_t *field;
    const char *text;
};
// The lists of matches made through the batch; the captions are the columns' own names.
const Caption2 ReleaseColumns[] = {
    {u"idsupport", "idSupport"}, {u"nom", "Nom"},           {u"code", "Code"},
    {u"codetype", "Type"},       {u"provider", "Provider"}, {u"title", "Titre"},
    {u"artist", "Artiste"},      {u"created", "Created"},   {u"nomprojet", "Projet"}};
const Caption2 TitleColumns[] = {{u"idtitre", "idtitre"},    {u"nom", "Nom"},
                                 {u"code", "code"},          {u"codetype", "Type"},
                                 {u"provider", "Signature"}, {u"title", "Titre"},
                                 {u"artist", "Artiste"},     {u"created", "Created"},
                                 {u"nomprojet", "Projet"}};

// Shows the wait cursor for the life of a local variable. The destructor restores the previous
// cursor on every way out of the scope, which matters because Qt stacks override cursors and each
// set needs its own restore.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Makes a read-only grid with a filter row, shared by the match lists and the created lists. The
// grid belongs to parent; the source is only attached, and its owner is the parent given where it
// was created.
grid::DataGrid *listGrid(QWidget *parent, grid::ResultRowSource *source, const char *name)
{
    auto *grid = new grid::DataGrid(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setSource(source);
    grid->setEditable(false);
    grid->setFilterRowVisible(true);
    return grid;
}

} // namespace

// The order matters here: open the batch, build the widgets, load the data, restore the layout,
// then enable the commands. m_asker is a plain pointer to the object m_dialogs owns, so it must
// not be used after m_dialogs is gone.
TFMatchSales::TFMatchSales(db::Connection &connection, int idImport, QWidget *parent)
    : QWidget(parent)
    , m_connection(connection)
    , m_matching(connection, Notifier::current(), idImport)
    , m_dialogs(std::make_unique<DialogIdentificationAsker>(connection, this))
    , m_asker(m_dialogs.get())
{
    setObjectName(QStringLiteral("FMatchSales"));
    // Closing destroys the window, so a caller must not keep using its pointer after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Caption);
    bool closeNow = false;
    try {
        m_usable = m_matching.open();
        // Set only when the batch exists but open() refused it. If open() throws, this line is
        // skipped and closeNow stays false, so the window remains on screen after the error
        // message.
        closeNow = m_matching.batch().found && !m_usable;
    } catch (const std::exception &e) {
        Notifier::current().showError(QString::fromUtf8(e.what()));
    }
    // Built even when the batch could not be opened, because the caption, setRunning and the
    // destructor's size saving all need a complete window.
    build();
    m_caption->setText(m_matching.caption());
    const QSettings sizes(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
    const QSize size = sizes.value(QStringLiteral("FMatchSales/Size")).toSize();
    // Without a stored size, value() yields an invalid QSize and the window opens at 1280 by 800.
    resize(size.isValid() ? size : QSize(1280, 800));
    if (m_usable) {
        // The steps share one guard, so an error in one skips the ones after it. LoadTerritories
        // comes first because showTerritories reads the lists it fills.
        guarded([this] {
            m_matching.LoadTerritories();
            showTerritories();
            refreshLists();
            refreshCounters();
        });
        QSettings layout(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
        // Must follow refreshLists, which creates the columns on its first run; before that there
        // would be no columns to apply the stored layout to.
        grid::LayoutStore::restore(*m_prevTitles, layout, layoutKey());
    }
    // Sets the initial state of the buttons and navigators, which also leaves them disabled when
    // the batch is not usable.
    setRunning(false);
    // A batch without distributor cannot be matched: the window goes after the message.
    if (closeNow)
        QTimer::singleShot(0, this, &QWidget::close);
}

// The child widgets still exist in this body, since QWidget deletes them later, so the grid can be
// read here. The size is saved in all cases, the grid layout only for a usable batch, as only then
// were columns created.
TFMatchSales::~TFMatchSales()
{
    QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
    settings.setValue(QStringLiteral("FMatchSales/Size"), size());
    if (m_usable)
        grid::LayoutStore::save(*m_prevTitles, settings, layoutKey());
}

// Used by both the restore in the constructor and the save in the destructor, so the two must keep
// getting the same key or the saved layout would not be found again.
QString TFMatchSales::layoutKey()
{
    return RegistryPrefix() + QStringLiteral("\\MatchSales\\vPrevTitlesMatch");
}

// Creates all widgets without reading any batch data. It runs once, before anything that uses the
// widget members.
void TFMatchSales::build()
{
    auto *layout = new QVBoxLayout(this);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("labiImportName"));
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    layout->addWidget(m_caption);

    // The order of the addTab calls is a rule: refreshCreated recognises the created releases by
    // index 3 and the created titles by index 4. A tab inserted before them means changing those
    // numbers too.
    m_pages = new QTabWidget(this);
    m_pages->addTab(buildTerritoriesPage(), PageTerritories);
    m_pages->addTab(buildMatchPage(false), PageSupports);
    m_pages->addTab(buildMatchPage(true), PageTitles);
    m_createdReleasesSource = new grid::ResultRowSource(this);
    m_createdTitlesSource = new grid::ResultRowSource(this);
    m_createdReleases = listGrid(this, m_createdReleasesSource, "gCreatedReleases");
    m_createdTitles = listGrid(this, m_createdTitlesSource, "gCreatedTitles");
    m_pages->addTab(m_createdReleases, PageCreatedReleases);
    m_pages->addTab(m_createdTitles, PageCreatedTitles);
    // Connected after the tabs are added, so the change of current tab caused by the first addTab
    // does not reach refreshCreated.
    connect(m_pages, &QTabWidget::currentChanged, this, &TFMatchSales::refreshCreated);
    layout->addWidget(m_pages, 1);

    auto *bottom = new QHBoxLayout;
    m_matchesLeft = new QLabel(this);
    m_matchesLeft->setObjectName(QStringLiteral("lMatchesLeft"));
    bottom->addWidget(m_matchesLeft, 1);
    auto *close = new QPushButton(BClose, this);
    close->setObjectName(QStringLiteral("bClose"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    bottom->addWidget(close);
    layout->addLayout(bottom);
}

// Leaves the table and the force list empty; showTerritories fills them once the territories are
// loaded.
QWidget *TFMatchSales::buildTerritoriesPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    m_territories = new QTableWidget(0, 3, page);
    m_territories->setObjectName(QStringLiteral("vMatchTerritories"));
    m_territories->setHorizontalHeaderLabels({ColFileCountry, ColSaved, ColNew});
    m_territories->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_territories->verticalHeader()->setVisible(false);
    // Turns off editing of the cells' own text. The drop-downs in the third column are cell
    // widgets and stay usable.
    m_territories->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_territories, 1);

    auto *commands = new QHBoxLayout;
    m_forceGroup = new QGroupBox(ForceGroup, page);
    m_forceGroup->setObjectName(QStringLiteral("lgForceTerritories"));
    m_forceGroup->setToolTip(ForceHint);
    auto *force = new QHBoxLayout(m_forceGroup);
    m_force = new QComboBox(m_forceGroup);
    m_force->setObjectName(QStringLiteral("cbForceTerritory"));
    m_force->setMinimumWidth(220);
    m_force->setEditable(true);
    // Text typed here serves only to search; it never becomes a new entry, so each entry keeps a
    // country id as its data.
    m_force->setInsertPolicy(QComboBox::NoInsert);
    m_force->setMaxVisibleItems(30);
    auto *bForce = new QPushButton(BForce, m_forceGroup);
    bForce->setObjectName(QStringLiteral("bForceTerritories"));
    bForce->setToolTip(ForceHint);
    force->addWidget(m_force);
    force->addWidget(bForce);
    commands->addWidget(m_forceGroup);
    auto *guess = new QPushButton(BGuess, page);
    guess->setObjectName(QStringLiteral("bGuessTerritories"));
    guess->setToolTip(GuessHint);
    commands->addWidget(guess);
    commands->addStretch(1);
    m_territoriesLeft = new QLabel(page);
    m_territoriesLeft->setObjectName(QStringLiteral("lTerritoriesMatchLeft"));
    commands->addWidget(m_territoriesLeft);
    auto *apply = new QPushButton(BApply, page);
    apply->setObjectName(QStringLiteral("bApplyTerritoriesMatch"));
    commands->addWidget(apply);
    layout->addLayout(commands);
    // Buttons in m_commands are the ones setRunning enables and disables. A new button that
    // changes matches belongs in this list, or it would stay clickable during a loop.
    m_commands << bForce << guess << apply;

    connect(bForce, &QPushButton::clicked, this, &TFMatchSales::bForceTerritoriesClick);
    connect(guess, &QPushButton::clicked, this, &TFMatchSales::bGuessTerritoriesClick);
    connect(apply, &QPushButton::clicked, this, &TFMatchSales::bApplyTerritoriesMatchClick);
    return page;
}

// Builds the releases page or the titles page from the same code; titles selects the object names,
// the captions, the handlers and which members receive the widgets.
QWidget *TFMatchSales::buildMatchPage(bool titles)
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *source = new grid::ResultRowSource(this);
    grid::DataGrid *grid =
        listGrid(page, source, titles ? "gPrevTitlesMatch" : "gPrevReleasesMatch");
    // idcode identifies a match in both lists. Its column is hidden in refreshLists, but undoMatch
    // still reads it from the focused row.
    grid->view().setKeyField(QStringLiteral("idcode"));
    (titles ? m_prevTitlesSource : m_prevReleasesSource) = source;
    (titles ? m_prevTitles : m_prevReleases) = grid;
    grid->navigator()->setVisibleButtons(
        {grid::GridNavigator::Delete, grid::GridNavigator::Refresh});
    // Delete does not remove the row from the grid itself: undoMatch asks m_matching to undo the
    // match, and the row goes when the list is reloaded. done is set for the two buttons handled
    // here.
    grid->setNavigatorHandler([this, grid](int button, bool &done) {
        if (button == grid::GridNavigator::Delete) {
            undoMatch(grid);
            done = true;
        } else if (button == grid::GridNavigator::Refresh) {
            guarded([this] { refreshLists(); });
            done = true;
        }
    });
    layout->addWidget(grid, 1);
    auto *progress = new QProgressBar(page);
    progress->setObjectName(titles ? QStringLiteral("pbTitles") : QStringLiteral("pbReleases"));
    progress->setFormat(QStringLiteral("%v / %m"));
    progress->setValue(0);
    (titles ? m_pbTitles : m_pbReleases) = progress;
    layout->addWidget(progress);
    auto *commands = new QHBoxLayout;
    // Creates a button, places it and registers it in m_commands in one go, then returns it so the
    // caller can connect it. It captures by reference, so it must not outlive this method.
    const auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text, page);
        b->setObjectName(QString::fromLatin1(name));
        commands->addWidget(b);
        m_commands << b;
        return b;
    };
    auto *left = new QLabel(page);
    if (titles) {
        connect(button("bTitlesMatchAuto", BTitlesAuto), &QPushButton::clicked, this,
                &TFMatchSales::bTitlesMatchAutoClick);
        // Both buttons share one handler: false creates what is unknown, true starts the manual
        // match.
        connect(button("BTitlesMatchAndCreate", BTitlesCreate), &QPushButton::clicked, this,
                [this] { BTitlesMatchAndCreateClick(false); });
        connect(button("BTitlesManualMatch", BTitlesManual), &QPushButton::clicked, this,
                [this] { BTitlesMatchAndCreateClick(true); });
        left->setObjectName(QStringLiteral("lTitlesMatchLeft"));
        m_titlesLeft = left;
    } else {
        connect(button("bReleasesMatchAuto", BReleasesAuto), &QPushButton::clicked, this,
                &TFMatchSales::bReleasesMatchAutoClick);
        connect(button("BReleasesMatchAndCreate", BReleasesCreate), &QPushButton::clicked, this,
                [this] { BReleasesMatchAndCreateClick(false); });
        connect(button("BReleasesManualMatch", BReleasesManual), &QPushButton::clicked, this,
                [this] { BReleasesMatchAndCreateClick(true); });
        left->setObjectName(QStringLiteral("lReleasesMatchLeft"));
        m_releasesLeft = left;
    }
    commands->addStretch(1);
    commands->addWidget(left);
    layout->addLayout(commands);
    return page;
}

// Returns the drop-down of a row's third column, or null when showTerritories has not yet given
// that row one.
QComboBox *TFMatchSales::proposal(int row) const
{
    return qobject_cast<QComboBox *>(m_territories->cellWidget(row, 2));
}

// Copies the territories of m_matching into the table and overwrites what the drop-downs show.
// Choices made on screen must therefore be read with readProposals first, or they are lost.
void TFMatchSales::showTerritories()
{
    const QList<SalesMatching::Country> &countries = m_matching.countries();
    // The country list is loaded into the force box once; later calls find it filled and leave the
    // user's selection there alone.
    if (m_force->count() == 0) {
        for (const SalesMatching::Country &c : countries)
            m_force->addItem(c.pays, c.idpays);
        m_force->completer()->setFilterMode(Qt::MatchContains);
        m_force->completer()->setCaseSensitivity(Qt::CaseInsensitive);
        m_force->completer()->setCompletionMode(QCompleter::PopupCompletion);
    }
    QHash<int, QString> names;
    for (const SalesMatching::Country &c : countries)
        names.insert(c.idpays, c.pays);
    const QList<SalesMatching::Territory> &rows = m_matching.territories();
    m_territories->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const SalesMatching::Territory &t = rows[row];
        m_territories->setItem(row, 0, new QTableWidgetItem(t.country_text_displayed));
        m_territories->setItem(
            row, 1,
            new QTableWidgetItem(t.saved_idpays ? names.value(*t.saved_idpays) : QString()));
        // A row keeps its drop-down from one showing to the next.
        QComboBox *combo = proposal(row);
        if (!combo) {
            combo = new QComboBox(m_territories);
            // Typing finds a country by any part of its name; the empty entry clears.
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->setMaxVisibleItems(30);
            // The empty entry is always index 0 and carries -1, which readProposals takes to mean
            // no proposal.
            combo->addItem(QString(), -1);
            for (const SalesMatching::Country &c : countries)
                combo->addItem(c.pays, c.idpays);
            // A combo box has a completer only when it is editable, so these lines must stay after
            // setEditable(true); otherwise completer() returns null.
            combo->completer()->setFilterMode(Qt::MatchContains);
            combo->completer()->setCaseSensitivity(Qt::CaseInsensitive);
            combo->completer()->setCompletionMode(QCompleter::PopupCompletion);
            m_territories->setCellWidget(row, 2, combo);
        }
        // findData gives -1 for an unknown id, and max turns that into the empty entry. With
        // countries 5 and 12 the entries hold -1, 5 and 12: a proposal of 12 selects index 2,
        // while 99 or no proposal selects index 0.
        combo->setCurrentIndex(t.new_idpays ? std::max(0, combo->findData(*t.new_idpays)) : 0);
    }
    m_forceGroup->setVisible(!rows.isEmpty());
}

// Moves the choices from the drop-downs into m_matching, the opposite way to showTerritories.
// Table row and list index must correspond, and each row needs its drop-down, so showTerritories
// has to have run for the current list.
void TFMatchSales::readProposals()
{
    QList<SalesMatching::Territory> &rows = m_matching.territories();
    for (int row = 0; row < rows.size() && row < m_territories->rowCount(); ++row) {
        const int id = proposal(row)->currentData().toInt();
        // The empty entry's -1 clears the proposal instead of being stored as an id.
        if (id < 0)
            rows[row].new_idpays.reset();
        else
            rows[row].new_idpays = id;
    }
}

// Counts first, then reads the texts, which are built from those counts. It catches nothing
// itself, so callers run it inside guarded.
void TFMatchSales::refreshCounters()
{
    m_matching.CountTerritoriesLeft();
    m_matching.CountReleasesLeft();
    m_matching.CountTitlesLeft();
    m_territoriesLeft->setText(m_matching.territoriesLeftText());
    m_releasesLeft->setText(m_matching.releasesLeftText());
    m_titlesLeft->setText(m_matching.titlesLeftText());
    m_matchesLeft->setText(m_matching.matchesLeftText());
}

// Reloads both match lists. The columns are set up on the first call only, so later reloads keep
// the widths and the layout the user has.
void TFMatchSales::refreshLists()
{
    // Tested before setResult, as the new result could add rows and hide that this is the first
    // call.
    const bool first =
        m_prevReleasesSource->rowCount() == 0 && m_prevReleases->view().columnCount() == 0;
    m_prevReleasesSource->setResult(m_matching.prevReleasesMatch());
    m_prevTitlesSource->setResult(m_matching.prevTitlesMatch());
    if (!first)
        return;
    // The count travels with each table because an array placed in a tuple decays to a pointer and
    // loses its size. The decay also gives both tuples the same type, which the braced list
    // requires.
    for (auto [grid, columns, count] :
         {std::tuple(m_prevReleases, ReleaseColumns, int(std::size(ReleaseColumns))),
          std::tuple(m_prevTitles, TitleColumns, int(std::size(TitleColumns)))}) {
        grid::GridView &view = grid->view();
        // Columns come from the result just set, so this has to follow setResult and precede the
        // lookups by field name.
        view.createColumnsFromSource();
        for (int i = 0; i < count; ++i)
            view.setColumnCaption(view.columnIndex(columns[i].field),
                                  QString::fromUtf8(columns[i].text));
        view.setColumnVisible(view.columnIndex(u"idcode"), false);
        view.setColumnWidth(view.columnIndex(u"nom"), 220);
        view.setColumnWidth(view.columnIndex(u"title"), 200);
        view.setColumnWidth(view.columnIndex(u"created"), 140);
    }
}

// Loads a created list when its tab is opened, and again at each return to it, so it includes what
// was created in between. Other tabs load nothing here.
void TFMatchSales::refreshCreated(int page)
{
    if (!m_usable)
        return;
    guarded([this, page] {
        if (page == 3)
            m_createdReleasesSource->setResult(m_matching.createdReleases());
        else if (page == 4)
            m_createdTitlesSource->setResult(m_matching.createdTitles());
    });
}

// Switches the window between idle and running. Commands and navigators need both an idle window
// and a usable batch; the Close button is left enabled so that a loop can be stopped.
void TFMatchSales::setRunning(bool running)
{
    m_running = running;
    for (QPushButton *b : std::as_const(m_commands)) {
        b->setEnabled(!running && m_usable);
        b->setToolTip(running ? QString(RunningHint) : QString());
    }
    for (grid::DataGrid *grid : {m_prevReleases, m_prevTitles})
        grid->navigator()->setEnabled(!running && m_usable);
}

// Runs work and shows a std::exception as an error message instead of letting it escape into Qt's
// event handling. Steps after the throw are skipped and the caller is not told, so callers that
// need the outcome set a flag inside work.
void TFMatchSales::guarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        Notifier::current().showError(QString::fromUtf8(e.what()));
    }
}

void TFMatchSales::bGuessTerritoriesClick()
{
    // Keeps choices made on screen but not yet applied; showTerritories below would otherwise
    // replace them with the older values.
    readProposals();
    guarded([this] { m_matching.guessTerritories(); });
    // Outside the guard, so the table is redrawn from m_matching even when guessing failed.
    showTerritories();
}

void TFMatchSales::bForceTerritoriesClick()
{
    if (m_force->currentIndex() < 0)
        return;
    readProposals();
    m_matching.forceTerritory(m_force->currentData().toInt());
    showTerritories();
}

void TFMatchSales::bApplyTerritoriesMatchClick()
{
    readProposals();
    WaitCursor wait;
    // Stays false when applyTerritories throws, so a failed apply leaves the table and the user's
    // choices as they are.
    bool applied = false;
    guarded([&] { applied = m_matching.applyTerritories(); });
    if (applied) {
        showTerritories();
        guarded([this] { refreshCounters(); });
    }
}

void TFMatchSales::bReleasesMatchAutoClick()
{
    WaitCursor wait;
    // Matching and counting share one guard, so the counters are not recalculated when the rules
    // fail.
    guarded([this] {
        SupportMatcher(m_connection, Notifier::current(), m_matching.batch()).runRules();
        refreshCounters();
    });
}

void TFMatchSales::bTitlesMatchAutoClick()
{
    WaitCursor wait;
    guarded([this] {
        TitleMatcher(m_connection, Notifier::current(), m_matching.batch()).runRules();
        refreshCounters();
    });
}

// Runs a matching loop on the GUI thread and keeps the window responsive through the hooks. The
// hooks live on this stack frame, so loop must finish with them before it returns.
void TFMatchSales::runLoop(QProgressBar *bar,
                           const std::function<void(const MatchLoop::Hooks &)> &loop)
{
    // Events are processed during the loop, so this method could be entered again from a click; a
    // second loop is refused here.
    if (m_running)
        return;
    setRunning(true);
    m_stop = false;
    // The three hooks report progress, let pending events run and tell the loop whether to stop.
    // The stop flag can only change because events are processed, as closeEvent is what sets it.
    const MatchLoop::Hooks hooks{[bar](int position, int maximum) {
                                     // The maximum is set before the value, because a progress bar
                                     // ignores a value outside its range: 15 of 40 would be
                                     // dropped while the maximum was still 10. An empty loop gets
                                     // maximum 1, since a range of 0 to 0 would show a busy bar.
                                     bar->setMaximum(std::max(1, maximum));
                                     bar->setValue(position);
                                 },
                                 [] { QCoreApplication::processEvents(); },
                                 [this] { return m_stop; }};
    guarded([&] { loop(hooks); });
    // A guard of its own, so the counters and lists are reloaded even after the loop failed part
    // way.
    guarded([this] {
        refreshCounters();
        refreshLists();
    });
    // Must come before the close below, since closeEvent refuses to close while m_running is set.
    setRunning(false);
    if (m_closeWhenDone)
        QTimer::singleShot(0, this, &QWidget::close);
}

void TFMatchSales::BReleasesMatchAndCreateClick(bool manual)
{
    // The matcher is a temporary that lasts for one run and takes the current batch when the loop
    // starts. The dialogs behind m_asker are passed in both modes.
    runLoop(m_pbReleases, [this, manual](const MatchLoop::Hooks &hooks) {
        SupportMatcher(m_connection, Notifier::current(), m_matching.batch())
            .matchAndCreate(manual ? SupportMatcher::Mode::Manual : SupportMatcher::Mode::Create,
                            m_asker, hooks);
    });
}

void TFMatchSales::BTitlesMatchAndCreateClick(bool manual)
{
    runLoop(m_pbTitles, [this, manual](const MatchLoop::Hooks &hooks) {
        TitleMatcher(m_connection, Notifier::current(), m_matching.batch())
            .matchAndCreate(manual ? TitleMatcher::Mode::Manual : TitleMatcher::Mode::Create,
                            m_asker, hooks);
    });
}

// Undoes the match on the focused row of either list. An empty idcode means there is nothing to
// undo, and a running loop also blocks it, as the lists are reloaded when the loop ends.
void TFMatchSales::undoMatch(grid::DataGrid *grid)
{
    const Variant idcode = grid->view().focusedValue(u"idcode");
    if (idcode.isNullOrEmpty() || m_running)
        return;
    bool undone = false;
    guarded([&] { undone = m_matching.undoMatch(idcode.toInt()); });
    // Reloads only after a successful undo, under a second guard so that a failed reload is
    // reported separately.
    if (undone)
        guarded([this] { refreshLists(); });
}

void TFMatchSales::closeEvent(QCloseEvent *event)
{
    // A running loop stops after its key; the window closes once it has.
    if (m_running) {
        // The loop sees this the next time it calls the stop hook; runLoop then performs the close
        // that is refused here.
        m_stop = true;
        m_closeWhenDone = true;
        // Accepting the event would have the window deleted on close while runLoop is still using
        // its members further up the call stack.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
