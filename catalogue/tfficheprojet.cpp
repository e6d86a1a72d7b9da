/*
 * Builds the edit window of one project and keeps its widgets in step with the controller's
 * datasets. Edits flow from the name field, the property grid and the sales grid into those
 * datasets, while signals from the project dataset come back through loadRecord, which refreshes
 * the name, the title and the tab states. Attaching, detaching, saving and cancelling are
 * delegated to the controller. The constructor connects the signals before it opens the record and
 * binds the property grid afterwards. Closing goes through closeEvent, where m_closingByCommand
 * tells the sheet's own buttons apart from other ways of closing.
 */
#include "catalogue/tfficheprojet.h"

#include "catalogue/sheetdrop.h"

#include "core/globaltables.h"
#include "core/windowregistry.h"

#include "platform/grid/datagrid.h"
#include "platform/grid/datasetrowsource.h"
#include "platform/grid/propertygrid.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The item name serves twice, as the constant and as the end of its resource key: RS(Row_Nom,
// "Nom") declares Row_Nom with the key "@FFicheProjet.Row_Nom" and the French text "Nom". Renaming
// a constant therefore changes the key its text is looked up by.
#define RS(item, french) const ui::ResourceString item("@FFicheProjet." #item, french)
RS(Row_Nom, "Nom");
RS(Tab_General, "Généralités");
RS(Tab_Supports, "Supports rattachés");
RS(Tab_Titres, "Titres rattachés");
RS(Tab_Cumul, "Cumul ventes");
RS(Row_Paliers, "Gérer paliers");
RS(Cat_Unused, "Les champs ci-dessous n'ont pas d'utilité");
RS(Row_Ref, "Référence");
RS(Row_Interprete, "Interprète");
RS(Row_Label, "Label");
RS(Row_OldLabel, "Old label");
RS(Row_Genre, "Genre musical");
RS(Row_Notes, "Notes");
RS(Row_Territoires, "Territoires");
RS(Row_Annee, "Année d'origine");
RS(Row_Duree, "Durée");
RS(Col_TypeSupport, "Type de support");
RS(Col_Interprete, "Interprete");
RS(Col_Contrat, "Contrat");
RS(Col_Date, "Date clôture");
RS(Col_Qte, "Quantités");
RS(Col_Ca, "Chiffre d'affaires");
RS(Button_Save, "Enregistrer sans fermer");
RS(Button_Cancel, "Annuler");
RS(Button_Val, "Valider");
#undef RS

} // namespace

