#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QString>

#include <functional>

class QNetworkAccessManager;

// The program's small synchronous HTTPS requests (the online platform, the update location,
// the issue tracker): each waits for its answer in a local event loop that takes no user
// input. The server's certificate is always verified, against the system's roots or against
// the authorities given.
class HttpsClient
{
public:
    struct Answer
    {
        int status = 0;  // the HTTP status, 0 when none came
        QString reason;  // the HTTP reason phrase
        QByteArray body; // empty when a body receiver took it
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QString errorText;     // the network layer's text of the error
        bool timedOut = false; // no progress within the time limit
        bool stopped = false;  // the body receiver asked to stop

        // No HTTP answer at all: the network, TLS, the time limit.
        bool transportFailed() const { return error != QNetworkReply::NoError && status == 0; }
        bool isHttpError() const { return status >= 400; }
        bool succeeded() const
        {
            return error == QNetworkReply::NoError && status > 0 && status < 300;
        }
    };

    // Takes each piece of the body as it arrives; false stops the transfer.
    using BodyReceiver = std::function<bool(const QByteArray &piece)>;

    // A request to `url`: peers verified against `authorities` (the system's roots when empty),
    // no progress allowed for longer than `timeoutMs`, and up to `maxRedirects` redirections
    // followed, never from https to plain http (0 follows none).
    static QNetworkRequest makeRequest(const QUrl &url, const QList<QSslCertificate> &authorities,
                                       int timeoutMs, int maxRedirects = 0);

    // Sends and waits. `receiver`, when given, takes the body instead of Answer::body. Without
    // a manager the request goes through one of its own, so that no connection verified
    // against other authorities is reused.
    static Answer send(const QNetworkRequest &request, const QByteArray &verb,
                       const QByteArray &body = QByteArray(), const BodyReceiver &receiver = {},
                       QNetworkAccessManager *manager = nullptr);

    // The authorities of a PEM file; an empty list and `error` set when it holds none.
    static QList<QSslCertificate> readAuthorities(const QString &path, QString *error);
};
