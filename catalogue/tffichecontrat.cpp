/*
 * Builds and runs the editing window of one contract. The constructor opens the record, builds
 * eight tab pages over the controller's datasets, and then gives the grids their rows and binds
 * the property grids, so columns and editors exist before data reaches them. User edits go into
 * the datasets, and dataset signals come back through loadRecord(), updateState() and
 * showTierLimits(). Saving, drops and permission to change tab are decided by the controller.
 * m_loading marks changes made by the code itself, so that the signal handlers do not take them
 * for user actions.
 */
#include "catalogue/tffichecontrat.h"

#include "catalogue/sheetdrop.h"
#include "catalogue/sheetgriddelegate.h"
#include "catalogue/sheetlayout.h"
#include "catalogue/sheetmemo.h"

#include "core/globaltables.h"
#include "core/windowregistry.h"

#include "platform/grid/datagrid.h"
#include "platform/grid/datasetrowsource.h"
#include "platform/grid/propertygrid.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"
#include "platform/value/numbertext.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds a constant and its resource key from one name: RS(Tab_General, ...) declares Tab_General
// with the key "@FFicheContrat.Tab_General" and the French text. Renaming a constant therefore
// also changes the key under which its text is known.
#define RS(item, french) const ui::ResourceString item("@FFicheContrat." #item, french)
RS(Tab_General, "Généralités");
RS(Tab_Canaux, "Canaux de vente");
RS(Tab_Complements, "Compléments/Notes");
RS(Tab_Campagnes, "Campagnes pub.");
RS(Tab_Equivalences, "Equivalences");
RS(Tab_Provisions, "Provisions");
RS(Tab_Supports, "Supports");
RS(Tab_Titres, "Titres");
RS(Button_Save, "Enregistrer sans fermer");
RS(Button_Create, "Créer");
RS(Button_Cancel, "Annuler");
RS(Button_Val, "Valider");
RS(Label_Numero, "Nom du contrat");
RS(Row_NomExterne, "Nom externe");
RS(Hint_NomExterne, "Nom à utiliser sur les décomptes si différent du nom");
RS(Row_Societe, "Société");
RS(Row_Lettrage, "X-collat.");
RS(Hint_Lettrage, "Lettrage utilisé pour la cross-collatéralisation (indiquer * pour ne pas "
                  "cross-collatéraliser ce contrat)");
RS(Row_Actif, "Actif");
RS(Row_Territoire, "Territoires");
RS(Row_DateDebut, "Date début");
RS(Row_DateFin, "Date fin");
RS(Row_Nature, "Nature");
RS(Cat_Reversements, "Début/fin de reversements");
RS(Row_Debut, "Début");
RS(Row_Fin, "Fin");
RS(Row_Parent, "Contrat parent");
RS(Row_Artiste, "Artiste");
RS(Row_DerniereCloture, "Dernière clôture");
RS(Cat_Decompte, "Décompte");
RS(Row_BaseRedevance, "Base de redevance");
RS(Hint_BaseRedevance, "La proportion des ventes sur laquelle est payé l'artiste (pour les "
                       "vieux contrats, avant le BIEM).\nPour tous les contrats récents, la base "
                       "est de 100%.");
RS(Row_AbatCourts, "Abattement supp. courts");
RS(Row_AbatCompil, "Abattement compilation");
RS(Row_QpSynchro, "Quote part synchro");
RS(Row_SdrmFr, "Taux cotisation SDRM France");
RS(Row_SdrmEtr, "Taux cotisation SDRM Étranger");
RS(Cat_Reserve, "Réserve pour retours");
RS(Row_NbMois, "Nb mois avant libération");
RS(Row_Longs, "Supports longs");
RS(Row_Courts, "Supports courts");
RS(Row_Libelle, "Libellé");
RS(Group_Paliers, "Paliers");
RS(Row_TauxMini, "Taux mini.");
RS(Row_Limite, "Limite");
RS(Row_OnAmounts, "Apprécier sur des montants");
RS(Group_Beneficiaires, "Bénéficiaires");
RS(Col_Beneficiaire, "Bénéficiaire");
RS(Hint_EqualShares, "Répartir le contrat à parts égales entre ses bénéficiaires");
RS(Col_Distributeur, "Distributeur");
RS(Col_Pays, "Pays");
RS(Col_TypeDistributeur, "Type de distributeur");
RS(Col_BasePrix, "Base prix");
RS(Col_Coefficient, "Coefficient");
RS(Col_CoeffDen, "Coeff. Dén");
RS(Col_Palier, "Palier");
// Stands in for a null idpalier in the channels grid, where the cell would otherwise be blank.
RS(Text_DefaultTier, "Par défaut");
RS(Col_BenefPaliers, "Bénéf. paliers");
RS(Col_FranchirPaliers, "Franchir paliers");
RS(Col_Reserves, "Réserves");
RS(Col_CPubs, "C.Pubs");
RS(Col_Titres, "Titres");
RS(Col_Stream, "Stream");
RS(Hint_Stream, "Gérer les ventes streaming");
RS(Col_Signe, "Signe qtés");
RS(Col_PpdMin, "Taux PPD Min");
RS(Col_PpdMax, "Taux PPD Max");
RS(Col_SdrmFr, "Taux SDRM FR forcé");
RS(Col_SdrmEtr, "Taux SDRM ETR forcé");
RS(Hint_DuplicateCanal, "Dupliquer le canal sélectionné");
RS(Group_Categories, "Abattements par catégories de supports");
RS(Col_Categorie, "Catégorie de support");
RS(Col_TypeDistrib, "Type distributeur");
RS(Col_Abattement, "Abattement");
RS(Row_EquivTitre, "Coefficient pour les ventes au titre par titre");
RS(Row_EquivStream, "Coefficient pour les streams");
RS(Label_Notes, "Notes (jamais imprimées)");
// buildCampagnes() replaces %1 with the campaign number, so the four groups read "Campagne 1" to
// "Campagne 4".
RS(Cat_Campagne, "Campagne %1");
RS(Row_Montant, "Montant de la campagne");
RS(Row_MontantMax, "à");
RS(Row_Limites, "Limites");
RS(Row_MaxAbat, "Abattement maxi");
RS(Row_SurPrixTarif, "Sur prix tarif");
RS(Label_Memo, "Mémo contrat");
RS(Note_Equivalences, "Les coefficients indiquent combien d'unités représentent 1 CD");
RS(Button_Ajouter, "Ajouter");
RS(Hint_AjouterEq, "Ajouter une équivalence pour ce contrat");
RS(Button_Supprimer, "Supprimer");
RS(Hint_SupprimerEq, "Supprimer cette équivalence");
RS(Col_TypeSupport, "Type de support");
RS(Col_DateConstitution, "Date constitution");
RS(Col_DateLiberation, "Date libération");
RS(Col_Montant, "Montant");
RS(Button_Rattacher, "Rattacher");
RS(Hint_Rattacher, "Rattacher un nouveau support à ce contrat");
RS(Button_Detacher, "Détacher");
RS(Hint_Detacher, "Détacher ce support de ce contrat");
RS(Col_Support, "Support");
RS(Col_Ref, "Réf");
RS(Col_Interprete, "Interprète");
RS(Col_ProrataNum, "Prorata Numérateur");
RS(Col_ProrataDen, "Prorata Dénominateur");
RS(Col_NbTitresTotal, "Nb titres total");
RS(Col_NbTitresRattaches, "Nb titres rattachés");
RS(Col_Compil, "Compil ?");
RS(Hint_Open, "Ouvrir la fiche");
RS(Col_Version, "Version");
RS(Col_Ratio, "Ratio (%)");
RS(Hint_Attribuer100, "Attribuer 100% à tous les titres dont le ratio est vide");
#undef RS

// In these masks 0 forces a digit and # shows one only if there is one, so a rate may carry a
// third decimal where a percentage stops at two.
const QString PercentFormat = QStringLiteral("##0.00 %");
const QString RateFormat = QStringLiteral("##0.00# %");
const QString AmountFormat = QStringLiteral("### ##0.00 €");

