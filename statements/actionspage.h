#pragma once

#include "statements/exportdescription.h"
#include "statements/statementactions.h"

#include <QWidget>

class Notifier;
class QCheckBox;
class QComboBox;
class QGroupBox;
namespace ui {
class ButtonEdit;
class LanguageController;
} // namespace ui

// The actions page of the statements wizard: what to do with every checked beneficiary (PDF,
// exports, e-mail, upload, closure, combined export), the export description and the output
// folder. It holds no rule of its own beyond the option rule; the wizard reads its choices.
class ActionsPage : public QWidget
{
    Q_OBJECT

public:
    explicit ActionsPage(QWidget *parent = nullptr);

    // Refills the list of export descriptions of `programFolder`, sorted by description.
    void ChargerFormatsExport(const QString &programFolder, Notifier &notifier);
    // The closure is offered only when the wizard can close statements.
    void setClosureAvailable(bool available);

    StatementActions::Options options() const;
    // The chosen description's file name; empty when none is chosen.
    QString formatFile() const;
    QString outputFolder() const;
    void setOutputFolder(const QString &folder);
    // The Next-button rule on this page: at least one action is chosen.
    bool nextEnabled() const;
    // The option rule: the list and the folder follow the actions that need them.
    void applyOptionRule();

    QCheckBox *ckExportPDF = nullptr;
    QCheckBox *ckExportExcel = nullptr;
    QCheckBox *ckExportCSV = nullptr;
    QCheckBox *ckExportCSVAllInOne = nullptr;
    QCheckBox *ckEnvoyerParEmail = nullptr;
    QCheckBox *ckSendEmailToRealAddress = nullptr;
    QCheckBox *ckDeposerSurTesmaro = nullptr;
    QCheckBox *ckCloturer = nullptr;
    QCheckBox *ckVirementsBancaires = nullptr;
    QComboBox *cbFormatsExport = nullptr;
    ui::ButtonEdit *EPdfPath = nullptr;

signals:
    // Any action box changed: the wizard runs its Next-button rule.
    void optionsChanged();

private:
    void browseFolder();

    ui::LanguageController *m_language = nullptr;
    bool m_closureAvailable = true;
};
