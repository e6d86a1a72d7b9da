#pragma once

#include "queries/tlookuplist.h"
#include "queries/tsqlparam.h"

#include <QDialog>
#include <QList>

namespace db {
class Connection;
class Query;
class Result;
} // namespace db

// "Renseigner les paramètres...": one input per parameter, chosen by its type, holding its
// default; on "Ok" the values are bound into the query and become the next defaults.
class ParamsDialog : public QDialog
{
    Q_OBJECT

public:
    // Lookup lists are read on `connection` at once (errors reach the caller). A lookup type
    // without a registered lookup shows "Lookup %s not found" and gets no input.
    ParamsDialog(const QList<TSQLParam> &params, const TLookupList &lookups,
                 db::Connection &connection, QWidget *parent = nullptr);
    ~ParamsDialog() override;

    // The input of the parameter at that position (nullptr when it has none).
    QWidget *editor(int index) const { return m_editors.value(index); }
    // Binds every parameter into `query` and stores the values entered as the defaults.
    void bindTo(QList<TSQLParam> &params, db::Query &query) const;

    // Shows the dialog; on "Ok" binds as bindTo(). The prompt the editor uses.
    static bool prompt(QList<TSQLParam> &params, const TLookupList &lookups,
                       db::Connection &connection, db::Query &query, QWidget *parent);

private:
    QList<QWidget *> m_editors;
    QList<std::shared_ptr<db::Result>> m_lookupRows;
};
