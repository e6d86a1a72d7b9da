/*
 * Builds and runs the window that edits one support record: a name field on top, tabs of property
 * rows and grids, and a row of buttons. The data stays in the controller's datasets, which the
 * grids show through row sources. User actions call the controller, and signals of the support
 * dataset lead back to loadRecord and updateState, which refresh the name, title and enabled
 * states. Construction order matters: the record is opened, the widgets are made, the signals are
 * connected, and only then does the first loadRecord run, since it touches widgets from each part.
 */
#include "catalogue/tffichesupport.h"

#include "catalogue/cataloguereports.h"
#include "catalogue/sheetdrop.h"

#include "core/globaltables.h"
#include "core/windowregistry.h"

#include "platform/grid/datagrid.h"
#include "platform/grid/datasetrowsource.h"
#include "platform/grid/gridtreeview.h"
#include "platform/grid/propertygrid.h"
#include "platform/notifier/notifier.h"
#include "platform/report/previewdialog.h"
#include "platform/ui/languagemanager.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Defines one translatable text whose key is built from the constant's own name: RS(Tab_Ventes,
// "Ventes") gives a constant Tab_Ventes with the key "@FFicheSupport.Tab_Ventes" and the French
// text "Ventes". Renaming a constant therefore changes its key too, and any translation stored
// under the old key no longer matches.
#define RS(item, french) const ui::ResourceString item("@FFicheSupport." #item, french)
RS(Tab_General, "Généralités");
RS(Tab_Coffret, "Coffret");
RS(Tab_Titres, "Titres");
RS(Tab_Codes, "Codes");
RS(Tab_Ventes, "Ventes");
RS(Tab_CoffretsLies, "Coffrets liés");
RS(Button_Save, "Enregistrer sans fermer");
RS(Hint_Save, "Enregistre la fiche support");
RS(Button_Cancel, "Annuler");
RS(Button_Val, "Valider");
RS(Row_Interprete, "Interprète");
RS(Row_NbTitres, "Nombre de titres");
RS(Hint_NbTitres, "Vous devez indiquer le nombre de titres si vous n'êtes pas le producteur de "
                  "cette compilation");
RS(Row_CatPrix, "Catégorie de prix");
RS(Row_Label, "Label");
RS(Row_Ref, "Réf");
RS(Row_Ean, "Code EAN");
RS(Row_TypeSupport, "Type de support");
RS(Row_Projet, "Projet");
RS(Row_Forcer, "Forcer");
RS(Hint_Forcer, "Forcer le nombre de titres controllés dans ce support (si vous n'avez pas "
                "encore rattaché tous les titres). Laisser vide si possible.");
RS(Row_Compil, "Compilation");
RS(Hint_Compil, "Si cette case est cochée, les abattements \"compilation\" s'appliqueront pour "
                "les ventes de ce support");
RS(Row_EditeurCompil, "Editeur compil");
RS(Row_DeclarSppf, "Déclarer à la SPPF");
RS(Row_DeclarSdrm, "Déclarer à la SDRM");
RS(Row_OldSppf, "Ancien n° SPPF");
RS(Row_Sppf, "N° unique SPPF");
RS(Row_TitresDecomptes, "Titres sur les décomptes");
RS(Row_Release, "Date sortie");
RS(Col_Categories, "Catégories de supports");
RS(Col_Contrats, "Contrats");
RS(Col_Artiste, "Artiste");
RS(Col_Numero, "Numéro");
RS(Button_Attach, "Rattacher");
RS(Hint_Attach, "Rattacher un autre contrat à ce support");
RS(Button_Detach, "Détacher");
RS(Hint_Detach, "Détacher ce contrat du support");
RS(Button_Recalc, "Recalcul des castings");
RS(Button_Info, "Info castings");
RS(Button_OpenContract, "Ouvrir contrat");
RS(Check_Coffret, "Ce support est un coffret");
RS(Col_Compris, "Supports compris dans le coffret");
RS(Col_Coeff, "Coeff. coffret");
RS(Col_TypeDistributeur, "Type distributeur");
RS(Note_Titres, "Pour ajouter des titres à ce Support, faites-les glisser depuis la liste des "
                "Titres.");
RS(Col_Titre, "Titre");
RS(Col_Version, "Version");
RS(Col_NbContrats, "Nb contrats");
RS(Col_DealAmont, "Deal amont");
RS(Col_DateVente, "Date vente");
RS(Col_Qte, "Qté");
RS(Col_Montant, "Montant");
RS(Col_Pays, "Pays");
RS(Col_Distributeur, "Distributeur");
RS(Col_Provenance, "Provenance");
RS(Col_Nom, "Nom");
RS(Hint_Columns, "Montrer/cacher les colonnes");
#undef RS

} // namespace

