/*
 * Builds a window of three grids over datasets held by its controller. The constructor does nearly
 * all the work: it gives the grids their columns, row sources, navigators and handlers, lays them
 * out in two nested splitters, and opens the data last. Copies and drops are passed to the
 * controller, and grid errors go to the notifier. A handler for language changes sets the texts
 * again, so a column or text added to the constructor needs its counterpart there.
 */
#include "catalogue/tfcampagnespubs.h"

#include "catalogue/sheetdrop.h"

#include "core/tdmglyphs.h"
#include "core/windowregistry.h"

#include "platform/db/dberror.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/datasetrowsource.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// The resource key is made from the constant's own name: Col_Nom is looked up as
// "@FCampagnesPubs.Col_Nom". Renaming a constant therefore changes its key.
#define RS(item, french) const ui::ResourceString item("@FCampagnesPubs." #item, french)
RS(Caption, "Campagnes publicitaires");
RS(Group_Campaigns, "Campagnes");
RS(Group_Supports, "Supports");
RS(Group_Titles, "Titres");
RS(Col_Debut, "Début");
RS(Col_Fin, "Fin");
RS(Col_Libelle, "Libellé");
RS(Col_PrixNet, "Prix net");
RS(Col_PrixTarif, "Prix tarif");
RS(Col_Nom, "Nom");
RS(Col_Ref, "Réf");
RS(Col_Projet, "Projet");
RS(Col_Interprete, "Interprète");
RS(Hint_Duplicate, "Dupliquer une campagne");
RS(Ask_Delete, "Supprimer cet enregistrement ?");
#undef RS

grid::GridColumn editable(const QString &field, const QString &caption, grid::ColumnKind kind,
                          int width)
{
    grid::GridColumn column;
    column.fieldName = field;
    column.caption = caption;
    column.kind = kind;
    column.width = width;
    return column;
}

// The campaigns' rows: a label keeps at most its column's 40 characters, as typed.
class CampaignRows : public grid::DatasetRowSource
{
public:
    using grid::DatasetRowSource::DatasetRowSource;

    // Counted in QString units, so a character outside the basic Unicode plane takes two of the
    // 40.
    static constexpr int LabelLength = 40;

    // Cuts a label before it reaches the dataset: 45 typed characters are passed on as the first
    // 40. Other fields, and label values that are not text, go through unchanged.
    bool setValue(int row, int field, const Variant &value, QString *error) override
    {
        // The field name is compared without regard to case, so the limit holds however the
        // dataset spells it.
        if (value.type() == VarType::Text &&
            fieldName(field).compare(QLatin1String("libelle"), Qt::CaseInsensitive) == 0)
            return grid::DatasetRowSource::setValue(
                row, field, Variant(value.toString().left(LabelLength)), error);
        return grid::DatasetRowSource::setValue(row, field, value, error);
    }
};

// Moves the content into the new box, which then owns and deletes it. This is how the grids,
// created without a parent in the constructor, get their owner.
QGroupBox *boxed(const QString &title, QWidget *content, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 4, 4, 4);
    content->setParent(box);
    layout->addWidget(content);
    return box;
}

} // namespace

