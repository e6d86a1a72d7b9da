#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// One e-mail as the SMTP sender takes it: addresses as "Name <address>" or a bare address, a
// UTF-8 subject and body, and attachments held in memory.
struct MailMessage
{
    struct Attachment
    {
        QString fileName;
        QByteArray content;
        QByteArray mimeType = "application/octet-stream";
    };

    QString from;
    QString replyTo; // empty: no Reply-To header
    QStringList to;
    QStringList bcc; // envelope recipients only, never in the headers
    QString subject;
    QString body;
    bool htmlBody = false;
    QList<Attachment> attachments;
    QDateTime date; // the Date header; the current time when not valid

    // The address part of "Name <address>" (or the whole text, trimmed); empty when none.
    static QString addressOf(const QString &mailbox);
    // The mailbox as a header value: the display name as an RFC 2047 encoded word when it is not
    // plain ASCII, the address in angle brackets.
    static QByteArray headerMailbox(const QString &mailbox);
    // A header text as an RFC 2047 encoded word when it is not plain printable ASCII.
    static QByteArray encodeHeaderText(const QString &text);
    // The MIME type of a file by its extension (pdf, xlsx, csv...), application/octet-stream
    // otherwise.
    static QByteArray mimeTypeOf(const QString &fileName);
};