// Fills a property row whose name is the dataset field it edits. It is returned by value, so
// callers can still set hint, readOnly or pairedWith on their copy before passing it to addRow().
grid::PropertyRow row(const QString &name, const QString &caption,
                      grid::EditorKind kind = grid::EditorKind::Text,
                      const QString &category = QString(), const QString &format = QString())
{
    grid::PropertyRow r;
    r.name = name;
    r.caption = caption;
    r.editor = kind;
    r.category = category;
    r.format = format;
    return r;
}

// Takes the sheet's common column and clears readOnly on it. Columns built straight from
// SheetDrop::column() do not pass through this step, which is how the grids below separate typed
// values from displayed ones and from id columns.
grid::GridColumn editable(const QString &field, const QString &caption, int width = 90,
                          grid::ColumnKind kind = grid::ColumnKind::Auto,
                          const QString &format = QString())
{
    grid::GridColumn c = SheetDrop::column(field, caption, true, width);
    c.readOnly = false;
    c.kind = kind;
    c.displayFormat = format;
    return c;
}

// A Boolean column that is also drawn as a check box; it goes through editable(), so the box can
// be ticked in the grid.
grid::GridColumn check(const QString &field, const QString &caption, int width = 105)
{
    grid::GridColumn c = editable(field, caption, width, grid::ColumnKind::Boolean);
    c.checkBox = true;
    return c;
}

// Made on each call instead of being a constant, because the icon comes from the application style
// and so needs a running QApplication. The supports and titles grids each take one as their first
// column.
grid::GridColumn openButton()
{
    grid::GridColumn c = SheetDrop::column(QStringLiteral("open"), QStringLiteral(" "), true, 28);
    c.kind = grid::ColumnKind::Buttons;
    c.buttons = {grid::RowButton{
        QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView), Hint_Open}};
    return c;
}

// Reads an id, giving -1 for a null or empty value and also when the conversion throws. Callers
// can then test for a particular id or for a positive one without handling errors; a stored -1
// cannot be told apart from a missing value.
int intOf(const Variant &value)
{
    try {
        return value.isNullOrEmpty() ? -1 : value.toInt();
    } catch (...) {
        return -1;
    }
}

} // namespace

// The connection and the notifier are dereferenced at once, so both must be set in the
// environment; tables may be null. A negative idcontrat asks for a new contract.
TFFicheContrat::TFFicheContrat(const SheetEnvironment &environment, int idcontrat,
                               QWidget *parent)
    : QWidget(parent)
    , m_notifier(*environment.notifier)
    , m_controller(
          new FicheContratController(*environment.connection, *environment.notifier, this))
{
    // Must be set before the end of the constructor, where objectName() is passed to
    // keepPlacement(). It is the same name for every contract, not one per record.
    setObjectName(QStringLiteral("FFicheContrat"));
    // Closing the sheet also deletes it, so code that holds a pointer to it must not use that
    // pointer after an accepted close.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout();
    top->addWidget(new QLabel(Label_Numero, this));
    m_numero = new QLineEdit(this);
    m_numero->setMaxLength(100);
    QFont bigger = m_numero->font();
    bigger.setBold(true);
    bigger.setPointSizeF(bigger.pointSizeF() * 1.3);
    m_numero->setFont(bigger);
    top->addWidget(m_numero, 1);
    layout->addLayout(top);

    // A failure is shown and construction goes on: the window still appears, and updateState()
    // disables its editors if there is no current row. The insert sits in the same block, so it is
    // not tried on a contract that failed to open.
    try {
        m_controller->open(idcontrat);
        // A new contract: its row waits to be filled in.
        if (idcontrat < 0)
            m_controller->qContrats().insert();
    } catch (const std::exception &e) {
        m_notifier.showError(QString::fromUtf8(e.what()));
    }
    // These shared tables may already have been opened by another user of the environment, so only
    // closed ones are opened here. They feed the lookups built below.
    if (environment.tables) {
        for (db::Dataset *lookup :
             {&environment.tables->qSocietes(), &environment.tables->qDistributeurs(),
              &environment.tables->qTypeDistributeur(), &environment.tables->qTypesSupports(),
              &environment.tables->qCategoriesSupports()}) {
            // The try is inside the loop so that one table that fails to open is reported without
            // keeping the remaining ones closed.
            try {
                if (!lookup->isOpen())
                    lookup->open();
            } catch (const std::exception &e) {
                m_notifier.showError(QString::fromUtf8(e.what()));
            }
        }
    }

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("lgOnglets"));
    // The order of these calls fixes the tab indexes that tabChanging() and showSheetTab()
    // receive, and updateState() counts on the general page being index 0. currentChanged is not
    // connected yet, so adding the first page does not ask the controller for permission.
    m_tabs->addTab(buildGeneral(environment.tables), Tab_General);
    m_tabs->addTab(buildCanaux(environment.tables), Tab_Canaux);
    m_tabs->addTab(buildComplements(environment.tables), Tab_Complements);
    m_tabs->addTab(buildCampagnes(), Tab_Campagnes);
    m_tabs->addTab(buildEquivalences(environment.tables), Tab_Equivalences);
    m_tabs->addTab(buildProvisions(), Tab_Provisions);
    m_tabs->addTab(buildSupports(), Tab_Supports);
    m_tabs->addTab(buildTitres(), Tab_Titres);
    layout->addWidget(m_tabs, 1);
    // By now the build methods have defined the columns of every grid listed by makeGrid(). Each
    // grid gets its own row source over its dataset.
    for (const auto &[grid, dataset] : m_sources)
        grid->setSource(new grid::DatasetRowSource(dataset, grid));

    auto *buttons = new QHBoxLayout();
    m_save = new QPushButton(Button_Save, this);
    m_id = new QLabel(this);
    // A disabled label is drawn greyed; updateState() puts the contract id in it.
    m_id->setEnabled(false);
    m_cancel = new QPushButton(Button_Cancel, this);
    m_val = new QPushButton(Button_Val, this);
    m_val->setDefault(true);
    buttons->addWidget(m_save);
    buttons->addStretch(1);
    buttons->addWidget(m_id);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_val);
    layout->addLayout(buttons);

    // loadRecord() runs whatever the outcome of save(), to refresh the title, the id label and the
    // enabled tabs. This is what opens the other tabs and renames the button once isCreation() has
    // turned false.
    connect(m_save, &QPushButton::clicked, this, [this] {
        m_controller->save();
        loadRecord();
    });
    connect(m_val, &QPushButton::clicked, this, [this] {
        // When valider() returns false the sheet stays open with its edits. Otherwise the flag has
        // to be set before close(), because closeEvent() runs inside that call and would ask for
        // confirmation without it.
        if (m_controller->valider()) {
            m_closingByCommand = true;
            close();
        }
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // Cancelling has no refusal path: the controller drops the work first, then the sheet
        // closes without asking.
        m_controller->annuler();
        m_closingByCommand = true;
        close();
    });
    // textEdited is emitted for typing but not for setText(), so filling the field in loadRecord()
    // does not write back into the dataset. Typing is ignored while there is no current row to
    // receive it.
    connect(m_numero, &QLineEdit::textEdited, this, [this](const QString &value) {
        db::Dataset &contrats = m_controller->qContrats();
        if (m_loading || !contrats.isOpen() || contrats.currentRow() < 0)
            return;
        // A row that is being inserted or is already in edit takes the value directly; only one at
        // rest has to be switched to edit first.
        if (contrats.state() == db::Dataset::State::Browse)
            contrats.edit();
        // A cleared name is stored as null, not as an empty string.
        contrats.setValue(u"numero", value.isEmpty() ? Variant() : Variant(value));
    });
    // Qt emits currentChanged after the page has already changed, so a refusal has to be undone
    // instead of prevented. For example, if the user goes from tab 0 to tab 3 and the controller
    // refuses, the index is put back to 0.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_loading)
            return;
        bool allow = true;
        lgOngletsTabChanging(m_tabs, index, allow);
        if (!allow) {
            // Going back emits currentChanged again; the flag makes that nested call return at
            // once, so the controller is not questioned about the tab being restored.
            m_loading = true;
            m_tabs->setCurrentIndex(m_currentTab);
            m_loading = false;
            return;
        }
        // Updated only after acceptance, so it always names a page that can be returned to.
        m_currentTab = index;
    });

    db::Dataset &contrats = m_controller->qContrats();
    // A change of state affects only what is enabled and how the save button reads, whereas the
    // row signals below may also change the name and the title and so go through loadRecord().
    connect(&contrats, &db::Dataset::stateChanged, this, &TFFicheContrat::updateState);
    connect(&contrats, &db::Dataset::reset, this, &TFFicheContrat::loadRecord);
    connect(&contrats, &db::Dataset::currentRowChanged, this, &TFFicheContrat::loadRecord);
    connect(&contrats, &db::Dataset::rowInserted, this, &TFFicheContrat::loadRecord);
    connect(&contrats, &db::Dataset::rowChanged, this, &TFFicheContrat::loadRecord);
    db::Dataset &paliers = m_controller->qPaliers();
    // The choice between quantity and amount limits belongs to the tier, so it is evaluated again
    // whenever the current tier moves, is edited or is reloaded.
    connect(&paliers, &db::Dataset::currentRowChanged, this, &TFFicheContrat::showTierLimits);
    connect(&paliers, &db::Dataset::reset, this, &TFFicheContrat::showTierLimits);
    connect(&paliers, &db::Dataset::rowChanged, this, &TFFicheContrat::showTierLimits);
    connect(&paliers, &db::Dataset::rowInserted, this, &TFFicheContrat::showTierLimits);
    connect(&paliers, &db::Dataset::stateChanged, this, &TFFicheContrat::showTierLimits);

    // These callbacks let the controller switch pages and raise the window without knowing the
    // widget. They capture this, so they must not be called once the sheet is gone.
    m_controller->sheet().showTab = [this](int tab) { showSheetTab(tab); };
    m_controller->sheet().bringToFront = [this] {
        raise();
        activateWindow();
    };

    m_general->bind(&contrats);
    // The minimum rate is displayed inside the tiers box but bound to the contract row, so it is
    // one value for the contract and does not follow the selected tier.
    m_tauxMini->bind(&contrats);
    m_coefficients->bind(&contrats);
    m_campagnes->bind(&contrats);
    // These three follow the current row of the tiers dataset: selecting another tier in the grid
    // changes the rates and limits shown.
    m_rates->bind(&paliers);
    m_qteLimits->bind(&paliers);
    m_amountLimits->bind(&paliers);
    // The record was opened, and possibly inserted, before the signals were connected, so the
    // first display has to be asked for explicitly.
    loadRecord();
    showTierLimits();
    m_tabs->setCurrentIndex(0);
    SheetDrop::keepPlacement(this, objectName());
}