// The notifier and connection pointers of the environment are dereferenced at once and must not be
// null. Its tables pointer may be null, in which case buildGeneral falls back to plain number
// editors. The notifier and connection are kept by reference for later use in handlers, so both
// must outlive the sheet.
TFFicheSupport::TFFicheSupport(const SheetEnvironment &environment, int idsupport,
                               QWidget *parent)
    : QWidget(parent)
    , m_notifier(*environment.notifier)
    , m_connection(*environment.connection)
    , m_controller(
          new FicheSupportController(*environment.connection, *environment.notifier, this))
{
    setObjectName(QStringLiteral("FFicheSupport"));
    // Qt deletes the sheet once a close is accepted, so whoever opened it must not keep using a
    // plain pointer after that. A close that closeEvent ignores leaves it alive.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout();
    top->addWidget(new QLabel(Col_Nom, this));
    m_nom = new QLineEdit(this);
    m_nom->setMaxLength(200);
    QFont bigger = m_nom->font();
    bigger.setBold(true);
    // Scales relative to the inherited font, so a 10-point default becomes 13 points, and a larger
    // default grows in proportion.
    bigger.setPointSizeF(bigger.pointSizeF() * 1.3);
    m_nom->setFont(bigger);
    top->addWidget(m_nom, 1);
    layout->addLayout(top);

    // The drop-downs' rows are read before the editors are made.
    try {
        m_controller->open(idsupport);
    } catch (const std::exception &e) {
        // A failed open is reported but does not stop construction, as the rest of the code
        // expects the widgets to exist. If the support dataset is then not open, updateState
        // leaves the name, the properties and the tabs after the first disabled.
        m_notifier.showError(QString::fromUtf8(e.what()));
    }
    m_tabs = new QTabWidget(this);
    // General must be added first: updateState starts at index 1 when it disables tabs, so that
    // this one stays reachable.
    m_tabs->addTab(buildGeneral(environment.tables), Tab_General);
    buildOtherTabs(environment.tables);
    layout->addWidget(m_tabs, 1);

    auto *buttons = new QHBoxLayout();
    m_id = new QLabel(this);
    m_id->setEnabled(false);
    m_save = new QPushButton(Button_Save, this);
    m_save->setToolTip(Hint_Save);
    m_cancel = new QPushButton(Button_Cancel, this);
    m_val = new QPushButton(Button_Val, this);
    m_val->setDefault(true);
    buttons->addWidget(m_id);
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_val);
    layout->addLayout(buttons);

    connect(m_save, &QPushButton::clicked, this, [this] { m_controller->save(); });
    // Closes only when valider() returns true; otherwise the sheet stays open with its contents.
    // The flag is set just before close() so that closeEvent does not ask for confirmation after
    // the user has already decided.
    connect(m_val, &QPushButton::clicked, this, [this] {
        if (m_controller->valider()) {
            m_closingByCommand = true;
            close();
        }
    });
    // annuler() runs before the close, and the flag makes closeEvent skip confirmClose(), so
    // cancelling asks no question there.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_controller->annuler();
        m_closingByCommand = true;
        close();
    });
    // textEdited fires for typing but not for setText(), so the refresh in loadRecord does not
    // write back into the dataset. Each keystroke updates the field; the dataset is moved into
    // editing only from Browse, which leaves an insert or edit already under way as it is.
    // Clearing the field stores an empty Variant instead of a zero-length string.
    connect(m_nom, &QLineEdit::textEdited, this, [this](const QString &value) {
        db::Dataset &sup = m_controller->qSUP();
        if (m_loading || !sup.isOpen() || sup.currentRow() < 0)
            return;
        if (sup.state() == db::Dataset::State::Browse)
            sup.edit();
        sup.setValue(u"nom", value.isEmpty() ? Variant() : Variant(value));
    });
    // Connected after the tabs are added because QTabWidget emits currentChanged when it receives
    // its first tab, which would otherwise reach the controller during construction. The raw index
    // is passed on, so the order of the addTab calls must agree with the controller's tab
    // constants, such as TabTitres and TabVentes.
    connect(m_tabs, &QTabWidget::currentChanged, this,
            [this](int index) { m_controller->tabChanged(index); });

    db::Dataset &sup = m_controller->qSUP();
    // A change of state affects only what is enabled, so it goes to updateState alone. The signals
    // below can change the shown values too and go to loadRecord, which ends by calling
    // updateState itself.
    connect(&sup, &db::Dataset::stateChanged, this, &TFFicheSupport::updateState);
    connect(&sup, &db::Dataset::reset, this, &TFFicheSupport::loadRecord);
    connect(&sup, &db::Dataset::currentRowChanged, this, &TFFicheSupport::loadRecord);
    connect(&sup, &db::Dataset::rowInserted, this, &TFFicheSupport::loadRecord);
    connect(&sup, &db::Dataset::rowChanged, this, &TFFicheSupport::loadRecord);
    // Gives the controller a way to bring up this window without knowing the widget. The callback
    // captures this, so it is valid only while the sheet exists.
    m_controller->sheet().bringToFront = [this] {
        raise();
        activateWindow();
    };

    m_properties->bind(&sup);
    // The dataset was opened before its signals were connected, so nothing has filled the name,
    // box check mark and title yet; this explicit call does it.
    loadRecord();
    m_tabs->setCurrentIndex(0);
    // The object name set at the top of the constructor is passed on here, so it must be assigned
    // before this point and stay the same for a placement to be found again under it.
    SheetDrop::keepPlacement(this, objectName());
}

