/*
 * Shows one dataset of rules twice, in a grid and in a property editor beside it, both working
 * directly on the dataset owned by the controller. The grid covers browsing, inserting, deleting
 * and the plain fields; the editor adds the values picked from lists. The dataset is opened before
 * either view is attached, and the editor is enabled only while there is a current row. Database
 * errors, whether raised here or reported by the two views, end up in the notifier.
 */
#include "catalogue/tfregles.h"

#include "catalogue/sheetdrop.h"

#include "platform/db/dberror.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/datasetrowsource.h"
#include "platform/grid/propertygrid.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QCompleter>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSplitter>

namespace {

// Builds keys such as "@FRegles.Col_Target". The constants live as long as the program, which lets
// the language handler below keep pointers to them.
#define RS(item, french) const ui::ResourceString item("@FRegles." #item, french)
RS(Caption, "Règles spéciales");
RS(Col_Numero, "N°");
RS(Col_Libelle, "Libellé");
RS(Col_Distributeur, "Distributeur");
RS(Col_TargetType, "Type de cible");
RS(Col_Target, "Cible");
RS(Col_SalesField, "Champ de vente");
RS(Col_ValueStr, "Valeur chaîne");
RS(Col_ValueInt, "Valeur ent.");
RS(Col_TypeDistributeur, "Type de distributeur");
RS(Cat_Rule, "Règle");
RS(Ask_Delete, "Supprimer cet enregistrement ?");
#undef RS

using grid::EditorKind;

} // namespace

