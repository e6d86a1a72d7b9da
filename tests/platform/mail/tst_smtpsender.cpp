/*
 * Exercises SmtpSender::send against a local test server, checking that a message survives
 * delivery over STARTTLS and that failures come back under the expected cause. The delivery test
 * compares envelope, headers, body and attachments with what the server received and parsed. Two
 * table-driven tests cover the refusals: one sets up servers that reject, stall or are absent, the
 * other passes bad settings and starts no server. Servers and accounts are local to the tests, so
 * no state passes between them.
 */
#include "platform/mail/smtpsender.h"

#include "tests/support/testsmtpserver.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QJsonArray>
#include <QTcpServer>
#include <QTest>

namespace {

const QString Login = QStringLiteral("label@example.org");
// The \xe9 takes one byte in Latin-1 but two in UTF-8, so the Base64 text searched for in
// failures() depends on encoding with toUtf8() first.
const QString Password = QStringLiteral("S3cr\xe9t-p@ss!");

// Runs through the byte values 0 to 255 repeatedly: 3000 bytes make 11 full rounds (2816 bytes)
// plus 184 more. NUL, CR, LF and bytes above 127 are therefore present, which a text or 7-bit path
// would damage.
QByteArray binaryContent()
{
    QByteArray bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += char(i % 256);
    return bytes;
}

} // namespace

// Qt Test finds the slots by name: one ending in _data fills the table for the slot without that
// suffix, which then runs once per row. Renaming one of a pair means renaming the other.
class TestSmtpSender : public QObject
{
    Q_OBJECT

private slots:
    void deliversOverStartTls();
    void failures_data();
    void failures();
    void refusesUnsafeSettings_data();
    void refusesUnsafeSettings();
};

void TestSmtpSender::deliversOverStartTls()
{
    TestSmtpServer server;
    QString error;
    // The server is told which credentials to expect. If it cannot start, the test is skipped with
    // the reason instead of failing.
    if (!server.start(TestSmtpServer::Mode::StartTls, Login, Password, &error))
        QSKIP(qPrintable(error));

    MailMessage message;
    message.from = QStringLiteral("Label Records <statements@example.org>");
    // The display name holds a comma and quotes without being quoted itself. A comma normally
    // separates addresses, so the sender has to quote the name and escape the inner quotes, as the
    // check on the "to" header expects.
    message.to = {QStringLiteral("\xc9lodie Dupr\xe9, \"Lodie\" <elodie@example.net>")};
    message.bcc = {QStringLiteral("archive@example.org")};
    message.subject = QStringLiteral("Relev\xe9 de droits \x2013 premier semestre 2026 (\x20ac)");
    // The line "-- " ends in a space, which has to survive because the body is compared exactly.
    message.body = QStringLiteral("Bonjour,\nvoici votre relev\xe9.\n\n-- \nLe label\n");
    message.attachments = {{QStringLiteral("relev\xe9 2026.pdf"), binaryContent(), "application/pdf"},
                           {QStringLiteral("conditions.txt"), QByteArray("a;b\r\nc;d"), "text/plain"}};

    SmtpServer account{QStringLiteral("localhost"), server.port(), Login, Password,
                       server.caFile()};
    const SmtpResult result = SmtpSender::send(account, message);
    // The server log is added to the failure text so that both sides of the conversation are
    // visible.
    QVERIFY2(result.ok(), qPrintable(result.detail + server.serverLog()));

    const QList<TestSmtpServer::Received> received = server.received();
    QCOMPARE(received.size(), 1);
    const TestSmtpServer::Received &mail = received.first();
    QCOMPARE(mail.mailFrom, QStringLiteral("statements@example.org"));
    // The envelope must name the bcc recipient, after the "to" recipient, while the headers and
    // raw text checked below must not reveal it.
    QCOMPARE(mail.recipients,
             QStringList({QStringLiteral("elodie@example.net"), QStringLiteral("archive@example.org")}));
    const QJsonObject headers = mail.parsed.value(QStringLiteral("headers")).toObject();
    QCOMPARE(headers.value(QStringLiteral("subject")).toArray().first().toString(), message.subject);
    QCOMPARE(headers.value(QStringLiteral("from")).toArray().first().toString(), message.from);
    QCOMPARE(headers.value(QStringLiteral("to")).toArray().first().toString(),
             QStringLiteral("\"\xc9lodie Dupr\xe9, \\\"Lodie\\\"\" <elodie@example.net>"));
    QVERIFY(!headers.contains(QStringLiteral("bcc")));
    QVERIFY(!mail.raw.contains("archive@example.org"));
    QCOMPARE(mail.parsed.value(QStringLiteral("body")).toString(), message.body);
    const QJsonArray attachments = mail.parsed.value(QStringLiteral("attachments")).toArray();
    QCOMPARE(attachments.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject one = attachments.at(i).toObject();
        QCOMPARE(one.value(QStringLiteral("name")).toString(), message.attachments.at(i).fileName);
        QCOMPARE(QByteArray::fromBase64(one.value(QStringLiteral("data")).toString().toLatin1()),
                 message.attachments.at(i).content);
        QCOMPARE(one.value(QStringLiteral("type")).toString().toLatin1(),
                 message.attachments.at(i).mimeType);
    }
}