TFFicheSupport::~TFFicheSupport() = default;

// Passes a null dataset through as a null source instead of wrapping it. The lookup helper in
// buildGeneral relies on that to choose another editor.
grid::DatasetRowSource *TFFicheSupport::lookupSource(db::Dataset *dataset)
{
    return dataset ? new grid::DatasetRowSource(dataset, this) : nullptr;
}

// Creates the first tab, with the property rows and categories on the left and the contracts with
// their commands on the right. It stores m_properties, m_categories, m_castings and the tool
// buttons in members that the constructor, updateState and eventFilter use later, so it must run
// before any of them. The rows are only described here; the constructor binds them to the support
// dataset afterwards.
QWidget *TFFicheSupport::buildGeneral(GlobalTables *tables)
{
    using grid::EditorKind;
    auto *page = new QWidget(m_tabs);
    auto *pageLayout = new QHBoxLayout(page);
    m_properties = new grid::PropertyGrid(page);
    // The row name is the dataset field the row edits, while the caption is display text, so a
    // name must follow the field spelling and a caption can change freely.
    auto row = [](const QString &name, const QString &caption, EditorKind kind = EditorKind::Text,
                  const QString &hint = QString()) {
        grid::PropertyRow r;
        r.name = name;
        r.caption = caption;
        r.editor = kind;
        r.hint = hint;
        return r;
    };
    // Turns a row into a drop-down that stores the key field and shows a readable one: idcatprix
    // is stored while nom is displayed. Without a dataset to list, the row becomes an integer
    // editor, so the raw key can still be seen and entered. The row is taken by value, so the
    // changes reach the grid only through the returned copy.
    auto lookup = [&](grid::PropertyRow r, db::Dataset *dataset, const QString &key,
                      const QString &shown) {
        grid::DatasetRowSource *source = lookupSource(dataset);
        if (!source) {
            r.editor = EditorKind::Integer;
            return r;
        }
        r.editor = EditorKind::Lookup;
        r.lookupSource = source;
        r.lookupKey = key;
        r.lookupFields = {shown};
        return r;
    };
    m_properties->addRow(row(QStringLiteral("interprete"), Row_Interprete));
    m_properties->addRow(
        row(QStringLiteral("nbtitres"), Row_NbTitres, EditorKind::Integer, Hint_NbTitres));
    m_properties->addRow(lookup(row(QStringLiteral("idcatprix"), Row_CatPrix),
                                &m_controller->qCategPrix(), QStringLiteral("idcatprix"),
                                QStringLiteral("nom")));
    // Two rows carry the same caption on purpose of their fields: label is text shown read-only,
    // while idlabel below it is the key that the user can pick.
    grid::PropertyRow oldLabel = row(QStringLiteral("label"), Row_Label);
    oldLabel.readOnly = true;
    m_properties->addRow(oldLabel);
    m_properties->addRow(lookup(row(QStringLiteral("idlabel"), Row_Label),
                                tables ? &tables->qLabels() : nullptr, QStringLiteral("idlabel"),
                                QStringLiteral("name")));
    m_properties->addRow(row(QStringLiteral("ref"), Row_Ref));
    m_properties->addRow(row(QStringLiteral("codeean"), Row_Ean));
    m_properties->addRow(lookup(row(QStringLiteral("idtypesupport"), Row_TypeSupport),
                                tables ? &tables->qTypesSupports() : nullptr,
                                QStringLiteral("idtypesupport"), QStringLiteral("nom")));
    m_properties->addRow(lookup(row(QStringLiteral("idprojet"), Row_Projet),
                                tables ? &tables->qProjets() : nullptr, QStringLiteral("idprojet"),
                                QStringLiteral("nom")));
    m_properties->addRow(row(QStringLiteral("forcenbtitrescontrolled"), Row_Forcer,
                             EditorKind::Integer, Hint_Forcer));
    m_properties->addRow(row(QStringLiteral("iscompil"), Row_Compil, EditorKind::CheckBox,
                             Hint_Compil));
    m_properties->addRow(row(QStringLiteral("editeurcompil"), Row_EditeurCompil));
    m_properties->addRow(row(QStringLiteral("declarsppf"), Row_DeclarSppf, EditorKind::CheckBox));
    m_properties->addRow(row(QStringLiteral("declarsdrm"), Row_DeclarSdrm, EditorKind::CheckBox));
    m_properties->addRow(row(QStringLiteral("uniquesppfid"), Row_OldSppf));
    m_properties->addRow(row(QStringLiteral("uniquesppfidgood"), Row_Sppf));
    m_properties->addRow(row(QStringLiteral("forcer_listetitres_decomptes"), Row_TitresDecomptes,
                             EditorKind::CheckBox));
    m_properties->addRow(row(QStringLiteral("releasedate"), Row_Release, EditorKind::Date));
    m_properties->setMinimumWidth(380);

    auto *left = new QVBoxLayout();
    left->addWidget(m_properties, 3);
    m_categories = new grid::DataGrid(page);
    m_categories->view().addColumn(
        SheetDrop::column(QStringLiteral("idcategoriesupport"), Col_Categories, true, 240));
    // Making the grid editable is not enough by itself; the column is also opened for input here,
    // as are the editable columns of the other grids.
    m_categories->view().columnRef(0).readOnly = false;
    m_categories->setSource(new grid::DatasetRowSource(&m_controller->qLSC(), this));
    m_categories->setEditable(true);
    // The buttons are limited to inserting, deleting, posting and cancelling, so this small list
    // offers no navigation or refresh buttons.
    m_categories->navigator()->setVisibleButtons(
        {grid::GridNavigator::Insert, grid::GridNavigator::Delete, grid::GridNavigator::Post,
         grid::GridNavigator::Cancel});
    left->addWidget(m_categories, 1);
    pageLayout->addLayout(left, 0);

    auto *right = new QVBoxLayout();
    auto *toolbar = new QHBoxLayout();
    auto tool = [&](const QString &text, const QString &hint) {
        auto *button = new QToolButton(page);
        button->setText(text);
        button->setToolTip(hint);
        toolbar->addWidget(button);
        return button;
    };
    m_attach = tool(Button_Attach, Hint_Attach);
    m_detach = tool(Button_Detach, Hint_Detach);
    m_recalc = tool(Button_Recalc, QString());
    m_info = tool(Button_Info, QString());
    connect(m_info, &QToolButton::clicked, this, [this] { showInfoCastings(); });
    m_openContract = tool(Button_OpenContract, QString());
    toolbar->addStretch(1);
    right->addLayout(toolbar);
    m_castings = new grid::DataGrid(page);
    m_castings->setObjectName(QStringLiteral("vCastings"));
    grid::GridView &castings = m_castings->view();
    grid::GridColumn contrat = SheetDrop::column(QStringLiteral("idcontrat"), Col_Contrats, true, 70);
    contrat.readOnly = false;
    castings.addColumn(contrat);
    castings.addColumn(SheetDrop::column(QStringLiteral("numero"), Col_Numero, true, 110));
    castings.addColumn(SheetDrop::column(QStringLiteral("artiste"), Col_Artiste, true, 200));
    // Both fields differ only in their last letter, at index 7: "proratan" has 'n' there and gets
    // the caption "Prorata N", while "proratad" falls to "Prorata D". A longer or shorter field
    // name added to this list would need another test.
    for (const char *field : {"proratan", "proratad"}) {
        grid::GridColumn c = SheetDrop::column(QString::fromLatin1(field),
                                               field[7] == 'n' ? QStringLiteral("Prorata N")
                                                               : QStringLiteral("Prorata D"),
                                               true, 90);
        c.readOnly = false;
        c.kind = grid::ColumnKind::Float;
        c.displayFormat = QStringLiteral("##0.00");
        castings.addColumn(c);
    }
    castings.addColumn(SheetDrop::column(QStringLiteral("nbtitres"), QStringLiteral("NbTitres"),
                                         true, 80));
    // These columns are added with the visible argument false. idcasting has to be among the
    // fields because setKeyField names it as the row key further down.
    for (const char *hidden : {"idcasting", "idsupport", "isactive"})
        castings.addColumn(SheetDrop::column(QString::fromLatin1(hidden), QString(), false));
    // The totals address columns by position. Index 0 is idcontrat, whose rows are counted; numero
    // and artiste take 1 and 2, so index 3 is proratan, which is summed. Inserting a column before
    // them means adjusting these numbers, including those given to columnChanged.
    castings.columnRef(0).footerTotal = grid::TotalKind::Count;
    castings.columnChanged(0);
    castings.columnRef(3).footerTotal = grid::TotalKind::Sum;
    castings.columnChanged(3);
    castings.setKeyField(QStringLiteral("idcasting"));
    // Greys out a contract row only when isactive holds an explicit false; a null value or a
    // missing field keeps the normal style. The row number from the view is used directly as a
    // dataset row, so it is checked against the row count before any value is read.
    castings.setStyleHook([this](int row, int) {
        db::Dataset &d = m_controller->qCAST();
        const int field = d.fieldIndex(u"isactive");
        if (field >= 0 && row >= 0 && row < d.rowCount() && !d.value(row, field).isNull() &&
            !d.value(row, field).toBool())
            return grid::CellStyle(grid::CellStyleFlag::GreyItalic);
        return grid::CellStyle();
    });
    m_castings->setSource(new grid::DatasetRowSource(&m_controller->qCAST(), this));
    m_castings->setEditable(true);
    m_castings->setFooterVisible(true);
    m_castings->setNavigatorVisible(false);
    // The grid is disabled while the controller handles the drop, so it takes no further user
    // input until the rows have been processed.
    m_castings->setDropHandler([this](const grid::RowsPayload &payload, bool, int) {
        m_castings->setEnabled(false);
        m_controller->dropContrats(payload);
        m_castings->setEnabled(true);
    });
    // The filter goes on the inner tree view because that is the object eventFilter compares with
    // when it looks for the Delete key.
    m_castings->treeView()->installEventFilter(this);
    right->addWidget(m_castings, 1);
    pageLayout->addLayout(right, 1);

    connect(m_attach, &QToolButton::clicked, this, [this] { m_controller->rattacher(); });
    connect(m_detach, &QToolButton::clicked, this, [this] { m_controller->detacher(); });
    connect(m_recalc, &QToolButton::clicked, this, [this] { m_controller->recalculCastings(); });
    // Opens the sheet of the contract on the dataset's current row. Without an open dataset or a
    // current row there is no key to pass, and the click does nothing.
    connect(m_openContract, &QToolButton::clicked, this, [this] {
        db::Dataset &d = m_controller->qCAST();
        if (d.isOpen() && d.currentRow() >= 0)
            OpenRecordSheetByKey(QStringLiteral("idcontrat"), d.value(u"idcontrat"));
    });
    return page;
}

