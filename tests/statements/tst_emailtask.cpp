// The "EMAIL" executor against a local mail server: a row queued as the statements wizard
// writes it (no password in it, the company's key instead) is claimed by the task queue, sent
// through STARTTLS with the company's deciphered password and finished; each failure leaves a
// clear error text without the password and the row back in the queue.
#include "statements/emailtaskexecutor.h"
#include "tests/core/preparationtestdb.h"
#include "tests/support/testsmtpserver.h"

#include "admin/taskqueue.h"
#include "admin/taskscheduler.h"

#include "core/storedsecret.h"

#include "platform/db/param.h"
#include "platform/db/query.h"
#include "platform/db/result.h"
#include "platform/notifier/recordingnotifier.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

namespace {

// Used twice: to seal company 7's password in init() and in the executor's settings. The two must
// be the same phrase, or deciphering fails as it does for company 9.
const QString Passphrase = QStringLiteral("phrase of this installation");
const QString Login = QStringLiteral("label@example.org");
// The quotes and the two letters outside ASCII are deliberate: the password has to come through
// sealing, the database and the SMTP login unchanged, and its Latin-1 and UTF-8 forms differ.
const QString Password = QStringLiteral("Pa\xdfw\xf6rt \"du\" label");

// 2009 bytes: a header of 9, then 2000 that run through all 256 byte values, because 7 and 256
// share no factor. The first one after the header is already a zero byte, so a cut at NUL or a
// changed line ending on the way would show in the comparison.
QByteArray pdfBytes()
{
    QByteArray bytes("%PDF-1.4\n");
    for (int i = 0; i < 2000; ++i)
        bytes += char((i * 7) % 256);
    return bytes;
}

} // namespace

// Each test works on a database of its own, made by init() and dropped by cleanup(). queueRow()
// inserts the task, the executor sends it to a server started by the test, and column() reads the
// row's state back. Two tests go through the queue and the scheduler; overridesReplaceTheRow()
// calls the executor directly, because it has to change the task in memory between reading and
// sending.
class TestEmailTask : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sendsQueuedRow();
    void failures_data();
    void failures();
    void overridesReplaceTheRow();

private:
    int queueRow(int port, const QString &extra = QString());
    QString column(int id, const QString &name);

    std::unique_ptr<PreparationTestDb> m_db;
    std::unique_ptr<RecordingNotifier> m_notifier;
};

void TestEmailTask::init()
{
    // When the schema template is missing, m_db stays null. The tests therefore hand the pointer
    // to REQUIRE_SCHEMA_DATABASE before anything uses the connection.
    m_notifier = std::make_unique<RecordingNotifier>();
    if (!PreparationTestDb::schemaTemplateAvailable())
        return;
    m_db = std::make_unique<PreparationTestDb>(PreparationTestDb::Template::Schema);
    if (!m_db->isValid())
        return;
    // One company per way a password can be stored: 7 sealed with the installation's phrase, 8 in
    // clear, 9 sealed with a phrase the executor is not given. queueRow() names company 7; tests
    // that need another one rewrite the row.
    db::Query company("INSERT INTO societes (idsociete, nom, smtppassword) VALUES (7, 'Label', :p), "
                      "(8, 'Old', :clear), (9, 'Other key', :other)");
    company.bind(QStringLiteral("p"), StoredSecret(Passphrase).seal(Password));
    company.bind(QStringLiteral("clear"), Password);
    company.bind(QStringLiteral("other"), StoredSecret(QStringLiteral("another")).seal(Password));
    m_db->connection().exec(company);
}

void TestEmailTask::cleanup()
{
    // Reverse order of init(), so the notifier still exists while the database is closed.
    m_db.reset();
    m_notifier.reset();
}