TFFicheContrat::~TFFicheContrat() = default;

// Creates a grid with the behaviour shared across the sheet and lists it with its dataset in
// m_sources. It must be called before the constructor walks that list, since a grid added
// afterwards would get no rows. The dataset is kept by address and has to outlive the grid's use
// of it.
grid::DataGrid *TFFicheContrat::makeGrid(QWidget *parent, db::Dataset &dataset,
                                         const QString &name)
{
    // The variable may share its name with the namespace because C++ ignores variables when it
    // looks up a name followed by "::".
    auto *grid = new grid::DataGrid(parent);
    grid->setObjectName(name);
    // The rows come once the columns are made (see the constructor).
    m_sources.append({grid, &dataset});
    grid->setEditable(true);
    // The last argument, which the handler leaves unnamed, is dropped: the drop is passed on with
    // its rows and the copy flag alone.
    grid->setDropHandler([this, grid](const grid::RowsPayload &payload, bool copy, int) {
        dropOn(grid, payload, copy);
    });
    connect(grid, &grid::DataGrid::errorOccurred, this,
            [this](const QString &message) { m_notifier.showError(message); });
    return grid;
}

// Ties a plain text editor to one field of the contract row, for the two long texts, notes and
// memocontrat, that do not sit in a property grid.
QPlainTextEdit *TFFicheContrat::memo(QWidget *parent, const QString &field)
{
    auto *edit = new QPlainTextEdit(parent);
    new SheetMemo(edit, &m_controller->qContrats(), field);
    return edit;
}

