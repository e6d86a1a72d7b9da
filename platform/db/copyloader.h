#pragma once

#include "platform/value/variant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <vector>

typedef struct pg_result PGresult;

namespace db {

class Connection;

// Loads rows into a table with COPY ... FROM STDIN in the text format: values are escaped
// (backslash, tab, line feed, carriage return; NULL as \N) and sent in large chunks.
//
//     db::CopyLoader loader(conn, "tmpventes", {"qte", "montant"});
//     loader.addRow({qte, montant});
//     loader.finish();
//
// A loader dropped before finish() aborts its COPY, and nothing it sent is kept.
class CopyLoader
{
public:
    CopyLoader(Connection &connection, const QString &table, const QStringList &columns,
               const QString &schema = QString());
    ~CopyLoader();
    CopyLoader(const CopyLoader &) = delete;
    CopyLoader &operator=(const CopyLoader &) = delete;

    // A row with one value per column; a row of another width throws DbError (Usage).
    void addRow(const Variant *values, qsizetype count);
    void addRow(const std::vector<Variant> &values)
    {
        addRow(values.data(), qsizetype(values.size()));
    }
    void addRow(std::initializer_list<Variant> values)
    {
        addRow(values.begin(), qsizetype(values.size()));
    }

    // Ends the COPY; returns the number of rows the server loaded. A server error (a value
    // that does not fit its column, a constraint) throws DbError with the line it names.
    qint64 finish();
    void abort();

    qint64 rowsSent() const { return m_rows; }

    // One value as the COPY text format writes it, for tests and other writers.
    static void appendValue(QByteArray &out, const Variant &value);

private:
    void flush();
    [[noreturn]] void fail();
    [[noreturn]] void throwError(PGresult *result);

    Connection &m_connection;
    QString m_statement;
    qsizetype m_columns = 0;
    QByteArray m_buffer;
    qint64 m_rows = 0;
    bool m_active = false;
};

} // namespace db
