#pragma once

#include "core/taskexecutors.h"

#include "platform/mail/smtpsender.h"

#include <QString>

namespace db {
class Connection;
}

// The executor of the queued "EMAIL" tasks: it sends one claimed `tasks` row by SMTP. The row's
// attributes give the server, the account, the sender, the recipients, the subject and the body;
// its attachment slots give the files. A row that names its company (`smtp.idsociete`) and
// carries an empty `smtp.password` takes the company's stored password, deciphered here; the
// task window's overrides (`smtphost`, `smtplogin`, `smtppassword`, `smtpfrom`, `smtpreplyto`)
// replace the row's values. The outcome is success or an error text that holds no secret.
class EmailTaskExecutor
{
public:
    struct Settings
    {
        QString passphrase; // of the stored secrets (the installation's)
        QString caFile;     // the mail server's authority; empty: the system's roots
        int connectTimeoutMs = 15000;
        int responseTimeoutMs = 30000;
        int totalTimeoutMs = 120000;
    };

    EmailTaskExecutor(db::Connection &connection, Settings settings);

    static QString taskType() { return QStringLiteral("EMAIL"); }
    // Installs an executor over `connection` for the tasks of type "EMAIL".
    static void install(db::Connection &connection, const Settings &settings);

    TaskOutcome execute(const QueuedTask &task) const;

    // The server, account and message a task describes; false with the reason in `error`.
    bool prepare(const QueuedTask &task, SmtpServer *server, MailMessage *message,
                 QString *error) const;

private:
    db::Connection &m_connection;
    Settings m_settings;
};
