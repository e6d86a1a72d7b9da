#pragma once

#include <QList>
#include <QString>

class Notifier;

namespace db {
class Connection;
class Result;
} // namespace db

// The state and rules of the merge dialogs, without widgets: the rows to merge, their list,
// the merge of the chosen row and what the user is told.
class FusionController
{
public:
    enum class Kind { Titles, Supports };

    FusionController(Kind kind, db::Connection &connection, Notifier &notifier);

    Kind kind() const { return m_kind; }
    void setIds(const QList<int> &ids) { m_ids = ids; }
    const QList<int> &ids() const { return m_ids; }

    QString caption() const;
    QString explanation() const;
    // The list's message when fewer than two rows are selected.
    static QString tooFewMessage(Kind kind);

    // The candidates: titles (idtitre, nom, isrc, interprete, version, label) or supports
    // (idsupport, nom, typesupp, codeean, interprete, label, ref).
    db::Result candidates() const;

    // Merges the rows into `kept` in one transaction. True with "Fusion effectuée." told;
    // false with "Erreur pendant la fusion : " and the reason, everything rolled back.
    bool merge(int kept);
    // The kept row of the last successful merge, -1 before.
    int idKept() const { return m_idKept; }

private:
    Kind m_kind;
    db::Connection &m_connection;
    Notifier &m_notifier;
    QList<int> m_ids;
    int m_idKept = -1;
};
