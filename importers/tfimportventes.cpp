/*
 * Shows a SalesImportWizard as a window of pages: choosing distributor, filter and files,
 * following the run, checking totals and currencies, and looking through the rows. The wizard
 * holds the state and the widgets only mirror it. Input reaches it through small signal handlers
 * or, for the options, through readOptions. It answers with two signals: progressChanged redraws
 * the progress page and contentsChanged leads to showContents, which redraws the lists, tables and
 * log. While that runs, m_filling tells the handlers of those lists that a change is not the
 * user's. The pages must exist before the first redraw.
 */
#include "importers/tfimportventes.h"

#include "core/filterlist.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/result.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/resultrowsource.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"
#include "platform/ui/wizardframe.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

using ui::ResourceString;

// The widgets below receive these as plain strings when they are built and are not bound to a
// language controller, so a label keeps its text until code sets it again.
const ResourceString Caption("@ImportVentes.Caption", "Import de ventes");
const ResourceString LDistributeur("@ImportVentes.LDistributeur", "Distributeur");
const ResourceString BRefreshDealers("@ImportVentes.BRefreshDealers", "Actualiser");
const ResourceString BRefreshDealersHint("@ImportVentes.BRefreshDealers_Hint",
                                         "Actualiser la liste des distributeurs");
const ResourceString BRefreshFilters("@ImportVentes.BRefreshFilterList",
                                     "Actualiser la liste des filtres");
const ResourceString ColFiltres("@ImportVentes.ColFiltres", "Filtres");
const ResourceString ColType("@ImportVentes.ColType", "Type");
const ResourceString FilesEmpty("@ImportVentes.vFiles_Empty",
                                "Drag/Drop file(s) or directorie(s) here");
const ResourceString BInsert("@ImportVentes.BInsert", "Ajouter...");
const ResourceString BDelete("@ImportVentes.BDelete", "Supprimer");
const ResourceString FileCount("@ImportVentes.FileCount", "%1 fichier(s)");
const ResourceString ODTitle("@ImportVentes.OD_Title", "Nom du fichier à importer");
const ResourceString ODFilter("@ImportVentes.OD_Filter", "Tous les fichiers (*)");
const ResourceString GOptions("@ImportVentes.GOptions", "Options");
const ResourceString CkForceDates("@ImportVentes.ckForceSalesDates", "Forcer les dates de vente");
const ResourceString LDate("@ImportVentes.LDate", "Date");
const ResourceString CkDebug("@ImportVentes.ckDebug", "Messages de débogage");
const ResourceString LMaxLignes("@ImportVentes.LMaxLignes", "MaxLignes");
const ResourceString LEtat("@ImportVentes.LStatus", "État");
const ResourceString LDuree("@ImportVentes.LTime", "Durée");
const ResourceString LFichier("@ImportVentes.lFile", "Fichier");
const ResourceString LOnglet("@ImportVentes.LTab", "Onglet");
const ResourceString LLigne("@ImportVentes.LLine", "Ligne");
const ResourceString BInterrupt("@ImportVentes.BInterrupt", "Interrompre");
const ResourceString ColMessage("@ImportVentes.ColMessage", "Message");
const ResourceString ColNbLignes("@ImportVentes.ColNbLignes", "Nb lignes");
const ResourceString ColMontant("@ImportVentes.ColMontant", "Montant");
const ResourceString ColZones("@ImportVentes.ColZones", "Zones actives");
const ResourceString ColFichier("@ImportVentes.ColFichier", "Fichier");
const ResourceString ColOnglet("@ImportVentes.ColOnglet", "Onglet");
const ResourceString ColSousOnglet("@ImportVentes.ColSousOnglet", "Sous-onglet");
const ResourceString GSynthese("@ImportVentes.GSynthese", "Synthèse");
const ResourceString RowTitres("@ImportVentes.Row_Titres", "Nb. lignes \"titre\"");
const ResourceString RowSupports("@ImportVentes.Row_Supports", "Nb. lignes \"support\"");
const ResourceString RowStream("@ImportVentes.Row_Stream", "Nb. lignes stream");
const ResourceString RowSynchro("@ImportVentes.Row_Synchro", "Nb lignes synchro");
const ResourceString RowISRC("@ImportVentes.Row_ISRC", "Nb ISRC uniques");
const ResourceString RowUPC("@ImportVentes.Row_UPC", "Nb UPC uniques");
const ResourceString RowMontants("@ImportVentes.Row_Montants", "Total montants");
const ResourceString RowQte("@ImportVentes.Row_Qte", "Total quantités");
const ResourceString ColTypeDistributeur("@ImportVentes.ColTypeDistributeur",
                                         "Type de distributeur");
