#pragma once

#include <QString>

class Notifier;

namespace db {
class Connection;
}

// The offer, when the main window is first shown, to validate the database constraints that
// were added without checking the existing rows. Each constraint is validated by a statement
// of its own, built on the server from the table's qualified name and the quoted constraint
// name; failures are counted, not reported one by one.
class ConstraintValidation
{
public:
    struct Outcome
    {
        int toValidate = 0;
        int validated = 0;
        int failed = 0;
        bool asked = false;
    };

    ConstraintValidation(db::Connection &connection, Notifier &notifier);

    // Counts, asks, validates and reports; errors of the count reach the caller.
    Outcome OfferConstraintValidation();

    // The report shown after the validation.
    static QString report(const Outcome &outcome);

private:
    db::Connection &m_connection;
    Notifier &m_notifier;
};
