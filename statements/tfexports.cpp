/*
 * Lays out the exports window in code and keeps its three choices, its error grid and its export
 * button in step with an ExportsController. A change in a combo box goes to the matching setter of
 * the controller, and the controller's stateChanged signal brings back showState, which copies the
 * controller's choices into the boxes. m_filling is set while code fills or corrects the boxes, so
 * that those changes are not sent on as the user's. The lists are loaded and filled before
 * stateChanged is connected, and the start button runs the analysis behind a progress dialog that
 * can interrupt it.
 */
#include "statements/tfexports.h"

#include "statements/matchhighlightdelegate.h"

#include "platform/grid/datagrid.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// The grid's captions, by field.
const ui::ResourceString rsColId("@FicheExports.vErrorsid", "N°");
const ui::ResourceString rsColTimestamp("@FicheExports.vErrorstimestamp", "Horodatage");
const ui::ResourceString rsColSeverity("@FicheExports.vErrorsseverity", "Gravité");
const ui::ResourceString rsColProcessName("@FicheExports.vErrorsprocessname", "Étape");
const ui::ResourceString rsColElementType("@FicheExports.vErrorselementtype", "Élément");
const ui::ResourceString rsColIdElement("@FicheExports.vErrorsidelement", "N° élément");
const ui::ResourceString rsColTimeStampText("@FicheExports.vErrorsTimeStampText",
                                            "Horodatage (ms)");
const ui::ResourceString rsColMessage("@FicheExports.vErrorsmessage", "Message");

const ui::ResourceString rsProgress("@FicheExports.rsProgress", "Analyse du tag en cours...");
const ui::ResourceString rsInterrupt("@FicheExports.rsInterrupt", "Interrompre");

// setGridCaptions reads this table by field number, so its order must be that of
// DebugEventRowSource's fields. A field added there needs its entry here: a list that is too short
// still compiles and ends in null pointers.
const ui::ResourceString *const Captions[DebugEventRowSource::FieldCount] = {
    &rsColId,          &rsColTimestamp, &rsColSeverity,      &rsColProcessName,
    &rsColElementType, &rsColIdElement, &rsColTimeStampText, &rsColMessage};

} // namespace

TFExports::TFExports(db::Connection &connection, const TScpp_DeclareTitles::Settings &settings,
                     QWidget *parent)
    : TFExports(std::make_unique<ExportsController>(connection, settings), parent)
{
}

TFExports::TFExports(std::unique_ptr<ExportsController> controller, QWidget *parent)
    : QDialog(parent)
    , m_controller(std::move(controller))
{
    setModal(true);
    build();
    // A failed load is shown to the user but does not stop the window from opening; the boxes are
    // then filled from whatever lists the controller holds.
    try {
        m_controller->loadLists();
    } catch (const std::exception &error) {
        Notifier::current().showError(QString::fromUtf8(error.what()));
    }
    fillLists();
    connect(m_controller.get(), &ExportsController::stateChanged, this, &TFExports::showState);
    // The export button's tooltip is set by showState and is not bound to m_language, so a change
    // of language has to run showState again.
    connect(&ui::LanguageManager::instance(), &ui::LanguageManager::languageChanged, this,
            &TFExports::showState);
    showState();
}

TFExports::~TFExports() = default;

