/*
 * Shows a PivotModel as an editable widget: four lists hold the fields by area, and a table shows
 * the layout. Drops, menu choices, buttons and header clicks change m_model first and then call
 * refresh(), which refills the lists, sets the option checks, has PivotTableModel take a new
 * layout, and emits changed(). The table and its click handlers work on that stored layout, so a
 * model change shows only after refresh(). Refilling the lists fires the same signal as a drop,
 * and m_filling tells the two apart.
 */
#include "platform/ui/pivotview.h"

#include "platform/ui/languagemanager.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace ui {

namespace {
const ResourceString rsOpenAll("@Pivot.bPivotToutOuvrir", "Tout ouvrir");
const ResourceString rsCloseAll("@Pivot.bPivotToutFermer", "Tout fermer");
const ResourceString rsOptions("@Pivot.BPivotOptions", "Options");
const ResourceString rsSubtotals("@Pivot.Voirlessoustotaux1", "Voir les sous-totaux");
const ResourceString rsGrandTotals("@Pivot.Voirletotalgnral1", "Voir le total général");
const ResourceString rsFilterArea("@Pivot.FilterArea", "Filtres");
const ResourceString rsColumnArea("@Pivot.ColumnArea", "Colonnes");
const ResourceString rsRowArea("@Pivot.RowArea", "Lignes");
const ResourceString rsDataArea("@Pivot.DataArea", "Données");
// fieldMenu replaces the %s itself, giving for example "Déplacer vers : Lignes", so a changed text
// has to keep it.
const ResourceString rsMoveTo("@Pivot.MoveTo", "Déplacer vers : %s");
const ResourceString rsSum("@Pivot.Sum", "Somme");
const ResourceString rsCount("@Pivot.Count", "Nombre");
const ResourceString rsFilterValues("@Pivot.FilterValues", "Filtrer les valeurs...");
const ResourceString rsEmptyValue("@Pivot.EmptyValue", "(vide)");
const ResourceString rsOk("@Pivot.Ok", "Ok");
const ResourceString rsCancel("@Pivot.Cancel", "Annuler");
const ResourceString rsAreaHint("@Pivot.AreaHint",
                                "Glissez les champs d'une zone à l'autre, ou clic droit");

constexpr int FieldRole = Qt::UserRole + 1;

QString areaName(PivotModel::Area area)
{
    switch (area) {
    case PivotModel::Area::Filter:
        return rsFilterArea;
    case PivotModel::Area::Column:
        return rsColumnArea;
    case PivotModel::Area::Row:
        return rsRowArea;
    case PivotModel::Area::Data:
        return rsDataArea;
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // when an Area is added without a name.
    return QString();
}

const QColor DarkBlue(0, 0, 139);
const QColor BrightBlue(30, 110, 255);

} // namespace

// The pivot as a table: column 0 holds the row headers, the horizontal header the column
// headers.
class PivotTableModel : public QAbstractTableModel
{
public:
    PivotTableModel(PivotModel &model, QObject *parent)
        : QAbstractTableModel(parent)
        , m_model(model)
    {
    }
    // The reset brackets the swap because row and column counts may both change. It also drops the
    // view's current index, so no row is focused after a rebuild.
    void rebuild()
    {
        beginResetModel();
        m_layout = m_model.layout();
        endResetModel();
    }
    const PivotModel::Layout &layout() const { return m_layout; }
    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(m_layout.rows.size());
    }
    int columnCount(const QModelIndex &parent) const override
    {
        // One more than the layout has, for the row headers in column 0. Table column n therefore
        // stands for layout column n - 1, in data(), headerData() and the click handlers alike.
        return parent.isValid() ? 0 : int(m_layout.columns.size()) + 1;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const PivotModel::Header &row = m_layout.rows[index.row()];
        if (index.column() == 0) {
            if (role == Qt::DisplayRole) {
                // Two blanks take the marker's place on rows that can't open.
                QString marker = row.expandable
                                     ? (row.expanded ? QStringLiteral("▾ ") : QStringLiteral("▸ "))
                                     : QStringLiteral("  ");
                // Three blanks per level: an opened group "Nord" at level 1 gives three blanks, "▾
                // " and "Nord". The grand total has level -1, which max() turns into no indent.
                return QString(std::max(0, row.level) * 3, QLatin1Char(' ')) + marker + row.text;
            }
            if (role == Qt::FontRole && (row.isTotal || row.isGrandTotal)) {
                QFont font;
                font.setBold(true);
                return font;
            }
            return QVariant();
        }
        if (role == Qt::DisplayRole)
            return m_model.valueText(m_layout, index.row(), index.column() - 1);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        // A value is bold when either its row or its column is a total, so total columns stand out
        // in ordinary rows too.
        if (role == Qt::FontRole &&
            (row.isTotal || row.isGrandTotal || m_layout.columns[index.column() - 1].isTotal ||
             m_layout.columns[index.column() - 1].isGrandTotal)) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return QVariant();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QVariant();
        if (section == 0)
            return QString();
        const PivotModel::Header &column = m_layout.columns[section - 1];
        QString marker;
        if (column.expandable)
            marker = column.expanded ? QStringLiteral("▾ ") : QStringLiteral("▸ ");
        return marker + column.text;
    }

private:
    PivotModel &m_model;
    PivotModel::Layout m_layout;
};

