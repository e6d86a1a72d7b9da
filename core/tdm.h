#pragma once

#include "core/configrow.h"
#include "core/pgconnectparams.h"

#include "platform/db/result.h"
#include "platform/value/variant.h"

#include <QList>
#include <QStringList>

class Notifier;

namespace db {
class Connection;
class Query;
} // namespace db

// The shared data module: the one shared connection and its one-off statement helpers, the
// settings, the per-user values, the configuration row and the stored-text cipher.
//
// The helpers run on the shared connection, inside whatever transaction a caller opened on
// it, and neither commit nor roll back. An SQL error of a helper is shown as "Erreur SQL", the
// statement and the server's text; ExecRequeteP then raises it again, the others go on. Errors
// of the parameters themselves (lists of different lengths, an unknown kind or name) are
// raised without that message.
class TDM
{
public:
    TDM(db::Connection &connection, Notifier &notifier, const PgConnectParams &params,
        const QString &encipherPassphrase);

    db::Connection &PgConnection1() { return m_connection; }
    // The result of the last OpenRequeteP or SelectValue; valid until the next helper call.
    const db::Result &qAlter() const { return m_qAlter; }

    void ExecRequete(const QString &sql);
    void ExecRequeteP(const QString &sql, const QStringList &paramNames,
                      const QList<Variant> &paramValues);
    void OpenRequeteP(const QString &sql, const QStringList &paramNames,
                      const QList<Variant> &paramValues);
    // The first field of the first row; Null when it is NULL or there is no row; Empty after
    // an error.
    Variant SelectValue(const QString &sql, const QStringList &paramNames,
                        const QList<Variant> &paramValues);
    // A table of the first schema of the search path, or "schema.table"; the name is matched
    // without regard to case, "%" and "_" acting as wildcards.
    bool TableExists(const QString &tableName);
    bool ConstraintExists(const QString &tableName, const QString &constraintName);

    // Settings: tokens compared without regard to case; errors reach the caller.
    bool SettingExists(const QString &token);
    // The value of the first matching row; empty when there is none or it is NULL.
    QString GetSetting(const QString &token);
    // Updates the value of the token, or adds it as given; one statement, so two users writing
    // a new token at once leave one row.
    void SetSetting(const QString &token, const QString &value);
    // "1", "OUI", "YES" or "TRUE" in any case.
    bool GetSettingBool(const QString &token);

    QString ReadDMUserConfig(const QString &name) const;
    void WriteDMUserConfig(const QString &name, const QString &value) const;

    QString EncryptStoredText(const QString &text) const;
    // Raises StoredTextCipherError on a text that was not enciphered with this passphrase.
    QString DecryptStoredText(const QString &stored) const;

    ConfigRow &fCFG() { return m_config; }

    // The "Erreur SQL" text of a failed statement.
    static QString sqlErrorMessage(const QString &sql, const QString &errorText);
    // The first field of the first row; Null when there is no row.
    static Variant firstValue(const db::Result &result);

private:
    db::Query prepare(const QString &sql, const QStringList &paramNames,
                      const QList<Variant> &paramValues) const;
    // Opens the statement into qAlter; on an SQL error shows it and leaves qAlter closed.
    bool open(const QString &sql, const QStringList &paramNames, const QList<Variant> &paramValues);
    void showSqlError(const QString &sql, const std::exception &error);

    db::Connection &m_connection;
    Notifier &m_notifier;
    const PgConnectParams &m_params;
    QString m_passphrase;
    db::Result m_qAlter;
    ConfigRow m_config;
};
