#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A mail server for the tests of the program's SMTP client: aiosmtpd (python3-aiosmtpd) run by
// /usr/bin/python3 on loopback, with a certificate of the tests' authority for localhost, a
// login, and STARTTLS required (or not offered at all). Every message received is kept, parsed
// by Python's own e-mail reader.
class TestSmtpServer
{
public:
    enum class Mode { StartTls, NoTls };

    struct Received
    {
        QString mailFrom;
        QStringList recipients; // the envelope's, Bcc included
        QJsonObject parsed;     // "headers" {name: [values]}, "body", "attachments" [{name, type, data}]
        QByteArray raw;
    };

    TestSmtpServer();
    ~TestSmtpServer();

    // False with the reason in `error` when Python or aiosmtpd is missing (tests then skip) or
    // the server does not start.
    bool start(Mode mode, const QString &login, const QString &password, QString *error);
    int port() const { return m_port; }
    QString caFile() const;
    QString otherCaFile() const;
    // Everything the server wrote on its error output (its own log).
    QString serverLog();

    QList<Received> received() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_log;
};