// Adds the remaining tabs in the order Coffret, Titres, Codes, Ventes, Coffrets liés, which gives
// them indexes 1 to 5 after General. The controller receives these indexes through tabChanged, so
// a new tab or another order has to be matched there. Creating m_coffret and m_coffrets here is
// also a condition for loadRecord and updateState to run.
void TFFicheSupport::buildOtherTabs(GlobalTables *tables)
{
    using grid::GridNavigator;
    // "Coffret".
    auto *coffretPage = new QWidget(m_tabs);
    auto *coffretLayout = new QVBoxLayout(coffretPage);
    m_coffret = new QCheckBox(Check_Coffret, coffretPage);
    coffretLayout->addWidget(m_coffret);
    m_coffrets = new grid::DataGrid(coffretPage);
    m_coffrets->setObjectName(QStringLiteral("vCoffrets"));
    grid::GridColumn compris = SheetDrop::column(QStringLiteral("idsupport"), Col_Compris, true, 120);
    compris.readOnly = false;
    m_coffrets->view().addColumn(compris);
    grid::GridColumn coeff = SheetDrop::column(QStringLiteral("coeffcoffret"), Col_Coeff, true, 100);
    coeff.readOnly = false;
    coeff.footerTotal = grid::TotalKind::Sum;
    m_coffrets->view().addColumn(coeff);
    grid::GridColumn typeDistributeur =
        SheetDrop::column(QStringLiteral("idtypedistributeur"), Col_TypeDistributeur, true, 120);
    typeDistributeur.readOnly = false;
    m_coffrets->view().addColumn(typeDistributeur);
    m_coffrets->view().setKeyField(QStringLiteral("idcoffretserial"));
    m_coffrets->setSource(new grid::DatasetRowSource(&m_controller->qCoffrets(), this));
    m_coffrets->setEditable(true);
    m_coffrets->setFooterVisible(true);
    // Unlike the contract and title grids, this one is not simply enabled again after the drop:
    // updateState decides from isCoffret(), so the grid stays disabled if the support is not a
    // box.
    m_coffrets->setDropHandler([this](const grid::RowsPayload &payload, bool, int) {
        m_coffrets->setEnabled(false);
        m_controller->dropCoffret(payload);
        updateState();
    });
    coffretLayout->addWidget(m_coffrets, 1);
    m_tabs->addTab(coffretPage, Tab_Coffret);
    // Uses clicked, which setChecked() in loadRecord does not emit, so showing a record never
    // changes it. In contrast to the name field, the new value is posted at once through
    // postSupport(). A failure is shown to the user, and updateState runs in either case so that
    // the box grid follows what the controller reports.
    connect(m_coffret, &QCheckBox::clicked, this, [this](bool checked) {
        db::Dataset &sup = m_controller->qSUP();
        if (m_loading || !sup.isOpen() || sup.currentRow() < 0)
            return;
        try {
            if (sup.state() == db::Dataset::State::Browse)
                sup.edit();
            sup.setValue(u"iscoffret", Variant(checked));
            m_controller->postSupport();
        } catch (const std::exception &e) {
            m_notifier.showError(QString::fromUtf8(e.what()));
        }
        updateState();
    });

    // "Titres".
    auto *titresPage = new QWidget(m_tabs);
    auto *titresLayout = new QVBoxLayout(titresPage);
    auto *note = new QLabel(Note_Titres, titresPage);
    note->setWordWrap(true);
    titresLayout->addWidget(note);
    m_titres = new grid::DataGrid(titresPage);
    m_titres->setObjectName(QStringLiteral("VTitres"));
    grid::GridView &titres = m_titres->view();
    titres.addColumn(SheetDrop::column(QStringLiteral("nom"), Col_Titre, true, 220));
    titres.addColumn(SheetDrop::column(QStringLiteral("interprete"), Row_Interprete, true, 160));
    titres.addColumn(SheetDrop::column(QStringLiteral("version"), Col_Version, true, 100));
    titres.addColumn(SheetDrop::column(QStringLiteral("isrc"), QStringLiteral("ISRC"), true, 120));
    titres.addColumn(SheetDrop::column(QStringLiteral("upc"), QStringLiteral("UPC"), true, 110));
    titres.addColumn(SheetDrop::column(QStringLiteral("nbcontrats"), Col_NbContrats, true, 80));
    grid::GridColumn deal = SheetDrop::column(QStringLiteral("dealamont"), Col_DealAmont, true, 90);
    deal.readOnly = false;
    deal.kind = grid::ColumnKind::Float;
    deal.displayFormat = QStringLiteral(",0.00 %");
    titres.addColumn(deal);
    titres.addColumn(SheetDrop::column(QStringLiteral("idtitresupport"), QString(), false));
    titres.addColumn(SheetDrop::column(QStringLiteral("idtitre"), QString(), false));
    titres.columnRef(0).footerTotal = grid::TotalKind::Count;
    titres.columnRef(0).displayFormat = QString();
    titres.columnChanged(0);
    titres.setKeyField(QStringLiteral("idtitresupport"));
    m_titres->setSource(new grid::DatasetRowSource(&m_controller->qTitresSupports(), this));
    m_titres->setEditable(true);
    m_titres->setMultiSelect(true);
    m_titres->setRowDragEnabled(true);
    m_titres->setFooterVisible(true);
    m_titres->navigator()->setVisibleButtons({GridNavigator::First, GridNavigator::Prior,
                                              GridNavigator::Next, GridNavigator::Last,
                                              GridNavigator::Delete, GridNavigator::Post,
                                              GridNavigator::Cancel, GridNavigator::Refresh});
    // Delete and Refresh are taken over by the controller, and done is set to true to mark them as
    // handled. The other buttons leave done untouched. Refresh reuses tabChanged with TabTitres,
    // the same entry point that a change of tab uses.
    m_titres->setNavigatorHandler([this](int button, bool &done) {
        if (button == GridNavigator::Delete) {
            m_controller->deleteTitre();
            done = true;
        } else if (button == GridNavigator::Refresh) {
            m_controller->tabChanged(FicheSupportController::TabTitres);
            done = true;
        }
    });
    // Serves drops made directly on the title grid; handleDrop passes payloads that land on the
    // sheet itself to the same dropTitres().
    m_titres->setDropHandler([this](const grid::RowsPayload &payload, bool, int) {
        m_titres->setEnabled(false);
        m_controller->dropTitres(payload);
        m_titres->setEnabled(true);
    });
    // The clicked row is read by its own number and not through the dataset's current row, so the
    // right title opens whichever row is current. The bounds check covers clicks that give no
    // valid data row.
    connect(m_titres, &grid::DataGrid::rowDoubleClicked, this, [this](int row) {
        db::Dataset &d = m_controller->qTitresSupports();
        if (row >= 0 && row < d.rowCount())
            OpenRecordSheetByKey(QStringLiteral("idtitre"), d.value(row, d.fieldIndex(u"idtitre")));
    });
    titresLayout->addWidget(m_titres, 1);
    m_tabs->addTab(titresPage, Tab_Titres);

    // "Codes".
    m_codes = new grid::DataGrid(m_tabs);
    // Writing std::pair in the first entry fixes the element type of the list, and the shorter
    // entries after it are converted to that type.
    for (const auto &[field, caption] :
         {std::pair{"codetype", "CodeType"}, {"code", "Code"}, {"provider", "Provider"},
          {"title", "Title"}, {"artist", "Artist"}, {"idcode", "idcode"}, {"idimport", "idimport"}}) {
        grid::GridColumn c = SheetDrop::column(QString::fromLatin1(field),
                                               QString::fromLatin1(caption), true, 110);
        // idcode is the row key set below, so it stays read-only while the other code columns can
        // be edited.
        c.readOnly = QLatin1String(field) == QLatin1String("idcode");
        m_codes->view().addColumn(c);
    }
    m_codes->view().setKeyField(QStringLiteral("idcode"));
    m_codes->setSource(new grid::DatasetRowSource(&m_controller->qCodes(), this));
    m_codes->setEditable(true);
    m_tabs->addTab(m_codes, Tab_Codes);

    // "Ventes".
    m_ventes = new grid::DataGrid(m_tabs);
    m_ventes->setObjectName(QStringLiteral("vVentes"));
    grid::GridView &ventes = m_ventes->view();
    ventes.addColumn(SheetDrop::column(QStringLiteral("idvente"), QStringLiteral("idVente"), true, 80));
    ventes.addColumn(SheetDrop::column(QStringLiteral("datevente"), Col_DateVente, true, 90));
    grid::GridColumn qte = SheetDrop::column(QStringLiteral("qte"), Col_Qte, true, 70);
    qte.footerTotal = grid::TotalKind::Sum;
    // Quantities are shown as whole numbers. The format is set on the column before addColumn,
    // along with the sum for the footer, so no columnChanged call follows.
    qte.displayFormat = QStringLiteral("0");
    ventes.addColumn(qte);
    grid::GridColumn montant = SheetDrop::column(QStringLiteral("montant"), Col_Montant, true, 90);
    montant.footerTotal = grid::TotalKind::Sum;
    ventes.addColumn(montant);
    ventes.addColumn(SheetDrop::column(QStringLiteral("pays"), Col_Pays, true, 100));
    ventes.addColumn(SheetDrop::column(QStringLiteral("distributeur"), Col_Distributeur, true, 130));
    ventes.addColumn(SheetDrop::column(QStringLiteral("ppd"), QStringLiteral("PGHT"), true, 80));
    ventes.addColumn(SheetDrop::column(QStringLiteral("idimport"), QStringLiteral("idImport"), false));
    ventes.addColumn(SheetDrop::column(QStringLiteral("date_saisie"), QStringLiteral("Date_saisie"), false));
    ventes.addColumn(SheetDrop::column(QStringLiteral("source"), Col_Provenance, true, 130));
    // Both flags are drawn as check boxes instead of their raw values. The grid as a whole is not
    // made editable, so they serve as display.
    for (const auto &[field, caption] :
         {std::pair{"issynchro", "isSynchro"}, std::pair{"isstream", "isstream"}}) {
        grid::GridColumn check = SheetDrop::column(QString::fromLatin1(field),
                                                   QString::fromLatin1(caption), true, 70);
        check.checkBox = true;
        ventes.addColumn(check);
    }
    ventes.addColumn(SheetDrop::column(QStringLiteral("typedistributeur"), Col_TypeDistributeur,
                                       true, 120));
    for (const char *hidden : {"idsupport", "idcode", "upc", "title", "artists"})
        ventes.addColumn(SheetDrop::column(QString::fromLatin1(hidden), QString(), false));
    ventes.setKeyField(QStringLiteral("idvente"));
    m_ventes->setSource(new grid::DatasetRowSource(&m_controller->qVentes(), this));
    m_ventes->setFooterVisible(true);
    m_ventes->navigator()->setVisibleButtons({GridNavigator::Delete, GridNavigator::Refresh});
    m_ventes->setDeleteConfirmation(QString());
    // addButton returns the index of the extra button, and the handler receives extra buttons
    // numbered after the standard ones. With chooser equal to 0 the number to test is
    // StandardCount itself, with 1 it is StandardCount + 1. Delete and Refresh match neither test
    // value and pass through with done unchanged.
    const int chooser = m_ventes->navigator()->addButton(Hint_Columns);
    m_ventes->setNavigatorHandler([this, chooser](int button, bool &done) {
        if (button == GridNavigator::StandardCount + chooser) {
            m_ventes->showColumnChooser();
            done = true;
        }
    });
    connect(m_ventes, &grid::DataGrid::rowDoubleClicked, this, [this](int row) {
        db::Dataset &d = m_controller->qVentes();
        if (row >= 0 && row < d.rowCount())
            OpenRecordSheetByKey(QStringLiteral("idvente"), d.value(row, d.fieldIndex(u"idvente")));
    });
    m_tabs->addTab(m_ventes, Tab_Ventes);

    // "Coffrets liés".
    m_coffretsLies = new grid::DataGrid(m_tabs);
    m_coffretsLies->view().addColumn(
        SheetDrop::column(QStringLiteral("idcoffret"), QStringLiteral("idcoffret"), true, 80));
    m_coffretsLies->view().addColumn(SheetDrop::column(QStringLiteral("nom"), Col_Nom, true, 260));
    m_coffretsLies->setSource(new grid::DatasetRowSource(&m_controller->qCoffretsLies(), this));
    m_coffretsLies->navigator()->setVisibleButtons({GridNavigator::Refresh});
    // A box is itself a support, so the value of idcoffret is passed under the key name idsupport,
    // which opens another sheet of this same kind.
    connect(m_coffretsLies, &grid::DataGrid::rowDoubleClicked, this, [this](int row) {
        db::Dataset &d = m_controller->qCoffretsLies();
        if (row >= 0 && row < d.rowCount())
            OpenRecordSheetByKey(QStringLiteral("idsupport"),
                                 d.value(row, d.fieldIndex(u"idcoffret")));
    });
    m_tabs->addTab(m_coffretsLies, Tab_CoffretsLies);
    Q_UNUSED(tables);
}

