/*
 * Builds and drives the editing window of one beneficiary: name and comment on top, four tabs of
 * property rows and grids, then the save, cancel and validate buttons. The controller supplies the
 * datasets and carries out the commands, while the code here lays out widgets, ties them to those
 * datasets and passes clicks on. The tab builders register their grids through makeGrid, and the
 * constructor attaches the row sources once all tabs exist. Changes in the beneficiary dataset
 * come back through loadRecord and updateState, which refill the header fields and enable what the
 * record's state allows. Two flags steer this: m_loading marks a refill, and m_closingByCommand
 * lets a button close the window without the usual confirmation.
 */
#include "catalogue/tffichebeneficiaire.h"

#include "catalogue/sheetdrop.h"
#include "catalogue/sheetgriddelegate.h"
#include "catalogue/sheetlayout.h"
#include "catalogue/tfficheannuaire.h"

#include "core/windowregistry.h"

#include "platform/grid/datagrid.h"
#include "platform/grid/datasetrowsource.h"
#include "platform/grid/propertygrid.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"
#include "platform/value/datetext.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The identifier is also the end of the resource key: RS(Label_Nom, "Nom") declares Label_Nom with
// the key "@FFicheBeneficiaire.Label_Nom". Renaming a constant therefore changes the key its text
// is looked up by.
#define RS(item, french) const ui::ResourceString item("@FFicheBeneficiaire." #item, french)
RS(Label_Nom, "Nom");
RS(Label_Commentaire, "Commentaire");
RS(Tab_Coordonnees, "Coordonnées");
RS(Tab_Contrats, "Contrats");
RS(Tab_Soldes, "Soldes");
RS(Tab_Mvts, "Mouvements financiers");
RS(Button_Save, "Enregistrer sans fermer");
RS(Button_Cancel, "Annuler");
RS(Button_Val, "Valider");
RS(Group_Annuaire, "Fiches annuaire");
RS(Col_FichesLiees, "Fiches liées");
RS(Col_Principal, "Principal");
RS(Hint_Main, "Définir la fiche annuaire principale");
RS(Hint_NewEntry, "Créer une nouvelle fiche annuaire");
RS(Hint_Open, "Ouvrir la fiche");
RS(Group_Adresse, "Adresse");
RS(Row_Pseudo, "Pseudo");
RS(Row_Artiste, "Artiste lié");
RS(Group_Decompte, "Décompte");
RS(Row_Charges, "Calculer cotisations sociales");
RS(Row_Tva, "Calculer TVA");
RS(Hint_Tva, "Si coché, Mirvo calcule une TVA à 20% pour les sociétés, à 10% pour les personnes "
             "physiques.");
RS(Row_Periodicite, "Périodicité");
RS(Hint_Periodicite, "Nombre de mois entre 2 décomptes");
RS(Row_NumeroComptable, "Numéro comptable");
RS(Row_Objet, "Objet");
RS(Col_XCollat, "X-Collat");
RS(Col_Contrat, "Contrat");
RS(Col_Tri, "Tri");
RS(Hint_Tri, "Ordre de tri");
RS(Col_Actif, "Actif");
RS(Hint_Refresh, "Actualiser la liste");
RS(Hint_DuplicateContract, "Dupliquer ce contrat");
RS(Col_Solde, "Solde");
RS(Col_DateCloture, "Date clôture");
RS(Button_Ajouter, "Ajouter");
RS(Button_Supprimer, "Supprimer");
RS(Button_Dupliquer, "Dupliquer");
RS(Hint_AjouterMvt, "Ajouter un mouvement financier pour ce bénéficiaire");
RS(Hint_SupprimerMvt, "Supprimer ce mouvement financier");
RS(Col_DateOpe, "Date opération");
RS(Col_Periode, "Période");
RS(Col_Libelle, "Libellé");
RS(Col_Montant, "Montant");
RS(Col_Tva, "Tva");
RS(Col_Net, "Net");
RS(Col_Masquer, "Masquer");
RS(Hint_Masquer, "Masquer le nom du contrat sur le décompte");
#undef RS

// Sets only the fields that plain rows need. A lookup row must still be given its source, key and
// shown fields by the caller, as the artist row is.
grid::PropertyRow row(const QString &name, const QString &caption,
                      grid::EditorKind kind = grid::EditorKind::Text,
                      const QString &hint = QString())
{
    grid::PropertyRow r;
    r.name = name;
    r.caption = caption;
    r.editor = kind;
    r.hint = hint;
    return r;
}

