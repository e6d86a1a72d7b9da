#pragma once

#include "importers/salesrecordtable.h"

#include "platform/value/datetime.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace db {
class Connection;
}

// The sales lines of one import run on the server: the work table `tmpventes`, a temporary
// table of the session (load, edits and commit share one connection, and a user's lines are
// never seen by another session), its bulk load, the removal of invalid zones, the totals,
// the distributor's adjustments, the currency rates and the commit into `ventes`.
class SalesWorkTable
{
public:
    explicit SalesWorkTable(db::Connection &connection);

    // Drops and recreates the empty work table in one transaction; throws DbError on failure
    // (the run must stop then). Remembers the session the table belongs to.
    void PrepareTmpDb();
    // Whether the work table of the last preparation still exists: same server session.
    bool sessionIsCurrent() const;

    // Loads the records through COPY, each text cut to its column's width. `progress` gets
    // the percentage done. Returns the number of lines loaded.
    qint64 transfer(const SalesRecordTable &records, const std::function<void(int)> &progress);
    void removeZone(const QString &origin);

    struct Total
    {
        int filenum = 0;
        std::optional<QString> zone; // "file|sheet|subsheet"; none for a file's total
        double amount = 0;
    };
    QList<Total> totals() const;

    struct Synthesis
    {
        QList<QVariant> values; // the eight figures, in order
        QList<QPair<QString, qint64>> perDealerType;
    };
    Synthesis synthesis() const;

    struct Adjustments
    {
        QString sourceTemplate = QStringLiteral("*");
        bool forceStream = false;
        double share = 100;        // per cent kept
        double counterValue = 0;   // 0: none
    };
    // Throws DbError, or std::runtime_error when a counter-value meets a converted total of 0.
    void ApplyUserAdjustments(const Adjustments &a);

    struct CurrencyGroup
    {
        std::optional<QString> currency;
        double savedRate = 1;
        QString description;
        double total = 0;
    };
    QList<CurrencyGroup> currencies() const;
    struct CurrencyRow
    {
        QString currency; // empty for the lines without currency
        QString description;
        double newRate = 1;
    };
    void saveRates(const QList<CurrencyRow> &rows);

    struct CommitFile
    {
        QString path;
        int filenumber = 0;
    };
    struct CommitOptions
    {
        QList<CommitFile> files;
        int currentFile = 0;           // index in files of the file focused in the synthesis
        bool merge = false;
        std::optional<double> globalCounterValue;
        int iddistributeur = 0;
        QString filterName;
        DateTime saleDate;
    };
    // Batches and lines in one transaction, then the work table dropped. Returns the new
    // batches' numbers; throws on failure with everything rolled back.
    QList<int> CommitSalesImport(const CommitOptions &o);

    // The converted total of the lines (originalamount at each line's rate).
    double convertedTotal() const;

    // Widths of the work table's text columns (read once).
    const QMap<QString, int> &widths();

private:
    int CreateSalesImport(const CommitOptions &o, const QString &fileName);

    db::Connection &m_connection;
    int m_session = -1;
    QMap<QString, int> m_widths;
};
