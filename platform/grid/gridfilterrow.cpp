/*
 * Keeps one operator button and one line edit per filterable column, placed under the matching
 * header section. User edits leave through conditionEdited and are not applied here; conditions
 * come back from the view through sync. The cells are keyed by GridView column rather than by
 * section, so they survive a new section order and relayout only has to translate the key. A model
 * reset rebuilds the widgets only when the list of shown columns differs from the one recorded in
 * m_shown.
 */
#include "platform/grid/gridfilterrow.h"

#include "platform/grid/filtercondition.h"
#include "platform/grid/gridmodel.h"
#include "platform/grid/gridview.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace grid {

GridFilterRow::GridFilterRow(GridModel *model, QHeaderView *header, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_header(header)
{
    setAutoFillBackground(true);
    connect(header, &QHeaderView::sectionResized, this, &GridFilterRow::relayout);
    connect(header, &QHeaderView::sectionMoved, this, &GridFilterRow::relayout);
    connect(header, &QHeaderView::geometriesChanged, this, &GridFilterRow::relayout);
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // Filtering resets the model too: the editors stay (one of them may be the one
        // being typed in) unless the columns changed.
        std::vector<int> shown;
        for (int section = 0; section < m_model->columnCount(); ++section)
            shown.push_back(m_model->viewColumn(section));
        if (shown == m_shown) {
            sync();
            relayout();
        } else {
            rebuild();
        }
    });
    connect(model->view(), &GridView::filterChanged, this, &GridFilterRow::sync);
    rebuild();
}

QString GridFilterRow::operatorSymbol(FilterOperator op)
{
    // The switch has no default case; the return after it covers a value outside the enum.
    switch (op) {
    case FilterOperator::Equal: return QStringLiteral("=");
    case FilterOperator::NotEqual: return QStringLiteral("\u2260");
    case FilterOperator::Less: return QStringLiteral("<");
    case FilterOperator::LessOrEqual: return QStringLiteral("\u2264");
    case FilterOperator::Greater: return QStringLiteral(">");
    case FilterOperator::GreaterOrEqual: return QStringLiteral("\u2265");
    case FilterOperator::Contains: return QStringLiteral("\u220b");
    case FilterOperator::NotContains: return QStringLiteral("\u220c");
    case FilterOperator::BeginsWith: return QStringLiteral("a\u2026");
    case FilterOperator::EndsWith: return QStringLiteral("\u2026a");
    case FilterOperator::IsEmpty: return QStringLiteral("\u2205");
    case FilterOperator::IsNotEmpty: return QStringLiteral("\u2260\u2205");
    }
    return QString();
}

QSize GridFilterRow::sizeHint() const
{
    // A temporary line edit gives the height that the current style and font ask for.
    QLineEdit probe;
    return QSize(100, probe.sizeHint().height());
}

// An operator set on the column wins. Otherwise the kind is asked from the view, because the
// column's own kind may still be Auto.
FilterOperator GridFilterRow::defaultOperator(int column) const
{
    const GridView *view = m_model->view();
    const GridColumn &c = view->column(column);
    if (c.filterOperator)
        return *c.filterOperator;
    const ColumnKind kind = view->columnKind(column);
    return kind == ColumnKind::Text ? FilterOperator::Contains : FilterOperator::Equal;
}

QLineEdit *GridFilterRow::editor(int column) const
{
    auto it = m_cells.constFind(column);
    return it == m_cells.constEnd() ? nullptr : it->edit.data();
}

QToolButton *GridFilterRow::operatorButton(int column) const
{
    auto it = m_cells.constFind(column);
    return it == m_cells.constEnd() ? nullptr : it->button.data();
}

// A column without a cell answers with its default operator, so callers need not check first.
FilterOperator GridFilterRow::currentOperator(int column) const
{
    auto it = m_cells.constFind(column);
    return it == m_cells.constEnd() ? defaultOperator(column) : it->op;
}

