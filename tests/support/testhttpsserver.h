#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <QTemporaryDir>

// A small HTTPS server for the tests of the program's HTTPS clients: certificates of its own made with
// the openssl command line, canned answers by method and path, and a record of every request.
class TestHttpsServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QByteArray target;                     // path and query
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Reply
    {
        int status = 200;
        QByteArray body;
        bool hang = false; // accept the request and never answer
        QByteArray reason = "Canned";
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers = {}; // further header lines
    };

    TestHttpsServer();

    // Makes the CA, a server certificate for localhost and 127.0.0.1, and a second, unrelated
    // CA; returns an error text, empty on success.
    QString start();
    int port() const { return m_server.serverPort(); }
    QString baseUrl() const { return QStringLiteral("https://localhost"); }
    QList<QSslCertificate> caCertificates() const { return m_ca; }
    QList<QSslCertificate> otherCaCertificates() const { return m_otherCa; }

    void setReply(const QByteArray &method, const QByteArray &path, const Reply &reply);
    const QList<Request> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

private:
    void serve(QSslSocket *socket);
    bool tryHandle(QSslSocket *socket, QByteArray &buffer);

    QTemporaryDir m_dir;
    QSslServer m_server;
    QList<QSslCertificate> m_ca;
    QList<QSslCertificate> m_otherCa;
    QHash<QByteArray, Reply> m_replies;
    QList<Request> m_requests;
};
