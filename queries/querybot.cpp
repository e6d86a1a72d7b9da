/*
 * Loads a list of checks from an XML file, counts the defects of each on a background worker, and
 * runs the corrective actions attached to them. Setup() must come first, as it supplies the file,
 * the connection and the key value. test() then sends the queries to the worker, whose messages
 * update the checks by position, and testFinished() sorts them by defect count. Because of those
 * positions the list must not be replaced or reordered during a run. Actions are looked up by an
 * id that is unique within the file.
 */
#include "queries/querybot.h"

#include "queries/queryfileerror.h"
#include "queries/sessioncopy.h"

#include "platform/db/backgroundworker.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/script.h"
#include "platform/db/transaction.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QFile>

#include <pugixml.hpp>

#include <algorithm>

namespace {

const ui::ResourceString rsPressTest("@QueryBot.PressTest", "Appuyez sur \"Tester\"");
const ui::ResourceString rsActionNotFound("@QueryBot.ActionNotFound", "vt2/action introuvable ?!?");
const ui::ResourceString rsConfirmExec("@QueryBot.ConfirmExec",
                                       "Voulez-vous vraiment exécuter cette opération ?");
// The %d and %s marks are filled in by plain text replacement, so a translation has to keep them
// exactly.
const ui::ResourceString rsAffected("@QueryBot.Affected", "%d ligne(s) affectée(s)");
const ui::ResourceString rsError("@QueryBot.Error", "Erreur : %s");
const ui::ResourceString rsMissingType("@QueryBot.MissingType", "action sans attribut \"type\"");

QString attr(const pugi::xml_node &node, const char *name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

QString text(const pugi::xml_node &node)
{
    QByteArray value;
    // Joins the element's direct text and CDATA pieces, so SQL written as a <![CDATA[<]]> b is
    // read as a < b. Text inside nested elements is left out.
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            value += child.value();
    }
    return QString::fromUtf8(value);
}

// The English attribute in English when it is there, else the French one.
QString localized(const pugi::xml_node &node, const char *french, const char *english)
{
    // Presence decides, not content: in English an empty name_en is used as it is, and load() then
    // drops the check for having no name.
    if (ui::LanguageManager::instance().language() == QLatin1String("en") &&
        node.attribute(english))
        return attr(node, english);
    return attr(node, french);
}

} // namespace

QueryBot::QueryBot(QObject *parent)
    : QObject(parent)
{
    connect(&ui::LanguageManager::instance(), &ui::LanguageManager::languageChanged, this, [this] {
        // Texts are picked by language while loading, so a language change needs a reload. It is
        // left out during a run, whose messages refer to positions in the current list.
        if (m_initialized && !isTesting())
            load();
    });
}

QueryBot::~QueryBot() = default;

void QueryBot::Setup(db::Connection &APgCnx, const QString &ARuleFilesName,
                     const QString &AKeyFieldName, int AKeyValue, CteCallback ExecCallBack)
{
    // Only the address is kept, so the connection must outlive its use here. The members are set
    // before load(), which reads the file name from them.
    m_connection = &APgCnx;
    m_fileName = ARuleFilesName;
    m_keyFieldName = AKeyFieldName;
    m_keyValue = AKeyValue;
    m_cte = std::move(ExecCallBack);
    m_initialized = true;
    setErrors(rsPressTest);
    load();
}

void QueryBot::setErrors(const QString &text)
{
    m_errors = text;
    emit errorsTextChanged(text);
}

bool QueryBot::isTesting() const
{
    return m_worker && m_worker->isBusy();
}