// Lays out the contract's properties on the left, with the tiers above the beneficiaries on the
// right. The left grid edits the contract row, while the right side works on two further datasets,
// which updateState() keeps disabled during creation.
QWidget *TFFicheContrat::buildGeneral(GlobalTables *tables)
{
    using grid::EditorKind;
    auto *page = new QWidget(m_tabs);
    auto *pageLayout = new QHBoxLayout(page);
    auto *splitter = new QSplitter(Qt::Horizontal, page);
    pageLayout->addWidget(splitter);

    m_general = new grid::PropertyGrid(splitter);
    m_general->setHeaderWidth(210);
    // Turns a row into a choice from a dataset: the row stores the value of key and displays the
    // fields in shown. Without a dataset it becomes an integer editor, so the raw id can still be
    // read and typed.
    auto lookup = [this](grid::PropertyRow r, db::Dataset *dataset, const QString &key,
                         const QStringList &shown) {
        if (!dataset) {
            r.editor = EditorKind::Integer;
            return r;
        }
        r.editor = EditorKind::Lookup;
        r.lookupSource = new grid::DatasetRowSource(dataset, this);
        r.lookupKey = key;
        r.lookupFields = shown;
        return r;
    };
    grid::PropertyRow nomExterne = row(QStringLiteral("nomexterne"), Row_NomExterne);
    nomExterne.hint = Hint_NomExterne;
    m_general->addRow(nomExterne);
    // This is the one lookup of the page that depends on the shared tables; with tables null, the
    // company is edited as a number.
    m_general->addRow(lookup(row(QStringLiteral("idsociete"), Row_Societe),
                             tables ? &tables->qSocietes() : nullptr, QStringLiteral("idsociete"),
                             {QStringLiteral("nom")}));
    grid::PropertyRow lettrage = row(QStringLiteral("lettrage"), Row_Lettrage);
    lettrage.hint = Hint_Lettrage;
    m_general->addRow(lettrage);
    m_general->addRow(row(QStringLiteral("isactive"), Row_Actif, EditorKind::CheckBox));
    m_general->addRow(row(QStringLiteral("territoire"), Row_Territoire));
    m_general->addRow(row(QStringLiteral("datedebut"), Row_DateDebut, EditorKind::Date));
    m_general->addRow(row(QStringLiteral("datefin"), Row_DateFin, EditorKind::Date));
    m_general->addRow(lookup(row(QStringLiteral("idnaturecontrat"), Row_Nature),
                             &m_controller->qNaturesContrats(), QStringLiteral("idnaturecontrat"),
                             {QStringLiteral("libelle")}));
    m_general->addRow(row(QStringLiteral("datedebutreversements"), Row_Debut, EditorKind::Date,
                          Cat_Reversements));
    m_general->addRow(row(QStringLiteral("datefinreversements"), Row_Fin, EditorKind::Date,
                          Cat_Reversements));
    // The field and the lookup key differ here: idcontratparent holds the idcontrat of another
    // contract. The two displayed fields help to recognise that contract.
    m_general->addRow(lookup(row(QStringLiteral("idcontratparent"), Row_Parent),
                             &m_controller->qContratsParents(), QStringLiteral("idcontrat"),
                             {QStringLiteral("numero"), QStringLiteral("nom")}));
    m_general->addRow(lookup(row(QStringLiteral("idad"), Row_Artiste),
                             &m_controller->qArtists(), QStringLiteral("idad"),
                             {QStringLiteral("nomcomplet")}));
    grid::PropertyRow cloture =
        row(QStringLiteral("datedernierecloture"), Row_DerniereCloture, EditorKind::Date);
    cloture.readOnly = true;
    m_general->addRow(cloture);
    grid::PropertyRow base = row(QStringLiteral("baseredevance"), Row_BaseRedevance,
                                 EditorKind::Percent, Cat_Decompte, PercentFormat);
    base.hint = Hint_BaseRedevance;
    m_general->addRow(base);
    // The pairs carry the addresses of the captions, so each text is read from its ResourceString
    // only when its row is built.
    for (const auto &[field, caption] :
         {std::pair{"abatsupcourts", &Row_AbatCourts}, std::pair{"abatcompil", &Row_AbatCompil},
          std::pair{"qpsynchro", &Row_QpSynchro}})
        m_general->addRow(row(QString::fromLatin1(field), *caption, EditorKind::Percent,
                              Cat_Decompte, PercentFormat));
    // These two rates are shown with three decimals, where the other percentages of the group have
    // two.
    for (const auto &[field, caption] : {std::pair{"tauxcotisationsdrmfr", &Row_SdrmFr},
                                         std::pair{"tauxcotisationsdrmetr", &Row_SdrmEtr}})
        m_general->addRow(row(QString::fromLatin1(field), *caption, EditorKind::Percent,
                              Cat_Decompte, QStringLiteral("0.000 %")));
    m_general->addRow(row(QStringLiteral("nbmoisreintegrationreserves"), Row_NbMois,
                          EditorKind::Integer, Cat_Reserve));
    m_general->addRow(row(QStringLiteral("pctretours"), Row_Longs, EditorKind::Percent, Cat_Reserve,
                          PercentFormat));
    m_general->addRow(row(QStringLiteral("pctretourssupcourts"), Row_Courts, EditorKind::Percent,
                          Cat_Reserve, PercentFormat));
    m_general->addRow(row(QStringLiteral("libelleprovisions"), Row_Libelle, EditorKind::Text,
                          Cat_Reserve));
    connect(m_general, &grid::PropertyGrid::errorOccurred, this,
            [this](const QString &message) { m_notifier.showError(message); });

    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto *tiers = new QGroupBox(Group_Paliers, right);
    auto *tiersLayout = new QHBoxLayout(tiers);
    m_paliers = makeGrid(tiers, m_controller->qPaliers(), QStringLiteral("vPaliers"));
    m_paliers->view().addColumn(editable(QStringLiteral("name"), Group_Paliers, 150));
    // The id has no caption and is not displayed, but the grid needs the column because it is
    // named as the key field on the next line.
    m_paliers->view().addColumn(SheetDrop::column(QStringLiteral("idpalier"), QString(), false));
    m_paliers->view().setKeyField(QStringLiteral("idpalier"));
    m_paliers->navigator()->setVisibleButtons(
        {grid::GridNavigator::Insert, grid::GridNavigator::Delete, grid::GridNavigator::Post,
         grid::GridNavigator::Cancel});
    m_paliers->setDeleteConfirmation(QString());
    // Setting done marks the click as dealt with here. Insert and Delete go through the
    // controller, while Post and Cancel leave done untouched and so keep the navigator's own
    // action.
    m_paliers->setNavigatorHandler([this](int button, bool &done) {
        if (button == grid::GridNavigator::Insert) {
            m_controller->newTier();
            done = true;
        } else if (button == grid::GridNavigator::Delete) {
            m_controller->deleteTier();
            done = true;
        }
    });
    m_paliers->setMaximumWidth(200);
    tiersLayout->addWidget(m_paliers);
    auto *tierEditors = new QVBoxLayout();
    // Kept apart from the rates below because it edits a different dataset; a property grid is
    // bound to one dataset as a whole.
    m_tauxMini = new grid::PropertyGrid(tiers);
    m_tauxMini->setHeaderWidth(120);
    m_tauxMini->addRow(
        row(QStringLiteral("tauxmini"), Row_TauxMini, EditorKind::Percent, QString(), RateFormat));
    SheetLayout::fitRows(m_tauxMini);
    tierEditors->addWidget(m_tauxMini);
    auto *ratesLine = new QHBoxLayout();
    m_rates = new grid::PropertyGrid(tiers);
    m_rates->setHeaderWidth(40);
    // Ten rates, stored in qpp1 to qpp10, with the tier step as caption. The loop after this one
    // makes nine limits, since ten steps have nine boundaries between them.
    for (int n = 1; n <= 10; ++n)
        m_rates->addRow(row(QStringLiteral("qpp%1").arg(n), QString::number(n),
                            EditorKind::Percent, QString(), RateFormat));
    m_qteLimits = new grid::PropertyGrid(tiers);
    m_amountLimits = new grid::PropertyGrid(tiers);
    m_amountLimits->setObjectName(QStringLiteral("amountLimits"));
    m_qteLimits->setObjectName(QStringLiteral("qteLimits"));
    for (grid::PropertyGrid *limits : {m_qteLimits, m_amountLimits})
        limits->setHeaderWidth(60);
    // Limit n lies between rates n and n+1, which the captions spell out: n = 2 gives "2-3" and n
    // = 9 gives "9-10". The first is titled "Limite" and so also serves as a heading for the
    // column.
    for (int n = 1; n <= 9; ++n) {
        const QString caption = n == 1 ? QString(Row_Limite) : QStringLiteral("%1-%2").arg(n).arg(n + 1);
        // Each boundary exists twice, as a whole quantity in qtepN and as an amount with two
        // decimals in amountpN. Both grids are filled here and showTierLimits() decides which one
        // is visible.
        m_qteLimits->addRow(row(QStringLiteral("qtep%1").arg(n), caption, EditorKind::Integer));
        m_amountLimits->addRow(row(QStringLiteral("amountp%1").arg(n), caption, EditorKind::Float,
                                   QString(), QStringLiteral("#,##0.00")));
    }
    ratesLine->addWidget(m_rates, 1);
    ratesLine->addWidget(m_qteLimits, 1);
    ratesLine->addWidget(m_amountLimits, 1);
    tierEditors->addLayout(ratesLine, 1);
    // A local variable is enough, so this grid is bound here and not with the others in the
    // constructor. Ticking the box changes the current tier, and the tier signals then make
    // showTierLimits() swap the limit grids.
    auto *onAmounts = new grid::PropertyGrid(tiers);
    onAmounts->setHeaderWidth(200);
    onAmounts->addRow(row(QStringLiteral("assessonamounts"), Row_OnAmounts, EditorKind::CheckBox));
    onAmounts->bind(&m_controller->qPaliers());
    SheetLayout::fitRows(onAmounts);
    tierEditors->addWidget(onAmounts);
    tiersLayout->addLayout(tierEditors, 1);
    rightLayout->addWidget(tiers, 4);

    auto *benefs = new QGroupBox(Group_Beneficiaires, right);
    auto *benefsLayout = new QVBoxLayout(benefs);
    m_beneficiaires =
        makeGrid(benefs, m_controller->qLienContratBenef(), QStringLiteral("vBeneficiaires"));
    grid::GridView &view = m_beneficiaires->view();
    // The cell holds the beneficiary's id, hence the integer kind; the delegate set up further
    // down replaces it with names on display.
    view.addColumn(editable(QStringLiteral("idbeneficiaire"), Col_Beneficiaire, 260,
                            grid::ColumnKind::Integer));
    // Numerators and denominators are totalled separately in the footer, which is a sum of each
    // column and not the sum of the fractions: 1/2 and 1/4 would show 2 and 6.
    for (const auto &[field, caption] :
         {std::pair{"proratan", "Prorata N"}, std::pair{"proratad", "Prorata D"}}) {
        grid::GridColumn c = editable(QString::fromLatin1(field), QString::fromLatin1(caption), 90,
                                      grid::ColumnKind::Float, QStringLiteral(",0.00"));
        c.footerTotal = grid::TotalKind::Sum;
        view.addColumn(c);
    }
    view.addColumn(SheetDrop::column(QStringLiteral("idliencontratbenef"), QString(), false));
    view.addColumn(SheetDrop::column(QStringLiteral("idcontrat"), QString(), false));
    view.setKeyField(QStringLiteral("idliencontratbenef"));
    // The column argument is ignored, so the whole row turns bold red when the controller finds
    // its share incomplete. The row number refers to the dataset, not to the position on screen.
    view.setStyleHook([this](int sourceRow, int) {
        return m_controller->shareIncomplete(sourceRow)
                   ? grid::CellStyle(grid::CellStyleFlag::BoldRed)
                   : grid::CellStyle();
    });
    auto *benefCells = new SheetGridDelegate(m_beneficiaires);
    // Two name fields are offered, so that a beneficiary can be recognised by either of them.
    benefCells->addLookup(QStringLiteral("idbeneficiaire"), &m_controller->qBeneficiaires(),
                          QStringLiteral("idbeneficiaire"),
                          {QStringLiteral("nom"), QStringLiteral("nomad")});
    m_beneficiaires->setFooterVisible(true);
    m_beneficiaires->setMultiSelect(true);
    m_beneficiaires->setRowDragEnabled(true);
    m_beneficiaires->navigator()->setVisibleButtons(
        {grid::GridNavigator::Insert, grid::GridNavigator::Delete, grid::GridNavigator::Post,
         grid::GridNavigator::Cancel, grid::GridNavigator::Refresh});
    // addButton() numbers the extra buttons separately from the standard ones, so StandardCount
    // has to be added both to fetch the button and to recognise its click in the handler.
    const int equal = m_beneficiaires->navigator()->addButton(Hint_EqualShares);
    m_beneficiaires->navigator()->button(grid::GridNavigator::StandardCount + equal)
        ->setText(QStringLiteral("1/n"));
    // Delete, Post and Cancel are not intercepted and stay with the grid. Insert, Refresh and the
    // equal split go to the controller, which knows the contract as well as its shares.
    m_beneficiaires->setNavigatorHandler([this, equal](int button, bool &done) {
        if (button == grid::GridNavigator::Insert) {
            m_controller->newBeneficiaire();
            done = true;
        } else if (button == grid::GridNavigator::Refresh) {
            m_controller->refreshBeneficiaires();
            done = true;
        } else if (button == grid::GridNavigator::StandardCount + equal) {
            m_controller->equalShares();
            done = true;
        }
    });
    benefsLayout->addWidget(m_beneficiaires);
    rightLayout->addWidget(benefs, 2);
    // Both widgets are already children of the splitter; adding them again in this order settles
    // which one is on the left. Index 1 below is therefore the right side, which takes the extra
    // width when the window grows.
    splitter->addWidget(m_general);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({420, 800});
    return page;
}

