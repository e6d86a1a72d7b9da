#pragma once

#include "platform/db/result.h"
#include "platform/grid/rowsource.h"

#include <memory>
#include <vector>

namespace grid {

// The rows of one db::Result, read-only. setResult() replaces the rows (a refresh); the grid
// keeps its columns, filter and focused key across it.
class ResultRowSource : public RowSource
{
    Q_OBJECT

public:
    explicit ResultRowSource(QObject *parent = nullptr);
    explicit ResultRowSource(db::Result result, QObject *parent = nullptr);

    void setResult(db::Result result);
    const db::Result &result() const { return m_result; }

    int rowCount() const override { return m_result.rowCount(); }
    int fieldCount() const override { return m_result.columnCount(); }
    QString fieldName(int field) const override { return m_result.columnName(field); }
    VarType fieldType(int field) const override;
    unsigned int fieldOid(int field) const override { return m_result.columnOid(field); }
    int fieldIndex(QStringView name) const override { return m_result.columnIndex(name); }

    bool isNull(int row, int field) const override;
    Variant value(int row, int field) const override;
    bool utf8(int row, int field, const char *&data, int &length) const override;
    QString text(int row, int field) const override;
    bool number(int row, int field, double &out) const override;
    bool exact(int row, int field, qint64 &out) const override;
    const NumberColumn *numberColumn(int field) const override;
    const TextColumn *textColumn(int field, bool folded) const override;
    void utf8Cells(int field, const int *rows, int count, const char **data, int *length,
                   char *isNull) const override;

private:
    void describe();

    db::Result m_result;
    std::vector<unsigned int> m_oids;
    std::vector<bool> m_currency;
    std::vector<VarType> m_types;
    // Decoded numeric fields, made when first asked for; cleared with the rows.
    mutable std::vector<std::unique_ptr<NumberColumn>> m_numbers;
    // Copied text fields, the same way.
    mutable std::vector<std::unique_ptr<TextColumn>> m_texts;
};

} // namespace grid