// A null `notifier` falls back to the current one. The grid and the editor are created without a
// parent; the splitter at the end adopts them.
TFRegles::TFRegles(db::Connection &connection, Notifier *notifier, QWidget *parent)
    : QWidget(parent)
    , m_controller(connection)
    , m_notifier(notifier ? *notifier : Notifier::current())
    , m_grid(new grid::DataGrid)
    , m_editor(new grid::PropertyGrid)
{
    setObjectName(QStringLiteral("FRegles"));
    setWindowTitle(Caption);
    // A failed opening is reported but does not stop the construction: the window still comes up,
    // with the editor disabled because the dataset is not open.
    try {
        m_controller.open();
    } catch (const db::DbError &error) {
        // The server's own text is preferred; the general message is used when the server gave
        // none.
        m_notifier.showError(error.serverText().isEmpty() ? error.message() : error.serverText());
    }

    m_grid->setObjectName(QStringLiteral("vRules"));
    grid::GridView &view = m_grid->view();
    const auto column = [&view](const char *field, const QString &caption, bool editable,
                                int width) {
        grid::GridColumn c = SheetDrop::column(QString::fromLatin1(field), caption, true, width);
        // The helper takes `editable` while the column stores the opposite, so `false` in the
        // calls below means read-only.
        c.readOnly = !editable;
        view.addColumn(c);
    };
    // The lists and the target type are chosen in the editor beside the grid.
    column("idrule", Col_Numero, false, 50);
    column("libelle", Col_Libelle, true, 220);
    // Shows the distributor's name only; the rule refers to it by `iddistributeur`, which the
    // editor's lookup row sets. The distributor type at the end of the list works the same way.
    column("nomdistributeur", Col_Distributeur, false, 150);
    column("targettype", Col_TargetType, false, 90);
    column("targetid", Col_Target, true, 70);
    column("salesfield", Col_SalesField, true, 140);
    column("valuestr", Col_ValueStr, true, 140);
    column("valueint", Col_ValueInt, true, 80);
    column("nomtypedistributeur", Col_TypeDistributeur, false, 150);
    view.setKeyField(QStringLiteral("idrule"));
    connect(&ui::LanguageManager::instance(), &ui::LanguageManager::languageChanged, this,
            [this] {
                setWindowTitle(Caption);
                grid::GridView &columns = m_grid->view();
                // Columns are matched by field name, not by position, so their order may change
                // freely. A column added above needs an entry here too, or its caption keeps the
                // old language.
                const QList<std::pair<const char *, const ui::ResourceString *>> captions = {
                    {"idrule", &Col_Numero},        {"libelle", &Col_Libelle},
                    {"nomdistributeur", &Col_Distributeur}, {"targettype", &Col_TargetType},
                    {"targetid", &Col_Target},      {"salesfield", &Col_SalesField},
                    {"valuestr", &Col_ValueStr},    {"valueint", &Col_ValueInt},
                    {"nomtypedistributeur", &Col_TypeDistributeur}};
                for (const auto &[field, caption] : captions)
                    columns.setColumnCaption(columns.columnIndex(QString::fromLatin1(field)),
                                             caption->text());
                // The question was handed over as text, so it has to be set again in the new
                // language, like the captions.
                m_grid->setDeleteConfirmation(Ask_Delete);
            });
    m_grid->setSource(new grid::DatasetRowSource(&m_controller.qRules(), this));
    m_grid->setEditable(true);
    m_grid->setDeleteConfirmation(Ask_Delete);
    m_grid->navigator()->setVisibleButtons(
        {grid::GridNavigator::Insert, grid::GridNavigator::Delete, grid::GridNavigator::Post,
         grid::GridNavigator::Cancel, grid::GridNavigator::Refresh});
    // Insertion is handed to the controller. For the other buttons the handler returns with `done`
    // untouched and leaves them to the grid.
    m_grid->setNavigatorHandler([this](int button, bool &done) {
        if (button != grid::GridNavigator::Insert)
            return;
        // Set before the attempt, so the button counts as handled even when `insertRule()` throws
        // and the error has been shown.
        done = true;
        try {
            m_controller.insertRule();
        } catch (const db::DbError &error) {
            m_notifier.showError(error.serverText().isEmpty() ? error.message()
                                                              : error.serverText());
        }
    });
    // Covers the errors that arise inside the grid itself, which do not pass through the `try`
    // blocks here.
    connect(m_grid, &grid::DataGrid::errorOccurred, this,
            [this](const QString &message) { m_notifier.showError(message); });

    const auto row = [](const char *name, const QString &caption, EditorKind kind) {
        grid::PropertyRow r;
        r.name = QString::fromLatin1(name);
        r.caption = caption;
        r.category = Cat_Rule;
        r.editor = kind;
        return r;
    };
    grid::PropertyRow number = row("idrule", Col_Numero, EditorKind::Integer);
    // The number is the key the grid identifies rows by, so it is displayed but not typed.
    number.readOnly = true;
    m_editor->addRow(number);
    m_editor->addRow(row("libelle", Col_Libelle, EditorKind::Text));
    // The row writes `iddistributeur` to the rule while the user picks by `nom`. The row's name is
    // the dataset field it edits, the lookup key the matching field of the list.
    grid::PropertyRow distributor = row("iddistributeur", Col_Distributeur, EditorKind::Lookup);
    distributor.lookupSource = new grid::DatasetRowSource(&m_controller.qDistributeurs(), this);
    distributor.lookupKey = QStringLiteral("iddistributeur");
    distributor.lookupFields = {QStringLiteral("nom")};
    m_editor->addRow(distributor);
    grid::PropertyRow target = row("targettype", Col_TargetType, EditorKind::Choice);
    // The pairs come with the stored value first, but a choice wants the caption first, hence the
    // swap.
    for (const auto &[stored, caption] : ReglesController::targetTypes())
        target.choices.append({caption, Variant(stored)});
    m_editor->addRow(target);
    m_editor->addRow(row("targetid", Col_Target, EditorKind::Integer));
    m_editor->addRow(row("salesfield", Col_SalesField, EditorKind::Text));
    m_editor->addRow(row("valuestr", Col_ValueStr, EditorKind::Text));
    m_editor->addRow(row("valueint", Col_ValueInt, EditorKind::Integer));
    grid::PropertyRow type = row("idtypedistributeur", Col_TypeDistributeur, EditorKind::Lookup);
    type.lookupSource = new grid::DatasetRowSource(&m_controller.qTypesDistributeurs(), this);
    type.lookupKey = QStringLiteral("idtypedistributeur");
    type.lookupFields = {QStringLiteral("libelle")};
    m_editor->addRow(type);
    // Binds the editor to the same dataset as the grid, so moving to another row in the grid also
    // changes what is edited here.
    m_editor->bind(&m_controller.qRules());
    // The sales fields on offer; any other text may be typed.
    if (auto *edit = qobject_cast<QLineEdit *>(m_editor->editor(QStringLiteral("salesfield")))) {
        auto *completer = new QCompleter(ReglesController::salesFields(), edit);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        // The popup lists all the fields whatever has been typed, so the user can see the whole
        // offer; typing only moves to the match. The completer belongs to the line edit and goes
        // with it.
        completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
        edit->setCompleter(completer);
    }
    connect(m_editor, &grid::PropertyGrid::errorOccurred, this,
            [this](const QString &message) { m_notifier.showError(message); });

    // The editor works on a row: it waits for one.
    db::Dataset &rules = m_controller.qRules();
    // The lambda outlives the constructor. Capturing `rules` by reference is possible because it
    // refers to the controller's dataset, not to a local object.
    const auto enableEditor = [this, &rules] {
        m_editor->setEnabled(rules.isOpen() && rules.currentRow() >= 0);
    };
    // Three signals are needed because a row can appear or vanish by moving, by a reload of the
    // data or by a change of the dataset's state. With `m_editor` as context, the connections end
    // when the editor is destroyed.
    connect(&rules, &db::Dataset::currentRowChanged, m_editor, enableEditor);
    connect(&rules, &db::Dataset::reset, m_editor, enableEditor);
    connect(&rules, &db::Dataset::stateChanged, m_editor, enableEditor);
    // The dataset was opened before these connections existed, so the initial state has to be
    // applied by hand.
    enableEditor();
    // Passes the object name set at the top of the constructor, which therefore has to stay ahead
    // of this call.
    SheetDrop::keepPlacement(this, objectName());

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_grid);
    splitter->addWidget(m_editor);
    // The grid is favoured about three to one when the splitter shares out extra width.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);
}
