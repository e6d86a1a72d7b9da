/*
 * Lists the import batches and applies the user's commands to them: unimport, lock, change an
 * amount or a date, match and export. The grid shows the result loaded by ImportList, and the
 * commands read batch numbers and lock states back from that result through field(). Database work
 * and the export run inside guarded(), which turns an exception into a message. Commands that
 * change data reload the list afterwards, and each reload recomputes which actions are enabled.
 * Questions to the user go through replaceable functions set in the constructor.
 */
#include "importers/tfimports.h"

#include "importers/tfmatchsales.h"

#include "core/gridexporter.h"
#include "core/tdmglyphs.h"
#include "core/tfaskamount.h"
#include "core/tfaskdate.h"
#include "core/windowregistry.h"

#include "platform/db/connection.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/gridview.h"
#include "platform/grid/resultrowsource.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

using ui::ResourceString;

const ResourceString Caption("@ListeImports.Caption", "Liste des imports");
const ResourceString ARefresh("@ListeImports.aRefresh", "Actualiser");
const ResourceString AUnimport("@ListeImports.BUnimport", "Désimporter");
const ResourceString AToggleLock("@ListeImports.bToggleLock", "(dé)Verrouiller");
const ResourceString ACounterValue("@ListeImports.aChangeCounterValue", "Changer la contre-valeur");
const ResourceString ADoMatch("@ListeImports.bDoMatch", "Correspondances");
const ResourceString AExport("@ListeImports.bExportList", "Exporter la liste");
const ResourceString ASaleDate("@ListeImports.aChangeSaleDate", "Modifier la date des ventes");
const ResourceString ADateOrigin("@ListeImports.aChangeDateOrigin", "Modifier la date d'origine");
const ResourceString AmountCaption("@ListeImports.AmountCaption", "Changer le montant");
const ResourceString AmountPrompt("@ListeImports.AmountPrompt",
                                  "Indiquez la nouvelle contre valeur à associer ces ventes");
const ResourceString SaleDateCaption("@ListeImports.SaleDateCaption", "Changer la date des ventes");
const ResourceString SaleDatePrompt("@ListeImports.SaleDatePrompt",
                                    "Indiquez la nouvelle date à laquelle associer ces ventes");
const ResourceString OriginCaption("@ListeImports.OriginCaption",
                                   "Changer la date d'origine des ventes");
const ResourceString OriginPrompt("@ListeImports.OriginPrompt",
                                  "Indiquez la nouvelle date d'origine de ces ventes");
const ResourceString Exported("@ListeImports.Exported",
                              "La liste a été exportée vers le fichier %1");
const ResourceString UnimportHint("@ListeImports.UnimportHint",
                                  "Choisissez un seul import de ventes non verrouillé");
const ResourceString LockHint("@ListeImports.LockHint", "Verrouillé");

const ResourceString ColIdImport("@ListeImports.ColIdImport", "N°");
const ResourceString ColDate("@ListeImports.ColDate", "Date");
const ResourceString ColDateVente("@ListeImports.ColDateVente", "Date ventes");
const ResourceString ColType("@ListeImports.ColType", "Type");
const ResourceString ColSubtype("@ListeImports.ColSubtype", "Sous-type");
const ResourceString ColIdDistributeur("@ListeImports.ColIdDistributeur", "N° distributeur");
const ResourceString ColNomDistributeur("@ListeImports.ColNomDistributeur", "Nom distributeur");
const ResourceString ColFilename("@ListeImports.ColFilename", "Fichier");
const ResourceString ColStatus("@ListeImports.ColStatus", "État");
const ResourceString ColAmount("@ListeImports.ColAmount", "Montant");
const ResourceString ColAmountOriginal("@ListeImports.ColAmountOriginal", "Montant original");
const ResourceString ColLockedDate("@ListeImports.ColLockedDate", "Verrouillé le");

