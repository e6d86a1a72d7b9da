/*
 * Builds a two-pane editor on top of a controller that holds the templates, the fields and the
 * current template. User edits in the tables and clicks on the buttons go to the controller first,
 * and the tables are then refilled from it where its state may differ from what is on screen. The
 * template's id travels in the user data of column 0 of the left table, the field's name in that
 * of column 0 of the right one. Both fill methods raise the shared flag `m_filling`, so that the
 * signals their own changes send are not taken for user edits.
 */
#include "catalogue/tflisttemplateseditor.h"

#include "core/tdmglyphs.h"

#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// `#item` turns the name into text and the adjacent literals join, so `rsName` gets the key
// "@ListTemplatesEditor.rsName". Renaming one of these constants therefore also changes the key
// its text is looked up by.
#define EDITOR_STRING(item, french)                                                                \
    const ui::ResourceString item("@ListTemplatesEditor." #item, french)

EDITOR_STRING(rsCaption, "List templates for %s");
EDITOR_STRING(rsTemplates, "Templates");
EDITOR_STRING(rsFields, "Fields");
EDITOR_STRING(rsNumber, "N°");
EDITOR_STRING(rsName, "Name");
EDITOR_STRING(rsPresent, "Present");
EDITOR_STRING(rsFieldName, "Field name");
EDITOR_STRING(rsInsert, "Nouveau modèle de liste");
EDITOR_STRING(rsDelete, "Supprimer ce modèle de liste");

#undef EDITOR_STRING

// An index without an image gives an empty icon, so the button stays usable and merely shows no
// picture.
QIcon glyph(int index)
{
    return TDMGlyphs::instance().hasImage(index) ? TDMGlyphs::instance().ilGeneral(index) : QIcon();
}

} // namespace

// A null `notifier` falls back to the current one. `m_fields` starts without a parent and gets one
// when the layout of its pane takes it in.
TFListTemplatesEditor::TFListTemplatesEditor(QWidget *owner, db::Connection &pgCnx,
                                             const QString &AMainTable,
                                             const QString &AMainTableNiceName,
                                             const QString &AVirtualTableName,
                                             const QString &AFieldNameResourcePrefix,
                                             std::function<TSLTable *()> ASLTableCreatorCallback,
                                             int ACurrentTemplateId, bool ShowList,
                                             Notifier *notifier)
    : QWidget(owner)
    , m_controller(pgCnx, notifier ? *notifier : Notifier::current(), AMainTable,
                   AVirtualTableName, AFieldNameResourcePrefix, std::move(ASLTableCreatorCallback))
    , m_niceName(AMainTableNiceName)
    , m_splitter(new QSplitter(this))
    , m_templatesPane(new QWidget(m_splitter))
    , m_templates(new QTableWidget(0, 2, m_templatesPane))
    , m_fields(new QTableWidget(0, 2))
    , m_insert(new QToolButton(m_templatesPane))
    , m_delete(new QToolButton(m_templatesPane))
{
    setObjectName(QStringLiteral("ListTemplatesEditor"));
    auto *paneLayout = new QVBoxLayout(m_templatesPane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->addWidget(new QLabel(rsTemplates, m_templatesPane));
    paneLayout->addWidget(m_templates);
    auto *navigator = new QHBoxLayout;
    m_insert->setIcon(glyph(TDMGlyphs::Insert));
    m_delete->setIcon(glyph(TDMGlyphs::Delete));
    navigator->addWidget(m_insert);
    navigator->addWidget(m_delete);
    navigator->addStretch();
    paneLayout->addLayout(navigator);
    m_templates->verticalHeader()->hide();
    m_templates->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_templates->setSelectionMode(QAbstractItemView::SingleSelection);
    m_templates->horizontalHeader()->setStretchLastSection(true);
    m_fields->verticalHeader()->hide();
    m_fields->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_fields->horizontalHeader()->setStretchLastSection(true);
    m_fields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The templates pane joined the splitter first, as its child, so this pane has index 1, the
    // one that gets the stretch factor below.
    auto *fieldsPane = new QWidget(m_splitter);
    auto *fieldsLayout = new QVBoxLayout(fieldsPane);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    fieldsLayout->addWidget(new QLabel(rsFields, fieldsPane));
    fieldsLayout->addWidget(m_fields);
    m_splitter->addWidget(fieldsPane);
    m_splitter->setStretchFactor(1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_splitter);
    m_templatesPane->setVisible(ShowList);

    // The row is -1 when the table has no current cell left, and then there is no item to read.
    // The fields are refilled because their ticks depend on the selected template.
    connect(m_templates, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (m_filling || row < 0)
            return;
        m_controller.selectTemplate(m_templates->item(row, 0)->data(Qt::UserRole).toInt());
        fillFields();
    });
    // Only the name column can be edited by the user; the id needed for the rename is read from
    // column 0 of the same row.
    connect(m_templates, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (m_filling || item->column() != 1)
            return;
        const int id = m_templates->item(item->row(), 0)->data(Qt::UserRole).toInt();
        // After a refused rename the cell still shows the typed text; refilling brings back the
        // name the controller holds.
        if (!m_controller.renameTemplate(id, item->text()))
            fillTemplates();
    });
    connect(m_fields, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (m_filling || item->column() != 0)
            return;
        // The name is copied before anything else because `fillFields()` puts new items in the
        // table, which deletes the one `item` points to.
        const QString fieldname = item->data(Qt::UserRole).toString();
        m_controller.setPresent(fieldname, item->checkState() == Qt::Checked);
        fillFields();
    });
    // A negative result means there is no new template, and both tables stay as they are.
    // Otherwise the list must be refilled before the loop, since the row to edit does not exist
    // until then.
    connect(m_insert, &QToolButton::clicked, this, [this] {
        if (m_controller.newTemplate() >= 0) {
            fillTemplates();
            fillFields();
            // The user names the new template at once.
            for (int row = 0; row < m_templates->rowCount(); ++row) {
                if (m_templates->item(row, 0)->data(Qt::UserRole).toInt() ==
                    m_controller.currentTemplate())
                    m_templates->editItem(m_templates->item(row, 1));
            }
        }
    });
    connect(m_delete, &QToolButton::clicked, this, [this] {
        if (m_controller.deleteTemplate(m_controller.currentTemplate())) {
            // The selection is dropped before the tables are refilled, so that no row is looked up
            // by the deleted id and the fields lose their check boxes' editability.
            m_controller.selectTemplate(-1);
            fillTemplates();
            fillFields();
        }
    });
    connect(&ui::LanguageManager::instance(), &ui::LanguageManager::languageChanged, this, [this] {
        // The controller translates first because `fillFields()` reads the field names from it.
        // The template names are user data and need no refill.
        m_controller.translate();
        retranslate();
        fillFields();
    });

    // The template is selected before the tables are filled: one fill marks its row as current,
    // the other reads its ticks.
    m_controller.selectTemplate(ACurrentTemplateId);
    retranslate();
    fillTemplates();
    fillFields();
    resize(760, 520);
}