const ResourceString ColDevise("@ImportVentes.ColCurrency", "Devise");
const ResourceString ColDescription("@ImportVentes.ColDescription", "Description");
const ResourceString ColMontantDevise("@ImportVentes.ColAmountInCurrency", "Montant en devise");
const ResourceString ColTauxEnregistre("@ImportVentes.ColSavedRate", "Taux enregistré");
const ResourceString ColNouveauTaux("@ImportVentes.ColNewRate", "Nouveau taux");
const ResourceString ColMontantConverti("@ImportVentes.ColAmount", "Montant converti");
const ResourceString CkMerge("@ImportVentes.ckMerge",
                             "Fusionner tous les fichiers dans un seul import");
const ResourceString LForcing("@ImportVentes.LForcing", "En forçant une contre-valeur de");
const ResourceString LForcingHint("@ImportVentes.LForcingHint",
                                  "laisser vide pour ne pas appliquer de contre-valeur");
const ResourceString LModele("@ImportVentes.EModeleProvenance", "Modèle de provenance");
const ResourceString CkForceStream("@ImportVentes.ckForceStream", "Forcer stream");
const ResourceString LTaux("@ImportVentes.ETauxAGarder", "% à garder");
const ResourceString LContreValeur("@ImportVentes.EContreValeur", "Contre valeur");
const ResourceString BApply("@ImportVentes.BApply", "Appliquer");
const ResourceString FinishedBig("@ImportVentes.FinishedBig", "Import terminé");
const ResourceString FinishedLine("@ImportVentes.FinishedLine", "Les ventes ont été ajoutées");

// %1 is a column caption and %2 a sum already formatted by amount, so 1234.5 under "Montant" reads
// "Montant : 1 234,50".
const ResourceString FooterTotal("@ImportVentes.FooterTotal", "%1 : %2");