namespace {

// The focused row apart: white on dark blue, the focused cell on bright blue, the row header
// in bold.
class FocusDelegate : public QStyledItemDelegate
{
public:
    // The view is both parent and the source of the current index, which paint() asks for afresh
    // for each cell.
    FocusDelegate(QTableView *view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const QModelIndex current = m_view->currentIndex();
        // Cells outside the focused row, or all cells while there is no current index, get the
        // standard painting.
        if (!current.isValid() || current.row() != index.row()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem o = option;
        // Fills the copy with the model's text, font and alignment, which the drawing by hand
        // below needs; the option passed in does not have them yet.
        initStyleOption(&o, index);
        if (index.column() == 0) {
            o.font.setBold(true);
            // Without the selected state the row header keeps its normal background even when it
            // is itself the current cell. The bold font survives the base paint, which takes
            // another font only from the model's FontRole, and those fonts are bold as well.
            o.state &= ~QStyle::State_Selected;
            QStyledItemDelegate::paint(painter, o, index);
            return;
        }
        // Value cells are drawn entirely here, without the base paint, so the style's selection
        // colour can't cover the two blues.
        painter->fillRect(option.rect, index == current ? BrightBlue : DarkBlue);
        painter->setPen(Qt::white);
        painter->setFont(o.font);
        painter->drawText(option.rect.adjusted(4, 0, -4, 0), int(o.displayAlignment), o.text);
    }

private:
    QTableView *m_view;
};

} // namespace

// Builds the widgets and connections only: lists and table stay empty until the first refresh().
PivotView::PivotView(QWidget *parent)
    : QWidget(parent)
{
    m_areas = new QWidget(this);
    auto *areas = new QGridLayout(m_areas);
    areas->setContentsMargins(0, 0, 0, 0);
    // Order on screen, not enum order: the object names and m_lists go by the enum value, so the
    // Column list is second here yet is "area2" and m_lists[2].
    const PivotModel::Area order[] = {PivotModel::Area::Filter, PivotModel::Area::Column,
                                      PivotModel::Area::Row, PivotModel::Area::Data};
    for (int i = 0; i < 4; ++i) {
        const PivotModel::Area a = order[i];
        auto *list = new QListWidget(m_areas);
        list->setObjectName(QStringLiteral("area%1").arg(int(a)));
        list->setFlow(QListView::LeftToRight);
        list->setWrapping(true);
        list->setDragDropMode(QAbstractItemView::DragDrop);
        // A drop has to move the item: a copy would leave the field in two lists, and
        // areasToModel() would place it twice.
        list->setDefaultDropAction(Qt::MoveAction);
        list->setSpacing(2);
        list->setMaximumHeight(60);
        list->setToolTip(rsAreaHint);
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QListWidget::customContextMenuRequested, this,
                [this, list](const QPoint &pos) { fieldMenu(list, pos); });
        // A drop between lists removes the item from one and inserts it in the other.
        connect(list->model(), &QAbstractItemModel::rowsInserted, this, [this] {
            // Queued, because the insertion is announced while the drop is still under way and the
            // source list may still hold the item. The call ends in refresh(), which clears these
            // very lists. Inserts made by fillAreas() are skipped, or each refresh would ask for
            // another.
            if (!m_filling)
                QMetaObject::invokeMethod(this, &PivotView::areasToModel, Qt::QueuedConnection);
        });
        m_lists[int(a)] = list;
        // Labels go in grid rows 0 and 2, each list in the row beneath its label: i = 3 gives
        // label row 2, list row 3, column 1.
        areas->addWidget(new QLabel(areaName(a), m_areas), i / 2 * 2, i % 2);
        areas->addWidget(list, i / 2 * 2 + 1, i % 2);
    }

