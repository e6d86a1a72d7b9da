/*
 * Starts a database client program with a prepared environment and waits for it in a local event
 * loop, collecting its output. run() makes a private temporary folder, has childEnvironment()
 * write the secrets there, then starts the child inside it. The running process is shared with
 * cancel() through a member that is set just for the duration of the wait. The outcome separates a
 * program that did not start, a crash, a cancellation and an ordinary exit code.
 */
#include "admin/pgclienttool.h"

#include "platform/ui/languagemanager.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const ui::ResourceString NotFound("@PgTools.Err_NotFound", "Programme introuvable : %1");
const ui::ResourceString NoTempFolder("@PgTools.Err_NoTempFolder",
                                      "Impossible de créer un dossier temporaire : %1");
const ui::ResourceString CannotWrite("@PgTools.Err_CannotWrite", "Impossible d'écrire %1 : %2");
const ui::ResourceString CannotStart("@PgTools.Err_CannotStart", "Impossible de démarrer %1 : %2");
const ui::ResourceString Crashed("@PgTools.Err_Crashed", "%1 s'est arrêté anormalement");

} // namespace

namespace {

// Writes a file that only its owner may read: the permissions are set before anything secret
// is written.
bool writePrivateFile(const QString &path, const QByteArray &content, QString *error)
{
    QFile file(path);
    // The chain stops at the first failure. The flush makes an error of the buffered write show
    // here instead of going unnoticed at closing.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(content) != content.size() || !file.flush()) {
        *error = QString(CannotWrite).arg(path, file.errorString());
        return false;
    }
    return true;
}

// The variables of libpq that would choose another server, role, password or TLS setting.
bool isConnectionVariable(const QString &name)
{
    // Deliberately broad: every name that begins with "PG" is dropped, also those that have
    // nothing to do with the connection.
    return name.startsWith(QLatin1String("PG"));
}

} // namespace

PgClientTool::PgClientTool(const QString &folder, const db::ConnectionParams &params)
    : m_folder(folder)
    , m_params(params)
{
}

QString PgClientTool::programPath(const QString &program) const
{
    return QDir(m_folder).filePath(program);
}

bool PgClientTool::exists(const QString &program) const
{
    const QFileInfo info(programPath(program));
    // A folder can carry the executable permission too, hence the test for a file.
    return info.isFile() && info.isExecutable();
}

QStringList PgClientTool::connectionArguments() const
{
    // The database as a connection string of its one keyword: a name holding "=" or looking
    // like an address would otherwise be read as connection options.
    QString database = m_params.database;
    // Backslashes must be doubled before quotes are escaped, or the backslash added for a quote
    // would be doubled in turn. The name o'neil becomes dbname='o\'neil'.
    database.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    database.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return {QStringLiteral("--host"),     m_params.host,
            QStringLiteral("--port"),     QString::number(m_params.port),
            QStringLiteral("--username"), m_params.user,
            QStringLiteral("--dbname"),   QStringLiteral("dbname='%1'").arg(database)};
}

// A colon separates the fields of a passfile and a backslash escapes, so both are escaped in the
// password, the backslash first: a:b\c gives *:*:*:*:a\:b\\c.
QString PgClientTool::passfileLine(const QString &password)
{
    QString escaped = password;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char(':'), QLatin1String("\\:"));
    return QStringLiteral("*:*:*:*:") + escaped + QLatin1Char('\n');
}

// On failure the error text is set and an empty environment returned, so the caller must test the
// text before using the result. Inherited variables are filtered first; the PG variables inserted
// afterwards are this connection's own.
QProcessEnvironment PgClientTool::childEnvironment(const QString &secretsFolder,
                                                   QString *error) const
{
    QProcessEnvironment environment;
    const QProcessEnvironment ours = QProcessEnvironment::systemEnvironment();
    for (const QString &name : ours.keys()) {
        if (!isConnectionVariable(name))
            environment.insert(name, ours.value(name));
    }
    // In seconds; it limits the connecting, not the length of the dump or restore.
    environment.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("30"));
    const QString passfile = QDir(secretsFolder).filePath(QStringLiteral("pgpass"));
    if (!writePrivateFile(passfile, passfileLine(m_params.password).toUtf8(), error))
        return {};
    environment.insert(QStringLiteral("PGPASSFILE"), passfile);
    // Settings left empty are not passed, so libpq applies its own defaults.
    if (!m_params.sslMode.isEmpty())
        environment.insert(QStringLiteral("PGSSLMODE"), m_params.sslMode);
    // The child runs in the private folder: files named relative to ours are made absolute.
    const auto file = [](const QString &path) { return QFileInfo(path).absoluteFilePath(); };
    if (!m_params.sslRootCert.isEmpty())
        environment.insert(QStringLiteral("PGSSLROOTCERT"), file(m_params.sslRootCert));
    if (!m_params.sslCert.isEmpty())
        environment.insert(QStringLiteral("PGSSLCERT"), file(m_params.sslCert));
    if (!m_params.sslKey.isEmpty())
        environment.insert(QStringLiteral("PGSSLKEY"), file(m_params.sslKey));
    if (!m_params.sslPassword.isEmpty()) {
        // libpq has no environment variable for the key's password, so it goes through a service
        // file. The section name in the file must equal the value of PGSERVICE.
        const QString service = QDir(secretsFolder).filePath(QStringLiteral("pg_service.conf"));
        const QByteArray content = "[mirvo]\nsslpassword=" + m_params.sslPassword.toUtf8() + '\n';
        if (!writePrivateFile(service, content, error))
            return {};
        environment.insert(QStringLiteral("PGSERVICEFILE"), service);
        environment.insert(QStringLiteral("PGSERVICE"), QStringLiteral("mirvo"));
    }
    return environment;
}