// The line under a grid that shows the sums of some of its columns.
QLabel *footerLine(const QString &name)
{
    auto *label = new QLabel;
    // showFooters finds the label again by this name, so the two must be changed together.
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// The number of headers fixes the number of columns; rows are added by the code that fills the
// table. Cells are read-only by default, which buildCurrencies reverses for its own table. With
// single row selection, a row number can stand for exactly one file or filter in the handlers.
QTableWidget *table(const QStringList &headers)
{
    auto *t = new QTableWidget(0, int(headers.size()));
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->horizontalHeader()->setStretchLastSection(true);
    t->verticalHeader()->hide();
    return t;
}

// The table takes ownership of the item in setItem and deletes the one it replaces, so a redraw
// can hand over new cells each time without freeing the old ones.
QTableWidgetItem *cell(const QString &text, bool right = false)
{
    auto *item = new QTableWidgetItem(text);
    if (right)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QString amount(double v, int decimals = 2)
{
    return QLocale(QLocale::French).toString(v, 'f', decimals);
}

// Reads a number typed with a comma or a point: "1 234,50" becomes "1234.50" and gives 1234.5.
// Empty text and text that is no number both give nullopt, so a caller can tell "nothing usable"
// from a real 0.
std::optional<double> number(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    t.replace(QLatin1Char(','), QLatin1Char('.')).remove(QLatin1Char(' '));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

} // namespace

TFImportVentes::TFImportVentes(db::Connection &connection, FilterList &filters,
                               std::function<void()> refreshFilters, QWidget *parent)
    : QWidget(parent)
    , m_wizard(std::make_unique<SalesImportWizard>(connection, Notifier::current(), filters))
    , m_connection(connection)
{
    setObjectName(QStringLiteral("TFImportVentes"));
    setWindowTitle(Caption);
    setAcceptDrops(true);
    // Both hooks are in place before the wizard's refresh methods are called further down.
    m_wizard->onRefreshFilterList = std::move(refreshFilters);
    // readOptions reads widgets of the welcome and preview pages, so this hook must not fire until
    // those pages have been built.
    m_wizard->onBeforeClick = [this] { readOptions(); };
    m_frame = new ui::WizardFrame(m_wizard->wizard(), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    m_frame->setPageWidget(QStringLiteral("pgWelcome"), buildWelcome());
    m_frame->setPageWidget(QStringLiteral("pgProgress"), buildProgress());
    m_frame->setPageWidget(QStringLiteral("pgCompteRendu"), buildCompteRendu());
    m_frame->setPageWidget(QStringLiteral("pgCurrencies"), buildCurrencies());
    m_frame->setPageWidget(QStringLiteral("pgValidate"), buildValidate());
    mLog = new QPlainTextEdit;
    mLog->setReadOnly(true);
    mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_frame->setPageWidget(QStringLiteral("pgLogs"), mLog);
    // The page name is used again in showContents, which sets the description of this page through
    // the model.
    m_frame->setPageWidget(QStringLiteral("pgPreview"), buildPreview());
    m_frame->setPageWidget(QStringLiteral("pgFinished"), buildFinished());

    // Connected only now that the pages exist, because both slots write into their widgets without
    // testing for null.
    connect(m_wizard.get(), &SalesImportWizard::progressChanged, this,
            &TFImportVentes::showProgress);
    connect(m_wizard.get(), &SalesImportWizard::contentsChanged, this,
            &TFImportVentes::showContents);
    connect(&m_wizard->wizard(), &ui::WizardModel::closeRequested, this, &QWidget::close);

    // FormCreate, then FormShow: the filter list, the distributors, the last filter used.
    m_wizard->BRefreshFilterListClick();
    m_wizard->BRefreshDealersClick();
    m_wizard->FormShow();
    // Draws the first state directly instead of relying on a signal from the calls above.
    showContents();
    QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
    // A missing setting converts to an invalid QSize, and the window then opens at 1100 by 720.
    // closeEvent writes the value under the same key.
    const QSize size = settings.value(QStringLiteral("TFImportVentes/Size")).toSize();
    resize(size.isValid() ? size : QSize(1100, 720));
}

// Defaulted here, where SalesImportWizard is a complete type: the default deleter of a unique_ptr
// does not compile on an incomplete one.
TFImportVentes::~TFImportVentes() = default;

void TFImportVentes::AddFileOrDir(const QString &path)
{
    m_wizard->AddFileOrDir(path);
}

// Creates the inputs but leaves the distributor, file and filter lists empty; showContents fills
// them from the wizard. The widgets are made without a parent and get one through the layouts of
// the page, which therefore owns them.
QWidget *TFImportVentes::buildWelcome()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    auto *dealers = new QHBoxLayout;
    dealers->addWidget(new QLabel(LDistributeur));
    EDistributeur = new QComboBox;
    EDistributeur->setMaxVisibleItems(20);
    EDistributeur->setMinimumWidth(280);
    dealers->addWidget(EDistributeur, 1);
    auto *refreshDealers = new QPushButton(BRefreshDealers);
    refreshDealers->setToolTip(BRefreshDealersHint);
    dealers->addWidget(refreshDealers);
    grid->addLayout(dealers, 0, 0, 1, 2);

    auto *filesBox = new QVBoxLayout;
    vFiles = new QListWidget;
    vFiles->setObjectName(QStringLiteral("vFiles"));
    vFiles->setToolTip(FilesEmpty);
    filesBox->addWidget(vFiles, 1);
    auto *filesBar = new QHBoxLayout;
    auto *insert = new QPushButton(BInsert);
    auto *remove = new QPushButton(BDelete);
    insert->setObjectName(QStringLiteral("bInsert"));
    remove->setObjectName(QStringLiteral("bDelete"));
    lFileCount = new QLabel;
    filesBar->addWidget(insert);
    filesBar->addWidget(remove);
    filesBar->addStretch(1);
    filesBar->addWidget(lFileCount);
    filesBox->addLayout(filesBar);
    grid->addLayout(filesBox, 1, 0);

    auto *filtersBox = new QVBoxLayout;
    vFiltres = table({QString(), ColFiltres, ColType});
    vFiltres->setObjectName(QStringLiteral("vFiltres"));
    // table() stretches the last column. Here the spare width goes to the filter name in column 1
    // instead, so the stretch of the last column is switched off as well.
    vFiltres->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    vFiltres->horizontalHeader()->setStretchLastSection(false);
    filtersBox->addWidget(vFiltres, 1);
    lComment = new QLabel;
    lComment->setWordWrap(true);
    filtersBox->addWidget(lComment);
    auto *refreshFilters = new QPushButton(BRefreshFilters);
    filtersBox->addWidget(refreshFilters, 0, Qt::AlignLeft);
    grid->addLayout(filtersBox, 1, 1);

    auto *options = new QGroupBox(GOptions);
    auto *o = new QHBoxLayout(options);
    ckForceSalesDates = new QCheckBox(CkForceDates);
    ESaleDate = new QDateEdit;
    ESaleDate->setCalendarPopup(true);
    ESaleDate->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // The minimum date stands for "no date". Qt shows the special text in its place, and that text
    // has to be a blank, because an empty one would switch the feature off and display 01/01/1900.
    // readOptions makes the matching test.
    ESaleDate->setMinimumDate(QDate(1900, 1, 1));
    ESaleDate->setSpecialValueText(QStringLiteral(" "));
    ESaleDate->setDate(ESaleDate->minimumDate());
    ckDebug = new QCheckBox(CkDebug);
    EDebugMaxLines = new QLineEdit(QStringLiteral("0"));
    EDebugMaxLines->setMaximumWidth(80);
    o->addWidget(ckForceSalesDates);
    o->addWidget(new QLabel(LDate));
    o->addWidget(ESaleDate);
    o->addSpacing(20);
    o->addWidget(ckDebug);
    o->addWidget(new QLabel(LMaxLignes));
    o->addWidget(EDebugMaxLines);
    o->addStretch(1);
    grid->addWidget(options, 2, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    // Filling the box changes its index too. Without the m_filling test, a redraw would send those
    // passing values to the wizard as if the user had chosen them. The filter and file handlers
    // below test it for the same reason.
    connect(EDistributeur, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling)
            m_wizard->setDistributor(index);
    });
    connect(refreshDealers, &QPushButton::clicked, this, [this] { m_wizard->BRefreshDealersClick(); });
    connect(refreshFilters, &QPushButton::clicked, this,
            [this] { m_wizard->BRefreshFilterListClick(); });
    connect(vFiltres, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_filling)
            m_wizard->setFilter(row);
    });
    connect(insert, &QPushButton::clicked, this, &TFImportVentes::insertFiles);
    // currentRow is -1 when no file is current, and that value is passed on as it is.
    connect(remove, &QPushButton::clicked, this, [this] {
        m_wizard->deleteFile(vFiles->currentRow());
    });
    connect(vFiles, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_filling)
            m_wizard->setCurrentFile(row);
    });
    return page;
}

