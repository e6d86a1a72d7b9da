#include "import_engine/bulk/tfbulkimporter.h"

#include "import_engine/bulk/bulkgridtablemodel.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/buttonedit.h"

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
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <climits>

namespace {

constexpr int BrowseButton = 0;
constexpr int ReloadButton = 1;

QString chooseWithDialog(QWidget *parent, const QString &current)
{
    return QFileDialog::getOpenFileName(
        parent, QString(), current,
        QStringLiteral("xls/xlsx (*.xls *.xlsx);;txt/asc/csv (*.txt *.csv *.asc);;* (*)"));
}

} // namespace

TFBulkImporter::TFBulkImporter(QWidget *parent, QSettings *storage)
    : QDialog(parent)
    , m_storage(storage)
    , m_chooseFile(chooseWithDialog)
{
    setObjectName(QStringLiteral("FBulkImporter"));
    setWindowTitle(QStringLiteral("Bulk importer"));
    setAcceptDrops(true);
    resize(1000, 640);

    EFilename = new ui::ButtonEdit(this);
    EFilename->setObjectName(QStringLiteral("EFilename"));
    EFilename->addButton(ui::ButtonEdit::ButtonKind::Ellipsis, QStringLiteral("..."));
    EFilename->addButton(ui::ButtonEdit::ButtonKind::Glyph, QStringLiteral("Reload"),
                         style()->standardIcon(QStyle::SP_BrowserReload));
    connect(EFilename, &ui::ButtonEdit::buttonClicked, this, [this](int index) {
        if (index == BrowseButton)
            browse();
        else if (index == ReloadButton)
            loadFile();
    });

    EType = new QComboBox(this);
    EType->setObjectName(QStringLiteral("EType"));
    EType->addItems({QStringLiteral("XLS"), QStringLiteral("CSV"), QStringLiteral("FIX")});

    cbUnQuote = new QCheckBox(QStringLiteral("UnQuote"), this);
    cbUnQuote->setObjectName(QStringLiteral("cbUnQuote"));

    EDelim = new QLineEdit(this);
    EDelim->setObjectName(QStringLiteral("EDelim"));
    EDelim->setMaxLength(3);
    EDelim->setToolTip(QStringLiteral("Tab=$09"));

    EGiveupAfter = new QLineEdit(this);
    EGiveupAfter->setObjectName(QStringLiteral("EGiveupAfter"));
    EGiveupAfter->setMaxLength(6);

    EXlsTab = new QComboBox(this);
    EXlsTab->setObjectName(QStringLiteral("EXlsTab"));
    EXlsTab->setEditable(true);

    EHeaderH = new QSpinBox(this);
    EHeaderH->setObjectName(QStringLiteral("EHeaderH"));
    EHeaderH->setRange(0, INT_MAX);

    EMaxLine = new QSpinBox(this);
    EMaxLine->setObjectName(QStringLiteral("EMaxLine"));
    EMaxLine->setRange(INT_MIN, INT_MAX);

    m_grid = new BulkGridTableModel(m_model, this);
    tvOriginal = new QTableView(this);
    tvOriginal->setObjectName(QStringLiteral("tvOriginal"));
    tvOriginal->setModel(m_grid);
    tvOriginal->verticalHeader()->hide();
    tvOriginal->setContextMenuPolicy(Qt::ActionsContextMenu);

    Copy1 = new QAction(QStringLiteral("Copy"), this);
    Copy1->setObjectName(QStringLiteral("Copy1"));
    connect(Copy1, &QAction::triggered, this, &TFBulkImporter::Copy1Click);
    Copydefinition1 = new QAction(QStringLiteral("Copy definition"), this);
    Copydefinition1->setObjectName(QStringLiteral("Copydefinition1"));
    connect(Copydefinition1, &QAction::triggered, this, &TFBulkImporter::Copydefinition1Click);
    tvOriginal->addAction(Copy1);
    tvOriginal->addAction(Copydefinition1);

    bMakeHeadersUnique = new QPushButton(QStringLiteral("Make headers unique"), this);
    bMakeHeadersUnique->setObjectName(QStringLiteral("bMakeHeadersUnique"));
    connect(bMakeHeadersUnique, &QPushButton::clicked, this,
            &TFBulkImporter::bMakeHeadersUniqueClick);
    bImport = new QPushButton(QStringLiteral("Import"), this);
    bImport->setObjectName(QStringLiteral("bImport"));
    bImport->setAutoDefault(false);
    connect(bImport, &QPushButton::clicked, this, &TFBulkImporter::bImportClick);
    LStatus = new QLabel(this);
    LStatus->setObjectName(QStringLiteral("LStatus"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Fichier à importer"), EFilename);
    auto *kindRow = new QHBoxLayout;
    kindRow->addWidget(EType);
    kindRow->addWidget(cbUnQuote);
    kindRow->addWidget(new QLabel(QStringLiteral("Délimiteur"), this));
    kindRow->addWidget(EDelim);
    kindRow->addWidget(new QLabel(QStringLiteral("XLS tab"), this));
    kindRow->addWidget(EXlsTab, 1);
    form->addRow(QStringLiteral("Type"), kindRow);
    auto *linesRow = new QHBoxLayout;
    linesRow->addWidget(EHeaderH);
    linesRow->addWidget(new QLabel(QStringLiteral("Max lines"), this));
    linesRow->addWidget(EMaxLine);
    linesRow->addWidget(new QLabel(QStringLiteral("Give up after"), this));
    linesRow->addWidget(EGiveupAfter);
    linesRow->addStretch(1);
    form->addRow(QStringLiteral("Header line number"), linesRow);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bMakeHeadersUnique);
    buttons->addWidget(bImport);
    buttons->addWidget(LStatus, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(tvOriginal, 1);
    layout->addLayout(buttons);

    if (m_storage)
        m_model.restoreSettings(*m_storage);
    showControls();
}

TFBulkImporter::~TFBulkImporter() = default;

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
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormShow();
    }
}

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
    const QString tab = EXlsTab->currentText();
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
    EFilename->setText(chosen);
    loadFile();
}

