/*
 * Searches for sales lines that share a digest, shows them grouped by it, and passes the selected
 * ones on to be merged. The constructor builds the widgets and fills the two drop-downs. A search
 * turns the inputs into criteria and puts the result into the grid's row source; a merge reads
 * that same result back by row index, then searches again if it succeeded. The stored column
 * layout is applied after the first successful search, and the destructor saves it only if that
 * step was reached.
 */
#include "importers/tfsalesduplicates.h"

#include "core/tdmglyphs.h"
#include "core/userconfig.h"

#include "platform/db/connection.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/gridview.h"
#include "platform/grid/layoutstore.h"
#include "platform/grid/resultrowsource.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using ui::ResourceString;

// Each constant pairs a resource key with its French text.
const ResourceString Caption("@SalesDuplicates.Caption", "Recherche de doublons de ventes");
const ResourceString Criteria("@SalesDuplicates.Criteria", "Analyser les ventes par...");
const ResourceString GroupImports("@SalesDuplicates.GroupImports", "Imports");
const ResourceString GroupDates("@SalesDuplicates.GroupDates", "Date de vente");
const ResourceString LImport("@SalesDuplicates.EIdImport", "N° d'import");
const ResourceString LDistributor("@SalesDuplicates.EIdDistributeur", "Distributeur");
const ResourceString LFrom("@SalesDuplicates.EDateMin", "Du");
const ResourceString LTo("@SalesDuplicates.EDateMax", "au");
const ResourceString BSearch("@SalesDuplicates.BSearch", "Rechercher");
const ResourceString BCustomize("@SalesDuplicates.BCustomize", "Choisir les colonnes");
const ResourceString MiMerge("@SalesDuplicates.miMergeLines", "Fusionner les lignes sélectionnées");
// %1 receives the rejected text as typed, without its outer spaces.
const ResourceString BadDate("@SalesDuplicates.BadDate",
                             "La date « %1 » n'est pas valide (jj/mm/aaaa).");
const ResourceString DatePlaceholder("@SalesDuplicates.DatePlaceholder", "jj/mm/aaaa");

} // namespace

// The widgets must exist before the lists are filled, so build() comes first.
TFSalesDuplicates::TFSalesDuplicates(db::Connection &connection, QWidget *parent)
    : QWidget(parent)
    , m_duplicates(connection, Notifier::current())
{
    setObjectName(QStringLiteral("FSalesDuplicates"));
    // Closing the window deletes it, which is what brings the destructor, and with it the saving
    // of size and layout, into play. The window therefore has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Caption);
    build();
    try {
        // The blank entry comes first, so it is the initial choice. Its -1 fails the "> 0" test in
        // BSearchClick and so means no filter.
        m_import->addItem(QString(), -1);
        const db::Result imports = m_duplicates.imports();
        // The id travels as item data, so the label is free text. The four-argument arg() fills
        // the markers in one pass, so a "%1" inside a name is not replaced in turn.
        for (int row = 0; row < imports.rowCount(); ++row)
            m_import->addItem(QStringLiteral("%1 - %2 - %3 - %4")
                                  .arg(imports.text(row, 0), imports.text(row, 1),
                                       imports.text(row, 2), imports.text(row, 3).left(30)),
                              imports.toInt(row, 0));
        m_distributor->addItem(QString(), -1);
        // Column 0 is the id kept as data, column 1 the text shown.
        const db::Result distributors = m_duplicates.distributors();
        for (int row = 0; row < distributors.rowCount(); ++row)
            m_distributor->addItem(distributors.text(row, 1), distributors.toInt(row, 0));
    } catch (const std::exception &e) {
        // The window still opens after a failed query, with the entries added up to that point.
        Notifier::current().showError(QString::fromUtf8(e.what()));
    }
    QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
    // With nothing stored, toSize() gives an invalid size and the default below applies.
    const QSize size = settings.value(QStringLiteral("SalesDuplicates/Size")).toSize();
    resize(size.isValid() ? size : QSize(1280, 760));
}

