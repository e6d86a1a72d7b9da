#pragma once

#include "statements/decompteswizard.h"

#include <QWidget>

#include <memory>

class ActionsLogPage;
class ActionsPage;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace grid {
class DataGrid;
}
namespace ui {
class WizardFrame;
}

// "Décomptes de royalties": the statements wizard on screen. Every rule is in
// DecomptesWizard; this window shows its pages and hands the user's edits to it. It frees
// itself when closed; closing during a calculation stops the run and waits for it.
class TFDecomptes : public QWidget
{
    Q_OBJECT

public:
    explicit TFDecomptes(std::unique_ptr<DecomptesWizard> wizard, QWidget *parent = nullptr);
    ~TFDecomptes() override;

    DecomptesWizard &wizard() { return *m_wizard; }
    ui::WizardFrame *frame() const { return m_frame; }

    // Welcome page.
    QRadioButton *rbPrintFromLastClosure = nullptr;
    QRadioButton *rbRecalculate = nullptr;
    QPushButton *BChargerResultats = nullptr;
    QDateEdit *EDateMin = nullptr;
    QDateEdit *EDateMax = nullptr;
    QPushButton *BLastQuarter = nullptr;
    QPushButton *BLastSemester = nullptr;
    QCheckBox *ckUseNewCalculator = nullptr;
    grid::DataGrid *GPreBenef = nullptr;
    QPushButton *BPreNone = nullptr;
    QPushButton *BPreSelected = nullptr;
    QPushButton *BPreAll = nullptr;
    // Progress page.
    QLabel *LAd = nullptr;
    QLabel *LCtr = nullptr;
    QLabel *LStatus = nullptr;
    QLabel *lSubStatus = nullptr;
    QLabel *LTime = nullptr;
    QProgressBar *ProgBar = nullptr;
    QProgressBar *pbCtr = nullptr;
    QProgressBar *pbPrj = nullptr;
    QProgressBar *pbVentes = nullptr;
    QProgressBar *Jauge = nullptr;
    QPushButton *BInterrupt = nullptr;
    // Summary page.
    QLineEdit *ESousTitre = nullptr;
    QLineEdit *ESousTitreEn = nullptr;
    QDateEdit *EDateDecompte = nullptr;
    QCheckBox *ckMasquerLignesATauxZero = nullptr;
    QCheckBox *ckMasquerLignesARemunerationNulle = nullptr;
    QCheckBox *ckShowSummary = nullptr;
    QComboBox *cbMode = nullptr;
    QCheckBox *ckViewPeriods = nullptr;
    QCheckBox *ckSendEmailToRealAddress = nullptr;
    QPushButton *BNone = nullptr;
    QPushButton *BAll = nullptr;
    QPushButton *BSelected = nullptr;
    QLabel *lTime2 = nullptr;
    QLabel *lChecked = nullptr; // the count of checked rows
    grid::DataGrid *Gresume = nullptr;
    // Error and debug pages.
    grid::DataGrid *gErrors = nullptr;
    QLabel *lNoErrors = nullptr; // "Aucune erreur repérée" over an empty list
    grid::DataGrid *gDebug = nullptr;
    QLineEdit *EDebugSearch = nullptr;
    // Actions page and its log.
    ActionsPage *actionsPage = nullptr;
    ActionsLogPage *actionsLog = nullptr;

    // The error page's "Reporter les ventes", with the date prompt.
    void aPostponeSalesExecute();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *buildWelcome();
    QWidget *buildProgress();
    QWidget *buildSummary();
    void buildActions();
    void runActions();
    QWidget *buildAllDone();
    QWidget *buildDebug();
    QWidget *buildErrors();
    void refresh();
    void readEdits();
    void errorDoubleClicked(int row);

    std::unique_ptr<DecomptesWizard> m_wizard;
    ui::WizardFrame *m_frame = nullptr;
    bool m_filling = false;
    bool m_restored = false;
    bool m_closeAfterActions = false;
};