void TFExports::build()
{
    setObjectName(QStringLiteral("FExports"));
    m_language = new ui::LanguageController(this);
    m_language->bind(this, "windowTitle", QStringLiteral("@FicheExports.Caption"),
                     QStringLiteral("Exports"));

    gbParameters = new QGroupBox(this);
    m_language->bind(gbParameters, "title", QStringLiteral("@FicheExports.gbParameters"),
                     QStringLiteral("Paramètres de l'export"));
    cbFormat = new QComboBox(gbParameters);
    cbFormat->setObjectName(QStringLiteral("cbFormat"));
    m_language->bind(cbFormat, "placeholderText", QStringLiteral("@FicheExports.cbFormat.Empty"),
                     QStringLiteral("Veuillez sélectionner un format"));
    cbSociete = new QComboBox(gbParameters);
    cbSociete->setObjectName(QStringLiteral("cbSociete"));
    ETag = new QComboBox(gbParameters);
    ETag->setObjectName(QStringLiteral("ETag"));
    ETag->setEditable(true);
    // Pressing Enter on an unknown text must not add it to the list, because each entry carries a
    // tag id and a typed one would have none.
    ETag->setInsertPolicy(QComboBox::NoInsert);
    // The completer reads the box's own model, so it follows fillLists with no second list to
    // refill. It matches anywhere in a name and ignores case: "roc" proposes "Best of Rock".
    m_tagCompleter = new QCompleter(ETag->model(), ETag);
    m_tagCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    m_tagCompleter->setFilterMode(Qt::MatchContains);
    m_tagCompleter->setCompletionMode(QCompleter::PopupCompletion);
    m_tagHighlight = new MatchHighlightDelegate(m_tagCompleter);
    m_tagCompleter->popup()->setItemDelegate(m_tagHighlight);
    ETag->setCompleter(m_tagCompleter);
    // textEdited comes from the user's typing alone, not from setEditText or a new current index,
    // so the pattern is what was really typed.
    connect(ETag->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString &text) { m_tagHighlight->setPattern(text); });
    connect(ETag->lineEdit(), &QLineEdit::editingFinished, this, &TFExports::tagEdited);

    BStart = new QPushButton(gbParameters);
    BStart->setObjectName(QStringLiteral("BStart"));
    m_language->bind(BStart, "text", QStringLiteral("@FicheExports.BStart"),
                     QStringLiteral("Démarrer l'analyse"));

    auto *form = new QFormLayout;
    // The keys are plain ASCII while the French texts are UTF-8 ("Société émettrice"), hence the
    // two different conversions.
    const auto addRow = [this, form](const char *key, const char *french, QWidget *field) {
        auto *label = new QLabel(gbParameters);
        m_language->bind(label, "text", QString::fromLatin1(key), QString::fromUtf8(french));
        label->setBuddy(field);
        form->addRow(label, field);
    };
    addRow("@FicheExports.lFormat", "Format", cbFormat);
    addRow("@FicheExports.lSociete", "Société émettrice", cbSociete);
    addRow("@FicheExports.lTag", "Tag à exporter", ETag);
    auto *parameters = new QHBoxLayout(gbParameters);
    parameters->addLayout(form, 1);
    parameters->addWidget(BStart, 0, Qt::AlignBottom);

    gbErrors = new QGroupBox(this);
    m_language->bind(gbErrors, "title", QStringLiteral("@FicheExports.gbErrors"),
                     QStringLiteral("Erreurs rencontrées"));
    GErrors = new grid::DataGrid(gbErrors);
    GErrors->setObjectName(QStringLiteral("GErrors"));
    GErrors->view().setKeyField(QStringLiteral("id"));
    GErrors->setSource(&m_controller->vtDebug());
    GErrors->setColumnsFillWidth(true);
    // A read-only list: no navigator, whose edit buttons could do nothing here.
    GErrors->setNavigatorVisible(false);
    const int timestamp = GErrors->view().columnIndex(u"timestamp");
    GErrors->view().columnRef(timestamp).kind = grid::ColumnKind::Time;
    GErrors->view().columnRef(timestamp).displayFormat = QStringLiteral("hh:nn:ss");
    GErrors->view().columnChanged(timestamp);
    setGridCaptions();
    // The column captions are not bound to m_language either, so they need this handler of their
    // own.
    connect(&ui::LanguageManager::instance(), &ui::LanguageManager::languageChanged, this,
            &TFExports::setGridCaptions);
    auto *errors = new QVBoxLayout(gbErrors);
    errors->addWidget(GErrors);

    cxButton1 = new QPushButton(this);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    m_language->bind(cxButton1, "text", QStringLiteral("@FicheExports.cxButton1"),
                     QStringLiteral("Exporter !"));

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(cxButton1);
    auto *main = new QVBoxLayout(this);
    main->addWidget(gbParameters);
    main->addWidget(gbErrors, 1);
    main->addLayout(bottom);
    m_language->retranslate();
    resize(900, 560);

    // currentIndexChanged also fires when code changes the box, hence the m_filling test in this
    // handler and the two after it.
    connect(cbFormat, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling)
            m_controller->setFormatIndex(index);
    });
    connect(cbSociete, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1, nothing chosen, is passed on as the id -1; the tag's handler does the same.
        if (!m_filling)
            m_controller->setIdsociete(index < 0 ? -1 : cbSociete->itemData(index).toInt());
    });
    connect(ETag, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling)
            m_controller->setIdtag(index < 0 ? -1 : ETag->itemData(index).toInt());
    });
    connect(BStart, &QPushButton::clicked, this, [this] {
        // A click does not have to take the focus out of the tag box, so editingFinished may not
        // have fired yet. This settles the typed text into a tag before the analysis uses it.
        tagEdited();
        // Long analyses show their progress and may be interrupted.
        QProgressDialog progress(rsProgress, rsInterrupt, 0, 1, this);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        // Otherwise the dialog would reset itself as soon as the value reached the maximum; it
        // stays until the reset() below.
        progress.setAutoReset(false);
        // Called back during the analysis with the work done and the total; returning false asks
        // it to stop. For a window-modal dialog setValue also processes events, which is how a
        // click on the interrupt button gets noticed.
        m_controller->setProgress([&progress](int done, int total) {
            progress.setMaximum(total);
            progress.setValue(done);
            return !progress.wasCanceled();
        });
        m_controller->startAnalysis();
        // The callback refers to the local dialog, so it must be gone before the dialog is.
        m_controller->setProgress({});
        progress.reset();
        GErrors->fitColumnsToContent();
        // The first row as displayed is not always row 0 of the source, hence the conversion; with
        // no rows there is nothing to focus.
        if (GErrors->view().viewCount() > 0)
            GErrors->setFocusedRow(GErrors->view().sourceRow(0));
    });
    connect(cxButton1, &QPushButton::clicked, this, [this] { m_controller->exportFile(); });
}