// The labels start blank and are written by showProgress, which runs on each progressChanged
// signal. The button only forwards the request; the page itself keeps no state about the run.
QWidget *TFImportVentes::buildProgress()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    LStatus = new QLabel;
    LTime = new QLabel;
    lFile = new QLabel;
    lFile->setWordWrap(true);
    LTab = new QLabel;
    LLine = new QLabel;
    form->addRow(LEtat, LStatus);
    form->addRow(LDuree, LTime);
    form->addRow(LFichier, lFile);
    form->addRow(LOnglet, LTab);
    form->addRow(LLigne, LLine);
    pb = new QProgressBar;
    form->addRow(pb);
    auto *interrupt = new QPushButton(BInterrupt);
    interrupt->setObjectName(QStringLiteral("BInterrupt"));
    form->addRow(interrupt);
    connect(interrupt, &QPushButton::clicked, this, [this] { m_wizard->BInterruptClick(); });
    return page;
}

// Builds the report: files above their tabs on the left, the summary on the right. Row i of
// vCompteRendu is entry i of the wizard's files, the same numbering as in vFiles, so both tables
// can pass their row straight to setCurrentFile.
QWidget *TFImportVentes::buildCompteRendu()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    vCompteRendu = table({QStringLiteral("N°"), ColFichier, ColMessage, ColNbLignes, ColMontant,
                          ColZones});
    vCompteRendu->setObjectName(QStringLiteral("vCompteRendu"));
    vTabs = table({ColOnglet, ColMessage, ColMontant, ColZones, ColFichier, ColSousOnglet});
    auto *files = new QVBoxLayout;
    files->addWidget(vCompteRendu, 1);
    files->addWidget(footerLine(QStringLiteral("vCompteRenduFooter")));
    files->addWidget(vTabs, 1);
    files->addWidget(footerLine(QStringLiteral("vTabsFooter")));
    grid->addLayout(files, 0, 0, 2, 1);
    auto *synthese = new QGroupBox(GSynthese);
    auto *s = new QVBoxLayout(synthese);
    vgSynthese = table({GSynthese, QString()});
    vgSynthese->horizontalHeader()->hide();
    // The positions matter: showContents writes value i beside caption i and formats position 6,
    // the total of the amounts, as money. A caption added or moved here needs the same change in
    // the wizard's values and in that loop.
    const QStringList rowsNames = {RowTitres, RowSupports, RowStream, RowSynchro,
                                   RowISRC,   RowUPC,      RowMontants, RowQte};
    vgSynthese->setRowCount(int(rowsNames.size()));
    for (int i = 0; i < rowsNames.size(); ++i)
        vgSynthese->setItem(i, 0, cell(rowsNames[i]));
    vgSynthese->resizeColumnToContents(0);
    vSyntheseTD = table({ColTypeDistributeur, ColNbLignes});
    vSyntheseTD->resizeColumnToContents(0);
    s->addWidget(vgSynthese, 2);
    s->addWidget(vSyntheseTD, 1);
    grid->addWidget(synthese, 0, 1, 2, 1);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    connect(vCompteRendu, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        // Override cursors are stacked, so this call needs its matching restore after the wizard
        // has finished, or the wait cursor would stay.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_wizard->vCompteRenduDblClick(row);
        QApplication::restoreOverrideCursor();
    });
    connect(vCompteRendu, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_filling)
            m_wizard->setCurrentFile(row);
    });
    return page;
}

