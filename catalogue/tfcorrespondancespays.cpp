/*
 * Shows the saved country mappings in a read-only grid and lets the user delete the focused one.
 * The controller reads and deletes; the grid draws from a row source that gets a fresh result at
 * each reload. The navigator's Delete goes to deleteFocused, which reloads once a deletion has
 * taken place. Both methods catch database errors and pass them to the notifier, so a failed read
 * still leaves an open window.
 */
#include "catalogue/tfcorrespondancespays.h"

#include "catalogue/sheetdrop.h"

#include "platform/db/dberror.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/resultrowsource.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QVBoxLayout>

namespace {

#define RS(item, french) const ui::ResourceString item("@FCorrespondancesPays." #item, french)
RS(Caption, "Correspondances de pays");
RS(Col_Numero, "N°");
RS(Col_Fichier, "Fichier de ventes");
RS(Col_Base, "Base de pays");
RS(Hint_Delete, "Supprimer la correspondance sélectionnée");
#undef RS

} // namespace

TFCorrespondancesPays::TFCorrespondancesPays(db::Connection &connection, Notifier *notifier,
                                             QWidget *parent)
    : QWidget(parent)
    , m_controller(connection, notifier ? *notifier : Notifier::current())
    , m_notifier(notifier ? *notifier : Notifier::current())
    , m_grid(new grid::DataGrid(this))
    , m_source(new grid::ResultRowSource(this))
{
    setObjectName(QStringLiteral("FCorrespondancesPays"));
    setWindowTitle(Caption);
    m_grid->setObjectName(QStringLiteral("vCorrespPays"));
    grid::GridView &view = m_grid->view();
    const QList<std::pair<const char *, QString>> columns = {
        {"id_corresppays", Col_Numero}, {"cor_pays", Col_Fichier}, {"pays", Col_Base}};
    for (const auto &[field, caption] : columns) {
        grid::GridColumn column;
        column.fieldName = QString::fromLatin1(field);
        column.caption = caption;
        column.readOnly = true;
        // The number takes 70 and the two country names 240 each, 550 in all, which fits the 640
        // of the size hint.
        column.width = column.fieldName == QLatin1String("id_corresppays") ? 70 : 240;
        view.addColumn(column);
    }
    view.setKeyField(QStringLiteral("id_corresppays"));
    m_grid->setSource(m_source);
    m_grid->setEditable(false);
    grid::GridNavigator *navigator = m_grid->navigator();
    navigator->setVisibleButtons({grid::GridNavigator::Delete});
    navigator->setButtonHint(grid::GridNavigator::Delete, Hint_Delete);
    m_grid->setDeleteConfirmation(QString()); // the controller asks
    m_grid->setNavigatorHandler([this](int button, bool &done) {
        if (button == grid::GridNavigator::Delete) {
            // Set before the deletion is tried, so the click counts as handled even when no row is
            // focused or the deletion fails.
            done = true;
            deleteFocused();
        }
    });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    // Captions are copied into the title, columns and hint as plain text, so a language change
    // must set each of them again. Columns are found by field name, not by position.
    connect(&ui::LanguageManager::instance(), &ui::LanguageManager::languageChanged, this,
            [this] {
                setWindowTitle(Caption);
                grid::GridView &columns = m_grid->view();
                columns.setColumnCaption(columns.columnIndex(u"id_corresppays"), Col_Numero);
                columns.setColumnCaption(columns.columnIndex(u"cor_pays"), Col_Fichier);
                columns.setColumnCaption(columns.columnIndex(u"pays"), Col_Base);
                m_grid->navigator()->setButtonHint(grid::GridNavigator::Delete, Hint_Delete);
            });
    SheetDrop::keepPlacement(this, objectName());
    reload();
}

void TFCorrespondancesPays::reload()
{
    try {
        // When the read throws, setResult is not reached and the source keeps the rows it had.
        m_source->setResult(m_controller.mappings());
    } catch (const db::DbError &error) {
        m_notifier.showError(error.serverText().isEmpty() ? error.message() : error.serverText());
    }
}

void TFCorrespondancesPays::deleteFocused()
{
    if (m_grid->focusedRow() < 0)
        return;
    const Variant id = m_grid->view().focusedValue(QStringLiteral("id_corresppays"));
    if (id.isNullOrEmpty())
        return;
    try {
        // A false result means nothing was deleted, so the list is not read again.
        if (m_controller.deleteMapping(id.toInt()))
            reload();
    } catch (const db::DbError &error) {
        m_notifier.showError(error.serverText().isEmpty() ? error.message() : error.serverText());
    }
}
