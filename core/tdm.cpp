/*
 * Runs SQL on the shared connection and keeps the last opened result in m_qAlter. The general
 * helpers show a failed statement to the user and differ in what follows, whereas the table,
 * constraint and settings methods let errors reach their caller. Parameters go through prepare()
 * under the Typed rules, and its refusals are raised outside the handlers that show SQL errors.
 * Methods that reach the server first clear m_qAlter, so a result has to be read before the next
 * call.
 */
#include "core/tdm.h"

#include "core/coretexts.h"
#include "core/statementparams.h"
#include "core/storedtextcipher.h"
#include "core/userconfig.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "platform/notifier/notifier.h"

namespace {

// Prefers the message() of a database error and falls back to what(), read as UTF-8, for other
// exceptions.
QString errorText(const std::exception &error)
{
    if (const auto *dbError = dynamic_cast<const db::DbError *>(&error))
        return dbError->message();
    return QString::fromUtf8(error.what());
}

} // namespace

TDM::TDM(db::Connection &connection, Notifier &notifier, const PgConnectParams &params,
         const QString &encipherPassphrase)
    : m_connection(connection)
    , m_notifier(notifier)
    , m_params(params)
    , m_passphrase(encipherPassphrase)
    , m_config(connection)
{
}

QString TDM::sqlErrorMessage(const QString &sql, const QString &errorText)
{
    return QString(CoreTexts::SqlError).arg(sql, errorText);
}

void TDM::showSqlError(const QString &sql, const std::exception &error)
{
    m_notifier.showError(sqlErrorMessage(sql, errorText(error)));
}

db::Query TDM::prepare(const QString &sql, const QStringList &paramNames,
                       const QList<Variant> &paramValues) const
{
    return StatementParams::prepare(sql, paramNames, paramValues, StatementParams::Rules::Typed);
}

// A failure is shown and then swallowed, so the caller cannot tell it from success; ExecRequeteP()
// shows it and throws it again.
void TDM::ExecRequete(const QString &sql)
{
    m_qAlter = db::Result();
    try {
        m_connection.exec(sql);
    } catch (const std::exception &e) {
        showSqlError(sql, e);
    }
}

void TDM::ExecRequeteP(const QString &sql, const QStringList &paramNames,
                       const QList<Variant> &paramValues)
{
    // Prepared before m_qAlter is cleared and outside the try: a refused parameter reaches the
    // caller without a message box and leaves the previous result in place.
    const db::Query query = prepare(sql, paramNames, paramValues);
    m_qAlter = db::Result();
    try {
        m_connection.exec(query);
    } catch (const std::exception &e) {
        showSqlError(sql, e);
        throw;
    }
}

// Gives false once the error has been shown, with m_qAlter empty so that nobody reads rows of an
// earlier statement.
bool TDM::open(const QString &sql, const QStringList &paramNames, const QList<Variant> &paramValues)
{
    const db::Query query = prepare(sql, paramNames, paramValues);
    m_qAlter = db::Result();
    try {
        m_qAlter = m_connection.exec(query);
        return true;
    } catch (const std::exception &e) {
        m_qAlter = db::Result();
        showSqlError(sql, e);
        return false;
    }
}

void TDM::OpenRequeteP(const QString &sql, const QStringList &paramNames,
                       const QList<Variant> &paramValues)
{
    // The success flag is dropped, so after a failure the caller just finds an empty result.
    open(sql, paramNames, paramValues);
}

// A failed statement gives a default Variant, while one that succeeds without rows gives
// Variant::null(). Only the first column of the first row is read.
Variant TDM::SelectValue(const QString &sql, const QStringList &paramNames,
                         const QList<Variant> &paramValues)
{
    if (!open(sql, paramNames, paramValues))
        return Variant();
    return firstValue(m_qAlter);
}

Variant TDM::firstValue(const db::Result &result)
{
    if (result.rowCount() == 0 || result.columnCount() == 0)
        return Variant::null();
    return result.value(0, 0);
}