TFFicheProjet::TFFicheProjet(const SheetEnvironment &environment, int idprojet, QWidget *parent)
    : QWidget(parent)
    , m_controller(new FicheProjetController(*environment.connection, *environment.notifier,
                                             environment.tables, this))
{
    setObjectName(QStringLiteral("FFicheProjet"));
    // An accepted close deletes the widget, so a sheet has to be created with new, and pointers to
    // it must not be used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout();
    top->addWidget(new QLabel(Row_Nom, this));
    m_nom = new QLineEdit(this);
    // The limit also applies to setText: a stored name of 60 characters is shown cut to 50, but
    // the dataset keeps all 60 until the user edits the field.
    m_nom->setMaxLength(50);
    top->addWidget(m_nom, 1);
    layout->addLayout(top);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs, 1);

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
    // Turns a row into a lookup that stores the key field and shows another field. Without a
    // dataset the row becomes an integer editor on the raw key, so the label stays editable by
    // number when the environment has no global tables.
    auto lookup = [this](grid::PropertyRow r, db::Dataset *dataset, const QString &key,
                         const QString &shown) {
        if (!dataset) {
            r.editor = EditorKind::Integer;
            return r;
        }
        r.editor = EditorKind::Lookup;
        r.lookupSource = new grid::DatasetRowSource(dataset, this);
        r.lookupKey = key;
        r.lookupFields = {shown};
        return r;
    };
    m_properties = new grid::PropertyGrid(m_tabs);
    m_properties->addRow(row(QStringLiteral("gererpaliers"), Row_Paliers, EditorKind::CheckBox));
    m_properties->addRow(row(QStringLiteral("ref"), Row_Ref, EditorKind::Text, Cat_Unused));
    m_properties->addRow(
        row(QStringLiteral("interprete"), Row_Interprete, EditorKind::Text, Cat_Unused));
    m_properties->addRow(lookup(row(QStringLiteral("idlabel"), Row_Label, EditorKind::Text,
                                    Cat_Unused),
                                environment.tables ? &environment.tables->qLabels() : nullptr,
                                QStringLiteral("idlabel"), QStringLiteral("name")));
    grid::PropertyRow oldLabel = row(QStringLiteral("label"), Row_OldLabel, EditorKind::Text,
                                     Cat_Unused);
    oldLabel.readOnly = true;
    m_properties->addRow(oldLabel);
    m_properties->addRow(lookup(row(QStringLiteral("idgenremusical"), Row_Genre, EditorKind::Text,
                                    Cat_Unused),
                                &m_controller->TGenresMusicaux(), QStringLiteral("idgenremusical"),
                                QStringLiteral("libelle")));
    m_properties->addRow(row(QStringLiteral("notes"), Row_Notes, EditorKind::Text, Cat_Unused));
    m_properties->addRow(
        row(QStringLiteral("territoires"), Row_Territoires, EditorKind::Text, Cat_Unused));
    m_properties->addRow(
        row(QStringLiteral("anneeorigine"), Row_Annee, EditorKind::Text, Cat_Unused));
    m_properties->addRow(row(QStringLiteral("duree"), Row_Duree, EditorKind::Integer, Cat_Unused));
    m_tabs->addTab(m_properties, Tab_General);

    using grid::GridNavigator;
    m_supports = new grid::DataGrid(m_tabs);
    m_supports->view().addColumn(SheetDrop::column(QStringLiteral("ref"), Row_Ref, true, 120));
    m_supports->view().addColumn(SheetDrop::column(QStringLiteral("nom"), Row_Nom, true, 260));
    m_supports->view().addColumn(
        SheetDrop::column(QStringLiteral("typesupport"), Col_TypeSupport, true, 140));
    m_supports->view().addColumn(SheetDrop::column(QStringLiteral("idsupport"), QString(), false));
    m_supports->view().setKeyField(QStringLiteral("idsupport"));
    m_supports->setSource(new grid::DatasetRowSource(&m_controller->qSUP(), this));
    m_supports->setMultiSelect(true);
    m_supports->navigator()->setVisibleButtons({GridNavigator::Delete});
    // Delete means detaching the selected supports through the controller. Setting done reports
    // the button as handled; other buttons leave it untouched.
    m_supports->setNavigatorHandler([this](int button, bool &done) {
        if (button == GridNavigator::Delete) {
            m_controller->detachSupports(
                selectedKeys(m_supports, m_controller->qSUP(), u"idsupport"));
            done = true;
        }
    });
    // The grid is disabled while the controller works through the dropped rows, so it takes no
    // user input during the change. The copy flag and the position are ignored.
    m_supports->setDropHandler([this](const grid::RowsPayload &payload, bool, int) {
        m_supports->setEnabled(false);
        m_controller->dropSupports(payload);
        m_supports->setEnabled(true);
    });
    // The grid's row number is used directly as the dataset row, hence the range check: with three
    // rows, 0 to 2 open a support sheet, while -1 and 3 do nothing.
    connect(m_supports, &grid::DataGrid::rowDoubleClicked, this, [this](int row) {
        db::Dataset &d = m_controller->qSUP();
        if (row >= 0 && row < d.rowCount())
            OpenRecordSheetByKey(QStringLiteral("idsupport"),
                                 d.value(row, d.fieldIndex(u"idsupport")));
    });
    m_tabs->addTab(m_supports, Tab_Supports);

    m_titres = new grid::DataGrid(m_tabs);
    m_titres->view().addColumn(SheetDrop::column(QStringLiteral("nom"), Row_Nom, true, 260));
    m_titres->view().addColumn(
        SheetDrop::column(QStringLiteral("interprete"), Col_Interprete, true, 200));
    m_titres->view().addColumn(SheetDrop::column(QStringLiteral("idtitre"), QString(), false));
    m_titres->view().setKeyField(QStringLiteral("idtitre"));
    m_titres->setSource(new grid::DatasetRowSource(&m_controller->qTitres(), this));
    m_titres->setMultiSelect(true);
    m_titres->setRowDragEnabled(true);
    m_titres->navigator()->setVisibleButtons({GridNavigator::Delete});
    // Same pattern as for supports: the keys are collected first, then the controller detaches
    // those titles.
    m_titres->setNavigatorHandler([this](int button, bool &done) {
        if (button == GridNavigator::Delete) {
            m_controller->detachTitres(selectedKeys(m_titres, m_controller->qTitres(), u"idtitre"));
            done = true;
        }
    });
    connect(m_titres, &grid::DataGrid::rowDoubleClicked, this, [this](int row) {
        db::Dataset &d = m_controller->qTitres();
        if (row >= 0 && row < d.rowCount())
            OpenRecordSheetByKey(QStringLiteral("idtitre"), d.value(row, d.fieldIndex(u"idtitre")));
    });
    m_tabs->addTab(m_titres, Tab_Titres);

    m_ventes = new grid::DataGrid(m_tabs);
    grid::GridView &ventes = m_ventes->view();
    for (const auto &[field, caption] :
         {std::pair<const char *, QString>{"idcontrat", Col_Contrat},
          {"datecloture", Col_Date},
          {"qte", Col_Qte},
          {"ca", Col_Ca}}) {
        grid::GridColumn c = SheetDrop::column(QString::fromLatin1(field), caption, true, 130);
        // The sales figures are typed straight into this grid, so its columns are made writable
        // explicitly, together with setEditable below.
        c.readOnly = false;
        ventes.addColumn(c);
    }
    // The key is read from the dataset by name; unlike in the two grids above, no column is added
    // for it.
    ventes.setKeyField(QStringLiteral("idvp"));
    m_ventes->setSource(new grid::DatasetRowSource(&m_controller->qVentesProjets(), this));
    m_ventes->setEditable(true);
    m_ventes->navigator()->setVisibleButtons({GridNavigator::Insert, GridNavigator::Delete,
                                              GridNavigator::Post, GridNavigator::Cancel,
                                              GridNavigator::Refresh});
    m_tabs->addTab(m_ventes, Tab_Cumul);

    auto *buttons = new QHBoxLayout();
    m_save = new QPushButton(Button_Save, this);
    m_cancel = new QPushButton(Button_Cancel, this);
    m_val = new QPushButton(Button_Val, this);
    m_val->setDefault(true);
    buttons->addWidget(m_save);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_val);
    layout->addLayout(buttons);

    connect(m_save, &QPushButton::clicked, this, [this] { m_controller->save(); });
    // The sheet closes only after a successful save; a failed one leaves it open with the user's
    // input. The flag must be set before close(), which runs closeEvent before it returns.
    connect(m_val, &QPushButton::clicked, this, [this] {
        if (m_controller->save()) {
            m_closingByCommand = true;
            close();
        }
    });
    // The changes are dropped first, then the flag lets the sheet close without a confirmation.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_controller->annuler();
        m_closingByCommand = true;
        close();
    });
    // textEdited fires for typing but not for setText, so refreshing the field from the dataset is
    // not written back as an edit.
    connect(m_nom, &QLineEdit::textEdited, this, [this](const QString &value) {
        db::Dataset &projets = m_controller->qProjets();
        if (m_loading || !projets.isOpen() || projets.currentRow() < 0)
            return;
        // A browsing dataset has to enter edit mode before it takes a value; one already editing
        // or inserting is left in its state.
        if (projets.state() == db::Dataset::State::Browse)
            projets.edit();
        // An emptied field is stored as null, not as an empty string.
        projets.setValue(u"nom", value.isEmpty() ? Variant() : Variant(value));
    });
    // Connected after the tabs are added, because QTabWidget emits currentChanged for the first
    // tab, which would reach the controller before the record is open.
    connect(m_tabs, &QTabWidget::currentChanged, this,
            [this](int index) { m_controller->tabChanged(index); });
    db::Dataset &projets = m_controller->qProjets();
    // These four connections precede open(), so changes made while the record loads already
    // refresh the sheet.
    connect(&projets, &db::Dataset::reset, this, &TFFicheProjet::loadRecord);
    connect(&projets, &db::Dataset::rowChanged, this, &TFFicheProjet::loadRecord);
    connect(&projets, &db::Dataset::rowInserted, this, &TFFicheProjet::loadRecord);
    connect(&projets, &db::Dataset::stateChanged, this, &TFFicheProjet::loadRecord);
    m_controller->sheet().bringToFront = [this] {
        raise();
        activateWindow();
    };
    // A failure to open is reported and construction goes on, leaving a usable window without a
    // record.
    try {
        m_controller->open(idprojet);
    } catch (const std::exception &e) {
        environment.notifier->showError(QString::fromUtf8(e.what()));
    }
    m_properties->bind(&projets);
    // Called directly as well, so that the title and tab states are set even if opening emitted no
    // signal.
    loadRecord();
    m_tabs->setCurrentIndex(0);
    SheetDrop::keepPlacement(this, objectName());
}

