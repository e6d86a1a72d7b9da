/*
 * Runs the title workbook import behind an ImportPanel. The constructor sets up the panel and
 * wires it to the importer; BimportClick then hands the chosen file to TitleImport and writes the
 * counts back to the panel.
 */
#include "importers/tfimporttitres.h"

#include "importers/importpanel.h"

#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QVBoxLayout>

namespace {

const ui::ResourceString DialogTitle("@ImportTitres.OD.Title", "Fichier à importer");
// Filled by three chained arg calls, in the order created, known, skipped twins: 10, 2 and 1 give
// "Titres créés : 10, ISRC déjà connus : 2, doublons ignorés : 1".
const ui::ResourceString Result("@ImportTitres.Msg_Result",
                                "Titres créés : %1, ISRC déjà connus : %2, doublons ignorés : %3");

} // namespace

TFImportTitres::TFImportTitres(db::Connection &connection, QWidget *parent)
    : QWidget(parent)
    , m_importer(connection, Notifier::current())
{
    setObjectName(QStringLiteral("FImportTitres"));
    // Closing the window deletes it together with m_importer, so no pointer to either may be used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(760, 480);
    m_panel = new ImportPanel(QStringLiteral("FImportTitres"), this);
    m_panel->language().bind(this, "windowTitle", QStringLiteral("@ImportTitres.Caption"),
                             QStringLiteral("Import de titres"));
    m_panel->setFileCaption(QStringLiteral("@ImportTitres.EFilename.Caption"),
                            QStringLiteral("Fichier à importer (format Excel .XLS)"));
    m_panel->setFileDialog(DialogTitle, QString());
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_panel);
    m_panel->attach(m_importer.progress());
    connect(m_panel, &ImportPanel::importRequested, this, &TFImportTitres::BimportClick);
}

void TFImportTitres::BimportClick()
{
    m_panel->setBusy(true);
    const bool committed = m_importer.run(m_panel->fileName());
    m_panel->setBusy(false);
    if (committed)
        m_panel->setResult(QString(Result)
                               .arg(m_importer.created())
                               .arg(m_importer.known())
                               .arg(m_importer.twinsSkipped()));
}
