/*
 * Drives the bulk import window: the values of the controls are copied into the model before a
 * load, a run or an ordinary close, and copied back at construction and after a load. A load
 * replaces the grid between beginChange and endChange, and a new file name empties it. A run hands
 * rows to the callbacks kept by DoImport and lets pending events through every hundred rows, so
 * m_running guards loading, dropping and closing meanwhile. A close asked for during a run is only
 * noted, then carried out when the run has ended.
 */
#include "import_engine/bulk/tfbulkimporter.h"

#include "import_engine/bulk/bulkgridtablemodel.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/buttonedit.h"
#include "platform/ui/languagemanager.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <climits>

namespace {

namespace BulkDialogTexts {
ui::ResourceString ColumnsCut("@BulkImporter.Warn_ColumnsCut",
                              "Seules les %1 premières colonnes ont été chargées : la ligne %2 "
                              "a des données jusqu'à la colonne %3.");
ui::ResourceString NothingLoaded("@BulkImporter.Warn_NothingLoaded",
                                 "Aucun fichier n'est chargé : chargez le fichier (bouton de "
                                 "rechargement) avant de l'importer.");
ui::ResourceString ImportDone("@BulkImporter.Msg_ImportDone", "Import terminé, %1 ligne(s)");
ui::ResourceString Interrupted("@BulkImporter.Msg_Interrupted",
                               "Import interrompu après %1 ligne(s) : rien n'a été enregistré.");
ui::ResourceString AskInterrupt("@BulkImporter.Ask_Interrupt",
                                "Un import est en cours. Voulez-vous l'interrompre ? Rien ne "
                                "sera enregistré.");
} // namespace BulkDialogTexts

// Positions of the buttons in EFilename, in the order the constructor adds them; the click handler
// compares against these.
constexpr int BrowseButton = 0;
constexpr int ReloadButton = 1;

QString chooseWithDialog(QWidget *parent, const QString &current)
{
    return QFileDialog::getOpenFileName(
        parent, QString(), current,
        QStringLiteral("xls/xlsx (*.xls *.xlsx);;txt/asc/csv (*.txt *.csv *.asc);;* (*)"));
}

} // namespace

