#pragma once

#include "platform/value/variant.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace db {
class Result;
} // namespace db

namespace report {

// The rows a report reads, by column name (compared without regard to case).
class DataSource
{
public:
    virtual ~DataSource() = default;
    virtual int rowCount() const = 0;
    // The column of that name, or -1.
    virtual int columnIndex(const QString &name) const = 0;
    virtual Variant value(int row, int column) const = 0;
};

// The rows of a database result; the result must outlive the source.
class ResultSource : public DataSource
{
public:
    explicit ResultSource(const db::Result &result)
        : m_result(result)
    {
    }
    int rowCount() const override;
    int columnIndex(const QString &name) const override;
    Variant value(int row, int column) const override;

private:
    const db::Result &m_result;
};

// Rows held by the caller: computed data, and tests.
class TableSource : public DataSource
{
public:
    explicit TableSource(QStringList columns = {})
        : m_columns(std::move(columns))
    {
    }
    void addRow(QList<Variant> values) { m_rows.append(std::move(values)); }
    int rowCount() const override { return int(m_rows.size()); }
    int columnIndex(const QString &name) const override;
    Variant value(int row, int column) const override;

private:
    QStringList m_columns;
    QList<QList<Variant>> m_rows;
};

} // namespace report