// Starts from the common sheet column and opens it for typing. Columns made directly with
// SheetDrop::column, such as ismain and isactive, do not pass through here and keep the settings
// they get there.
grid::GridColumn editable(const QString &field, const QString &caption, int width,
                          grid::ColumnKind kind = grid::ColumnKind::Auto,
                          const QString &format = QString())
{
    grid::GridColumn c = SheetDrop::column(field, caption, true, width);
    c.readOnly = false;
    c.kind = kind;
    c.displayFormat = format;
    return c;
}

// One button per row, which reports through the grid's rowButtonClicked signal. The handlers leave
// the button number unnamed because there is only one to tell apart.
grid::GridColumn openButton()
{
    grid::GridColumn c = SheetDrop::column(QStringLiteral("open"), QStringLiteral(" "), true, 28);
    c.kind = grid::ColumnKind::Buttons;
    c.buttons = {grid::RowButton{
        QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView), Hint_Open}};
    return c;
}

// A date typed that does not read becomes today.
QString dateOrToday(const QString &typed)
{
    // Blank input goes through untouched, so emptying a date cell does not put today's date in it.
    if (typed.trimmed().isEmpty())
        return typed;
    // Only the success of the reading matters here. The parsed date is dropped and the text is
    // returned exactly as typed.
    DateTime date;
    if (TryStrToDate(typed, date))
        return typed;
    // Reached with text such as "abc", which is replaced by the current date written as text.
    return DateToStr(DateTime::fromDate(QDate::currentDate()));
}

} // namespace

