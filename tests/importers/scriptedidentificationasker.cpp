/*
 * Plays the user's part from a queue: an ask method logs its question, takes one answer through
 * next and returns it. Supports and titles draw on the same queue, so a test must queue its
 * answers in the order in which the questions will come, whichever kind they are. It can then
 * check the logs and the failure count.
 */
#include "tests/importers/scriptedidentificationasker.h"

#include "importers/supportidentification.h"

ScriptedIdentificationAsker::ScriptedIdentificationAsker(db::Connection &connection,
                                                         Notifier &notifier)
    : m_connection(connection)
    , m_notifier(notifier)
{
}

void ScriptedIdentificationAsker::queue(Answer answer, int id, bool document)
{
    m_answers.push_back({answer, id, document});
}

void ScriptedIdentificationAsker::queueUnknown()
{
    m_answers.push_back({static_cast<Answer>(99), -1, false});
}

ScriptedIdentificationAsker::Scripted ScriptedIdentificationAsker::next()
{
    if (m_answers.empty()) {
        ++m_failures;
        return {Answer::Abort, -1, false};
    }
    // Copied rather than referenced, because pop_front destroys the element.
    const Scripted s = m_answers.front();
    m_answers.pop_front();
    return s;
}

IdentificationAsker::Reply ScriptedIdentificationAsker::askSupport(const SupportQuestion &question)
{
    m_questions.append(QStringLiteral("support: ") + question.progress + QLatin1Char(' ') +
                       question.title);
    m_supportQuestions.append(question);
    const Scripted s = next();
    if (s.answer == Answer::Ok) {
        // BOkClick runs before the reply is returned, so its work on the support is done when the
        // caller goes on. Other answers, and those to askTitle, have no such side effect here.
        SupportIdentification identification(m_connection, m_notifier);
        identification.BOkClick(question, s.id, s.document);
    }
    return {s.answer, s.id};
}

IdentificationAsker::Reply ScriptedIdentificationAsker::askTitle(const TitleQuestion &question)
{
    m_questions.append(QStringLiteral("title: ") + question.progress + QLatin1Char(' ') +
                       question.title);
    m_titleQuestions.append(question);
    const Scripted s = next();
    return {s.answer, s.id};
}
