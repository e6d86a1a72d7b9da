/*
 * Runs one calculation as a PostgreSQL function on a background worker and keeps a record of it in
 * the calculations table. start inserts the record and prepares shared data through m_shared, then
 * hands runCalculation to the worker, which uses its own connection. Server notices come back
 * through onMessage, and applyNotice turns them into m_progress. onFinished, or stopAndWait when
 * the object goes away during a run, settles m_final and m_error and writes the end of the run to
 * its record. confirmStart is a separate question for the caller to ask first; start does not call
 * it.
 */
#include "statements/calculationrun.h"

#include "platform/db/backgroundworker.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/transaction.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"
#include "platform/value/datetime.h"

#include <QTime>
#include <QTimer>

namespace {

using ui::ResourceString;

// confirmStart fills the two %s by position, user name first and start time second, so a
// translation must keep both and their order.
const ResourceString AskRunning(
    "@Decomptes.AskRunning",
    "Un calcul a été lancé par %s le %s.\r\nSi vous démarrez un calcul à votre tour, vous aurez "
    "l'un et l'autre des résultats erronés.\r\nSouhaitez-vous calculer malgré tout ?");
const ResourceString StatusCastings("@Decomptes.StatusCastings", "Recalcul des castings...");
const ResourceString StatusCanaux("@Decomptes.StatusCanaux",
                                  "Normalisation des canaux de vente...");
const ResourceString StatusCalcul("@Decomptes.StatusCalcul", "Calcul en cours...");
const ResourceString LevyNotice(
    "@Decomptes.LevyNotice",
    "Le prélèvement unique de solidarité *REMPLACE* l'ancien prélèvements social ET la "
    "contribution additionnelle ET le prélèvement de solidarité. Vous devriez mettre leurs taux "
    "à zéro dans la configuration");
const ResourceString ClosedDuringRun("@Decomptes.ClosedDuringRun",
                                     "Calcul interrompu : fenêtre fermée pendant le calcul");

// The SQLSTATE PostgreSQL gives a statement that was cancelled; the job compares with it to tell a
// cancelled run from a failed one.
const QString QueryCanceled = QStringLiteral("57014");

// The directory entry every beneficiary needs before a run.
const char *const DirectoryEntries =
    "WITH err AS ( SELECT idbeneficiaire FROM beneficiaires EXCEPT SELECT idbeneficiaire FROM "
    "public.liensbenefsannuaire ) , ins AS (   INSERT INTO annuaire(fullname, postalrecipient, "
    "idbeneficiaire)   SELECT b.nom, b.nom, b.idbeneficiaire   FROM err   JOIN beneficiaires b "
    "USING(idbeneficiaire)   RETURNING idbeneficiaire,idannuaire ) INSERT INTO "
    "public.liensbenefsannuaire (idannuaire, idbeneficiaire) SELECT idannuaire, idbeneficiaire "
    "FROM ins i;";

// Reads the number of a notice: " 12 " gives 12, while an empty or non-numeric text gives 0
// instead of an error.
int noticeNumber(const QString &value)
{
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    return ok ? number : 0;
}

// The text uses the maximum already stored, so setMaximum has to come first: position 3 after a
// maximum of 12 reads "3 / 12".
void setPosition(CalculationRun::Bar &bar, int position)
{
    bar.position = position;
    bar.text = QStringLiteral("%1 / %2").arg(position).arg(bar.maximum);
}

// A new maximum starts a new count, so the position and text of the previous one are dropped.
void setMaximum(CalculationRun::Bar &bar, int maximum)
{
    bar.maximum = maximum;
    bar.position = 0;
    bar.text.clear();
}

// The notice receiver of the run's connection forwards to the job while it runs, and is
// taken off whatever way the job ends.
class NoticeForwarding
{
public:
    NoticeForwarding(db::Connection &connection, db::JobContext &context)
        : m_connection(connection)
    {
        // The lambda holds `context` by reference, so it must be taken off before the job's
        // context ends. Id 2 is the one onMessage listens for.
        m_connection.setNoticeReceiver(
            [&context](const db::Notice &notice) { context.message(2, notice.message); });
    }
    // An empty function removes the receiver; the worker is kept for later runs, and a leftover
    // lambda would refer to a context that is gone.
    ~NoticeForwarding() { m_connection.setNoticeReceiver({}); }

private:
    db::Connection &m_connection;
};

// The body of the job, run by the worker. A database error leaves it as a DbError, which the
// lambda in start turns into an outcome; a normal return means that the commit has passed.
db::JobOutcome runCalculation(db::JobContext &context, const CalculationRun::Choice &choice,
                              int idCalculation, const QString &owner, const QString &schema)
{
    db::Connection &connection = context.connection();
    // The last argument, false, sets the values for the session. With true they would end with
    // this statement's own transaction and be gone when the calculation runs.
    db::Query session("SELECT set_config('myvars.owner', :owner, false), "
                      "set_config('myvars.schema', :schema, false), "
                      "set_config('myvars.idcalculation', :idcalculation, false)");
    session.bind(QStringLiteral("owner"), owner);
    session.bind(QStringLiteral("schema"), schema);
    session.bind(QStringLiteral("idcalculation"), QString::number(idCalculation));
    connection.exec(session);
    // Runs before the transaction opens, so a rolled-back calculation does not take the new
    // directory entries away. EXCEPT selects only beneficiaries without a link, so a repeated run
    // adds nothing for the others.
    connection.exec(QString::fromLatin1(DirectoryEntries));

    db::Query calculation(
        choice.newModule
            ? "SELECT processdecomptesNew(:idbeneficiaires, :idcontrats, :forcedatedebut, "
              ":datemin, :datemax)"
            : "SELECT processdecomptes(:forcedatedebut,:datemin,:datemax)");
    // Only the new function has these two placeholders; the old one gets its beneficiaries through
    // tmplistebenefs below.
    if (choice.newModule) {
        calculation.bind(QStringLiteral("idbeneficiaires"), db::Param(choice.beneficiaries));
        calculation.bind(QStringLiteral("idcontrats"), db::Param(QList<int>{}));
    }
    calculation.bind(QStringLiteral("forcedatedebut"), choice.recalculate);
    calculation.bind(QStringLiteral("datemin"),
                     db::Param::date(DateTime::fromDate(CalculationRun::effectiveDateMin(choice))));
    calculation.bind(QStringLiteral("datemax"),
                     db::Param::date(DateTime::fromDate(choice.dateMax)));

    // The only statement of a REPEATABLE READ transaction: every phase of the function sees
    // one snapshot while other users close statements. The old module's list of beneficiaries
    // goes in the same transaction, so that a failed run leaves the previous results whole.
    NoticeForwarding notices(connection, context);
    // Declared after `notices`, so on the way out it is destroyed first, while notices are still
    // forwarded.
    db::Transaction transaction(connection);
    // PostgreSQL accepts a change of isolation level only before the first query of the
    // transaction, so this has to stay ahead of preparedb and the inserts.
    connection.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
    if (!choice.newModule) {
        connection.exec(QStringLiteral("SELECT preparedb();"));
        for (int id : choice.beneficiaries) {
            db::Query insert("INSERT INTO tmplistebenefs (idbeneficiaire) VALUES (:id)");
            insert.bind(QStringLiteral("id"), id);
            connection.exec(insert);
        }
    }
    db::JobOutcome outcome = db::BackgroundWorker::runStatement(connection, calculation);
    // The outcome is returned only after this line; a DbError thrown by the commit reaches the
    // catch in start and counts as a failed run.
    transaction.commit();
    return outcome;
}

} // namespace