    m_tableModel = new PivotTableModel(m_model, this);
    m_table = new QTableView(this);
    m_table->setModel(m_tableModel);
    m_table->setItemDelegate(new FocusDelegate(m_table));
    m_table->verticalHeader()->hide();
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setSectionsClickable(true);
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.column() == 0)
            toggleRow(index.row());
    });
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // Section 0 heads the row headers and opens nothing; section 3 is layout column 2.
        if (section > 0)
            toggleColumn(section - 1);
    });
    // The focus colours span a whole row, so a move of the current cell repaints the full
    // viewport, old row and new. The selection model exists only once setModel() has run, and
    // setting another model would replace it and lose this connection.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, m_table->viewport(),
            qOverload<>(&QWidget::update));

    auto *openAll = new QPushButton(rsOpenAll, this);
    auto *closeAll = new QPushButton(rsCloseAll, this);
    auto *options = new QPushButton(rsOptions, this);
    m_options = new QMenu(this);
    m_subtotals = m_options->addAction(rsSubtotals);
    m_subtotals->setCheckable(true);
    m_subtotals->setChecked(true);
    m_grandTotals = m_options->addAction(rsGrandTotals);
    m_grandTotals->setCheckable(true);
    m_grandTotals->setChecked(true);
    // triggered comes from the user's choice and not from setChecked(), so refresh() can set the
    // checks without running these handlers again.
    connect(m_subtotals, &QAction::triggered, this, &PivotView::Voirlessoustotaux1Click);
    connect(m_grandTotals, &QAction::triggered, this, &PivotView::Voirletotalgnral1Click);
    connect(options, &QPushButton::clicked, this, [this] { m_options->popup(QCursor::pos()); });
    connect(openAll, &QPushButton::clicked, this, &PivotView::bPivotToutOuvrirClick);
    connect(closeAll, &QPushButton::clicked, this, &PivotView::bPivotToutFermerClick);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(openAll);
    buttons->addWidget(closeAll);
    buttons->addWidget(options);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_areas);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
}

PivotView::~PivotView() = default;

QListWidget *PivotView::area(PivotModel::Area area) const
{
    return m_lists[int(area)];
}

// The reference is to the table model's own layout, whose contents each refresh() replaces; copy
// what must outlive that.
const PivotModel::Layout &PivotView::currentLayout() const
{
    return m_tableModel->layout();
}

// To be called after any change to m_model. Column widths are fitted after the rebuild, which
// overrides widths set by hand, and changed() comes last so that receivers find the new layout in
// currentLayout().
void PivotView::refresh()
{
    fillAreas();
    m_subtotals->setChecked(m_model.subtotalsVisible());
    m_grandTotals->setChecked(m_model.grandTotalsVisible());
    m_tableModel->rebuild();
    m_table->resizeColumnsToContents();
    emit changed();
}

void PivotView::fillAreas()
{
    // Creating an item with a list as parent inserts it at once and fires rowsInserted, so the
    // flag must cover the whole loop.
    m_filling = true;
    for (QListWidget *list : m_lists)
        list->clear();
    const QList<PivotModel::Field> &fields = m_model.fields();
    for (const PivotModel::Field &field : fields) {
        if (!field.visible)
            continue;
        // Label parts come in a fixed order: caption, filter mark, summary. A counted data field
        // "Montant" with excluded values reads "Montant ⧩ (Nombre)".
        QString text = field.caption;
        if (!field.excluded.isEmpty())
            text += QStringLiteral(" ⧩");
        if (field.area == PivotModel::Area::Data)
            text +=
                QStringLiteral(" (") +
                (field.summary == PivotModel::Summary::Sum ? QString(rsSum) : QString(rsCount)) +
                QLatin1Char(')');
        auto *item = new QListWidgetItem(text, m_lists[int(field.area)]);
        item->setData(FieldRole, field.name);
    }
    m_filling = false;
}

void PivotView::areasToModel()
{
    // The lists after a drop: each field in the area and at the place it now shows.
    for (int a = 0; a < 4; ++a) {
        QListWidget *list = m_lists[a];
        // Positions rise from 0, so the places before i are already settled when field i is put
        // in. The refresh() afterwards rewrites the labels, which gives a field dropped in the
        // data area its summary suffix.
        for (int i = 0; i < list->count(); ++i)
            m_model.moveField(list->item(i)->data(FieldRole).toString(), PivotModel::Area(a), i);
    }
    refresh();
}

