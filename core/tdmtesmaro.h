#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// The online platform's account realms of the current user, for the configuration window's
// lookups and the statements' uploads; kept ordered by name.
class TDMTesmaro : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Realm {
        int idRealm = 0;
        QString Name;
        bool issolo = false;
    };

    enum Column { ColIdRealm, ColName, ColIsSolo, ColumnCount };

    // Loads the realms at once (RefreshRealmsList).
    explicit TDMTesmaro(QObject *parent = nullptr);

    // Logs in through the platform client's bearer provider and reloads the realms. Nothing
    // changes when the log-in fails; a failure after it leaves no realms available.
    void RefreshRealmsList();

    bool realmsAvailable() const { return m_realmsAvailable; }
    const QList<Realm> &realms() const { return m_realms; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The realms of an answer of the realms request, ordered by name.
    static QList<Realm> parseRealms(const QString &answer);

private:
    QList<Realm> m_realms;
    bool m_realmsAvailable = false;
};