// Builds the sales channels page. The grid itself is the tab page, without a container around it,
// and its id columns are given readable texts by the lookups set on the delegate.
QWidget *TFFicheContrat::buildCanaux(GlobalTables *tables)
{
    using grid::ColumnKind;
    m_canaux = makeGrid(m_tabs, m_controller->fCAN(), QStringLiteral("vCanaux"));
    grid::GridView &view = m_canaux->view();
    view.addColumn(editable(QStringLiteral("iddistributeur"), Col_Distributeur, 140,
                            ColumnKind::Integer));
    view.addColumn(editable(QStringLiteral("idpays"), Col_Pays, 140, ColumnKind::Integer));
    view.addColumn(editable(QStringLiteral("idtypedistributeur"), Col_TypeDistributeur, 130,
                            ColumnKind::Integer));
    view.addColumn(editable(QStringLiteral("idbaseprix"), Col_BasePrix, 110, ColumnKind::Integer));
    view.addColumn(editable(QStringLiteral("coeff"), Col_Coefficient, 90, ColumnKind::Float));
    view.addColumn(
        editable(QStringLiteral("coeffdenominateur"), Col_CoeffDen, 80, ColumnKind::Float, RateFormat));
    grid::GridColumn palier = editable(QStringLiteral("idpalier"), Col_Palier, 110, ColumnKind::Integer);
    // A channel without a tier is a valid case, not a missing entry, so the null cell says that
    // the default applies.
    palier.nullText = Text_DefaultTier;
    view.addColumn(palier);
    view.addColumn(check(QStringLiteral("beneficierpaliers"), Col_BenefPaliers));
    view.addColumn(check(QStringLiteral("franchirpaliers"), Col_FranchirPaliers));
    view.addColumn(check(QStringLiteral("gererreserves"), Col_Reserves));
    view.addColumn(check(QStringLiteral("gerercpubs"), Col_CPubs));
    view.addColumn(check(QStringLiteral("gerersupports"), Tab_Supports));
    view.addColumn(check(QStringLiteral("gerertitres"), Col_Titres));
    grid::GridColumn stream = check(QStringLiteral("gererstream"), Col_Stream);
    stream.hint = Hint_Stream;
    view.addColumn(stream);
    view.addColumn(editable(QStringLiteral("signedesquantites"), Col_Signe, 110, ColumnKind::Integer));
    view.addColumn(editable(QStringLiteral("baseredevance"), QStringLiteral("BaseRedevance"), 90,
                            ColumnKind::Float, QStringLiteral("0.00 %")));
    grid::GridColumn ppdMin = editable(QStringLiteral("tauxppdmini"), Col_PpdMin, 90,
                                       ColumnKind::Float, QStringLiteral("0.00 %"));
    // An empty bound means no limit on that side: a channel with neither rate filled in reads from
    // -∞ to +∞.
    ppdMin.nullText = QStringLiteral("-∞");
    view.addColumn(ppdMin);
    grid::GridColumn ppdMax = editable(QStringLiteral("tauxppdmaxi"), Col_PpdMax, 90,
                                       ColumnKind::Float, QStringLiteral("0.00 %"));
    ppdMax.nullText = QStringLiteral("+∞");
    view.addColumn(ppdMax);
    view.addColumn(editable(QStringLiteral("sdrmrate_forced_fr"), Col_SdrmFr, 100,
                            ColumnKind::Float, QStringLiteral("0.00 %")));
    view.addColumn(editable(QStringLiteral("sdrmrate_forced_etr"), Col_SdrmEtr, 100,
                            ColumnKind::Float, QStringLiteral("0.00 %")));
    view.addColumn(editable(QStringLiteral("libelle"), Row_Libelle, 140, ColumnKind::Text));
    // The two id columns are not displayed; the first one is the grid's key.
    view.addColumn(SheetDrop::column(QStringLiteral("idcanalvente"), QString(), false));
    view.addColumn(SheetDrop::column(QStringLiteral("idcontrat"), QString(), false));
    view.setKeyField(QStringLiteral("idcanalvente"));
    view.setSort({grid::SortSpec{QStringLiteral("idpays"), Qt::AscendingOrder}});

    m_canauxCells = new SheetGridDelegate(m_canaux);
    // Without the shared tables, distributors and distributor types remain plain numbers. The
    // lookups after this block come from the controller and are therefore set in either case.
    if (tables) {
        m_canauxCells->addLookup(QStringLiteral("iddistributeur"), &tables->qDistributeurs(),
                                 QStringLiteral("iddistributeur"), {QStringLiteral("nom")});
        m_canauxCells->addLookup(QStringLiteral("idtypedistributeur"),
                                 &tables->qTypeDistributeur(), QStringLiteral("idtypedistributeur"),
                                 {QStringLiteral("libelle")});
    }
    m_canauxCells->addLookup(QStringLiteral("idpays"), &m_controller->qPays(),
                             QStringLiteral("idpays"), {QStringLiteral("pays")});
    m_canauxCells->addLookup(QStringLiteral("idbaseprix"), &m_controller->qBasePrix(),
                             QStringLiteral("idbaseprix"), {QStringLiteral("libelle")});
    // This is the dataset edited by the tiers grid on the general page, so the tiers offered for a
    // channel are the ones listed there.
    m_canauxCells->addLookup(QStringLiteral("idpalier"), &m_controller->qPaliers(),
                             QStringLiteral("idpalier"), {QStringLiteral("name")});
    // The stored field and the lookup key have different names here: signedesquantites is matched
    // against id.
    m_canauxCells->addLookup(QStringLiteral("signedesquantites"), &m_controller->qSignes(),
                             QStringLiteral("id"), {QStringLiteral("libelle")});
    // The coefficient is an amount on a price base of amounts (4), a rate otherwise.
    m_canauxCells->setTextHook(QStringLiteral("coeff"), [this](int sourceRow, const Variant &value)
                                                            -> std::optional<QString> {
        if (value.isNullOrEmpty())
            return QString();
        db::Dataset &can = m_controller->fCAN();
        // The format depends on another cell of the same row, so the price base is read for each
        // cell drawn. A row without a price base gives -1 from intOf(), which is not 4, and so
        // displays a rate.
        const bool amount = intOf(can.value(sourceRow, can.fieldIndex(u"idbaseprix"))) == 4;
        return FormatFloat(amount ? AmountFormat : RateFormat, value.toDouble());
    });
    // Greys the default text shown for a null tier, so that it does not look like a tier chosen by
    // the user. Returning nullopt leaves the normal colour.
    m_canauxCells->setColorHook(QStringLiteral("idpalier"),
                                [](int, const Variant &value) -> std::optional<QColor> {
                                    if (value.isNullOrEmpty())
                                        return QColor(112, 112, 112);
                                    return std::nullopt;
                                });
    m_canaux->setRowDragEnabled(true);
    m_canaux->setMultiSelect(true);
    m_canaux->navigator()->setVisibleButtons(
        {grid::GridNavigator::Insert, grid::GridNavigator::Delete, grid::GridNavigator::Post,
         grid::GridNavigator::Cancel, grid::GridNavigator::Refresh});
    const int duplicate = m_canaux->navigator()->addButton(Hint_DuplicateCanal);
    m_canaux->navigator()->button(grid::GridNavigator::StandardCount + duplicate)
        ->setText(QStringLiteral("++"));
    // Insert, Delete and duplicate are carried out by the controller. Post, Cancel and Refresh are
    // left to the grid, unlike on the beneficiaries grid, where Refresh is handled too.
    m_canaux->setNavigatorHandler([this, duplicate](int button, bool &done) {
        if (button == grid::GridNavigator::Insert) {
            m_controller->newChannel();
            done = true;
        } else if (button == grid::GridNavigator::Delete) {
            m_controller->deleteChannel();
            done = true;
        } else if (button == grid::GridNavigator::StandardCount + duplicate) {
            m_controller->duplicateChannel();
            done = true;
        }
    });
    return m_canaux;
}

