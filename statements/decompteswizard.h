#pragma once

#include "statements/calculationrun.h"
#include "statements/actionrow.h"
#include "statements/closure.h"
#include "statements/imprimerdecompte.h"
#include "statements/statementactions.h"
#include "statements/statementreview.h"
#include "statements/tesmaroupload.h"

#include "platform/grid/gridview.h"
#include "platform/grid/resultrowsource.h"
#include "platform/ui/wizardmodel.h"

#include <QDate>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Notifier;
class QSettings;
class QWidget;
class TDMTesmaro;
class Translations;
class Zandorel;

namespace db {
class Connection;
}

// The statements wizard without its widgets: the pages and their flow, the extra buttons and
// the info panel, the welcome page's choices (mode, period, module, beneficiaries), the
// calculation run, the review pages, the closure of the run shown, the postponement of sales
// in error, and the values kept from one opening to the next. TFDecomptes shows it; tests
// drive it directly.
class DecomptesWizard : public QObject
{
    Q_OBJECT

public:
    // Page names, in the wizard's order.
    static constexpr const char *pgWelcome = "pgWelcome";
    static constexpr const char *pgProgress = "pgProgress";
    static constexpr const char *pgSummary = "pgSummary";
    static constexpr const char *pgActions = "pgActions";
    static constexpr const char *pgProgress2 = "pgProgress2";
    static constexpr const char *pgAllDone = "pgAllDone";
    static constexpr const char *pgDebug = "pgDebug";
    static constexpr const char *pgCharts = "pgCharts";
    static constexpr const char *pgErrors = "pgErrors";
    // Custom buttons.
    static constexpr const char *bVoirErreurs = "bVoirErreurs";
    static constexpr const char *bEtatsSynthese = "bEtatsSynthese";
    static constexpr const char *bDebug = "bDebug";
    static constexpr const char *bReloadCode = "bReloadCode";
    static constexpr const char *bPreFlight = "bPreFlight";

    // What the wizard uses of the program.
    struct Services
    {
        std::function<QDate()> today;
        // Reinstalls the server's statement code; unset: "Reload code" stays disabled.
        std::function<void()> reloadStatementsCode;
        // Opens the pre-flight checks over the given check-list file; unset: disabled.
        std::function<void(const QString &checkListFile)> openPreFlightChecks;
        StatementReview::RecordOpener openRecord;
        QString programFolder;   // with its trailing separator
        QString documentsFolder; // the default folder of the PDF files
        // The printed statement's translations; unset: no preview and no statement actions.
        Translations *translations = nullptr;
        QString programVersion; // the PDF's creator
        // The account service for "Déposer sur Tesmaro"; unset: the upload fails with a line
        // in the log.
        TDMTesmaro *realms = nullptr;
        Zandorel *accountService = nullptr;
        // Where "États de synthèse" writes its workbook; empty: EtatSynthese::defaultFolder().
        QString synthesisFolder;
    };

    DecomptesWizard(db::Connection &shared, Notifier &notifier, Services services,
                    std::unique_ptr<CalculationRun> run, QObject *parent = nullptr);
    ~DecomptesWizard() override;

    ui::WizardModel &wizard() { return m_wizard; }
    const Services &services() const { return m_services; }
    Notifier &notifier() { return m_notifier; }
    CalculationRun &run() { return *m_run; }
    StatementReview &review() { return m_review; }
    // The closure of the results the summary shows.
    Closure &closure() { return m_closure; }
    // The calculation whose results the summary shows (0: none).
    int shownCalculation() const { return m_shownCalculation; }

    // --- Welcome page
    bool printFromLastClosure() const { return m_printFromLastClosure; }
    void setPrintFromLastClosure(bool on);
    // EDateMin is edited only in the "période quelconque" mode.
    bool isDateMinEnabled() const { return !m_printFromLastClosure; }
    QDate EDateMin;
    QDate EDateMax;
    bool ckUseNewCalculator = true;
    void BLastQuarterClick();
    void BLastSemesterClick();
    static QPair<QDate, QDate> lastQuarter(const QDate &today);
    static QPair<QDate, QDate> lastSemester(const QDate &today);

