/*
 * Builds and runs the editing window of one title. The constructor lays out the widgets, fills the
 * property rows and the four tab grids, connects the signals and only then has the controller open
 * the record, so what the dataset signals while opening already reaches the sheet. Edits go into
 * the controller's title dataset, and its signals come back through loadRecord and updateState,
 * which refill the name and notes and decide what is enabled. Saving, cancelling, attaching and
 * detaching are left to the controller. Two flags steer the handlers: one mutes them while the
 * code itself changes widgets, the other lets a button close the window without a question.
 */
#include "catalogue/tffichetitre.h"

#include "catalogue/sheetdrop.h"

#include "core/globaltables.h"
#include "core/windowregistry.h"

#include "platform/db/connection.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/datasetrowsource.h"
#include "platform/grid/gridtreeview.h"
#include "platform/grid/propertygrid.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The item name serves twice, as the C++ constant and, stringised, as the end of the resource key:
// RS(Tab_Ventes, "Ventes") defines Tab_Ventes with the key "@FFicheTitre.Tab_Ventes". Renaming a
// constant therefore changes the key under which its text is looked up.
#define RS(item, french) const ui::ResourceString item("@FFicheTitre." #item, french)
RS(Tab_General, "Généralités");
RS(Tab_Ventes, "Ventes");
RS(Tab_Codes, "Codes");
RS(Tab_Supports, "Supports");
RS(Button_ValNoClose, "Valider sans fermer");
RS(Button_Cancel, "Annuler");
RS(Button_Val, "Valider");
RS(Caption_Contrats, "Contrats associés");
RS(Note_Contrats,
   "Pour ajouter des Contrats à ce titre, faites-les glisser depuis la liste des Contrats.");
RS(Caption_Notes, "Notes");
RS(Col_Ayant, "Ayant droit");
RS(Col_Societe, "Société");
RS(Col_Ratio, "Ratio");
RS(Hint_Refresh, "Actualiser la liste des contrats rattachés");
RS(Hint_Detach, "Détacher ce contrat");
RS(Row_Version, "Version");
RS(Row_Interprete, "Interprète");
RS(Row_Minutage, "Minutage");
RS(Row_Label, "Label");
RS(Row_OldLabel, "   Ancien label");
RS(Row_Release, "Date de sortie");
RS(Row_Projet, "Projet");
RS(Row_NotesProjet, "Notes projet");
RS(Cat_Producteurs, "Sociétés de producteurs");
RS(Row_Sppf, "N° unique SPPF");
RS(Row_DeclarSppf, "Déclarer à la SPPF");
RS(Row_Genre, "Genre SCPP");
RS(Cat_Origine, "Origine");
RS(Row_Created, "Date de création");
RS(Row_Import, "N° import");
RS(Col_CodeType, "Type de code");
RS(Col_Code, "Code");
RS(Col_Provider, "Fournisseur");
RS(Col_Title, "Titre");
RS(Col_Artist, "Artiste");
RS(Col_Ref, "Ref");
RS(Col_Nom, "Nom");
RS(Col_TypeSupp, "Type supp");
RS(Col_Qte, "Qté");
RS(Col_Montant, "Montant");
RS(Col_Distributeur, "Distributeur");
RS(Col_Pays, "Pays");
RS(Col_Provenance, "Provenance");
RS(Col_Import, "Import");
#undef RS

} // namespace

