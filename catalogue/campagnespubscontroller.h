#pragma once

#include "platform/db/dataset.h"

class Notifier;

namespace grid {
struct RowsPayload;
}

// The state and rules of the advertising-campaigns window, without widgets: the campaigns
// (`cpubs`), the supports and titles of the focused one, the copy of a campaign with its rows,
// and the supports and titles dropped on it.
class CampagnesPubsController
{
public:
    CampagnesPubsController(db::Connection &connection, Notifier &notifier);

    db::Dataset &fCP() { return m_campaigns; }
    db::Dataset &qPubsSupp() { return m_supports; }
    db::Dataset &qPubsTitles() { return m_titles; }

    // Opens the three datasets (the supports and titles follow the focused campaign).
    void open();
    // The focused campaign's key, -1 when none.
    int currentCampaign() const;

    // A copy of the campaign (all but its key) with its supports and titles, in one
    // transaction; the copy's key, or -1 with "Erreur : " and the reason told.
    int duplicate(int idcpub);

    // Adds the dropped supports (titles) that the focused campaign lacks; the number added.
    // A source without the column is told "Vous devez faire glisser un support ici" ("... un
    // titre ici").
    int dropSupports(const grid::RowsPayload &payload);
    int dropTitles(const grid::RowsPayload &payload);

private:
    int drop(const grid::RowsPayload &payload, bool supports);

    db::Connection &m_connection;
    Notifier &m_notifier;
    db::Dataset m_campaigns;
    db::Dataset m_supports;
    db::Dataset m_titles;
};