// One grid column: the field of the loaded result and its heading.
struct Column
{
    const char16_t *field;
    const ResourceString *caption; // none: the lock column
};
// The order here is the order in which build() adds the columns. Widths and formats are decided
// there by field name, so renaming a field means changing both places.
const Column Columns[] = {
    {u"idimport", &ColIdImport},
    {u"islocked", nullptr},
    {u"dateimport", &ColDate},
    {u"datevente", &ColDateVente},
    {u"type", &ColType},
    {u"subtype", &ColSubtype},
    {u"iddistributeur", &ColIdDistributeur},
    {u"nomdistributeur", &ColNomDistributeur},
    {u"filename", &ColFilename},
    {u"saved_status", &ColStatus},
    {u"saved_amount", &ColAmount},
    {u"saved_amount_original", &ColAmountOriginal},
    {u"lockeddate", &ColLockedDate},
};

// Restores the cursor however the work ends.
struct WaitCursor
{
    // Qt keeps override cursors on a stack, so each one set needs exactly one restore. Tying the
    // pair to a scope keeps it balanced when the work throws.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TFImports::TFImports(db::Connection &connection, const QString &tempFolder, QWidget *parent)
    : QWidget(parent)
    , m_connection(connection)
    , m_tempFolder(tempFolder)
    , m_list(connection, Notifier::current())
{
    setObjectName(QStringLiteral("FImports"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Caption);
    // An empty optional means the user cancelled, which keeps an amount of 0 usable as a real
    // answer.
    askAmount = [this]() -> std::optional<double> {
        TFAskAmount dialog(this);
        dialog.setWindowTitle(AmountCaption);
        dialog.l1->setText(AmountPrompt);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.EMontant->value();
    };
    // Serves both date commands, which differ only in the texts passed in.
    askDate = [this](const QString &caption, const QString &prompt) -> std::optional<QDate> {
        TFAskDate dialog(this);
        dialog.setWindowTitle(caption);
        dialog.l1->setText(prompt);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.EDate->date();
    };
    // Qt returns an empty name when the user cancels; bExportListClick stops on it.
    askExportFile = [this] {
        return QFileDialog::getSaveFileName(this, AExport, m_tempFolder,
                                            QStringLiteral("Excel (*.xlsx)"));
    };
    // The connection is captured by reference and handed to the new window, so it must outlive
    // both windows. Without a registered host the matching opens as a window of its own.
    openMatching = [&connection](int idimport) {
        auto *window = new TFMatchSales(connection, idimport);
        if (WindowRegistry::instance().host())
            WindowRegistry::instance().host()->showChild(window);
        else
            window->show();
    };
    // Must come before the first refresh, which uses the source, the grid and the actions created
    // here.
    build();
    const QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
    const QSize size = settings.value(QStringLiteral("FImports/Size")).toSize();
    // Without a saved size the value is invalid and 1280 by 760 is used.
    resize(size.isValid() ? size : QSize(1280, 760));
    aRefreshExecute();
}

// The window deletes itself on close, so the size is saved here. The QWidget part still exists at
// this point, which makes size() usable.
TFImports::~TFImports()
{
    QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
    settings.setValue(QStringLiteral("FImports/Size"), size());
}

void TFImports::build()
{
    auto *layout = new QVBoxLayout(this);
    m_toolbar = new QToolBar(this);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Gives each action the window as parent, which therefore deletes it, and an object name by
    // which it can be found.
    const auto action = [this](const char *name, const QString &text, TDMGlyphs::Index glyph) {
        auto *a = new QAction(TDMGlyphs::instance().icon(glyph), text, this);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    aRefresh = action("aRefresh", ARefresh, TDMGlyphs::Reset);
    BUnimport = action("BUnimport", AUnimport, TDMGlyphs::Delete);
    bToggleLock = action("bToggleLock", AToggleLock, TDMGlyphs::Dormant);
    aChangeCounterValue = action("aChangeCounterValue", ACounterValue, TDMGlyphs::Edit);
    bDoMatch = action("bDoMatch", ADoMatch, TDMGlyphs::Mapping);
    bExportList = action("bExportList", AExport, TDMGlyphs::ExportToWorkbook);
    aChangeSaleDate = action("aChangeSaleDate", ASaleDate, TDMGlyphs::Edit);
    aChangeDateOrigin = action("aChangeDateOrigin", ADateOrigin, TDMGlyphs::Edit);
    // The two date actions are left out of the toolbar and are reached through the context menu.
    // The counter value action is in both.
    for (QAction *a :
         {aRefresh, BUnimport, bToggleLock, aChangeCounterValue, bDoMatch, bExportList})
        m_toolbar->addAction(a);
    layout->addWidget(m_toolbar);

    m_source = new grid::ResultRowSource(this);
    m_grid = new grid::DataGrid(this);
    m_grid->setObjectName(QStringLiteral("GImports"));
    grid::GridView &view = m_grid->view();
    view.setKeyField(QStringLiteral("idimport"));
    // Every column starts read-only and 90 wide; the tests below then adjust single fields.
    for (const Column &c : Columns) {
        grid::GridColumn column;
        column.fieldName = QString::fromUtf16(c.field);
        // The lock column has no caption resource, so it gets a blank heading; its hint carries
        // the meaning instead.
        column.caption = c.caption ? c.caption->text() : QStringLiteral(" ");
        column.readOnly = true;
        column.width = 90;
        if (column.fieldName == QLatin1String("islocked")) {
            column.kind = grid::ColumnKind::Boolean;
            column.checkBox = true;
            column.width = 28;
            column.hint = LockHint;
        }
        if (column.fieldName == QLatin1String("filename"))
            column.width = 200;
        if (column.fieldName == QLatin1String("nomdistributeur"))
            column.width = 150;
        if (column.fieldName == QLatin1String("iddistributeur"))
            column.width = 105;
        if (column.fieldName == QLatin1String("saved_status"))
            column.width = 70;
        if (column.fieldName == QLatin1String("idimport"))
            column.width = 60;
        // Both amounts get two decimals and a sum in the footer. 1234.5 is shown with a thousands
        // separator and a second decimal.
        if (column.fieldName == QLatin1String("saved_amount") ||
            column.fieldName == QLatin1String("saved_amount_original")) {
            column.kind = grid::ColumnKind::Float;
            column.displayFormat = QStringLiteral("#,##0.00");
            column.footerTotal = grid::TotalKind::Sum;
            column.width = 125;
        }
        // Stays among the view's columns but starts hidden.
        if (column.fieldName == QLatin1String("lockeddate"))
            column.visible = false;
        view.addColumn(column);
    }
    m_grid->setSource(m_source);
    m_grid->setEditable(false);
    // Locks and dates can be changed for several batches at once; selectedRows() gathers them.
    m_grid->setMultiSelect(true);
    m_grid->setFooterVisible(true);
    m_grid->setFilterRowVisible(true);
    m_grid->setNavigatorVisible(false);
    // The column is ignored, so a whole row shares one style, derived from its status and its
    // lock. The range check comes first because the row is used to read the current result, which
    // each refresh replaces.
    view.setStyleHook([this](int row, int) -> grid::CellStyle {
        const db::Result &r = m_source->result();
        if (row < 0 || row >= r.rowCount())
            return grid::CellStyleFlag::None;
        return ImportList::rowStyle(r.text(row, u"saved_status"), r.toBool(row, u"islocked"));
    });
    layout->addWidget(m_grid, 1);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("pmImports"));
    m_menu->addAction(aChangeCounterValue);
    m_menu->addAction(aChangeSaleDate);
    m_menu->addAction(aChangeDateOrigin);

    connect(aRefresh, &QAction::triggered, this, &TFImports::aRefreshExecute);
    connect(BUnimport, &QAction::triggered, this, &TFImports::BUnimportClick);
    connect(bToggleLock, &QAction::triggered, this, &TFImports::bToggleLockClick);
    connect(aChangeCounterValue, &QAction::triggered, this, &TFImports::aChangeCounterValueExecute);
    connect(aChangeSaleDate, &QAction::triggered, this, &TFImports::aChangeSaleDateExecute);
    connect(aChangeDateOrigin, &QAction::triggered, this, &TFImports::aChangeDateOriginExecute);
    connect(bDoMatch, &QAction::triggered, this, &TFImports::bDoMatchClick);
    connect(bExportList, &QAction::triggered, this, &TFImports::bExportListClick);
    // The row in the signal is not used: bDoMatchClick works on the focused row.
    connect(m_grid, &grid::DataGrid::rowDoubleClicked, this, [this](int) { bDoMatchClick(); });
    // Both signals are needed, since the unimport rule depends on the number of selected rows as
    // well as on the focused one.
    connect(m_grid, &grid::DataGrid::selectionChanged, this, &TFImports::updateUnimport);
    connect(m_grid, &grid::DataGrid::focusedRowChanged, this, &TFImports::updateUnimport);
    connect(m_grid, &grid::DataGrid::cellContextMenuRequested, this,
            [this](int row, int, const QPoint &pos) {
                // The focus moves to the clicked row before the menu opens, so that with nothing
                // selected the menu's commands apply to that row.
                m_grid->setFocusedRow(row);
                m_menu->popup(pos);
            });
}

// Reads a cell of the loaded result as text. A row out of range, such as -1 for no focus, and a
// null cell both give an invalid QVariant, which callers see as 0 through toInt() or as empty text
// through toString().
QVariant TFImports::field(int row, QStringView name) const
{
    const db::Result &r = m_source->result();
    if (row < 0 || row >= r.rowCount())
        return {};
    const int column = r.columnIndex(name);
    if (r.isNull(row, column))
        return {};
    return r.text(row, column);
}

// Runs work and shows the message of a std::exception instead of letting it leave a Qt slot. It
// does not report the failure to its caller: those that need to know set a flag inside the work,
// which keeps its initial false when an exception cuts the work short.
void TFImports::guarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        Notifier::current().showError(QString::fromUtf8(e.what()));
    }
}