// Shows one row per currency and lets the user correct the description and the new rate. An edit
// arrives through cellChanged and goes to the wizard entry with the same row number.
QWidget *TFImportVentes::buildCurrencies()
{
    vCurrencies = table({ColDevise, ColDescription, ColMontantDevise, ColTauxEnregistre,
                         ColNouveauTaux, ColMontantConverti});
    // Reverses the read-only default of table() for the whole widget. Which cells can really be
    // edited is decided by the item flags that showContents sets: columns 1 and 4 keep the
    // editable flag.
    vCurrencies->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // cellChanged also fires when the program sets an item, hence the m_filling test. The row test
    // keeps the index inside the wizard's list.
    connect(vCurrencies, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (m_filling || row >= m_wizard->vtCurrencies().size())
            return;
        const QString text = vCurrencies->item(row, column)->text();
        if (column == 1) {
            // Written straight into the entry without a redraw, and cut to its first 100
            // characters. The cell itself keeps the text as typed until the next redraw.
            m_wizard->vtCurrencies()[row].description = text.left(100);
        } else if (column == 4) {
            // "1,25" is passed on as 1.25. Empty or unreadable text leaves the wizard's rate
            // alone, and the redraw puts the stored rate back into the cell.
            if (const auto v = number(text))
                m_wizard->setCurrencyRate(row, *v);
            else
                showContents();
        }
    });
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->addWidget(vCurrencies, 1);
    v->addWidget(footerLine(QStringLiteral("vCurrenciesFooter")));
    return page;
}

QWidget *TFImportVentes::buildValidate()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    ckMergeAllFilesInOneImport = new QCheckBox(CkMerge);
    v->addWidget(ckMergeAllFilesInOneImport);
    auto *line = new QHBoxLayout;
    line->addWidget(new QLabel(LForcing));
    EContreValeurGlobale = new QLineEdit;
    EContreValeurGlobale->setEnabled(false);
    EContreValeurGlobale->setMaximumWidth(160);
    line->addWidget(EContreValeurGlobale);
    auto *hint = new QLabel(LForcingHint);
    hint->setEnabled(false);
    line->addWidget(hint);
    line->addStretch(1);
    v->addLayout(line);
    v->addStretch(1);
    // The wizard must know the new merge state before it is asked whether the field is enabled,
    // since it is the wizard that decides and not the box.
    connect(ckMergeAllFilesInOneImport, &QCheckBox::toggled, this, [this](bool on) {
        m_wizard->setMerge(on);
        EContreValeurGlobale->setEnabled(m_wizard->contreValeurGlobaleEnabled());
    });
    // No m_filling test is needed here: the redraw only clears this field when the wizard holds no
    // value, and empty text gives nullopt again.
    connect(EContreValeurGlobale, &QLineEdit::textChanged, this,
            [this](const QString &t) { m_wizard->EContreValeurGlobale = number(t); });
    return page;
}

// Sets up the grid without data and the row of adjustments below it. The rows come later, from
// showPreview, once the wizard is in its preview state. The grid is read-only; changes are made
// through the adjustment fields.
QWidget *TFImportVentes::buildPreview()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    vVentes = new grid::DataGrid;
    vVentes->setObjectName(QStringLiteral("vVentes"));
    vVentes->setEditable(false);
    vVentes->setFooterVisible(true);
    vVentes->setGroupByBoxVisible(true);
    vVentes->setGroupTotalsVisible(true);
    vVentes->setNavigatorVisible(false);
    v->addWidget(vVentes, 1);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(LModele));
    EModeleProvenance = new QLineEdit(QStringLiteral("*"));
    bar->addWidget(EModeleProvenance);
    ckForceStream = new QCheckBox(CkForceStream);
    bar->addWidget(ckForceStream);
    bar->addWidget(new QLabel(LTaux));
    ETauxAGarder = new QDoubleSpinBox;
    // The upper limit of 1000 allows a percentage above 100, so the field can raise a value as
    // well as reduce it.
    ETauxAGarder->setRange(0, 1000);
    ETauxAGarder->setDecimals(2);
    ETauxAGarder->setSuffix(QStringLiteral(" %"));
    bar->addWidget(ETauxAGarder);
    bar->addWidget(new QLabel(LContreValeur));
    EContreValeur = new QLineEdit;
    EContreValeur->setMaximumWidth(120);
    bar->addWidget(EContreValeur);
    auto *apply = new QPushButton(BApply);
    bar->addWidget(apply);
    bar->addStretch(1);
    v->addLayout(bar);
    // BApplyUserAdjustmentsClick takes no arguments, so the current contents of the fields have to
    // be copied into the wizard first.
    connect(apply, &QPushButton::clicked, this, [this] {
        readOptions();
        m_wizard->BApplyUserAdjustmentsClick();
    });
    return page;
}

