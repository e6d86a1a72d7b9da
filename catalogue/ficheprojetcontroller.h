#pragma once

#include "core/recordsheetcontroller.h"

#include "platform/db/dataset.h"
#include "platform/grid/rowspayload.h"

#include <QObject>

class GlobalTables;
class Notifier;

// The state and rules of a project's record sheet, without its widgets: the project, its
// supports and titles, its accumulated sales per contract; supports attached by drops (with
// their titles when the user wants) and detached, each in one transaction; the shared
// projects lookup refreshed after a post.
class FicheProjetController : public QObject
{
    Q_OBJECT

public:
    enum Tab { TabGeneral, TabSupports, TabTitres, TabCumulVentes };

    // `tables` may be nullptr (no shared lookup to refresh).
    FicheProjetController(db::Connection &connection, Notifier &notifier, GlobalTables *tables,
                          QObject *parent = nullptr);

    // Opens the project `idprojet` (-1: no record; the caller then inserts into qProjets()).
    void open(int idprojet);

    db::Dataset &qProjets() { return m_projets; }
    db::Dataset &qSUP() { return m_sup; }
    db::Dataset &qTitres() { return m_titres; }
    db::Dataset &qVentesProjets() { return m_ventes; }
    db::Dataset &qCTR() { return m_ctr; }
    db::Dataset &TGenresMusicaux() { return m_genres; }
    RecordSheetController &sheet() { return m_sheet; }

    int idprojet() const;
    QString caption() const;

    // "Enregistrer sans fermer" and "Valider"; false when the post failed (shown).
    bool save();
    void annuler();
    bool confirmClose() { return m_sheet.confirmClose(); }
    void tabChanged(int tab);

    // Supports dropped on the supports grid: the number attached.
    int dropSupports(const grid::RowsPayload &payload);
    // Detaches the supports (or titles) of those keys from the project after one question;
    // the number detached.
    int detachSupports(const QList<int> &idsupports);
    int detachTitres(const QList<int> &idtitres);

private:
    void postProjet();
    int detach(const QString &table, const QString &key, const QList<int> &ids,
               db::Dataset &dataset);

    db::Connection &m_connection;
    Notifier &m_notifier;
    GlobalTables *m_tables;
    db::Dataset m_projets;
    db::Dataset m_sup;
    db::Dataset m_titres;
    db::Dataset m_ventes;
    db::Dataset m_ctr;
    db::Dataset m_genres;
    RecordSheetController m_sheet;
};
