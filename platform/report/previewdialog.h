#pragma once

#include "platform/report/reportdocument.h"

#include <QPrintPreviewDialog>

#include <functional>

class QAction;
class QPrintPreviewWidget;
class QTreeWidget;

namespace report {

// The print preview of a laid-out report, with one more command beside printing: the export
// to a PDF file.
class PreviewDialog : public QPrintPreviewDialog
{
    Q_OBJECT

public:
    explicit PreviewDialog(Document document, QWidget *parent = nullptr);
    ~PreviewDialog() override;

    // How the export asks for the file: the chosen path or an empty text. A file dialog
    // unless replaced.
    using FileChooser = std::function<QString(QWidget *parent, const QString &suggested)>;
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    QAction *exportPdfAction() const { return m_exportPdf; }
    // The document's outline beside the pages (hidden when it has none); a click on an entry
    // shows its page.
    QTreeWidget *outlineTree() const { return m_outline; }
    QPrintPreviewWidget *previewWidget() const { return m_preview; }
    // Shows that page (from 0).
    void showPage(int page);
    const Document &document() const { return m_document; }

    // Asks for a file and writes the PDF; errors reach the user through the notifier.
    void exportPdf();

private:
    Document m_document;
    QPrinter *m_printer = nullptr;
    QAction *m_exportPdf = nullptr;
    QTreeWidget *m_outline = nullptr;
    QPrintPreviewWidget *m_preview = nullptr;
    FileChooser m_chooseFile;
};

} // namespace report