QWidget *TFImportVentes::buildFinished()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    auto *big = new QLabel(FinishedBig);
    QFont f = big->font();
    f.setPointSize(f.pointSize() * 2);
    f.setBold(true);
    big->setFont(f);
    v->addStretch(1);
    v->addWidget(big, 0, Qt::AlignCenter);
    v->addWidget(new QLabel(FinishedLine), 0, Qt::AlignCenter);
    v->addStretch(1);
    return page;
}

// Copies the option widgets into the wizard in one go. It runs as the wizard's onBeforeClick hook
// and before the adjustments are applied. Distributor, filter, current file, merge state and
// global counter-value are not read here, because their own handlers pass them on at once.
void TFImportVentes::readOptions()
{
    SalesImportWizard &w = *m_wizard;
    w.ckForceSalesDates = ckForceSalesDates->isChecked();
    w.ckDebug = ckDebug->isChecked();
    // Handed over as text; this window does not check that it is a number.
    w.EDebugMaxLines = EDebugMaxLines->text();
    // The field still at 01/01/1900 means that no date was entered, so the wizard gets an empty
    // optional and not that day.
    if (ESaleDate->date() == ESaleDate->minimumDate())
        w.saleDate.reset();
    else
        w.saleDate = DateTime::fromDate(ESaleDate->date());
    w.EModeleProvenance = EModeleProvenance->text();
    w.ckForceStream = ckForceStream->isChecked();
    w.ETauxAGarder = ETauxAGarder->value();
    // Empty or unreadable text counts as 0, which showContents displays as an empty field again.
    w.EContreValeur = number(EContreValeur->text()).value_or(0);
}

// Several files can be picked at once and are added one by one, in the order the dialog returns
// them. A cancelled dialog returns an empty list, so nothing is added.
void TFImportVentes::insertFiles()
{
    const QStringList names = QFileDialog::getOpenFileNames(this, ODTitle, QString(), ODFilter);
    for (const QString &name : names)
        m_wizard->AddFileOrDir(name);
}

// Must run with m_filling set, as it does from showContents: clearing the box and adding the first
// item both move the current index. The wizard's own index is therefore selected last, when the
// list is complete.
void TFImportVentes::showDistributors()
{
    const auto &d = m_wizard->distributors();
    EDistributeur->clear();
    for (const auto &row : d)
        EDistributeur->addItem(row.nom);
    EDistributeur->setCurrentIndex(m_wizard->distributorIndex());
}

// Rewrites each filter row from the wizard, so that the row number remains the index given to
// setFilter. A star marks a filter the wizard reports as overloaded, and the tooltip on its name
// shows the file it comes from.
void TFImportVentes::showFilters()
{
    const int n = m_wizard->filterCount();
    vFiltres->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        vFiltres->setItem(i, 0, cell(m_wizard->filterOverloaded(i) ? QStringLiteral("★")
                                                                   : QString()));
        vFiltres->setItem(i, 1, cell(m_wizard->filterName(i)));
        vFiltres->item(i, 1)->setToolTip(m_wizard->filterFilename(i));
        vFiltres->setItem(i, 2, cell(m_wizard->filterType(i)));
    }
    vFiltres->resizeColumnToContents(0);
    // Selected after the rows are in place. This raises currentCellChanged, which m_filling keeps
    // from going back to the wizard.
    vFiltres->setCurrentCell(m_wizard->filterIndex(), 1);
    lComment->setText(m_wizard->lComment());
}

// Clearing the list also loses its current row, so the selection is restored from the wizard and
// not from the widget.
void TFImportVentes::showFiles()
{
    vFiles->clear();
    for (const auto &f : m_wizard->files())
        vFiles->addItem(f.Filename);
    vFiles->setCurrentRow(m_wizard->currentFile());
    lFileCount->setText(QString(FileCount).arg(m_wizard->files().size()));
}

void TFImportVentes::showProgress()
{
    const SalesImportWizard &w = *m_wizard;
    LStatus->setText(w.LStatus);
    LTime->setText(w.LTime());
    lFile->setText(w.lFile);
    LTab->setText(w.LTab);
    LLine->setText(w.LLine());
    // A bar whose minimum and maximum are both 0 shows Qt's busy animation, so the maximum is at
    // least 1. It is set before the value, which is then limited by it: maximum 0 with position 5
    // gives a full bar at 1 of 1.
    pb->setMaximum(qMax(1, w.progressMaximum()));
    pb->setValue(qBound(0, w.progressPosition(), pb->maximum()));
}

