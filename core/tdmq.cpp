/*
 * Runs parameterised SQL on a shared connection and turns failures into messages for the user. A
 * statement is prepared, the held result is emptied, then the statement runs; the rows of a query
 * stay held until the next call. ExecRequeteP keeps no rows.
 */
#include "core/tdmq.h"

#include "core/coretexts.h"
#include "core/statementparams.h"
#include "core/tdm.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "platform/notifier/notifier.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

// typeid on a reference gives the class actually thrown, not std::exception.
QString className(const std::exception &error)
{
    const char *mangled = typeid(error).name();
    int status = 0;
    // The demangled name is allocated with malloc, hence std::free as the deleter. If demangling
    // fails, the raw name is shown.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : mangled);
}

QString errorText(const std::exception &error)
{
    if (const auto *dbError = dynamic_cast<const db::DbError *>(&error))
        return dbError->message();
    return QString::fromUtf8(error.what());
}

} // namespace

TDMQ::TDMQ(db::Connection &connection, Notifier &notifier)
    : m_connection(connection)
    , m_notifier(notifier)
{
}

db::Query TDMQ::prepare(const QString &sql, const QStringList &paramNames,
                        const QList<Variant> &paramValues) const
{
    return StatementParams::prepare(sql, paramNames, paramValues,
                                    StatementParams::Rules::ByContent);
}

void TDMQ::ExecRequeteP(const QString &sql, const QStringList &paramNames,
                        const QList<Variant> &paramValues)
{
    // Prepared outside the try, so an error in the parameters reaches the caller without a message
    // and leaves the previous result in place.
    const db::Query query = prepare(sql, paramNames, paramValues);
    m_q = db::Result();
    try {
        m_connection.exec(query);
    } catch (const db::DbError &e) {
        if (e.kind() == db::DbError::Kind::Server) {
            m_notifier.showError(
                QString(CoreTexts::SqlServerError).arg(e.sqlState(), e.message(), e.detail(), sql));
        } else {
            // The number is made a string so that one arg call fills all the places in a single
            // pass; a "%1" inside the SQL is then left alone.
            m_notifier.showError(QString(CoreTexts::SqlLayerError)
                                     .arg(e.message(), QString::number(int(e.kind())), sql));
        }
    } catch (const std::exception &e) {
        m_notifier.showError(
            QString(CoreTexts::SqlOtherError).arg(className(e), sql, errorText(e)));
        throw;
    }
}

// Unlike ExecRequeteP, it shows every std::exception of the execution and raises none again; false
// is the caller's only sign.
bool TDMQ::open(const QString &sql, const QStringList &paramNames,
                const QList<Variant> &paramValues)
{
    const db::Query query = prepare(sql, paramNames, paramValues);
    m_q = db::Result();
    try {
        m_q = m_connection.exec(query);
        return true;
    } catch (const std::exception &e) {
        m_q = db::Result();
        m_notifier.showError(TDM::sqlErrorMessage(sql, errorText(e)));
        return false;
    }
}

void TDMQ::OpenRequeteP(const QString &sql, const QStringList &paramNames,
                        const QList<Variant> &paramValues)
{
    open(sql, paramNames, paramValues);
}

Variant TDMQ::GetValueP(const QString &sql, const QStringList &paramNames,
                        const QList<Variant> &paramValues)
{
    if (!open(sql, paramNames, paramValues))
        return Variant();
    return TDM::firstValue(m_q);
}

// Drops the held result, and lets errors of the lookup reach the caller.
bool TDMQ::TableExists(const QString &tableName)
{
    m_q = db::Result();
    const auto [schema, table] =
        StatementParams::splitTableName(tableName, QStringLiteral("public"));
    return StatementParams::tableExists(m_connection, schema, table);
}
