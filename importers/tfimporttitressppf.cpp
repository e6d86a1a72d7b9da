/*
 * Runs the SPPF title import behind an ImportPanel with one added option, the update box. The
 * constructor builds the panel and connects its request signal to cxButton1Click, which sets the
 * option, runs SppfTitleImport on the chosen file and, after a commit, reports the titles created
 * and updated.
 */
#include "importers/tfimporttitressppf.h"

#include "importers/importpanel.h"

#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace {

// Two chained arg calls fill this: 12 created and 3 updated give "Titres créés : 12, mis à jour :
// 3".
const ui::ResourceString Result("@ImportTitresSppf.Msg_Result",
                                "Titres créés : %1, mis à jour : %2");

} // namespace

TFImportTitresSppf::TFImportTitresSppf(db::Connection &connection, QWidget *parent)
    : QWidget(parent)
    , m_importer(connection, Notifier::current())
{
    setObjectName(QStringLiteral("FImportTitresSppf"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(760, 480);
    m_panel = new ImportPanel(QStringLiteral("FImportTitresSppf"), this);
    ui::LanguageController &language = m_panel->language();
    language.bind(this, "windowTitle", QStringLiteral("@ImportTitresSppf.Caption"),
                  QStringLiteral("Import des Titres - SPPF"));
    m_panel->setFileCaption(QStringLiteral("@ImportTitresSppf.EFile.Caption"),
                            QStringLiteral("Fichier à importer"));
    m_update = new QCheckBox(this);
    m_update->setObjectName(QStringLiteral("ckUpdate2"));
    language.bind(m_update, "text", QStringLiteral("@ImportTitresSppf.ckUpdate2.Caption"),
                  QStringLiteral("Mettre à jour"));
    m_panel->addOption(m_update);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_panel);
    m_panel->attach(m_importer.progress());
    connect(m_panel, &ImportPanel::importRequested, this, &TFImportTitresSppf::cxButton1Click);
}

void TFImportTitresSppf::cxButton1Click()
{
    // Set before run, which takes only the file name, so the importer must already hold the
    // option.
    m_importer.setUpdate(m_update->isChecked());
    m_panel->setBusy(true);
    const bool committed = m_importer.run(m_panel->fileName());
    m_panel->setBusy(false);
    if (committed)
        m_panel->setResult(
            QString(Result).arg(m_importer.created()).arg(m_importer.updated()));
}
