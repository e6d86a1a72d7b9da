/*
 * Shows a laid-out report in Qt's print preview and adds a PDF export and a clickable outline. The
 * preview asks for its pages through paintRequested, which is answered by rendering the document;
 * the export writes the same document to a file without using the preview's printer. Qt's inner
 * widgets are found by type, so their uses are guarded against a missing one.
 */
#include "platform/report/previewdialog.h"

#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QAction>

#include <algorithm>
#include <QFileDialog>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QHeaderView>
#include <QLayout>
#include <QMainWindow>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>

namespace report {

namespace {

ui::ResourceString PreviewCaption("@Report.Preview.Caption", "Aperçu");
ui::ResourceString ExportPdfCaption("@Report.ExportPdf.Caption", "Exporter en PDF");
ui::ResourceString PdfFilter("@Report.ExportPdf.Filter", "Fichiers PDF (*.pdf)");
ui::ResourceString ExportFailed("@Report.Err_ExportPdf", "Impossible d'écrire %1 : %2");
ui::ResourceString OutlineCaption("@Report.Outline.Caption", "Sommaire");

// The caller owns the printer. Zero margins and full-page mode put the origin at the paper's
// corner, so the document's millimetres need no offset.
QPrinter *makePrinter(const Document &document)
{
    auto *printer = new QPrinter(QPrinter::HighResolution);
    printer->setPageLayout(QPageLayout(QPageSize(document.pageSize, QPageSize::Millimeter),
                                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    printer->setFullPage(true);
    printer->setDocName(document.title);
    return printer;
}

} // namespace

// The base class is initialized first, so makePrinter reads `document` before it is moved into
// m_document.
PreviewDialog::PreviewDialog(Document document, QWidget *parent)
    : QPrintPreviewDialog(makePrinter(document), parent)
    , m_document(std::move(document))
    , m_chooseFile([](QWidget *owner, const QString &suggested) {
        return QFileDialog::getSaveFileName(owner, QString(), suggested, PdfFilter);
    })
{
    m_printer = printer();
    setWindowTitle(PreviewCaption);
    connect(this, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *target) { m_document.render(*target); });
    m_exportPdf = new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton),
                              ExportPdfCaption, this);
    m_exportPdf->setObjectName(QStringLiteral("aExportPdf"));
    connect(m_exportPdf, &QAction::triggered, this, &PreviewDialog::exportPdf);
    if (auto *toolbar = findChild<QToolBar *>())
        toolbar->addAction(m_exportPdf);

    // The outline goes left of the pages, in a splitter that takes the pages' place.
    m_preview = findChild<QPrintPreviewWidget *>();
    m_outline = new QTreeWidget(this);
    m_outline->setObjectName(QStringLiteral("tvOutline"));
    m_outline->setHeaderLabel(OutlineCaption);
    m_outline->setColumnCount(1);
    QList<QTreeWidgetItem *> parents;
    for (const OutlineEntry &entry : m_document.outline) {
        // `parents` holds the chain of items down to the previous entry, and an entry may go at
        // most one level below it. Levels 0, 1, 3 make the third entry a child of the second;
        // levels 0, 1, 1 cut the chain to one item and make it a sibling.
        const int level = std::clamp(entry.level, 0, int(parents.size()));
        parents.resize(level);
        auto *item = parents.isEmpty() ? new QTreeWidgetItem(m_outline)
                                       : new QTreeWidgetItem(parents.last());
        item->setText(0, entry.title);
        // Kept as the page number from 0, which the click handler hands to showPage.
        item->setData(0, Qt::UserRole, entry.page);
        parents.append(item);
    }
    m_outline->expandAll();
    m_outline->setVisible(!m_document.outline.isEmpty());
    connect(m_outline, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        showPage(item->data(0, Qt::UserRole).toInt());
    });
    // The dialog holds its pages as the central widget of an inner main window.
    auto *holder = m_preview ? qobject_cast<QMainWindow *>(m_preview->parentWidget()) : nullptr;
    if (holder && holder->centralWidget() == m_preview) {
        // Releases the pages without deleting them; setCentralWidget would dispose of a central
        // widget still in place.
        holder->takeCentralWidget();
        auto *splitter = new QSplitter(Qt::Horizontal, holder);
        splitter->addWidget(m_outline);
        splitter->addWidget(m_preview);
        // Extra width goes to the pages, while the outline keeps its size.
        splitter->setStretchFactor(1, 1);
        splitter->setSizes({220, 800});
        holder->setCentralWidget(splitter);
    }
    resize(1100, 800);
}

void PreviewDialog::showPage(int page)
{
    // The widget counts pages from 1, so page 0 becomes 1.
    if (m_preview)
        m_preview->setCurrentPage(page + 1);
}

PreviewDialog::~PreviewDialog()
{
    // The preview dialog does not delete a printer passed to its constructor.
    delete m_printer;
}

void PreviewDialog::exportPdf()
{
    const QString suggested =
        (m_document.title.isEmpty() ? QStringLiteral("report") : m_document.title) +
        QStringLiteral(".pdf");
    // A missing chooser counts as a cancelled one: the path stays empty and nothing is written.
    QString path = m_chooseFile ? m_chooseFile(this, suggested) : QString();
    if (path.isEmpty())
        return;
    // "a.PDF" stays as it is, "a.txt" becomes "a.txt.pdf".
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    QString error;
    // Passing both texts in one arg call fills the placeholders in a single pass, so a "%2" within
    // the path is left alone.
    if (!m_document.writePdf(path, &error))
        Notifier::current().showError(QString(ExportFailed).arg(path, error));
}

} // namespace report