// The load is evaluated before setResult, so when it throws the previous list stays on screen. The
// actions are recomputed in either case.
void TFImports::aRefreshExecute()
{
    guarded([this] { m_source->setResult(m_list.load()); });
    updateUnimport();
}

// Recomputes the state of the actions from the current focus and selection.
// ImportList::canUnimport decides on the unimport from the row count, the focus, the number of
// selected rows and the lock; the other commands only need a focused row.
void TFImports::updateUnimport()
{
    const int focused = m_grid->focusedRow();
    // Boolean cells are read as text here, with "t" for true. An unfocused or null cell counts as
    // not locked.
    const bool locked = field(focused, u"islocked").toString() == QLatin1String("t");
    const bool enabled = ImportList::canUnimport(m_source->rowCount(), focused,
                                                 m_grid->view().selectedCount(), locked);
    BUnimport->setEnabled(enabled);
    // The hint appears only while the action is disabled, to explain why.
    BUnimport->setToolTip(enabled ? QString() : QString(UnimportHint));
    const bool any = m_source->rowCount() > 0 && focused >= 0;
    for (QAction *a :
         {bToggleLock, aChangeCounterValue, bDoMatch, aChangeSaleDate, aChangeDateOrigin})
        a->setEnabled(any);
}

// The rows a command applies to: the selection, or the focused row when nothing is selected. With
// the focus on row 4 and rows 2 and 5 selected the result holds 2 and 5; without a selection it
// holds 4 alone. It is empty when there is neither.
QList<int> TFImports::selectedRows() const
{
    QList<int> rows;
    for (int row : m_grid->view().selectedRows())
        rows.append(row);
    if (rows.isEmpty() && m_grid->focusedRow() >= 0)
        rows.append(m_grid->focusedRow());
    return rows;
}