// Copies the current record into the widgets that are not bound to the dataset: the name, the box
// check mark and the window title. With no open dataset or no current row the name is cleared.
// m_loading is raised meanwhile so that the name and check box handlers ignore changes made here,
// and updateState runs last, once the flag is down.
void TFFicheSupport::loadRecord()
{
    m_loading = true;
    db::Dataset &sup = m_controller->qSUP();
    const bool hasRow = sup.isOpen() && sup.currentRow() >= 0;
    const QString nom = hasRow ? SheetDrop::text(sup.value(u"nom")) : QString();
    // Typing a letter changes the dataset, whose signals can lead back here with the text already
    // in the field. Skipping setText() for equal text keeps the cursor where the user is typing,
    // since setText() moves it to the end and clears the undo history.
    if (m_nom->text() != nom)
        m_nom->setText(nom);
    m_coffret->setChecked(m_controller->isCoffret());
    m_loading = false;
    setWindowTitle(m_controller->caption());
    updateState();
}

// Recomputes each enabled state from the dataset and controller instead of tracking changes, so it
// can be called at any time after construction and repeated without effect. It needs the tabs, the
// tool buttons and m_id to exist.
void TFFicheSupport::updateState()
{
    db::Dataset &sup = m_controller->qSUP();
    const bool hasRow = sup.isOpen() && sup.currentRow() >= 0;
    m_nom->setEnabled(hasRow);
    m_properties->setEnabled(hasRow);
    // Attaching, detaching and recalculating share one condition from the controller. The info and
    // open contract buttons are left out and stay enabled.
    const bool casting = m_controller->castingCommandsEnabled();
    for (QToolButton *button : {m_attach, m_detach, m_recalc})
        button->setEnabled(casting);
    m_coffrets->setEnabled(m_controller->isCoffret());
    // Starts at 1 so that General is never disabled here. The other tabs need both a current
    // record and the controller's consent.
    for (int tab = 1; tab < m_tabs->count(); ++tab)
        m_tabs->setTabEnabled(tab, hasRow && m_controller->otherTabsEnabled());
    // A negative id means there is no number to show yet and leaves the label blank, whereas 0 is
    // displayed.
    const int id = m_controller->idsupport();
    m_id->setText(id >= 0 ? QString::number(id) : QString());
}

