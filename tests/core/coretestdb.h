#pragma once

#include "tests/support/testserver.h"

#include "platform/db/connection.h"
#include "platform/db/connectionparams.h"
#include "platform/notifier/recordingnotifier.h"

#include <QStringList>

#include <memory>

// A fresh test database whose search path starts with a schema of the test's own, holding the
// few tables the core's helpers read (settings, config, castings), so that the schema of the
// template cannot change what the tests see. The connection logs in with the password role.
class CoreTestDb
{
public:
    CoreTestDb();

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString name() const { return m_database.name(); }
    db::Connection &connection() { return *m_connection; }
    db::ConnectionParams params() const;

    // Runs statements as the password role on this database; the first error, empty on success.
    QString exec(const QStringList &statements);

    static QString schema() { return QStringLiteral("coretest"); }

private:
    TestDatabase m_database;
    std::unique_ptr<db::Connection> m_connection;
    QString m_error;
};

// What the user was shown (messages, warnings and errors, in order), and how often a password
// was asked for.
QStringList shownTexts(const RecordingNotifier &notifier);
int passwordPrompts(const RecordingNotifier &notifier);
// Queues the answers of the password prompts; "$CANCEL" stands for the user cancelling.
void queuePasswords(RecordingNotifier &notifier, const QStringList &answers);
