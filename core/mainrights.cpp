/*
 * Works out the login role's rights in two steps: first whether it has all of them, then the flags
 * of its own row. Both queries share one try block, so an error in either ends in the same denied
 * result.
 */
#include "core/mainrights.h"

#include "core/tdm.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "platform/notifier/notifier.h"

MainRights MainRights::read(TDM &dm, Notifier &notifier, const QString &loginRole, bool isSuperUser)
{
    MainRights rights;
    try {
        db::Connection &connection = dm.PgConnection1();
        rights.allRights = isSuperUser;
        if (!rights.allRights) {
            const db::Result count =
                connection.exec(QStringLiteral("SELECT COUNT(*) cnt FROM permissions"));
            // With no row at all, everyone has all rights. As soon as one row exists, even another
            // role's, a role without its own row gets nothing.
            rights.allRights = count.value(0, 0).toInt64() == 0;
        }
        db::Query query("SELECT canDoSQL, canDoBackups, canEmptyDB FROM permissions "
                        "WHERE username = :username");
        query.bind(QStringLiteral("username"), loginRole);
        const db::Result row = connection.exec(query);
        if (row.rowCount() > 0) {
            // A NULL flag reads as false.
            rights.canDoSQL = row.value(0, 0).isNullOrEmpty() ? false : row.value(0, 0).toBool();
            rights.canDoBackups =
                row.value(0, 1).isNullOrEmpty() ? false : row.value(0, 1).toBool();
            rights.canEmptyDB = row.value(0, 2).isNullOrEmpty() ? false : row.value(0, 2).toBool();
        }
    } catch (const db::DbError &e) {
        notifier.showError(e.message());
        // Returns a fresh value because allRights may already be true when the second query fails;
        // the last field is `failed`.
        return MainRights{false, false, false, false, true};
    } catch (const std::exception &e) {
        notifier.showError(QString::fromUtf8(e.what()));
        return MainRights{false, false, false, false, true};
    }
    return rights;
}
