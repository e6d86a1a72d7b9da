/*
 * Runs a Python mail server as a child process and exchanges data with it through pipes and files.
 * start() checks the interpreter and its module, makes certificates, launches the script and waits
 * for a port number on its standard output. The messages are later read back by received() from
 * numbered files in the inbox folder, while serverLog() gathers the error output.
 */
#include "tests/support/testsmtpserver.h"

#include "tests/support/testcertificates.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#ifndef MIRVO_TEST_SUPPORT_DIR
#error "MIRVO_TEST_SUPPORT_DIR must name tests/support"
#endif

TestSmtpServer::TestSmtpServer() = default;

// The wait lets the child end before the members are destroyed, the temporary directory it works
// in among them.
TestSmtpServer::~TestSmtpServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool TestSmtpServer::start(Mode mode, const QString &login, const QString &password,
                           QString *error)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python)) {
        *error = QStringLiteral("/usr/bin/python3 is not installed");
        return false;
    }
    // Importing the module in a separate short run tells a missing package apart from a server
    // that fails to start.
    QProcess probe;
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) {
        *error = QStringLiteral("python3-aiosmtpd is not installed");
        return false;
    }
    *error = makeTestCertificates(m_dir.path());
    if (!error->isEmpty())
        return false;
    // Made before the launch, because its path is handed to the script and received() reads from
    // it.
    const QString inbox = m_dir.filePath(QStringLiteral("inbox"));
    QDir().mkpath(inbox);
    // Standard output must carry nothing but the port line; log text mixed into it would spoil the
    // number.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(python,
                    {QStringLiteral(MIRVO_TEST_SUPPORT_DIR "/testsmtpserver.py"),
                     mode == Mode::StartTls ? QStringLiteral("starttls") : QStringLiteral("notls"),
                     m_dir.filePath(QStringLiteral("server.crt")),
                     m_dir.filePath(QStringLiteral("server.key")), login, password, inbox});
    if (!m_process.waitForStarted(10000)) {
        *error = QStringLiteral("the mail server did not start");
        return false;
    }
    QByteArray line;
    // The line may come in pieces, such as "80" and then "25\n", so reading goes on to the line
    // feed. The 20 seconds apply to each wait, not to the whole loop.
    while (!line.contains('\n')) {
        if (!m_process.waitForReadyRead(20000)) {
            *error = QStringLiteral("the mail server gave no port: %1").arg(serverLog());
            return false;
        }
        line += m_process.readAllStandardOutput();
    }
    // Text that is not a number becomes 0, which counts as a failed start.
    m_port = line.trimmed().toInt();
    return m_port > 0;
}

QString TestSmtpServer::caFile() const
{
    return m_dir.filePath(QStringLiteral("ca.crt"));
}

QString TestSmtpServer::otherCaFile() const
{
    return m_dir.filePath(QStringLiteral("otherca.crt"));
}

QString TestSmtpServer::serverLog()
{
    // Reading empties the pipe, so the text is kept in m_log; a later call returns the earlier
    // output together with the new.
    m_log += QString::fromUtf8(m_process.readAllStandardError());
    return m_log;
}

QList<TestSmtpServer::Received> TestSmtpServer::received() const
{
    QList<Received> list;
    const QDir inbox(m_dir.filePath(QStringLiteral("inbox")));
    // Files are numbered from 0 without gaps, so the first number that cannot be opened ends the
    // list. Each call reads the folder again, and a message still on its way is not waited for.
    for (int i = 0;; ++i) {
        QFile json(inbox.filePath(QStringLiteral("%1.json").arg(i)));
        if (!json.open(QIODevice::ReadOnly))
            break;
        Received one;
        one.parsed = QJsonDocument::fromJson(json.readAll()).object();
        one.mailFrom = one.parsed.value(QStringLiteral("from")).toString();
        for (const QJsonValue &value : one.parsed.value(QStringLiteral("rcpt")).toArray())
            one.recipients << value.toString();
        QFile raw(inbox.filePath(QStringLiteral("%1.eml").arg(i)));
        // A message whose raw file cannot be opened is still listed, with raw left empty.
        if (raw.open(QIODevice::ReadOnly))
            one.raw = raw.readAll();
        list << one;
    }
    return list;
}