// The environment's connection and notifier are dereferenced at once and must not be null, whereas
// its tables may be: buildProperties copes with that. The controller has the sheet as its QObject
// parent and is deleted with it.
TFFicheTitre::TFFicheTitre(const SheetEnvironment &environment, int idtitre, QWidget *parent)
    : QWidget(parent)
    , m_notifier(*environment.notifier)
    , m_controller(new FicheTitreController(*environment.connection, *environment.notifier, this))
{
    setObjectName(QStringLiteral("FFicheTitre"));
    // An accepted close also destroys the sheet, so a pointer to it must not be kept beyond that
    // point.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(m_controller->caption());

    auto *layout = new QVBoxLayout(this);
    m_nom = new QLineEdit(this);
    m_nom->setObjectName(QStringLiteral("cxDBTextEdit1"));
    m_nom->setMaxLength(200);
    QFont bigger = m_nom->font();
    bigger.setPointSizeF(bigger.pointSizeF() * 1.3);
    bigger.setBold(true);
    m_nom->setFont(bigger);
    layout->addWidget(m_nom);

    auto *splitter = new QSplitter(this);
    m_properties = new grid::PropertyGrid(splitter);
    m_tabs = new QTabWidget(splitter);
    splitter->addWidget(m_properties);
    splitter->addWidget(m_tabs);
    // Only the tabs have a stretch factor, so they take the extra width when the window grows,
    // while the property grid tends to keep its own.
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    auto *buttons = new QHBoxLayout();
    m_valNoClose = new QPushButton(Button_ValNoClose, this);
    m_id = new QLabel(this);
    m_id->setEnabled(false);
    m_cancel = new QPushButton(Button_Cancel, this);
    m_val = new QPushButton(Button_Val, this);
    m_val->setDefault(true);
    buttons->addWidget(m_valNoClose);
    buttons->addWidget(m_id);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_val);
    layout->addLayout(buttons);

    // Both builders must run before the connections below: m_notes is created in buildGrids and
    // would be an uninitialised pointer in the connect call. It also means that the currentChanged
    // signal sent when the first tab is added finds no handler yet.
    buildProperties(environment.tables);
    buildGrids();

    connect(m_val, &QPushButton::clicked, this, [this] {
        if (m_controller->valider()) {
            m_closingByCommand = true;
            close();
        }
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_controller->annuler();
        m_closingByCommand = true;
        close();
    });
    connect(m_valNoClose, &QPushButton::clicked, this,
            [this] { m_controller->validerSansFermer(); });
    // textEdited is emitted for typing but not for setText, so loading a record does not come
    // through here. The first keystroke moves a browsing dataset into edit; one already editing or
    // inserting keeps its state. A name cleared completely is stored as an empty Variant, not as
    // an empty string.
    connect(m_nom, &QLineEdit::textEdited, this, [this](const QString &text) {
        db::Dataset &titres = m_controller->qTitres();
        if (m_loading || !titres.isOpen() || titres.currentRow() < 0)
            return;
        if (titres.state() == db::Dataset::State::Browse)
            titres.edit();
        titres.setValue(u"nom", text.isEmpty() ? Variant() : Variant(text));
    });
    // Unlike textEdited, textChanged is also emitted when the code calls setPlainText, hence the
    // need for the m_loading test here.
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        db::Dataset &titres = m_controller->qTitres();
        if (m_loading || !titres.isOpen() || titres.currentRow() < 0)
            return;
        const QString value = m_notes->toPlainText();
        // A signal that leaves the text equal to the stored value must not put the record into
        // edit, or the sheet would count as modified without any input.
        if (SheetDrop::text(titres.value(u"notes")) == value)
            return;
        if (titres.state() == db::Dataset::State::Browse)
            titres.edit();
        titres.setValue(u"notes", value.isEmpty() ? Variant() : Variant(value));
    });
    // currentChanged comes when the page has already switched, so a refusal by the controller
    // means going back to m_currentTab. The flag is raised around that step because
    // setCurrentIndex emits the signal again and the controller would be asked about the way back
    // too. For example, on tab 0, a refused click on tab 2 shows tab 0 again and m_currentTab
    // stays 0.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_loading)
            return;
        if (!m_controller->tabChanging(index)) {
            m_loading = true;
            m_tabs->setCurrentIndex(m_currentTab);
            m_loading = false;
            return;
        }
        m_currentTab = index;
    });

    db::Dataset &titres = m_controller->qTitres();
    connect(&titres, &db::Dataset::stateChanged, this, &TFFicheTitre::updateState);
    connect(&titres, &db::Dataset::reset, this, &TFFicheTitre::loadRecord);
    connect(&titres, &db::Dataset::currentRowChanged, this, &TFFicheTitre::loadRecord);
    connect(&titres, &db::Dataset::rowChanged, this, [this] {
        setWindowTitle(m_controller->caption());
    });
    connect(&titres, &db::Dataset::rowInserted, this, &TFFicheTitre::loadRecord);

    // These hooks let the controller act on the window without knowing its class. A tab selected
    // through showTab passes through the currentChanged handler above, like a click by the user.
    m_controller->sheet().showTab = [this](int tab) { m_tabs->setCurrentIndex(tab); };
    m_controller->sheet().bringToFront = [this] {
        raise();
        activateWindow();
    };

    // A failed opening is reported but does not stop the construction: the window still appears,
    // and with no current row updateState leaves its fields disabled.
    try {
        m_controller->open(idtitre);
    } catch (const std::exception &e) {
        m_notifier.showError(QString::fromUtf8(e.what()));
    }
    m_properties->bind(&titres);
    // Called explicitly because a failed opening, or one without a record, need not have emitted a
    // signal that fills and disables the widgets.
    loadRecord();
    SheetDrop::keepPlacement(this, objectName());
}

