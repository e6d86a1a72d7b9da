#pragma once

#include "importers/salesrecordtable.h"
#include "importers/salesworktable.h"

#include "import_engine/qorvimporter.h"

#include "platform/ui/wizardmodel.h"
#include "platform/value/datetime.h"
#include "platform/value/variant.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FilterList;
class Notifier;
class TImporter;
class TImpLevel;
class TImpZone;

namespace db {
class Connection;
}

enum TImpStates {
    isWelcome,
    isPreimporting,
    isPreimported,
    isAskCurrencies,
    isPreview,
    isBeforeValidate,
    isFinished
};

// The sales-import wizard without its widgets: the first page's choices (distributor, filter,
// files, options), the state machine over the wizard model, the run of the import engine with
// its callbacks, the synthesis, currency, preview and validation pages, and the commit. The
// window TFImportVentes shows it; tests drive it directly.
class SalesImportWizard : public QObject
{
    Q_OBJECT

public:
    SalesImportWizard(db::Connection &connection, Notifier &notifier, FilterList &filters,
                      QObject *parent = nullptr);
    ~SalesImportWizard() override;

    ui::WizardModel &wizard() { return m_wizard; }
    TImpStates state() const { return ImportState; }
    static QString pageOfState(TImpStates state);

    // --- First page ---
    struct Distributor
    {
        int iddistributeur = 0;
        std::optional<int> idtypedistributeur;
        QString nom;
        QString signature;
        QString modeleprovenance;
        double tauxagarder = 0;
        bool forcestream = false;
        std::optional<QString> filterfilename;
    };
    void BRefreshDealersClick();
    const QList<Distributor> &distributors() const { return m_distributors; }
    // -1: none chosen.
    void setDistributor(int index);
    int distributorIndex() const { return m_distributor; }

    // The shared filter list; the focused row by index, -1 for none.
    void BRefreshFilterListClick();
    // Called before each click of the wizard's buttons: the window hands over its edits.
    std::function<void()> onBeforeClick;
    // Rebuilds the shared list (the window hands the data module's refresh).
    std::function<void()> onRefreshFilterList;
    int filterCount() const;
    QString filterName(int index) const;
    QString filterFilename(int index) const;
    QString filterComment(int index) const;
    QString filterType(int index) const;
    bool filterOverloaded(int index) const;
    void setFilter(int index);
    int filterIndex() const { return m_filter; }
    QString lComment() const;
    // The row of a file name (the name without its folder), -1 when the list has none.
    int filterRowOfFile(const QString &fileName) const;
    // The memory of the last filter (user configuration "ImportsVentes_Last_Filter").
    void FormShow();
    void FormClose();

    struct FileRow
    {
        int idfile = 0;
        QString Filename;
        int nbLines = 0;
        QString ErrorMessage;
        double Montant = 0;
        QString ActiveZones;
        int filenumber = -1;
    };
    void AddFileOrDir(const QString &path);
    const QList<FileRow> &files() const { return m_files; }
    int currentFile() const { return m_currentFile; }
    void setCurrentFile(int index) { m_currentFile = index; }
    void deleteFile(int index);

    // Options.
    std::optional<DateTime> saleDate;
    bool ckForceSalesDates = false;
    bool ckDebug = false;
    QString EDebugMaxLines = QStringLiteral("0");

    // Preview page adjustments and validation options.
    QString EModeleProvenance = QStringLiteral("*");
    bool ckForceStream = false;
    double ETauxAGarder = 0;
    double EContreValeur = 0;
    bool ckMergeAllFilesInOneImport = false;
    std::optional<double> EContreValeurGlobale;
    bool contreValeurGlobaleEnabled() const { return ckMergeAllFilesInOneImport; }

    // --- Run ---
    struct TabRow
    {
        int idtab = 0;
        int idFile = -1;
        QString lasterror;
        QString name;
        QString activezones;
        double amount = 0;
        int filenumber = 0;
        int SubSheetIndex = 0;
    };
    const QList<TabRow> &tabs() const { return m_tabs; }
    const SalesRecordTable &vtVentes() const { return m_records; }
    SalesWorkTable &workTable() { return m_work; }
    const SalesWorkTable::Synthesis &synthesisValues() const { return m_synthesis; }
    QString mLog() const { return m_log; }
    // Set by "Interrompre"; handed to the engine at its next progress event.
    void BInterruptClick() { AskUserAbort = true; }

