/*
 * Runs the provisions import from a dialog built around the shared import panel. The constructor
 * sets the panel's texts and file filters and attaches the importer's progress. The panel's
 * request starts the run, and its counters become the result line.
 */
#include "importers/tfimportprovisions.h"

#include "importers/importpanel.h"

#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

const ui::ResourceString DialogTitle("@ImportProvisions.OD.Title", "Fichier à importer");
const ui::ResourceString DialogFilters("@ImportProvisions.OD.Filter",
                                       "Fichiers Excel (*.xls *.xlsx);;Tous les fichiers (*)");
const ui::ResourceString Result("@ImportProvisions.Msg_Result",
                                "Provisions enregistrées : %1, lignes ignorées : %2");

} // namespace

TFImportProvisions::TFImportProvisions(db::Connection &connection, QWidget *parent)
    : QDialog(parent)
    , m_importer(connection, Notifier::current())
{
    setObjectName(QStringLiteral("FImportProvisions"));
    resize(720, 420);
    m_panel = new ImportPanel(QStringLiteral("FImportProvisions"), this);
    ui::LanguageController &language = m_panel->language();
    language.bind(this, "windowTitle", QStringLiteral("@ImportProvisions.Caption"),
                  QStringLiteral("Import de provisions pour retours"));
    auto *label = new QLabel(this);
    language.bind(label, "text", QStringLiteral("@ImportProvisions.Label1.Caption"),
                  QStringLiteral("Sélectionnez le fichier à importer (issu d'un état de "
                                 "synthèse ayants droit)"));
    m_panel->setFileCaption(QStringLiteral("@ImportProvisions.EFilename.Caption"),
                            QStringLiteral("Fichier"));
    // The two filters are separated by ";;", the Qt convention; the first one covers both xls and
    // xlsx.
    m_panel->setFileDialog(DialogTitle, DialogFilters);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_panel);
    m_panel->attach(m_importer.progress());
    connect(m_panel, &ImportPanel::importRequested, this, &TFImportProvisions::BImportClick);
}

// The busy state must be set before the run and cleared after it, because reject() relies on it.
// The counts of written and skipped rows are shown only after a commit.
void TFImportProvisions::BImportClick()
{
    m_panel->setBusy(true);
    const bool committed = m_importer.run(m_panel->fileName());
    m_panel->setBusy(false);
    if (committed)
        m_panel->setResult(
            QString(Result).arg(m_importer.written()).arg(m_importer.skipped()));
}

// Escape and the window's close button both arrive here in a QDialog. Ignoring them while the
// panel is busy keeps the dialog, and the importer it holds, in place until the run returns.
void TFImportProvisions::reject()
{
    if (!m_panel->isBusy())
        QDialog::reject();
}
