/*
 * Edits one SQL query at a time, saves it to a file and runs it on a background worker with a
 * session of its own. A query goes from its file into m_requete, then into m_edit, where the
 * controls change it; controlsToModel() takes it back before a save or a run. execute() starts the
 * worker, and finished() turns its outcome into a status line and result rows. From those rows and
 * the query kept in m_lastQuery, switchToModification() opens an editable dataset on the shared
 * connection, and leaveModification() closes it again.
 */
#include "queries/queryeditorcontroller.h"

#include "queries/queryfileerror.h"
#include "queries/sessioncopy.h"

#include "platform/db/backgroundworker.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/grid/datasetrowsource.h"
#include "platform/grid/resultrowsource.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QDir>
#include <QFileInfo>

#include <libpq-fe.h>

namespace {

// The texts below carry %s, filled by fill(), or %d, replaced where the text is used. A
// translation must keep these marks, or the value is silently left out of the message.
const ui::ResourceString rsMissingQuery("@qorvQueryEditor.MissingQuery",
                                        "Erreur: la requête %s n'existe pas");
const ui::ResourceString rsRedeclared("@qorvQueryEditor.Redeclared",
                                      "Lookup %s redeclared, ignored");
const ui::ResourceString rsModifiedTitle("@qorvQueryEditor.ModifiedTitle", "Requête modifiée");
const ui::ResourceString rsModifiedText(
    "@qorvQueryEditor.ModifiedText",
    "Attention, la requête a été modifiée. Voulez-vous l'enregistrer avant d'en créer une "
    "nouvelle ?");
const ui::ResourceString rsRunning("@qorvQueryEditor.Running", "Exécution...");
const ui::ResourceString rsResults("@qorvQueryEditor.Results", "%d résultat(s)");
const ui::ResourceString rsAffected("@qorvQueryEditor.Affected", "%s (%d ligne(s) affectée(s))");
const ui::ResourceString rsTooManyKeys("@qorvQueryEditor.TooManyKeys",
                                       "Vous avez %d keys déclarées, une seule autorisée");
const ui::ResourceString rsNoKey("@qorvQueryEditor.NoKey", "Aucun champ \"key\" déclaré");
const ui::ResourceString rsKeyMissing("@qorvQueryEditor.KeyMissing",
                                      "Le champ clé %s n'est pas dans le résultat");
const ui::ResourceString
    rsKeyNotBase("@qorvQueryEditor.KeyNotBase",
                 "Le champ clé %s ne vient pas directement d'une table : modification impossible");
const ui::ResourceString rsNothingEditable(
    "@qorvQueryEditor.NothingEditable",
    "Aucune colonne modifiable ne vient de la table %s : modification impossible");
const ui::ResourceString rsInteger("@qorvQueryEditor.TypeInt", "Entier");
const ui::ResourceString rsString("@qorvQueryEditor.TypeStr", "Chaîne");
const ui::ResourceString rsDate("@qorvQueryEditor.TypeDat", "Date");
const ui::ResourceString rsFloat("@qorvQueryEditor.TypeDbl", "Flottant");
const ui::ResourceString rsBoolean("@qorvQueryEditor.TypeBoo", "Booléen");

// Puts first in place of the first %s, then second in place of the next one. A text without %s
// comes back unchanged, and a second %s without a second value becomes empty.
QString fill(QString text, const QString &first, const QString &second = QString())
{
    const int at = text.indexOf(QLatin1String("%s"));
    if (at >= 0)
        text.replace(at, 2, first);
    const int next = text.indexOf(QLatin1String("%s"));
    if (next >= 0)
        text.replace(next, 2, second);
    return text;
}

// Only the last part of the path is searched for a dot, so a dotted folder doesn't count: with
// "sql", "v1.2/list" becomes "v1.2/list.sql", while "list.txt" stays as it is.
QString withExtension(const QString &name, const QString &extension)
{
    return QFileInfo(name).fileName().contains(QLatin1Char('.'))
               ? name
               : name + QLatin1Char('.') + extension;
}

QString elapsed(qint64 ms)
{
    // 75042 ms gives 1 minute, 75 % 60 = 15 seconds and 42 ms, shown as "01:15.042". Minutes
    // aren't wrapped into hours: from 100 minutes on, the first part grows to three digits.
    return QStringLiteral("%1:%2.%3")
        .arg(ms / 60000, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

} // namespace

QueryEditorController::QueryEditorController(db::Connection &connection, Settings settings,
                                             QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_settings(std::move(settings))
{
    // The single query is resolved and checked before the worker is made, so a missing file throws
    // without a connection being opened. "defects" is looked up as "defects.sql" in the queries
    // folder, and the setting then holds the full path.
    if (!m_settings.singleQueryFileName.isEmpty()) {
        QString name = m_settings.singleQueryFileName;
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".sql");
        const QString path = QDir(m_settings.queriesPath).filePath(name);
        if (!QFileInfo::exists(path))
            throw QueryFileError(fill(rsMissingQuery, name));
        m_settings.singleQueryFileName = path;
    }
    makeWorker();
    PrepareTypesCombo();
}

// Called by the constructor, and again by execute() once stop() has dropped the worker. A
// db::DbError passes through to the caller: the constructor lets it out, execute() shows it.
void QueryEditorController::makeWorker()
{
    m_worker =
        std::make_unique<db::BackgroundWorker>(m_connection.params(), sessionCopy(m_connection));
    connect(m_worker.get(), &db::BackgroundWorker::finished, this,
            &QueryEditorController::finished);
}

// The worker must end before the members are destroyed. The clock, the results and others declared
// after it would otherwise go first, while a job could still be running.
QueryEditorController::~QueryEditorController()
{
    stop();
}

void QueryEditorController::refreshList()
{
    m_list.clear();
    m_list = scanQueryFolder(m_settings.queriesPath, m_settings.defaultExtension,
                             m_settings.officialPrefix, m_settings.inEnglish);
    // When both settings name the same folder, a second scan would list each query twice. The
    // paths are cleaned first, so "/q/" and "/q" count as equal.
    if (QDir::cleanPath(m_settings.userPath) != QDir::cleanPath(m_settings.queriesPath))
        m_list += scanQueryFolder(m_settings.userPath, m_settings.defaultExtension,
                                  m_settings.officialPrefix, m_settings.inEnglish);
    // The sort is stable: queries with equal names keep the scan order, those of the queries
    // folder before those of the user's folder.
    std::stable_sort(m_list.begin(), m_list.end(), [](const ListRow &a, const ListRow &b) {
        return a.name.localeAwareCompare(b.name) < 0;
    });
    emit listChanged();
}

// Lookups are told apart by Atyp, the code a parameter stores as its type, and the first
// declaration wins. The type list doesn't follow by itself: PrepareTypesCombo() must be called
// afterwards to include the new lookup.
void QueryEditorController::AddLookup(const QString &Atyp, const QString &Aname,
                                      const QString &Asql)
{
    if (m_lookups.findByName(Atyp)) {
        Notifier::current().showMessage(fill(rsRedeclared, Atyp));
        return;
    }
    m_lookups.add({Aname, Atyp, Asql});
}

void QueryEditorController::PrepareTypesCombo()
{
    // The assignment drops the previous list, so repeated calls don't pile up entries. The five
    // built-in codes come first, then the lookups in their order of declaration.
    m_types = {{QStringLiteral("int"), rsInteger},
               {QStringLiteral("str"), rsString},
               {QStringLiteral("dat"), rsDate},
               {QStringLiteral("dbl"), rsFloat},
               {QStringLiteral("boo"), rsBoolean}};
    for (int i = 0; i < m_lookups.count(); ++i)
        m_types.append({m_lookups[i].typ, m_lookups[i].name});
    emit typesChanged();
}

// The two flags are kept apart, but the signal reports their union. If the SQL is already modified
// and a name changes too, isModified() stays true and nothing is emitted.
void QueryEditorController::setModified(bool sql, bool editors)
{
    const bool before = isModified();
    m_sqlModified = sql;
    m_editorsModified = editors;
    if (before != isModified())
        emit modifiedChanged(isModified());
}

void QueryEditorController::setSqlText(const QString &sql)
{
    // An editor that sends back the text it has just been given, as after a load, must not mark
    // the query modified.
    if (sql == m_edit.sql)
        return;
    m_edit.sql = sql;
    setModified(true, m_editorsModified);
}

void QueryEditorController::markEditorsModified()
{
    setModified(m_sqlModified, true);
}

// QueryFileError passes through to the caller. The controls are refilled only when the read
// succeeded, and this method doesn't ask about unsaved changes; chooseQuery() does that first.
void QueryEditorController::LoadQuery(const QString &AFileName)
{
    m_requete.LoadFromFile(AFileName);
    modelToControls();
}

void QueryEditorController::modelToControls()
{
    m_edit.fileName = m_requete.FFileName;
    m_edit.name = m_requete.FName;
    m_edit.nameEn = m_requete.FName_EN;
    m_edit.desc = m_requete.FDescription;
    m_edit.descEn = m_requete.FDescription_EN;
    m_edit.category = m_requete.FCategory;
    m_edit.categoryEn = m_requete.FCategory_EN;
    m_edit.sql = TqorvRequete::editorText(m_requete.FQuery);
    m_edit.params.clear();
    for (const TSQLParam &param : m_requete.FParams) {
        m_edit.params.append(
            {param.name, param.typ, param.libelle,
             param.defaultValue.isNullOrEmpty() ? QString() : param.defaultValue.toString()});
    }
    m_edit.fields = m_requete.FColumns;
    // The flags are cleared before loaded() goes out, so its receivers already see an unmodified
    // query.
    setModified(false, false);
    emit loaded();
}

void QueryEditorController::controlsToModel()
{
    m_requete.FFileName = m_edit.fileName;
    m_requete.FName = m_edit.name;
    m_requete.FName_EN = m_edit.nameEn;
    m_requete.FDescription = m_edit.desc;
    m_requete.FDescription_EN = m_edit.descEn;
    m_requete.FCategory = m_edit.category;
    m_requete.FCategory_EN = m_edit.categoryEn;
    m_requete.FQuery = TqorvRequete::editorText(m_edit.sql);
    // A row holds its default as text only, so the typed values are set aside by parameter name
    // before FParams is rebuilt. Without this, a numeric default would come back as a string after
    // a save or a run.
    QHash<QString, Variant> remembered;
    for (const TSQLParam &param : m_requete.FParams) {
        if (!param.defaultValue.isNull())
            remembered.insert(param.name, param.defaultValue);
    }
    m_requete.FParams.clear();
    for (const ParamRow &row : m_edit.params) {
        TSQLParam param;
        param.name = row.name;
        param.typ = row.type;
        param.libelle = row.label;
        if (remembered.contains(row.name))
            param.defaultValue = remembered.value(row.name);
        else
            param.defaultValue =
                row.defaultText.isEmpty() ? Variant::null() : Variant(row.defaultText);
        m_requete.FParams.append(param);
    }
    m_requete.FColumns = m_edit.fields;
}

// With queries in "/opt/q" and the user's folder "/home/u/q", both "a.sql" and "/opt/q/a.sql" go
// to "/home/u/q/a.sql", while "/tmp/a.sql" stays. Without a user folder, a bare name goes to the
// queries folder and other paths are kept.
QString QueryEditorController::saveTarget(const QString &fileName) const
{
    const QFileInfo info(fileName);
    const bool bare = !fileName.contains(QLatin1Char('/'));
    const QString folder =
        m_settings.userPath.isEmpty() ? m_settings.queriesPath : m_settings.userPath;
    if (bare)
        return QDir(folder).filePath(fileName);
    if (!m_settings.userPath.isEmpty() &&
        QDir::cleanPath(info.absolutePath()) ==
            QDir::cleanPath(QFileInfo(m_settings.queriesPath).absoluteFilePath()))
        return QDir(m_settings.userPath).filePath(info.fileName());
    return fileName;
}

// A missing prompt counts as giving up. If the write throws, the modified flags stay set, which
// lets confirmDiscard() keep the query open.
bool QueryEditorController::save(const NamePrompt &askName)
{
    if (m_edit.fileName.trimmed().isEmpty()) {
        const QString chosen = askName ? askName(QString()) : QString();
        if (chosen.trimmed().isEmpty())
            return false;
        m_edit.fileName = withExtension(chosen.trimmed(), m_settings.defaultExtension);
    }
    controlsToModel();
    m_requete.FFileName = withExtension(m_requete.FFileName, m_settings.defaultExtension);
    const QString target = saveTarget(m_requete.FFileName);
    QDir().mkpath(QFileInfo(target).absolutePath());
    m_requete.SaveToFile(target);
    // The path really written becomes the query's file name, so after a shipped query was saved to
    // the user's folder, the next save goes to that copy. modelToControls() then brings the name
    // back into m_edit.
    m_requete.FFileName = target;
    modelToControls();
    refreshList();
    setModified(false, false);
    return true;
}

// True means the current query may be replaced: it was unmodified, has been saved, or the user
// gave it up. A cancelled name prompt or a failed save returns false, so the text isn't lost.
bool QueryEditorController::confirmDiscard(const NamePrompt &askName)
{
    if (!isModified())
        return true;
    switch (Notifier::current().confirm(rsModifiedText, ConfirmButtons::YesNoCancel,
                                        ConfirmStyle::Confirmation, rsModifiedTitle)) {
    case ConfirmResult::Cancel:
        return false;
    case ConfirmResult::Yes:
        try {
            return save(askName);
        } catch (const QueryFileError &error) {
            Notifier::current().showError(error.message());
            return false;
        }
    case ConfirmResult::No:
        return true;
    }
    return false;
}

bool QueryEditorController::newQuery(const NamePrompt &askName)
{
    if (!confirmDiscard(askName))
        return false;
    m_requete.Clear();
    modelToControls();
    return true;
}

bool QueryEditorController::chooseQuery(const QString &fileName, const NamePrompt &askName)
{
    // The question comes before the load, because LoadQuery() overwrites both the model and the
    // controls.
    if (!confirmDiscard(askName))
        return false;
    try {
        LoadQuery(fileName);
    } catch (const QueryFileError &error) {
        Notifier::current().showError(error.message());
        return false;
    }
    return true;
}

void QueryEditorController::setStatus(const QString &status)
{
    m_status = status;
    emit statusChanged(status);
}

bool QueryEditorController::execute()
{
    if (m_executing || m_edit.sql.trimmed().isEmpty())
        return false;
    // The modification mode ends with its pending edit written.
    if (!leaveModification())
        return false;
    // The run uses what the controls hold now, saved or not. This also refreshes the column
    // descriptions that switchToModification() reads later.
    controlsToModel();
    db::Query query(m_requete.FQuery);
    try {
        // A query with parameters can't run without a prompt, which binds the values into query.
        // At this point the previous results are still in place, so a cancelled dialog loses
        // nothing.
        if (!m_requete.FParams.isEmpty()) {
            if (!m_paramsPrompt || !m_paramsPrompt(m_requete.FParams, m_lookups, query))
                return false;
        }
        query.prepare(); // a parameter missing from the SQL stops here, before the start
    } catch (const db::DbError &error) {
        Notifier::current().showError(error.message());
        return false;
    }
    try {
        // stop() leaves no worker behind, so the next run makes a new one.
        if (!m_worker)
            makeWorker();
    } catch (const db::DbError &error) {
        Notifier::current().showError(error.message());
        return false;
    }
    m_executing = true;
    // 0 stands for success, 1 for an error and 2 for an interruption. The value is reset here,
    // since finished() builds results only while it is 0.
    m_finalResult = 0;
    m_calculationError.clear();
    m_clock.start();
    m_lastElapsed = 0;
    // Keeps the query with its bound values, so modification mode can read the same rows again
    // without asking the parameters a second time.
    m_lastQuery = query;
    // The pointer is cleared and announced before the old rows go, so that a view can let go of
    // them first. deleteLater() keeps them alive until control returns to the event loop.
    if (m_results) {
        grid::ResultRowSource *old = m_results;
        m_results = nullptr;
        emit resultsChanged();
        old->deleteLater();
    }
    setStatus(rsRunning);
    emit executingChanged(true);
    // When the worker refuses the job, no outcome will arrive to end the run, so the flag is taken
    // back here.
    if (!m_worker->start(query)) {
        m_executing = false;
        emit executingChanged(false);
        return false;
    }
    return true;
}

void QueryEditorController::interrupt()
{
    if (!m_executing)
        return;
    // Set before the cancel, so that finished() finds 2 and doesn't turn the interruption into an
    // ordinary error.
    m_finalResult = 2;
    m_worker->cancel();
}

// Drops the worker as well as the job, unlike interrupt(), which keeps it for the next run.
// Calling it twice does no harm, as the second call finds no worker.
void QueryEditorController::stop()
{
    if (!m_worker)
        return;
    if (m_executing)
        m_finalResult = 2;
    m_worker.reset(); // cancels and joins
    m_executing = false;
}

QString QueryEditorController::elapsedText() const
{
    return elapsed(m_executing && m_clock.isValid() ? m_clock.elapsed() : m_lastElapsed);
}

void QueryEditorController::finished(const std::shared_ptr<db::JobOutcome> &outcome)
{
    m_lastElapsed = m_clock.elapsed();
    if (outcome->kind == db::JobOutcome::Kind::Error ||
        outcome->kind == db::JobOutcome::Kind::Cancelled) {
        // An interruption has already set 2 and keeps it; other failures become 1.
        if (m_finalResult == 0)
            m_finalResult = 1;
        m_calculationError = outcome->error;
    }
    // Rows that arrive although the user interrupted aren't shown: the value is then 2, and
    // m_results stays null as execute() left it.
    if (m_finalResult == 0) {
        if (outcome->kind == db::JobOutcome::Kind::Rows) {
            const int rows = outcome->result.rowCount();
            setStatus(rows == 0
                          ? m_calculationError
                          : QString(rsResults).replace(QLatin1String("%d"), QString::number(rows)));
            // The rows are moved out of the outcome, not copied, so the row count has to be read
            // before this. The source is a child of the controller.
            m_results = new grid::ResultRowSource(std::move(outcome->result), this);
        } else {
            // A negative count is shown as 0.
            setStatus(fill(rsAffected, m_calculationError)
                          .replace(QLatin1String("%d"),
                                   QString::number(std::max<qint64>(0, outcome->affectedRows))));
        }
    } else {
        setStatus(m_calculationError);
    }
    // Cleared before the signals, so a receiver that asks isExecuting() or starts another run
    // isn't turned away.
    m_executing = false;
    emit resultsChanged();
    emit executingChanged(false);
}

// m_results stays alive during modification mode, so leaving the mode shows the earlier result
// without running the query again.
grid::RowSource *QueryEditorController::shownRows() const
{
    if (m_editRows)
        return m_editRows;
    return m_results;
}

bool QueryEditorController::leaveModification()
{
    if (!m_editRows)
        return true;
    // A pending edit is written first; one the server refuses keeps the mode.
    if (m_dataset->state() == db::Dataset::State::Edit ||
        m_dataset->state() == db::Dataset::State::Insert) {
        try {
            m_dataset->post();
        } catch (const db::DbError &error) {
            Notifier::current().showError(error.message());
            return false;
        }
    }
    // The members are cleared and the change is announced while the old rows still exist, so a
    // view can switch to shownRows(). The rows are deleted before the dataset they read from.
    grid::DatasetRowSource *rows = m_editRows;
    m_editRows = nullptr;
    m_editableFields.clear();
    m_updateTable.clear();
    emit resultsChanged();
    delete rows;
    m_dataset.reset();
    return true;
}

// The checks go from cheap to costly: the key declaration, the presence of a result, the key's
// origin, then the editable columns. Each refusal leaves the current display untouched.
bool QueryEditorController::switchToModification()
{
    int keys = 0;
    QString key;
    for (const TSQLColumn &column : std::as_const(m_requete.FColumns)) {
        if (column.iskey) {
            ++keys;
            key = column.name;
        }
    }
    Notifier &notifier = Notifier::current();
    if (keys > 1) {
        notifier.showMessage(
            QString(rsTooManyKeys).replace(QLatin1String("%d"), QString::number(keys)));
        return false;
    }
    if (keys == 0) {
        notifier.showMessage(rsNoKey);
        return false;
    }
    if (!m_results || isExecuting())
        return false;
    const db::Result &result = m_results->result();
    const int keyField = result.columnIndex(key);
    if (keyField < 0) {
        notifier.showMessage(fill(rsKeyMissing, key));
        return false;
    }
    // Where each field comes from, as the server described the result.
    PGresult *handle = result.handle();
    // libpq returns InvalidOid for a field that isn't a plain table column, such as count(*). The
    // catalogue is then not queried, base stays empty and the key is refused below.
    const Oid table = PQftable(handle, keyField);
    try {
        // The key's table and its columns, one row per column.
        db::Query describe(
            "SELECT a.attnum, a.attname::text, n.nspname::text, "
            "c.relname::text, c.relkind::text "
            "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
            "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 "
            "AND NOT a.attisdropped WHERE c.oid = CAST(:oid AS oid) ORDER BY a.attnum");
        describe.bind(QStringLiteral("oid"), qint64(table));
        const db::Result base = table == InvalidOid ? db::Result() : m_connection.exec(describe);
        QHash<int, QString> columns;
        for (int r = 0; r < base.rowCount(); ++r)
            columns.insert(base.toInt(r, 0), base.text(r, 1));
        // A field counts only under its real column name, since that name is what an update would
        // use. With "SELECT id, label AS title", title comes from the table but its column is
        // label, so it stays read-only.
        const auto fromTable = [&](int field) {
            if (PQftable(handle, field) != table || table == InvalidOid)
                return false;
            const QString column = columns.value(PQftablecol(handle, field));
            return !column.isEmpty() && column == result.columnName(field);
        };
        const QString kind = base.rowCount() > 0 ? base.text(0, 4) : QString();
        // Ordinary tables (r) and partitioned tables (p) are accepted; a key that comes from a
        // view (v) is refused.
        if (!fromTable(keyField) || (kind != QLatin1String("r") && kind != QLatin1String("p"))) {
            notifier.showMessage(fill(rsKeyNotBase, result.columnName(keyField)));
            return false;
        }
        const QString schema = base.text(0, 2);
        const QString name = base.text(0, 3);
        QStringList editable;
        QStringList readOnly;
        for (int field = 0; field < result.columnCount(); ++field) {
            const QString fieldName = result.columnName(field);
            const TSQLColumn *description = nullptr;
            for (const TSQLColumn &column : std::as_const(m_requete.FColumns)) {
                if (column.name.compare(fieldName, Qt::CaseInsensitive) == 0)
                    description = &column;
            }
            // A column without a description may be changed; a description can forbid it. The key
            // is always read-only, because it identifies the row to update.
            const bool wanted =
                field != keyField && (!description || description->allowModification);
            if (wanted && fromTable(field))
                editable << fieldName.toLower();
            else
                readOnly << fieldName;
        }
        if (editable.isEmpty()) {
            notifier.showMessage(fill(rsNothingEditable, schema + QLatin1Char('.') + name));
            return false;
        }
        // The new dataset is opened in a local variable first. If the server refuses it, the
        // exception leaves the members, and so the rows on display, as they were.
        auto dataset = std::make_unique<db::Dataset>(m_connection);
        dataset->query() = m_lastQuery;
        dataset->setUpdateTable(name, {result.columnName(keyField)}, schema);
        dataset->setReadOnlyFields(readOnly);
        dataset->open();
        leaveModification();
        m_dataset = std::move(dataset);
        m_editRows = new grid::DatasetRowSource(m_dataset.get(), this);
        m_editableFields = editable;
        m_updateTable = schema + QLatin1Char('.') + name;
    } catch (const db::DbError &error) {
        notifier.showError(error.message());
        return false;
    }
    emit resultsChanged();
    return true;
}
