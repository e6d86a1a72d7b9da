#pragma once

#include "platform/db/connectionparams.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

class QProcess;

// Runs one of the database server's client programs (pg_dump, pg_restore) against the server
// of a connection. The program is started directly with an argument list; host, port, user and
// database are passed as arguments, the TLS mode and files in the child's environment. The
// password goes into a passfile and an encrypted key's password into a service file, both
// 0600 in a private temporary folder that is removed when the run ends; neither is ever on a
// command line or in the program's own environment. Variables of our environment that could
// send the child elsewhere (PGHOST, PGPASSWORD, PGSERVICE, ...) are not passed on.
class PgClientTool
{
public:
    struct Outcome
    {
        bool started = false;
        bool cancelled = false;
        int exitCode = -1;
        QString error;             // why it could not start, or crashed
        QString output;            // what the program wrote to its error output
        QByteArray standardOutput; // and to its standard output

        bool succeeded() const { return started && !cancelled && exitCode == 0; }
    };

    PgClientTool(const QString &folder, const db::ConnectionParams &params);

    QString programPath(const QString &program) const;
    bool exists(const QString &program) const;

    // --host, --port, --username, --dbname with the connection's values (the database as a
    // connection string that names only it).
    QStringList connectionArguments() const;

    // Writes its error output to `logPath` as well when it is not empty (created or emptied),
    // and hands each line to the line receiver. Waits in a local event loop, so that the
    // windows stay responsive; cancel() ends the child.
    Outcome run(const QString &program, const QStringList &arguments, const QString &logPath = {});
    void setLineReceiver(std::function<void(const QString &line)> receiver)
    {
        m_lineReceiver = std::move(receiver);
    }
    void cancel();

    // What the last run was given, for the log and the tests.
    QStringList lastArguments() const { return m_lastArguments; }
    QProcessEnvironment lastEnvironment() const { return m_lastEnvironment; }

    // The line of a passfile that gives `password` for any host, port, database and user.
    static QString passfileLine(const QString &password);

private:
    QProcessEnvironment childEnvironment(const QString &secretsFolder, QString *error) const;

    QString m_folder;
    db::ConnectionParams m_params;
    std::function<void(const QString &)> m_lineReceiver;
    QProcess *m_running = nullptr;
    bool m_cancelled = false;
    QStringList m_lastArguments;
    QProcessEnvironment m_lastEnvironment;
};