void TFExports::setGridCaptions()
{
    grid::GridView &view = GErrors->view();
    for (int field = 0; field < DebugEventRowSource::FieldCount; ++field) {
        // Looked up by field name, since a column's place need not be its field number; a field
        // without a column is skipped.
        const int column = view.columnIndex(m_controller->vtDebug().fieldName(field));
        if (column >= 0)
            view.setColumnCaption(column, Captions[field]->text());
    }
}

void TFExports::fillLists()
{
    // Adding the first item to an empty box selects it. Without the flag, that would overwrite the
    // controller's format, company and tag before they are read back below.
    m_filling = true;
    cbFormat->clear();
    cbFormat->addItems(ExportsController::formats());
    cbFormat->setCurrentIndex(m_controller->formatIndex());
    cbSociete->clear();
    for (const ExportsController::Choice &company : m_controller->companies())
        cbSociete->addItem(company.name, company.id);
    cbSociete->setCurrentIndex(cbSociete->findData(m_controller->idsociete()));
    ETag->clear();
    for (const ExportsController::Choice &tag : m_controller->tags())
        ETag->addItem(tag.name, tag.id);
    ETag->setCurrentIndex(ETag->findData(m_controller->idtag()));
    m_filling = false;
}

void TFExports::setTag(int idtag)
{
    const int index = ETag->findData(idtag);
    ETag->setCurrentIndex(index);
    // setCurrentIndex is silent when the index does not change, so the controller is told directly
    // as well. A tag missing from the list leaves the box empty and gives the id -1.
    m_controller->setIdtag(index < 0 ? -1 : idtag);
}

void TFExports::tagEdited()
{
    // A typed text that names no tag gives back the chosen tag's name.
    const int index = ETag->findText(ETag->currentText(), Qt::MatchFixedString);
    // MatchFixedString ignores case, so typing "rock 2024" selects the tag "Rock 2024"; the new
    // index then reaches the controller through the handler set up in build.
    if (index >= 0 && index != ETag->currentIndex())
        ETag->setCurrentIndex(index);
    else if (index < 0)
        ETag->setEditText(ETag->currentIndex() < 0 ? QString()
                                                   : ETag->itemText(ETag->currentIndex()));
    m_tagHighlight->setPattern(QString());
}

void TFExports::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog gets this event each time it is shown. Preselecting only the first time keeps later
    // choices, and it happens after a setTag made between construction and display.
    if (m_shown)
        return;
    m_shown = true;
    m_controller->preselect();
}

void TFExports::showState()
{
    m_filling = true;
    if (cbFormat->currentIndex() != m_controller->formatIndex())
        cbFormat->setCurrentIndex(m_controller->formatIndex());
    const int company = cbSociete->findData(m_controller->idsociete());
    if (cbSociete->currentIndex() != company)
        cbSociete->setCurrentIndex(company);
    // The box is touched only when its choice differs, because setting the same index again would
    // replace a text the user is still typing.
    const int tag = ETag->findData(m_controller->idtag());
    if (ETag->currentIndex() != tag)
        ETag->setCurrentIndex(tag);
    m_filling = false;
    cxButton1->setEnabled(m_controller->canExport());
    cxButton1->setToolTip(m_controller->exportUnavailableReason());
}