// The storage may be null: the window then starts from the model's defaults and saves nothing when
// it closes.
TFBulkImporter::TFBulkImporter(QWidget *parent, QSettings *storage)
    : QDialog(parent)
    , m_storage(storage)
    , m_chooseFile(chooseWithDialog)
{
    setObjectName(QStringLiteral("FBulkImporter"));
    m_language = new ui::LanguageController(this);
    m_language->bind(this, "windowTitle", QStringLiteral("@BulkImporter.Caption"),
                     QStringLiteral("Import en masse"));
    setAcceptDrops(true);
    resize(1000, 640);

    EFilename = new ui::ButtonEdit(this);
    EFilename->setObjectName(QStringLiteral("EFilename"));
    EFilename->addButton(ui::ButtonEdit::ButtonKind::Ellipsis, QStringLiteral("..."));
    EFilename->addButton(ui::ButtonEdit::ButtonKind::Glyph, QStringLiteral("Reload"),
                         style()->standardIcon(QStyle::SP_BrowserReload));
    m_language->bind(EFilename->buttonAction(BrowseButton), "toolTip",
                     QStringLiteral("@BulkImporter.Browse.Hint"),
                     QStringLiteral("Choisir le fichier"));
    for (const char *property : {"text", "toolTip"})
        m_language->bind(EFilename->buttonAction(ReloadButton), property,
                         QStringLiteral("@BulkImporter.Reload.Hint"),
                         QStringLiteral("Charger le fichier"));
    connect(EFilename, &ui::ButtonEdit::buttonClicked, this, [this](int index) {
        if (index == BrowseButton)
            browse();
        else if (index == ReloadButton)
            loadFile();
    });
    // textEdited is emitted for typing but not for setText. browse and dropEvent therefore call
    // fileNameChanged themselves, and showControls can write the name back without emptying the
    // grid just loaded.
    connect(EFilename, &QLineEdit::textEdited, this,
            [this](const QString &name) { fileNameChanged(name); });

    EType = new QComboBox(this);
    EType->setObjectName(QStringLiteral("EType"));
    EType->addItems({QStringLiteral("XLS"), QStringLiteral("CSV"), QStringLiteral("FIX")});

    cbUnQuote = new QCheckBox(this);
    cbUnQuote->setObjectName(QStringLiteral("cbUnQuote"));
    m_language->bind(cbUnQuote, "text", QStringLiteral("@BulkImporter.cbUnQuote.Caption"),
                     QStringLiteral("Ôter les guillemets des lignes"));

    EDelim = new QLineEdit(this);
    EDelim->setObjectName(QStringLiteral("EDelim"));
    EDelim->setMaxLength(3);
    EDelim->setMaximumWidth(60);
    m_language->bind(EDelim, "toolTip", QStringLiteral("@BulkImporter.EDelim.Hint"),
                     QStringLiteral("Tabulation = $09"));

    EGiveupAfter = new QLineEdit(this);
    EGiveupAfter->setObjectName(QStringLiteral("EGiveupAfter"));
    EGiveupAfter->setMaxLength(6);
    EGiveupAfter->setMaximumWidth(80);

    EXlsTab = new QComboBox(this);
    EXlsTab->setObjectName(QStringLiteral("EXlsTab"));
    EXlsTab->setEditable(true);

    EHeaderH = new QSpinBox(this);
    EHeaderH->setObjectName(QStringLiteral("EHeaderH"));
    EHeaderH->setRange(0, INT_MAX);

    EMaxLine = new QSpinBox(this);
    EMaxLine->setObjectName(QStringLiteral("EMaxLine"));
    EMaxLine->setRange(INT_MIN, INT_MAX);
    m_language->bind(EMaxLine, "toolTip", QStringLiteral("@BulkImporter.EMaxLine.Hint"),
                     QStringLiteral("0 : toutes les lignes"));

    m_grid = new BulkGridTableModel(m_model, this);
    tvOriginal = new QTableView(this);
    tvOriginal->setObjectName(QStringLiteral("tvOriginal"));
    tvOriginal->setModel(m_grid);
    tvOriginal->verticalHeader()->hide();
    tvOriginal->setContextMenuPolicy(Qt::ActionsContextMenu);

    Copy1 = new QAction(this);
    Copy1->setObjectName(QStringLiteral("Copy1"));
    m_language->bind(Copy1, "text", QStringLiteral("@BulkImporter.Copy1.Caption"),
                     QStringLiteral("Copier"));
    connect(Copy1, &QAction::triggered, this, &TFBulkImporter::Copy1Click);
    Copydefinition1 = new QAction(this);
    Copydefinition1->setObjectName(QStringLiteral("Copydefinition1"));
    m_language->bind(Copydefinition1, "text",
                     QStringLiteral("@BulkImporter.Copydefinition1.Caption"),
                     QStringLiteral("Copier la définition"));
    connect(Copydefinition1, &QAction::triggered, this, &TFBulkImporter::Copydefinition1Click);
    tvOriginal->addAction(Copy1);
    tvOriginal->addAction(Copydefinition1);

    bMakeHeadersUnique = new QPushButton(this);
    bMakeHeadersUnique->setObjectName(QStringLiteral("bMakeHeadersUnique"));
    m_language->bind(bMakeHeadersUnique, "text",
                     QStringLiteral("@BulkImporter.bMakeHeadersUnique.Caption"),
                     QStringLiteral("Rendre les clés uniques"));
    connect(bMakeHeadersUnique, &QPushButton::clicked, this,
            &TFBulkImporter::bMakeHeadersUniqueClick);
    bImport = new QPushButton(this);
    bImport->setObjectName(QStringLiteral("bImport"));
    m_language->bind(bImport, "text", QStringLiteral("@BulkImporter.bImport.Caption"),
                     QStringLiteral("Importer"));
    // Push buttons in a dialog are auto-default unless told otherwise; turning this off keeps
    // Enter typed in a field from starting an import.
    bImport->setAutoDefault(false);
    connect(bImport, &QPushButton::clicked, this, &TFBulkImporter::bImportClick);
    bInterrupt = new QPushButton(this);
    bInterrupt->setObjectName(QStringLiteral("bInterrupt"));
    m_language->bind(bInterrupt, "text", QStringLiteral("@BulkImporter.bInterrupt.Caption"),
                     QStringLiteral("Interrompre"));
    bInterrupt->setAutoDefault(false);
    bInterrupt->setEnabled(false);
    // Only raises a flag, which the run reads after each row, so the row being sent is finished
    // before the run stops.
    connect(bInterrupt, &QPushButton::clicked, this, [this] { m_interruptAsked = true; });
    LStatus = new QLabel(this);
    LStatus->setObjectName(QStringLiteral("LStatus"));

    auto label = [this](const char *key, const char *french) {
        auto *l = new QLabel(this);
        m_language->bind(l, "text", QString::fromLatin1(key), QString::fromUtf8(french));
        return l;
    };
    auto *form = new QFormLayout;
    form->addRow(label("@BulkImporter.EFilename.Caption", "Fichier à importer"), EFilename);
    auto *kindRow = new QHBoxLayout;
    kindRow->addWidget(EType);
    kindRow->addWidget(cbUnQuote);
    kindRow->addWidget(label("@BulkImporter.EDelim.Caption", "Délimiteur"));
    kindRow->addWidget(EDelim);
    kindRow->addWidget(label("@BulkImporter.EXlsTab.Caption", "Feuille"));
    kindRow->addWidget(EXlsTab, 1);
    form->addRow(label("@BulkImporter.EType.Caption", "Type"), kindRow);
    auto *linesRow = new QHBoxLayout;
    linesRow->addWidget(EHeaderH);
    linesRow->addWidget(label("@BulkImporter.EMaxLine.Caption", "Lignes à charger"));
    linesRow->addWidget(EMaxLine);
    linesRow->addWidget(label("@BulkImporter.EGiveupAfter.Caption", "Abandon après"));
    linesRow->addWidget(EGiveupAfter);
    linesRow->addStretch(1);
    form->addRow(label("@BulkImporter.EHeaderH.Caption", "Ligne d'en-tête"), linesRow);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bMakeHeadersUnique);
    buttons->addWidget(bImport);
    buttons->addWidget(bInterrupt);
    buttons->addWidget(LStatus, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(tvOriginal, 1);
    layout->addLayout(buttons);

    if (m_storage)
        m_model.restoreSettings(*m_storage);
    // Must follow the restore: the next readControls copies every control into the model and would
    // otherwise overwrite the restored settings with blank values.
    showControls();
}

