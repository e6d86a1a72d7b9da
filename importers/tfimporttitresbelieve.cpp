/*
 * Builds the catalogue import window: an ImportPanel for the file, plus one option row with the
 * format list and the update box. When the panel asks for an import, BImportClick passes both
 * options to CatalogueImporter, runs it on the chosen file between two setBusy calls, and shows
 * the summary of that run if it was committed.
 */
#include "importers/tfimporttitresbelieve.h"

#include "importers/importpanel.h"

#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TFImportTitresBelieve::TFImportTitresBelieve(db::Connection &connection, QWidget *parent)
    : QWidget(parent)
    , m_importer(connection, Notifier::current())
{
    setObjectName(QStringLiteral("FImportTitresBelieve"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(860, 560);
    m_panel = new ImportPanel(QStringLiteral("FImportTitresBelieve"), this);
    ui::LanguageController &language = m_panel->language();
    language.bind(this, "windowTitle", QStringLiteral("@ImportTitresBelieve.Caption"),
                  QStringLiteral("Import des Titres (Believe+IDOL+Universal)"));
    m_panel->setFileCaption(QStringLiteral("@ImportTitresBelieve.eFileName.Caption"),
                            QStringLiteral("Fichier à importer"));
    m_panel->setInterruptible(true);

    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("cbTypeImport"));
    // The order has to match the numbering of CatalogueImporter::Format, because BImportClick
    // casts the index to it: Idol is sent as 1.
    m_format->addItems({QStringLiteral("Believe"), QStringLiteral("Idol"),
                        QStringLiteral("Universal")});
    // Adding items to an empty box selects the first one; this undoes it, so the index is -1 until
    // a format is picked.
    m_format->setCurrentIndex(-1);
    auto *formatLabel = new QLabel(this);
    language.bind(formatLabel, "text", QStringLiteral("@ImportTitresBelieve.cbTypeImport.Caption"),
                  QStringLiteral("Type d'import"));
    formatLabel->setBuddy(m_format);
    auto *formatRow = new QWidget(this);
    auto *formatLayout = new QHBoxLayout(formatRow);
    formatLayout->setContentsMargins(0, 0, 0, 0);
    formatLayout->addWidget(formatLabel);
    formatLayout->addWidget(m_format);
    m_update = new QCheckBox(this);
    m_update->setObjectName(QStringLiteral("ckUpdate"));
    language.bind(m_update, "text", QStringLiteral("@ImportTitresBelieve.ckUpdate.Caption"),
                  QStringLiteral("Mettre à jour"));
    formatLayout->addSpacing(24);
    formatLayout->addWidget(m_update);
    formatLayout->addStretch(1);
    m_panel->addOption(formatRow);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_panel);

    m_panel->attach(m_importer.progress());
    connect(m_panel, &ImportPanel::importRequested, this, &TFImportTitresBelieve::BImportClick);
}

void TFImportTitresBelieve::BImportClick()
{
    const auto format = static_cast<CatalogueImporter::Format>(m_format->currentIndex());
    // Read at each click, so the state of the box at that moment decides for this run.
    m_importer.setUpdate(m_update->isChecked());
    m_panel->setBusy(true);
    const bool committed = m_importer.run(format, m_panel->fileName());
    m_panel->setBusy(false);
    if (committed)
        m_panel->setResult(m_importer.lastRun().summary());
}