void QueryBot::load()
{
    // The old list is emptied and announced first, so a file that fails to load leaves an empty
    // list and not outdated checks.
    m_checks.clear();
    emit checksChanged();
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw QueryFileError(QStringLiteral("Impossible d'ouvrir le fichier %1 (%2)")
                                 .arg(m_fileName, file.errorString()));
    const QByteArray contents = file.readAll();
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(
        contents.constData(), size_t(contents.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed)
        throw QueryFileError::atOffset(m_fileName, contents, parsed.offset,
                                       QString::fromUtf8(parsed.description()));
    // Filled aside and published only at the end, so an error halfway through the file never
    // exposes a partial list.
    QList<Check> checks;
    int testId = 0;
    int actionId = 0;
    for (const pugi::xpath_node &selected : document.select_nodes("/queries/query")) {
        const pugi::xml_node query = selected.node();
        Check check;
        check.testId = ++testId;
        // With several search elements the last one wins, as each overwrites the same three
        // fields.
        for (pugi::xml_node search : query.children("search")) {
            check.queryName = localized(search, "name", "name_en");
            check.hint = localized(search, "hint", "hint_en");
            check.querySQL = text(search);
        }
        for (pugi::xml_node element : query.children("action")) {
            if (!element.attribute("type"))
                throw QueryFileError::atOffset(m_fileName, contents, element.offset_debug(),
                                               rsMissingType);
            Action action;
            // Counts on across the whole file: two queries with two and one actions get ids 1, 2
            // and 3. runAction() searches all checks by this id alone.
            action.id = ++actionId;
            action.caption = localized(element, "caption", "caption_en");
            action.hint = localized(element, "hint", "hint_en");
            action.sql = text(element);
            action.type = attr(element, "type");
            action.param = attr(element, "param");
            check.actions.append(action);
        }
        if (!check.queryName.trimmed().isEmpty())
            checks.append(check);
    }
    m_checks = checks;
    emit checksChanged();
}

bool QueryBot::test()
{
    // A second call during a run is refused, which keeps the positions used by the running job
    // valid.
    if (!m_connection || isTesting())
        return false;
    // Created on the first run and kept for later ones. The signals are connected in the same
    // block, since connecting on each run would handle every message several times.
    if (!m_worker) {
        m_worker = std::make_unique<db::BackgroundWorker>(m_connection->params(),
                                                          sessionCopy(*m_connection));
        connect(m_worker.get(), &db::BackgroundWorker::message, this,
                [this](int index, const QString &count) {
                    // The index is the check's position when the run started. Results at or below
                    // zero are stored as 0 with icon 0; a count of 3 gives result 3 and icon 1.
                    if (index < 0 || index >= m_checks.size())
                        return;
                    const qint64 defects = count.toLongLong();
                    m_checks[index].testResult = defects > 0 ? defects : 0;
                    m_checks[index].icon = defects > 0 ? 1 : 0;
                    emit checksChanged();
                });
        connect(m_worker.get(), &db::BackgroundWorker::finished, this, &QueryBot::testFinished);
    }
    for (Check &check : m_checks) {
        // Icon -1 marks a check without a result in this run, and it stays so if the run stops
        // before reaching it.
        check.icon = -1;
        check.testResult = 0;
    }
    emit checksChanged();
    QStringList sqls;
    for (const Check &check : m_checks)
        sqls << check.querySQL;
    const QString keyName = m_keyFieldName;
    const int keyValue = m_keyValue;
    // The job captures copies of the SQL texts and the key instead of this object, so it reads no
    // member while the list is being updated.
    const bool started = m_worker->start([sqls, keyName, keyValue](db::JobContext &context) {
        for (int i = 0; i < sqls.size(); ++i) {
            // Tested between queries only, so a stop request takes effect once the current query
            // has returned.
            if (context.stopRequested()) {
                db::JobOutcome cancelled;
                cancelled.kind = db::JobOutcome::Kind::Cancelled;
                return cancelled;
            }
            db::Query query(sqls[i]);
            if (!keyName.isEmpty())
                query.bind(keyName, keyValue);
            const db::Result result = context.connection().exec(query);
            const int column = result.column(u"cnt");
            // The query must return a column named cnt. No row, or NULL in the first one, counts
            // as 0.
            const qint64 count =
                result.rowCount() > 0 && !result.isNull(0, column) ? result.toInt64(0, column) : 0;
            context.message(i, QString::number(count));
        }
        return db::JobOutcome();
    });
    if (started)
        emit testingChanged(true);
    return started;
}

void QueryBot::testFinished(const std::shared_ptr<db::JobOutcome> &outcome)
{
    // Highest counts first: 0, 4, 0, 9 becomes 9, 4, 0, 0, and equal counts keep their order.
    // Sorting waits until the end because messages address checks by position; the next run takes
    // its texts from the new order.
    std::stable_sort(m_checks.begin(), m_checks.end(),
                     [](const Check &a, const Check &b) { return a.testResult > b.testResult; });
    emit checksChanged();
    emit testingChanged(false);
    if (outcome->kind == db::JobOutcome::Kind::Error ||
        outcome->kind == db::JobOutcome::Kind::Cancelled) {
        setErrors(QString(rsError).replace(QLatin1String("%s"), outcome->error));
        Notifier::current().showError(outcome->error);
    }
}

void QueryBot::runAction(int actionId)
{
    const Action *found = nullptr;
    for (const Check &check : m_checks) {
        for (const Action &action : check.actions) {
            if (action.id == actionId)
                found = &action;
        }
    }
    Notifier &notifier = Notifier::current();
    if (!found) {
        notifier.showError(rsActionNotFound);
        return;
    }
    // Copied because the pointer leads into m_checks, which load() clears; the copy stays valid
    // whatever happens during the callback or the confirmation.
    const Action action = *found;
    if (action.type == QLatin1String("cte")) {
        if (!m_cte)
            notifier.showError(QStringLiteral("OnQueryBotCte not assigned !"));
        else
            m_cte(action.param, action.sql);
    } else if (action.type == QLatin1String("exec")) {
        // Anything but an explicit Yes leaves the database untouched.
        if (notifier.confirm(action.caption + QLatin1Char('\n') + rsConfirmExec,
                             ConfirmButtons::YesCancel,
                             ConfirmStyle::Warning) == ConfirmResult::Yes)
            runExec(action);
    } else {
        notifier.showError(QStringLiteral("Unknown action type %1").arg(action.type));
    }
}

void QueryBot::runExec(const Action &action)
{
    if (!m_connection)
        return;
    try {
        qint64 affected = 0;
        // One transaction spans the whole script. An exception skips commit(), and the transaction
        // object is destroyed before the handler below shows its message.
        db::Transaction transaction(*m_connection);
        for (const db::ScriptStatement &statement : db::Script::split(action.sql)) {
            db::Query query(statement.sql);
            // A script may hold statements that do not use the key, so it is bound only where the
            // statement names it. The comparison is made in lower case.
            if (!m_keyFieldName.isEmpty() &&
                query.parameterNames().contains(m_keyFieldName.toLower()))
                query.bind(m_keyFieldName, m_keyValue);
            const db::Result result = m_connection->exec(query);
            // Negative counts are taken as 0 so that they cannot lower the sum: 3, -1 and 2 give
            // 5.
            affected += std::max<qint64>(0, result.affectedRows());
        }
        transaction.commit();
        setErrors(QString(rsAffected).replace(QLatin1String("%d"), QString::number(affected)));
    } catch (const db::DbError &error) {
        Notifier::current().showError(
            QString(rsError).replace(QLatin1String("%s"), error.message()));
    }
}