TFFicheProjet::~TFFicheProjet() = default;

// Copies the current project into the name field and title, and can run at any time, including
// with the dataset closed or empty, when the name is blank. Tab 0 stays enabled; tabs 1 to 3 need
// a current row that is not being inserted, so a new project cannot reach its supports, titles or
// sales before it is saved.
void TFFicheProjet::loadRecord()
{
    db::Dataset &projets = m_controller->qProjets();
    const bool hasRow = projets.isOpen() && projets.currentRow() >= 0;
    m_loading = true;
    const QString nom = hasRow ? SheetDrop::text(projets.value(u"nom")) : QString();
    // Setting the same text again would move the cursor to the end while the user is typing.
    if (m_nom->text() != nom)
        m_nom->setText(nom);
    m_loading = false;
    setWindowTitle(m_controller->caption());
    for (int tab = 1; tab < m_tabs->count(); ++tab)
        m_tabs->setTabEnabled(tab, hasRow && projets.state() != db::Dataset::State::Insert);
}

// Returns the keys of the selected rows, or of the focused row when nothing is selected. Rows
// outside the dataset and null keys are skipped: with rows 0, 2 and 5 selected in a four-row
// dataset and a null key in row 2, the result holds just the key of row 0. The list may be empty.
QList<int> TFFicheProjet::selectedKeys(grid::DataGrid *grid, db::Dataset &dataset,
                                       QStringView key) const
{
    QList<int> keys;
    const int field = dataset.fieldIndex(key);
    std::vector<int> rows = grid->view().selectedRows();
    if (rows.empty() && grid->focusedRow() >= 0)
        rows.push_back(grid->focusedRow());
    for (int row : rows) {
        if (row >= 0 && row < dataset.rowCount() && !dataset.value(row, field).isNull())
            keys.append(dataset.value(row, field).toInt());
    }
    return keys;
}

bool TFFicheProjet::acceptsDrop(const QMimeData *data, QObject *) const
{
    // Any readable grid payload is accepted; the kind of rows is not checked here.
    return grid::RowsPayload::canRead(data);
}

// A drop on the sheet itself is treated as supports, whichever tab is showing. An unreadable
// payload is ignored.
void TFFicheProjet::handleDrop(const QMimeData *data, QObject *)
{
    const std::optional<grid::RowsPayload> payload = grid::RowsPayload::fromMimeData(data);
    if (payload)
        m_controller->dropSupports(*payload);
}

void TFFicheProjet::closeEvent(QCloseEvent *event)
{
    // The flag is copied and cleared at once, so it covers a single close; a later attempt asks
    // for confirmation again.
    const bool byCommand = m_closingByCommand;
    m_closingByCommand = false;
    // confirmClose is not called for the sheet's own buttons. When it returns false, the event is
    // ignored and the sheet stays open.
    if (!byCommand && !m_controller->confirmClose()) {
        event->ignore();
        return;
    }
    event->accept();
}
