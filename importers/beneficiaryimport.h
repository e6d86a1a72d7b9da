#pragma once

#include "importers/importprogress.h"

#include <QString>
#include <QStringList>

class Notifier;

namespace db {
class Connection;
}

// The beneficiary workbook: artists, contracts and the beneficiaries who share each
// contract, from fixed columns (B contract number, C accounting number, D artist, E name,
// F English, G address, H statement object, J share, K social charges). Consecutive rows
// with one contract number share one artist and contract unless "séparer" is asked. Rows
// whose contract and artist already exist are only created again when the user says so.
// One transaction per run.
class BeneficiaryImport
{
public:
    BeneficiaryImport(db::Connection &connection, Notifier &notifier);

    ImportProgress &progress() { return m_progress; }
    // "Créer des contrats/artistes différents même lorsque le nom du contrat est identique".
    void setSeparateContracts(bool separate) { m_separate = separate; }
    bool run(const QString &fileName);

    int artists() const { return m_artists; }
    int contracts() const { return m_contracts; }
    int beneficiaries() const { return m_beneficiaries; }
    int twinsSkipped() const { return m_twinsSkipped; }

    // The address cell cut into its (at most five) lines: line feeds become carriage
    // returns, each pair of carriage returns one, and the text is cut at carriage returns.
    static QStringList addressLines(const QString &cell);

private:
    bool import(const QString &fileName);

    db::Connection &m_connection;
    Notifier &m_notifier;
    ImportProgress m_progress;
    bool m_separate = false;
    int m_artists = 0;
    int m_contracts = 0;
    int m_beneficiaries = 0;
    int m_twinsSkipped = 0;
};