void TFBulkImporter::loadFile()
{
    if (m_running)
        return;
    readControls();
    BulkImporterModel::LoadReport report;
    QString error;
    m_grid->beginChange();
    try {
        report = m_model.load();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    m_grid->endChange();
    tvOriginal->resizeColumnsToContents();
    showControls();
    if (!error.isEmpty()) {
        showError(error);
        return;
    }
    if (report.cutLine > 0)
        Notifier::current().showWarning(
            QStringLiteral("Only the first %1 columns were loaded: line %2 has data up to "
                           "column %3.")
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
    auto noStart = [](const QString &, const QString &) {};
    auto noPost = [](int, const QString &) {};
    auto noStop = [](bool) {};
    setRunning(true);
    int sent = 0;
    QString error;
    try {
        sent =
            m_model.runImport(m_start ? m_start : TBulkImporterStartCallback(noStart),
                              m_post ? m_post : TBulkImporterPostCallback(noPost),
                              m_stop ? m_stop : TBulkImporterStopCallback(noStop), [this](int n) {
                                  LStatus->setText(QString::number(n));
                                  if (n % 100 == 0)
                                      QCoreApplication::processEvents();
                              });
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    setRunning(false);
    if (!error.isEmpty()) {
        showError(error);
        return;
    }
    Notifier::current().showMessage(QStringLiteral("Import done, %1 line(s)").arg(sent));
}

void TFBulkImporter::Copy1Click()
{
    const QModelIndex index = tvOriginal->currentIndex();
    if (!index.isValid())
        return;
    QApplication::clipboard()->setText(m_model.cell(index.row(), index.column()));
}

void TFBulkImporter::Copydefinition1Click()
{
    const QModelIndex index = tvOriginal->currentIndex();
    if (!index.isValid())
        return;
    QApplication::clipboard()->setText(m_model.copyDefinition(index.column()));
}

void TFBulkImporter::setRunning(bool running)
{
    // While a run sends its rows, pending events are processed: a second run or closing the
    // window then would cut into the one under way.
    m_running = running;
    bImport->setEnabled(!running);
    bMakeHeadersUnique->setEnabled(!running);
    EFilename->setEnabled(!running);
    tvOriginal->setEnabled(!running);
}

void TFBulkImporter::showError(const QString &text)
{
    Notifier::current().showError(text);
}

void TFBulkImporter::done(int result)
{
    if (m_running)
        return;
    readControls();
    if (m_storage)
        m_model.saveSettings(*m_storage);
    QDialog::done(result);
}

void TFBulkImporter::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        event->ignore();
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
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    const QString name = urls.first().toLocalFile();
    EFilename->setText(name);
    EType->setCurrentText(BulkImporterModel::kindOf(name));
    event->acceptProposedAction();
}