// Called by BSearchClick once, after the first result is in place. The flag is raised before the
// restore starts, so later searches do not run it again and undo column changes made in the
// meantime.
void TFSalesDuplicates::restoreLayout()
{
    // Once the grid has its fields, so that the stored columns find theirs.
    m_layoutRestored = true;
    QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
    grid::LayoutStore::restore(*m_grid, settings, layoutKey());
    // The groups by digest are what the merge works on: a stored layout does not undo them.
    m_grid->view().setGroupFields({QStringLiteral("digest")});
    // Totals that came with the stored layout are kept; the sum of "montant" is put back when
    // there are none.
    if (m_grid->view().groupTotals().isEmpty())
        m_grid->view().setGroupTotals({{QStringLiteral("montant"), grid::TotalKind::Sum}});
}

// The grid is a child widget, still alive here because QWidget deletes its children after this
// body. If no search succeeded, the grid holds just the defaults from build(), and saving those
// would overwrite the user's stored layout.
TFSalesDuplicates::~TFSalesDuplicates()
{
    QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
    settings.setValue(QStringLiteral("SalesDuplicates/Size"), size());
    if (m_layoutRestored)
        grid::LayoutStore::save(*m_grid, settings, layoutKey());
}

QString TFSalesDuplicates::layoutKey()
{
    return RegistryPrefix() + QStringLiteral("SalesDuplicates/vDuplicates");
}

// Creates the widgets, then the grid, then the connections.
void TFSalesDuplicates::build()
{
    auto *layout = new QVBoxLayout(this);
    auto *criteria = new QGroupBox(Criteria, this);
    auto *row = new QHBoxLayout(criteria);
    auto *imports = new QGroupBox(GroupImports, criteria);
    auto *importsForm = new QFormLayout(imports);
    m_import = new QComboBox(imports);
    m_import->setObjectName(QStringLiteral("EIdImport"));
    m_import->setMinimumWidth(320);
    m_import->setMaxVisibleItems(30);
    m_distributor = new QComboBox(imports);
    m_distributor->setObjectName(QStringLiteral("EIdDistributeur"));
    importsForm->addRow(LImport, m_import);
    importsForm->addRow(LDistributor, m_distributor);
    row->addWidget(imports);
    auto *dates = new QGroupBox(GroupDates, criteria);
    auto *datesForm = new QFormLayout(dates);
    m_dateMin = new QLineEdit(dates);
    m_dateMin->setObjectName(QStringLiteral("EDateMin"));
    m_dateMax = new QLineEdit(dates);
    m_dateMax->setObjectName(QStringLiteral("EDateMax"));
    for (QLineEdit *e : {m_dateMin, m_dateMax})
        e->setPlaceholderText(DatePlaceholder);
    datesForm->addRow(LFrom, m_dateMin);
    datesForm->addRow(LTo, m_dateMax);
    row->addWidget(dates);
    auto *buttons = new QVBoxLayout;
    auto *search =
        new QPushButton(TDMGlyphs::instance().icon(TDMGlyphs::Search), BSearch, criteria);
    search->setObjectName(QStringLiteral("BSearch"));
    search->setDefault(true);
    auto *customize = new QToolButton(criteria);
    customize->setObjectName(QStringLiteral("BCustomize"));
    customize->setIcon(TDMGlyphs::instance().icon(TDMGlyphs::CustomizeColumns));
    customize->setToolTip(BCustomize);
    buttons->addWidget(search);
    buttons->addWidget(customize);
    buttons->addStretch(1);
    row->addLayout(buttons);
    row->addStretch(1);
    layout->addWidget(criteria);

    m_source = new grid::ResultRowSource(this);
    m_grid = new grid::DataGrid(this);
    m_grid->setObjectName(QStringLiteral("vDuplicates"));
    grid::GridView &view = m_grid->view();
    // The digest cannot be the key, since the lines of a group share it.
    view.setKeyField(QStringLiteral("idvente"));
    grid::GridColumn digest;
    digest.fieldName = QStringLiteral("digest");
    digest.width = 240;
    view.addColumn(digest);
    // The columns follow the list given by SalesDuplicates, so a field added there appears here
    // too. "montant" alone gets a footer sum.
    for (const QString &field : SalesDuplicates::salesColumns()) {
        grid::GridColumn column;
        column.fieldName = field;
        column.width = 90;
        if (field == QLatin1String("montant"))
            column.footerTotal = grid::TotalKind::Sum;
        view.addColumn(column);
    }
    m_grid->setSource(m_source);
    // The same grouping and totals are set again in restoreLayout(), because a stored layout may
    // replace them; keep the two places in step.
    view.setGroupFields({QStringLiteral("digest")});
    view.setGroupTotals({{QStringLiteral("montant"), grid::TotalKind::Sum}});
    m_grid->setGroupsAlwaysExpanded(true);
    m_grid->setGroupTotalsVisible(true);
    m_grid->setMultiSelect(true);
    m_grid->setFooterVisible(true);
    m_grid->setEditable(false);
    m_grid->setNavigatorVisible(false);
    layout->addWidget(m_grid, 1);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("pm"));
    QAction *merge = m_menu->addAction(MiMerge);
    merge->setObjectName(QStringLiteral("miMergeLines"));

    connect(search, &QPushButton::clicked, this, &TFSalesDuplicates::BSearchClick);
    connect(customize, &QToolButton::clicked, m_grid, &grid::DataGrid::showColumnChooser);
    connect(merge, &QAction::triggered, this, &TFSalesDuplicates::miMergeLinesClick);
    // The cell clicked is ignored: the merge works on the selection, not on the row under the
    // pointer.
    connect(m_grid, &grid::DataGrid::cellContextMenuRequested, this,
            [this](int, int, const QPoint &pos) { m_menu->popup(pos); });
}

