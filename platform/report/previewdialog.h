#pragma once

#include "platform/report/reportdocument.h"

#include <QPrintPreviewDialog>

#include <functional>

class QAction;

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
    const Document &document() const { return m_document; }

    // Asks for a file and writes the PDF; errors reach the user through the notifier.
    void exportPdf();

private:
    Document m_document;
    QPrinter *m_printer = nullptr;
    QAction *m_exportPdf = nullptr;
    FileChooser m_chooseFile;
};

} // namespace report
