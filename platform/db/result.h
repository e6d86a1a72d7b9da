#pragma once

#include "platform/value/variant.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <vector>

typedef struct pg_result PGresult;

namespace db {

// The rows of one statement: a move-only owner of libpq's result. Fields are found by name
// without regard to case. Getters are null-aware: value() gives a Null Variant for SQL NULL,
// the typed getters give 0, false or an empty value for it (ask isNull() to tell them apart).
class Result
{
public:
    Result() = default;
    explicit Result(PGresult *result);
    ~Result();
    Result(Result &&other) noexcept;
    Result &operator=(Result &&other) noexcept;
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;

    bool isValid() const { return m_result != nullptr; }
    int rowCount() const { return m_rowCount; }
    int columnCount() const { return m_columnCount; }
    // The rows the command changed (INSERT, UPDATE, DELETE, COPY, ...); -1 when it says none.
    qint64 affectedRows() const;
    QString commandTag() const;

    QString columnName(int column) const;
    // The column of that name, without regard to case; -1 when there is none.
    int columnIndex(QStringView name) const;
    // The same, but a missing column throws DbError (Usage).
    int column(QStringView name) const;
    unsigned int columnOid(int column) const;
    VarType columnType(int column) const;
    // numeric columns declared with at most 4 decimals (and 18 digits) read as Currency.
    bool isCurrencyColumn(int column) const;

    bool isNull(int row, int column) const;
    // The text PostgreSQL sent (empty for NULL).
    QString text(int row, int column) const;
    const char *rawText(int row, int column) const;
    int rawLength(int row, int column) const;

    Variant value(int row, int column) const;
    Variant value(int row, QStringView name) const { return value(row, this->column(name)); }
    int toInt(int row, int column) const;
    qint64 toInt64(int row, int column) const;
    double toDouble(int row, int column) const;
    bool toBool(int row, int column) const;
    Currency toCurrency(int row, int column) const;
    DateTime toDateTime(int row, int column) const;
    QByteArray toBytes(int row, int column) const; // bytea, decoded
    QList<int> toIntArray(int row, int column) const;

    int toInt(int row, QStringView name) const { return toInt(row, column(name)); }
    qint64 toInt64(int row, QStringView name) const { return toInt64(row, column(name)); }
    double toDouble(int row, QStringView name) const { return toDouble(row, column(name)); }
    bool toBool(int row, QStringView name) const { return toBool(row, column(name)); }
    QString text(int row, QStringView name) const { return text(row, column(name)); }
    bool isNull(int row, QStringView name) const { return isNull(row, column(name)); }

    PGresult *handle() const { return m_result; }

private:
    void checkCell(int row, int column) const
    {
        if (row < 0 || row >= m_rowCount || column < 0 || column >= m_columnCount)
            badCell(row, column);
    }
    [[noreturn]] void badCell(int row, int column) const;
    static bool currencyColumn(const PGresult *result, int column);

    PGresult *m_result = nullptr;
    std::vector<QString> m_names; // lower-case column names
    int m_rowCount = 0;
    int m_columnCount = 0;
    std::vector<bool> m_currency;
    std::vector<unsigned int> m_oids;
};

} // namespace db