// The environment must carry a connection and a notifier, since both pointers are dereferenced
// before the body runs. A negative idbeneficiaire stands for a new beneficiary. The order of the
// steps matters: open the record, build the tabs, attach the row sources, connect the signals,
// then fill the fields.
TFFicheBeneficiaire::TFFicheBeneficiaire(const SheetEnvironment &environment, int idbeneficiaire,
                                         QWidget *parent)
    : QWidget(parent)
    , m_environment(environment)
    , m_notifier(*environment.notifier)
    , m_controller(new FicheBeneficiaireController(*environment.connection, *environment.notifier,
                                                   this))
{
    setObjectName(QStringLiteral("FFicheBeneficiaire"));
    // An accepted close destroys the window together with its children, so pointers to it must not
    // be used afterwards. A close refused in closeEvent leaves it alive.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout();
    top->addWidget(new QLabel(Label_Nom, this));
    m_nom = new QLineEdit(this);
    m_nom->setObjectName(QStringLiteral("ENom"));
    m_nom->setMaxLength(100);
    QFont bigger = m_nom->font();
    bigger.setBold(true);
    // Scales the default size instead of fixing one, so the name follows the application font: 10
    // points become 13.
    bigger.setPointSizeF(bigger.pointSizeF() * 1.3);
    m_nom->setFont(bigger);
    top->addWidget(m_nom, 2);
    top->addWidget(new QLabel(Label_Commentaire, this));
    m_comment = new QLineEdit(this);
    m_comment->setMaxLength(200);
    top->addWidget(m_comment, 1);
    layout->addLayout(top);

    // A failure is shown and construction goes on with a dataset that may not be open. This is why
    // loadRecord and updateState test isOpen before they look at the current row.
    try {
        m_controller->open(idbeneficiaire);
    } catch (const std::exception &e) {
        m_notifier.showError(QString::fromUtf8(e.what()));
    }
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("pc"));
    // Tab positions are handed as they are to the controller's tabChanged and come back from it
    // through showTab, so the order of these four calls must agree with the controller's own
    // numbering.
    m_tabs->addTab(buildCoordonnees(), Tab_Coordonnees);
    m_tabs->addTab(buildContrats(), Tab_Contrats);
    m_tabs->addTab(buildSoldes(), Tab_Soldes);
    m_tabs->addTab(buildMvts(), Tab_Mvts);
    layout->addWidget(m_tabs, 1);
    // By now each grid has its columns, key field and grouping, so the rows arrive in a finished
    // view. A grid registered after this loop would stay without a source.
    for (const auto &[grid, dataset] : m_sources)
        grid->setSource(new grid::DatasetRowSource(dataset, grid));

    auto *buttons = new QHBoxLayout();
    m_save = new QPushButton(Button_Save, this);
    m_id = new QLabel(this);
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

    connect(m_save, &QPushButton::clicked, this, [this] { m_controller->save(); });
    // A false result from valider keeps the window open with the user's input. On success the flag
    // has to be set before close, because close runs closeEvent before it returns.
    connect(m_val, &QPushButton::clicked, this, [this] {
        if (m_controller->valider()) {
            m_closingByCommand = true;
            close();
        }
    });
    // The controller cancels first, then the flag lets the window go without asking for a
    // confirmation the user has already given by the click.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_controller->annuler();
        m_closingByCommand = true;
        close();
    });
    // The first edit of an empty sheet starts a new beneficiary.
    auto editField = [this](const QString &field, const QString &value) {
        // A refill must not be taken for typing, and when no record can be provided the edit is
        // dropped without touching the dataset.
        if (m_loading || !m_controller->ensureRecord())
            return;
        // Clearing a field stores null, not an empty text, so a name typed and then erased leaves
        // no value behind.
        m_controller->qBenef().setValue(field, value.isEmpty() ? Variant() : Variant(value));
    };
    // textEdited fires for typing but not for setText, so the refills made by loadRecord do not
    // write back into the dataset.
    connect(m_nom, &QLineEdit::textEdited, this,
            [editField](const QString &value) { editField(QStringLiteral("nom"), value); });
    connect(m_comment, &QLineEdit::textEdited, this, [editField](const QString &value) {
        editField(QStringLiteral("comment_short"), value);
    });
    // Connected after the tabs were added, because adding the first one already changes the
    // current index and would call the controller too early. The wait cursor covers whatever work
    // the controller does for the tab.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_controller->tabChanged(index);
        QApplication::restoreOverrideCursor();
    });

    db::Dataset &benef = m_controller->qBenef();
    // A state change only affects what is enabled. The four signals below can change the values
    // shown, so they go to loadRecord, which ends by calling updateState itself.
    connect(&benef, &db::Dataset::stateChanged, this, &TFFicheBeneficiaire::updateState);
    connect(&benef, &db::Dataset::reset, this, &TFFicheBeneficiaire::loadRecord);
    connect(&benef, &db::Dataset::currentRowChanged, this, &TFFicheBeneficiaire::loadRecord);
    connect(&benef, &db::Dataset::rowInserted, this, &TFFicheBeneficiaire::loadRecord);
    connect(&benef, &db::Dataset::rowChanged, this, &TFFicheBeneficiaire::loadRecord);
    // These two callbacks let the controller switch tabs and raise the window while it knows
    // nothing of the widgets.
    m_controller->sheet().showTab = [this](int tab) { m_tabs->setCurrentIndex(tab); };
    m_controller->sheet().bringToFront = [this] {
        raise();
        activateWindow();
    };
    // The property grids were collected while the first tab was built. All of them edit the same
    // beneficiary row, so one loop binds them and routes their errors to the notifier.
    for (grid::PropertyGrid *properties : m_properties) {
        properties->bind(&benef);
        connect(properties, &grid::PropertyGrid::errorOccurred, this,
                [this](const QString &message) { m_notifier.showError(message); });
    }
    // The dataset was opened before its signals were connected, so the first fill has to be asked
    // for here.
    loadRecord();
    m_tabs->setCurrentIndex(FicheBeneficiaireController::TabCoordonnees);
    // A new beneficiary starts with its name.
    if (idbeneficiaire < 0)
        m_nom->setFocus();
    // The object name set at the top of the constructor is passed as the name for the placement.
    // It is the same for every beneficiary, and it must be set before this call.
    SheetDrop::keepPlacement(this, objectName());
}

TFFicheBeneficiaire::~TFFicheBeneficiaire() = default;

// Returns the sheet that openDirectoryEntry or creerFicheAnnuaire put on screen last. A creation
// refused by the controller leaves the previous value in place.
TFFicheAnnuaire *TFFicheBeneficiaire::lastDirectorySheet() const
{
    return m_lastDirectory;
}