TFFicheTitre::~TFFicheTitre() = default;

// Each row's name is a column of the title dataset, to which the constructor binds the grid after
// opening; the caption is only what the user reads. Rows appear under the category given, and
// those without one form the main block.
void TFFicheTitre::buildProperties(GlobalTables *tables)
{
    using grid::EditorKind;
    auto row = [](const QString &name, const QString &caption, EditorKind kind = EditorKind::Text,
                  const QString &category = QString()) {
        grid::PropertyRow r;
        r.name = name;
        r.caption = caption;
        r.editor = kind;
        r.category = category;
        return r;
    };
    // Turns a plain row into a drop-down over another dataset, matched on the key and showing one
    // readable column. Without a dataset, as when the environment has no tables, the row falls
    // back to an integer editor, so the identifier itself can still be seen and typed. The row
    // source belongs to the sheet; the dataset it reads does not.
    auto lookup = [&](grid::PropertyRow r, db::Dataset *dataset, const QString &key,
                      const QString &shown) {
        if (!dataset) {
            r.editor = EditorKind::Integer;
            return r;
        }
        auto *source = new grid::DatasetRowSource(dataset, this);
        m_lookups.append(source);
        r.editor = EditorKind::Lookup;
        r.lookupSource = source;
        r.lookupKey = key;
        r.lookupFields = {shown};
        return r;
    };
    m_properties->addRow(row(QStringLiteral("version"), Row_Version));
    m_properties->addRow(row(QStringLiteral("interprete"), Row_Interprete));
    m_properties->addRow(row(QStringLiteral("isrc"), QStringLiteral("ISRC")));
    m_properties->addRow(row(QStringLiteral("upc"), QStringLiteral("UPC")));
    m_properties->addRow(row(QStringLiteral("minutage"), Row_Minutage, EditorKind::Time));
    m_properties->addRow(lookup(row(QStringLiteral("idlabel"), Row_Label),
                                tables ? &tables->qLabels() : nullptr, QStringLiteral("idlabel"),
                                QStringLiteral("name")));
    // The label exists twice in the record: idlabel, chosen above from the table of labels, and
    // this text column, which is displayed but cannot be edited.
    grid::PropertyRow oldLabel = row(QStringLiteral("label"), Row_OldLabel);
    oldLabel.readOnly = true;
    m_properties->addRow(oldLabel);
    m_properties->addRow(row(QStringLiteral("releasedate"), Row_Release, EditorKind::Date));
    m_properties->addRow(lookup(row(QStringLiteral("idprojet"), Row_Projet),
                                tables ? &tables->qProjets() : nullptr, QStringLiteral("idprojet"),
                                QStringLiteral("nom")));
    // Free text kept in its own column, independent of the project chosen through idprojet just
    // above.
    m_properties->addRow(row(QStringLiteral("projet"), Row_NotesProjet));
    m_properties->addRow(row(QStringLiteral("uniquesppfid"), Row_Sppf, EditorKind::Text,
                             Cat_Producteurs));
    m_properties->addRow(row(QStringLiteral("declarsppf"), Row_DeclarSppf, EditorKind::CheckBox,
                             Cat_Producteurs));
    grid::PropertyRow genre = row(QStringLiteral("scppgenrecode"), Row_Genre, EditorKind::Choice,
                                  Cat_Producteurs);
    // Each choice pairs the wording the user sees with the code that goes into scppgenrecode.
    for (const GlobalTables::Genre &g : GlobalTables::scppGenres())
        genre.choices.append({g.libelle, Variant(g.code)});
    m_properties->addRow(genre);
    grid::PropertyRow created = row(QStringLiteral("date_saisie"), Row_Created, EditorKind::Date,
                                    Cat_Origine);
    created.readOnly = true;
    m_properties->addRow(created);
    grid::PropertyRow import = row(QStringLiteral("idimport"), Row_Import, EditorKind::Integer,
                                   Cat_Origine);
    import.readOnly = true;
    m_properties->addRow(import);
    m_properties->setMinimumWidth(380);
}

