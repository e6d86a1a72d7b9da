/*
 * Answers HTTPS requests from a table of canned replies and records what was asked. start() makes
 * the certificates, loads them and listens; each accepted socket then gets its own buffer in
 * serve(), and tryHandle() takes complete requests out of it one at a time. Everything runs on
 * signals, so the thread that owns the server must run an event loop while a client waits.
 */
#include "tests/support/testhttpsserver.h"

#include "tests/support/testcertificates.h"

#include <QFile>
#include <QSslSocket>

namespace {

// An unreadable file gives empty data, the same as an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TestHttpsServer::TestHttpsServer()
{
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (m_server.hasPendingConnections())
            serve(qobject_cast<QSslSocket *>(m_server.nextPendingConnection()));
    });
}

QString TestHttpsServer::start()
{
    const QString error = makeTestCertificates(m_dir.path());
    if (!error.isEmpty())
        return error;

    m_ca = QSslCertificate::fromData(readFile(m_dir.filePath(QStringLiteral("ca.crt"))));
    m_otherCa = QSslCertificate::fromData(readFile(m_dir.filePath(QStringLiteral("otherca.crt"))));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(
        QSslCertificate(readFile(m_dir.filePath(QStringLiteral("server.crt")))));
    // The algorithm has to be named and must agree with the key made by makeTestCertificates,
    // which is an elliptic curve key.
    tls.setPrivateKey(QSslKey(readFile(m_dir.filePath(QStringLiteral("server.key"))), QSsl::Ec));
    // The server asks clients for no certificate; clients still verify the server's.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(tls);
    // Port 0 lets the system choose a free port, so parallel tests do not collide. port() is
    // meaningful only after this succeeds.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        return m_server.errorString();
    return QString();
}

void TestHttpsServer::setReply(const QByteArray &method, const QByteArray &path, const Reply &reply)
{
    // The key is for example "GET /items", without a query. A second call for the same pair
    // replaces the first reply.
    m_replies.insert(method + ' ' + path, reply);
}

void TestHttpsServer::serve(QSslSocket *socket)
{
    // A request may arrive in pieces, so the bytes must outlive one readyRead. The buffer belongs
    // to this connection and is freed when it disconnects.
    auto *buffer = new QByteArray;
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        while (tryHandle(socket, *buffer)) {
        }
    });
    connect(socket, &QSslSocket::disconnected, socket, [socket, buffer] {
        delete buffer;
        socket->deleteLater();
    });
}

// Returns true when one whole request was removed from the buffer, so the caller's loop goes on to
// the next, and false when more bytes are needed. On false the buffer is untouched and parsing
// starts afresh later.
bool TestHttpsServer::tryHandle(QSslSocket *socket, QByteArray &buffer)
{
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    Request request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    // Starts after the request line. Splitting at the line feed leaves a carriage return at the
    // end, which trimmed() removes. When a header is repeated, the last value stays.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                   lines.at(i).mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the blank-line separator: with headers ending at 50 and a length of 10, the request
    // is complete at 64 bytes.
    if (buffer.size() < headerEnd + 4 + length)
        return false;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
    // Recorded before a reply is looked up, so requests that hang or get a 404 appear in
    // requests() too.
    m_requests.append(request);

    const QByteArray path = request.target.left(
        request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?'));
    const Reply reply = m_replies.value(request.method + ' ' + path,
                                        Reply{404, "{\"message\": \"no such end point\"}"});
    // The request counts as handled, and the connection stays open without an answer, which lets a
    // client's timeout be tested.
    if (reply.hang)
        return true;
    QByteArray answer =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
    answer += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto &[name, value] : reply.headers)
        answer += name + ": " + value + "\r\n";
    // The connection is not closed after the answer, so this length is what tells the client where
    // the body ends.
    answer += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    answer += reply.body;
    socket->write(answer);
    return true;
}
