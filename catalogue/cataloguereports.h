#pragma once

#include "platform/report/reportdocument.h"
#include "platform/value/datetime.h"

#include <optional>

namespace db {
class Connection;
class Result;
} // namespace db

namespace report {
class TableSource;
}

// The printed reports of the catalogue, laid out from the layouts in resources/reports over
// the rows read on the connection: the balances of every account, the summary of one
// beneficiary and the castings of one support. Server errors reach the caller and no document
// is made. `now` stands for the moment of printing (the current one unless given).
class CatalogueReports
{
public:
    // "Solde des comptes": one line per balance, by artist then beneficiary.
    static report::Document accountBalances(db::Connection &connection,
                                            std::optional<DateTime> now = std::nullopt);
    // "Fiche de synthèse" of one beneficiary; its particulars come from its main directory
    // entry when it has one.
    static report::Document beneficiarySummary(db::Connection &connection, int idbeneficiaire,
                                               std::optional<DateTime> now = std::nullopt);
    // "Info castings" of a support: its forced number of titles and the ratio of each of its
    // titles in each contract (a missing or zero ratio counts as 100).
    static report::Document infoCastings(db::Connection &connection, int idsupport,
                                         std::optional<DateTime> now = std::nullopt);

    // The printed lines of the contracts' advertising-campaign levels 1 to 4 (idcontrat,
    // level, range, abatement, limit) and of their tiers (idcontrat, name, rate1..rate10,
    // limit1..limit9), from the rows of the contracts and of their tiers.
    static void campaignLines(const db::Result &contracts, report::TableSource &lines);
    static void tierTables(const db::Result &tiers, report::TableSource &tables);
    static QStringList campaignColumns();
    static QStringList tierColumns();
};