// Places the reductions by support category on the left, and the two coefficients and the notes of
// the contract on the right. The left side has its own dataset, the right side edits the contract
// row.
QWidget *TFFicheContrat::buildComplements(GlobalTables *tables)
{
    auto *page = new QWidget(m_tabs);
    auto *layout = new QHBoxLayout(page);
    auto *categories = new QGroupBox(Group_Categories, page);
    auto *categoriesLayout = new QVBoxLayout(categories);
    m_categories = makeGrid(categories, m_controller->qLienContratCategorie(),
                            QStringLiteral("vCategories"));
    grid::GridView &view = m_categories->view();
    view.addColumn(editable(QStringLiteral("idcategoriesupport"), Col_Categorie, 180,
                            grid::ColumnKind::Integer));
    view.addColumn(editable(QStringLiteral("idtypedistributeur"), Col_TypeDistrib, 140,
                            grid::ColumnKind::Integer));
    view.addColumn(editable(QStringLiteral("abattement"), Col_Abattement, 90,
                            grid::ColumnKind::Float, QStringLiteral("0.00%")));
    view.addColumn(SheetDrop::column(QStringLiteral("id"), QString(), false));
    view.setKeyField(QStringLiteral("id"));
    // Both lookups come from the shared tables, so without them no delegate is made and the cells
    // show ids.
    if (tables) {
        auto *cells = new SheetGridDelegate(m_categories);
        // The key is spelled id_categoriesupport in the lookup table but idcategoriesupport in the
        // link row; using the same spelling for both would break the match.
        cells->addLookup(QStringLiteral("idcategoriesupport"), &tables->qCategoriesSupports(),
                         QStringLiteral("id_categoriesupport"), {QStringLiteral("libelle")});
        cells->addLookup(QStringLiteral("idtypedistributeur"), &tables->qTypeDistributeur(),
                         QStringLiteral("idtypedistributeur"), {QStringLiteral("libelle")});
    }
    m_categories->navigator()->setVisibleButtons(
        {grid::GridNavigator::Insert, grid::GridNavigator::Delete, grid::GridNavigator::Post,
         grid::GridNavigator::Cancel});
    // A new row is prepared by the controller, while deleting, posting and cancelling remain the
    // grid's own actions.
    m_categories->setNavigatorHandler([this](int button, bool &done) {
        if (button == grid::GridNavigator::Insert) {
            m_controller->newCategorie();
            done = true;
        }
    });
    categoriesLayout->addWidget(m_categories);
    layout->addWidget(categories, 1);

    auto *right = new QVBoxLayout();
    m_coefficients = new grid::PropertyGrid(page);
    m_coefficients->setHeaderWidth(300);
    m_coefficients->addRow(row(QStringLiteral("equivtitre"), Row_EquivTitre, grid::EditorKind::Float,
                               QString(), QStringLiteral("0.00")));
    m_coefficients->addRow(row(QStringLiteral("equivstream"), Row_EquivStream,
                               grid::EditorKind::Float, QString(), QStringLiteral("# ##0.0")));
    SheetLayout::fitRows(m_coefficients);
    right->addWidget(m_coefficients);
    right->addWidget(new QLabel(Label_Notes, page));
    right->addWidget(memo(page, QStringLiteral("notes")), 1);
    layout->addLayout(right, 1);
    return page;
}

// Generates the rows of four advertising campaigns from one pattern. The contract keeps them side
// by side in one record, as six fields per campaign with the number inside the name, so the names
// built here must match the dataset's fields exactly.
QWidget *TFFicheContrat::buildCampagnes()
{
    using grid::EditorKind;
    auto *page = new QWidget(m_tabs);
    auto *layout = new QHBoxLayout(page);
    m_campagnes = new grid::PropertyGrid(page);
    m_campagnes->setHeaderWidth(200);
    for (int n = 1; n <= 4; ++n) {
        const QString category = QString(Cat_Campagne).arg(n);
        const QString cp = QStringLiteral("cp%1").arg(n);
        // For n = 2 this is cp2montantmin, paired by name with cp2montantmax, which is added right
        // after it. The two amounts form the range whose second caption is just "à".
        grid::PropertyRow min =
            row(cp + QStringLiteral("montantmin"), Row_Montant, EditorKind::Money, category, AmountFormat);
        min.pairedWith = cp + QStringLiteral("montantmax");
        m_campagnes->addRow(min);
        m_campagnes->addRow(row(cp + QStringLiteral("montantmax"), Row_MontantMax,
                                EditorKind::Money, category, AmountFormat));
        m_campagnes->addRow(row(cp + QStringLiteral("abatpct"), Col_Abattement, EditorKind::Percent,
                                category, PercentFormat));
        grid::PropertyRow qte =
            row(cp + QStringLiteral("maxqte"), Row_Limites, EditorKind::Integer, category);
        // Pairs the maximum quantity with the maximum reduction in the same way; both are ceilings
        // of the same campaign.
        qte.pairedWith = cp + QStringLiteral("maxabatpct");
        m_campagnes->addRow(qte);
        m_campagnes->addRow(row(cp + QStringLiteral("maxabatpct"), Row_MaxAbat,
                                EditorKind::Percent, category, PercentFormat));
        m_campagnes->addRow(row(cp + QStringLiteral("maxabatpt"), Row_SurPrixTarif,
                                EditorKind::CheckBox, category));
    }
    m_campagnes->setMinimumWidth(760);
    layout->addWidget(m_campagnes, 3);
    auto *right = new QVBoxLayout();
    right->addWidget(new QLabel(Label_Memo, page));
    right->addWidget(memo(page, QStringLiteral("memocontrat")), 1);
    layout->addLayout(right, 1);
    return page;
}