void TestSmtpSender::failures_data()
{
    QTest::addColumn<QString>("kind");
    // The expected cause travels as an int, and failures() casts the result the same way before
    // comparing.
    QTest::addColumn<int>("failure");
    QTest::newRow("wrong password") << "wrongpassword" << int(SmtpResult::Failure::Login);
    QTest::newRow("no STARTTLS offered") << "notls" << int(SmtpResult::Failure::NoStartTls);
    QTest::newRow("certificate of another authority")
        << "otherca" << int(SmtpResult::Failure::Certificate);
    QTest::newRow("host name not in the certificate")
        << "wronghost" << int(SmtpResult::Failure::Certificate);
    QTest::newRow("silent server") << "silent" << int(SmtpResult::Failure::Timeout);
    QTest::newRow("nobody listening") << "closed" << int(SmtpResult::Failure::Connection);
}

void TestSmtpSender::failures()
{
    QFETCH(QString, kind);
    QFETCH(int, failure);

    TestSmtpServer server;
    QTcpServer silent;
    QString error;
    SmtpServer account{QStringLiteral("localhost"), 0, Login, Password, QString()};
    // The total limit is deliberately longer than the 15 seconds checked at the end, so a silent
    // server has to be caught by the shorter response limit.
    account.connectTimeoutMs = 3000;
    account.responseTimeoutMs = 2000;
    account.totalTimeoutMs = 20000;
    if (kind == QLatin1String("silent") || kind == QLatin1String("closed")) {
        // Port 0 lets the system pick a free port. While listening, the system completes
        // connections but nothing sends a greeting, which gives a timeout. Closing the listener
        // after reading its port leaves a number where a connection is refused.
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        account.port = silent.serverPort();
        if (kind == QLatin1String("closed"))
            silent.close();
    } else {
        const auto mode = kind == QLatin1String("notls") ? TestSmtpServer::Mode::NoTls
                                                         : TestSmtpServer::Mode::StartTls;
        if (!server.start(mode, Login, Password, &error))
            QSKIP(qPrintable(error));
        account.port = server.port();
        // For "otherca" the client trusts a different authority from the one used for a successful
        // delivery, so the certificate check has to fail although the host name is right.
        account.caFile = kind == QLatin1String("otherca") ? server.otherCaFile() : server.caFile();
    }
    // The wrong password contains the real one, so the search for Password in the detail text
    // would also catch this longer value being quoted.
    if (kind == QLatin1String("wrongpassword"))
        account.password = QStringLiteral("not-the-password-%1").arg(Password);
    if (kind == QLatin1String("wronghost")) {
        // A name of this machine that reaches the server but is not in its certificate.
        account.host = QHostInfo::localHostName();
        const QList<QHostAddress> addresses = QHostInfo::fromName(account.host).addresses();
        // The row needs a name other than localhost, which the delivery test shows the certificate
        // accepts, and one resolving to 127.0.0.1. Otherwise the failure could be a connection
        // error instead of a certificate error.
        if (account.host == QLatin1String("localhost")
            || !addresses.contains(QHostAddress(QHostAddress::LocalHost)))
            QSKIP("the machine's name does not lead to 127.0.0.1");
    }

    MailMessage message;
    message.from = QStringLiteral("statements@example.org");
    message.to = {QStringLiteral("someone@example.net")};
    message.subject = QStringLiteral("Test");
    message.body = QStringLiteral("Body");
    QElapsedTimer timer;
    timer.start();
    const SmtpResult result = SmtpSender::send(account, message);
    QCOMPARE(int(result.failure), failure);
    QVERIFY(!result.detail.isEmpty());
    QVERIFY2(!result.detail.contains(Password), qPrintable(result.detail));
    QVERIFY(!result.detail.contains(QString::fromLatin1(Password.toUtf8().toBase64())));
    QVERIFY(timer.elapsed() < 15000);
    // No failing row may leave a message behind, even when the connection itself was established.
    QVERIFY(server.received().isEmpty());
}

void TestSmtpSender::refusesUnsafeSettings_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("host with a path") << "mail.example.org/x" << "a@example.org" << "b@example.org";
    QTest::newRow("host with a user") << "user@mail.example.org" << "a@example.org" << "b@example.org";
    QTest::newRow("host with a port") << "mail.example.org:25" << "a@example.org" << "b@example.org";
    QTest::newRow("empty host") << "" << "a@example.org" << "b@example.org";
    QTest::newRow("sender with a line break")
        << "mail.example.org" << "a@example.org>\r\nRCPT TO:<c@example.org" << "b@example.org";
    QTest::newRow("blank recipient") << "mail.example.org" << "a@example.org" << "  ";
    QTest::newRow("recipient without domain") << "mail.example.org" << "a@example.org" << "Jo <jo>";
    // The three columns are valid here. The bad value is the reply address, which
    // refusesUnsafeSettings() adds by matching this exact row name, so the two strings must stay
    // equal.
    QTest::newRow("reply address with a line break")
        << "mail.example.org" << "a@example.org" << "b@example.org";
}

void TestSmtpSender::refusesUnsafeSettings()
{
    QFETCH(QString, host);
    QFETCH(QString, from);
    QFETCH(QString, to);
    MailMessage message;
    message.from = from;
    message.to = {to};
    if (QTest::currentDataTag() == QByteArray("reply address with a line break"))
        message.replyTo = QStringLiteral("r@example.org\r\nBcc: x@example.org");
    const SmtpResult result = SmtpSender::send({host, 587, Login, Password, QString()}, message);
    // The cause must be Settings, not a connection or timeout error, which shows that the values
    // themselves were refused.
    QCOMPARE(int(result.failure), int(SmtpResult::Failure::Settings));
    QVERIFY(!result.detail.contains(Password));
}

QTEST_GUILESS_MAIN(TestSmtpSender)
#include "tst_smtpsender.moc"
