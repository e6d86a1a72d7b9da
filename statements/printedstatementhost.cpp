/*
 * Answers the action runner's requests by forwarding them: printing and the PDF's title and
 * subject go to the referenced printer, closure to the callback given at construction. The printer
 * is held by reference, so it must outlive this object.
 */
#include "statements/printedstatementhost.h"

#include "statements/imprimerdecompte.h"

#include "platform/ui/languagemanager.h"

#include <stdexcept>

namespace {

const ui::ResourceString NoClosure("@Decomptes.Msg_NoClosure",
                                   "La clôture n'est pas disponible dans cette fenêtre.");

} // namespace

PrintedStatementHost::PrintedStatementHost(::ImprimerDecompte &printer, Closure closure)
    : m_printer(printer)
    , m_closure(std::move(closure))
{
}

QString PrintedStatementHost::ImprimerDecompte(const ActionRow &row, const QString &letters)
{
    return m_printer(row.idsociete, row.idbeneficiaire, row.doWePay, row.numBonDeCommande,
                     letters);
}

QString PrintedStatementHost::pdfTitle() const
{
    return m_printer.pdfTitle();
}

QString PrintedStatementHost::pdfSubject() const
{
    return m_printer.pdfSubject();
}

bool PrintedStatementHost::CloturerBeneficiaire(const ActionRow &row)
{
    // Calling an empty std::function would raise std::bad_function_call; this raises a readable
    // text, which the runner logs for the row.
    if (!m_closure)
        throw std::runtime_error(QString(NoClosure).toStdString());
    return m_closure(row);
}