// Builds the page of equivalence coefficients by support type. Adding and removing go through two
// buttons above the grid, which call the controller directly.
QWidget *TFFicheContrat::buildEquivalences(GlobalTables *tables)
{
    auto *page = new QWidget(m_tabs);
    auto *layout = new QVBoxLayout(page);
    auto *toolbar = new QHBoxLayout();
    auto *add = new QToolButton(page);
    add->setText(Button_Ajouter);
    add->setToolTip(Hint_AjouterEq);
    auto *remove = new QToolButton(page);
    remove->setText(Button_Supprimer);
    remove->setToolTip(Hint_SupprimerEq);
    toolbar->addWidget(add);
    toolbar->addWidget(remove);
    toolbar->addWidget(new QLabel(Note_Equivalences, page));
    toolbar->addStretch(1);
    layout->addLayout(toolbar);
    m_equivalences = makeGrid(page, m_controller->fEQ(), QStringLiteral("vEquivalences"));
    grid::GridView &view = m_equivalences->view();
    view.addColumn(editable(QStringLiteral("idtypesupport"), Col_TypeSupport, 200,
                            grid::ColumnKind::Integer));
    view.addColumn(
        editable(QStringLiteral("coeff"), Col_Coefficient, 100, grid::ColumnKind::Float, QStringLiteral("0.##")));
    view.addColumn(SheetDrop::column(QStringLiteral("idequivalence"), QString(), false));
    view.setKeyField(QStringLiteral("idequivalence"));
    // The type column keeps showing ids if there are no shared tables to name them.
    if (tables) {
        auto *cells = new SheetGridDelegate(m_equivalences);
        cells->addLookup(QStringLiteral("idtypesupport"), &tables->qTypesSupports(),
                         QStringLiteral("idtypesupport"), {QStringLiteral("nom")});
    }
    // The navigator would repeat the two buttons of the toolbar, and its Insert and Delete have no
    // handler on this grid.
    m_equivalences->setNavigatorVisible(false);
    layout->addWidget(m_equivalences, 1);
    connect(add, &QToolButton::clicked, this, [this] { m_controller->ajouterEquivalence(); });
    connect(remove, &QToolButton::clicked, this, [this] { m_controller->supprimerEquivalence(); });
    return page;
}

// Builds the list of reserves, one row for each constitution date with its release date and
// amount. These three columns can be typed in, and the grid is returned directly as the tab page.
QWidget *TFFicheContrat::buildProvisions()
{
    m_provisions = makeGrid(m_tabs, m_controller->qProvisions(), QStringLiteral("vProvisions"));
    grid::GridView &view = m_provisions->view();
    view.addColumn(editable(QStringLiteral("datecloture"), Col_DateConstitution, 120,
                            grid::ColumnKind::Date));
    view.addColumn(editable(QStringLiteral("dateliberation"), Col_DateLiberation, 120,
                            grid::ColumnKind::Date));
    view.addColumn(editable(QStringLiteral("montant"), Col_Montant, 110, grid::ColumnKind::Float,
                            QStringLiteral("#,##0.00")));
    view.addColumn(SheetDrop::column(QStringLiteral("idprov"), QString(), false));
    view.setKeyField(QStringLiteral("idprov"));
    m_provisions->navigator()->setVisibleButtons(
        {grid::GridNavigator::Insert, grid::GridNavigator::Delete, grid::GridNavigator::Post,
         grid::GridNavigator::Cancel, grid::GridNavigator::Refresh});
    // Only Insert is taken over, so that the controller prepares the new row; the other four
    // buttons act on the dataset through the grid.
    m_provisions->setNavigatorHandler([this](int button, bool &done) {
        if (button == grid::GridNavigator::Insert) {
            m_controller->newProvision();
            done = true;
        }
    });
    return m_provisions;
}

// Builds the page that links supports to the contract. A row is the link itself, keyed by
// idcasting, so detaching concerns the link while the support is a separate record, opened from
// here by its own id.
QWidget *TFFicheContrat::buildSupports()
{
    auto *page = new QWidget(m_tabs);
    auto *layout = new QVBoxLayout(page);
    auto *toolbar = new QHBoxLayout();
    auto *attach = new QToolButton(page);
    attach->setText(Button_Rattacher);
    attach->setToolTip(Hint_Rattacher);
    auto *detach = new QToolButton(page);
    detach->setText(Button_Detacher);
    detach->setToolTip(Hint_Detacher);
    toolbar->addWidget(attach);
    toolbar->addWidget(detach);
    toolbar->addStretch(1);
    layout->addLayout(toolbar);
    m_castings = makeGrid(page, m_controller->qCast(), QStringLiteral("vCastings"));
    grid::GridView &view = m_castings->view();
    view.addColumn(openButton());
    view.addColumn(editable(QStringLiteral("idsupport"), Col_Support, 260, grid::ColumnKind::Integer));
    // The reference, performer and title counts are built without editable(), since they describe
    // the linked support; the support and its two prorata values are what this page edits.
    view.addColumn(SheetDrop::column(QStringLiteral("ref"), Col_Ref, true, 100));
    view.addColumn(SheetDrop::column(QStringLiteral("interprete"), Col_Interprete, true, 160));
    view.addColumn(editable(QStringLiteral("proratan"), Col_ProrataNum, 140, grid::ColumnKind::Float,
                            QStringLiteral("##0.00")));
    view.addColumn(editable(QStringLiteral("proratad"), Col_ProrataDen, 150, grid::ColumnKind::Float,
                            QStringLiteral("##0.00")));
    view.addColumn(SheetDrop::column(QStringLiteral("nbtitres"), Col_NbTitresTotal, true, 100));
    view.addColumn(
        SheetDrop::column(QStringLiteral("nbtitresrattaches"), Col_NbTitresRattaches, true, 120));
    grid::GridColumn compil = SheetDrop::column(QStringLiteral("iscompil"), Col_Compil, true, 70);
    compil.checkBox = true;
    view.addColumn(compil);
    view.addColumn(SheetDrop::column(QStringLiteral("idcasting"), QString(), false));
    view.addColumn(SheetDrop::column(QStringLiteral("idcontrat"), QString(), false));
    view.setKeyField(QStringLiteral("idcasting"));
    auto *cells = new SheetGridDelegate(m_castings);
    // Names alone may not tell two supports apart, so the lookup also shows the reference, the
    // type and the project.
    cells->addLookup(QStringLiteral("idsupport"), &m_controller->qSup(), QStringLiteral("idsupport"),
                     {QStringLiteral("nom"), QStringLiteral("ref"), QStringLiteral("typesupport"),
                      QStringLiteral("nomprojet")});
    m_castings->setRowDragEnabled(true);
    m_castings->setNavigatorVisible(false);
    // Shared by the row button and the double click. A row outside the dataset is ignored, and the
    // test on the id also stops a row whose support is still empty, since intOf() then gives -1.
    auto openSupport = [this](int sourceRow) {
        db::Dataset &cast = m_controller->qCast();
        if (sourceRow < 0 || sourceRow >= cast.rowCount())
            return;
        const int id = intOf(cast.value(sourceRow, cast.fieldIndex(u"idsupport")));
        if (id > 0)
            OpenRecordSheetByKey(QStringLiteral("idsupport"), Variant(id));
    };
    // The lambda is captured by value because the local openSupport ends with this method, long
    // before a click arrives.
    connect(m_castings, &grid::DataGrid::rowButtonClicked, this,
            [openSupport](int sourceRow, int) { openSupport(sourceRow); });
    connect(m_castings, &grid::DataGrid::rowDoubleClicked, this, openSupport);
    layout->addWidget(m_castings, 1);
    // The work is left to the controller; this page keeps no list of its own, and the grid follows
    // the dataset.
    connect(attach, &QToolButton::clicked, this, [this] { m_controller->rattacher(); });
    connect(detach, &QToolButton::clicked, this, [this] { m_controller->detacher(); });
    return page;
}

