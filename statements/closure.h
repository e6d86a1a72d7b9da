#pragma once

#include <QDate>
#include <QString>

#include <functional>

namespace db {
class Connection;
}

// Closing one beneficiary's statement for one company: the result of the calculation held in
// the login role's work tables becomes the starting point of the next statement. Balances
// carried forward (or 0 when paid) into `benefcontrats`, the contracts' last-closure date,
// the new provision of each contract and the release of every provision the run released,
// the running totals of projects (`ventesprojets`) and the sales the statement paid
// (`ventespayees`), all at the run's own end of period, in one transaction on the shared
// connection: either all of it is written or nothing.
//
// The closure refuses work tables that another run filled (their `tmpctr.idcalculation` is
// not the run the window shows) and an end of period that no longer matches the run's.
class Closure
{
public:
    using Log = std::function<void(const QString &line)>;

    // Pay decisions of the summary rows.
    enum Decision { DoNotPay = -1, ByThreshold = 0, Pay = 1 };

    Closure(db::Connection &shared, Log log);

    void setLog(Log log) { m_log = std::move(log); }
    // The run whose results the window shows (its `calculations` key).
    void setCalculation(int idcalculation) { m_idcalculation = idcalculation; }
    int calculation() const { return m_idcalculation; }

    // Closes the beneficiary's contracts of the company as the run computed them; `datemax`
    // is the end of period the window shows. True when committed, false when refused or
    // rolled back (the log then says why).
    bool CloturerBeneficiaire(int idbenef, int idsoc, int DoWePay, const QDate &datemax);

    QString lastError() const { return m_lastError; }

private:
    // Throws on a refusal or a database error; the transaction is the caller's.
    void close(int idbenef, int idsoc, int DoWePay, const QDate &datemax);
    void log(const QString &line) const;

    db::Connection &m_connection;
    Log m_log;
    int m_idcalculation = 0;
    QString m_lastError;
};
