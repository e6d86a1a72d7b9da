#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace db {
class BackgroundWorker;
class Connection;
struct JobOutcome;
} // namespace db

// The check-query runner without its widgets: the checks of a check list (each a test query
// that counts defects, with its actions), their test on a background connection, and the
// actions: "exec" repairs after a confirmation, "cte" hands its SQL to the host.
class QueryBot : public QObject
{
    Q_OBJECT

public:
    struct Action
    {
        int id = 0; // 1, 2, ... over the whole list
        QString caption;
        QString hint;
        QString sql;
        QString type;
        QString param;
    };
    struct Check
    {
        int testId = 0; // 1, 2, ... in file order
        int icon = -1;  // -1 not tested, 0 no defect, 1 defects
        QString queryName;
        QString hint;
        qint64 testResult = 0;
        QString querySQL;
        QList<Action> actions;
    };
    // The host's handler of "cte" actions: the action's param and its SQL.
    using CteCallback = std::function<void(const QString &param, const QString &sql)>;

    explicit QueryBot(QObject *parent = nullptr);
    ~QueryBot() override;

    // Stores the connection, the check list, the key parameter (empty for none) and the
    // "cte" handler, then loads the list. Throws QueryFileError for a missing or malformed
    // list.
    void Setup(db::Connection &APgCnx, const QString &ARuleFilesName, const QString &AKeyFieldName,
               int AKeyValue, CteCallback ExecCallBack);
    bool initialized() const { return m_initialized; }
    // Loads the check list again (in the interface's current language).
    void load();

    const QList<Check> &checks() const { return m_checks; }
    QString errorsText() const { return m_errors; }
    bool isTesting() const;

    // Runs every test query on the background connection; false when a test is running.
    bool test();
    // Runs the action of that id.
    void runAction(int actionId);
    // The background connection's worker (made on the first test).
    db::BackgroundWorker *worker() const { return m_worker.get(); }

signals:
    void checksChanged();
    void errorsTextChanged(const QString &text);
    void testingChanged(bool testing);

private:
    void setErrors(const QString &text);
    void testFinished(const std::shared_ptr<db::JobOutcome> &outcome);
    void runExec(const Action &action);

    db::Connection *m_connection = nullptr;
    QString m_fileName;
    QString m_keyFieldName;
    int m_keyValue = -1;
    CteCallback m_cte;
    bool m_initialized = false;
    QList<Check> m_checks;
    QString m_errors;
    std::unique_ptr<db::BackgroundWorker> m_worker;
};