void TFFicheTitre::buildGrids()
{
    using grid::GridNavigator;
    // "Généralités": the contracts and the notes.
    auto *general = new QWidget(m_tabs);
    auto *generalLayout = new QVBoxLayout(general);
    auto *contractsCaption = new QLabel(Caption_Contrats, general);
    QFont bold = contractsCaption->font();
    bold.setBold(true);
    contractsCaption->setFont(bold);
    generalLayout->addWidget(contractsCaption);
    m_contrats = new grid::DataGrid(general);
    m_contrats->setObjectName(QStringLiteral("tvContrats"));
    grid::GridView &contrats = m_contrats->view();
    contrats.addColumn(SheetDrop::column(QStringLiteral("nomcontrat"), Caption_Contrats, true, 160));
    contrats.addColumn(SheetDrop::column(QStringLiteral("nomad"), Col_Ayant, true, 200));
    contrats.addColumn(SheetDrop::column(QStringLiteral("nomsociete"), Col_Societe, true, 160));
    grid::GridColumn ratio = SheetDrop::column(QStringLiteral("ratio"), Col_Ratio, true, 90);
    // The ratio is the one contract column explicitly opened to input here; its footer adds up the
    // shares of the contracts listed.
    ratio.readOnly = false;
    ratio.kind = grid::ColumnKind::Float;
    ratio.displayFormat = QStringLiteral("0.00 %");
    ratio.footerTotal = grid::TotalKind::Sum;
    contrats.addColumn(ratio);
    for (const char *hidden : {"idcontrat", "idad", "idtitrecontrat", "idtitre", "isactive"})
        contrats.addColumn(SheetDrop::column(QString::fromLatin1(hidden), QString(), false));
    // The column has already been handed to the view, so it is altered in place and columnChanged
    // tells the view about it. The footer then shows the number of contracts under their names.
    contrats.columnRef(0).footerTotal = grid::TotalKind::Count;
    contrats.columnChanged(0);
    // Rows are identified by the link between title and contract, not by the contract itself.
    contrats.setKeyField(QStringLiteral("idtitrecontrat"));
    // Greys out the contracts whose isactive is explicitly false. A null counts as active: null
    // and true give the normal style, false gives grey italic. The field and row checks come first
    // because the grid may ask for a style while the dataset has no such column or row, for
    // instance before it is opened.
    contrats.setStyleHook([this](int row, int) {
        db::Dataset &d = m_controller->qTitreContrats();
        const int field = d.fieldIndex(u"isactive");
        if (field >= 0 && row >= 0 && row < d.rowCount() && !d.value(row, field).isNull() &&
            !d.value(row, field).toBool())
            return grid::CellStyle(grid::CellStyleFlag::GreyItalic);
        return grid::CellStyle();
    });
    m_contrats->setSource(new grid::DatasetRowSource(&m_controller->qTitreContrats(), this));
    m_contrats->setEditable(true);
    m_contrats->setMultiSelect(true);
    m_contrats->setRowDragEnabled(true);
    m_contrats->setFooterVisible(true);
    m_contrats->navigator()->setVisibleButtons(
        {GridNavigator::Delete, GridNavigator::Post, GridNavigator::Cancel, GridNavigator::Refresh});
    m_contrats->navigator()->setButtonHint(GridNavigator::Refresh, Hint_Refresh);
    m_contrats->navigator()->setButtonHint(GridNavigator::Delete, Hint_Detach);
    // Delete here means detaching the contract from the title, which the controller carries out,
    // and Refresh also goes through it. Setting done marks the button as handled; Post and Cancel
    // leave it untouched and so stay with the grid.
    m_contrats->setNavigatorHandler([this](int button, bool &done) {
        if (button == GridNavigator::Delete) {
            m_controller->detacherContrat();
            done = true;
        } else if (button == GridNavigator::Refresh) {
            m_controller->refreshContrats();
            done = true;
        }
    });
    // The grid is disabled while the controller attaches the dropped contracts. It is not simply
    // enabled again afterwards: updateState asks contractsEnabled(), so a grid that must stay
    // locked does.
    m_contrats->setDropHandler([this](const grid::RowsPayload &payload, bool, int) {
        m_contrats->setEnabled(false);
        m_controller->dropContrats(payload);
        updateState();
    });
    connect(m_contrats, &grid::DataGrid::rowDoubleClicked, this,
            &TFFicheTitre::contractDoubleClicked);
    generalLayout->addWidget(m_contrats, 2);
    auto *note = new QLabel(Note_Contrats, general);
    note->setWordWrap(true);
    generalLayout->addWidget(note);
    generalLayout->addWidget(new QLabel(Caption_Notes, general));
    m_notes = new QPlainTextEdit(general);
    m_notes->setObjectName(QStringLiteral("notes"));
    generalLayout->addWidget(m_notes, 1);
    m_tabs->addTab(general, Tab_General);

    // "Ventes".
    m_ventes = new grid::DataGrid(m_tabs);
    m_ventes->setObjectName(QStringLiteral("vVentes"));
    grid::GridView &ventes = m_ventes->view();
    ventes.addColumn(SheetDrop::column(QStringLiteral("idvente"), QStringLiteral("idVente"), true, 80));
    ventes.addColumn(SheetDrop::column(QStringLiteral("datevente"), QStringLiteral("DateVente"), true, 90));
    grid::GridColumn qte = SheetDrop::column(QStringLiteral("qte"), Col_Qte, true, 70);
    qte.footerTotal = grid::TotalKind::Sum;
    ventes.addColumn(qte);
    grid::GridColumn montant = SheetDrop::column(QStringLiteral("montant"), Col_Montant, true, 90);
    montant.footerTotal = grid::TotalKind::Sum;
    ventes.addColumn(montant);
    ventes.addColumn(SheetDrop::column(QStringLiteral("ppd"), QStringLiteral("PPD"), true, 80));
    ventes.addColumn(SheetDrop::column(QStringLiteral("distributeur"), Col_Distributeur, true, 140));
    ventes.addColumn(SheetDrop::column(QStringLiteral("pays"), Col_Pays, true, 110));
    ventes.addColumn(SheetDrop::column(QStringLiteral("source"), Col_Provenance, true, 140));
    ventes.addColumn(SheetDrop::column(QStringLiteral("idimport"), Col_Import, true, 70));
    ventes.addColumn(SheetDrop::column(QStringLiteral("date_saisie"), QStringLiteral("Date_saisie"), false));
    for (const auto &[field, caption] : {std::pair{"isstream", "Strm"}, {"issynchro", "Sync"}}) {
        grid::GridColumn check = SheetDrop::column(QString::fromLatin1(field), QString::fromLatin1(caption),
                                        true, 50);
        check.checkBox = true;
        ventes.addColumn(check);
    }
    ventes.setKeyField(QStringLiteral("idvente"));
    m_ventes->setSource(new grid::DatasetRowSource(&m_controller->qVentes(), this));
    m_ventes->setFooterVisible(true);
    m_ventes->setNavigatorVisible(true);
    // The empty list leaves the navigator bar without buttons, so it offers no way to insert,
    // delete or post a sale from this tab.
    m_ventes->navigator()->setVisibleButtons({});
    // The row is checked against the dataset before it is read. The key's name is passed along
    // with its value, since the number alone does not say which kind of record to open.
    connect(m_ventes, &grid::DataGrid::rowDoubleClicked, this, [this](int row) {
        db::Dataset &d = m_controller->qVentes();
        if (row >= 0 && row < d.rowCount())
            OpenRecordSheetByKey(QStringLiteral("idvente"), d.value(row, d.fieldIndex(u"idvente")));
    });
    m_tabs->addTab(m_ventes, Tab_Ventes);

    // "Codes".
    m_codes = new grid::DataGrid(m_tabs);
    m_codes->setObjectName(QStringLiteral("vCodes"));
    grid::GridView &codes = m_codes->view();
    const std::pair<const char *, QString> codeColumns[] = {
        {"codetype", Col_CodeType}, {"code", Col_Code},     {"provider", Col_Provider},
        {"title", Col_Title},       {"artist", Col_Artist}, {"idimport", QStringLiteral("idimport")},
        {"created", QStringLiteral("created")}, {"creator", QStringLiteral("creator")}};
    for (const auto &[field, caption] : codeColumns) {
        grid::GridColumn c = SheetDrop::column(QString::fromLatin1(field), caption, true, 110);
        // The field names are plain char pointers, and == between two of those would compare
        // addresses; QLatin1String makes it compare the text. Only created and creator come out
        // read-only, the other code columns accept input.
        c.readOnly = QLatin1String(field) == QLatin1String("created") ||
                     QLatin1String(field) == QLatin1String("creator");
        codes.addColumn(c);
    }
    codes.setKeyField(QStringLiteral("idcode"));
    m_codes->setSource(new grid::DatasetRowSource(&m_controller->qCodes(), this));
    m_codes->setEditable(true);
    m_codes->navigator()->setVisibleButtons({GridNavigator::Insert, GridNavigator::Delete,
                                             GridNavigator::Post, GridNavigator::Cancel,
                                             GridNavigator::Refresh});
    m_tabs->addTab(m_codes, Tab_Codes);

    // "Supports".
    m_supports = new grid::DataGrid(m_tabs);
    m_supports->setObjectName(QStringLiteral("vSupports"));
    grid::GridView &supports = m_supports->view();
    supports.addColumn(SheetDrop::column(QStringLiteral("ref"), Col_Ref, true, 110));
    supports.addColumn(SheetDrop::column(QStringLiteral("nom"), Col_Nom, true, 220));
    supports.addColumn(SheetDrop::column(QStringLiteral("interprete"), Row_Interprete, true, 180));
    supports.addColumn(SheetDrop::column(QStringLiteral("typesupp"), Col_TypeSupp, true, 110));
    supports.addColumn(SheetDrop::column(QStringLiteral("idsupport"), QString(), false));
    supports.setKeyField(QStringLiteral("idsupport"));
    m_supports->setSource(new grid::DatasetRowSource(&m_controller->qTitreSupport(), this));
    // With Refresh as the only button, supports are attached by dropping but cannot be removed
    // from this tab.
    m_supports->navigator()->setVisibleButtons({GridNavigator::Refresh});
    // Here the grid is enabled again directly, because updateState controls access to this list
    // through its tab and not through the grid.
    m_supports->setDropHandler([this](const grid::RowsPayload &payload, bool, int) {
        m_supports->setEnabled(false);
        m_controller->dropSupports(payload);
        m_supports->setEnabled(true);
    });
    connect(m_supports, &grid::DataGrid::rowDoubleClicked, this, [this](int row) {
        db::Dataset &d = m_controller->qTitreSupport();
        if (row >= 0 && row < d.rowCount())
            OpenRecordSheetByKey(QStringLiteral("idsupport"),
                                 d.value(row, d.fieldIndex(u"idsupport")));
    });
    m_tabs->addTab(m_supports, Tab_Supports);
}