// A null notifier falls back to the current one, both for the controller and for the window's own
// messages.
TFCampagnesPubs::TFCampagnesPubs(db::Connection &connection, Notifier *notifier, QWidget *parent)
    : QWidget(parent)
    , m_controller(connection, notifier ? *notifier : Notifier::current())
    , m_notifier(notifier ? *notifier : Notifier::current())
    , m_campaigns(new grid::DataGrid)
    , m_supports(new grid::DataGrid)
    , m_titles(new grid::DataGrid)
{
    setObjectName(QStringLiteral("FCampagnesPubs"));
    setWindowTitle(Caption);

    m_campaigns->setObjectName(QStringLiteral("vCampagnes"));
    grid::GridView &campaigns = m_campaigns->view();
    grid::GridColumn start = editable(QStringLiteral("datedebut"), Col_Debut,
                                      grid::ColumnKind::Date, 100);
    campaigns.addColumn(start);
    campaigns.addColumn(
        editable(QStringLiteral("datefin"), Col_Fin, grid::ColumnKind::Date, 100));
    campaigns.addColumn(
        editable(QStringLiteral("libelle"), Col_Libelle, grid::ColumnKind::Text, 300));
    // Both prices share kind, width and a format with two decimals, so one loop makes them; only
    // field and caption differ.
    for (const auto &[field, caption] : {std::pair{"prixnet", &Col_PrixNet},
                                         std::pair{"prixtarif", &Col_PrixTarif}}) {
        grid::GridColumn price = editable(QString::fromLatin1(field), caption->text(),
                                          grid::ColumnKind::Float, 100);
        price.displayFormat = QStringLiteral("#,##0.00");
        campaigns.addColumn(price);
    }
    // The key is carried as a column the user never sees, and setKeyField() names it as what
    // identifies a row.
    grid::GridColumn key = SheetDrop::column(QStringLiteral("idcpub"), QString(), false);
    key.neverShown = true;
    campaigns.addColumn(key);
    campaigns.setKeyField(QStringLiteral("idcpub"));
    // Edits typed into the grid pass through CampaignRows, and so through its label limit, on
    // their way to the controller's dataset.
    m_campaigns->setSource(new CampaignRows(&m_controller.fCP(), this));
    m_campaigns->setEditable(true);
    grid::GridNavigator *navigator = m_campaigns->navigator();
    navigator->setVisibleButtons({grid::GridNavigator::Insert, grid::GridNavigator::Delete,
                                  grid::GridNavigator::Post, grid::GridNavigator::Cancel,
                                  grid::GridNavigator::Refresh});
    // addButton() gives a position among the added buttons, while the handler below receives
    // numbers that count the standard ones first. Adding StandardCount makes the two comparable:
    // an added button at position 1 is reported as StandardCount + 1.
    m_duplicateButton = grid::GridNavigator::StandardCount +
                        navigator->addButton(Hint_Duplicate, TDMGlyphs::instance().icon(46));
    m_campaigns->setDeleteConfirmation(Ask_Delete);
    m_campaigns->setNavigatorHandler([this](int button, bool &done) {
        // Returning with done untouched leaves the standard buttons to the navigator's own
        // handling.
        if (button != m_duplicateButton)
            return;
        done = true;
        const int id = m_controller.currentCampaign();
        // A negative number means there is no current campaign; the click is then used up without
        // a copy.
        if (id >= 0)
            m_controller.duplicate(id);
    });

    // Setup shared by the two lower grids: no editing in place, and Delete as the only navigator
    // button. It is called once the columns exist, among them the key column it names.
    const auto detail = [this](grid::DataGrid *grid, db::Dataset &dataset, const char *name,
                               const QString &key) {
        grid->setObjectName(QString::fromLatin1(name));
        grid->view().setKeyField(key);
        grid->setSource(new grid::DatasetRowSource(&dataset, this));
        grid->setEditable(false);
        grid->navigator()->setVisibleButtons({grid::GridNavigator::Delete});
        grid->setDeleteConfirmation(Ask_Delete);
    };
    grid::GridView &supports = m_supports->view();
    supports.addColumn(SheetDrop::column(QStringLiteral("nom"), Col_Nom, true, 220));
    supports.addColumn(SheetDrop::column(QStringLiteral("ref"), Col_Ref, true, 100));
    supports.addColumn(SheetDrop::column(QStringLiteral("nomprojet"), Col_Projet, true, 160));
    // Two keys travel with each row: idpubssupp identifies the row in the grid, and idsupport is
    // what the double-click handler reads to open the support's sheet.
    for (const char *hidden : {"idpubssupp", "idsupport"}) {
        grid::GridColumn c = SheetDrop::column(QString::fromLatin1(hidden), QString(), false);
        c.neverShown = true;
        supports.addColumn(c);
    }
    detail(m_supports, m_controller.qPubsSupp(), "vSupports", QStringLiteral("idpubssupp"));
    grid::GridView &titles = m_titles->view();
    titles.addColumn(SheetDrop::column(QStringLiteral("nom"), Col_Nom, true, 220));
    titles.addColumn(SheetDrop::column(QStringLiteral("interprete"), Col_Interprete, true, 180));
    // The same pair for titles: idpubstitles identifies the row, idtitre the title to open.
    for (const char *hidden : {"idpubstitles", "idtitre"}) {
        grid::GridColumn c = SheetDrop::column(QString::fromLatin1(hidden), QString(), false);
        c.neverShown = true;
        titles.addColumn(c);
    }
    detail(m_titles, m_controller.qPubsTitles(), "vTitres", QStringLiteral("idpubstitles"));

    // The grid is disabled while the controller attaches the rows, so it takes no input meanwhile.
    // The two unused arguments mean that the place of the drop within the grid has no effect.
    m_supports->setDropHandler([this](const grid::RowsPayload &payload, bool, int) {
        m_supports->setEnabled(false);
        m_controller.dropSupports(payload);
        m_supports->setEnabled(true);
    });
    m_titles->setDropHandler([this](const grid::RowsPayload &payload, bool, int) {
        m_titles->setEnabled(false);
        m_controller.dropTitles(payload);
        m_titles->setEnabled(true);
    });
    // The key is read from the focused row, not from the row number passed in; a null or empty key
    // opens nothing.
    connect(m_supports, &grid::DataGrid::rowDoubleClicked, this, [this](int) {
        const Variant id = m_supports->view().focusedValue(QStringLiteral("idsupport"));
        if (!id.isNullOrEmpty())
            OpenRecordSheetByKey(QStringLiteral("idsupport"), id);
    });
    connect(m_titles, &grid::DataGrid::rowDoubleClicked, this, [this](int) {
        const Variant id = m_titles->view().focusedValue(QStringLiteral("idtitre"));
        if (!id.isNullOrEmpty())
            OpenRecordSheetByKey(QStringLiteral("idtitre"), id);
    });
    // The grids report failures by signal, and this connection is what brings them to the user.
    for (grid::DataGrid *grid : {m_campaigns, m_supports, m_titles})
        connect(grid, &grid::DataGrid::errorOccurred, this,
                [this](const QString &message) { m_notifier.showError(message); });

    auto *splitter = new QSplitter(Qt::Vertical, this);
    QGroupBox *campaignsBox = boxed(Group_Campaigns, m_campaigns, splitter);
    splitter->addWidget(campaignsBox);
    auto *below = new QSplitter(Qt::Horizontal, splitter);
    QGroupBox *supportsBox = boxed(Group_Supports, m_supports, below);
    QGroupBox *titlesBox = boxed(Group_Titles, m_titles, below);
    below->addWidget(supportsBox);
    below->addWidget(titlesBox);
    // The texts follow the interface language.
    connect(&ui::LanguageManager::instance(), &ui::LanguageManager::languageChanged, this,
            [this, campaignsBox, supportsBox, titlesBox] {
                setWindowTitle(Caption);
                campaignsBox->setTitle(Group_Campaigns);
                supportsBox->setTitle(Group_Supports);
                titlesBox->setTitle(Group_Titles);
                // Columns are found by field name, so the captions stay right if the order of the
                // columns above changes.
                const auto caption = [](grid::DataGrid *grid, const char *field,
                                        const QString &text) {
                    grid->view().setColumnCaption(
                        grid->view().columnIndex(QString::fromLatin1(field)), text);
                };
                caption(m_campaigns, "datedebut", Col_Debut);
                caption(m_campaigns, "datefin", Col_Fin);
                caption(m_campaigns, "libelle", Col_Libelle);
                caption(m_campaigns, "prixnet", Col_PrixNet);
                caption(m_campaigns, "prixtarif", Col_PrixTarif);
                caption(m_supports, "nom", Col_Nom);
                caption(m_supports, "ref", Col_Ref);
                caption(m_supports, "nomprojet", Col_Projet);
                caption(m_titles, "nom", Col_Nom);
                caption(m_titles, "interprete", Col_Interprete);
                m_campaigns->navigator()->setButtonHint(m_duplicateButton, Hint_Duplicate);
                for (grid::DataGrid *grid : {m_campaigns, m_supports, m_titles})
                    grid->setDeleteConfirmation(Ask_Delete);
            });
    // Qt already places a widget created with a splitter as its parent; adding it again moves it
    // to the end, which keeps this pair below the campaigns.
    splitter->addWidget(below);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);

    // Opened last, when the sources and handlers are in place. A database error is shown and the
    // window stays up. The server's own text is preferred, and the general message stands in when
    // that text is empty.
    try {
        m_controller.open();
    } catch (const db::DbError &error) {
        m_notifier.showError(error.serverText().isEmpty() ? error.message() : error.serverText());
    }
}
