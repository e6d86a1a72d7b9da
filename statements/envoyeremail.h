#pragma once

#include "statements/actionrow.h"

#include <QString>

#include <stdexcept>

namespace db {
class Connection;
}

// Queues a beneficiary's statement e-mail as one row of type "EMAIL" in `tasks`: the company's
// mail server and account (but not its password: the sender reads it, sealed, from the company
// named by `smtp.idsociete`), the sender, the recipient, the subject, the body template of the
// beneficiary's language, the company's fixed attachment and the statement PDF.
class EnvoyerEmail
{
public:
    class Error : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    struct Company
    {
        int port = 0;
        QString host, username, from, templateFr, templateEn, debugAddress, bccAddress,
            attachment, attachmentEn;
        bool attachmentNull = true, attachmentEnNull = true;
    };
    struct Beneficiary
    {
        int id = 0;
        QString nom;
        QString email;
        bool english = false;
    };

    explicit EnvoyerEmail(db::Connection &connection);

    // Queues the e-mail of `row` with `subject` and the statement PDF named by `files` (its
    // first entry "path¤PDF"); `testMode` sends it to the company's test address. The new
    // task's key. Raises Error when the PDF cannot be read, and the database's errors.
    int send(const ActionRow &row, const QString &subject, const QString &files, bool testMode);

    static QString attributes(const Company &company, const Beneficiary &beneficiary,
                              int idSociete, const QString &subject, bool testMode);
    // The file's name after its last "\", "/" or ":".
    static QString fileNameOf(const QString &path);
    static QString insertSql();

private:
    db::Connection &m_connection;
};