// The tab builders get their grids here so that each one is editable, reports its errors through
// the notifier and is listed for the constructor. The dataset is kept by address and must outlive
// the grid.
grid::DataGrid *TFFicheBeneficiaire::makeGrid(QWidget *parent, db::Dataset &dataset,
                                              const QString &name)
{
    auto *grid = new grid::DataGrid(parent);
    grid->setObjectName(name);
    grid->setEditable(true);
    // Only the pair is noted at this point. The source is attached later, once the caller has
    // added its columns.
    m_sources.append({grid, &dataset});
    connect(grid, &grid::DataGrid::errorOccurred, this,
            [this](const QString &message) { m_notifier.showError(message); });
    return grid;
}

// Puts the linked directory entries on the left and the beneficiary's own properties on the right.
// The two halves follow different rules in updateState: the links need a saved beneficiary, the
// properties only a current row.
QWidget *TFFicheBeneficiaire::buildCoordonnees()
{
    using grid::EditorKind;
    auto *page = new QWidget(m_tabs);
    auto *layout = new QHBoxLayout(page);
    auto *entries = new QGroupBox(Group_Annuaire, page);
    auto *entriesLayout = new QVBoxLayout(entries);
    m_annuaire = makeGrid(entries, m_controller->qLiensBenefsAnnuaire(), QStringLiteral("vAnnuaire"));
    grid::GridView &view = m_annuaire->view();
    view.addColumn(editable(QStringLiteral("idannuaire"), Col_FichesLiees, 260,
                            grid::ColumnKind::Integer));
    // Built without editable, since the main entry is chosen with the star button, which goes
    // through definirPrincipale.
    grid::GridColumn main = SheetDrop::column(QStringLiteral("ismain"), Col_Principal, true, 70);
    main.checkBox = true;
    view.addColumn(main);
    view.addColumn(openButton());
    // Carries no caption and is there to supply the row key named on the next line.
    view.addColumn(SheetDrop::column(QStringLiteral("idlienbenefannuaire"), QString(), false));
    view.setKeyField(QStringLiteral("idlienbenefannuaire"));
    // The cell holds the number idannuaire, while the delegate looks it up in qluAnnuaire and
    // shows the matching fullname.
    auto *cells = new SheetGridDelegate(m_annuaire);
    cells->addLookup(QStringLiteral("idannuaire"), &m_controller->qluAnnuaire(),
                     QStringLiteral("idannuaire"), {QStringLiteral("fullname")});
    grid::GridNavigator *navigator = m_annuaire->navigator();
    navigator->setVisibleButtons({grid::GridNavigator::Insert, grid::GridNavigator::Delete,
                                  grid::GridNavigator::Post, grid::GridNavigator::Cancel,
                                  grid::GridNavigator::Refresh});
    navigator->setInfoFormat(QStringLiteral("[RecordIndex] / [RecordCount]"));
    // addButton returns a position among the added buttons, whereas the navigator numbers those
    // after its standard ones. A returned 0 therefore means button StandardCount + 0, both when
    // setting its text and in the handler below.
    m_mainButton = navigator->addButton(Hint_Main);
    navigator->button(grid::GridNavigator::StandardCount + m_mainButton)->setText(QStringLiteral("★"));
    m_newEntryButton = navigator->addButton(Hint_NewEntry);
    navigator->button(grid::GridNavigator::StandardCount + m_newEntryButton)
        ->setText(QStringLiteral("✚"));
    // Setting done tells the grid that the click has been dealt with. Insert and Refresh are taken
    // over by the controller, while Delete, Post and Cancel reach the last branch and are left to
    // the grid.
    m_annuaire->setNavigatorHandler([this](int button, bool &done) {
        done = true;
        if (button == grid::GridNavigator::Insert)
            m_controller->newLienAnnuaire();
        else if (button == grid::GridNavigator::Refresh)
            m_controller->refreshLiensAnnuaire();
        else if (button == grid::GridNavigator::StandardCount + m_mainButton)
            m_controller->definirPrincipale();
        else if (button == grid::GridNavigator::StandardCount + m_newEntryButton)
            creerFicheAnnuaire();
        else
            done = false;
    });
    connect(m_annuaire, &grid::DataGrid::rowButtonClicked, this, [this](int sourceRow, int) {
        db::Dataset &links = m_controller->qLiensBenefsAnnuaire();
        // The row number comes from the grid, so it is checked against the dataset before it is
        // used to read a value.
        if (sourceRow < 0 || sourceRow >= links.rowCount())
            return;
        const Variant id = links.value(sourceRow, links.fieldIndex(u"idannuaire"));
        // A link row without a chosen entry has no number, so there is no sheet to open for it.
        if (!id.isNullOrEmpty())
            openDirectoryEntry(id.toInt());
    });
    entriesLayout->addWidget(m_annuaire);
    layout->addWidget(entries, 1);

    auto *right = new QVBoxLayout();
    // Makes one titled box of property rows. Adding the grid to m_properties is what gets it bound
    // by the constructor and switched on and off by updateState.
    auto properties = [this, page](const QString &caption,
                                   std::initializer_list<grid::PropertyRow> rows) {
        auto *box = new QGroupBox(caption, page);
        auto *boxLayout = new QVBoxLayout(box);
        auto *grid = new grid::PropertyGrid(box);
        grid->setHeaderWidth(220);
        for (const grid::PropertyRow &r : rows)
            grid->addRow(r);
        // Has to come after the rows are added, because the height depends on them.
        SheetLayout::fitRows(grid);
        m_properties.append(grid);
        boxLayout->addWidget(grid);
        return box;
    };
    // The row stores idad in the beneficiary and shows nomcomplet from the artist list, which it
    // reads through a row source of its own.
    grid::PropertyRow artiste = row(QStringLiteral("idad"), Row_Artiste, EditorKind::Lookup);
    artiste.lookupSource = new grid::DatasetRowSource(&m_controller->qArtists(), this);
    artiste.lookupKey = QStringLiteral("idad");
    artiste.lookupFields = {QStringLiteral("nomcomplet")};
    right->addWidget(
        properties(Group_Adresse, {row(QStringLiteral("pseudo"), Row_Pseudo), artiste}));
    right->addWidget(properties(
        Group_Decompte,
        {row(QStringLiteral("calcchargessociales"), Row_Charges, EditorKind::CheckBox),
         row(QStringLiteral("calctva"), Row_Tva, EditorKind::CheckBox, Hint_Tva),
         row(QStringLiteral("periodicity"), Row_Periodicite, EditorKind::Integer, Hint_Periodicite),
         row(QStringLiteral("numerocomptable"), Row_NumeroComptable),
         row(QStringLiteral("objetdecompte"), Row_Objet)}));
    right->addStretch(1);
    layout->addLayout(right, 1);
    return page;
}