// Discards all cells and makes them anew, so focus and text that was not yet applied are lost.
// Conditions the view already holds are put back into the new editors.
void GridFilterRow::rebuild()
{
    for (Cell &cell : m_cells) {
        if (cell.button) {
            // deleteLater waits for the event loop, so the old widgets are hidden now to keep them
            // from showing beside the new ones.
            cell.button->hide();
            cell.button->deleteLater();
        }
        if (cell.edit) {
            cell.edit->hide();
            cell.edit->deleteLater();
        }
    }
    m_cells.clear();
    m_shown.clear();
    // Recorded for the comparison at the next model reset.
    for (int section = 0; section < m_model->columnCount(); ++section)
        m_shown.push_back(m_model->viewColumn(section));
    GridView *view = m_model->view();
    for (int section = 0; section < m_model->columnCount(); ++section) {
        const int column = m_model->viewColumn(section);
        if (column < 0 || view->column(column).kind == ColumnKind::Buttons)
            continue;
        Cell cell;
        cell.button = new QToolButton(this);
        cell.button->setAutoRaise(true);
        cell.button->setPopupMode(QToolButton::InstantPopup);
        cell.button->setFocusPolicy(Qt::NoFocus);
        // The button owns the menu, so both go together at the next rebuild.
        auto *menu = new QMenu(cell.button);
        for (FilterOperator op : operatorsFor(view->columnKind(column))) {
            QAction *action = menu->addAction(
                QStringLiteral("%1  %2").arg(operatorSymbol(op), operatorText(op)));
            // Captures the view column, not the section, which stays right when sections are
            // moved.
            connect(action, &QAction::triggered, this,
                    [this, column, op] { setOperator(column, op, true); });
        }
        cell.button->setMenu(menu);
        cell.edit = new QLineEdit(this);
        cell.edit->setFrame(false);
        cell.edit->setClearButtonEnabled(false);
        cell.edit->setAccessibleName(view->column(column).displayCaption());
        // textEdited fires for typing only, unlike textChanged. The setText and clear calls made
        // while showing the view's conditions are therefore not reported back as edits.
        connect(cell.edit, &QLineEdit::textEdited, this, [this, column](const QString &text) {
            emit conditionEdited(column, currentOperator(column), text);
        });
        cell.op = defaultOperator(column);
        // A condition already set in the view replaces the default operator and fills in the text.
        if (const auto condition = view->columnFilter(view->column(column).fieldName)) {
            cell.op = condition->op;
            cell.edit->setText(condition->value);
        }
        cell.button->setText(operatorSymbol(cell.op));
        cell.button->setToolTip(operatorText(cell.op));
        cell.edit->setEnabled(operatorNeedsValue(cell.op));
        cell.button->show();
        cell.edit->show();
        m_cells.insert(column, cell);
    }
    relayout();
}

void GridFilterRow::sync()
{
    const GridView *view = m_model->view();
    for (auto it = m_cells.begin(); it != m_cells.end(); ++it) {
        const auto condition = view->columnFilter(view->column(it.key()).fieldName);
        // Without a condition the text is cleared, but not in the editor that has the focus: its
        // text may be typed and not yet applied. The chosen operator stays as it is.
        if (condition)
            showCondition(it.key(), condition->op, condition->value);
        else if (!it->edit->text().isEmpty() && !it->edit->hasFocus())
            it->edit->clear();
    }
}

// Updates the cell and its widgets; report separates a choice in the menu, which is signalled,
// from showing a condition that the view already has.
void GridFilterRow::setOperator(int column, FilterOperator op, bool report)
{
    auto it = m_cells.find(column);
    if (it == m_cells.end())
        return;
    it->op = op;
    it->button->setText(operatorSymbol(op));
    it->button->setToolTip(operatorText(op));
    // An operator without a value, such as IsEmpty, only disables the editor. The text is kept and
    // is there again when the user goes back to an operator that needs it.
    it->edit->setEnabled(operatorNeedsValue(op));
    if (report)
        emit conditionEdited(column, op, it->edit->text());
}

void GridFilterRow::showCondition(int column, FilterOperator op, const QString &value)
{
    auto it = m_cells.find(column);
    if (it == m_cells.end())
        return;
    setOperator(column, op, false);
    // Setting the same text again would move the cursor to the end while the user types in the
    // middle.
    if (it->edit->text() != value)
        it->edit->setText(value);
}

void GridFilterRow::relayout()
{
    const int h = height();
    for (auto it = m_cells.begin(); it != m_cells.end(); ++it) {
        // The key is a view column; a negative section means the model does not show it now, so
        // its widgets are hidden rather than destroyed.
        const int section = m_model->modelColumn(it.key());
        if (section < 0 || m_header->isSectionHidden(section)) {
            it->button->hide();
            it->edit->hide();
            continue;
        }
        const int x = m_header->sectionViewportPosition(section);
        const int w = m_header->sectionSize(section);
        // The button is a little wider than high but takes at most a third of the column. With a
        // height of 24, a column of 90 gives a button of 28 and an editor of 61; a column of 60
        // gives a button of 20.
        const int bw = qMin(h + 4, w / 3);
        it->button->setGeometry(x, 0, bw, h);
        it->edit->setGeometry(x + bw, 1, qMax(0, w - bw - 1), h - 2);
        it->button->show();
        it->edit->show();
    }
}

} // namespace grid