// A row with the members the statements wizard writes, in its order, and two attachments.
int TestEmailTask::queueRow(int port, const QString &extra)
{
    // The port is filled in first, as a JSON number; the login and the extra text then go in
    // together, in one pass, so a percent sign in one of them is not taken for a placeholder. The
    // extra text lands right before the closing brace and must start with a comma to keep the JSON
    // valid.
    const QString attributes =
        QStringLiteral("{\"smtp.port\":%1,\"smtp.host\":\"localhost\",\"smtp.username\":\"%2\","
                       "\"smtp.password\":\"\",\"smtp.from\":\"Label <statements@example.org>\","
                       "\"smtp.subject\":\"Relev\xe9 de droits - 1er semestre \x20ac\","
                       "\"smtp.message\":\"Bonjour,\\nvoici le relev\xe9.\\n\","
                       "\"smtp.to\":\"Ir\xe8ne \\\"Jo\\\" Martin <irene@example.net>\","
                       "\"smtp.bcc\":\"archive@example.org\",\"benef.id\":\"12\","
                       "\"benef.english\":\"False\",\"smtp.idsociete\":\"7\"%3}")
            .arg(port)
            .arg(Login, extra);
    // The file name is cut in two after \xe9 because a hexadecimal escape takes in every hex digit
    // that follows, and the c of "compte" is one.
    db::Query insert(QStringLiteral(
        "INSERT INTO tasks (tasktype, attributes, attachment1, attachment1filename, "
        "attachment2, attachment2filename) VALUES ('EMAIL', :a, :b1, 'cgv.txt', :b2, "
        "'D\xe9" "compte 12.pdf') RETURNING idtask"));
    insert.bind(QStringLiteral("a"), attributes);
    insert.bind(QStringLiteral("b1"), db::Param::bytea("Conditions\r\n"));
    insert.bind(QStringLiteral("b2"), db::Param::bytea(pdfBytes()));
    return m_db->connection().exec(insert).toInt(0, 0);
}

QString TestEmailTask::column(int id, const QString &name)
{
    // A column name cannot be a bound parameter, so it is pasted into the SQL: pass literals only.
    // The cast to text lets timestamps and messages be read the same way.
    db::Query query(QStringLiteral("SELECT %1::text FROM tasks WHERE idtask = :id").arg(name));
    query.bind(QStringLiteral("id"), id);
    const db::Result result = m_db->connection().exec(query);
    // The marker keeps a NULL apart from an empty text, which the checks on errormessage depend
    // on.
    return result.isNull(0, 0) ? QStringLiteral("<NULL>") : result.text(0, 0);
}

void TestEmailTask::sendsQueuedRow()
{
    REQUIRE_SCHEMA_DATABASE(m_db.get());
    TestSmtpServer server;
    QString error;
    if (!server.start(TestSmtpServer::Mode::StartTls, Login, Password, &error))
        QSKIP(qPrintable(error));
    const int id = queueRow(server.port());

    // The executor has to be registered before RunNextTask(), which finds it through the task
    // type.
    EmailTaskExecutor::install(m_db->connection(), {Passphrase, server.caFile()});
    TaskQueue queue(m_db->connection());
    TaskScheduler scheduler(queue, {});
    QStringList log;
    scheduler.setLogReceiver([&log](const QString &line) { log << line; });
    // True means that a task was taken and run, not that it succeeded: failures() expects true as
    // well. The outcome is in the row.
    QVERIFY(scheduler.RunNextTask());
    // The registration is not tied to a local object, and the executor was given this test's
    // connection, so it is withdrawn before cleanup() closes the database.
    TaskExecutors::unregisterExecutor(EmailTaskExecutor::taskType());

    QCOMPARE(column(id, QStringLiteral("errormessage")), QStringLiteral("<NULL>"));
    QVERIFY(column(id, QStringLiteral("finished")) != QLatin1String("<NULL>"));
    const QList<TestSmtpServer::Received> received = server.received();
    QCOMPARE(received.size(), 1);
    const TestSmtpServer::Received &mail = received.first();
    QCOMPARE(mail.mailFrom, QStringLiteral("statements@example.org"));
    // The envelope carries the blind copy's address, while the headers checked below must not
    // mention it.
    QCOMPARE(mail.recipients, QStringList({QStringLiteral("irene@example.net"),
                                           QStringLiteral("archive@example.org")}));
    const QJsonObject headers = mail.parsed.value(QStringLiteral("headers")).toObject();
    QCOMPARE(headers.value(QStringLiteral("subject")).toArray().first().toString(),
             QStringLiteral("Relev\xe9 de droits - 1er semestre \x20ac"));
    // The row holds the name with bare inner quotes, Irène "Jo" Martin. In the header the whole
    // name must be quoted and the inner quotes escaped, or the address would not parse as one
    // name.
    QCOMPARE(headers.value(QStringLiteral("to")).toArray().first().toString(),
             QStringLiteral("\"Ir\xe8ne \\\"Jo\\\" Martin\" <irene@example.net>"));
    QVERIFY(!headers.contains(QStringLiteral("bcc")));
    QCOMPARE(mail.parsed.value(QStringLiteral("body")).toString(),
             QStringLiteral("Bonjour,\nvoici le relev\xe9.\n"));
    const QJsonArray attachments = mail.parsed.value(QStringLiteral("attachments")).toArray();
    QCOMPARE(attachments.size(), 2);
    QCOMPARE(attachments.at(0).toObject().value(QStringLiteral("name")).toString(),
             QStringLiteral("cgv.txt"));
    QCOMPARE(QByteArray::fromBase64(
                 attachments.at(0).toObject().value(QStringLiteral("data")).toString().toLatin1()),
             QByteArray("Conditions\r\n"));
    QCOMPARE(attachments.at(1).toObject().value(QStringLiteral("name")).toString(),
             QStringLiteral("D\xe9" "compte 12.pdf"));
    // The row stores a name and bytes but no type, so the executor has to work this out itself.
    QCOMPARE(attachments.at(1).toObject().value(QStringLiteral("type")).toString(),
             QStringLiteral("application/pdf"));
    QCOMPARE(QByteArray::fromBase64(
                 attachments.at(1).toObject().value(QStringLiteral("data")).toString().toLatin1()),
             pdfBytes());
    // The password is looked for in the scheduler's log, in the message as sent (as UTF-8 bytes)
    // and in the server's log.
    QVERIFY(!log.join('\n').contains(Password));
    QVERIFY(!mail.raw.contains(Password.toUtf8()));
    QVERIFY(!server.serverLog().contains(Password));
}

