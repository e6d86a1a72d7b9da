#pragma once

#include "importers/identificationasker.h"

#include <QList>
#include <QStringList>

#include <deque>

class Notifier;

namespace db {
class Connection;
}

// Answers the matching loops' questions from a queue, as the user would in the dialogs: an Ok
// on a support records the key's codes for it (and completes it for "Ok + Documenter") as the
// support dialog does. Each question is recorded ("support: <progress> <title>"); a question
// without a queued answer is answered Abort and recorded as a failure.
class ScriptedIdentificationAsker : public IdentificationAsker
{
public:
    struct Scripted
    {
        Answer answer = Answer::Skip;
        int id = -1;
        bool document = false; // "Ok + Documenter"
    };

    ScriptedIdentificationAsker(db::Connection &connection, Notifier &notifier);

    void queue(Answer answer, int id = -1, bool document = false);
    // An answer of no known button.
    void queueUnknown();

    Reply askSupport(const SupportQuestion &question) override;
    Reply askTitle(const TitleQuestion &question) override;

    const QStringList &questions() const { return m_questions; }
    QList<SupportQuestion> supportQuestions() const { return m_supportQuestions; }
    QList<TitleQuestion> titleQuestions() const { return m_titleQuestions; }
    int failures() const { return m_failures; }
    bool answersUsed() const { return m_answers.empty(); }

private:
    Scripted next();

    db::Connection &m_connection;
    Notifier &m_notifier;
    std::deque<Scripted> m_answers;
    QStringList m_questions;
    QList<SupportQuestion> m_supportQuestions;
    QList<TitleQuestion> m_titleQuestions;
    int m_failures = 0;
};
