// The report preview: its pages, and the export to PDF from it.
#include "platform/notifier/recordingnotifier.h"
#include "platform/report/previewdialog.h"
#include "platform/report/reportengine.h"

#include <QAction>
#include <QFile>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace report;

class TestReportPreview : public QObject
{
    Q_OBJECT

private slots:
    void previewAndExport();
};

void TestReportPreview::previewAndExport()
{
    // Neither the dialog nor the engine is handed this object, yet the failed export is read back
    // from it at the end, so it has to exist before the first export.
    RecordingNotifier notifier;
    TableSource source({QStringLiteral("name")});
    // Sixty rows of height 10 add up to 600 units of height, which must spread over the three
    // pages checked below.
    for (int i = 0; i < 60; ++i)
        source.addRow({Variant(QStringLiteral("Ligne %1").arg(i))});
    Engine engine(Layout::fromXml(
        "<report name=\"Relevé\"><data source=\"s\"><row height=\"10\"><text x=\"0\" y=\"0\" "
        "w=\"90\" h=\"10\">[name]</text></row></data></report>",
        QStringLiteral("test")));
    engine.setSource(QStringLiteral("s"), &source);
    PreviewDialog preview(engine.run());
    QCOMPARE(preview.windowTitle(), QStringLiteral("Aperçu"));
    preview.show();
    auto *pages = preview.findChild<QPrintPreviewWidget *>();
    QVERIFY(pages);
    // Retries while the event loop runs, since the preview may lay its pages out only after show()
    // has returned.
    QTRY_COMPARE(pages->pageCount(), 3);

    QTemporaryDir dir;
    QString suggested;
    preview.setFileChooser([&](QWidget *, const QString &name) {
        suggested = name;
        // The chosen name has no suffix, but the file opened below is export.pdf, so the export
        // has to add it.
        return dir.filePath(QStringLiteral("export"));
    });
    preview.exportPdfAction()->trigger();
    QCOMPARE(suggested, QStringLiteral("Relevé.pdf"));
    QFile pdf(dir.filePath(QStringLiteral("export.pdf")));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.read(5) == "%PDF-");

    preview.setFileChooser([&](QWidget *, const QString &) {
        // The folder does not exist, so writing fails. A count of exactly one error also shows
        // that the first export reported none.
        return dir.filePath(QStringLiteral("no/such/folder/x.pdf"));
    });
    preview.exportPdfAction()->trigger();
    QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error).size(), 1);
    if (const QString shots = qEnvironmentVariable("MIRVO_SCREENSHOT_DIR"); !shots.isEmpty())
        preview.grab().save(shots + QStringLiteral("/report-preview.png"));
}

QTEST_MAIN(TestReportPreview)
#include "tst_preview.moc"
