#pragma once

#include <QString>

#include <stdexcept>

typedef struct pg_result PGresult;
typedef struct pg_conn PGconn;

namespace db {

// An error of the database layer: a server error (with its SQLSTATE), a lost or refused
// connection, or a misuse the layer refuses (unknown parameter, wrong state).
class DbError : public std::runtime_error
{
public:
    enum class Kind {
        Server,     // the server answered with an error
        Connection, // no connection, or it was lost
        Usage,      // the caller asked something the layer refuses
    };

    DbError(Kind kind, const QString &message, const QString &statement = QString());

    // The error of a failed result, or of the connection when there is no result.
    static DbError fromResult(const PGresult *result, PGconn *conn, const QString &statement);
    static DbError usage(const QString &message, const QString &statement = QString());

    Kind kind() const { return m_kind; }
    QString sqlState() const { return m_sqlState; }
    QString message() const { return m_message; }
    QString detail() const { return m_detail; }
    QString hint() const { return m_hint; }
    QString statement() const { return m_statement; }
    // The server's own text: severity, message, detail and hint as libpq prints them.
    QString serverText() const { return m_serverText; }

    void setStatement(const QString &statement) { m_statement = statement; }

private:
    Kind m_kind;
    QString m_sqlState;
    QString m_message;
    QString m_detail;
    QString m_hint;
    QString m_statement;
    QString m_serverText;
};

} // namespace db