    // Progress labels.
    QString LStatus;
    QString lFile;
    QString LTab;
    QString LLine() const;
    QString LTime() const;
    int progressPosition() const { return m_position; }
    int progressMaximum() const { return m_maximum; }
    QString previewDescription() const { return m_previewDescription; }

    // --- Synthesis, preview, currencies ---
    void vCompteRenduDblClick(int fileIndex);
    // The `where` condition of the preview's query and its file number.
    QString previewFile() const { return m_previewZid; }
    void BApplyUserAdjustmentsClick();
    struct CurrencyRow
    {
        QString Currency;
        QString description;
        double AmountInCurrency = 0;
        double SavedRate = 1;
        double NewRate = 1;
        double Amount = 0;
    };
    QList<CurrencyRow> &vtCurrencies() { return m_currencies; }
    void setCurrencyRate(int row, double rate);
    void setMerge(bool merge) { ckMergeAllFilesInOneImport = merge; }

    // The batches made by the last commit.
    const QList<int> &committedBatches() const { return m_batches; }

signals:
    // The progress labels changed (at most every 50 ms while reading).
    void progressChanged();
    // Pages' contents changed: file list, synthesis, currencies, log.
    void contentsChanged();

private:
    void WizardButtonClick(ui::WizardButton which, bool &handled);
    void CustomButtonClick(const QString &name);
    void WizardPageChanged();
    void nextClicked();
    void backClicked();
    void showStatePage();
    bool welcomeChecks();
    void AddOneFile(const QString &path, QSet<QString> &visited);
    void addFileOrDir(const QString &path, QSet<QString> &visited);
    void RunImportStep();
    void DefineSalesFields(TImporter &imp);
    void afterTransfer();
    void readCurrencies();

    // Engine callbacks.
    void ImporterLog(TImporter *Sender, const QString &AMessage, bool IsDebug, int AIndent);
    void ImporterProgress(TImporter *Sender, impProgressEventType pet);
    void PostSalesRecord(TImporter *Sender, const TImpZone *AZone);
    bool ReloadSalesRecord(TImporter *Sender, const TImpZone *AZone, int ASerial);
    void ResaveSalesRecord(TImporter *Sender, const TImpZone *AZone);
    void letEventsThrough(bool force);
    int fileRowOf(const QString &path) const;

    db::Connection &m_connection;
    Notifier &m_notifier;
    FilterList &m_filters;
    ui::WizardModel m_wizard;
    SalesWorkTable m_work;
    SalesRecordTable m_records;

    TImpStates ImportState = isWelcome;
    bool AskUserAbort = false;
    TImpLevel *salesLevel = nullptr;
    int idFileAutoInc = 0;
    int idTabAutoInc = 0;
    int CurrentTab = -1;
    std::array<Variant, 16> globals;
    std::unique_ptr<QStringList> memocache;
    QStringList ZonesAVirer;
    double stat_AmountFile = 0;
    double stat_AmountTab = 0;

    QList<Distributor> m_distributors;
    int m_distributor = -1;
    int m_filter = -1;
    QList<FileRow> m_files;
    int m_currentFile = -1;
    QList<TabRow> m_tabs;
    QList<CurrencyRow> m_currencies;
    SalesWorkTable::Synthesis m_synthesis;
    QString m_log;
    QString m_previewZid;
    QString m_previewDescription;
    QList<int> m_batches;

    // Per run: the columns of each zone's fields (-1: no target), the code-type columns.
    struct ZoneMap
    {
        std::vector<int> columns;
        std::vector<int> codeTypeColumns;
        std::vector<bool> isAmount;
    };
    QHash<const TImpZone *, ZoneMap> m_zoneMaps;
    const ZoneMap &zoneMap(const TImpZone *AZone);
    SalesRecordTable::Record *m_current = nullptr;

    int m_line = 0;
    int m_lastLine = 0;
    int m_position = 0;
    int m_maximum = 100;
    QElapsedTimer m_runClock;
    QElapsedTimer m_eventsClock;
};