// The enabled state is checked again because the method can also be called directly, and it stands
// for the rule worked out in updateUnimport. The batch is the focused one, not the selection.
void TFImports::BUnimportClick()
{
    if (!BUnimport->isEnabled())
        return;
    const int row = m_grid->focusedRow();
    bool removed = false;
    guarded([&] {
        removed = m_list.unimport(field(row, u"idimport").toInt(), field(row, u"type").toString());
    });
    // False after an exception as well as when unimport itself returned false; the list is then
    // left as it is.
    if (removed)
        aRefreshExecute();
}

// Pairs each batch with the lock state shown in the list, so the toggle starts from what the user
// saw. The reload follows even after an error, to show what is really stored.
void TFImports::bToggleLockClick()
{
    QList<ImportList::LockState> batches;
    for (int row : selectedRows())
        batches.append({field(row, u"idimport").toInt(),
                        field(row, u"islocked").toString() == QLatin1String("t")});
    if (batches.isEmpty())
        return;
    guarded([&] { m_list.toggleLocks(batches); });
    aRefreshExecute();
}

// The rows are taken and checked before the question, so the user is not asked for an amount that
// cannot be applied.
void TFImports::aChangeCounterValueExecute()
{
    const QList<int> rows = selectedRows();
    if (!m_list.checkSingleSelection(rows.size()))
        return;
    const std::optional<double> amount = askAmount();
    if (!amount)
        return;
    bool changed = false;
    guarded([&] {
        // Declared inside the guarded work on purpose: unwinding restores the cursor before the
        // error message is shown.
        WaitCursor wait;
        changed = m_list.changeCounterValue(field(rows.first(), u"idimport").toInt(), *amount);
    });
    if (changed)
        aRefreshExecute();
}

