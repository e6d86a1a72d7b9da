#pragma once

#include "platform/db/query.h"
#include "platform/db/result.h"

#include <QObject>
#include <QStringList>

#include <vector>

namespace db {

class Connection;

// The rows of a query, browsed and edited one current row at a time, as lists and record
// sheets use them. Changes go to one table that the caller names with its key fields, through
// generated statements (quoted identifiers, bound values): UPDATE and DELETE find the row by
// its key as it was read, INSERT sends only the fields that were given a value (the server's
// defaults fill the rest) and every generated statement reads the row back (RETURNING), so
// server defaults and triggers show at once.
//
// Rows are kept as libpq returned them and converted when read; edited and inserted rows are
// held apart as values.
//
// Moving to another row, refreshing, or a master's move, first posts a pending edit (or
// drops it when nothing was changed); closing drops it.
class Dataset : public QObject
{
    Q_OBJECT

public:
    enum class State { Inactive, Browse, Edit, Insert };
    Q_ENUM(State)

    explicit Dataset(Connection &connection, QObject *parent = nullptr);
    ~Dataset() override;

    Connection &connection() const { return m_connection; }

    // The statement with its parameters and macros; a change shows at the next open/refresh.
    Query &query() { return m_query; }
    const Query &query() const { return m_query; }
    void setSql(const QString &sql) { m_query.setSql(sql); }
    void bind(const QString &name, const Param &value) { m_query.bind(name, value); }

    // Where changes go. Without it the dataset cannot be changed.
    void setUpdateTable(const QString &table, const QStringList &keyFields,
                        const QString &schema = QString());
    // The key alone, for a dataset that is only read: refresh() comes back to it.
    void setKeyFields(const QStringList &keyFields) { m_keyFields = keyFields; }
    // Fields that are shown but never written (joined or computed columns).
    void setReadOnlyFields(const QStringList &fields);
    bool canModify() const { return !m_table.isEmpty() && !m_keyFields.isEmpty(); }
    bool isReadOnlyField(int field) const;

    // Makes this dataset the detail of master: each pair names a field of the master and the
    // parameter of this dataset's statement that takes its value from the master's current
    // row. A row inserted here takes the master's value in its field of the parameter's name,
    // when it has one. The detail follows the master's moves while it is open.
    void setMaster(Dataset *master, const QList<QPair<QString, QString>> &fieldToParameter);

    void open();
    void close();
    // Runs the statement again and comes back to the row with the same key (or the same
    // position when there is no key, or the key is gone).
    void refresh();
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }

    int rowCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    int currentRow() const { return m_current; }
    // Moves the current row (posting a pending edit first); false when row is out of range.
    bool setCurrentRow(int row);
    bool first() { return setCurrentRow(0); }
    bool last() { return setCurrentRow(rowCount() - 1); }
    bool next() { return setCurrentRow(m_current + 1); }
    bool prior() { return setCurrentRow(m_current - 1); }

    int fieldCount() const { return int(m_fields.size()); }
    QString fieldName(int field) const;
    // The field of that name without regard to case; -1 when there is none.
    int fieldIndex(QStringView name) const;
    VarType fieldType(int field) const;
    // The field's PostgreSQL type; 0 for an unknown field.
    unsigned int fieldOid(int field) const;

    // Values of any row (the edit buffer for the current row while editing).
    Variant value(int row, int field) const;
    // Values of the current row; an unknown field name throws DbError (Usage).
    Variant value(int field) const { return value(m_current, field); }
    Variant value(QStringView field) const { return value(m_current, checkedField(field)); }
    bool isNull(QStringView field) const { return isNullVariant(value(field)); }

    // Changes a field of the current row; only in the Edit or Insert state.
    void setValue(int field, const Variant &value);
    void setValue(QStringView field, const Variant &value) { setValue(checkedField(field), value); }
    bool isModified(int field) const;
    bool isModified() const;
    // The value as it was read, before the current edit.
    Variant oldValue(int field) const;

    // Moves to the first row whose fields equal the values (texts compared without regard to
    // case when caseInsensitive); false (and no move) when none does.
    bool locate(const QStringList &fields, const QList<Variant> &values,
                bool caseInsensitive = false);

    void edit();
    // Adds a new row at the end and makes it current, in the Insert state.
    void insert();
    void post();
    void cancel();
    // Deletes the current row in the table, by its key.
    void remove();

signals:
    void stateChanged(db::Dataset::State state);
    void currentRowChanged(int row);
    void aboutToReset();
    void reset(); // opened, closed or refreshed: every row may have changed
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    void posted(); // after a successful post of an edit or an insert

private:
    struct Field
    {
        QString name;
        QString lowerName;
        unsigned int oid = 0;
        VarType type = VarType::Text;
        bool currency = false;
        bool readOnly = false;
    };

    static bool isNullVariant(const Variant &value);
    int checkedField(QStringView name) const;
    void checkOpen() const;
    void checkModifiable() const;
    void setState(State state);
    void fetch();
    void resetTo(int row);
    void checkBrowseMode();
    void masterMoved();
    std::vector<Variant> rowValues(int row) const;
    Param paramFor(int field, const Variant &value) const;
    QString tableSql() const;
    QString whereByKey(Query &statement, const std::vector<Variant> &row, int &number) const;
    void applyReturned(const Result &returned, std::vector<Variant> &row) const;
    Result execOneRow(const Query &statement, const QString &otherwise);

    Connection &m_connection;
    Query m_query;
    QString m_table;
    QString m_schema;
    QStringList m_keyFields;
    QStringList m_readOnly;

    Dataset *m_master = nullptr;
    QList<QPair<QString, QString>> m_masterLinks;
    std::vector<Dataset *> m_details;

    State m_state = State::Inactive;
    Result m_result;
    std::vector<Field> m_fields;
    // Per row: >= 0 a row of m_result; < 0 the values m_stored[-1 - n].
    std::vector<qint32> m_rows;
    std::vector<std::vector<Variant>> m_stored;
    int m_current = -1;

    std::vector<Variant> m_buffer;   // the current row while editing
    std::vector<Variant> m_original; // the same before the edit
    std::vector<bool> m_modified;
};

} // namespace db