TFBulkImporter::~TFBulkImporter() = default;

// Keeps the callbacks for every import started while the window is open, then blocks until it
// closes. A callback may be empty: bImportClick puts one that does nothing in its place.
void TFBulkImporter::DoImport(TBulkImporterStartCallback pcbStart,
                              TBulkImporterPostCallback pcbPost, TBulkImporterStopCallback pcbStop)
{
    m_start = std::move(pcbStart);
    m_post = std::move(pcbPost);
    m_stop = std::move(pcbStop);
    exec();
}

void TFBulkImporter::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Qt sends a show event each time the window appears; the flag limits FormShow to the first,
    // so a later showing keeps the type the user picked.
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormShow();
    }
}

// The type derived from the restored name wins over the restored type: a saved "FIX" with a name
// ending in .csv opens as "CSV". Without a name the restored type stays.
void TFBulkImporter::FormShow()
{
    LStatus->clear();
    if (!EFilename->text().isEmpty())
        EType->setCurrentText(BulkImporterModel::kindOf(EFilename->text()));
}

void TFBulkImporter::readControls()
{
    m_model.fileName = EFilename->text();
    m_model.type = EType->currentText();
    m_model.unQuote = cbUnQuote->isChecked();
    m_model.delim = EDelim->text();
    m_model.giveUpAfter = EGiveupAfter->text();
    m_model.xlsTab = EXlsTab->currentText();
    m_model.headerLine = EHeaderH->value();
    m_model.maxLines = EMaxLine->value();
}

void TFBulkImporter::showControls()
{
    EFilename->setText(m_model.fileName);
    EType->setCurrentText(m_model.type);
    cbUnQuote->setChecked(m_model.unQuote);
    EDelim->setText(m_model.delim);
    EGiveupAfter->setText(m_model.giveUpAfter);
    EHeaderH->setValue(m_model.headerLine);
    EMaxLine->setValue(m_model.maxLines);
    // Kept aside because clearing an editable box also empties its text; it is put back below even
    // when no sheet in the list has that name.
    const QString tab = EXlsTab->currentText();
    // The list is rebuilt only when it differs from the workbook's sheets in number, name or
    // order. The count is compared first: the lambda runs only when both sizes are equal, which
    // keeps at(i) within range.
    if (EXlsTab->count() != m_model.sheetNames().size() || [&] {
            for (int i = 0; i < EXlsTab->count(); ++i) {
                if (EXlsTab->itemText(i) != m_model.sheetNames().at(i))
                    return true;
            }
            return false;
        }()) {
        EXlsTab->clear();
        EXlsTab->addItems(m_model.sheetNames());
    }
    EXlsTab->setEditText(tab);
}