// The kind tells failures() which single thing to spoil; everything else stays as in the
// successful case, so the expected fragment can only come from that cause.
void TestEmailTask::failures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected"); // a part of the error text
    QTest::newRow("wrong password") << "wrongpassword" << QStringLiteral("a refus\xe9 le compte");
    QTest::newRow("no STARTTLS") << "notls" << QStringLiteral("ne propose pas STARTTLS");
    QTest::newRow("another authority")
        << "otherca" << QStringLiteral("n'a pas pu \xeatre v\xe9rifi\xe9");
    QTest::newRow("silent server") << "silent" << QStringLiteral("ne r\xe9pond pas");
    QTest::newRow("password of another installation")
        << "otherkey" << QStringLiteral("ne peut pas \xeatre d\xe9" "chiffr\xe9");
    QTest::newRow("unknown company") << "nocompany" << QStringLiteral("La soci\xe9t\xe9 404");
    QTest::newRow("not JSON") << "notjson" << QStringLiteral("objet JSON");
}

void TestEmailTask::failures()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    REQUIRE_SCHEMA_DATABASE(m_db.get());
    TestSmtpServer server;
    QTcpServer silent;
    QString error;
    int port = 0;
    if (kind == QLatin1String("silent")) {
        // The socket listens but nothing ever answers on it. The system completes the connection
        // by itself, so the client gets through and then waits for a greeting that never comes.
        // Port 0 asks for any free port.
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        port = silent.serverPort();
    } else {
        const auto mode = kind == QLatin1String("notls") ? TestSmtpServer::Mode::NoTls
                                                         : TestSmtpServer::Mode::StartTls;
        // For the wrong password it is the server that expects something else; the row and the
        // company stay correct.
        if (!server.start(mode, Login,
                          kind == QLatin1String("wrongpassword") ? QStringLiteral("other")
                                                                 : Password,
                          &error))
            QSKIP(qPrintable(error));
        port = server.port();
    }
    const int id = queueRow(port);
    if (kind == QLatin1String("otherkey") || kind == QLatin1String("nocompany")) {
        // The replacement works on the exact text written by queueRow(), without a space after the
        // colon. If that text changes, nothing is replaced and the row stays with company 7.
        // Company 9 exists but cannot be deciphered; 404 was never inserted.
        db::Query update("UPDATE tasks SET attributes = replace(attributes, "
                         "'\"smtp.idsociete\":\"7\"', :by) WHERE idtask = :id");
        update.bind(QStringLiteral("by"), kind == QLatin1String("otherkey")
                                              ? QStringLiteral("\"smtp.idsociete\":\"9\"")
                                              : QStringLiteral("\"smtp.idsociete\":\"404\""));
        update.bind(QStringLiteral("id"), id);
        m_db->connection().exec(update);
    }
    if (kind == QLatin1String("notjson")) {
        db::Query update("UPDATE tasks SET attributes = 'smtp.to=x' WHERE idtask = :id");
        update.bind(QStringLiteral("id"), id);
        m_db->connection().exec(update);
    }

    // With the other authority's file the server's certificate is unchanged, but the client has no
    // reason to accept it.
    EmailTaskExecutor::Settings settings{
        Passphrase, kind == QLatin1String("otherca") ? server.otherCaFile() : server.caFile()};
    // Short limits keep the silent case brief: the connection succeeds at once, then the wait for
    // a response ends after 2 seconds.
    settings.connectTimeoutMs = 3000;
    settings.responseTimeoutMs = 2000;
    EmailTaskExecutor::install(m_db->connection(), settings);
    TaskQueue queue(m_db->connection());
    TaskScheduler scheduler(queue, {});
    QStringList log;
    scheduler.setLogReceiver([&log](const QString &line) { log << line; });
    QVERIFY(scheduler.RunNextTask());
    TaskExecutors::unregisterExecutor(EmailTaskExecutor::taskType());

    const QString message = column(id, QStringLiteral("errormessage"));
    QVERIFY2(message.contains(expected), qPrintable(message.left(300)));
    QVERIFY(!message.contains(Password));
    QVERIFY(!log.join('\n').contains(Password));
    for (const RecordingNotifier::Call &call : m_notifier->calls())
        QVERIFY(!call.text.contains(Password));
    // Both times must be NULL again for the row to count as waiting; only the error text remains
    // from the attempt.
    QCOMPARE(column(id, QStringLiteral("finished")), QStringLiteral("<NULL>"));
    QCOMPARE(column(id, QStringLiteral("started")), QStringLiteral("<NULL>"));
    // No failure may let a message through. In the silent case this server was not started, so the
    // list is empty anyway.
    QVERIFY(server.received().isEmpty());
}