// Redraws the window from the wizard's state, whatever part of it has changed. It is the slot of
// contentsChanged, and is also called directly for the first drawing and to undo a rate that could
// not be read.
void TFImportVentes::showContents()
{
    // Stays set until the last line of the method, because nearly every step below raises change
    // signals. An early return added in between would have to reset it, or later clicks in the
    // lists would be ignored.
    m_filling = true;
    SalesImportWizard &w = *m_wizard;
    if (EDistributeur->count() != w.distributors().size())
        showDistributors();
    else
        EDistributeur->setCurrentIndex(w.distributorIndex());
    showFilters();
    showFiles();
    // These fields take the wizard's values, so what the user types has to pass through
    // readOptions before a redraw, or it is replaced here.
    EModeleProvenance->setText(w.EModeleProvenance);
    ckForceStream->setChecked(w.ckForceStream);
    ETauxAGarder->setValue(w.ETauxAGarder);
    // 0 stands for "no counter-value" and leaves the field empty, the counterpart of the
    // value_or(0) in readOptions.
    EContreValeur->setText(w.EContreValeur != 0 ? QString::number(w.EContreValeur) : QString());
    if (!w.EContreValeurGlobale)
        EContreValeurGlobale->clear();

    const auto &files = w.files();
    vCompteRendu->setRowCount(int(files.size()));
    for (int i = 0; i < files.size(); ++i) {
        const auto &f = files[i];
        vCompteRendu->setItem(i, 0, cell(QString::number(f.idfile), true));
        vCompteRendu->setItem(i, 1, cell(f.Filename));
        vCompteRendu->setItem(i, 2, cell(f.ErrorMessage));
        vCompteRendu->setItem(i, 3, cell(QString::number(f.nbLines), true));
        vCompteRendu->setItem(i, 4, cell(amount(f.Montant), true));
        vCompteRendu->setItem(i, 5, cell(f.ActiveZones));
    }
    vCompteRendu->resizeColumnsToContents();
    const auto &tabs = w.tabs();
    vTabs->setRowCount(int(tabs.size()));
    for (int i = 0; i < tabs.size(); ++i) {
        const auto &t = tabs[i];
        vTabs->setItem(i, 0, cell(t.name));
        vTabs->setItem(i, 1, cell(t.lasterror));
        vTabs->setItem(i, 2, cell(amount(t.amount), true));
        vTabs->setItem(i, 3, cell(t.activezones));
        vTabs->setItem(i, 4, cell(QString::number(t.filenumber), true));
        vTabs->setItem(i, 5, cell(QString::number(t.SubSheetIndex), true));
    }
    const auto &values = w.synthesisValues().values;
    // The eight rows match the captions set in buildCompteRendu. An invalid value leaves its cell
    // empty, which keeps "not known" apart from 0. Position 6 gets two decimals and the others are
    // shown as whole numbers.
    for (int i = 0; i < 8; ++i) {
        const QVariant v = values.value(i);
        vgSynthese->setItem(i, 1, cell(!v.isValid() ? QString()
                                       : i == 6     ? amount(v.toDouble())
                                                    : QString::number(v.toLongLong()),
                                       true));
    }
    const auto &types = w.synthesisValues().perDealerType;
    vSyntheseTD->setRowCount(int(types.size()));
    for (int i = 0; i < types.size(); ++i) {
        vSyntheseTD->setItem(i, 0, cell(types[i].first));
        vSyntheseTD->setItem(i, 1, cell(QString::number(types[i].second), true));
    }
    vSyntheseTD->resizeColumnToContents(0);
    auto &cur = w.vtCurrencies();
    vCurrencies->setRowCount(int(cur.size()));
    for (int i = 0; i < cur.size(); ++i) {
        const auto &c = cur[i];
        // In the order of the columns. The saved rate has up to ten significant digits and the new
        // one a fixed ten decimals, so 1.25 appears as "1.25" and as "1.2500000000".
        const QStringList texts = {c.Currency, c.description, amount(c.AmountInCurrency),
                                   QString::number(c.SavedRate, 'g', 10),
                                   QString::number(c.NewRate, 'f', 10), amount(c.Amount)};
        for (int col = 0; col < texts.size(); ++col) {
            QTableWidgetItem *item = cell(texts[col], col >= 2);
            // Only the description and the new rate stay editable, the two columns that the
            // cellChanged handler in buildCurrencies knows how to store.
            if (col != 1 && col != 4)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            vCurrencies->setItem(i, col, item);
        }
    }
    showFooters();
    mLog->setPlainText(w.mLog());
    m_frame->model().setPageDescription(QStringLiteral("pgPreview"), w.previewDescription());
    // Loading the preview runs a query and rebuilds the grid's columns, so it is left out of
    // redraws in other states.
    if (w.state() == isPreview)
        showPreview();
    m_filling = false;
}

