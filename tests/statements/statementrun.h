#pragma once

#include "statements/calculationrun.h"

#include <QString>
#include <QStringList>

#include <memory>

class Notifier;
class PreparationTestDb;

// The statement functions and worked-example fixtures of tests/fixtures/statements loaded
// into a test database, and calculation runs on it as the wizard makes them.
namespace statementrun {

// Installs decomptes-new.sql, decomptes-1.0.sql, common.sql and the given fixtures; the
// first error, empty on success.
QString load(PreparationTestDb &db, const QStringList &fixtures);
// A run on a connection of its own, with the test database's search path and roles.
std::unique_ptr<CalculationRun> make(PreparationTestDb &db, Notifier &notifier);
// Starts the run and waits for its end; true when it succeeded.
bool calculate(CalculationRun &run, const CalculationRun::Choice &choice, int timeoutMs = 60000);
CalculationRun::Choice choice(const QList<int> &beneficiaries, const QDate &dateMax,
                              bool recalculate = false, const QDate &dateMin = {});
// Rows of a statement, columns joined by '|', NULL as "<null>".
QStringList rows(PreparationTestDb &db, const QString &sql);

} // namespace statementrun
