#pragma once

#include "platform/db/dataset.h"

// The state and rules of the import-rules window, without widgets: the rows of `rules` with
// the names of their distributor and distributor type, the lists those two are chosen from,
// and a new rule numbered from the table's sequence as soon as it is inserted.
class ReglesController
{
public:
    explicit ReglesController(db::Connection &connection);

    db::Dataset &qRules() { return m_rules; }
    db::Dataset &qDistributeurs() { return m_distributeurs; }
    db::Dataset &qTypesDistributeurs() { return m_types; }

    void open();
    // A new row in insert, with the next idrule of the sequence; errors reach the caller.
    void insertRule();

    // The stored values of the target type and their captions.
    static QList<QPair<QString, QString>> targetTypes();
    // The sales fields offered for a rule (other texts may be typed).
    static QStringList salesFields();

private:
    db::Connection &m_connection;
    db::Dataset m_rules;
    db::Dataset m_distributeurs;
    db::Dataset m_types;
};
