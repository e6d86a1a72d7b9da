/*
 * Runs the console's SQL on a background connection of its own and turns the outcomes into status
 * texts, log lines and result rows. An action checks that nothing is running, starts the clock,
 * shows the running status and gives `startJob` a function for the worker. That function works on
 * captured copies and a shared list, not on the controller's members. Its messages come back
 * through `workerMessage`, its end through `finished`, which uses `m_job` to choose what to show.
 * A transaction spans several jobs because they share the one connection, and its state is taken
 * from each outcome.
 */
#include "queries/sqlconsolecontroller.h"

#include "queries/queryfileerror.h"
#include "queries/sessioncopy.h"
#include "queries/tlookuplist.h"

#include "platform/db/backgroundworker.h"
#include "platform/db/dberror.h"
#include "platform/db/scriptrunner.h"
#include "platform/db/sqlfragment.h"
#include "platform/grid/resultrowsource.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"
#include "platform/value/numbertext.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

#include <libpq-fe.h>

namespace {
const ui::ResourceString rsMissingQuery("@PgSQLquery.MissingQuery",
                                        "Erreur: la requête %s n'existe pas");
const ui::ResourceString rsRunning("@PgSQLquery.Running", "Exécution...");
const ui::ResourceString rsError("@PgSQLquery.Error", "*erreur*");
const ui::ResourceString rsInterrupted("@PgSQLquery.Interrupted", "*interrompu*");
const ui::ResourceString rsRows("@PgSQLquery.Rows", "%d ligne(s)");
const ui::ResourceString rsStatements("@PgSQLquery.Statements", "%d instruction(s)");
const ui::ResourceString rsScriptDone("@PgSQLquery.ScriptDone", "Script exécuté");
const ui::ResourceString rsLogLine("@PgSQLquery.LogLine", "Ligne %d : %s");
const ui::ResourceString rsLogRows("@PgSQLquery.LogRows", "Ligne %d : %s (%d ligne(s))");
const ui::ResourceString rsLogError("@PgSQLquery.LogError", "Ligne %d : erreur : %s");
const ui::ResourceString rsLogStopped("@PgSQLquery.LogStopped",
                                      "Script interrompu avant la ligne %d");
const ui::ResourceString rsTransactionTitle("@PgSQLquery.TransactionTitle", "Transaction ouverte");
const ui::ResourceString rsTransactionQuestion(
    "@PgSQLquery.TransactionQuestion",
    "Une transaction est ouverte sur la console. Voulez-vous la valider (Oui), l'annuler (Non) "
    "ou rester sur la console (Annuler) ?");
const ui::ResourceString rsTablesFailed("@PgSQLquery.TablesFailed",
                                        "Lecture de la table %s impossible : %s");

// Ids a job gives its messages, by which `workerMessage` tells a log line from the name of the
// table being counted.
constexpr int LogMessage = 1;
constexpr int TableMessage = 2;

// The placeholders %s and %d in turn; a value is never searched again (a server message may
// hold "%s" itself).
QString fill(QString text, std::initializer_list<QString> values)
{
    qsizetype from = 0;
    for (const QString &value : values) {
        const qsizetype s = text.indexOf(QLatin1String("%s"), from);
        const qsizetype d = text.indexOf(QLatin1String("%d"), from);
        // The nearer placeholder is taken, whichever its kind; -1 means not found. For "Ligne %d :
        // %s" with "3" and "SELECT 1", %d is replaced at 6, the search goes on from 7 and finds %s
        // at 10.
        const qsizetype at = s < 0 ? d : (d < 0 ? s : std::min(s, d));
        if (at < 0)
            break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

// The server's whole command status ("INSERT 0 2"), not only its first word.
QString commandStatus(const db::Result &result)
{
    return result.handle() ? QString::fromUtf8(PQcmdStatus(result.handle())) : QString();
}

// Stops a script between two statements when the user interrupts it.
struct ScriptStopped
{
    // The line of the first statement that was not run.
    int line;
};

} // namespace

SqlConsoleController::SqlConsoleController(db::Connection &shared, Settings settings,
                                           LookupQuery lookupQuery, QObject *parent)
    : QObject(parent)
    , m_shared(shared)
    , m_settings(std::move(settings))
    , m_lookupQuery(std::move(lookupQuery))
{
    // A console tied to one query needs that file to exist. The check comes before the worker is
    // made, so a missing file throws without a background connection having been set up.
    if (!m_settings.singleQueryFileName.isEmpty()) {
        QString name = m_settings.singleQueryFileName;
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".sql");
        if (!QFileInfo(QDir(m_settings.queriesPath).filePath(name)).isFile())
            throw QueryFileError(fill(rsMissingQuery, {name}));
        // The completed name is kept, so later uses of the setting see the extension too.
        m_settings.singleQueryFileName = name;
    }
    makeWorker();
}

SqlConsoleController::~SqlConsoleController()
{
    m_worker.reset(); // cancels a running job, joins, closes the connection (rolls back)
}

void SqlConsoleController::makeWorker()
{
    db::ConnectionParams params = m_shared.params();
    params.applicationName = QStringLiteral("PGSqlQuery");
    // `sessionCopy` queries the shared connection here and now. The worker gets the search path
    // and variables of this moment, and later changes on the shared connection do not reach it.
    m_worker = std::make_unique<db::BackgroundWorker>(params, sessionCopy(m_shared));
    connect(m_worker.get(), &db::BackgroundWorker::finished, this, &SqlConsoleController::finished);
    connect(m_worker.get(), &db::BackgroundWorker::message, this,
            &SqlConsoleController::workerMessage);
}

void SqlConsoleController::RefreshQueryList()
{
    m_list = scanQueryFolder(m_settings.queriesPath, QStringLiteral("sql"),
                             m_settings.officialPrefix, false);
    // The scan delivers rows in file-name order, and a stable sort keeps that order among queries
    // of the same name.
    std::stable_sort(m_list.begin(), m_list.end(),
                     [](const QueryListRow &a, const QueryListRow &b) {
                         return a.name.localeAwareCompare(b.name) < 0;
                     });
    emit listChanged();
}

void SqlConsoleController::LoadQueryFile(const QString &fileName)
{
    const QString path = QFileInfo(fileName).isAbsolute()
                             ? fileName
                             : QDir(m_settings.queriesPath).filePath(fileName);
    // Loaded into a local object first: if the file cannot be read and this throws, the current
    // query and its text remain.
    TqorvRequete requete;
    requete.LoadFromFile(path);
    m_requete = requete;
    m_sql = TqorvRequete::editorText(m_requete.FQuery);
    emit loaded();
}

void SqlConsoleController::clear()
{
    m_requete.Clear();
    m_sql.clear();
    emit loaded();
}

void SqlConsoleController::setStatus(const QString &rows, const QString &elapsed,
                                     const QString &message)
{
    m_rowsText = rows;
    m_elapsedText = elapsed;
    m_message = message;
    emit statusChanged();
}

void SqlConsoleController::setResults(grid::ResultRowSource *rows)
{
    // The old rows outlive the signal, so whoever shows them can switch to the new source first.
    // deleteLater then puts off the deletion until control is back in the event loop.
    grid::ResultRowSource *old = m_results;
    m_results = rows;
    emit resultsChanged();
    if (old)
        old->deleteLater();
}

bool SqlConsoleController::startJob(Job job,
                                    const std::function<db::JobOutcome(db::JobContext &)> &work)
{
    if (isBusy())
        return false;
    m_interrupted = false;
    if (!m_worker->start(work))
        return false;
    // Set only once the worker has accepted the work, so that a refused start leaves no job
    // recorded.
    m_job = job;
    emit busyChanged(true);
    return true;
}

// True means that the query was started, not that it succeeded; the result comes through
// `finished`. Parameters are asked for and checked first, so a cancelled prompt or a wrong
// parameter never reaches the worker.
bool SqlConsoleController::execute()
{
    if (isBusy() || m_sql.trimmed().isEmpty())
        return false;
    m_clock.start();
    db::Query query(m_sql);
    try {
        if (!m_requete.FParams.isEmpty()) {
            TLookupList lookups;
            for (const TSQLParam &param : std::as_const(m_requete.FParams)) {
                // Only types beginning with "lu_" have a lookup, and parameters sharing a type
                // share one: two of type "lu_x" add a single entry.
                if (!param.typ.startsWith(QLatin1String("lu_")) || lookups.findByName(param.typ))
                    continue;
                const QString sql = m_lookupQuery ? m_lookupQuery(param.typ) : QString();
                // A type for which no SQL is supplied is left out of the list, and the prompt
                // still runs.
                if (!sql.isEmpty())
                    lookups.add({param.typ, param.typ, sql});
            }
            // The prompt receives the query to fill in. Without a prompt, or when it declines,
            // nothing starts and the status stays as it was.
            if (!m_paramsPrompt || !m_paramsPrompt(m_requete.FParams, lookups, query))
                return false;
        }
        query.prepare(); // a parameter the text does not know stops here
    } catch (const db::DbError &error) {
        // The server's own text is preferred; errors raised before reaching the server have none,
        // and then the general message is shown.
        setStatus(rsError, QString(),
                  error.serverText().isEmpty() ? error.message() : error.serverText());
        return false;
    }
    // Remembered only after `prepare` has passed, so a query that fails there does not replace the
    // last one.
    m_lastQuery = query;
    setStatus(rsRunning, QString(), QString());
    return startJob(Job::Query, [query](db::JobContext &context) {
        return db::BackgroundWorker::runStatement(context.connection(), query);
    });
}

bool SqlConsoleController::executeScript()
{
    if (isBusy() || m_sql.trimmed().isEmpty())
        return false;
    m_clock.start();
    m_log.clear();
    emit logChanged();
    setStatus(rsRunning, QString(), QString());
    // The job works on a copy, so editing the text while the script runs changes nothing in it.
    const QString text = m_sql;
    return startJob(Job::Script, [text](db::JobContext &context) {
        db::JobOutcome outcome;
        db::ScriptRunner runner(context.connection());
        int done = 0;
        int nextLine = 0;
        // The text is split here as well because the callback receives only the current statement,
        // while the stop message needs the line of the next one. This relies on the runner's
        // indexes following the same split.
        const std::vector<db::ScriptStatement> statements = db::Script::split(text);
        runner.setStatementResult([&](const db::ScriptStatement &statement, int index,
                                      db::Result &result) {
            done = index + 1;
            nextLine =
                size_t(index + 1) < statements.size() ? statements[size_t(index + 1)].line : 0;
            const bool rows = result.handle() && PQresultStatus(result.handle()) == PGRES_TUPLES_OK;
            const QString tag = commandStatus(result);
            context.message(LogMessage,
                            rows ? fill(rsLogRows, {QString::number(statement.line), tag,
                                                    QString::number(result.rowCount())})
                                 : fill(rsLogLine, {QString::number(statement.line), tag}));
            if (rows) {
                // Each statement that returns rows replaces the result of the one before, so the
                // last set is what the console shows. The move must come after the tag and the row
                // count have been read from `result`.
                outcome.result = std::move(result);
                outcome.kind = db::JobOutcome::Kind::Rows;
            }
            // A stop asked for during the last statement is ignored here, since nothing is left to
            // hold back. Otherwise the exception leaves `run` and is caught below, with the
            // statements already run still in the log.
            if (context.stopRequested() && nextLine > 0)
                throw ScriptStopped{nextLine};
        });
        try {
            runner.run(text);
        } catch (const db::ScriptError &error) {
            // The log keeps one line per statement: the server's message and its detail.
            QString server = error.message();
            if (!error.detail().isEmpty())
                server += QStringLiteral(" (") + error.detail() + QLatin1Char(')');
            const QString line = fill(rsLogError, {QString::number(error.line()), server});
            context.message(LogMessage, line);
            // 57014 is PostgreSQL's SQLSTATE for a cancelled query, so an interruption in
            // mid-statement is shown as such and not as an error.
            outcome.kind = error.sqlState() == QLatin1String("57014")
                               ? db::JobOutcome::Kind::Cancelled
                               : db::JobOutcome::Kind::Error;
            outcome.error = line;
            outcome.sqlState = error.sqlState();
        } catch (const ScriptStopped &stopped) {
            const QString line = fill(rsLogStopped, {QString::number(stopped.line)});
            context.message(LogMessage, line);
            outcome.kind = db::JobOutcome::Kind::Cancelled;
            outcome.error = line;
        }
        // For a script this field carries the number of statements completed, which `finished`
        // puts into the "%d instruction(s)" text.
        outcome.affectedRows = done;
        return outcome;
    });
}

void SqlConsoleController::interrupt()
{
    if (!isBusy())
        return;
    // This only asks for the stop. The job counts as running until its outcome reaches `finished`.
    m_interrupted = true;
    m_worker->cancel();
}

bool SqlConsoleController::waitIdle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Events are processed during the wait because the end of the job arrives as a signal from the
    // worker. User events are handled too, so other slots of the program may run before this
    // returns.
    while (isBusy() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return !isBusy();
}

bool SqlConsoleController::beginTransaction()
{
    if (!canBegin())
        return false;
    m_clock.start();
    setStatus(rsRunning, QString(), QString());
    // `m_transaction` is not touched here: `finished` takes the new state from the outcome, as it
    // does after a BEGIN typed in the console.
    return startJob(Job::Transaction, [](db::JobContext &context) {
        return db::BackgroundWorker::runStatement(context.connection(), db::Query("BEGIN"));
    });
}

bool SqlConsoleController::commit()
{
    if (!canEnd())
        return false;
    m_clock.start();
    setStatus(rsRunning, QString(), QString());
    return startJob(Job::Transaction, [](db::JobContext &context) {
        return db::BackgroundWorker::runStatement(context.connection(), db::Query("COMMIT"));
    });
}

bool SqlConsoleController::rollback()
{
    if (!canEnd())
        return false;
    m_clock.start();
    setStatus(rsRunning, QString(), QString());
    return startJob(Job::Transaction, [](db::JobContext &context) {
        return db::BackgroundWorker::runStatement(context.connection(), db::Query("ROLLBACK"));
    });
}

bool SqlConsoleController::endTransactionAndWait(bool commitIt)
{
    if (!(commitIt ? commit() : rollback()))
        return false;
    waitIdle();
    // The outcome itself is gone by now, so the answer is read from what `finished` left behind:
    // the transaction state and the error text in the rows field.
    return m_transaction == TransactionState::None && m_rowsText != QString(rsError);
}

bool SqlConsoleController::confirmClose()
{
    // The job must end first, because the transaction state is brought up to date only when its
    // outcome arrives.
    if (isBusy()) {
        interrupt();
        waitIdle();
    }
    if (m_transaction == TransactionState::None)
        return true;
    switch (Notifier::current().confirm(rsTransactionQuestion, ConfirmButtons::YesNoCancel,
                                        ConfirmStyle::Confirmation, rsTransactionTitle)) {
    case ConfirmResult::Yes:
        if (endTransactionAndWait(true))
            return true;
        // A commit the server refused leaves the transaction ended or failed: say so and stay.
        Notifier::current().showError(m_message);
        return false;
    case ConfirmResult::No:
        // Closing goes ahead only if the rollback ended the transaction; otherwise the console
        // stays open.
        return endTransactionAndWait(false);
    case ConfirmResult::Cancel:
        return false;
    }
    return false;
}

QString SqlConsoleController::fieldTypeName(const QString &udtName, int length)
{
    // A length of 0 means that none was declared: varchar with 40 gives "String(40)", varchar with
    // 0 gives "Memo".
    const auto sized = [length](const char *name) {
        return length > 0 ? QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(length)
                          : QStringLiteral("Memo");
    };
    if (udtName == QLatin1String("varchar"))
        return sized("String");
    if (udtName == QLatin1String("bpchar"))
        return sized("FixedChar");
    static const QHash<QString, QString> names = {
        {QStringLiteral("text"), QStringLiteral("Memo")},
        {QStringLiteral("name"), QStringLiteral("String(63)")},
        {QStringLiteral("int2"), QStringLiteral("SmallInt")},
        {QStringLiteral("int4"), QStringLiteral("Integer")},
        {QStringLiteral("oid"), QStringLiteral("Integer")},
        {QStringLiteral("int8"), QStringLiteral("LargeInt")},
        {QStringLiteral("bool"), QStringLiteral("Boolean")},
        {QStringLiteral("float4"), QStringLiteral("Float")},
        {QStringLiteral("float8"), QStringLiteral("Float")},
        {QStringLiteral("numeric"), QStringLiteral("Float")},
        {QStringLiteral("money"), QStringLiteral("Currency")},
        {QStringLiteral("date"), QStringLiteral("Date")},
        {QStringLiteral("time"), QStringLiteral("Time")},
        {QStringLiteral("timestamp"), QStringLiteral("DateTime")},
        {QStringLiteral("timestamptz"), QStringLiteral("DateTime")},
        {QStringLiteral("bytea"), QStringLiteral("Blob")},
        {QStringLiteral("uuid"), QStringLiteral("Guid")},
    };
    // Types outside the table, such as jsonb, are shown as "Unknown".
    return names.value(udtName, QStringLiteral("Unknown"));
}

bool SqlConsoleController::fillTables()
{
    if (isBusy())
        return false;
    // The running status is about to overwrite the rows text, which still describes the displayed
    // result; `finished` puts it back after a successful fill.
    m_rowsBeforeTables = m_rowsText;
    m_clock.start();
    setStatus(rsRunning, QString(), QString());
    // The list is shared between the job, which fills it, and `m_pendingTables`, from which
    // `finished` copies it once the job is over. The controller does not read it in between.
    auto tables = std::make_shared<QList<TableInfo>>();
    m_pendingTables = tables;
    return startJob(Job::Tables, [tables](db::JobContext &context) {
        // In the query below, PostgreSQL stores the length of varchar and bpchar plus 4 in
        // atttypmod: 44 means 40 characters, and -1 (no length) gives 0. Tables of the first
        // schema named in myvars.schema, or of the current schema when that is empty, appear
        // without a schema prefix.
        db::Connection &connection = context.connection();
        // Every table and view outside the system schemas with its columns, in one query.
        const db::Result rows = connection.exec(QStringLiteral(
            "WITH product AS (SELECT coalesce(nullif(trim(split_part("
            "current_setting('myvars.schema', true), ',', 1)), ''), current_schema()) AS s) "
            "SELECT n.nspname, c.relname, "
            "CASE WHEN n.nspname = (SELECT s FROM product) THEN c.relname "
            "ELSE n.nspname || '.' || c.relname END AS shown, "
            "a.attname, t.typname, "
            "CASE WHEN t.typname IN ('varchar', 'bpchar') AND a.atttypmod > 4 "
            "THEN a.atttypmod - 4 ELSE 0 END AS len "
            "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
            "LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 "
            "AND NOT a.attisdropped "
            "LEFT JOIN pg_type t ON t.oid = a.atttypid "
            "WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') "
            "AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
            "AND n.nspname NOT LIKE 'pg\\_%' "
            "ORDER BY 3, n.nspname, c.relname, a.attnum"));
        QList<QPair<QString, QString>> names; // schema, table
        for (int r = 0; r < rows.rowCount(); ++r) {
            // There is one row per column, sorted by the shown name, so a change of name starts a
            // new table. `names` grows in the same step and keeps the real schema and table name
            // at the same index.
            if (tables->isEmpty() || tables->last().name != rows.text(r, 2)) {
                tables->append(TableInfo{rows.text(r, 2), 0, {}});
                names.append({rows.text(r, 0), rows.text(r, 1)});
            }
            // The outer join gives a table without columns one row with a null column name; the
            // table is kept with an empty list.
            if (!rows.isNull(r, 3))
                tables->last().columns.append(
                    {rows.text(r, 3), fieldTypeName(rows.text(r, 4), rows.toInt(r, 5))});
        }
        db::JobOutcome outcome;
        for (int i = 0; i < tables->size(); ++i) {
            if (context.stopRequested()) {
                // Tables from `i` on have no count yet and would show 0, so only those already
                // counted stay.
                tables->erase(tables->begin() + i, tables->end());
                outcome.kind = db::JobOutcome::Kind::Cancelled;
                return outcome;
            }
            TableInfo &table = (*tables)[i];
            context.message(TableMessage, table.name);
            // Identifiers cannot be bound: the schema and the name are quoted.
            const QString count =
                QStringLiteral("SELECT count(*) FROM %1.%2")
                    .arg(db::quoteIdentifier(names[i].first), db::quoteIdentifier(names[i].second));
            try {
                table.count = connection.exec(count).toInt64(0, 0);
            } catch (const db::DbError &error) {
                // The fill stops at that table; those before stay.
                outcome.kind = db::JobOutcome::Kind::Error;
                outcome.error = fill(rsTablesFailed, {table.name, error.serverText().isEmpty()
                                                                      ? error.message()
                                                                      : error.serverText()});
                // The failed table goes too, as its count was never obtained.
                tables->erase(tables->begin() + i, tables->end());
                return outcome;
            }
        }
        outcome.affectedRows = tables->size();
        return outcome;
    });
}

void SqlConsoleController::workerMessage(int id, const QString &text)
{
    if (id == LogMessage) {
        m_log.append(text);
        emit logChanged();
    } else if (id == TableMessage) {
        // The table's name goes into the message part while the other two parts are passed back
        // unchanged, so progress does not disturb them.
        setStatus(m_rowsText, m_elapsedText, text);
    }
}

void SqlConsoleController::finished(const std::shared_ptr<db::JobOutcome> &outcome)
{
    // Copied and cleared before any signal is emitted, so a slot called from here finds no job
    // recorded.
    const Job job = m_job;
    m_job = Job::None;
    // The clock counts milliseconds: 1250 is shown as 1.25 seconds.
    const QString seconds =
        FormatFloat(QStringLiteral("0.00"), double(m_clock.elapsed()) / 1000.0) +
        QStringLiteral(" s");
    const bool failed = outcome->kind == db::JobOutcome::Kind::Error;
    const bool cancelled = outcome->kind == db::JobOutcome::Kind::Cancelled;
    if (job == Job::Tables) {
        // Taken over after a failure or an interruption as well: the job has already cut the list
        // down to the tables it counted.
        m_tables = m_pendingTables ? *m_pendingTables : QList<TableInfo>();
        m_pendingTables.reset();
        emit tablesChanged();
        if (failed || cancelled)
            setStatus(failed ? QString(rsError) : QString(rsInterrupted), seconds, outcome->error);
        else
            setStatus(m_rowsBeforeTables, seconds, QString());
    } else if (failed || cancelled) {
        setStatus(cancelled ? QString(rsInterrupted) : QString(rsError), seconds, outcome->error);
        // A script that stopped midway may already have returned rows; the last set is still
        // shown, beside the error.
        if (job == Job::Script && outcome->result.isValid())
            setResults(new grid::ResultRowSource(std::move(outcome->result), this));
    } else if (job == Job::Script) {
        // A script without any row set leaves the previous results on display.
        if (outcome->kind == db::JobOutcome::Kind::Rows)
            setResults(new grid::ResultRowSource(std::move(outcome->result), this));
        setStatus(fill(rsStatements, {QString::number(outcome->affectedRows)}), seconds,
                  rsScriptDone);
    } else if (outcome->kind == db::JobOutcome::Kind::Rows) {
        // Read before the move below, which takes the rows out of the outcome.
        const int rows = outcome->result.rowCount();
        setResults(new grid::ResultRowSource(std::move(outcome->result), this));
        setStatus(fill(rsRows, {QString::number(rows)}), seconds, QString());
    } else {
        // A command: its tag (with the rows it changed) tells what it did.
        setStatus(commandStatus(outcome->result), seconds, QString());
    }
    // Checked after every kind of job, failed ones included, since a typed statement or an error
    // can change the transaction as well as the three transaction actions.
    if (m_transaction != outcome->transaction) {
        m_transaction = outcome->transaction;
        emit transactionChanged(m_transaction);
    }
    // Emitted last, so that listeners find the results, the status and the transaction state
    // already up to date.
    emit busyChanged(false);
}