// Opens the sheet that matches the cell clicked: the contract's from its name, the rights holder's
// from theirs. The company and ratio columns open nothing.
void TFFicheTitre::contractDoubleClicked(int row)
{
    db::Dataset &d = m_controller->qTitreContrats();
    if (row < 0 || row >= d.rowCount())
        return;
    // The tree view knows a column by its position among the visible ones, while columnRef wants
    // its index in the view, so visibleColumns() translates. If column 0 were hidden, position 0
    // would give column 1, nomad. A missing tree view, no current cell or a position out of range
    // all give -1, and nothing is opened.
    const int column = m_contrats->treeView() ? m_contrats->view().visibleColumns().value(
                                                    m_contrats->treeView()->currentIndex().column(), -1)
                                              : -1;
    if (column < 0)
        return;
    const QString field = m_contrats->view().columnRef(column).fieldName;
    if (field == QLatin1String("nomcontrat"))
        OpenRecordSheetByKey(QStringLiteral("idcontrat"), d.value(row, d.fieldIndex(u"idcontrat")));
    else if (field == QLatin1String("nomad"))
        OpenRecordSheetByKey(QStringLiteral("idad"), d.value(row, d.fieldIndex(u"idad")));
}

// Copies the name and notes of the current row into their editors, or empties them when there is
// none. The flag keeps these assignments from being written back as edits. Text that is already
// equal is not set again, because that would move the cursor of someone typing.
void TFFicheTitre::loadRecord()
{
    m_loading = true;
    db::Dataset &titres = m_controller->qTitres();
    const bool hasRow = titres.isOpen() && titres.currentRow() >= 0;
    const QString nom = hasRow ? SheetDrop::text(titres.value(u"nom")) : QString();
    if (m_nom->text() != nom)
        m_nom->setText(nom);
    const QString notes = hasRow ? SheetDrop::text(titres.value(u"notes")) : QString();
    if (m_notes->toPlainText() != notes)
        m_notes->setPlainText(notes);
    m_loading = false;
    setWindowTitle(m_controller->caption());
    updateState();
}