// The grid itself serves as the tab page here, as its commands sit in the navigator and no
// separate toolbar is needed.
QWidget *TFFicheBeneficiaire::buildContrats()
{
    m_contrats = makeGrid(m_tabs, m_controller->qLienContratBenef(), QStringLiteral("vContrats"));
    grid::GridView &view = m_contrats->view();
    view.addColumn(openButton());
    // The text of this column comes from the hook set further down, which finds it in the contract
    // list.
    grid::GridColumn xcollat = SheetDrop::column(QStringLiteral("xcollat"), Col_XCollat, true, 70);
    view.addColumn(xcollat);
    view.addColumn(editable(QStringLiteral("idcontrat"), Col_Contrat, 200, grid::ColumnKind::Integer));
    for (const auto &[field, caption] :
         {std::pair{"proratan", "Prorata N"}, std::pair{"proratad", "Prorata D"}})
        view.addColumn(editable(QString::fromLatin1(field), QString::fromLatin1(caption), 90,
                                grid::ColumnKind::Float, QStringLiteral(",0.00")));
    grid::GridColumn tri = editable(QStringLiteral("sortorder"), Col_Tri, 60, grid::ColumnKind::Text);
    tri.hint = Hint_Tri;
    view.addColumn(tri);
    grid::GridColumn actif = SheetDrop::column(QStringLiteral("isactive"), Col_Actif, true, 60);
    actif.checkBox = true;
    view.addColumn(actif);
    view.addColumn(SheetDrop::column(QStringLiteral("idliencontratbenef"), QString(), false));
    view.setKeyField(QStringLiteral("idliencontratbenef"));
    auto *cells = new SheetGridDelegate(m_contrats);
    cells->addLookup(QStringLiteral("idcontrat"), &m_controller->qContrats(),
                     QStringLiteral("idcontrat"), {QStringLiteral("numero")});
    // The contract's letter for cross-collateralisation, beside its number.
    cells->setTextHook(QStringLiteral("xcollat"), [this](int sourceRow, const Variant &)
                                                      -> std::optional<QString> {
        db::Dataset &links = m_controller->qLienContratBenef();
        db::Dataset &contrats = m_controller->qContrats();
        // Answers with an empty text, not an absent one, when the row is out of range or the
        // contract list is not open. The end of the hook does the same when no contract matches.
        if (sourceRow < 0 || sourceRow >= links.rowCount() || !contrats.isOpen())
            return QString();
        const Variant id = links.value(sourceRow, links.fieldIndex(u"idcontrat"));
        const int key = contrats.fieldIndex(u"idcontrat");
        const int lettrage = contrats.fieldIndex(u"lettrage");
        // Searches the contracts one by one for each cell asked for: a link with idcontrat 12
        // shows the lettrage of the contract row whose idcontrat is 12. The field positions are
        // found once, before the loop, to keep the search short.
        for (int row = 0; row < contrats.rowCount(); ++row) {
            if (contrats.value(row, key) == id)
                return SheetDrop::text(contrats.value(row, lettrage));
        }
        return QString();
    });
    m_contrats->setMultiSelect(true);
    m_contrats->setDeleteConfirmation(QString());
    grid::GridNavigator *navigator = m_contrats->navigator();
    navigator->setVisibleButtons({grid::GridNavigator::Insert, grid::GridNavigator::Delete,
                                  grid::GridNavigator::Post, grid::GridNavigator::Cancel,
                                  grid::GridNavigator::Refresh});
    navigator->setButtonHint(grid::GridNavigator::Refresh, Hint_Refresh);
    m_duplicateButton = navigator->addButton(Hint_DuplicateContract);
    navigator->button(grid::GridNavigator::StandardCount + m_duplicateButton)
        ->setText(QStringLiteral("++"));
    m_contrats->setNavigatorHandler([this](int button, bool &done) {
        done = true;
        if (button == grid::GridNavigator::Insert)
            m_controller->newLienContrat();
        else if (button == grid::GridNavigator::Refresh)
            m_controller->refreshContrats();
        else if (button == grid::GridNavigator::StandardCount + m_duplicateButton)
            m_controller->dupliquerContrat();
        else
            done = false;
    });
    // The sheet is opened by the name and value of the key, so this window needs no knowledge of
    // the contract sheet's class. A row number outside the dataset is ignored.
    connect(m_contrats, &grid::DataGrid::rowButtonClicked, this, [this](int sourceRow, int) {
        db::Dataset &links = m_controller->qLienContratBenef();
        if (sourceRow >= 0 && sourceRow < links.rowCount())
            OpenRecordSheetByKey(QStringLiteral("idcontrat"),
                                 links.value(sourceRow, links.fieldIndex(u"idcontrat")));
    });
    return m_contrats;
}

