/*
 * Runs a reference import from a chosen workbook and shows four counts when it has been committed.
 * The constructor captions a shared ImportPanel, links it to the importer's progress and lets its
 * request signal start the run. The panel's busy state brackets that run, and reject() consults it
 * to keep the dialog open meanwhile.
 */
#include "importers/tftool_importreffromupc.h"

#include "importers/importpanel.h"

#include "platform/notifier/notifier.h"
#include "platform/ui/buttonedit.h"
#include "platform/ui/languagemanager.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The markers are filled in the order of the arg() chain in bGoClick(): added, known, unknown,
// updated. A translation may move them but must keep their numbers.
const ui::ResourceString Result("@Tool_ImportRefFromUPC.Msg_Result",
                                "Références ajoutées : %1, déjà connues : %2, UPC inconnus : "
                                "%3, supports mis à jour : %4");

} // namespace

TFTool_ImportRefFromUPC::TFTool_ImportRefFromUPC(db::Connection &connection, QWidget *parent)
    : QDialog(parent)
    , m_importer(connection, Notifier::current())
{
    setObjectName(QStringLiteral("FTool_ImportRefFromUPC"));
    resize(720, 520);
    m_panel = new ImportPanel(QStringLiteral("FTool_ImportRefFromUPC"), this);
    ui::LanguageController &language = m_panel->language();
    language.bind(this, "windowTitle", QStringLiteral("@Tool_ImportRefFromUPC.Caption"),
                  QStringLiteral("Importer des références depuis des UPC"));
    auto *explanation = new QLabel(this);
    explanation->setObjectName(QStringLiteral("l2"));
    language.bind(explanation, "text", QStringLiteral("@Tool_ImportRefFromUPC.l2.Caption"),
                  QStringLiteral("Cette fonction vous permet d'associer des références à des "
                                 "supports à partir de leur code UPC/EAN.\nFabriquez un fichier "
                                 "Excel ainsi :\n* colonne 1 : le code UPC\n* colonne 2 : la "
                                 "référence\nLa première ligne est ignorée (en-têtes)"));
    m_panel->setFileCaption(QStringLiteral("@Tool_ImportRefFromUPC.eFileName.Caption"),
                            QStringLiteral("Fichier"));
    language.bind(m_panel->fileEdit(), "placeholderText",
                  QStringLiteral("@Tool_ImportRefFromUPC.eFileName.Placeholder"),
                  QStringLiteral("Choisissez le fichier"));
    language.bind(m_panel->importButton(), "text",
                  QStringLiteral("@Tool_ImportRefFromUPC.bGo.Caption"), QStringLiteral("Associer"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addWidget(m_panel);
    m_panel->attach(m_importer.progress());
    connect(m_panel, &ImportPanel::importRequested, this, &TFTool_ImportRefFromUPC::bGoClick);
}

// The run is synchronous, so the counts are final when it returns. They are shown only if it
// returns true; otherwise this method sets no result text.
void TFTool_ImportRefFromUPC::bGoClick()
{
    m_panel->setBusy(true);
    const bool committed = m_importer.run(m_panel->fileName());
    m_panel->setBusy(false);
    if (committed)
        m_panel->setResult(QString(Result)
                               .arg(m_importer.added())
                               .arg(m_importer.known())
                               .arg(m_importer.unknownUpcs())
                               .arg(m_importer.supportsUpdated()));
}

// QDialog sends both Escape and the window's close button through reject(), so this one test
// covers both. Without it the dialog could be dismissed while the importer it owns is still
// working.
void TFTool_ImportRefFromUPC::reject()
{
    if (!m_panel->isBusy())
        QDialog::reject();
}