// Builds the list of titles linked to the contract. Of its columns only the ratio goes through
// editable(), and the navigator offers no Insert button, so a title cannot be started by typing in
// an empty row.
QWidget *TFFicheContrat::buildTitres()
{
    m_titres = makeGrid(m_tabs, m_controller->qTitreContrat(), QStringLiteral("vTitres"));
    grid::GridView &view = m_titres->view();
    view.addColumn(openButton());
    grid::GridColumn titre = SheetDrop::column(QStringLiteral("idtitre"), Col_Titres, true, 240);
    // The kind is set by hand because this column holds an id but does not go through editable(),
    // which would also open it to typing.
    titre.kind = grid::ColumnKind::Integer;
    view.addColumn(titre);
    view.addColumn(SheetDrop::column(QStringLiteral("interprete"), Col_Interprete, true, 160));
    view.addColumn(SheetDrop::column(QStringLiteral("version"), Col_Version, true, 100));
    view.addColumn(SheetDrop::column(QStringLiteral("isrc"), QStringLiteral("ISRC"), true, 120));
    grid::GridColumn ratio =
        editable(QStringLiteral("ratio"), Col_Ratio, 90, grid::ColumnKind::Float, PercentFormat);
    // The footer adds up the ratios of the listed titles, so two titles at 100% total 200%; it is
    // not an average.
    ratio.footerTotal = grid::TotalKind::Sum;
    view.addColumn(ratio);
    view.addColumn(SheetDrop::column(QStringLiteral("idtitrecontrat"), QString(), false));
    view.addColumn(SheetDrop::column(QStringLiteral("idcontrat"), QString(), false));
    view.setKeyField(QStringLiteral("idtitrecontrat"));
    auto *cells = new SheetGridDelegate(m_titres);
    cells->addLookup(QStringLiteral("idtitre"), &m_controller->qTitres(), QStringLiteral("idtitre"),
                     {QStringLiteral("nom")});
    m_titres->setFooterVisible(true);
    m_titres->setMultiSelect(true);
    m_titres->setRowDragEnabled(true);
    m_titres->navigator()->setVisibleButtons(
        {grid::GridNavigator::Delete, grid::GridNavigator::Post, grid::GridNavigator::Cancel,
         grid::GridNavigator::Refresh});
    const int all = m_titres->navigator()->addButton(Hint_Attribuer100);
    m_titres->navigator()->button(grid::GridNavigator::StandardCount + all)
        ->setText(QStringLiteral("100%"));
    // Refresh and the 100% button are handled by the controller. Delete, Post and Cancel fall
    // through with done unchanged.
    m_titres->setNavigatorHandler([this, all](int button, bool &done) {
        if (button == grid::GridNavigator::Refresh) {
            m_controller->refreshTitres();
            done = true;
        } else if (button == grid::GridNavigator::StandardCount + all) {
            m_controller->attribuer100();
            done = true;
        }
    });
    // The row number comes from a signal and may no longer fit the dataset, so it is checked
    // before the title's id is read from it.
    connect(m_titres, &grid::DataGrid::rowButtonClicked, this, [this](int sourceRow, int) {
        db::Dataset &titres = m_controller->qTitreContrat();
        if (sourceRow >= 0 && sourceRow < titres.rowCount())
            OpenRecordSheetByKey(QStringLiteral("idtitre"),
                                 titres.value(sourceRow, titres.fieldIndex(u"idtitre")));
    });
    return m_titres;
}

// Handles rows dropped on one of the grids. The controller receives the rows and the copy flag but
// not the grid, so the effect depends on what was dragged and not on where it landed.
void TFFicheContrat::dropOn(grid::DataGrid *grid, const grid::RowsPayload &payload, bool copy)
{
    if (!m_controller->acceptsDrop(payload))
        return;
    // Blocks input on the target grid while the controller changes the data. A refused payload has
    // already returned above, so it does not make the grid flicker.
    grid->setEnabled(false);
    m_controller->drop(payload, copy);
    grid->setEnabled(true);
    updateState();
}

// Asks the controller whether the page may be shown and returns the answer through Allow. It is
// called both for a user's click, after the tab has changed, and by showSheetTab(), before it
// changes.
void TFFicheContrat::lgOngletsTabChanging(QObject *sender, int ANewTabIndex, bool &Allow)
{
    Q_UNUSED(sender);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Override cursors are stacked by Qt, so each one set must be restored exactly once. The catch
    // does this before passing the error on; otherwise the wait cursor would stay over the whole
    // application.
    try {
        Allow = m_controller->tabChanging(ANewTabIndex);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

// Changes page on behalf of the code. An index outside the tabs is ignored, and the controller can
// refuse, in which case the current page is kept without having flickered.
void TFFicheContrat::showSheetTab(int index)
{
    if (index < 0 || index >= m_tabs->count())
        return;
    bool allow = true;
    lgOngletsTabChanging(nullptr, index, allow);
    if (!allow)
        return;
    // Permission has already been given, so the flag keeps the currentChanged handler from asking
    // a second time. As that handler then returns early, m_currentTab has to be updated here.
    m_loading = true;
    m_tabs->setCurrentIndex(index);
    m_loading = false;
    m_currentTab = index;
}

// Copies the current contract row to the name field and the window title, then refreshes the
// enabled state. Without an open dataset or a current row the name is emptied.
void TFFicheContrat::loadRecord()
{
    m_loading = true;
    db::Dataset &contrats = m_controller->qContrats();
    const bool hasRow = contrats.isOpen() && contrats.currentRow() >= 0;
    const QString numero = hasRow ? SheetDrop::text(contrats.value(u"numero")) : QString();
    // Typing a letter changes the row, and that signal leads back here with the same text. Setting
    // it again would move the cursor to the end on each keystroke, so the field is left alone when
    // nothing differs.
    if (m_numero->text() != numero)
        m_numero->setText(numero);
    m_loading = false;
    setWindowTitle(m_controller->caption());
    updateState();
}

// Derives what can be used from two facts: whether there is a current row and whether the contract
// is still being created. During creation only the name and the general properties are open; the
// tiers, the beneficiaries and the other tabs wait until isCreation() is false.
void TFFicheContrat::updateState()
{
    db::Dataset &contrats = m_controller->qContrats();
    const bool hasRow = contrats.isOpen() && contrats.currentRow() >= 0;
    const bool creation = m_controller->isCreation();
    m_numero->setEnabled(hasRow);
    m_general->setEnabled(hasRow);
    // Starts at 1 because the general page must stay reachable, being the place where a new
    // contract is filled in.
    for (int tab = 1; tab < m_tabs->count(); ++tab)
        m_tabs->setTabEnabled(tab, hasRow && !creation);
    m_beneficiaires->setEnabled(hasRow && !creation);
    m_paliers->setEnabled(hasRow && !creation);
    for (grid::PropertyGrid *tier : {m_rates, m_qteLimits, m_amountLimits})
        tier->setEnabled(hasRow && !creation);
    m_save->setText(creation ? Button_Create : Button_Save);
    const int id = m_controller->idcontrat();
    // A negative id belongs to a contract without a number yet and leaves the label blank; 0 would
    // be displayed.
    m_id->setText(id >= 0 ? QString::number(id) : QString());
}

// The two limit grids share one place in the layout, and the opposite conditions guarantee that
// exactly one of them is shown.
void TFFicheContrat::showTierLimits()
{
    const bool amounts = m_controller->tierOnAmounts();
    m_qteLimits->setVisible(!amounts);
    m_amountLimits->setVisible(amounts);
}

// Answers for a drag over the sheet as a whole. Data that cannot be read as grid rows gives an
// empty optional, and the && then stops before it is dereferenced; the second parameter is not
// used.
bool TFFicheContrat::acceptsDrop(const QMimeData *data, QObject *) const
{
    const std::optional<grid::RowsPayload> payload = grid::RowsPayload::fromMimeData(data);
    return payload && m_controller->acceptsDrop(*payload);
}

// Does the same work as dropOn() but starts from raw mime data, so it decodes the rows itself and
// asks at drop time whether a copy is wanted.
void TFFicheContrat::handleDrop(const QMimeData *data, QObject *)
{
    const std::optional<grid::RowsPayload> payload = grid::RowsPayload::fromMimeData(data);
    if (!payload)
        return;
    m_controller->drop(*payload, grid::RowsPayload::copyRequested());
    updateState();
}

// Lets the sheet close at once after Valider or Annuler, and otherwise lets the controller ask
// first, for example when the window frame is used. Ignoring the event keeps the sheet open and so
// also prevents its deletion.
void TFFicheContrat::closeEvent(QCloseEvent *event)
{
    const bool byCommand = m_closingByCommand;
    // Cleared as soon as it has been read, so that one command excuses one close and a later
    // attempt is confirmed again.
    m_closingByCommand = false;
    if (!byCommand && !m_controller->confirmClose()) {
        event->ignore();
        return;
    }
    event->accept();
}