CalculationRun::CalculationRun(db::Connection &shared, Notifier &notifier,
                               db::ConnectionParams params,
                               std::function<void(db::Connection &)> sessionSetup,
                               Settings settings, QObject *parent)
    : QObject(parent)
    , m_shared(shared)
    , m_notifier(notifier)
    , m_params(std::move(params))
    , m_sessionSetup(std::move(sessionSetup))
    , m_settings(std::move(settings))
    , m_timer(new QTimer(this))
{
    // One tick a second suits the elapsed time, which is shown to the second.
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &CalculationRun::tick);
}

CalculationRun::~CalculationRun()
{
    // Ends a run still in progress and writes its record through m_shared, so the shared
    // connection must outlive this object.
    stopAndWait();
}

// Returns true when the caller may go on: there is no earlier run of this role, its newest one has
// stopped, or the user answered Yes. Only the newest record is looked at.
bool CalculationRun::confirmStart()
{
    // Only this login role's own unfinished run shares its work tables.
    db::Query last("SELECT idcalculation, username, started, stopped FROM calculations "
                   "WHERE username = session_user ORDER BY idcalculation DESC LIMIT 1");
    const db::Result row = m_shared.exec(last);
    if (row.rowCount() == 0 || !row.isNull(0, u"stopped"))
        return true;
    const QString started =
        row.toDateTime(0, row.column(u"started")).toDateTime().toString(
            QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString question = AskRunning.text();
    // The first replacement consumes the first %s, so the next search finds the one meant for the
    // date.
    question.replace(question.indexOf(QLatin1String("%s")), 2, row.text(0, u"username"));
    question.replace(question.indexOf(QLatin1String("%s")), 2, started);
    if (m_notifier.confirm(question, ConfirmButtons::YesCancel, ConfirmStyle::Warning) !=
        ConfirmResult::Yes)
        return false;
    // Only notes in the old record who went ahead; no cancel is sent to that run from here.
    db::Query mark(
        "UPDATE calculations SET interrupt_username=session_user WHERE idcalculation=:id");
    mark.bind(QStringLiteral("id"), row.toInt(0, u"idcalculation"));
    m_shared.exec(mark);
    return true;
}

// Records the dates as chosen, not as used: with recalculate off, the StartDate written here is
// still dateMin, although the calculation gets the date from effectiveDateMin.
QString CalculationRun::paramsText(const Choice &choice)
{
    return QStringLiteral("Force StartDate = %1, StartDate = %2, EndDate = %3")
        .arg(choice.recalculate ? QStringLiteral("True") : QStringLiteral("False"),
             choice.dateMin.toString(QStringLiteral("yyyy-MM-dd")),
             choice.dateMax.toString(QStringLiteral("yyyy-MM-dd")));
}

// PostgreSQL's text form of an integer array: 12 and 15 give "{12,15}", and an empty list gives
// "{}".
QString CalculationRun::arrayLiteral(const QList<int> &keys)
{
    QStringList parts;
    for (int key : keys)
        parts << QString::number(key);
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// The chosen start date counts only when recalculation is forced; otherwise 1900-01-01 is passed,
// whatever dateMin holds.
QDate CalculationRun::effectiveDateMin(const Choice &choice)
{
    return choice.recalculate ? choice.dateMin : QDate(1900, 1, 1);
}

// Keeps the first 200 characters for the reason column; m_error and the status line hold the whole
// text.
QString CalculationRun::reasonOf(const QString &error)
{
    return error.left(200);
}

// Returns whether the job was started, not whether it succeeded: the result comes later with
// finished. It returns false while a run is active, and after a database error in the preparation,
// which has then already been shown. The preparation runs on the calling thread, before the worker
// is involved.
bool CalculationRun::start(const Choice &choice)
{
    if (m_running)
        return false;
    m_error.clear();
    m_final = Running;
    // Zero means no record yet. If the insert below fails, writeStopped then does nothing instead
    // of closing the record of the previous run.
    m_idCalculation = 0;
    m_progress = Progress();
    m_progress.LAd = QStringLiteral("-");
    m_progress.LCtr = QStringLiteral("-");
    emit progressChanged();
    try {
        db::Query insert("INSERT INTO Calculations (username,params) VALUES "
                         "(session_user,:params) RETURNING idcalculation");
        insert.bind(QStringLiteral("params"), paramsText(choice));
        // From here on the run has a record, so a failure in the next steps is written to it by
        // fail.
        m_idCalculation = m_shared.exec(insert).toInt(0, 0);

        setStatus(StatusCastings);
        // The callback is optional; an empty std::function would throw when called.
        if (m_settings.recalculCastings)
            m_settings.recalculCastings();
        setStatus(StatusCanaux);
        m_shared.exec(
            QStringLiteral("UPDATE canauxvente SET gererreserves=FALSE WHERE gererreserves IS NULL"));
        m_shared.exec(
            QStringLiteral("UPDATE canauxvente SET gerercpubs=FALSE WHERE gerercpubs IS NULL"));

        // True when the single levy is above zero together with at least one of the older ones;
        // NULL rates count as 0. For example 7.5 and 0, 0.3, 0 shows the notice, while 7.5 and 0,
        // 0, 0 does not. The run goes on either way.
        const db::Result rates = m_shared.exec(QStringLiteral(
            "SELECT COALESCE(decpreluniquesolidarite, 0) > 0 AND (COALESCE(decprelsoc, 0) > 0 "
            "OR COALESCE(deccapssolidarite, 0) > 0 OR COALESCE(deccapsrsa, 0) > 0) FROM config "
            "LIMIT 1"));
        if (rates.rowCount() > 0 && rates.toBool(0, 0))
            m_notifier.showMessage(LevyNotice);
    } catch (const db::DbError &error) {
        fail(error.message());
        m_notifier.showError(error.message());
        return false;
    }

    // The worker is created on the first run and reused. Its signals are connected in the same
    // block, since connecting them at each start would call onFinished twice on the second run.
    if (!m_worker) {
        m_worker = std::make_unique<db::BackgroundWorker>(m_params, m_sessionSetup);
        connect(m_worker.get(), &db::BackgroundWorker::message, this, &CalculationRun::onMessage);
        connect(m_worker.get(), &db::BackgroundWorker::finished, this,
                &CalculationRun::onFinished);
    }
    m_progress.LStatus = StatusCalcul;
    m_progress.lSubStatus.clear();
    m_progress.ProgBar = m_progress.pbCtr = m_progress.pbPrj = m_progress.pbVentes = Bar();
    // The gauge counts the beneficiaries done, from none.
    m_progress.gaugeValue = 0;
    m_progress.LTime = QStringLiteral("00:00:00");
    m_started.start();
    m_timer->start();
    // A fresh record for each run, shared with the job, so that stopAndWait can still read it
    // after the worker is gone and no earlier result is mistaken for this one.
    m_jobEnd = std::make_shared<JobEnd>();
    auto jobEnd = m_jobEnd;
    // The job runs on the worker's thread, so it gets copies of these values and does not touch
    // the members of this object.
    const int id = m_idCalculation;
    const QString owner = m_settings.owner;
    const QString schema = m_settings.schema;
    m_running = m_worker->start([choice, id, owner, schema, jobEnd](db::JobContext &context) {
        try {
            db::JobOutcome outcome = runCalculation(context, choice, id, owner, schema);
            // Set only once runCalculation has returned, thus after the commit; stopAndWait relies
            // on this to tell a finished run from a cut one.
            jobEnd->ended = true;
            return outcome;
        } catch (const db::DbError &error) {
            db::JobOutcome outcome;
            // A stop request may surface as another error than 57014, so an error after such a
            // request also counts as cancelled.
            outcome.kind = error.sqlState() == QueryCanceled || context.stopRequested()
                               ? db::JobOutcome::Kind::Cancelled
                               : db::JobOutcome::Kind::Error;
            outcome.error = error.message();
            outcome.sqlState = error.sqlState();
            // The same error goes two ways: the outcome serves onFinished, and this copy serves
            // stopAndWait, which no longer receives the outcome.
            jobEnd->error = outcome.error;
            jobEnd->ended = true;
            return outcome;
        }
    });
    emit progressChanged();
    return m_running;
}

// Only asks the worker to cancel and returns at once; m_running stays true until onFinished gets
// the outcome.
void CalculationRun::interrupt()
{
    if (!m_running)
        return;
    m_final = Interrupted;
    m_worker->cancel();
}

// Blocks until the job's thread has ended, then closes the record itself. It emits neither
// finished nor progressChanged, so callers must not wait for them.
void CalculationRun::stopAndWait()
{
    if (!m_running || !m_worker)
        return;
    m_final = Interrupted;
    m_timer->stop();
    // Destroying the worker cancels its statement and joins its thread; the queued outcome
    // never arrives, so the job's own record of its error is read instead.
    m_worker->disconnect(this);
    // The job's thread writes m_jobEnd without a lock, so it may be read only after this join.
    m_worker.reset();
    m_running = false;
    // A statement that committed before the close keeps its "Ok".
    const bool committed = m_jobEnd && m_jobEnd->ended && m_jobEnd->error.isEmpty();
    QString error = m_jobEnd ? m_jobEnd->error : QString();
    // Neither an error nor a commit was recorded, for example because the job had not begun, so
    // the closing itself becomes the reason.
    if (error.isEmpty() && !committed)
        error = ClosedDuringRun;
    // Running is also the value onFinished leaves after a success; m_running is what tells whether
    // a job is active.
    m_final = committed ? Running : Interrupted;
    m_error = error;
    m_progress.LStatus = error;
    try {
        writeStopped(committed ? QStringLiteral("Ok") : reasonOf(error));
    } catch (const db::DbError &) {
        // The window is closing: nothing more can be told.
    }
}

void CalculationRun::onMessage(int id, const QString &text)
{
    // The job's errors come with its outcome; message 2 carries the server's notices.
    if (id == 2) {
        applyNotice(m_progress, text);
        emit progressChanged();
    }
}

void CalculationRun::onFinished(const std::shared_ptr<db::JobOutcome> &outcome)
{
    m_timer->stop();
    // One last update, so the time shown is that of the end and not of the last full tick.
    tick();
    // Cleared before finished is emitted, so that a slot may call start again; start refuses while
    // it is set.
    m_running = false;
    const bool failed = outcome->kind == db::JobOutcome::Kind::Error ||
                        outcome->kind == db::JobOutcome::Kind::Cancelled;
    if (failed) {
        m_final = Failed;
        m_error = outcome->error;
    }
    // A statement that committed holds its results even when "Interrompre" came too late.
    const bool succeeded = !failed;
    if (succeeded)
        m_final = Running;
    QString reason = QStringLiteral("Ok");
    if (!succeeded) {
        m_progress.LStatus = m_error;
        reason = reasonOf(m_error);
    }
    // A failure to write the record is shown but does not change `succeeded`, which speaks of the
    // calculation alone.
    try {
        writeStopped(reason);
    } catch (const db::DbError &error) {
        m_notifier.showError(error.message());
    }
    emit progressChanged();
    emit finished(succeeded);
}

// Sets the end time and reason of the current record, or does nothing when no record was inserted.
// It lets DbError through, so callers catch it and decide whether the user is told.
void CalculationRun::writeStopped(const QString &reason)
{
    if (m_idCalculation <= 0)
        return;
    db::Query update("UPDATE Calculations SET stopped=now(), reason=:reason "
                     "WHERE idcalculation=:id");
    update.bind(QStringLiteral("reason"), reason);
    update.bind(QStringLiteral("id"), m_idCalculation);
    m_shared.exec(update);
}

// Ends a run that broke off before the worker got its job. finished is not emitted; the false
// returned by start tells the caller.
void CalculationRun::fail(const QString &error)
{
    m_final = Failed;
    m_error = error;
    m_progress.LStatus = error;
    try {
        writeStopped(reasonOf(error));
    } catch (const db::DbError &) {
        // The first error is the one the user sees.
    }
    emit progressChanged();
}

void CalculationRun::setStatus(const QString &text)
{
    m_progress.LStatus = text;
    emit progressChanged();
}

void CalculationRun::tick()
{
    // The clock is not valid before the first run has started it.
    if (!m_started.isValid())
        return;
    // The elapsed milliseconds are added to midnight to format them: 65000 gives "00:01:05".
    m_progress.LTime = QTime(0, 0).addMSecs(int(m_started.elapsed())).toString(
        QStringLiteral("HH:mm:ss"));
    emit progressChanged();
}

// Translates one server notice into progress fields by its prefix. "maxbenef: 12" sets ProgBar to
// 0 of 12 with no text, and "progressbenef: 3" then makes it "3 / 12"; a notice with an unknown
// prefix changes nothing.
void CalculationRun::applyNotice(Progress &progress, const QString &text)
{
    struct Prefix
    {
        const char *text;
        int kind;
    };
    // No prefix is the beginning of another, so the order of the table does not matter. The colon
    // and space belong to the prefix and are cut off with it.
    static const Prefix prefixes[] = {
        {"benef: ", 0},         {"ctr: ", 1},           {"status: ", 2},
        {"maxbenef: ", 3},      {"maxctr: ", 4},        {"maxprj: ", 5},
        {"maxventes: ", 6},     {"progressbenef: ", 7}, {"progressctr: ", 8},
        {"progressprj: ", 9},   {"progressvente: ", 10},
    };
    for (const Prefix &prefix : prefixes) {
        const QLatin1String start(prefix.text);
        if (!text.startsWith(start))
            continue;
        const QString value = text.mid(start.size());
        switch (prefix.kind) {
        case 0:
            progress.LAd = value;
            break;
        case 1:
            progress.LCtr = value;
            break;
        case 2:
            progress.lSubStatus = value;
            break;
        case 3:
            setMaximum(progress.ProgBar, noticeNumber(value));
            // The gauge follows the beneficiaries' bar, with one tick for each of them.
            progress.gaugeMaximum = progress.ProgBar.maximum;
            progress.gaugeTicks = progress.ProgBar.maximum;
            break;
        case 4:
            setMaximum(progress.pbCtr, noticeNumber(value));
            break;
        case 5:
            setMaximum(progress.pbPrj, noticeNumber(value));
            break;
        case 6:
            setMaximum(progress.pbVentes, noticeNumber(value));
            break;
        case 7:
            setPosition(progress.ProgBar, noticeNumber(value));
            progress.gaugeValue = progress.ProgBar.position;
            break;
        case 8:
            setPosition(progress.pbCtr, noticeNumber(value));
            break;
        case 9:
            setPosition(progress.pbPrj, noticeNumber(value));
            break;
        case 10:
            setPosition(progress.pbVentes, noticeNumber(value));
            break;
        }
        // The first match ends the search, since a notice carries one value.
        return;
    }
}
