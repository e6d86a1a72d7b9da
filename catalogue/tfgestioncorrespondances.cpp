/*
 * Lists the code mappings of titles or supports and lets the user search them by signature, delete
 * one, export the list or open the linked record. The constructor builds the grid from the columns
 * the controller describes, so both kinds share this code. search() replaces the rows of m_source,
 * which the grid shows, while the delete and open commands read their id from the focused row.
 * Database errors are caught here and go to m_notifier. A language change runs retranslate(),
 * which renews the texts in place.
 */
#include "catalogue/tfgestioncorrespondances.h"

#include "catalogue/sheetdrop.h"

#include "core/gridexporter.h"
#include "core/windowregistry.h"

#include "platform/db/dberror.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/resultrowsource.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// The constant's name is part of the resource key, as in @FGestionCorrespondances.Button_Search,
// so it cannot be renamed without changing the key too.
#define RS(item, french) const ui::ResourceString item("@FGestionCorrespondances." #item, french)
RS(Group_Filter, "Filtrage");
RS(Label_Filter, "Pour limiter la liste à une signature particulière, indiquez-la ici ou "
                 "laissez ce champ vide si vous souhaitez voir toutes les correspondances.");
RS(Label_Signature, "Signature");
RS(Button_Search, "Rechercher");
RS(Button_Delete, "Supprimer");
RS(Hint_Delete, "Supprimer la correspondance sélectionnée");
RS(Button_Export, "Export Excel");
RS(Title_Save, "Nom du fichier à créer");
#undef RS

} // namespace

