#pragma once

#include "queries/querylist.h"
#include "queries/tlookuplist.h"
#include "queries/tqorvrequete.h"

#include "platform/db/query.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace db {
class BackgroundWorker;
class Connection;
struct JobOutcome;
} // namespace db

namespace db {
class Dataset;
}

namespace grid {
class DatasetRowSource;
class ResultRowSource;
class RowSource;
} // namespace grid

// The query editor without its widgets: the query list of the shipped folder and of the
// user's own, the query being edited and its modified state, saving, the parameter types,
// and the execution on a connection of its own with its status line.
class QueryEditorController : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        QString officialPrefix;
        QString singleQueryFileName;
        QString queriesPath; // the shipped, read-only folder
        QString userPath;    // the user's own folder, where new queries are saved
        QString defaultExtension = QStringLiteral("sql");
        bool inEnglish = false;
        // The settings group that keeps the window's size and position; empty: not kept.
        QString storageGroup;
    };
    using ListRow = QueryListRow;
    struct ParamRow
    {
        QString name;
        QString type;
        QString label;
        QString defaultText;
    };
    struct TypeRow
    {
        QString typ;
        QString name;
    };
    // What the editing controls hold.
    struct Edit
    {
        QString fileName;
        QString name, nameEn, desc, descEn, category, categoryEn;
        QString sql;
        QList<ParamRow> params;
        QList<TSQLColumn> fields;
    };
    // Asks the parameters and binds them into the query; false when the user cancels.
    using ParamsPrompt =
        std::function<bool(QList<TSQLParam> &params, const TLookupList &lookups, db::Query &query)>;
    // Asks a file name to save to (the current name proposed); empty when given up.
    using NamePrompt = std::function<QString(const QString &current)>;

    // Connects the window's own connection at once (errors reach the caller). Throws
    // QueryFileError when a single query file is named and missing.
    QueryEditorController(db::Connection &connection, Settings settings, QObject *parent = nullptr);
    ~QueryEditorController() override;

    const Settings &settings() const { return m_settings; }
    db::Connection &connection() { return m_connection; }
    TqorvRequete &requete() { return m_requete; }

    // --- Query list
    void refreshList();
    const QList<ListRow> &list() const { return m_list; }

    // --- Lookups and types
    void AddLookup(const QString &Atyp, const QString &Aname, const QString &Asql);
    const TLookupList &lookups() const { return m_lookups; }
    void PrepareTypesCombo();
    const QList<TypeRow> &types() const { return m_types; }

    // --- Editing
    void LoadQuery(const QString &AFileName);
    Edit &edit() { return m_edit; }
    // The SQL editor's text changed (by the user).
    void setSqlText(const QString &sql);
    // A name, parameter or column was changed.
    void markEditorsModified();
    bool isModified() const { return m_sqlModified || m_editorsModified; }
    void controlsToModel();
    void modelToControls();
    // Saves; asks a name when there is none. True when the file was written. Errors of the
    // file reach the caller.
    bool save(const NamePrompt &askName);
    // The file a name is written to: a bare name in the user's folder; a shipped file of the
    // query folder is never overwritten and goes to the user's folder under its name.
    QString saveTarget(const QString &fileName) const;
    // When modified, asks "Requête modifiée" first; false when the user keeps the query.
    bool confirmDiscard(const NamePrompt &askName);
    bool newQuery(const NamePrompt &askName);
    // Loads a query of the list, asking first when the current one is modified.
    bool chooseQuery(const QString &fileName, const NamePrompt &askName);

    // --- Execution
    void setParamsPrompt(ParamsPrompt prompt) { m_paramsPrompt = std::move(prompt); }
    // Runs the query; false when nothing started (running, blank SQL, dialog cancelled, an
    // error before the start, shown through the notifier).
    bool execute();
    void interrupt();
    bool isExecuting() const { return m_executing; }
    int finalResult() const { return m_finalResult; }
    QString status() const { return m_status; }
    // "mm:ss.zzz" since the start of the running execution (or of the last one).
    QString elapsedText() const;
    // The rows of the last successful query (nullptr when none).
    grid::ResultRowSource *results() const { return m_results; }
    db::BackgroundWorker *worker() const { return m_worker.get(); }
    // Cancels a running execution and waits for it to end.
    void stop();

    // --- Modification mode ("Basculer en mode modification")
    // Exactly one column description must be the key. The key and every column allowed to
    // change must come from one base table (the table and column libpq gives for each result
    // field, under the column's own name); columns of other tables and computed ones stay
    // read-only. The result is then read again as a dataset on the shared connection, whose
    // edits are written to that table by the key (quoted identifiers, bound values). False,
    // with the reason shown, when refused.
    bool switchToModification();
    // Back to the result as it was read, a pending edit written first; false, with the
    // server's refusal shown, when that edit cannot be written.
    bool leaveModification();
    bool isModifying() const { return m_editRows != nullptr; }
    // The rows the grid shows: the dataset's in modification mode, else the result's.
    grid::RowSource *shownRows() const;
    // The fields that may change in modification mode (lower case).
    const QStringList &editableFields() const { return m_editableFields; }
    // The base table that modification mode writes to ("schema.table").
    QString updateTable() const { return m_updateTable; }

signals:
    void listChanged();
    void typesChanged();
    void modifiedChanged(bool modified);
    void loaded();
    void executingChanged(bool executing);
    void statusChanged(const QString &status);
    void resultsChanged();

private:
    void makeWorker();
    void setModified(bool sql, bool editors);
    void setStatus(const QString &status);
    void finished(const std::shared_ptr<db::JobOutcome> &outcome);

    db::Connection &m_connection;
    Settings m_settings;
    TqorvRequete m_requete;
    TLookupList m_lookups;
    QList<TypeRow> m_types;
    QList<ListRow> m_list;
    Edit m_edit;
    bool m_sqlModified = false;
    bool m_editorsModified = false;
    ParamsPrompt m_paramsPrompt;
    std::unique_ptr<db::BackgroundWorker> m_worker;
    bool m_executing = false;
    int m_finalResult = 0;
    QString m_calculationError;
    QString m_status;
    QElapsedTimer m_clock;
    qint64 m_lastElapsed = 0;
    grid::ResultRowSource *m_results = nullptr;
    db::Query m_lastQuery;
    std::unique_ptr<db::Dataset> m_dataset;
    grid::DatasetRowSource *m_editRows = nullptr;
    QStringList m_editableFields;
    QString m_updateTable;
};