void TFFicheTitre::updateState()
{
    db::Dataset &titres = m_controller->qTitres();
    const bool hasRow = titres.isOpen() && titres.currentRow() >= 0;
    m_nom->setEnabled(hasRow);
    m_notes->setEnabled(hasRow);
    m_properties->setEnabled(hasRow);
    m_contrats->setEnabled(m_controller->contractsEnabled());
    // Starts at 1: the general tab stays reachable even without a record, with its fields disabled
    // instead.
    for (int tab = 1; tab < m_tabs->count(); ++tab)
        m_tabs->setTabEnabled(tab, hasRow && m_controller->otherTabsEnabled());
    const int id = m_controller->idtitre();
    // A negative identifier stands for no record number and leaves the label blank; 0 would still
    // be shown.
    m_id->setText(id >= 0 ? QString::number(id) : QString());
}

// Opens the sales first if they are still closed, so that there are rows to narrow. An error is
// shown to the user and the filter is applied to the view all the same.
void TFFicheTitre::narrowSalesToSale(int idvente)
{
    try {
        if (!m_controller->qVentes().isOpen())
            m_controller->qVentes().open();
    } catch (const std::exception &e) {
        m_notifier.showError(QString::fromUtf8(e.what()));
    }
    SheetDrop::narrowToSale(m_ventes->view(), idvente);
}