// A null notifier falls back to the current one at this moment; m_notifier is a reference, so a
// later change of the current notifier does not reach this window.
TFGestionCorrespondances::TFGestionCorrespondances(CodeMappingController::Kind kind,
                                                   db::Connection &connection,
                                                   Notifier *notifier, QWidget *parent)
    : QWidget(parent)
    , m_controller(kind, connection, notifier ? *notifier : Notifier::current())
    , m_notifier(notifier ? *notifier : Notifier::current())
    , m_signature(new QLineEdit(this))
    , m_search(new QPushButton(Button_Search, this))
    , m_delete(new QPushButton(Button_Delete, this))
    , m_export(new QPushButton(Button_Export, this))
    , m_grid(new grid::DataGrid(this))
    , m_source(new grid::ResultRowSource(this))
{
    setObjectName(m_controller.formName());
    setWindowTitle(m_controller.caption());

    auto *filter = new QGroupBox(Group_Filter, this);
    // The group box, the explanation and the signature label are kept as members because
    // retranslate() has to set their texts again.
    m_filter = filter;
    auto *filterLayout = new QVBoxLayout(filter);
    auto *explanation = new QLabel(Label_Filter, filter);
    m_explanation = explanation;
    explanation->setWordWrap(true);
    filterLayout->addWidget(explanation);
    auto *line = new QHBoxLayout;
    m_signatureLabel = new QLabel(Label_Signature, filter);
    line->addWidget(m_signatureLabel);
    m_signature->setObjectName(QStringLiteral("ESignature"));
    m_signature->setMaxLength(CodeMappingController::SignatureLength);
    m_signature->setFixedWidth(140);
    line->addWidget(m_signature);
    m_search->setObjectName(QStringLiteral("BSearch"));
    m_search->setDefault(true);
    m_delete->setObjectName(QStringLiteral("BSupprimer"));
    m_delete->setToolTip(Hint_Delete);
    m_export->setObjectName(QStringLiteral("BExportExcel"));
    line->addWidget(m_search);
    line->addWidget(m_delete);
    line->addWidget(m_export);
    line->addStretch(1);
    filterLayout->addLayout(line);

    // What is typed shows in upper case, as it is searched.
    connect(m_signature, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString upper = CodeMappingController::signatureText(text);
        if (upper != text) {
            // setText() moves the cursor to the end, so its place is kept. Typing b after the F of
            // FR1 gives FbR1 with the cursor at 2; the text becomes FBR1 and the cursor returns to
            // 2 instead of jumping to 4.
            const int cursor = m_signature->cursorPosition();
            // This does not call the handler again, because Qt emits textEdited for the user's
            // edits and not for setText().
            m_signature->setText(upper);
            m_signature->setCursorPosition(cursor);
        }
    });
    // Qt lets Enter press a default button only inside a dialog, and this window is a plain
    // widget, so Enter in the signature field is connected to the search itself.
    connect(m_signature, &QLineEdit::returnPressed, this, [this] { search(); });
    connect(m_search, &QPushButton::clicked, this, [this] { search(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { deleteFocused(); });
    connect(m_export, &QPushButton::clicked, this, [this] { exportExcel(); });

    m_grid->setObjectName(kind == CodeMappingController::Kind::Titles
                              ? QStringLiteral("vCorrespTitres")
                              : QStringLiteral("vCorrespSupports"));
    grid::GridView &view = m_grid->view();
    for (const CodeMappingController::Column &c : m_controller.columns()) {
        grid::GridColumn column;
        column.fieldName = c.field;
        column.caption = c.caption;
        column.band = c.band;
        column.visible = c.visible;
        // A column the controller marks as not visible, such as one that only carries an id, is
        // also flagged neverShown, while its field can still be read by name.
        column.neverShown = !c.visible;
        column.readOnly = true;
        column.filterOperator =
            c.contains ? grid::FilterOperator::Contains : grid::FilterOperator::Equal;
        // Widths by field name, built once and shared by the windows of both kinds. A field not
        // listed gets 140, so a new column needs no entry here.
        static const QHash<QString, int> widths = {
            {QStringLiteral("created"), 150}, {QStringLiteral("idcode"), 60},
            {QStringLiteral("provider"), 80}, {QStringLiteral("code"), 110},
            {QStringLiteral("nomprojet"), 110}, {QStringLiteral("isrc"), 110},
            {QStringLiteral("ref"), 100}};
        column.width = widths.value(c.field, 140);
        view.addColumn(column);
    }
    // deleteFocused() reads the same field to know which mapping to delete.
    view.setKeyField(QStringLiteral("idcode"));
    // The supports' filter ignores case, the titles' does not.
    view.setCaseSensitive(kind == CodeMappingController::Kind::Titles);
    m_grid->setSource(m_source);
    m_grid->setEditable(false);
    m_grid->setNavigatorVisible(false);
    m_grid->setFilterRowVisible(true);
    m_grid->setFilterDelay(300);
    connect(m_grid, &grid::DataGrid::rowDoubleClicked, this, [this](int) { openFocused(); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(filter);
    layout->addWidget(m_grid, 1);

    // Passing this window as context makes Qt drop the connection when the window is destroyed, so
    // the language manager never calls into a deleted object.
    connect(&ui::LanguageManager::instance(), &ui::LanguageManager::languageChanged, this,
            [this] { retranslate(); });
    // The object name is handed over as the key for the placement, so it has to be set before this
    // call, as is done at the top of the constructor.
    SheetDrop::keepPlacement(this, objectName());
    // The default way to ask for the file, which setFileChooser() can replace. A cancelled dialog
    // returns an empty name, and exportExcel() takes that as a wish to stop.
    m_chooseFile = [](QWidget *parent, const QString &title) {
        return QFileDialog::getSaveFileName(parent, title, QString(),
                                            QStringLiteral("Excel (*.xlsx *.xls)"));
    };
}

void TFGestionCorrespondances::search()
{
    // The list is closed first: a failed search leaves it empty.
    m_source->setResult(db::Result());
    try {
        m_source->setResult(m_controller.search(m_signature->text()));
    } catch (const db::DbError &error) {
        // The server's own text is preferred; the error's general message is shown when the server
        // gave none.
        m_notifier.showError(error.serverText().isEmpty() ? error.message() : error.serverText());
    }
}

void TFGestionCorrespondances::deleteFocused()
{
    const Variant id = m_grid->view().focusedValue(QStringLiteral("idcode"));
    try {
        // Without a focused mapping the id is null or empty and 0 is passed on, which leaves the
        // answer to a missing selection to the controller.
        m_controller.deleteMapping(id.isNullOrEmpty() ? 0 : id.toInt());
    } catch (const db::DbError &error) {
        m_notifier.showError(error.serverText().isEmpty() ? error.message() : error.serverText());
    }
}

void TFGestionCorrespondances::exportExcel()
{
    const QString fileName = m_chooseFile(this, Title_Save);
    if (fileName.isEmpty())
        return;
    // Catches any standard exception, not just database errors, since the work here is writing a
    // workbook to disk.
    try {
        ExportGridViewToExcel(fileName, m_grid->view());
    } catch (const std::exception &error) {
        m_notifier.showError(QString::fromUtf8(error.what()));
    }
}

void TFGestionCorrespondances::openFocused()
{
    const bool titles = m_controller.kind() == CodeMappingController::Kind::Titles;
    // One name serves twice: it is the grid field the id is read from and the key that tells
    // OpenRecordSheetByKey() which sort of sheet to open.
    const QString key = titles ? QStringLiteral("idtitre") : QStringLiteral("idsupport");
    if (m_grid->focusedRow() < 0)
        return;
    // A mapping that has no title or support linked to it gives a null or empty id, and nothing is
    // opened.
    const Variant id = m_grid->view().focusedValue(key);
    if (!id.isNullOrEmpty())
        OpenRecordSheetByKey(key, id);
}

// Widgets hold copies of their texts, so each one is set again from its resource. The grid columns
// are changed in place and not rebuilt, which leaves the rows and the column widths alone.
void TFGestionCorrespondances::retranslate()
{
    setWindowTitle(m_controller.caption());
    m_filter->setTitle(Group_Filter);
    m_explanation->setText(Label_Filter);
    m_signatureLabel->setText(Label_Signature);
    m_search->setText(Button_Search);
    m_delete->setText(Button_Delete);
    m_delete->setToolTip(Hint_Delete);
    m_export->setText(Button_Export);
    grid::GridView &view = m_grid->view();
    for (const CodeMappingController::Column &c : m_controller.columns()) {
        // Columns are matched by field name, not by position, so the result does not depend on
        // their order in the grid. A field the grid does not have gives a negative index and is
        // skipped.
        const int column = view.columnIndex(c.field);
        if (column < 0)
            continue;
        view.columnRef(column).band = c.band;
        view.setColumnCaption(column, c.caption);
    }
}
