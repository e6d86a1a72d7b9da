#pragma once

#include "statements/exportdescription.h"

#include <QDate>
#include <QString>

#include <functional>
#include <stdexcept>

class Notifier;
namespace db {
class Connection;
class Result;
} // namespace db

// The data exports of the statement lines behind a calculation: one workbook per beneficiary
// and company (written cell by cell), one delimited file per beneficiary and company (through
// the table exporter), and one delimited file for all the beneficiaries of the run. The lines
// come from the calculation's work tables; the chosen export description shapes the files.
// Without widgets: the statements wizard gives its choices and its progress receivers.
class StatementExports
{
public:
    struct Settings
    {
        QString programFolder; // where the descriptions lie
        QString formatFile;    // the chosen description's file name; empty: none chosen
        QString outputFolder;  // "Chemin exports"
        QDate dateMin;
        QDate dateMax;
        bool fromLastClosure = false; // the run computes since each contract's last closure
        bool hideZeroRates = false;   // "Masquer les lignes pour lesquelles le taux est nul"
        // The `calculations` key of the window's own successful run; 0: none. Tables of
        // another run are refused.
        int idCalculation = 0;
    };

    // What the wizard shows while an export runs.
    struct Receivers
    {
        std::function<void(const QString &)> log;         // a line of the log
        std::function<void(const QString &)> caption;     // the progress item's caption
        std::function<void(int maximum)> progressMaximum; // 0 resets the bar
        std::function<void(int position)> progress;
        std::function<void()> processEvents;
    };

    // Tables that are not those of the window's own run.
    class StaleTables : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    StatementExports(db::Connection &connection, Notifier &notifier, Settings settings,
                     Receivers receivers = {});

    // The workbook's full path, or empty when nothing was written (no description chosen, a
    // description problem, no line). Errors raise; nothing half-written is left.
    QString ExportExcelBeneficiaire(int idBenef, int idSoc);
    // The delimited file's full path (a workbook through the table exporter when `csv` is
    // false), or empty when nothing was written.
    QString ExportCSVBeneficiaire(int idBenef, int idSoc, bool csv = true);
    // One delimited file for all the beneficiaries of `idBenefs` (keys joined by ","); its path
    // or empty.
    QString ExportCSVToutEnUn(const QString &idBenefs);

    // Raises StaleTables unless every contract of the beneficiaries of `benefArray` ("{12,13}")
    // comes from run `idCalculation` (0: the window has no successful run).
    static void checkRun(db::Connection &connection, int idCalculation, const QString &benefArray);

    // The description read by the last export.
    const ExportDescription &description() const { return m_description; }

    // "Vous devez choisir un format d'export".
    static QString noFormatText();

    // The statement-line query: per beneficiary and company, or (`all`) for a key array; with
    // every output column, or only the named ones.
    static QString lineSql(bool all, const QStringList &columns = {});
    // A name template with its placeholders replaced by the values of one line.
    struct TemplateValues
    {
        QString nombenef;
        QString idbenef;
        QString nomsoc;
        QString nomartiste;
        QString nomcontrat;
    };
    static QString NomDepuisModele(const QString &modele, const TemplateValues &values,
                                   const QDate &dateMin, const QDate &dateMax,
                                   bool fromLastClosure);

private:
    enum class Kind { Excel, Csv, CsvAllInOne };

    bool readDescription(Kind kind);
    QString beneficiaryName(int idBenef);
    QString run(Kind kind, int idBenef, int idSoc, const QString &idBenefs, bool csv);

    db::Connection &m_connection;
    Notifier &m_notifier;
    Settings m_settings;
    Receivers m_receivers;
    ExportDescription m_description;
};