// The task window's overrides replace the row's account, and a company's clear password of an
// earlier version is read as it stands.
void TestEmailTask::overridesReplaceTheRow()
{
    REQUIRE_SCHEMA_DATABASE(m_db.get());
    const QString otherLogin = QStringLiteral("relay@example.org");
    const QString otherPassword = QStringLiteral("relay secret");
    TestSmtpServer server;
    QString error;
    // The server accepts only the relay account. A successful send therefore proves that the
    // overrides were used and not the row's login with company 7's password.
    if (!server.start(TestSmtpServer::Mode::StartTls, otherLogin, otherPassword, &error))
        QSKIP(qPrintable(error));
    const int id = queueRow(server.port());
    EmailTaskExecutor executor(m_db->connection(), {Passphrase, server.caFile()});
    TaskQueue queue(m_db->connection());
    QueuedTask task = queue.read(id);
    // Set on the task in memory only; the row in the table keeps its own account.
    task.overrides = {{QStringLiteral("smtplogin"), otherLogin},
                      {QStringLiteral("smtppassword"), otherPassword},
                      {QStringLiteral("smtpfrom"), QStringLiteral("relay@example.org")},
                      {QStringLiteral("smtpreplyto"), QStringLiteral("contact@example.org")}};
    const TaskOutcome outcome = executor.execute(task);
    QVERIFY2(outcome.finished, qPrintable(outcome.error));
    // value(0) gives an empty record when nothing arrived, so the comparisons fail instead of
    // reading past the end.
    const TestSmtpServer::Received mail = server.received().value(0);
    QCOMPARE(mail.mailFrom, QStringLiteral("relay@example.org"));
    QCOMPARE(mail.parsed.value(QStringLiteral("headers")).toObject().value(QStringLiteral("reply-to"))
                 .toArray().first().toString(),
             QStringLiteral("contact@example.org"));

    TestSmtpServer second;
    if (!second.start(TestSmtpServer::Mode::StartTls, Login, Password, &error))
        QSKIP(qPrintable(error));
    const int old = queueRow(second.port());
    // Company 8 is written as a bare number where queueRow() writes a string, so both JSON forms
    // of the id are covered. This task has no overrides: the login comes from the row and the
    // password from the company.
    db::Query update("UPDATE tasks SET attributes = replace(attributes, "
                     "'\"smtp.idsociete\":\"7\"', '\"smtp.idsociete\":8') WHERE idtask = :id");
    update.bind(QStringLiteral("id"), old);
    m_db->connection().exec(update);
    const TaskOutcome clear =
        EmailTaskExecutor(m_db->connection(), {Passphrase, second.caFile()}).execute(queue.read(old));
    QVERIFY2(clear.finished, qPrintable(clear.error));
    QCOMPARE(second.received().size(), 1);
}

QTEST_MAIN(TestEmailTask)
#include "tst_emailtask.moc"