void PivotView::fieldMenu(QListWidget *list, const QPoint &pos)
{
    QListWidgetItem *item = list->itemAt(pos);
    if (!item)
        return;
    // Copied, and captured by value below, since refresh() clears the lists and deletes the item
    // while the menu is still running.
    const QString name = item->data(FieldRole).toString();
    QMenu menu(this);
    for (PivotModel::Area a : {PivotModel::Area::Row, PivotModel::Area::Column,
                               PivotModel::Area::Data, PivotModel::Area::Filter}) {
        if (m_lists[int(a)] == list)
            continue;
        QString text = rsMoveTo;
        menu.addAction(text.replace(QLatin1String("%s"), areaName(a)), this, [this, name, a] {
            // No position is given, so the field goes to the end of the chosen area.
            m_model.moveField(name, a);
            refresh();
        });
    }
    menu.addSeparator();
    menu.addAction(rsFilterValues, this, [this, name] { chooseValues(name); });
    if (list == m_lists[int(PivotModel::Area::Data)]) {
        menu.addSeparator();
        menu.addAction(rsSum, this, [this, name] {
            m_model.setSummary(name, PivotModel::Summary::Sum);
            refresh();
        });
        menu.addAction(rsCount, this, [this, name] {
            m_model.setSummary(name, PivotModel::Summary::Count);
            refresh();
        });
    }
    // The position of a scroll area's context menu request is in viewport coordinates, hence the
    // mapping through the viewport.
    menu.exec(list->viewport()->mapToGlobal(pos));
}

// Ticked values are kept, unticked ones become the field's excluded set; cancelling leaves the
// model untouched.
void PivotView::chooseValues(const QString &name)
{
    const int index = m_model.fieldIndex(name);
    if (index < 0)
        return;
    QDialog dialog(this);
    dialog.setWindowTitle(m_model.fields()[index].caption);
    auto *list = new QListWidget(&dialog);
    const QSet<QString> excluded = m_model.fields()[index].excluded;
    for (const QString &value : m_model.fieldValues(name)) {
        auto *item = new QListWidgetItem(value.isEmpty() ? QString(rsEmptyValue) : value, list);
        // The real value, "" included, is stored beside the shown text, so "(vide)" never ends up
        // in the excluded set in place of the empty text.
        item->setData(FieldRole, value);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(excluded.contains(value) ? Qt::Unchecked : Qt::Checked);
    }
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(rsOk, QDialogButtonBox::AcceptRole);
    buttons->addButton(rsCancel, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Built anew from the listed values: with A, B and C shown and only B unticked it is {B}. A
    // text excluded earlier that no row holds any more is not listed and so drops out.
    QSet<QString> left;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() != Qt::Checked)
            left.insert(list->item(i)->data(FieldRole).toString());
    }
    m_model.setExcluded(name, left);
    refresh();
}

void PivotView::setFieldAreasVisible(bool visible)
{
    m_areas->setVisible(visible);
}

bool PivotView::fieldAreasVisible() const
{
    // isHidden() tells whether the areas themselves were hidden; isVisible() would also be false
    // while the view or its window is not shown.
    return !m_areas->isHidden();
}

void PivotView::bPivotToutOuvrirClick()
{
    m_model.expandAll();
    refresh();
}

void PivotView::bPivotToutFermerClick()
{
    m_model.collapseAll();
    refresh();
}

void PivotView::Voirlessoustotaux1Click()
{
    // Inverts the model's flag without reading the action; refresh() then sets the check from the
    // model, which keeps the two in step.
    m_model.setSubtotalsVisible(!m_model.subtotalsVisible());
    refresh();
}

void PivotView::Voirletotalgnral1Click()
{
    m_model.setGrandTotalsVisible(!m_model.grandTotalsVisible());
    refresh();
}

// Does nothing for a row out of range or one that can't open, such as an innermost value. The
// layout is a reference into the table model, so path and state must be read before refresh()
// replaces it.
void PivotView::toggleRow(int row)
{
    const PivotModel::Layout &layout = m_tableModel->layout();
    if (row < 0 || row >= layout.rows.size() || !layout.rows[row].expandable)
        return;
    m_model.setExpanded(PivotModel::Area::Row, layout.rows[row].path, !layout.rows[row].expanded);
    refresh();
}

// Columns that differ only in their data field share a path, so a click on any of them opens or
// closes the same group.
void PivotView::toggleColumn(int column)
{
    const PivotModel::Layout &layout = m_tableModel->layout();
    if (column < 0 || column >= layout.columns.size())
        return;
    const PivotModel::Header &head = layout.columns[column];
    // An opened group shows its columns and its total: the total's header closes it.
    if (head.isTotal)
        m_model.setExpanded(PivotModel::Area::Column, head.path, false);
    else if (head.expandable)
        m_model.setExpanded(PivotModel::Area::Column, head.path, !head.expanded);
    else
        return;
    refresh();
}

} // namespace ui
