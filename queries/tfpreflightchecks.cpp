/*
 * Shows the rows found by a check list's "list" actions and hands the columns of an opened row to
 * the callback. Actions with another parameter are ignored, and database errors are shown rather
 * than passed on.
 */
#include "queries/tfpreflightchecks.h"

#include "platform/db/dberror.h"
#include "platform/notifier/notifier.h"

TFPreFlightChecks::TFPreFlightChecks(db::Connection &connection, const QString &AFileName,
                                     WindowContext::RecordOpener ADoubleClickFunc, QWidget *parent)
    : CheckListWindow(connection, parent)
    , m_doubleClick(std::move(ADoubleClickFunc))
{
    setWindowTitle(QStringLiteral("Pre flight checks"));
    setupChecks(AFileName);
}

void TFPreFlightChecks::QueryBotCte(const QString &param, const QString &sql)
{
    if (param != QLatin1String("list"))
        return;
    try {
        showList(sql);
    } catch (const db::DbError &error) {
        Notifier::current().showError(error.message());
    }
}

void TFPreFlightChecks::rowOpened(const QList<QPair<QString, Variant>> &columns)
{
    if (!m_doubleClick)
        return;
    // Names go out unchanged and empty values are passed too. A failing column is reported without
    // stopping the others.
    for (const auto &[name, value] : columns) {
        try {
            m_doubleClick(name, value);
        } catch (const std::exception &error) {
            Notifier::current().showError(QString::fromUtf8(error.what()));
        }
    }
}