TFListTemplatesEditor::~TFListTemplatesEditor() = default;

void TFListTemplatesEditor::retranslate()
{
    // The replacement works on a copy, so the resource keeps its placeholder for the next language
    // change. With the name "Sales", "List templates for %s" becomes "List templates for Sales".
    QString caption = rsCaption.text();
    setWindowTitle(caption.replace(QStringLiteral("%s"), m_niceName));
    m_templates->setHorizontalHeaderLabels({rsNumber, rsName});
    m_fields->setHorizontalHeaderLabels({rsPresent, rsFieldName});
    m_insert->setToolTip(rsInsert);
    m_delete->setToolTip(rsDelete);
}

void TFListTemplatesEditor::fillTemplates()
{
    m_filling = true;
    const auto list = m_controller.templates();
    m_templates->setRowCount(int(list.size()));
    for (int row = 0; row < list.size(); ++row) {
        auto *number = new QTableWidgetItem(QString::number(list[row].first));
        // The id is stored as a number beside the displayed text, and the handlers read this value
        // back rather than parse the cell.
        number->setData(Qt::UserRole, list[row].first);
        number->setFlags(number->flags() & ~Qt::ItemIsEditable);
        m_templates->setItem(row, 0, number);
        m_templates->setItem(row, 1, new QTableWidgetItem(list[row].second));
        // Restores the highlight after the refill. The flag is still up here, so this does not
        // select the template in the controller a second time.
        if (list[row].first == m_controller.currentTemplate())
            m_templates->setCurrentCell(row, 1);
    }
    m_templates->resizeColumnToContents(0);
    // Lowered last, after every change to the table. An early return added above would have to
    // lower it too, or the handlers would go on ignoring the user.
    m_filling = false;
}

void TFListTemplatesEditor::fillFields()
{
    m_filling = true;
    const auto &fields = m_controller.fields();
    m_fields->setRowCount(int(fields.size()));
    for (int row = 0; row < fields.size(); ++row) {
        const auto &field = fields[row];
        auto *tick = new QTableWidgetItem;
        tick->setData(Qt::UserRole, field.fieldname);
        tick->setCheckState(field.present ? Qt::Checked : Qt::Unchecked);
        // The flags are built from nothing rather than taken from the item's defaults, which would
        // let the user toggle the box. With no template selected (a negative id) the boxes are
        // still drawn but cannot be changed.
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        // The key field is always shown: its tick cannot be removed.
        if (!field.primarykey && m_controller.currentTemplate() >= 0)
            flags |= Qt::ItemIsUserCheckable;
        tick->setFlags(flags);
        auto *name = new QTableWidgetItem(field.nicename);
        name->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        if (field.primarykey) {
            tick->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
            name->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        }
        m_fields->setItem(row, 0, tick);
        m_fields->setItem(row, 1, name);
    }
    m_fields->resizeColumnToContents(0);
    m_filling = false;
}
