/*
 * Connects a workbook importer to the panel that supplies the file name and shows the outcome. The
 * constructor binds the texts, adds the option and attaches the importer's progress to the panel.
 * A request from the panel then runs the import and, if it committed, turns the importer's
 * counters into the result line.
 */
#include "importers/tfimportbeneficiaires.h"

#include "importers/importpanel.h"

#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace {

const ui::ResourceString Result("@ImportBeneficiaires.Msg_Result",
                                "Artistes créés : %1, contrats : %2, bénéficiaires : %3, "
                                "doublons ignorés : %4");

} // namespace

TFImportBeneficiaires::TFImportBeneficiaires(db::Connection &connection, QWidget *parent)
    : QWidget(parent)
    , m_importer(connection, Notifier::current())
{
    setObjectName(QStringLiteral("FImportBeneficiaires"));
    // Closing destroys the window, so it must be created with new, and references taken from
    // importer() or panel() end with it.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(820, 480);
    m_panel = new ImportPanel(QStringLiteral("FImportBeneficiaires"), this);
    ui::LanguageController &language = m_panel->language();
    language.bind(this, "windowTitle", QStringLiteral("@ImportBeneficiaires.Caption"),
                  QStringLiteral("Import de bénéficiaires/artistes/contrats"));
    m_panel->setFileCaption(QStringLiteral("@ImportBeneficiaires.EFile.Caption"),
                            QStringLiteral("Fichier à importer :"));
    m_separate = new QCheckBox(this);
    m_separate->setObjectName(QStringLiteral("ckSeparerContrats"));
    language.bind(m_separate, "text",
                  QStringLiteral("@ImportBeneficiaires.ckSeparerContrats.Caption"),
                  QStringLiteral("Créer des contrats/artistes différents même lorsque le nom du "
                                 "contrat est identique"));
    m_panel->addOption(m_separate);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_panel);
    m_panel->attach(m_importer.progress());
    connect(m_panel, &ImportPanel::importRequested, this,
            &TFImportBeneficiaires::cxButton1Click);
}

// The option is read at each run, so a change of the box counts for the next import. The busy
// state surrounds the run alone.
void TFImportBeneficiaires::cxButton1Click()
{
    m_importer.setSeparateContracts(m_separate->isChecked());
    m_panel->setBusy(true);
    const bool committed = m_importer.run(m_panel->fileName());
    m_panel->setBusy(false);
    // Without a commit no counts are announced. Each arg() fills the lowest marker left, so the
    // calls must keep the order of %1 to %4.
    if (committed)
        m_panel->setResult(QString(Result)
                               .arg(m_importer.artists())
                               .arg(m_importer.contracts())
                               .arg(m_importer.beneficiaries())
                               .arg(m_importer.twinsSkipped()));
}