// Adds up the wizard's own figures, not the cell texts, so the rounding to two decimals happens
// once, on the sum. The labels are looked up by name below this window, which works only after
// their pages have been placed in the frame.
void TFImportVentes::showFooters()
{
    SalesImportWizard &w = *m_wizard;
    double files = 0, tabs = 0, inCurrency = 0, converted = 0;
    for (const auto &f : w.files())
        files += f.Montant;
    for (const auto &t : w.tabs())
        tabs += t.amount;
    for (const auto &c : w.vtCurrencies()) {
        inCurrency += c.AmountInCurrency;
        converted += c.Amount;
    }
    auto total = [](const QString &caption, double value) {
        return QString(FooterTotal).arg(caption, amount(value));
    };
    findChild<QLabel *>(QStringLiteral("vCompteRenduFooter"))->setText(total(ColMontant, files));
    findChild<QLabel *>(QStringLiteral("vTabsFooter"))->setText(total(ColMontant, tabs));
    findChild<QLabel *>(QStringLiteral("vCurrenciesFooter"))
        ->setText(total(ColMontantDevise, inCurrency) + QStringLiteral("    ") +
                  total(ColMontantConverti, converted));
}

// Loads the rows of the previewed file into the grid, then sets up its columns, group totals and
// footer. All of it is repeated at each call, since the columns are created anew from the result.
void TFImportVentes::showPreview()
{
    // The rows are in a temporary table, which PostgreSQL shows only to the session that created
    // it, so the query has to use the connection that was also given to the wizard. The left join
    // keeps sales without a distributor type. The bar in the pattern ends the file number: for
    // file 3 it is "3|%", which matches "3|1" but not "31|1".
    db::Result r = m_connection.exec(
        db::Query("SELECT tv.*, td.libelle AS typedistributeur FROM pg_temp.tmpventes tv "
                  "LEFT JOIN typesdistributeurs td USING (idtypedistributeur) "
                  "WHERE tmpzoneid LIKE CAST(:zid AS TEXT)||'|%' ORDER BY idvente")
            .bind(QStringLiteral("zid"), m_wizard->previewFile()));
    // The grid reads the rows in place: a file of a million lines opens without a cell each.
    auto source = std::make_unique<grid::ResultRowSource>(std::move(r));
    grid::GridView &view = vVentes->view();
    // The grid gets a bare pointer and m_previewRows keeps the ownership. The previous source is
    // released only after the grid has been switched to the new one, so these two lines must stay
    // in this order.
    vVentes->setSource(source.get());
    m_previewRows = std::move(source);
    // Needs the source to be set, and has to come before the columnIndex lookups below, which
    // search the columns created here.
    view.createColumnsFromSource();
    const QList<grid::GroupTotal> groupTotals{
        {QStringLiteral("montant"), grid::TotalKind::Sum},
        {QStringLiteral("qte"), grid::TotalKind::Sum},
        {QStringLiteral("originalamount"), grid::TotalKind::Sum}};
    view.setGroupTotals(groupTotals);
    const struct
    {
        const char *field;
        grid::TotalKind total;
        const char *format;
    } footers[] = {{"montant", grid::TotalKind::Sum, "# ### ##0.00000000"},
                   {"qte", grid::TotalKind::Sum, "# ### ### ##0"},
                   {"idvente", grid::TotalKind::Count, "# ### ##0"},
                   {"originalamount", grid::TotalKind::Sum, ""}};
    for (const auto &f : footers) {
        const int column = view.columnIndex(QString::fromLatin1(f.field));
        // A field that has no column in the result is skipped, so the other footers are still set.
        if (column < 0)
            continue;
        view.columnRef(column).displayFormat = QString::fromLatin1(f.format);
        view.setFooterTotal(column, f.total);
    }
    vVentes->fitColumnsToContent();
}

// Tells the wizard first, then saves the size that the constructor reads when the window is next
// created.
void TFImportVentes::closeEvent(QCloseEvent *event)
{
    m_wizard->FormClose();
    QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
    settings.setValue(QStringLiteral("TFImportVentes/Size"), size());
    QWidget::closeEvent(event);
}

void TFImportVentes::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt delivers a drop only if the drag was accepted on entry, so content without URLs never
    // reaches dropEvent.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TFImportVentes::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Adding a file can redraw the list, so painting is held back until the whole drop has been
    // handled. URLs that are not local files are passed over.
    vFiles->setUpdatesEnabled(false);
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            m_wizard->AddFileOrDir(url.toLocalFile());
    vFiles->setUpdatesEnabled(true);
    event->acceptProposedAction();
}
