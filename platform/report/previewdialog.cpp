#include "platform/report/previewdialog.h"

#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QAction>
#include <QFileDialog>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QStyle>
#include <QToolBar>

namespace report {

namespace {

ui::ResourceString PreviewCaption("@Report.Preview.Caption", "Aperçu");
ui::ResourceString ExportPdfCaption("@Report.ExportPdf.Caption", "Exporter en PDF");
ui::ResourceString PdfFilter("@Report.ExportPdf.Filter", "Fichiers PDF (*.pdf)");
ui::ResourceString ExportFailed("@Report.Err_ExportPdf", "Impossible d'écrire %1 : %2");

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
    resize(900, 760);
}

PreviewDialog::~PreviewDialog()
{
    delete m_printer;
}

void PreviewDialog::exportPdf()
{
    const QString suggested =
        (m_document.title.isEmpty() ? QStringLiteral("report") : m_document.title) +
        QStringLiteral(".pdf");
    QString path = m_chooseFile ? m_chooseFile(this, suggested) : QString();
    if (path.isEmpty())
        return;
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    QString error;
    if (!m_document.writePdf(path, &error))
        Notifier::current().showError(QString(ExportFailed).arg(path, error));
}

} // namespace report
