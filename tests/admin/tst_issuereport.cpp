// The issue report: the JSON it sends and its exchange with the tracker.
#include "tests/support/testhttpsserver.h"

#include "admin/issuereport.h"
#include "admin/tfmantis.h"

#include "platform/notifier/recordingnotifier.h"
#include "platform/ui/buttonedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Invalid JSON gives a warning with the parser's message and an empty object, so the caller's
// comparisons then fail on missing members.
QJsonObject parsed(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        qWarning("not JSON: %s", qPrintable(error.errorString()));
    return document.object();
}

} // namespace

// Tests the report at two levels: the request body alone, parsed back and compared, and the window
// or the report sending to a local HTTPS server whose recorded requests are then examined. One
// server serves all the tests, and each test that sends sets its own reply first.
class TestIssueReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString error = m_server.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The port is known only once the server has started, so the address is built here and not
        // at construction.
        m_url = QStringLiteral("https://localhost:%1/api/rest/issues").arg(m_server.port());
    }
    // Runs before each test and each data row, so that a request count concerns that one alone.
    void init() { m_server.clearRequests(); }

    // The first three columns are what the user enters, the last three what must be sent. In these
    // rows a public issue has view state 10 and a private one 50.
    void theBody_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("sentDescription");
        QTest::addColumn<int>("viewState");
        QTest::newRow("quote and line break")
            << "Un \"titre\"\nsur deux lignes"
            << "Détails\ttabulés\\fin" << false << "Un \"titre\"\nsur deux lignes"
            << "Détails\ttabulés\\fin" << 10;
        // The literals are split because a hexadecimal escape takes every hex digit that follows:
        // "\x01b" would be read as one character, not as \x01 and the letter b.
        QTest::newRow("control characters") << QString("a\x01"
                                                       "b\x1f"
                                                       "c")
                                            << "x" << true
                                            << QString("a\x01"
                                                       "b\x1f"
                                                       "c")
                                            << "x" << 50;
        // A description of only spaces and line breaks counts as empty, and the subject is sent in
        // its place.
        QTest::newRow("empty description") << "Sujet seul"
                                           << "  \n " << false << "Sujet seul"
                                           << "Sujet seul" << 10;
    }
    void theBody()
    {
        QFETCH(QString, subject);
        QFETCH(QString, description);
        QFETCH(bool, isPrivate);
        IssueReport::Fields fields;
        fields.subject = subject;
        fields.description = description;
        fields.isPrivate = isPrivate;
        fields.severity = 60;
        fields.priority = 40;
        const QByteArray body = IssueReport::body(fields, QStringLiteral("Mirvo 8"));
        const QJsonObject issue = parsed(body);
        QTEST(issue.value("summary").toString(), "summary");
        QTEST(issue.value("description").toString(), "sentDescription");
        QCOMPARE(issue.value("category").toObject().value("name").toString(),
                 QStringLiteral("General"));
        QCOMPARE(issue.value("project").toObject().value("name").toString(),
                 QStringLiteral("Mirvo 8"));
        QCOMPARE(issue.value("severity").toObject().value("id").toInt(), 60);
        QCOMPARE(issue.value("priority").toObject().value("id").toInt(), 40);
        QTEST(issue.value("view_state").toObject().value("id").toInt(), "viewState");
        QVERIFY(!issue.contains("files"));
        // The members in their order, and a letter with an accent as its UTF-8 bytes.
        qsizetype last = -1;
        // The order is checked in the raw bytes, as a parsed QJsonObject does not keep it. Since
        // last starts at -1 and indexOf gives -1 for an absent member, a missing one fails as
        // well.
        for (const char *member : {"\"summary\"", "\"description\"", "\"category\"", "\"project\"",
                                   "\"severity\"", "\"priority\"", "\"view_state\""}) {
            const qsizetype at = body.indexOf(member);
            QVERIFY2(at > last, member);
            last = at;
        }
        if (description.contains(QStringLiteral("é")))
            QVERIFY(body.contains("D\xc3\xa9tails"));
    }

    // Lines hold 76 Base64 characters, that is 57 bytes. 200 bytes give 268 characters: three full
    // lines and one of 40. 57 bytes fill one line exactly, where a needless line break could slip
    // in. An empty file is still attached, with empty content.
    void theAttachment_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("several lines") << 200;
        QTest::newRow("one full line") << 57;
        QTest::newRow("empty file") << 0;
    }
    void theAttachment()
    {
        QFETCH(int, size);
        QByteArray content;
        // The multiplication wraps around in a char, which gives bytes over the whole range, zero
        // and values above 127 included, and not just text.
        for (int i = 0; i < size; ++i)
            content.append(char(i * 7));
        const QString path = m_dir.filePath(QStringLiteral("journal %1.log").arg(size));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        IssueReport::Fields fields;
        fields.subject = QStringLiteral("s");
        fields.attachment = path;
        const QJsonObject issue = parsed(IssueReport::body(fields, QStringLiteral("Mirvo 8")));
        const QJsonArray files = issue.value("files").toArray();
        QCOMPARE(files.size(), 1);
        const QJsonObject attached = files.first().toObject();
        QCOMPARE(attached.value("name").toString(), QStringLiteral("journal %1.log").arg(size));
        QString base64 = attached.value("content").toString();
        const QStringList lines = base64.split(QStringLiteral("\r\n"));
        // Every line but the last must be full; the last may be shorter.
        for (int i = 0; i + 1 < lines.size(); ++i)
            QCOMPARE(lines.at(i).size(), 76);
        QVERIFY(lines.last().size() <= 76);
        QVERIFY(!base64.endsWith(QStringLiteral("\r\n")));
        // remove() changes base64 itself, so the checks on its line breaks have to come before
        // this.
        QCOMPARE(QByteArray::fromBase64(base64.remove(QStringLiteral("\r\n")).toLatin1()), content);

        // A file that is not there leaves out the "files" member, and the rest of the body is
        // still valid JSON.
        fields.attachment = m_dir.filePath(QStringLiteral("missing.log"));
        QVERIFY(!parsed(IssueReport::body(fields, QStringLiteral("Mirvo 8"))).contains("files"));
    }

    void theWindowCreatesTheIssue()
    {
        m_server.setReply("POST", "/api/rest/issues", {201, "{\"issue\": {\"id\": 12}}"});
        RecordingNotifier notifier;
        TFMantis window(m_url, QStringLiteral("tok-123"), QStringLiteral("Mirvo 8"),
                        m_server.caCertificates(), notifier);
        QCOMPARE(window.windowTitle(), QStringLiteral("Créer un ticket Mantis - Mirvo 8"));
        QCOMPARE(window.severityBox()->currentData().toInt(), 50);
        QCOMPARE(window.priorityBox()->currentData().toInt(), 30);
        QCOMPARE(window.subjectEdit()->maxLength(), 128);
        // The description is left blank, so the subject is expected in both members of the request
        // below.
        window.subjectEdit()->setText(QStringLiteral("Écran figé"));
        window.privateBox()->setChecked(true);
        QTest::mouseClick(window.createButton(), Qt::LeftButton);
        // Nothing is waited for: the exchange with the server is over by the time the click
        // returns.
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message),
                 QStringList{"Ticket créé, merci !"});
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QCOMPARE(m_server.requests().size(), 1);
        const TestHttpsServer::Request &request = m_server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/api/rest/issues"));
        // The token is sent alone, without a scheme word such as "Bearer" before it.
        QCOMPARE(request.headers.value("authorization"), QByteArray("tok-123"));
        QCOMPARE(request.headers.value("content-type"),
                 QByteArray("application/json; charset=utf-8"));
        const QJsonObject issue = parsed(request.body);
        QCOMPARE(issue.value("summary").toString(), QStringLiteral("Écran figé"));
        QCOMPARE(issue.value("description").toString(), QStringLiteral("Écran figé"));
        QCOMPARE(issue.value("view_state").toObject().value("id").toInt(), 50);
    }

    void anEmptySubjectSendsNothing()
    {
        RecordingNotifier notifier;
        TFMantis window(m_url, QStringLiteral("tok"), QStringLiteral("Mirvo 8"),
                        m_server.caCertificates(), notifier);
        // A subject of spaces counts as empty: the warning comes before anything is sent.
        window.subjectEdit()->setText(QStringLiteral("   "));
        QTest::mouseClick(window.createButton(), Qt::LeftButton);
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Warning),
                 QStringList{"Le sujet ne peut pas être vide"});
        QVERIFY(m_server.requests().isEmpty());
        QVERIFY(window.createButton()->isEnabled());
        // Rejected is also a dialog's result before it has closed, so this shows that the window
        // was not accepted.
        QCOMPARE(window.result(), int(QDialog::Rejected));
    }

    void aRefusedTokenKeepsTheWindowOpen()
    {
        m_server.setReply("POST", "/api/rest/issues",
                          {401, "{\"message\": \"API token not found\"}", false, "Unauthorized"});
        RecordingNotifier notifier;
        TFMantis window(m_url, QStringLiteral("wrong"), QStringLiteral("Mirvo 8"),
                        m_server.caCertificates(), notifier);
        // Shown here, unlike in the tests above, because isVisible() below has to tell whether the
        // window stayed open.
        window.show();
        window.subjectEdit()->setText(QStringLiteral("Sujet"));
        window.descriptionEdit()->setPlainText(QStringLiteral("Texte"));
        QTest::mouseClick(window.createButton(), Qt::LeftButton);
        const QStringList errors = notifier.texts(RecordingNotifier::Kind::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QStringLiteral("401 Unauthorized")),
                 qPrintable(errors.first()));
        QVERIFY(!errors.first().contains(QStringLiteral("wrong"))); // the token is not shown
        QVERIFY(window.isVisible());
        // The button is usable again and the text still there, so the user can retry without
        // typing it anew.
        QVERIFY(window.createButton()->isEnabled());
        QCOMPARE(window.descriptionEdit()->toPlainText(), QStringLiteral("Texte"));
    }

    void anUnknownAuthorityIsRefused()
    {
        // The server would answer with success, so only the refused certificate can make the
        // sending fail.
        m_server.setReply("POST", "/api/rest/issues", {201, "{}"});
        IssueReport report(m_url, QStringLiteral("tok"), m_server.otherCaCertificates());
        IssueReport::Fields fields;
        fields.subject = QStringLiteral("s");
        const IssueReport::Result result = report.send(fields, QStringLiteral("Mirvo 8"));
        QVERIFY(!result.created);
        QVERIFY(!result.error.isEmpty());
        // The connection ends before any request is made, so the token never leaves the client.
        QVERIFY(m_server.requests().isEmpty());
    }

private:
    QTemporaryDir m_dir;
    // Started once in initTestCase() and kept for the whole run, since m_url contains its port.
    TestHttpsServer m_server;
    QString m_url;
};

QTEST_MAIN(TestIssueReport)
#include "tst_issuereport.moc"
