#pragma once

#include "queries/querylist.h"
#include "queries/tqorvrequete.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace db {
class BackgroundWorker;
class JobContext;
struct JobOutcome;
} // namespace db

namespace grid {
class ResultRowSource;
}

class TLookupList;

// The SQL console without its widgets. It runs on a connection of its own (the shared
// connection's parameters and session set-up, application name "PGSqlQuery") through a
// background worker, so that the user's transactions, temporary tables and long queries
// never touch the other windows' work. What a statement may do is the server role's
// business: no text is parsed to refuse or classify it; a row result is told from a command
// by the result's status.
//
// It reads query files through the editor's model (TqorvRequete), runs one statement with its
// bound parameters or a whole script statement by statement (one log line per statement),
// interrupts, opens, commits and rolls back the user's transaction (its state read from the
// server after every statement), and lists the tables with their row counts and columns.
class SqlConsoleController : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        QString officialPrefix;
        QString singleQueryFileName;
        QString queriesPath; // the Requetes folder
        QString storageGroup;
    };
    // The lookup's SQL for a parameter type "lu_..." (columns id and nom), empty when none.
    using LookupQuery = std::function<QString(const QString &lookupFieldName)>;
    // Asks the parameters and binds them into the query; false when the user cancels.
    using ParamsPrompt =
        std::function<bool(QList<TSQLParam> &params, const TLookupList &lookups, db::Query &query)>;
    enum class Job { None, Query, Script, Transaction, Tables };
    using TransactionState = db::Connection::TransactionState;

    struct TableColumn
    {
        QString name;
        QString type; // "String(50)", "Integer", ...
    };
    struct TableInfo
    {
        QString name; // schema-qualified outside the product's schema
        qint64 count = 0;
        QList<TableColumn> columns;
    };

    // Throws QueryFileError when a single query file is named and missing from the folder.
    SqlConsoleController(db::Connection &shared, Settings settings, LookupQuery lookupQuery,
                         QObject *parent = nullptr);
    ~SqlConsoleController() override;

    const Settings &settings() const { return m_settings; }
    db::Connection &sharedConnection() { return m_shared; }
    bool isSingleQuery() const { return !m_settings.singleQueryFileName.isEmpty(); }

    // --- Query files
    void RefreshQueryList();
    const QList<QueryListRow> &queryList() const { return m_list; }
    // Reads a file of the query folder (a bare name) or a path; the editor's text, the title
    // and the parameters and columns follow it. Errors reach the caller (QueryFileError).
    void LoadQueryFile(const QString &fileName);
    // "Effacer": no text, no parameters, no columns.
    void clear();
    const TqorvRequete &requete() const { return m_requete; }
    QList<TSQLParam> &SQLparams() { return m_requete.FParams; }
    const QList<TSQLColumn> &SQLcolumns() const { return m_requete.FColumns; }
    QString title() const { return m_requete.FName; }
    QString subTitle() const { return m_requete.FDescription; }
    QString sqlText() const { return m_sql; }
    void setSqlText(const QString &sql) { m_sql = sql; }

    // --- Running
    void setParamsPrompt(ParamsPrompt prompt) { m_paramsPrompt = std::move(prompt); }
    // "Exécuter": the editor's text as one statement with its parameters. False when nothing
    // started (busy, empty text, the dialog cancelled, an error before the start: "*erreur*").
    bool execute();
    // "Exécuter comme script": the text statement by statement, each logged.
    bool executeScript();
    void interrupt();
    bool isBusy() const { return m_job != Job::None; }
    Job job() const { return m_job; }
    // Waits (processing events) until the running job ends; false on time-out.
    bool waitIdle(int timeoutMs = 60000);

    // --- The user's transaction
    bool beginTransaction();
    bool commit();
    bool rollback();
    TransactionState transactionState() const { return m_transaction; }
    bool canBegin() const { return !isBusy() && m_transaction == TransactionState::None; }
    bool canEnd() const { return !isBusy() && m_transaction != TransactionState::None; }
    // Closing: with a transaction open, asks whether to commit it (Yes), roll it back (No) or
    // stay (Cancel) and ends it as chosen; false when the window must stay open. A running
    // job is interrupted first.
    bool confirmClose();

    // --- Tables panel
    bool fillTables();
    const QList<TableInfo> &tables() const { return m_tables; }
    // The data-access layer's name of a column type, with the size of the text types.
    static QString fieldTypeName(const QString &udtName, int length);

    // --- Status bar: panel 0 (rows or state), 1 (seconds), 2 (message).
    QString rowsText() const { return m_rowsText; }
    QString elapsedText() const { return m_elapsedText; }
    QString message() const { return m_message; }
    // The script's log, one line per statement.
    const QStringList &log() const { return m_log; }
    // The rows of the last row result (nullptr when none).
    grid::ResultRowSource *results() const { return m_results; }
    // The statement of the last "Exécuter", with its bound values.
    const db::Query &lastQuery() const { return m_lastQuery; }

signals:
    void listChanged();
    void loaded();
    void busyChanged(bool busy);
    void statusChanged();
    void logChanged();
    void resultsChanged();
    void transactionChanged(db::Connection::TransactionState state);
    void tablesChanged();

private:
    bool startJob(Job job, const std::function<db::JobOutcome(db::JobContext &)> &work);
    void finished(const std::shared_ptr<db::JobOutcome> &outcome);
    void workerMessage(int id, const QString &text);
    void setStatus(const QString &rows, const QString &elapsed, const QString &message);
    void setResults(grid::ResultRowSource *rows);
    void makeWorker();
    bool endTransactionAndWait(bool commit);

    db::Connection &m_shared;
    Settings m_settings;
    LookupQuery m_lookupQuery;
    ParamsPrompt m_paramsPrompt;
    TqorvRequete m_requete;
    QList<QueryListRow> m_list;
    QString m_sql;
    std::unique_ptr<db::BackgroundWorker> m_worker;
    Job m_job = Job::None;
    bool m_interrupted = false;
    QElapsedTimer m_clock;
    TransactionState m_transaction = TransactionState::None;
    QString m_rowsText, m_elapsedText, m_message;
    QString m_rowsBeforeTables; // panel 0 before the tables panel's fill
    QStringList m_log;
    grid::ResultRowSource *m_results = nullptr;
    db::Query m_lastQuery;
    std::shared_ptr<QList<TableInfo>> m_pendingTables;
    QList<TableInfo> m_tables;
};