// Accepts whatever can be read as grid rows, whichever window they come from; handleDrop decides
// afterwards what they are.
bool TFFicheTitre::acceptsDrop(const QMimeData *data, QObject *) const
{
    return grid::RowsPayload::canRead(data);
}

void TFFicheTitre::handleDrop(const QMimeData *data, QObject *)
{
    const std::optional<grid::RowsPayload> payload = grid::RowsPayload::fromMimeData(data);
    if (!payload)
        return;
    // On the supports tab everything dropped is treated as supports. On the other tabs the columns
    // decide: rows with idsupport and no idcontrat are supports, and all others go to the
    // contracts. Rows carrying both columns, dropped on the general tab, are thus attached as
    // contracts.
    if (m_tabs->currentIndex() == FicheTitreController::TabSupports ||
        (payload->column(u"idcontrat") < 0 && payload->column(u"idsupport") >= 0)) {
        m_controller->dropSupports(*payload);
    } else {
        m_contrats->setEnabled(false);
        m_controller->dropContrats(*payload);
        updateState();
    }
}

void TFFicheTitre::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a minimised window is restored, and
    // must leave the user on the tab they were using. A show requested by the program starts on
    // the general tab, and the flag spares the controller the question whether the tab may be
    // left.
    if (!event->spontaneous()) {
        m_loading = true;
        m_tabs->setCurrentIndex(FicheTitreController::TabGeneral);
        m_currentTab = 0;
        m_loading = false;
    }
}

// The buttons set m_closingByCommand once they have saved or cancelled, so only a close from
// elsewhere, such as the window frame, asks for confirmation. The flag is cleared before anything
// else, so it is good for one attempt only. An ignored event keeps the window and its edits.
void TFFicheTitre::closeEvent(QCloseEvent *event)
{
    const bool byCommand = m_closingByCommand;
    m_closingByCommand = false;
    if (!byCommand && !m_controller->confirmClose()) {
        event->ignore();
        return;
    }
    event->accept();
}
