#pragma once

#include "statements/statementactions.h"

#include <functional>

class ImprimerDecompte;

// The action runner's printer and closure in the statements wizard: the printed statement of
// each row, and the wizard's own closure of a beneficiary.
class PrintedStatementHost : public StatementActionsHost
{
public:
    using Closure = std::function<bool(const ActionRow &row)>;

    // Without a closure the runner's closure action fails with a message (the actions page
    // keeps it disabled then).
    explicit PrintedStatementHost(::ImprimerDecompte &printer, Closure closure = {});

    QString ImprimerDecompte(const ActionRow &row, const QString &letters) override;
    QString pdfTitle() const override;
    QString pdfSubject() const override;
    bool CloturerBeneficiaire(const ActionRow &row) override;

private:
    ::ImprimerDecompte &m_printer;
    Closure m_closure;
};
