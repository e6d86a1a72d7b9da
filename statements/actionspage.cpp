/*
 * Builds the form on which the actions, an export description and an output folder are chosen, and
 * gives them back as plain values. Toggling a tick box, by the user or from code, reruns
 * applyOptionRule and then emits optionsChanged. The choices live in the widgets themselves:
 * options, formatFile, outputFolder and nextEnabled read them afresh on each call.
 * ChargerFormatsExport has to run before a description can be picked.
 */
#include "statements/actionspage.h"

#include "platform/ui/buttonedit.h"
#include "platform/ui/languagemanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Tooltip of the closure box after setClosureAvailable(false).
const ui::ResourceString ClosureUnavailable(
    "@Decomptes.ckCloturer.Unavailable",
    "La clôture n'est pas disponible dans cette fenêtre");

} // namespace

ActionsPage::ActionsPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pgActions"));
    m_language = new ui::LanguageController(this);
    auto *group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("gbExports"));
    m_language->bind(group, "title", QStringLiteral("@Decomptes.gbExports"), QStringLiteral("Exports"));

    // `name` is both the object name and the end of the translation key: ckExportPDF gives
    // @Decomptes.ckExportPDF, so renaming one changes the other. `target` refers to the member
    // pointer itself, so the call fills the member.
    const auto box = [&](QCheckBox *&target, const char *name, const char *french) {
        target = new QCheckBox(group);
        target->setObjectName(QString::fromLatin1(name));
        m_language->bind(target, "text", QStringLiteral("@Decomptes.%1").arg(QLatin1String(name)),
                         QString::fromUtf8(french));
        connect(target, &QCheckBox::toggled, this, [this] {
            // The rule uses cbFormatsExport and EPdfPath, which are created further down, so no
            // box may be ticked in the constructor before they exist. It runs ahead of the signal,
            // so listeners find both fields already updated.
            applyOptionRule();
            emit optionsChanged();
        });
    };
    box(ckExportPDF, "ckExportPDF", "Export PDF");
    box(ckExportExcel, "ckExportExcel", "Export Excel");
    box(ckExportCSV, "ckExportCSV", "Export CSV");
    box(ckExportCSVAllInOne, "ckExportCSVAllInOne", "Export Excel tout-en-un");
    // The literals are split after \xe9 because a hex escape takes every hex digit that follows:
    // the "c" of "compte" would otherwise become part of the number.
    m_language->bind(ckExportCSVAllInOne, "toolTip", QStringLiteral("@Decomptes.ckExportCSVAllInOne.Hint"),
                     QStringLiteral("Exporte un seul d\xe9" "compte pour tous les b\xe9n\xe9" "ficiaires"));
    box(ckEnvoyerParEmail, "ckEnvoyerParEmail", "Envoyer par email");
    box(ckSendEmailToRealAddress, "ckSendEmailToRealAddress",
        "Envoyer les emails au(x) vrai(s) destinataire(s)");
    box(ckDeposerSurTesmaro, "ckDeposerSurTesmaro", "Déposer sur Tesmaro");
    box(ckCloturer, "ckCloturer", "Clôturer");
    box(ckVirementsBancaires, "ckVirementsBancaires", "Virement bancaire");
    ckVirementsBancaires->setEnabled(false);
    m_language->bind(ckVirementsBancaires, "toolTip", QStringLiteral("@Decomptes.ckVirementsBancaires.Hint"),
                     QStringLiteral("Les virements bancaires ne sont pas encore disponibles"));

    cbFormatsExport = new QComboBox(group);
    cbFormatsExport->setObjectName(QStringLiteral("cbFormatsExport"));
    cbFormatsExport->setMinimumWidth(260);
    m_language->bind(cbFormatsExport, "placeholderText", QStringLiteral("@Decomptes.cbFormatsExport.Empty"),
                     QStringLiteral("(aucun format choisi)"));
    EPdfPath = new ui::ButtonEdit(group);
    EPdfPath->setObjectName(QStringLiteral("EPdfPath"));
    EPdfPath->setMinimumWidth(420);
    EPdfPath->addButton(ui::ButtonEdit::ButtonKind::Ellipsis, QStringLiteral("..."), QIcon(), true);
    // The button number is ignored, since this page adds just one button.
    connect(EPdfPath, &ui::ButtonEdit::buttonClicked, this, [this](int) { browseFolder(); });

    auto *checks = new QVBoxLayout;
    for (QCheckBox *check : {ckExportPDF, ckExportExcel, ckExportCSV, ckExportCSVAllInOne,
                             ckEnvoyerParEmail, ckSendEmailToRealAddress, ckDeposerSurTesmaro,
                             ckCloturer, ckVirementsBancaires})
        checks->addWidget(check);
    ckSendEmailToRealAddress->setContentsMargins(20, 0, 0, 0);
    auto *form = new QFormLayout;
    auto *formatLabel = new QLabel(group);
    m_language->bind(formatLabel, "text", QStringLiteral("@Decomptes.lcicbFormatsExport"),
                     QStringLiteral("Format d'export"));
    auto *pathLabel = new QLabel(group);
    m_language->bind(pathLabel, "text", QStringLiteral("@Decomptes.lciEPdfPath"),
                     QStringLiteral("Chemin exports"));
    form->addRow(formatLabel, cbFormatsExport);
    form->addRow(pathLabel, EPdfPath);
    auto *inner = new QVBoxLayout(group);
    inner->addLayout(checks);
    inner->addSpacing(12);
    inner->addLayout(form);
    inner->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    // No box has been toggled yet, so the first state of the list and the folder is set here.
    applyOptionRule();
}