bool TDM::TableExists(const QString &tableName)
{
    m_qAlter = db::Result();
    // A name without a dot is looked up in the first schema of the connection parameters.
    const auto [schema, table] = StatementParams::splitTableName(tableName, m_params.firstSchema());
    return StatementParams::tableExists(m_connection, schema, table);
}

bool TDM::ConstraintExists(const QString &tableName, const QString &constraintName)
{
    m_qAlter = db::Result();
    // The regclass cast makes PostgreSQL resolve the table name, so an unknown table raises an
    // error instead of giving false.
    db::Query query("SELECT COUNT(*) cnt FROM pg_constraint "
                    "WHERE conrelid = :TableName::regclass::oid AND conname=:extname ");
    query.bind(QStringLiteral("extname"), constraintName);
    query.bind(QStringLiteral("tablename"), tableName);
    const db::Result result = m_connection.exec(query);
    return result.rowCount() > 0 && result.toInt64(0, QStringLiteral("cnt")) > 0;
}

bool TDM::SettingExists(const QString &token)
{
    m_qAlter = db::Result();
    db::Query query("SELECT COUNT(*) cnt FROM settings WHERE LOWER(token)=LOWER(:token)");
    query.bind(QStringLiteral("token"), token);
    const db::Result result = m_connection.exec(query);
    // COUNT without grouping returns one row even when nothing matches, so the row needs no test.
    return result.toInt64(0, QStringLiteral("cnt")) > 0;
}

// A missing token and an empty value both read as empty text; SettingExists() tells them apart.
QString TDM::GetSetting(const QString &token)
{
    m_qAlter = db::Result();
    db::Query query("SELECT value FROM settings WHERE LOWER(token)=LOWER(:token)");
    query.bind(QStringLiteral("token"), token);
    const db::Result result = m_connection.exec(query);
    // A NULL value, written by another tool, reads as no value.
    if (result.rowCount() == 0 || result.isNull(0, 0))
        return QString();
    return result.text(0, 0);
}

// Depends on the unique index: without one on LOWER(token), PostgreSQL rejects the ON CONFLICT
// clause. Errors go to the caller.
void TDM::SetSetting(const QString &token, const QString &value)
{
    m_qAlter = db::Result();
    // One statement over the unique index on LOWER(token): an existing token keeps the case it
    // was stored in, a new one is stored as given, and two users adding the same token at the
    // same moment leave one row.
    db::Query query("INSERT INTO settings (token,value) VALUES (:token,:value) "
                    "ON CONFLICT ((LOWER(token))) DO UPDATE SET value=EXCLUDED.value");
    query.bind(QStringLiteral("token"), token);
    query.bind(QStringLiteral("value"), value);
    m_connection.exec(query);
}

bool TDM::GetSettingBool(const QString &token)
{
    // Raised to capitals first, so "oui" and "True" count as true. Other texts are false, as is a
    // missing setting.
    const QString value = GetSetting(token).toUpper();
    return value == QLatin1String("1") || value == QLatin1String("OUI") ||
           value == QLatin1String("YES") || value == QLatin1String("TRUE");
}

QString TDM::ReadDMUserConfig(const QString &name) const
{
    return ReadUserConfigString(name);
}

void TDM::WriteDMUserConfig(const QString &name, const QString &value) const
{
    WriteUserConfigString(name, value);
}

// The result carries no marker, unlike a sealed StoredSecret, and even an empty text gives one
// enciphered block.
QString TDM::EncryptStoredText(const QString &text) const
{
    return StoredTextCipher(m_passphrase).encipher(text);
}

// Raises StoredTextCipherError for text that does not decipher; an empty stored value gives an
// empty text.
QString TDM::DecryptStoredText(const QString &stored) const
{
    return StoredTextCipher(m_passphrase).decipher(stored);
}