// Shared by both date commands; origin selects the texts of the question and the ImportList method
// called. Cancelling the question changes nothing. The selection is read after the answer, and all
// its batches receive the same date in one call.
void TFImports::changeDates(bool origin)
{
    const std::optional<QDate> date =
        origin ? askDate(OriginCaption, OriginPrompt) : askDate(SaleDateCaption, SaleDatePrompt);
    if (!date)
        return;
    QList<int> batches;
    for (int row : selectedRows())
        batches.append(field(row, u"idimport").toInt());
    guarded([&] {
        WaitCursor wait;
        if (origin)
            m_list.changeDateOrigin(batches, *date);
        else
            m_list.changeSaleDate(batches, *date);
    });
    // Unlike the counter value, there is no success flag here: the list is reloaded after a
    // failure too.
    aRefreshExecute();
}

void TFImports::aChangeSaleDateExecute()
{
    changeDates(false);
}

void TFImports::aChangeDateOriginExecute()
{
    changeDates(true);
}

// Reached from the toolbar and from a double click. It opens the focused batch even when several
// rows are selected.
void TFImports::bDoMatchClick()
{
    const int row = m_grid->focusedRow();
    if (row < 0 || !openMatching)
        return;
    openMatching(field(row, u"idimport").toInt());
}

void TFImports::bExportListClick()
{
    const QString chosen = askExportFile();
    if (chosen.isEmpty())
        return;
    // The name returned here is used both for writing and for the message, so the user is told the
    // actual file.
    const QString file = ImportList::exportFileName(chosen);
    bool done = false;
    guarded([&] {
        GridExporter::exportView(m_grid->view(), file);
        // Reached only if the export did not throw, so an error message is never followed by the
        // announcement of a finished export.
        done = true;
    });
    if (done)
        Notifier::current().alert(Caption, QString(Exported).arg(file));
}