PgClientTool::Outcome PgClientTool::run(const QString &program, const QStringList &arguments,
                                        const QString &logPath)
{
    Outcome outcome;
    // A cancel() called before this point has no effect on the new run.
    m_cancelled = false;
    m_lastArguments = arguments;
    // Emptied at once, so that a run that ends early does not show the environment of the one
    // before.
    m_lastEnvironment = QProcessEnvironment();
    if (!exists(program)) {
        outcome.error = QString(NotFound).arg(programPath(program));
        return outcome;
    }
    QTemporaryDir secrets; // 0700; removed with the passfile whatever happens
    if (!secrets.isValid()) {
        outcome.error = QString(NoTempFolder).arg(secrets.errorString());
        return outcome;
    }
    const QProcessEnvironment environment = childEnvironment(secrets.path(), &outcome.error);
    // The error text is the sole sign of failure from childEnvironment().
    if (!outcome.error.isEmpty())
        return outcome;
    m_lastEnvironment = environment;

    QFile log(logPath);
    if (!logPath.isEmpty()) {
        QDir().mkpath(QFileInfo(logPath).absolutePath());
        // Opened before the child is started: a log that cannot be written ends the run with
        // nothing done on the server.
        if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            outcome.error = QString(CannotWrite).arg(logPath, log.errorString());
            return outcome;
        }
    }

    // Declared after the secrets folder and so destroyed before it: the files stay in place as
    // long as the process object exists.
    QProcess process;
    process.setProgram(programPath(program));
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(secrets.path());
    // A child that reads its standard input gets an end of file at once instead of waiting for an
    // answer.
    process.setStandardInputFile(QProcess::nullDevice());
    QByteArray pending;
    // Output arrives in pieces that may stop in the middle of a line, so the rest is kept for the
    // next call: "ab\ncd" delivers "ab" and holds "cd" until its line break comes. Standard output
    // is taken before the early return, since it may arrive alone.
    auto takeOutput = [&] {
        outcome.standardOutput += process.readAllStandardOutput();
        const QByteArray data = process.readAllStandardError();
        if (data.isEmpty())
            return;
        if (log.isOpen())
            log.write(data);
        outcome.output += QString::fromLocal8Bit(data);
        pending += data;
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (m_lineReceiver && !line.isEmpty())
                m_lineReceiver(line);
        }
    };
    QEventLoop loop;
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop, takeOutput);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, takeOutput);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    m_running = &process;
    process.start();
    outcome.started = process.waitForStarted(30000);
    // A short run may already have finished during the wait for its start. Its quit signal would
    // then have come before the loop ran, and the loop would wait for ever.
    if (outcome.started && process.state() != QProcess::NotRunning)
        loop.exec();
    // Cleared before any return below, so that a later cancel() does not reach a process object
    // that is gone.
    m_running = nullptr;
    // Collects what arrived after the last signal was handled.
    takeOutput();
    if (!outcome.started) {
        outcome.error = QString(CannotStart).arg(programPath(program), process.errorString());
        return outcome;
    }
    outcome.cancelled = m_cancelled;
    // A killed child also counts as a crash exit, so the flag is needed to tell a cancellation
    // from a real crash. A cancelled run gets no error text.
    if (process.exitStatus() == QProcess::CrashExit && !m_cancelled) {
        outcome.error = QString(Crashed).arg(programPath(program));
        return outcome;
    }
    // A non-zero code leaves the error text empty; the reason is then in the collected error
    // output. A killed child has no meaningful code and gets -1.
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return outcome;
}

void PgClientTool::cancel()
{
    // Can be called while run() waits, because its loop goes on handling events. The kill makes
    // the process finish, which ends the loop, and run() then reads the flag.
    m_cancelled = true;
    if (m_running)
        m_running->kill();
}