void ActionsPage::ChargerFormatsExport(const QString &programFolder, Notifier &notifier)
{
    QList<ExportDescription::Item> items = ExportDescription::ChargerFormatsExport(programFolder, notifier);
    // A stable sort keeps items with equal descriptions in the order the loader gave them.
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) {
        return QString::localeAwareCompare(a.description, b.description) < 0;
    });
    cbFormatsExport->clear();
    for (const ExportDescription::Item &item : items)
        cbFormatsExport->addItem(item.description, item.value);
    // Adding to an empty combo box selects its first item. Setting -1 undoes that, so the
    // placeholder shows and formatFile returns an empty text until the user picks; a refill
    // therefore drops an earlier choice.
    cbFormatsExport->setCurrentIndex(-1);
}

void ActionsPage::setClosureAvailable(bool available)
{
    m_closureAvailable = available;
    // A disabled box can stay ticked, and options would still report the closure, so the tick is
    // removed too.
    if (!available)
        ckCloturer->setChecked(false);
    ckCloturer->setEnabled(available);
    ckCloturer->setToolTip(available ? QString() : QString(ClosureUnavailable));
}

StatementActions::Options ActionsPage::options() const
{
    StatementActions::Options options;
    options.exportPdf = ckExportPDF->isChecked();
    options.exportExcel = ckExportExcel->isChecked();
    options.exportCsv = ckExportCSV->isChecked();
    options.exportCsvAllInOne = ckExportCSVAllInOne->isChecked();
    options.envoyerParEmail = ckEnvoyerParEmail->isChecked();
    options.deposerSurTesmaro = ckDeposerSurTesmaro->isChecked();
    options.cloturer = ckCloturer->isChecked();
    options.sendToRealAddress = ckSendEmailToRealAddress->isChecked();
    return options;
}

QString ActionsPage::formatFile() const
{
    return cbFormatsExport->currentIndex() < 0 ? QString() : cbFormatsExport->currentData().toString();
}

QString ActionsPage::outputFolder() const
{
    return EPdfPath->text();
}

void ActionsPage::setOutputFolder(const QString &folder)
{
    EPdfPath->setText(folder);
}

// ckSendEmailToRealAddress is left out of the list: it only qualifies the e-mail action and is no
// action alone.
bool ActionsPage::nextEnabled() const
{
    for (const QCheckBox *check : {ckExportPDF, ckExportExcel, ckExportCSV, ckCloturer,
                                   ckEnvoyerParEmail, ckDeposerSurTesmaro, ckVirementsBancaires,
                                   ckExportCSVAllInOne})
        if (check->isChecked())
            return true;
    return false;
}

void ActionsPage::applyOptionRule()
{
    const StatementActions::Options chosen = options();
    // Disabling keeps the chosen entry and the path, so they are still there when an action needs
    // them again.
    cbFormatsExport->setEnabled(StatementActions::formatsEnabled(chosen));
    EPdfPath->setEnabled(StatementActions::folderEnabled(chosen));
}

void ActionsPage::browseFolder()
{
    // The dialog opens on the current path; cancelling returns an empty string and leaves the
    // field as it was.
    const QString folder = QFileDialog::getExistingDirectory(this, QString(), EPdfPath->text());
    if (!folder.isEmpty())
        EPdfPath->setText(folder);
}