// Adding and removing go through the toolbar to the controller, which is why the grid's navigator
// is hidden below.
QWidget *TFFicheBeneficiaire::buildSoldes()
{
    auto *page = new QWidget(m_tabs);
    auto *layout = new QVBoxLayout(page);
    auto *toolbar = new QHBoxLayout();
    auto *add = new QToolButton(page);
    add->setText(Button_Ajouter);
    auto *remove = new QToolButton(page);
    remove->setText(Button_Supprimer);
    toolbar->addWidget(add);
    toolbar->addWidget(remove);
    toolbar->addStretch(1);
    layout->addLayout(toolbar);
    m_soldes = makeGrid(page, m_controller->TBenefContrats(), QStringLiteral("vSoldes"));
    grid::GridView &view = m_soldes->view();
    view.addColumn(editable(QStringLiteral("idcontrat"), Col_Contrat, 200, grid::ColumnKind::Integer));
    grid::GridColumn solde =
        editable(QStringLiteral("solde"), Col_Solde, 110, grid::ColumnKind::Float, QStringLiteral("# ##0.00"));
    // Amounts of 100.00 and -30.00 give 70.00 in the footer, which shows only because
    // setFooterVisible is called further down.
    solde.footerTotal = grid::TotalKind::Sum;
    view.addColumn(solde);
    view.addColumn(editable(QStringLiteral("datecloture"), Col_DateCloture, 110, grid::ColumnKind::Date));
    view.addColumn(SheetDrop::column(QStringLiteral("idsoldebenef"), QString(), false));
    view.setKeyField(QStringLiteral("idsoldebenef"));
    auto *cells = new SheetGridDelegate(m_soldes);
    // Contract numbers are read from ql_contrats here and on the movements tab, whereas the
    // contracts tab and its letter column use qContrats.
    cells->addLookup(QStringLiteral("idcontrat"), &m_controller->ql_contrats(),
                     QStringLiteral("idcontrat"), {QStringLiteral("numero")});
    m_soldes->setFooterVisible(true);
    m_soldes->setNavigatorVisible(false);
    layout->addWidget(m_soldes, 1);
    connect(add, &QToolButton::clicked, this, [this] { m_controller->ajouterSolde(); });
    connect(remove, &QToolButton::clicked, this, [this] { m_controller->supprimerSolde(); });
    return page;
}

