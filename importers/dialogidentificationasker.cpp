/*
 * Puts each identification question to the user in a modal dialog built for that question, then
 * returns the answer with the number chosen there.
 */
#include "importers/dialogidentificationasker.h"

#include "importers/tfaskidentifiesupport.h"
#include "importers/tfaskidentifietitre.h"

DialogIdentificationAsker::DialogIdentificationAsker(db::Connection &connection, QWidget *parent)
    : m_connection(connection)
    , m_parent(parent)
{
}

IdentificationAsker::Reply DialogIdentificationAsker::askSupport(const SupportQuestion &question)
{
    TFAskIdentifieSupport dialog(m_connection, question.idimport, m_parent);
    dialog.setQuestion(question);
    dialog.exec();
    // The result of exec() is not used: the reply is read from the dialog, which must still exist.
    return {dialog.answer(), dialog.Resultat()};
}

IdentificationAsker::Reply DialogIdentificationAsker::askTitle(const TitleQuestion &question)
{
    TFAskIdentifieTitre dialog(m_connection, m_parent);
    dialog.setQuestion(question);
    dialog.exec();
    return {dialog.answer(), dialog.focusedTitle()};
}
