#pragma once

#include "platform/mail/mailmessage.h"

#include <QString>

// The mail server and account one message goes through.
struct SmtpServer
{
    QString host;
    int port = 587; // 465: implicit TLS; any other port requires STARTTLS
    QString username;
    QString password; // never written into a result, a log or a trace
    // The authority the server's certificate is verified against; empty: the system's roots.
    QString caFile;
    int connectTimeoutMs = 15000;
    int responseTimeoutMs = 30000; // longest wait for one answer of the server
    int totalTimeoutMs = 300000;   // the whole dialogue
};

// What became of a message.
struct SmtpResult
{
    enum class Failure {
        None,
        Settings,    // a host, port or address that cannot be used
        Connection,  // name resolution, connection, a dropped line
        NoStartTls,  // the server does not offer STARTTLS
        Certificate, // the TLS handshake or the peer's certificate or host name
        Login,       // the account was refused
        Refused,     // the sender or a recipient was refused, or the message itself
        Timeout,     // the server stopped answering
        Other
    };
    Failure failure = Failure::None;
    QString detail; // the transport's own text; it never holds the account's password

    bool ok() const { return failure == Failure::None; }
};

// Sends e-mail over SMTP with TLS always on: implicit TLS on port 465, STARTTLS required on the
// others; the peer's certificate and host name are verified. The MIME message is built in memory
// (UTF-8 headers as encoded words, a quoted-printable body, base64 attachments). No trace of the
// dialogue is written anywhere.
class SmtpSender
{
public:
    static SmtpResult send(const SmtpServer &server, const MailMessage &message);

    // Whether `host` is a plain host name or IP address (nothing that could change the URL).
    static bool isValidHost(const QString &host);
};