// Lists the financial movements grouped by contract, with a total for each group and one for the
// whole grid. The toolbar again takes the place of the navigator.
QWidget *TFFicheBeneficiaire::buildMvts()
{
    auto *page = new QWidget(m_tabs);
    auto *layout = new QVBoxLayout(page);
    auto *toolbar = new QHBoxLayout();
    auto tool = [page, toolbar](const QString &text, const QString &hint) {
        auto *button = new QToolButton(page);
        button->setText(text);
        button->setToolTip(hint);
        toolbar->addWidget(button);
        return button;
    };
    QToolButton *add = tool(Button_Ajouter, Hint_AjouterMvt);
    QToolButton *remove = tool(Button_Supprimer, Hint_SupprimerMvt);
    m_duplicateMvt = tool(Button_Dupliquer, QString());
    toolbar->addStretch(1);
    layout->addLayout(toolbar);
    m_mvts = makeGrid(page, m_controller->qMVTS(), QStringLiteral("vMvts"));
    grid::GridView &view = m_mvts->view();
    view.addColumn(editable(QStringLiteral("dateope"), Col_DateOpe, 110, grid::ColumnKind::Date));
    view.addColumn(editable(QStringLiteral("dateetat"), Col_Periode, 110, grid::ColumnKind::Date));
    view.addColumn(editable(QStringLiteral("idcontrat"), Col_Contrat, 160, grid::ColumnKind::Integer));
    view.addColumn(editable(QStringLiteral("libelle"), Col_Libelle, 260, grid::ColumnKind::Text));
    grid::GridColumn montant = editable(QStringLiteral("montant"), Col_Montant, 110,
                                        grid::ColumnKind::Float, QStringLiteral("# ##0.00"));
    montant.footerTotal = grid::TotalKind::Sum;
    view.addColumn(montant);
    // The three check box columns differ only in field, caption and hint, where a null hint means
    // none. The casts on nullptr are needed because the entries of a braced list must share one
    // tuple type, and a bare nullptr would have a type of its own.
    for (const auto &[field, caption, hint] :
         {std::tuple{"tva", &Col_Tva, (const ui::ResourceString *)nullptr},
          std::tuple{"isnet", &Col_Net, (const ui::ResourceString *)nullptr},
          std::tuple{"hidectrnameonstatement", &Col_Masquer, &Hint_Masquer}}) {
        grid::GridColumn c = editable(QString::fromLatin1(field), *caption, 70,
                                      grid::ColumnKind::Boolean);
        c.checkBox = true;
        if (hint)
            c.hint = *hint;
        view.addColumn(c);
    }
    view.addColumn(SheetDrop::column(QStringLiteral("idmvtfin"), QString(), false));
    view.setKeyField(QStringLiteral("idmvtfin"));
    // With 100 and 50 on one contract and 30 on another, the groups show 150 and 30 and the footer
    // 180.
    view.setGroupFields({QStringLiteral("idcontrat")});
    view.addGroupTotal(QStringLiteral("montant"), grid::TotalKind::Sum);
    m_mvtsCells = new SheetGridDelegate(m_mvts);
    m_mvtsCells->addLookup(QStringLiteral("idcontrat"), &m_controller->ql_contrats(),
                           QStringLiteral("idcontrat"), {QStringLiteral("numero")});
    // Both date columns pass typed text through dateOrToday, so unreadable input gives today's
    // date and a blank stays blank.
    for (const char *date : {"dateope", "dateetat"})
        m_mvtsCells->setInputHook(QString::fromLatin1(date), dateOrToday);
    m_mvts->setGroupsAlwaysExpanded(true);
    m_mvts->setGroupTotalsVisible(true);
    m_mvts->setFooterVisible(true);
    m_mvts->setNavigatorVisible(false);
    layout->addWidget(m_mvts, 1);
    // The focus moves from the button to the grid so that the user can go on with the keyboard in
    // the new movement.
    connect(add, &QToolButton::clicked, this, [this] {
        m_controller->ajouterMouvement();
        m_mvts->setFocus();
    });
    connect(remove, &QToolButton::clicked, this, [this] { m_controller->supprimerMouvement(); });
    connect(m_duplicateMvt, &QToolButton::clicked, this,
            [this] { m_controller->dupliquerMouvement(); });
    return page;
}

