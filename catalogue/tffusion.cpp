/*
 * Shows duplicate titles or supports in a read-only grid and merges them into the focused one. The
 * kind given to the constructor selects the texts, the columns and the key field, and merge()
 * later reads the same key field. The caller passes its ids through setIdList(), which has the
 * controller load the candidates; merge() then hands the key of the focused row back to the
 * controller and closes the dialog if that succeeds.
 */
#include "catalogue/tffusion.h"

#include "platform/db/dberror.h"
#include "platform/db/result.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/resultrowsource.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The constant's name is turned into part of the resource key, as in @FFusion.Button_Merge, so
// renaming a constant changes the key its text is looked up by.
#define RS(item, french) const ui::ResourceString item("@FFusion." #item, french)
RS(Button_Merge, "Fusionner");
RS(Col_Nom, "Nom");
RS(Col_Type, "Type");
RS(Col_UPC, "UPC");
RS(Col_Interprete, "Interprete");
RS(Col_Label, "Label");
RS(Col_Ref, "Réf");
#undef RS

grid::GridColumn column(const QString &field, const QString &caption, int width,
                        bool visible = true)
{
    grid::GridColumn c;
    c.fieldName = field;
    c.caption = caption;
    c.width = width;
    c.visible = visible;
    c.readOnly = true;
    return c;
}

} // namespace

TFFusion::TFFusion(FusionController::Kind kind, db::Connection &connection, Notifier *notifier,
                   QWidget *parent)
    : QDialog(parent)
    , m_controller(kind, connection, notifier ? *notifier : Notifier::current())
    , m_explanation(new QLabel(this))
    , m_grid(new grid::DataGrid(this))
    , m_source(new grid::ResultRowSource(this))
    , m_merge(new QPushButton(Button_Merge, this))
{
    const bool titles = kind == FusionController::Kind::Titles;
    setObjectName(titles ? QStringLiteral("FFusionTitres") : QStringLiteral("FFusionSupports"));
    setWindowTitle(m_controller.caption());
    m_explanation->setText(m_controller.explanation());
    m_explanation->setWordWrap(true);

    m_grid->setObjectName(titles ? QStringLiteral("vTitles") : QStringLiteral("vSupports"));
    grid::GridView &view = m_grid->view();
    if (titles) {
        // The titles' grid shows the columns under their own names.
        view.addColumn(column(QStringLiteral("nom"), QString(), 220));
        view.addColumn(column(QStringLiteral("isrc"), QString(), 110));
        view.addColumn(column(QStringLiteral("interprete"), QString(), 160));
        view.addColumn(column(QStringLiteral("version"), QString(), 110));
        view.addColumn(column(QStringLiteral("label"), QString(), 110));
        view.addColumn(column(QStringLiteral("idtitre"), QString(), 60));
        view.setKeyField(QStringLiteral("idtitre"));
    } else {
        view.addColumn(column(QStringLiteral("nom"), Col_Nom, 200));
        view.addColumn(column(QStringLiteral("typesupp"), Col_Type, 100));
        view.addColumn(column(QStringLiteral("codeean"), Col_UPC, 110));
        view.addColumn(column(QStringLiteral("interprete"), Col_Interprete, 140));
        view.addColumn(column(QStringLiteral("label"), Col_Label, 100));
        view.addColumn(column(QStringLiteral("ref"), Col_Ref, 90));
        // Hidden from the user but still needed: merge() reads the id of the support to keep from
        // this column.
        view.addColumn(column(QStringLiteral("idsupport"), QString(), 60, false));
        view.setKeyField(QStringLiteral("idsupport"));
    }
    m_grid->setSource(m_source);
    m_grid->setNavigatorVisible(false);
    m_grid->setEditable(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_explanation);
    layout->addWidget(m_grid, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_merge);
    layout->addLayout(buttons);
    m_merge->setDefault(true);
    connect(m_merge, &QPushButton::clicked, this, [this] { merge(); });
    resize(820, 420);
}

// The ids go to the controller before candidates() is asked for the rows that match them.
void TFFusion::setIdList(const QList<int> &ids)
{
    m_controller.setIds(ids);
    m_source->setResult(m_controller.candidates());
    // With no row focused merge() does nothing, so the first row is focused when there is one. An
    // empty result stays without focus.
    if (m_grid->focusedRow() < 0 && m_source->rowCount() > 0)
        m_grid->setFocusedRow(0);
}

void TFFusion::merge()
{
    const int row = m_grid->focusedRow();
    if (row < 0)
        return;
    const bool titles = m_controller.kind() == FusionController::Kind::Titles;
    // The value in the key column names the record to keep: with the focus on a title whose
    // idtitre is 57, the controller receives 57. The field must be the one set as key field for
    // this kind.
    const Variant key =
        m_grid->view().focusedValue(titles ? QStringLiteral("idtitre") : QStringLiteral("idsupport"));
    if (key.isNullOrEmpty())
        return;
    if (m_controller.merge(key.toInt()))
        accept();
}
