#pragma once

#include "tests/core/preparationtestdb.h"

#include <QStringList>

#include <memory>

// A database of the product's schema with the statement functions, the shared statement
// fixtures and some worked examples, and calculations run as the wizard's run `idCalculation`.
class StatementRunDb
{
public:
    explicit StatementRunDb(const QStringList &examples);

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    PreparationTestDb &db() { return *m_db; }
    db::Connection &connection() { return m_db->connection(); }
    // Runs the calculation of `beneficiaries` ("{71,72}") up to `dateMax` ("2024-06-30") as
    // run `idCalculation`; the server's error text, empty on success.
    QString calculate(const QString &beneficiaries, const QString &dateMax, int idCalculation);
    // Statements on a session of their own with the program's search path.
    QString exec(const QString &sql);

private:
    std::unique_ptr<PreparationTestDb> m_db;
    QString m_error;
};