// Builds a new sheet at each call, with no search for one already open on the same entry. The
// sheet works on this window's connection and notifier, so both must outlive it.
void TFFicheBeneficiaire::openDirectoryEntry(int idannuaire)
{
    auto *sheet = new TFFicheAnnuaire(nullptr, idannuaire, false, true, false,
                                      *m_environment.connection, &m_notifier);
    // With a registered host the sheet is shown inside it, otherwise it becomes a window of its
    // own, which is possible because it was built without a parent.
    if (ChildWindowHost *host = WindowRegistry::instance().host())
        host->showChild(sheet);
    else
        sheet->show();
    m_lastDirectory = sheet;
}

// Asks the controller before building anything, then lets it prepare the new entry through the
// sheet's own controller. The sheet appears only when both steps succeed.
void TFFicheBeneficiaire::creerFicheAnnuaire()
{
    if (!m_controller->canCreateFicheAnnuaire())
        return;
    // The number -1 stands for an entry that does not exist yet.
    auto *sheet = new TFFicheAnnuaire(nullptr, -1, false, true, false, *m_environment.connection,
                                      &m_notifier);
    if (!m_controller->creerFicheAnnuaire(sheet->controller())) {
        // The sheet has not been shown or given to a host, so it still belongs to this method and
        // has to be deleted here.
        delete sheet;
        return;
    }
    if (ChildWindowHost *host = WindowRegistry::instance().host())
        host->showChild(sheet);
    else
        sheet->show();
    m_lastDirectory = sheet;
}

// Copies the current row into the two header fields and refreshes the title and the enabled state.
// Without an open dataset or a current row, both fields become blank.
void TFFicheBeneficiaire::loadRecord()
{
    m_loading = true;
    db::Dataset &benef = m_controller->qBenef();
    const bool hasRow = benef.isOpen() && benef.currentRow() >= 0;
    for (const auto &[edit, field] : {std::pair{m_nom, u"nom"}, std::pair{m_comment, u"comment_short"}}) {
        const QString text = hasRow ? SheetDrop::text(benef.value(field)) : QString();
        // Typing writes to the dataset, whose change signal leads back here. Calling setText with
        // the same text would move the cursor to the end, so a letter inserted in the middle of a
        // name would throw the user out of place.
        if (edit->text() != text)
            edit->setText(text);
    }
    m_loading = false;
    setWindowTitle(m_controller->caption());
    updateState();
}

// Separates two conditions: a current row is enough to edit the properties, while linked rows need
// a beneficiary number. With number -1 and a row started, the property grids are enabled but the
// link grid and the later tabs are not.
void TFFicheBeneficiaire::updateState()
{
    db::Dataset &benef = m_controller->qBenef();
    const bool saved = m_controller->idbeneficiaire() >= 0;
    const bool hasRow = benef.isOpen() && benef.currentRow() >= 0;
    for (grid::PropertyGrid *properties : m_properties)
        properties->setEnabled(hasRow);
    // Starts at 1 so that the first tab stays reachable while a new beneficiary is being entered.
    for (int tab = 1; tab < m_tabs->count(); ++tab)
        m_tabs->setTabEnabled(tab, saved);
    m_annuaire->setEnabled(saved);
    const int id = m_controller->idbeneficiaire();
    // A negative number is not shown, so the label stays blank for a new beneficiary.
    m_id->setText(id >= 0 ? QString::number(id) : QString());
}

void TFFicheBeneficiaire::closeEvent(QCloseEvent *event)
{
    // The flag is read and cleared at once, so it counts for a single close. After a button has
    // set it, the test below stops before confirmClose. Closing by the window frame asks the
    // controller, and a refusal keeps the window open.
    const bool byCommand = m_closingByCommand;
    m_closingByCommand = false;
    if (!byCommand && !m_controller->confirmClose()) {
        event->ignore();
        return;
    }
    event->accept();
}