// Builds the criteria from the inputs and replaces the grid's rows. It also serves as the refresh
// after a merge.
void TFSalesDuplicates::BSearchClick()
{
    SalesDuplicates::Criteria criteria;
    // The blank entry gives -1 and an empty list gives 0, so both leave the criterion as it was
    // constructed.
    if (m_import->currentData().toInt() > 0)
        criteria.idimport = m_import->currentData().toInt();
    if (m_distributor->currentData().toInt() > 0)
        criteria.iddistributeur = m_distributor->currentData().toInt();
    // Both dates, or none: one date alone filters nothing.
    const QString from = m_dateMin->text().trimmed();
    const QString to = m_dateMax->text().trimmed();
    if (!from.isEmpty() && !to.isEmpty()) {
        // Both texts are checked before either is used. "31/02/2024" fits the pattern but is no
        // real day, so it is refused, and the rows of the previous search stay on show.
        for (const QString &text : {from, to}) {
            if (!QDate::fromString(text, QStringLiteral("dd/MM/yyyy")).isValid()) {
                Notifier::current().showWarning(QString(BadDate).arg(text));
                return;
            }
        }
        criteria.datemin = QDate::fromString(from, QStringLiteral("dd/MM/yyyy"));
        criteria.datemax = QDate::fromString(to, QStringLiteral("dd/MM/yyyy"));
    }
    try {
        // If the search throws, setResult() is not reached and the earlier rows remain.
        m_source->setResult(m_duplicates.search(criteria));
        if (!m_layoutRestored)
            restoreLayout();
        // The selection is made of row indexes into the result, which would point at other lines
        // once the result has changed.
        m_grid->view().clearSelection();
    } catch (const std::exception &e) {
        Notifier::current().showError(QString::fromUtf8(e.what()));
    }
}

// Needs at least two selected rows; with fewer it does nothing.
void TFSalesDuplicates::miMergeLinesClick()
{
    const grid::GridView &view = m_grid->view();
    std::vector<int> rows = view.selectedRows();
    if (rows.size() < 2)
        return;
    // In display order: the top-most line is the one kept.
    std::sort(rows.begin(), rows.end(),
              [&view](int a, int b) { return view.viewRowOf(a) < view.viewRowOf(b); });
    // A reference to the result behind the grid. The lines are copied out of it before the merge,
    // as the search that follows replaces that result.
    const db::Result &r = m_source->result();
    QList<SalesDuplicates::Line> lines;
    for (int row : rows)
        lines.append({r.toInt(row, u"idvente"), r.text(row, u"digest"), r.toDouble(row, u"montant"),
                      r.toDouble(row, u"originalamount")});
    // When the merge returns false, the rows and the selection stay as they are.
    if (m_duplicates.merge(lines))
        BSearchClick();
}
