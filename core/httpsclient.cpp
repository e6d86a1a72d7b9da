/*
 * Makes network requests synchronous: makeRequest fixes the TLS, time and redirection rules, send
 * runs a local event loop until the reply has finished, and readAuthorities loads the certificates
 * that makeRequest can take. The outcome comes back in an Answer, network failures included, so
 * callers must look at its status and error. A body receiver gets only the content of a 2xx
 * answer.
 */
#include "core/httpsclient.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSslConfiguration>

QNetworkRequest HttpsClient::makeRequest(const QUrl &url, const QList<QSslCertificate> &authorities,
                                         int timeoutMs, int maxRedirects)
{
    QNetworkRequest request{url};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // This replaces the system's roots rather than adding to them: a server certified only by a
    // system root is then refused.
    if (!authorities.isEmpty())
        tls.setCaCertificates(authorities);
    request.setSslConfiguration(tls);
    request.setTransferTimeout(timeoutMs);
    if (maxRedirects > 0) {
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(maxRedirects);
    } else {
        // A 3xx answer then comes back to the caller with its own status, which succeeded() does
        // not accept.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
    }
    return request;
}

HttpsClient::Answer HttpsClient::send(const QNetworkRequest &request, const QByteArray &verb,
                                      const QByteArray &body, const BodyReceiver &receiver,
                                      QNetworkAccessManager *manager)
{
    QNetworkAccessManager own;
    QNetworkReply *reply = (manager ? manager : &own)->sendCustomRequest(request, verb, body);
    Answer answer;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (receiver) {
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [reply, &receiver, &answer] {
            // Only the final answer's body: redirections and error pages are not content.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // An error page is left unread in the reply, so that the final readAll below can put
            // it whole into Answer::body, even when there is a receiver.
            if (status < 200 || status >= 300)
                return;
            if (!receiver(reply->readAll())) {
                // The abort ends the reply with OperationCanceledError; this flag keeps it from
                // being taken for a timeout further down.
                answer.stopped = true;
                reply->abort();
            }
        });
    }
    // A reply that has already finished will not emit finished again, and the loop would never
    // quit.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.reason = QString::fromUtf8(
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    const QByteArray rest = reply->readAll();
    // What arrived with the end of the reply may not have passed through readyRead, so the
    // receiver is given the remainder here and can still refuse it.
    if (receiver && !answer.stopped && answer.status >= 200 && answer.status < 300) {
        if (!rest.isEmpty() && !receiver(rest))
            answer.stopped = true;
    } else {
        answer.body = rest;
    }
    answer.error = reply->error();
    answer.errorText = reply->errorString();
    // Qt's transfer timeout can also end a reply as a cancelled operation, so a cancellation the
    // receiver did not ask for counts as one.
    answer.timedOut = answer.error == QNetworkReply::OperationCanceledError && !answer.stopped;
    if (answer.error == QNetworkReply::TimeoutError)
        answer.timedOut = true;
    // Gone before its manager, which may be the local one.
    delete reply;
    return answer;
}

QList<QSslCertificate> HttpsClient::readAuthorities(const QString &path, QString *error)
{
    // `error` must not be null. It is written only on failure, so the caller should pass an empty
    // string or test the list.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Impossible de lire %1 : %2").arg(path, file.errorString());
        return {};
    }
    const QList<QSslCertificate> authorities = QSslCertificate::fromData(file.readAll());
    if (authorities.isEmpty())
        *error = QStringLiteral("%1 ne contient aucun certificat").arg(path);
    return authorities;
}
