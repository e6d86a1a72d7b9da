#pragma once

#include <QString>

// How the matching loops ask the user to identify a release or a recording they could not
// find: the identification dialogs in the program, scripted answers in tests.
class IdentificationAsker
{
public:
    // Ok: the row chosen; Create: a new record is wanted; Skip: this key is passed over;
    // Abort: the loop stops.
    enum class Answer { Ok, Create, Skip, Abort };

    struct SupportQuestion
    {
        QString progress; // "Ligne"
        QString title;
        QString artists;
        QString label;
        QString codeType;
        QString code;
        QString ean;
        QString signature; // provider under which the chosen support's codes are recorded
        int idimport = 0;
    };
    struct TitleQuestion
    {
        QString progress;
        QString title;
        QString artists;
        QString release;
        QString label;
        QString isrc;
        QString upc;
        QString codeType;
        QString code;
    };
    struct Reply
    {
        Answer answer = Answer::Skip;
        int id = -1; // the support or title chosen, with Ok
    };

    virtual ~IdentificationAsker() = default;
    // With Ok the support's codes have been recorded (and the support completed when asked).
    virtual Reply askSupport(const SupportQuestion &question) = 0;
    virtual Reply askTitle(const TitleQuestion &question) = 0;
};