void TFBulkImporter::browse()
{
    const QString chosen = m_chooseFile ? m_chooseFile(this, EFilename->text()) : QString();
    if (chosen.isEmpty())
        return;
    // The order matters: loadFile reads the name and the type from the controls, so both must be
    // set before it runs.
    EFilename->setText(chosen);
    fileNameChanged(chosen);
    loadFile();
}

void TFBulkImporter::fileNameChanged(const QString &name)
{
    // What was loaded belongs to the previous name: it must never be imported under this one.
    m_grid->beginChange();
    m_model.clear();
    m_grid->endChange();
    // Without this, a sheet name from the previous workbook would be asked of the next one.
    EXlsTab->clear();
    LStatus->clear();
    if (!name.isEmpty())
        EType->setCurrentText(BulkImporterModel::kindOf(name));
}

void TFBulkImporter::loadFile()
{
    if (m_running)
        return;
    readControls();
    if (m_model.fileName.isEmpty())
        return;
    // The content is compared with the chosen type, not with the extension, so a text file loaded
    // as "XLS" stops here with an explanation before the workbook reader sees it.
    const QString mismatch = BulkImporterModel::contentMismatch(m_model.fileName, m_model.type);
    if (!mismatch.isEmpty()) {
        // The empty name clears the grid and the status but leaves the type alone. EFilename keeps
        // its text, so the user can pick another type and reload.
        fileNameChanged(QString());
        showError(mismatch);
        return;
    }
    BulkImporterModel::LoadReport report;
    QString error;
    m_grid->beginChange();
    // The failure is kept as text instead of leaving the method, so that endChange is reached and
    // the view never stays in the middle of a change.
    try {
        report = m_model.load();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    m_grid->endChange();
    tvOriginal->resizeColumnsToContents();
    // Runs after a failed load too, so that the sheet list follows what the model now holds.
    showControls();
    if (!error.isEmpty()) {
        LStatus->clear();
        showError(error);
        return;
    }
    LStatus->setText(m_model.isLoaded() ? BulkImporterModel::loadStatus(report) : QString());
    if (report.cutLine > 0)
        Notifier::current().showWarning(QString(BulkDialogTexts::ColumnsCut)
                                            .arg(BulkImporterModel::TextColumnCount)
                                            .arg(report.cutLine)
                                            .arg(report.cutColumn));
}

void TFBulkImporter::bMakeHeadersUniqueClick()
{
    m_grid->beginChange();
    m_model.makeHeadersUnique();
    m_grid->endChange();
}

void TFBulkImporter::bImportClick()
{
    if (m_running)
        return;
    readControls();
    if (!m_model.isLoaded()) {
        Notifier::current().showWarning(QString(BulkDialogTexts::NothingLoaded));
        return;
    }
    auto noStart = [](const QString &, const QString &) {};
    auto noPost = [](int, const QString &) {};
    auto noStop = [](bool) {};
    // Must precede the run, since it also clears an interrupt request left from before.
    setRunning(true);
    int sent = 0;
    QString error;
    try {
        sent = m_model.runImport(
            m_start ? m_start : TBulkImporterStartCallback(noStart),
            m_post ? m_post : TBulkImporterPostCallback(noPost),
            m_stop ? m_stop : TBulkImporterStopCallback(noStop),
            [this](int n) {
                LStatus->setText(QString::number(n));
                // Events are let through at 100, 200 and so on. The painted count, a click on
                // bInterrupt and a close request wait for these points.
                if (n % 100 == 0)
                    QCoreApplication::processEvents();
            },
            [this] { return m_interruptAsked; });
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // Reached after an exception as well, so the controls come back whatever the outcome. It
    // resets m_interruptAsked, which is why the interruption is read from the model below.
    setRunning(false);
    if (!error.isEmpty())
        showError(error);
    else if (m_model.lastRunInterrupted())
        Notifier::current().showWarning(QString(BulkDialogTexts::Interrupted).arg(sent));
    else
        Notifier::current().showMessage(QString(BulkDialogTexts::ImportDone).arg(sent));
    finishPendingClose();
}

// True when the run is to stop, whether that was asked earlier or is confirmed now. Once the
// answer is yes, further attempts to close bring no second question; a no lets the run go on.
bool TFBulkImporter::askToInterrupt()
{
    if (m_interruptAsked)
        return true;
    const ConfirmResult answer = Notifier::current().confirm(
        QString(BulkDialogTexts::AskInterrupt), ConfirmButtons::YesNo, ConfirmStyle::Warning);
    if (answer != ConfirmResult::Yes)
        return false;
    m_interruptAsked = true;
    return true;
}

void TFBulkImporter::finishPendingClose()
{
    // Both requests are copied and reset before anything closes, so neither carries over to a
    // later run.
    const bool closeSelf = m_closeAfterRun;
    QPointer<QWidget> closeWindow = m_closeWindowAfterRun;
    m_closeAfterRun = false;
    m_closeWindowAfterRun = nullptr;
    if (closeSelf || closeWindow)
        QDialog::done(QDialog::Rejected);
    // Queued so that the event loop delivers the close after the current handler has returned,
    // instead of nesting it here. The QPointer is null if that window has been destroyed in the
    // meantime, and the call is then skipped.
    if (closeWindow)
        QMetaObject::invokeMethod(closeWindow, "close", Qt::QueuedConnection);
}

bool TFBulkImporter::eventFilter(QObject *watched, QEvent *event)
{
    // The window behind the importer is closed while a run goes on: ask, interrupt the run,
    // and close both once the run has rolled back.
    if (m_running && event->type() == QEvent::Close && watched == m_watchedWindow) {
        // ignore() tells Qt that the close is refused, and returning true keeps the event from
        // reaching the window; the filter does both whatever the answer.
        event->ignore();
        if (askToInterrupt())
            m_closeWindowAfterRun = m_watchedWindow;
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFBulkImporter::Copy1Click()
{
    const QModelIndex index = tvOriginal->currentIndex();
    // No cell is current in an empty grid; the clipboard then keeps its contents.
    if (!index.isValid())
        return;
    QApplication::clipboard()->setText(m_model.cell(index.row(), index.column()));
}

void TFBulkImporter::Copydefinition1Click()
{
    const QModelIndex index = tvOriginal->currentIndex();
    if (!index.isValid())
        return;
    // Only the column counts: every cell in it gives the same definition.
    QApplication::clipboard()->setText(m_model.copyDefinition(index.column()));
}

void TFBulkImporter::setRunning(bool running)
{
    // While a run sends its rows, pending events are processed: a second run, a new file or
    // closing the window then would cut into the one under way.
    m_running = running;
    m_interruptAsked = false;
    for (QWidget *control : std::initializer_list<QWidget *>{
             bImport, bMakeHeadersUnique, EFilename, EType, cbUnQuote, EDelim, EXlsTab,
             EHeaderH, EMaxLine, EGiveupAfter, tvOriginal})
        control->setEnabled(!running);
    bInterrupt->setEnabled(running);
    // The filter is taken off the old window before the pointer changes. At the end of a run the
    // pointer becomes null and eventFilter lets every event through.
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    // window() gives the top-level window holding the parent, the one that receives the close
    // event. Without a parent there is nothing to watch.
    m_watchedWindow = running && parentWidget() ? parentWidget()->window() : nullptr;
    if (m_watchedWindow)
        m_watchedWindow->installEventFilter(this);
}

void TFBulkImporter::showError(const QString &text)
{
    Notifier::current().showError(text);
}

// Escape and other ways of ending the dialog arrive here. During a run the request is only noted;
// otherwise the settings are saved whatever the result, so cancelling keeps them too.
void TFBulkImporter::done(int result)
{
    if (m_running) {
        if (askToInterrupt())
            m_closeAfterRun = true;
        return;
    }
    readControls();
    if (m_storage)
        m_model.saveSettings(*m_storage);
    QDialog::done(result);
}

void TFBulkImporter::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        // A close event starts out accepted, and Qt would hide the window while rows are still
        // being sent. Outside a run, QDialog turns the close into a reject, which passes through
        // done and saves the settings.
        event->ignore();
        if (askToInterrupt())
            m_closeAfterRun = true;
        return;
    }
    QDialog::closeEvent(event);
}

void TFBulkImporter::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TFBulkImporter::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first dropped item is used, and it must be a local file; dragEnterEvent accepts any
    // URL, so this is checked here.
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    // A run disables the controls but not the dialog itself, so a drop can still arrive and would
    // empty the rows being sent.
    if (m_running)
        return;
    const QString name = urls.first().toLocalFile();
    EFilename->setText(name);
    // Unlike browse, a drop stops here: the type is set and the grid emptied, and the file is read
    // only when the reload button is pressed.
    fileNameChanged(name);
    event->acceptProposedAction();
}