    grid::ResultRowSource &preBenef() { return m_preBenef; }
    grid::GridView &preBenefView() { return *m_preView; }
    void attachPreBenefView(grid::GridView &view);
    // Opens qPreBenef with nothing checked.
    void openPreBenef();
    void BPreNoneClick();
    void BPreAllClick();
    void BPreSelectedClick();
    // The checked beneficiaries, or the focused one when none is checked.
    QList<int> chosenBeneficiaries() const;
    CalculationRun::Choice choice() const;
    // The "Mode de calcul" group's button: shows the results the work tables hold.
    void ChargerResultatsClick();

    // --- Summary page options (kept per user where the form storage says so)
    QString ESousTitre;
    QString ESousTitreEn;
    QDate EDateDecompte;
    QString EPdfPath;
    bool ckMasquerLignesATauxZero = true;
    bool ckMasquerLignesARemunerationNulle = false;
    bool ckShowSummary = true;
    int cbMode = 0; // "Compact", "Détaillé", "Brouillon"
    bool ckViewPeriods = false;
    bool ckSendEmailToRealAddress = false;
    QString lTime2;

    // --- Actions page: whether an action is chosen, and the run of the chosen actions
    // (Next on the page), both given by the window that shows the page. Unset: no action can
    // be chosen.
    std::function<bool()> actionsChosen;
    std::function<void()> runActions;

    // The printed statement of the summary's rows; nullptr without translations.
    ImprimerDecompte *printer() { return m_printer.get(); }
    // The summary page's statement options, and the folder of the PDF files.
    ImprimerDecompte::Options printOptions(const QString &pdfFolder) const;
    // The checked summary rows in grid order (checked rows the filter hides come last).
    QList<ActionRow> actionRows();

    struct ActionsChoice
    {
        StatementActions::Options options;
        QString formatFile;   // the chosen export description; empty: none
        QString outputFolder; // "Chemin exports"
    };
    // Runs the chosen actions over the checked rows: the log page first (unless "Export
    // Excel" lacks its description), "Terminé" when every row succeeded.
    StatementActions::Outcome runStatementActions(const ActionsChoice &choice,
                                                  StatementActions::Receivers receivers,
                                                  TesmaroUpload::Receivers uploadReceivers);
    bool actionsRunning() const { return m_actions != nullptr; }
    // "Interrompre" on the log page.
    void interruptActions();
    bool actionsInterrupted() const { return m_actions && m_actions->interrupted(); }
    // "États de synthèse": the synthesis workbook of the run shown; its path, empty when it
    // was refused (shown).
    QString EtatsSyntheseClick();

    // --- Form storage (group "FDecomptes" of the settings).
    void loadForm(QSettings &settings);
    void saveForm(QSettings &settings) const;

    // --- Postponement: the date comes from the prompt; nullopt when it was cancelled.
    void aPostponeSalesExecute(const std::function<std::optional<QDate>()> &askDate);

    // The Next rule (MajBoutonSuivant) and the page-change rules.
    void MajBoutonSuivant();
    void WizardPageChanged();
    // Closing the window: a running calculation is stopped and waited for.
    void FormCloseQuery();

signals:
    // Something the pages show changed: a choice, a date, the progress, a page's rows.
    void changed();

private:
    void WizardButtonClick(ui::WizardButton which, bool &handled);
    void WizardPageChanging(const QString &page, bool &allow);
    void CustomButtonClick(const QString &name);
    void InfoPanelClick(bool &handled);
    void startCalculation();
    void calculationFinished(bool succeeded);
    void ChargerResultats();
    void showErrors();

    db::Connection &m_connection;
    Notifier &m_notifier;
    Services m_services;
    ui::WizardModel m_wizard;
    std::unique_ptr<CalculationRun> m_run;
    StatementReview m_review;
    Closure m_closure;
    grid::ResultRowSource m_preBenef;
    grid::GridView m_ownPreView;
    grid::GridView *m_preView = &m_ownPreView;
    bool m_printFromLastClosure = true;
    int m_shownCalculation = 0;
    std::unique_ptr<ImprimerDecompte> m_printer;
    StatementActions *m_actions = nullptr; // the run of the actions under way
};