// Makes the Delete key in the contract grid do the same as the detach button. Returning true stops
// the event there, so the tree view does not act on the key as well; everything else goes on to
// QWidget.
bool TFFicheSupport::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_castings->treeView() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        m_controller->detacher();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// tabChanged comes first so that the controller handles the sales tab before the view is narrowed
// to one sale. It is called directly, and the tab shown by m_tabs does not change.
void TFFicheSupport::narrowSalesToSale(int idvente)
{
    m_controller->tabChanged(FicheSupportController::TabVentes);
    SheetDrop::narrowToSale(m_ventes->view(), idvente);
}

// Checks only that the data can be read as grid rows. Which kind of rows they are is decided in
// handleDrop.
bool TFFicheSupport::acceptsDrop(const QMimeData *data, QObject *) const
{
    return grid::RowsPayload::canRead(data);
}

// Recognises what was dropped by the columns it carries, testing idtitre before idcontrat. Rows
// with both columns are therefore treated as titles, rows with only idcontrat as contracts, and
// anything else goes to dropCoffret(). Unreadable data is ignored. Keep the order of the tests
// when adding a kind, since rows of one kind may also carry the key of another.
void TFFicheSupport::handleDrop(const QMimeData *data, QObject *)
{
    const std::optional<grid::RowsPayload> payload = grid::RowsPayload::fromMimeData(data);
    if (!payload)
        return;
    if (payload->column(u"idtitre") >= 0)
        m_controller->dropTitres(*payload);
    else if (payload->column(u"idcontrat") >= 0)
        m_controller->dropContrats(*payload);
    else
        m_controller->dropCoffret(*payload);
    updateState();
}

// Asks the controller for consent unless Valider or Annuler started the close. Closing by the
// window frame takes the asking path, and a refusal ignores the event, which keeps the sheet open.
void TFFicheSupport::closeEvent(QCloseEvent *event)
{
    // The flag is copied and cleared at once, so it covers a single close and a later one asks
    // again.
    const bool byCommand = m_closingByCommand;
    m_closingByCommand = false;
    if (!byCommand && !m_controller->confirmClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

// Builds the report for the current support id and shows it in a modal preview, so the call
// returns once the preview is closed. Creating the report sits inside the try block along with the
// display, and an exception from either ends as a message to the user instead of leaving the click
// handler.
void TFFicheSupport::showInfoCastings()
{
    try {
        report::PreviewDialog preview(
            CatalogueReports::infoCastings(m_connection, m_controller->idsupport()), this);
        preview.exec();
    } catch (const std::exception &error) {
        m_notifier.showError(QString::fromUtf8(error.what()));
    }
}
